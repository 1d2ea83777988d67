// The one clock every timer of the program runs on: the shared 100 ms timer,
// the caret blink, the background spell check, presentations.
//
// Code that needs a delay or a period asks CurrentClock() for a timer instead
// of making a QTimer of its own, so a test can install a ManualClock and move
// time by hand: no test waits for real time, and none depends on how fast the
// machine is.
//
// Everything here belongs to the GUI thread (the thread that runs the event
// loop). Timers fire from that loop; callbacks run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavora {

// A running timer. Destroying it stops it; so does Stop(). Either may be done
// from inside the timer's own callback.
class IClockTimer {
public:
    virtual ~IClockTimer() = default;
    virtual void Stop() = 0;
    // True until a single-shot timer has fired or the timer was stopped.
    virtual bool Active() const = 0;
};

using TClockTimerPtr = std::unique_ptr<IClockTimer>;

class IClock {
public:
    using TCallback = std::function<void()>;

    virtual ~IClock() = default;
    // Milliseconds on a monotonic scale with an arbitrary origin: only the
    // difference of two readings means anything.
    virtual std::int64_t NowMs() const = 0;
    // Starts a timer that calls the callback every intervalMs milliseconds
    // (singleShot: once, after intervalMs). A negative interval counts as 0.
    // Never returns null.
    virtual TClockTimerPtr Start(std::int64_t intervalMs, bool singleShot, TCallback callback) = 0;

    TClockTimerPtr StartPeriodic(std::int64_t intervalMs, TCallback callback) {
        return Start(intervalMs, false, std::move(callback));
    }
    TClockTimerPtr StartSingleShot(std::int64_t intervalMs, TCallback callback) {
        return Start(intervalMs, true, std::move(callback));
    }
};

// The program's clock: QTimer on the thread that starts the timer (which must
// run an event loop), time from a monotonic clock. A callback's exception is
// caught and logged, because it must not unwind through Qt's event loop.
class QtClock final : public IClock {
public:
    QtClock();
    std::int64_t NowMs() const override;
    TClockTimerPtr Start(std::int64_t intervalMs, bool singleShot, TCallback callback) override;

private:
    std::int64_t origin_;
};

// A clock for tests: time stands still until Advance moves it. Advance fires
// every timer that falls due within the step, in time order (timers due at the
// same moment in the order they were started), with NowMs() reading each
// timer's due time while its callback runs. Callbacks may start and stop
// timers, this one included; a timer started by a callback fires within the
// same Advance when it falls due within the step. A callback's exception
// leaves Advance at once and reaches the caller; the clock stays consistent
// (the timer that threw is already rescheduled). A periodic timer of
// interval 0 fires once per millisecond, so time always moves on.
//
// Timers stay valid when the clock is destroyed first: they simply never
// fire again.
class ManualClock final : public IClock {
public:
    explicit ManualClock(std::int64_t startMs = 0) : now_(startMs) {}
    std::int64_t NowMs() const override { return now_; }
    TClockTimerPtr Start(std::int64_t intervalMs, bool singleShot, TCallback callback) override;

    // Moves time forward by ms (a negative step counts as 0) and fires what
    // falls due.
    void Advance(std::int64_t ms);
    // Timers started on this clock that can still fire.
    int ActiveTimers() const;

    struct Entry;

private:
    std::shared_ptr<Entry> NextDue(std::int64_t limit);
    void DropInactive();

    std::int64_t now_;
    std::uint64_t nextSequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// The clock timers take from. Until SetClock installs another, a QtClock.
IClock& CurrentClock();
// Installs clock (not owned; it must outlive its use); nullptr restores the
// QtClock. Timers already running stay on the clock that started them, so a
// test installs its clock before the code under test starts timers.
void SetClock(IClock* clock);

}  // namespace tavora
