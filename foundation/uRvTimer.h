// The shared 100 ms timer and its countdown clients.
//
// Windows need many small delayed or periodic actions (bring a dialog to the
// front shortly after it opens, re-read a folder every few seconds, close the
// splash window). Rather than a timer per window, one shared timer ticks every
// 100 ms and counts down any number of clients. A window takes a client when
// it is created, sets its interval and callback, enables it when shown and
// returns it with FreeClient when destroyed.
//
// The shared timer takes its period from the injectable clock
// (platform/Clock.h), so tests drive it with a ManualClock or call Timer()
// themselves. Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Clock.h"

namespace tavora {

class TRvSingleTimer;

// Called with the client that fired as sender.
using TRvTimerNotifyEvent = std::function<void(TRvSingleTimer* sender)>;

// Raised when the system refuses a timer.
class EOutOfResources : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One countdown client. Made and owned by TRv100Timer.
class TRvSingleTimer {
public:
    static constexpr std::int32_t TickMs = 100;

    TRvSingleTimer(const TRvSingleTimer&) = delete;
    TRvSingleTimer& operator=(const TRvSingleTimer&) = delete;

    bool Enabled() const { return enabled_; }
    std::int32_t Interval() const { return interval_; }
    std::int32_t Remaining() const { return remaining_; }
    const TRvTimerNotifyEvent& OnTimer() const { return callback_; }

    // Each restarts the countdown (remaining := interval) on a change; the
    // callback restarts it always.
    void SetEnabled(bool value);
    void SetInterval(std::int32_t milliseconds);
    void SetOnTimer(TRvTimerNotifyEvent callback);

    // One 100 ms step: counts down and, on reaching 0 or below, calls the
    // callback and restarts. A callback that throws is retried on the next
    // tick (remaining stays at 0 or below) until it returns normally; the
    // first failure of such a run is logged.
    void Tick();

private:
    friend class TRv100Timer;
    TRvSingleTimer() = default;

    std::int32_t remaining_ = 1000;
    std::int32_t interval_ = 1000;
    bool enabled_ = false;
    TRvTimerNotifyEvent callback_;
    bool failing_ = false;  // the last call threw; its failure is logged
    bool freed_ = false;    // FreeClient ran during a tick: freed after it
};

class TRv100Timer {
public:
    static constexpr std::int32_t IntervalMs = 100;

    // clock: where the 100 ms period comes from; nullptr takes CurrentClock()
    // each time the timer is enabled.
    explicit TRv100Timer(IClock* clock = nullptr);
    // Frees every client. Must not run inside a client's callback.
    ~TRv100Timer();
    TRv100Timer(const TRv100Timer&) = delete;
    TRv100Timer& operator=(const TRv100Timer&) = delete;

    // A new client, disabled, interval and remaining 1000, after the others.
    TRvSingleTimer* NewClient();
    // Removes and frees the client; one that is not ours (or already freed) is
    // ignored. Inside a tick the client stops ticking at once and is freed when
    // the tick ends, so a callback may free any client, its own included.
    void FreeClient(TRvSingleTimer* client);
    int ClientCount() const;

    bool Enabled() const { return enabled_; }
    // On a change: starts or stops the 100 ms period. Raises EOutOfResources
    // ("Out of System Timers") when the clock gives no running timer (no
    // event loop on this thread); the timer then stays disabled.
    void SetEnabled(bool value);

    // One tick of every client, from the last created to the first. Clients
    // created by a callback first tick on the next round; clients freed by a
    // callback are not ticked again.
    void Timer();

private:
    void Sweep();

    IClock* clock_;
    bool enabled_ = false;
    TClockTimerPtr period_;
    std::vector<std::unique_ptr<TRvSingleTimer>> clients_;
    int tickDepth_ = 0;
    bool sweepPending_ = false;
};

// The program's one shared timer (disabled until the main window enables it).
TRv100Timer& SharedTimer();

}  // namespace tavora
