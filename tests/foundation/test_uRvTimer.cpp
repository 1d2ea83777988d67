#include "foundation/uRvTimer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavora {
namespace {

// Collects qWarning output while alive.
class WarningLog {
public:
    WarningLog() {
        messages().clear();
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& messages() {
        static std::vector<std::string> m;
        return m;
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) messages().push_back(text.toStdString());
    }
    QtMessageHandler previous_;
};

// The shared timer on a hand-driven clock; Tick() is one 100 ms step.
class SharedTimerTest : public ::testing::Test {
protected:
    void SetUp() override { timer.SetEnabled(true); }
    void Tick(int n = 1) { clock.Advance(std::int64_t{n} * TRv100Timer::IntervalMs); }

    TRvSingleTimer* Client(std::int32_t interval, TRvTimerNotifyEvent callback) {
        TRvSingleTimer* c = timer.NewClient();
        c->SetInterval(interval);
        c->SetOnTimer(std::move(callback));
        c->SetEnabled(true);
        return c;
    }
    // A client that records its tick number in fired.
    TRvSingleTimer* Counting(std::int32_t interval, std::vector<int>& fired) {
        return Client(interval, [this, &fired](TRvSingleTimer*) { fired.push_back(Now()); });
    }
    int Now() const { return static_cast<int>(clock.NowMs() / TRv100Timer::IntervalMs); }

    ManualClock clock;
    TRv100Timer timer{&clock};
};

TEST_F(SharedTimerTest, NewClientIsDisabledWithOneSecondCountdown) {
    TRvSingleTimer* c = timer.NewClient();
    EXPECT_FALSE(c->Enabled());
    EXPECT_EQ(c->Interval(), 1000);
    EXPECT_EQ(c->Remaining(), 1000);
    EXPECT_FALSE(c->OnTimer());
    EXPECT_EQ(timer.ClientCount(), 1);
}

TEST_F(SharedTimerTest, FiresEveryCeilIntervalTicks) {
    struct Case {
        std::int32_t interval;
        std::vector<int> ticks;  // ticks (of 1..20) on which the client fires
    };
    const Case cases[] = {
        {600, {6, 12, 18}},
        {150, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {1000, {10, 20}},
        {1001, {11}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        const std::int64_t start = clock.NowMs();
        std::vector<int> fired;
        TRvSingleTimer* client = Client(c.interval, [&](TRvSingleTimer* sender) {
            EXPECT_EQ(sender, client);
            fired.push_back(static_cast<int>((clock.NowMs() - start) / TRv100Timer::IntervalMs));
        });
        Tick(20);
        EXPECT_EQ(fired, c.ticks);
        timer.FreeClient(client);
    }
}

TEST_F(SharedTimerTest, NewestClientTicksFirst) {
    std::vector<std::string> order;
    Client(600, [&](TRvSingleTimer*) { order.push_back("first@" + std::to_string(Now())); });
    Client(600, [&](TRvSingleTimer*) { order.push_back("second@" + std::to_string(Now())); });
    Tick(6);
    EXPECT_EQ(order, (std::vector<std::string>{"second@6", "first@6"}));
}

TEST_F(SharedTimerTest, WhichSettersRestartTheCountdown) {
    struct Case {
        const char* name;
        void (*change)(TRvSingleTimer*);
        int firesAt;  // 600 ms client, changed after 3 ticks
    };
    const Case cases[] = {
        {"same interval", [](TRvSingleTimer* c) { c->SetInterval(600); }, 6},
        {"enable again", [](TRvSingleTimer* c) { c->SetEnabled(true); }, 6},
        {"same callback", [](TRvSingleTimer* c) { c->SetOnTimer(c->OnTimer()); }, 9},
        {"new interval", [](TRvSingleTimer* c) { c->SetInterval(500); }, 8},
        {"off and on",
         [](TRvSingleTimer* c) {
             c->SetEnabled(false);
             c->SetEnabled(true);
         },
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int start = Now();
        std::vector<int> fired;
        TRvSingleTimer* client = Counting(600, fired);
        Tick(3);
        c.change(client);
        Tick(6);
        ASSERT_FALSE(fired.empty());
        EXPECT_EQ(fired.front() - start, c.firesAt);
        timer.FreeClient(client);
    }
}

TEST_F(SharedTimerTest, DisabledSharedTimerHoldsTheCountdown) {
    std::vector<int> fired;
    timer.SetEnabled(false);
    EXPECT_EQ(clock.ActiveTimers(), 0);
    TRvSingleTimer* client = Counting(600, fired);
    Tick(100);
    EXPECT_TRUE(fired.empty());

    timer.SetEnabled(true);
    EXPECT_EQ(clock.ActiveTimers(), 1);
    Tick(2);
    timer.SetEnabled(false);
    Tick(100);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(client->Remaining(), 400);

    timer.SetEnabled(true);
    const int resumed = Now();
    Tick(4);
    EXPECT_EQ(fired, (std::vector<int>{resumed + 4}));
}

TEST_F(SharedTimerTest, DisabledClientDoesNotCount) {
    std::vector<int> fired;
    TRvSingleTimer* client = Counting(300, fired);
    client->SetEnabled(false);
    Tick(10);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(client->Remaining(), 300);
}

TEST_F(SharedTimerTest, ThrowingCallbackIsRetriedEveryTickAndLoggedOncePerRun) {
    WarningLog log;
    int calls = 0;
    std::vector<int> succeeded;
    // Fails on its 1st-3rd and 5th calls.
    Client(300, [&](TRvSingleTimer*) {
        ++calls;
        if (calls <= 3 || calls == 5) throw std::runtime_error("disk gone " + std::to_string(calls));
        succeeded.push_back(Now());
    });
    Tick(5);
    EXPECT_EQ(calls, 3);  // ticks 3, 4, 5
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("disk gone 1"), std::string::npos);

    Tick();  // tick 6 succeeds and restarts the countdown
    EXPECT_EQ(succeeded, (std::vector<int>{6}));
    Tick(4);  // tick 9 fails, tick 10 succeeds
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(succeeded, (std::vector<int>{6, 10}));
    ASSERT_EQ(log.messages().size(), 2u);  // a new run of failures is logged again
    EXPECT_NE(log.messages()[1].find("disk gone 5"), std::string::npos);
}

TEST_F(SharedTimerTest, NonStandardExceptionIsRetriedAndLogged) {
    WarningLog log;
    int calls = 0;
    Client(100, [&](TRvSingleTimer*) {
        if (++calls < 3) throw 42;
    });
    Tick(4);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(log.messages().size(), 1u);
}

// A callback frees another client that fires in the same tick: one created
// before it (still to be ticked in this round) or after it (already ticked),
// or itself.
TEST_F(SharedTimerTest, CallbackMayFreeAnyClient) {
    enum Victim { Older, Newer, Itself };
    for (Victim victim : {Older, Newer, Itself}) {
        SCOPED_TRACE(victim);
        TRv100Timer shared(&clock);
        shared.SetEnabled(true);
        std::vector<std::string> calls;
        TRvSingleTimer* target = nullptr;
        auto makeVictim = [&] {
            target = shared.NewClient();
            target->SetInterval(200);
            target->SetOnTimer([&](TRvSingleTimer*) { calls.push_back("victim"); });
            target->SetEnabled(true);
        };
        if (victim == Older) makeVictim();
        TRvSingleTimer* killer = shared.NewClient();
        killer->SetInterval(200);
        killer->SetOnTimer([&](TRvSingleTimer* self) {
            calls.push_back("killer");
            self->SetEnabled(false);
            shared.FreeClient(target);
            shared.FreeClient(target);  // twice: the second is ignored
            // A client that freed itself stays usable until its tick ends.
            if (target == self) {
                EXPECT_FALSE(self->Enabled());
            }
        });
        killer->SetEnabled(true);
        if (victim == Newer) makeVictim();
        if (victim == Itself) target = killer;

        const int before = shared.ClientCount();
        Tick(2);
        Tick(4);
        EXPECT_EQ(shared.ClientCount(), before - 1);
        switch (victim) {
            case Older:  // freed before its turn came: never called
                EXPECT_EQ(calls, (std::vector<std::string>{"killer"}));
                break;
            case Newer:  // had its turn first
                EXPECT_EQ(calls, (std::vector<std::string>{"victim", "killer"}));
                break;
            case Itself: EXPECT_EQ(calls, (std::vector<std::string>{"killer"})); break;
        }
        shared.FreeClient(target);  // no longer ours: ignored
    }
}

TEST_F(SharedTimerTest, ClientMadeInACallbackStartsTickingNextRound) {
    std::vector<int> fired;
    TRvSingleTimer* made = nullptr;
    Client(100, [&](TRvSingleTimer* self) {
        self->SetEnabled(false);
        made = Counting(100, fired);
        TRvSingleTimer* dropped = timer.NewClient();  // made and freed within the round
        timer.FreeClient(dropped);
    });
    Tick();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(fired.empty());
    Tick();
    EXPECT_EQ(fired, (std::vector<int>{2}));
    EXPECT_EQ(timer.ClientCount(), 2);
}

TEST_F(SharedTimerTest, CallbackMayDisableTheSharedTimer) {
    std::vector<std::string> calls;
    Client(100, [&](TRvSingleTimer*) { calls.push_back("older"); });
    Client(100, [&](TRvSingleTimer*) {
        calls.push_back("newer");
        timer.SetEnabled(false);
    });
    Tick(5);
    // The round that was under way completes; then the timer stands.
    EXPECT_EQ(calls, (std::vector<std::string>{"newer", "older"}));
}

TEST_F(SharedTimerTest, CallbackMayReplaceItself) {
    std::vector<std::string> calls;
    Client(100, [&](TRvSingleTimer* self) {
        calls.push_back("first");
        self->SetOnTimer([&](TRvSingleTimer*) { calls.push_back("second"); });
    });
    Tick(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(SharedTimer, TakesItsPeriodFromTheInstalledClock) {
    ManualClock clock;
    SetClock(&clock);
    {
        TRv100Timer timer;
        std::vector<int> fired;
        TRvSingleTimer* c = timer.NewClient();
        c->SetInterval(200);
        c->SetOnTimer([&](TRvSingleTimer*) { fired.push_back(static_cast<int>(clock.NowMs())); });
        c->SetEnabled(true);
        timer.SetEnabled(true);
        clock.Advance(450);
        EXPECT_EQ(fired, (std::vector<int>{200, 400}));
    }
    EXPECT_EQ(clock.ActiveTimers(), 0);  // destroying the timer stops its period
    SetClock(nullptr);
    EXPECT_EQ(&SharedTimer(), &SharedTimer());
    EXPECT_FALSE(SharedTimer().Enabled());
}

TEST(SharedTimer, RefusedPeriodRaisesAndStaysDisabled) {
    // A clock whose timers never run, as on a thread without an event loop.
    struct DeadClock : IClock {
        struct Dead : IClockTimer {
            void Stop() override {}
            bool Active() const override { return false; }
        };
        std::int64_t NowMs() const override { return 0; }
        TClockTimerPtr Start(std::int64_t, bool, TCallback) override { return std::make_unique<Dead>(); }
    } clock;
    TRv100Timer timer(&clock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            timer.SetEnabled(true);
            ADD_FAILURE() << "no exception";
        } catch (const EOutOfResources& e) {
            EXPECT_STREQ(e.what(), "Out of System Timers");
        }
        EXPECT_FALSE(timer.Enabled());
    }
}

}  // namespace
}  // namespace tavora
