// A restartable periodic timer on the program's clock, with the few calls
// the main window's reminders need. Unlike a QTimer it runs on
// CurrentClock(), so a test moves it with a ManualClock.
#pragma once

#include <functional>
#include <utility>

#include "platform/Clock.h"

namespace tavora {

class TClockTimer {
public:
    explicit TClockTimer(std::function<void()> onTimeout = {}) : onTimeout_(std::move(onTimeout)) {}
    void setOnTimeout(std::function<void()> onTimeout) { onTimeout_ = std::move(onTimeout); }
    // Takes effect at the next start.
    void setInterval(int ms) { interval_ = ms; }
    int interval() const { return interval_; }
    // (Re)starts the count from now.
    void start() {
        timer_ = CurrentClock().StartPeriodic(interval_, [this] {
            if (onTimeout_) onTimeout_();
        });
    }
    void stop() { timer_.reset(); }
    bool isActive() const { return timer_ && timer_->Active(); }

private:
    std::function<void()> onTimeout_;
    int interval_ = 0;
    TClockTimerPtr timer_;
};

}  // namespace tavora
