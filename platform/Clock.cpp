#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace tavora {

namespace {

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// State shared between a QtClock timer and the slot connected to its QTimer.
// The slot keeps its own reference, so the callback stays alive while it runs
// even when it destroys the timer that called it.
struct QtTimerState {
    IClock::TCallback callback;
    int firing = 0;
};

class QtClockTimer final : public IClockTimer {
public:
    QtClockTimer(std::int64_t intervalMs, bool singleShot, IClock::TCallback callback)
        : timer_(new QTimer), state_(std::make_shared<QtTimerState>()) {
        state_->callback = std::move(callback);
        timer_->setSingleShot(singleShot);
        timer_->setTimerType(Qt::PreciseTimer);
        const auto interval = std::clamp<std::int64_t>(intervalMs, 0, INT32_MAX);
        QObject::connect(timer_, &QTimer::timeout, [state = state_] {
            auto keep = state;
            ++keep->firing;
            try {
                keep->callback();
            } catch (const std::exception& e) {
                qWarning("Timer callback failed: %s", e.what());
            } catch (...) {
                qWarning("Timer callback failed with an unknown exception");
            }
            --keep->firing;
        });
        timer_->start(static_cast<int>(interval));
    }

    ~QtClockTimer() override {
        timer_->stop();
        // A QTimer must not be deleted inside its own timeout: hand it to the
        // event loop, which is running because the timer is firing.
        if (state_->firing > 0)
            timer_->deleteLater();
        else
            delete timer_;
    }

    void Stop() override { timer_->stop(); }
    bool Active() const override { return timer_->isActive(); }

private:
    QTimer* timer_;
    std::shared_ptr<QtTimerState> state_;
};

}  // namespace

QtClock::QtClock() : origin_(SteadyMs()) {}

std::int64_t QtClock::NowMs() const { return SteadyMs() - origin_; }

TClockTimerPtr QtClock::Start(std::int64_t intervalMs, bool singleShot, TCallback callback) {
    return std::make_unique<QtClockTimer>(intervalMs, singleShot, std::move(callback));
}

// ---------------------------------------------------------------------------

struct ManualClock::Entry {
    std::uint64_t sequence = 0;
    std::int64_t due = 0;
    std::int64_t interval = 0;
    bool singleShot = false;
    bool active = true;
    IClock::TCallback callback;
};

namespace {

class ManualClockTimer final : public IClockTimer {
public:
    explicit ManualClockTimer(std::shared_ptr<ManualClock::Entry> entry) : entry_(std::move(entry)) {}
    ~ManualClockTimer() override { entry_->active = false; }
    void Stop() override { entry_->active = false; }
    bool Active() const override { return entry_->active; }

private:
    std::shared_ptr<ManualClock::Entry> entry_;
};

}  // namespace

TClockTimerPtr ManualClock::Start(std::int64_t intervalMs, bool singleShot, TCallback callback) {
    DropInactive();
    auto entry = std::make_shared<Entry>();
    entry->sequence = nextSequence_++;
    entry->interval = std::max<std::int64_t>(intervalMs, 0);
    entry->due = now_ + entry->interval;
    entry->singleShot = singleShot;
    entry->callback = std::move(callback);
    entries_.push_back(entry);
    return std::make_unique<ManualClockTimer>(std::move(entry));
}

std::shared_ptr<ManualClock::Entry> ManualClock::NextDue(std::int64_t limit) {
    std::shared_ptr<Entry> best;
    for (const auto& e : entries_) {
        if (!e->active || e->due > limit) continue;
        if (!best || e->due < best->due || (e->due == best->due && e->sequence < best->sequence)) best = e;
    }
    return best;
}

void ManualClock::DropInactive() {
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->active; });
}

void ManualClock::Advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
    while (auto entry = NextDue(target)) {
        now_ = std::max(now_, entry->due);
        if (entry->singleShot) {
            entry->active = false;
        } else {
            // A period of 0 would never let time move on: it fires once per
            // millisecond of manual time instead.
            entry->due += std::max<std::int64_t>(entry->interval, 1);
            // Counting from the due time keeps a periodic timer on its grid
            // however large the step is.
        }
        auto callback = entry->callback;  // survives the timer's destruction
        callback();
    }
    now_ = std::max(now_, target);
    DropInactive();
}

int ManualClock::ActiveTimers() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const std::shared_ptr<Entry>& e) { return e->active; }));
}

// ---------------------------------------------------------------------------

namespace {
IClock* installedClock = nullptr;
}

IClock& CurrentClock() {
    if (installedClock) return *installedClock;
    static QtClock qtClock;
    return qtClock;
}

void SetClock(IClock* clock) { installedClock = clock; }

}  // namespace tavora
