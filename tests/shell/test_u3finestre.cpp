// The Tools menu's windows list and tool-bar dialogs, the Help menu's about
// box and the report window, run from the main window with a scripted modal
// runner that plays the user.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "shell/u3Err.h"
#include "shell/u3abouts.h"
#include "shell/u3cart.h"
#include "shell/u3finestre.h"
#include "shell/u3toolbarsF.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class WindowDialogs : public testkit::MainWindowFixture {
protected:
    // Only the dialogs take keyboard input here: the window need only be on
    // screen, not active.
    WindowDialogs() { activate = false; }

    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // Each modal run: the dialog is shown, the script plays, the result
        // is whatever the script closed it with.
        SetModalRunner([this](QDialog& dialog) {
            ++runs;
            readyDuringRun = form->Ready;
            dialog.show();
            if (script) script(dialog);
            if (dialog.isVisible()) dialog.reject();
            return dialog.result();
        });
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }

    static QStringList Lines(const QListWidget* list) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }

    std::function<void(QDialog&)> script;
    int runs = 0;
    bool readyDuringRun = true;
};

TEST_F(WindowDialogs, TheWindowsListShowsAndClosesTheOtherWindows) {
    QDialog one, two;
    one.setWindowTitle("One");
    two.setWindowTitle("Two");
    one.show();
    two.show();
    QDialog hidden;
    hidden.setWindowTitle("Hidden");
    int result = -1;
    script = [&](QDialog& dialog) {
        auto* windows = qobject_cast<TFFinestre*>(&dialog);
        ASSERT_NE(windows, nullptr);
        QStringList lines = Lines(windows->WindowList);
        lines.sort();
        // Neither the main window, nor the dialog, nor a hidden window.
        EXPECT_EQ(lines, QStringList({"One", "Two"}));
        // "Show" brings a hidden window back; "Close" closes it and drops its line.
        const int rowTwo = Lines(windows->WindowList).indexOf("Two");
        windows->WindowList->setCurrentRow(rowTwo);
        two.hide();
        QTest::mouseClick(windows->BMostra, Qt::LeftButton);
        EXPECT_TRUE(two.isVisible());
        QTest::mouseClick(windows->Bchiudi, Qt::LeftButton);
        EXPECT_FALSE(two.isVisible());
        EXPECT_EQ(Lines(windows->WindowList), QStringList({"One"}));
        QTest::mouseClick(windows->BchiudiTutto, Qt::LeftButton);
        EXPECT_FALSE(one.isVisible());
        EXPECT_FALSE(windows->isVisible());
        result = windows->result();
    };
    form->Action("ToolsWindows")->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(readyDuringRun);
    EXPECT_TRUE(form->Ready);
}

// The readers' cart asks before it closes: a No keeps the window and its
// line, a Yes closes it and drops the line; "Show" brings a minimised cart
// back on screen.
TEST_F(WindowDialogs, TheWindowsListFollowsTheCart) {
    ShowCart(*form, nullptr);
    QPointer<TFCart> cart = CartWindow();
    ASSERT_NE(cart, nullptr);
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer == idYes ? "Yes" : "No");
        cart->showMinimized();
        responder.answers = {answer};
        script = [&](QDialog& dialog) {
            auto& windows = static_cast<TFFinestre&>(dialog);
            ASSERT_EQ(Lines(windows.WindowList), QStringList({"Shopping cart"}));
            windows.WindowList->setCurrentRow(0);
            QTest::mouseClick(windows.BMostra, Qt::LeftButton);
            EXPECT_FALSE(cart->isMinimized());
            EXPECT_TRUE(cart->isVisible());
            QTest::mouseClick(windows.Bchiudi, Qt::LeftButton);
            EXPECT_EQ(cart && cart->isVisible(), answer == idNo);
            EXPECT_EQ(windows.WindowList->count(), answer == idNo ? 1 : 0);
            QTest::mouseClick(windows.BCancel, Qt::LeftButton);
        };
        form->Action("ToolsWindows")->trigger();
    }
    // The closed cart is gone from the next list.
    script = [&](QDialog& dialog) { EXPECT_EQ(static_cast<TFFinestre&>(dialog).WindowList->count(), 0); };
    form->Action("ToolsWindows")->trigger();
    EXPECT_EQ(runs, 3);
    delete cart.data();
}

// A main window whose native window is destroyed from outside gets no close
// event of its own; it closes as if asked to. A help reader just ends; an
// editor asks about unsaved work first, and a cancel brings it back on screen.
TEST_F(WindowDialogs, AMainWindowDestroyedFromOutsideClosesAsIfAsked) {
    const struct Case {
        const char* name;
        bool help;
        bool modified;
        int answer;
        bool closes;
    } cases[] = {
        {"help reader", true, false, 0, true},          {"unchanged editor", false, false, 0, true},
        {"save: Yes", false, true, idYes, true},        {"save: No", false, true, idNo, true},
        {"save: Cancel", false, true, idCancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({"tavora"});
        form->HelpMode = c.help;
        if (c.modified) {
            TOKWboxView* body = form->FrameSet()->GetMainPageBox();
            ASSERT_NE(body, nullptr);
            QTest::keyClicks(body, "unsaved");
            ASSERT_TRUE(form->IsModified());
            saveAs = QDir(home.path()).filePath("kept.okw").toStdString();
        }
        responder.messages.clear();
        responder.answers = {c.answer};
        bool closed = false;
        QObject::connect(form.get(), &TMainForm::closed, [&] { closed = true; });
        const WId lost = form->internalWinId();
        ASSERT_NE(lost, WId(0));
        // The display server's notice that the window is gone; one sent by
        // another program is not believed.
        std::array<std::uint8_t, 32> notice{};
        notice[0] = 17 | 0x80;
        const auto id = std::uint32_t(lost);
        std::memcpy(notice.data() + 8, &id, sizeof id);
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", notice.data(), &result);
        QApplication::processEvents();
        ASSERT_FALSE(closed);
        notice[0] = 17;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", notice.data(), &result);
        testkit::WaitUntil([&] { return closed || !responder.messages.empty(); });
        QApplication::processEvents();
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(responder.messages.size(), c.modified ? 1u : 0u);
        if (c.answer == idYes) EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(saveAs)));
        if (!c.closes) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->windowHandle() && form->windowHandle()->isVisible());
            EXPECT_NE(form->internalWinId(), lost);
            EXPECT_TRUE(form->IsModified());
        }
        saveAs.clear();
    }
}

TEST_F(WindowDialogs, AnEmptyWindowsListLeavesTheButtonsWithoutEffect) {
    script = [&](QDialog& dialog) {
        auto& windows = static_cast<TFFinestre&>(dialog);
        EXPECT_EQ(windows.WindowList->count(), 0);
        for (QPushButton* button : {windows.BMostra, windows.Bchiudi}) QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(windows.isVisible());
        QTest::mouseClick(windows.BCancel, Qt::LeftButton);
    };
    form->Action("ToolsWindows")->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowDialogs, TheToolbarDialogSetsVisibilityModesAtOnce) {
    // A bar taken out of the docks is listed nowhere.
    TRvToolBar97* undocked = form->Toolbar("ToolbarFloating");
    ASSERT_NE(undocked, nullptr);
    form->removeToolBar(undocked);
    std::vector<TRvToolBar97*> docked;
    for (TRvToolBar97* bar : form->findChildren<TRvToolBar97*>(Qt::FindDirectChildrenOnly))
        if (form->toolBarArea(bar) != Qt::NoToolBarArea) docked.push_back(bar);
    TRvToolBar97* main = form->Toolbar("ToolbarFile");
    ASSERT_EQ(main->VisibleMode(), vmAuto);
    main->SetVisibleMode(vmEverVisible);

    script = [&](QDialog& dialog) {
        auto& bars = static_cast<TFtoolbar&>(dialog);
        const QStringList lines = Lines(bars.ListaTool);
        EXPECT_EQ(lines.size(), int(docked.size()));
        EXPECT_FALSE(lines.contains(undocked->windowTitle()));
        // The main bar heads the top dock.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front(), "Main");
        EXPECT_EQ(bars.RGselItems->checkedId(), vmAuto);
        EXPECT_EQ(bars.RGglobItems->checkedId(), vmAuto);

        // A line shows its bar's mode; a choice applies to that bar at once.
        bars.ListaTool->setCurrentRow(0);
        EXPECT_EQ(bars.RGselItems->checkedId(), vmEverVisible);
        bars.RGselItems->button(vmEverInvisible)->click();
        EXPECT_EQ(main->VisibleMode(), vmEverInvisible);
        EXPECT_FALSE(main->isVisible());

        // "Show all" for every listed bar, not for the undocked one.
        bars.RGglobItems->button(vmEverVisible)->setChecked(true);
        QTest::mouseClick(bars.BapplicaGlob, Qt::LeftButton);
        for (TRvToolBar97* bar : docked)
            EXPECT_EQ(bar->VisibleMode(), vmEverVisible) << bar->objectName().toStdString();
        EXPECT_EQ(undocked->VisibleMode(), vmAuto);
        QTest::mouseClick(bars.BCancel, Qt::LeftButton);
    };
    form->Action("ToolsToolbars")->trigger();
    EXPECT_EQ(runs, 1);
    // Cancel keeps what was applied.
    EXPECT_EQ(main->VisibleMode(), vmEverVisible);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(WindowDialogs, TheToolsDialogsDoNothingInHelpMode) {
    form->HelpMode = true;
    form->Action("ToolsWindows")->trigger();
    form->Action("ToolsToolbars")->trigger();
    EXPECT_EQ(runs, 0);
}

TEST_F(WindowDialogs, TheAboutBoxOpensModallyWithItsButton) {
    struct Case {
        const char* how;
        std::function<void()> open;
        const char* caption;
    };
    const std::vector<Case> cases{
        {"menu", [this] { form->Action("HelpInfo")->trigger(); }, "OK"},
        {"main window", [this] { form->HelpAbout(form.get()); }, "Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        runs = 0;
        QString caption;
        script = [&](QDialog& dialog) {
            auto* about = qobject_cast<TFabout*>(&dialog);
            ASSERT_NE(about, nullptr);
            EXPECT_TRUE(about->BOk->isVisible());
            caption = about->BOk->text();
            // The main window exists: the click area is armed from the start.
            EXPECT_TRUE(about->ClickArea->isVisible());
            QTest::mouseClick(about->BOk, Qt::LeftButton);
        };
        c.open();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(caption, c.caption);
        EXPECT_FALSE(readyDuringRun);
        EXPECT_TRUE(form->Ready);
    }
}

TEST_F(WindowDialogs, TheReportWindowShowsReadOnlyLinesAndClosesByItsButtons) {
    struct Case {
        const char* how;
        int result;
    };
    for (const Case& c :
         {Case{"ok", QDialog::Accepted}, Case{"cancel", QDialog::Rejected}, Case{"close box", QDialog::Rejected}}) {
        SCOPED_TRACE(c.how);
        TFErr report;
        EXPECT_EQ(report.windowTitle(), "Win Help import report:");
        report.setWindowTitle("Errors Report:");
        report.LabelHeading->setText("");
        std::vector<std::string> lines{"Can't delete, this file is used in:"};
        for (int i = 0; i < 60; ++i) lines.push_back("  - Prototype " + std::to_string(i));
        report.SetLines(lines);
        report.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
        EXPECT_EQ(report.Lines(), lines);
        EXPECT_GT(report.ReportMemo->verticalScrollBar()->maximum(), 0);
        report.ReportMemo->setFocus();
        QTest::keyClicks(report.ReportMemo, "typed");
        EXPECT_EQ(report.Lines(), lines);

        // The bring-to-front countdown runs once, 600 ms after the show.
        EXPECT_TRUE(report.Countdown.Client()->Enabled());
        for (int i = 0; i < 6; ++i) report.Countdown.Client()->Tick();
        EXPECT_FALSE(report.Countdown.Client()->Enabled());

        const std::string how = c.how;
        if (how == "ok")
            QTest::mouseClick(report.BOk, Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(report.BAnnullaC, Qt::LeftButton);
        else
            report.close();
        EXPECT_FALSE(report.isVisible());
        EXPECT_EQ(report.result(), c.result);
    }
}

// The place kept is the corner of the client area, frame or none.
TEST_F(WindowDialogs, TheWindowsDialogKeepsItsPlace) {
    QPoint client;
    script = [&](QDialog& dialog) {
        dialog.move(123, 77);
        client = dialog.geometry().topLeft();
        dialog.accept();
    };
    form->Action("ToolsWindows")->trigger();
    EXPECT_EQ(ReadProgramString("forms\\FFinestre", "Left"), std::to_string(client.x()));
    EXPECT_EQ(ReadProgramString("forms\\FFinestre", "Top"), std::to_string(client.y()));
    TFFinestre again;
    EXPECT_EQ(again.geometry().topLeft(), client);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
