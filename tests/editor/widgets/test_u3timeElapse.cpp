/*
 * Runs the delayed paste window and its progress bar on a manual clock, so that seconds pass at
 * once and ticks land at exact times. The fixture puts the clock under the shared timer, and each
 * test then moves time forward by hand. A paste goes from Start through the delay to Finish, which
 * takes down any window that came up. The window is reached through a static function, so it is
 * state shared between pastes and has to be gone when a test ends.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/widgets/u3timeElapse.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// The program's shared 100 ms timer running on a manual clock.
struct PasteProgress : ::testing::Test {
    ManualClock clock;
    // The clock goes in before the timer is enabled, and TearDown undoes this in reverse, so the
    // timer is off before the fixture's clock is taken away.
    void SetUp() override {
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
    }
    void TearDown() override {
        SharedTimer().SetEnabled(false);
        SetClock(nullptr);
    }
};

TEST_F(PasteProgress, TheWindowComesUpWhenAPasteIsStillRunningAfterItsDelay) {
    TPasteProgress progress;
    progress.Start();
    // Stops one 100 ms tick short of the delay; the next advance lands exactly on it.
    clock.Advance(TPasteProgress::DelayMs - 100);
    EXPECT_EQ(TPasteProgress::Window(), nullptr);
    clock.Advance(100);
    TFTimeElapse* window = TPasteProgress::Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Clipboard");
    EXPECT_TRUE(window->LabelPhase->text().isEmpty());
    EXPECT_EQ(window->size(), QSize(273, 91));

    // The client stopped when the window came: no second window.
    clock.Advance(1000);
    EXPECT_EQ(TPasteProgress::Window(), window);

    progress.Finish();
    EXPECT_EQ(TPasteProgress::Window(), nullptr);
}

TEST_F(PasteProgress, APasteEndingWithinTheDelayNeverShowsTheWindow) {
    TPasteProgress progress;
    progress.Start();
    clock.Advance(TPasteProgress::DelayMs - 100);
    progress.Finish();
    clock.Advance(2000);
    EXPECT_EQ(TPasteProgress::Window(), nullptr);

    // Nor does a picture paste, which stops the delay.
    progress.Start();
    progress.StopDelay();
    clock.Advance(2000);
    EXPECT_EQ(TPasteProgress::Window(), nullptr);
    progress.Finish();
}

TEST_F(PasteProgress, ShowingAtOnceKeepsOneWindow) {
    TPasteProgress progress;
    progress.Start();
    progress.ShowPasteProgress();
    // A QPointer turns null when its object is destroyed, so the old window can be checked after
    // its replacement without touching a dangling pointer.
    QPointer<TFTimeElapse> first = TPasteProgress::Window();
    ASSERT_TRUE(first);
    progress.ShowPasteProgress();
    EXPECT_FALSE(first);  // replaced, not left behind
    EXPECT_NE(TPasteProgress::Window(), nullptr);
    clock.Advance(1000);
    progress.Finish();
}

TEST_F(PasteProgress, TheBarStepsEverySecondAndStartsOverAfterTen) {
    TFTimeElapse window;
    window.show();
    std::vector<int> values;
    // The eleventh second shows the wrap: after 100 the bar goes straight to 10, with no step at
    // 0.
    for (int second = 1; second <= 11; ++second) {
        clock.Advance(1000);
        values.push_back(window.Progress->value());
    }
    EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10}));

    // Closing stops waiting and the bar.
    window.close();
    EXPECT_EQ(window.State.load(), TFTimeElapse::StateClosed);
    // The window is a local and outlives its closing, so the bar can still be read. Three more
    // running seconds would have taken it to 40.
    clock.Advance(3000);
    EXPECT_EQ(window.Progress->value(), 10);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
