// "/INIT" registers the file types and offers a desktop link; "/DEINST" asks,
// then removes exactly those, says what it removed and leaves what another
// program made. Every folder is a temporary one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "foundation/ATShell.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

// Drives the install and uninstall switches through the real command-line parser and checks what
// they leave on disk. The fixture points the home, data, config and option folders at one
// temporary directory; Run then feeds in one switch with scripted answers, and the tests read back
// the registered types, the desktop link and the recorded messages. Registrations last for a whole
// test, so "/DEINST" works on what the "/INIT" before it left. TearDown restores the environment,
// option store, responder and command line, which the process shares.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

constexpr const char* kQuestion =
    "Are you sure you want to uninstall? This removes the file types .okw and .ftpc and the desktop link that "
    "TAVORA registered for you. Your documents and settings stay; the program itself is removed by the package "
    "manager.";

class InstallSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved in the order TearDown lists the names, because the two are matched by position
        // only.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TAVORA_CONFIG_DIR"})
            saved.push_back(qgetenv(name));
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
        qputenv("TAVORA_CONFIG_DIR", QFile::encodeName(home.path() + "/options"));
        ReopenOptionStore();
        // The temporary home starts empty, so the desktop folder is made here, after HOME has
        // changed; without it no link could be created.
        ASSERT_TRUE(QDir().mkpath(Desktop()));
        SetMessageResponder(&responder);
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        int i = 0;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TAVORA_CONFIG_DIR"}) {
            // A null array means the variable was not set at all, which differs from one set to an
            // empty text.
            if (saved[std::size_t(i)].isNull())
                qunsetenv(name);
            else
                qputenv(name, saved[std::size_t(i)]);
            ++i;
        }
        ReopenOptionStore();
        SetCommandLine(std::vector<std::string>{"tavora"});
        ParseCommandLine();
    }
    QString Desktop() const { return QString::fromStdString(GetShellFolder(TShellFolder::Desktop)); }
    QString Link() const { return Desktop() + "/TAVORA"; }
    // The key name the extension's type is registered under, "" for none.
    static std::string TypeOf(const char* extension) {
        TATShell shell;
        shell.SetExtension(extension);
        return shell.KeyName;
    }
    // Clearing the messages first makes messages.front() the question of this run, not of an
    // earlier one.
    void Run(const char* word, std::vector<int> answers) {
        responder.messages.clear();
        responder.answers = std::move(answers);
        SetCommandLine(std::vector<std::string>{"tavora", word});
        ASSERT_TRUE(ParseCommandLine());
    }

    QTemporaryDir home;
    std::vector<QByteArray> saved;
    testkit::ScriptedResponder responder;
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
};

TEST_F(InstallSteps, InitRegistersAndDeinstRemovesWhatInitRegistered) {
    Run("/INIT", {idYes});
    EXPECT_EQ(TypeOf(".okw"), program);
    EXPECT_EQ(TypeOf(".ftpc"), "ftp" + program);
    EXPECT_TRUE(QFileInfo(Link()).isSymLink());

    struct Case {
        const char* name;
        int answer;
        bool removed;
        const char* report;  // the message after the question, "" for none
    };
    // The cases run in order on one registration: both refusals must leave it whole for the "Yes"
    // that removes it, and the last "Yes" then finds nothing.
    for (const Case& c :
         {Case{"No keeps everything", idNo, false, ""}, Case{"closed box keeps everything", idCancel, false, ""},
          Case{"Yes removes both types and the link", idYes, true,
               "Removed: the file type .okw, the file type .ftpc, the desktop link."},
          Case{"Yes again finds nothing", idYes, true, "Nothing was registered by TAVORA: nothing removed."}}) {
        SCOPED_TRACE(c.name);
        Run("/DEINST", {c.answer});
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.front(), kQuestion);
        EXPECT_EQ(responder.messages.size() > 1 ? responder.messages[1] : std::string(), c.report);
        EXPECT_EQ(TypeOf(".okw") == program, !c.removed);
        EXPECT_EQ(TypeOf(".ftpc") == "ftp" + program, !c.removed);
        EXPECT_EQ(QFileInfo(Link()).isSymLink(), !c.removed);
    }
}

TEST_F(InstallSteps, DeinstLeavesALinkThatLeadsElsewhere) {
    Run("/INIT", {idNo});  // no desktop link offered
    EXPECT_FALSE(QFileInfo(Link()).exists());
    // The target does not exist, so the checks use isSymLink(): exists() follows the link and
    // would say false even with the link still there.
    ASSERT_TRUE(QFile::link(home.path() + "/other-program", Link()));
    Run("/DEINST", {idYes});
    EXPECT_TRUE(QFileInfo(Link()).isSymLink());
    ASSERT_EQ(responder.messages.size(), 2u);
    // The report leaves out the desktop link, since it was not removed.
    EXPECT_EQ(responder.messages[1], "Removed: the file type .okw, the file type .ftpc.");
}

}  // namespace
}  // namespace tavora
