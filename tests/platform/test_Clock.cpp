/*
 * Checks the clock interface through its two implementations: a manual clock whose time moves only
 * in Advance, and one driven by the Qt event loop. Starting a timer hands back an owning handle;
 * stopping or releasing that handle ends the timer. The manual tests compare logs against exact
 * times, while the Qt test has to run an event loop until its callbacks have fired.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "tests/TestMain.h"

namespace tavora {
namespace {

using Log = std::vector<std::string>;

TEST(ManualClock, FiresInTimeOrderWithTiesInStartOrder) {
    ManualClock clock(1000);
    Log log;
    auto note = [&](const char* name) {
        // The name is copied because the parameter is gone when the timer fires. NowMs read inside
        // a callback gives the due time, not the time Advance is heading for.
        return [&log, &clock, name] { log.push_back(name + std::to_string(clock.NowMs() - 1000)); };
    };
    auto a = clock.StartPeriodic(20, note("a"));
    auto b = clock.StartSingleShot(50, note("b"));
    auto c = clock.StartPeriodic(30, note("c"));
    clock.Advance(59);
    EXPECT_EQ(log, (Log{"a20", "c30", "a40", "b50"}));
    EXPECT_EQ(clock.NowMs(), 1059);
    log.clear();
    clock.Advance(1);  // a and c both due at 60: a was started first
    EXPECT_EQ(log, (Log{"a60", "c60"}));
    EXPECT_FALSE(b->Active());
    EXPECT_EQ(clock.ActiveTimers(), 2);
}

TEST(ManualClock, CallbacksMayStartAndStopTimers) {
    ManualClock clock;
    Log log;
    // Declared ahead of the callbacks, which capture them by reference and reset them.
    TClockTimerPtr victim, self, spawned;
    victim = clock.StartSingleShot(100, [&] { log.push_back("victim"); });
    self = clock.StartPeriodic(50, [&] {
        log.push_back("self@" + std::to_string(clock.NowMs()));
        victim.reset();  // due within this step: must not fire
        // A delay of 0 is due at 50, still inside the running Advance, so it fires there and logs
        // 50.
        spawned = clock.StartSingleShot(0, [&] { log.push_back("spawned@" + std::to_string(clock.NowMs())); });
        self.reset();  // its own handle, from inside its callback
    });
    clock.Advance(1000);
    EXPECT_EQ(log, (Log{"self@50", "spawned@50"}));
    EXPECT_EQ(clock.ActiveTimers(), 0);
}

TEST(ManualClock, StopAndLargeSteps) {
    ManualClock clock;
    int fired = 0;
    auto t = clock.StartPeriodic(100, [&] { ++fired; });
    clock.Advance(1050);
    EXPECT_EQ(fired, 10);
    // The next firing is due at 1100. Counted from the end of the last step it would be 1150, and
    // fired would stay at 10.
    clock.Advance(50);  // the period stays on its grid
    EXPECT_EQ(fired, 11);
    t->Stop();
    clock.Advance(1000);
    EXPECT_EQ(fired, 11);
    EXPECT_FALSE(t->Active());
}

TEST(ManualClock, TimerOutlivingItsClockIsHarmless) {
    TClockTimerPtr t;
    {
        ManualClock clock;
        t = clock.StartPeriodic(10, [] {});
    }
    // Nothing has stopped the timer, so it still reports active; Stop and the release then run
    // with the clock already destroyed.
    EXPECT_TRUE(t->Active());
    t->Stop();
    t.reset();
}

TEST(ManualClock, ExceptionReachesTheCallerAndTheClockGoesOn) {
    ManualClock clock;
    int calls = 0;
    auto t = clock.StartPeriodic(10, [&] {
        if (++calls == 1) throw std::runtime_error("boom");
    });
    EXPECT_THROW(clock.Advance(35), std::runtime_error);
    // The exception cuts the step short at the firing that threw, so time stands at 10 and not at
    // 35. The next 25 ms bring the firings at 20 and 30.
    EXPECT_EQ(clock.NowMs(), 10);
    clock.Advance(25);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.NowMs(), 35);
}

TEST(Clock, InstalledClockReplacesTheDefault) {
    EXPECT_NE(dynamic_cast<QtClock*>(&CurrentClock()), nullptr);
    ManualClock manual;
    SetClock(&manual);
    EXPECT_EQ(&CurrentClock(), &manual);
    // The installed clock is a local object of this test, so it must be taken out before it goes
    // out of scope.
    SetClock(nullptr);
    EXPECT_NE(dynamic_cast<QtClock*>(&CurrentClock()), nullptr);
}

// Runs the event loop until done() holds, with a safety stop far above what
// a busy machine needs.
void RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    // The stop merely quits the loop; the checks after it then fail instead of the test hanging.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(QtClock, SingleShotFiresOnceAndPeriodicStopsFromItsCallback) {
    QtClock clock;
    const std::int64_t before = clock.NowMs();
    int single = 0, periodic = 0;
    auto once = clock.StartSingleShot(10, [&] { ++single; });
    TClockTimerPtr repeat;
    repeat = clock.StartPeriodic(5, [&] {
        // The empty handle also tells RunUntil below that the third firing has happened.
        if (++periodic == 3) repeat.reset();  // destroys the running timer
    });
    // A timer that throws must not take the event loop down.
    auto thrower = clock.StartSingleShot(0, [] { throw std::runtime_error("ignored"); });
    RunUntil([&] { return single == 1 && !repeat; });
    // The loop has ended, so objects waiting in deleteLater are destroyed here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(single, 1);
    EXPECT_EQ(periodic, 3);
    EXPECT_FALSE(once->Active());
    // A single shot is spent even when its callback threw.
    EXPECT_FALSE(thrower->Active());
    EXPECT_GE(clock.NowMs(), before);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QCoreApplication);
