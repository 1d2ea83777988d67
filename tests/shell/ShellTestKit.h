// What the main-window tests share: a message responder that records every
// text and plays the user's answers from a script, and a fixture that runs
// the program on a fresh option store in temporary folders with the main
// window shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "shell/uMainForm.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uDataFolders.h"
#include "shell/uStartup.h"
#include "tests/PictureKit.h"

namespace tavora::testkit {

// A picture of the window for people to look at, kept with the build's
// test artifacts. On a real display (Xvfb with a window manager) the picture
// is taken from the screen, frame and all, as the user sees it.
inline void KeepPicture(QWidget& window, const QString& name) {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) QApplication::processEvents();
    SavePicture(window, name);
}

// Records the text of every message box. A question takes the next scripted
// answer while there is one and the box's default after that; plain messages
// never use up an answer. Without answers it only records.
class ScriptedResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        defaults.push_back(request.defaultButton);
        if (!answers.empty() && request.kind >= MessageKind::YesNo) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
    std::vector<int> defaults;  // the button Enter presses, per box
    std::vector<int> answers;
};

// A run of the program with the main window up: options in a temporary
// config folder, a temporary program folder, the responder answering every
// message box, the demo already seen (so no tutorial document opens) and a
// command line of just the program. Tests may run the program again with
// Start. Fixtures that add hooks set them after SetUp and clear them before
// TearDown.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetProgramFolder(program.path().toStdString() + "/");
        // Shipped data in the program's "share" folder; the user's copies
        // in a temporary home, never the real one.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        SetInstalledDataFolder(program.path().toStdString() + "/share/");
        SetMessageResponder(&responder);
        WriteOptionString("demoShown", "1");
        Start({"tavora"});
    }
    void TearDown() override {
        form.reset();
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
        qunsetenv("XDG_DATA_HOME");
        SetProgramFolder("");
        ReopenOptionStore();
    }

    // A new run of the program: the command line, then the window shown. The
    // save dialog is replaced by `saveAs`; an empty name cancels it.
    void Start(std::vector<std::string> arguments) {
        SetCommandLine(std::move(arguments));
        ASSERT_TRUE(ParseCommandLine());
        form = std::make_unique<TMainForm>();
        form->ChooseSaveFile = [this](std::string& name, int& filter) {
            if (saveAs.empty()) return false;
            name = saveAs;
            filter = 1;
            return true;
        };
        form->resize(windowSize);
        form->show();
        if (!activate) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            return;
        }
        // Keyboard input only reaches an active window.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
    }

    // Set by a fixture's constructor, before the window is started.
    QSize windowSize{800, 600};
    bool activate = true;

    QTemporaryDir config, program, data, home;
    ScriptedResponder responder;
    std::unique_ptr<TMainForm> form;
    std::string saveAs;
};

// The main window with the editor's page objects (pictures, tables, fields)
// and its page box; menus and windows a test scripts are let go at the end.
class PageWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Body(), nullptr);
    }
    void TearDown() override {
        SetMenuRunner({});
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    TOKWboxView* Body() { return form && form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
};

}  // namespace tavora::testkit
