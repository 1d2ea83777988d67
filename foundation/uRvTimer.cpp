#include "foundation/uRvTimer.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <limits>

namespace tavora {

void TRvSingleTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    remaining_ = interval_;
}

void TRvSingleTimer::SetInterval(std::int32_t milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    remaining_ = interval_;
}

void TRvSingleTimer::SetOnTimer(TRvTimerNotifyEvent callback) {
    callback_ = std::move(callback);
    failing_ = false;  // a new callback starts with a clean record
    remaining_ = interval_;
}

void TRvSingleTimer::Tick() {
    if (!enabled_ || freed_) return;
    // Saturating, so a callback that keeps failing for months cannot wrap the
    // countdown round to a large positive value.
    remaining_ = static_cast<std::int32_t>(
        std::max<std::int64_t>(std::int64_t{remaining_} - TickMs, std::numeric_limits<std::int32_t>::min()));
    if (remaining_ > 0) return;
    if (callback_) {
        // The callback may replace itself through SetOnTimer: call a copy.
        const TRvTimerNotifyEvent callback = callback_;
        try {
            callback(this);
        } catch (const std::exception& e) {
            if (!failing_)
                qWarning("Countdown timer callback failed: %s (retried every tick until it succeeds)", e.what());
            failing_ = true;
            return;
        } catch (...) {
            if (!failing_)
                qWarning(
                    "Countdown timer callback failed with an unknown exception"
                    " (retried every tick until it succeeds)");
            failing_ = true;
            return;
        }
        failing_ = false;
    }
    remaining_ = interval_;
}

// ---------------------------------------------------------------------------

TRv100Timer::TRv100Timer(IClock* clock) : clock_(clock) {}

TRv100Timer::~TRv100Timer() {
    period_.reset();
    clients_.clear();
}

TRvSingleTimer* TRv100Timer::NewClient() {
    clients_.push_back(std::unique_ptr<TRvSingleTimer>(new TRvSingleTimer));
    return clients_.back().get();
}

void TRv100Timer::FreeClient(TRvSingleTimer* client) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [client](const std::unique_ptr<TRvSingleTimer>& c) { return c.get() == client; });
    if (it == clients_.end() || (*it)->freed_) return;
    if (tickDepth_ > 0) {
        // A callback up the stack may belong to this client, and the tick
        // loop still holds it in its snapshot: free it when the tick ends.
        (*it)->freed_ = true;
        sweepPending_ = true;
        return;
    }
    clients_.erase(it);
}

int TRv100Timer::ClientCount() const {
    return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                          [](const std::unique_ptr<TRvSingleTimer>& c) { return !c->freed_; }));
}

void TRv100Timer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    period_.reset();
    if (!enabled_) return;
    IClock& clock = clock_ ? *clock_ : CurrentClock();
    period_ = clock.StartPeriodic(IntervalMs, [this] { Timer(); });
    if (!period_ || !period_->Active()) {
        // Not running, so not enabled: a later SetEnabled(true) tries again.
        period_.reset();
        enabled_ = false;
        throw EOutOfResources("Out of System Timers");
    }
}

void TRv100Timer::Timer() {
    // Callbacks may create and free clients: tick a snapshot, and let
    // FreeClient only mark clients while a tick is under way.
    std::vector<TRvSingleTimer*> round;
    round.reserve(clients_.size());
    for (const auto& c : clients_) round.push_back(c.get());

    ++tickDepth_;
    struct Leave {
        TRv100Timer* self;
        ~Leave() {
            if (--self->tickDepth_ == 0 && self->sweepPending_) self->Sweep();
        }
    } leave{this};

    for (auto it = round.rbegin(); it != round.rend(); ++it) (*it)->Tick();
}

void TRv100Timer::Sweep() {
    sweepPending_ = false;
    std::erase_if(clients_, [](const std::unique_ptr<TRvSingleTimer>& c) { return c->freed_; });
}

TRv100Timer& SharedTimer() {
    static TRv100Timer timer;
    return timer;
}

}  // namespace tavora
