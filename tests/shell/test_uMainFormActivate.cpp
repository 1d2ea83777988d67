// The window going to the background and coming back: the busy flag parked
// and restored, hints in the status bar, palette screens repainting through
// the deferred action, media objects restarted after a change of the window
// state, and the tip window at the first show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <string>

#include "editor/widgets/uOKWframeSet.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormActivate : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        // The shared timer runs on the clock it was switched on with: this
        // test's hand-moved one.
        SharedTimer().SetEnabled(false);
        SetClock(&clock);
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // The deferred start action has run: the window is idle.
        clock.Advance(1000);
        ASSERT_EQ(form->PendingAction, 7);
        ASSERT_TRUE(form->Ready);
    }
    void TearDown() override {
        PaletteDisplay = false;
        MainWindowFixture::TearDown();
        SharedTimer().SetEnabled(false);
        SetClock(nullptr);
    }
    void SetApplicationState(Qt::ApplicationState state) { form->ApplicationStateChanged(state); }
    QString StatusText() const { return form->statusBar()->currentMessage(); }

    ManualClock clock;
};

TEST_F(MainFormActivate, TheBackgroundParksTheBusyFlagAndTheReturnRestoresIt) {
    for (const bool readyBefore : {true, false}) {
        form->Ready = readyBefore;
        SetApplicationState(Qt::ApplicationInactive);
        EXPECT_EQ(StatusText(), "Background...");
        EXPECT_FALSE(form->Ready);
        // A second report of the same state keeps what the first parked.
        SetApplicationState(Qt::ApplicationHidden);
        SetApplicationState(Qt::ApplicationActive);
        EXPECT_EQ(form->Ready, readyBefore) << readyBefore;
    }
    // An activation without a deactivation before it leaves a running
    // command's busy flag alone.
    form->Ready = false;
    SetApplicationState(Qt::ApplicationActive);
    EXPECT_FALSE(form->Ready);
    form->Ready = true;
    // While the program closes, nothing changes any more.
    form->statusBar()->clearMessage();
    form->ProgramClosing = true;
    SetApplicationState(Qt::ApplicationInactive);
    EXPECT_TRUE(form->Ready);
    EXPECT_EQ(StatusText(), "");
    form->ProgramClosing = false;
}

TEST_F(MainFormActivate, HintsReachTheStatusBarOnlyWhileTheWindowIsActive) {
    auto hint = [this](const QString& text) {
        QStatusTipEvent tip(text);
        QApplication::sendEvent(form.get(), &tip);
        return StatusText();
    };
    EXPECT_EQ(hint("Open"), "Open");
    EXPECT_EQ(hint(""), "");
    form->FormDeactivate();
    EXPECT_EQ(hint("Save all"), "");
    form->FormActivate();
    EXPECT_EQ(hint("Save all"), "Save all");
    form->HelpMode = true;
    EXPECT_EQ(hint("Print"), "");
    form->HelpMode = false;
    form->ProgramClosing = true;
    EXPECT_EQ(hint("Print"), "");
    form->ProgramClosing = false;
}

TEST_F(MainFormActivate, APaletteScreenRepaintsThePagesAfterEachReturn) {
    struct Case {
        bool palette;
        bool splash;
        std::uint8_t pending;
    } cases[] = {
        {true, false, 6}, {false, false, 7}, {true, true, 7},  // the splash still shows: not yet
    };
    const TStartWindows saved = StartWindowMakers();
    for (const Case& c : cases) {
        PaletteDisplay = c.palette;
        std::unique_ptr<QWidget> splash;
        if (c.splash) {
            StartWindowMakers().makeAboutWindow = [] { return new QWidget; };
            ShowStartScreen();
            splash.reset(AboutWindow());
            if (splash) splash->show();
        }
        SetApplicationState(Qt::ApplicationInactive);
        SetApplicationState(Qt::ApplicationActive);
        EXPECT_EQ(form->PendingAction, c.pending) << c.palette << c.splash;
        EXPECT_EQ(form->StartTimer->Enabled(), c.pending == 6);
        clock.Advance(400);
        EXPECT_EQ(form->PendingAction, 7);
        EXPECT_TRUE(form->Ready);
    }
    StartWindowMakers() = saved;
}

TEST_F(MainFormActivate, AChangeOfTheWindowStateStartsTheMediaAgain) {
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    ASSERT_NE(frameSet, nullptr);
    clock.Advance(500);
    ASSERT_FALSE(frameSet->MultimediaStartPending());
    form->resize(700, 500);
    EXPECT_FALSE(frameSet->MultimediaStartPending());
    form->setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(frameSet->MultimediaStartPending());
    clock.Advance(500);
    form->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(frameSet->MultimediaStartPending());
}

class FirstShowTips : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        activate = false;
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        delete TipWindow();
        StartWindowMakers() = saved;
        MainWindowFixture::TearDown();
    }
    TStartWindows saved = StartWindowMakers();
};

TEST_F(FirstShowTips, ThePrintSwitchAndTheAutoHideOptionCloseTheTipWindow) {
    struct Case {
        std::vector<std::string> arguments;
        const char* autoHide;
        bool kept;
        const char* passed;  // "TipPassed" afterwards
        const char* caption;
    } cases[] = {
        {{"tavora", "/PRINT"}, "0", false, "4", ""},
        {{"tavora", "/PRINT"}, "1", false, "4", ""},
        {{"tavora"}, "1", false, "3", ""},
        {{"tavora"}, "0", true, "KO", "Tips"},
        {{"tavora", "/HELP"}, "1", true, "KO", "Loading"},  // a help reader leaves it
    };
    StartWindowMakers().makeTipWindow = [](const std::string&) {
        auto* tips = new QWidget;
        tips->setWindowTitle("Loading");
        return tips;
    };
    for (const Case& c : cases) {
        delete TipWindow();
        WriteOptionString("TipPassed", "");
        WriteOptionString("autoHideTip", c.autoHide);
        ShowTipWindow();
        ASSERT_NE(TipWindow(), nullptr);
        Start(c.arguments);
        const std::string label = c.arguments.back() + " autoHide=" + c.autoHide;
        EXPECT_EQ(TipWindow() != nullptr, c.kept) << label;
        EXPECT_EQ(ReadOptionString("TipPassed"), c.passed) << label;
        if (c.kept) EXPECT_EQ(TipWindow()->windowTitle(), c.caption) << label;
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
