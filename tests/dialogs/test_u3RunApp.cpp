/*
 * Checks how an outside program is started, how the program for a file is found, and how the wait
 * for its end is given up. The fixture swaps the process starter, shell runner, message responder
 * and application chooser for fakes, and points settings and data at a temporary folder. A test
 * then calls the real functions and looks at the recorded start calls and the chooser count. The
 * fake starter still runs a short real child, since the waiting thread needs a process. The last
 * test puts the real starter back, as it depends on when processes truly end.
 */
#include "dialogs/u3RunApp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ATShell.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

namespace tavora {
namespace {

using testkit::WaitUntil;
using Args = std::vector<std::string>;

// The arguments stay a list, not one joined line, so a part that was wrongly split or merged shows
// up in the comparison.
struct StartCall {
    std::string program;
    Args arguments;
    std::string folder;
};

// Each message is answered with OK at once, so no test stops to wait for a user.
class QuietResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest&) override { return idOK; }
};

// A fake starter that records what would run, and a private option store,
// data folder and application chooser.
class RunAppTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::vector<StartCall> calls;
    // When set, the fake starter still records the call but returns an untouched TStartResult,
    // which RunApplication has to treat as a failed start.
    bool startFails = false;
    int chooserCalls = 0;
    std::string chosen = "/opt/chosen";
    QuietResponder responder;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TAVORA_CONFIG_DIR", (Path("cfg")).c_str(), 1);
        std::filesystem::create_directories(Path("cfg"));
        // The store is reopened only after the configuration folder has been set and created, so
        // that the tests' settings go there.
        ReopenOptionStore();
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
        // The command gives a non-zero result and no output. The lookup takes this as no handler
        // on the desktop and goes on to the chooser.
        SetShellCommandRunner([](const QString&, const QStringList&, QByteArray*) { return 4; });
        SetMessageResponder(&responder);
        SetProcessStarter([this](const std::string& program, const Args& arguments, const std::string& folder) {
            calls.push_back({program, arguments, folder});
            TStartResult r;
            if (!startFails) {
                // A real child that ends at once, so the waiting thread has something to reap.
                r = StartProcess("/bin/true", {});
            }
            return r;
        });
        SetApplicationChooser([this] {
            ++chooserCalls;
            return chosen;
        });
    }
    // The starter and the chooser capture this fixture and the responder is one of its members, so
    // all of them are taken out before the object goes. An empty starter brings back the real one.
    void TearDown() override {
        SetProcessStarter({});
        SetApplicationChooser({});
        SetShellCommandRunner({});
        SetMessageResponder(nullptr);
        qunsetenv("XDG_DATA_HOME");
        ReopenOptionStore();
        ::unsetenv("TAVORA_CONFIG_DIR");
    }
    std::string Path(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }
    // The file has to exist for a program lookup: for a missing file the result is empty and the
    // chooser isn't asked.
    std::string Touch(const std::string& name) const {
        std::ofstream(Path(name)) << "x";
        return Path(name);
    }
};

// The caption of a text plug-in loses the trailing blanks a double click
// selects with a word; blanks inside and in front stay.
TEST_F(RunAppTest, TheCaptionLosesTrailingBlanks) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {{"word ", "/Icaption=word"},
                 {"two words  ", "/Icaption=two words"},
                 {" lead", "/Icaption= lead"},
                 {"plain", "/Icaption=plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(GraphicTextParams(c.given, "Sans", 10, 0, 0xFFFFFF, false, false).front(), c.expected);
    }
}

TEST_F(RunAppTest, ArgumentVectorsKeepEveryPartWhole) {
    // The text colour shows the byte order: 0x0000FF has its low byte set and comes out as
    // "#FF0000", so the low byte is red. White would look the same either way round.
    const auto gtext = GraphicTextParams("Say \"hi\" now", "DejaVu Sans", 12, 0x0000FF, 0xFFFFFF, true, false);
    struct Case {
        const char* what;
        // Only this string is parsed: runs of blanks separate, quotes group, and three quotes in a
        // row leave one, so """q""" gives "q" with its quotes. The byte 0xA0 doesn't separate.
        std::string program, parameters;
        // These are passed on unparsed, after the parsed parameters and before the file, so their
        // quotes and blanks survive.
        Args extra;
        std::string file;
        Args expected;
        // The start folder is the file's folder, or the program's when no file is given; for "/p"
        // that is "/".
        std::string folder;
    } cases[] = {
        {"empty parameters: the work file alone",
         "/usr/bin/ed",
         "",
         {},
         "/tmp/my pics/a b.gif",
         {"/tmp/my pics/a b.gif"},
         "/tmp/my pics"},
        {"blanks split, quotes group",
         "/opt/My Plug/plug",
         "-a  \"two words\" x",
         {},
         "/w/f.txt",
         {"-a", "two words", "x", "/w/f.txt"},
         "/w"},
        {"graphic text parameters one argument each, quotes as typed",
         "/p",
         "/fixed",
         gtext,
         "/w/o.gif",
         {"/fixed", "/Icaption=Say \"hi\" now", "/Ifont=DejaVu Sans", "/Isize=12", "/Icolor=#FF0000", "/Ibg=#FFFFFF",
          "/Ib=1", "/Ii=0", "/w/o.gif"},
         "/w"},
        {"a file name with shell characters stays one argument",
         "/p",
         "",
         {},
         "/w/$(rm x);`y`.gif",
         {"/w/$(rm x);`y`.gif"},
         "/w"},
        {"no file: the program's folder", "/opt/bin/p", "/x", {}, "", {"/x"}, "/opt/bin"},
        {"letters beyond ASCII go through as their bytes, whatever the text",
         "/p",
         "-t \"\u0159eka \u00A0\" \xF8"
         "a\xA0"
         "b \"\"\"q\"\"\"",
         {},
         "",
         {"-t", "\u0159eka \u00A0",
          "\xF8"
          "a\xA0"
          "b",
          "\"q\""},
         "/"},
    };
    for (const Case& c : cases) {
        calls.clear();
        TProcessInfo info;
        TProcDoneThread* thread = RunApplication(c.program, c.parameters, c.extra, c.file, info, nullptr);
        ASSERT_NE(thread, nullptr) << c.what;
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].program, c.program) << c.what;
        EXPECT_EQ(calls[0].arguments, c.expected) << c.what;
        EXPECT_EQ(calls[0].folder, c.folder) << c.what;
        EXPECT_TRUE(IsValidProcess(info.process)) << c.what;
    }
}

TEST_F(RunAppTest, NothingStartsWithoutAProgramAndAFailedStartHoldsNoProcess) {
    TProcessInfo info;
    // An empty program name is turned down before the starter is reached, so no call is recorded.
    EXPECT_EQ(RunApplication("", "/a", {}, "/w/f", info, nullptr), nullptr);
    EXPECT_TRUE(calls.empty());
    startFails = true;
    // A leftover number from an earlier start: the failed start must overwrite it, or the caller
    // would take it for a running process.
    info.process = 1234;
    EXPECT_EQ(RunApplication("/missing", "", {}, "/w/f", info, nullptr), nullptr);
    EXPECT_FALSE(IsValidProcess(info.process));
    TProcDoneThread* none = nullptr;
    // Giving up a wait is allowed when there is neither a process nor a thread, and it counts as
    // success.
    EXPECT_TRUE(StopProcessWait(info, none));
}

// The whole text has to match apart from case, so a trailing blank or a folder in front makes it
// an ordinary program.
TEST_F(RunAppTest, DebugProgramInAnyCase) {
    EXPECT_TRUE(IsDebugProgram("debug"));
    EXPECT_TRUE(IsDebugProgram("DeBuG"));
    EXPECT_FALSE(IsDebugProgram("debug "));
    EXPECT_FALSE(IsDebugProgram("/usr/bin/debug"));
    EXPECT_EQ(DebugProgramText("debug", "/a /b"), "debug | /a /b");
}

TEST_F(RunAppTest, ProgramForAFileFollowsTheExtensionSetting) {
    const std::string pic = Touch("p.xyzimg");
    // Not listed: the desktop's handler, and with none the chooser.
    EXPECT_EQ(FindApplicationFor(pic), chosen);
    EXPECT_EQ(chooserCalls, 1);
    // A missing file has no handler, and nobody is asked.
    EXPECT_EQ(FindApplicationFor(Path("gone.xyzimg")), "");
    EXPECT_EQ(chooserCalls, 1);

    // Our own association of the type.
    const std::string editor = Touch("editor");
    {
        TATShell shell;
        shell.SetExtension(".xyzimg");
        shell.KeyName = "Test.Pic";
        shell.TypeName = "Test picture";
        shell.IconPath = "icon";
        shell.PathToApp = editor;
        shell.Register();
    }
    // The association now answers before the chooser is reached. The count of 2 at the end covers
    // only the first lookup and the last.
    EXPECT_EQ(FindApplicationFor(pic), editor);

    WriteProgramString("ext\\.xyzimg", "comp", "3");
    WriteProgramString("ext\\.xyzimg", "appPath", "/opt/stored");
    // With "comp" at 3 the stored path wins over the association and is returned as it stands,
    // though no such file was made.
    EXPECT_EQ(FindApplicationFor(pic), "/opt/stored");
    WriteProgramString("ext\\.xyzimg", "comp", "0");
    // With "comp" at 0 the chooser is asked, although the association and the stored path are both
    // still there.
    EXPECT_EQ(FindApplicationFor(pic), chosen);
    EXPECT_EQ(chooserCalls, 2);
}

TEST_F(RunAppTest, EndEventRunsUnlessTheWaitWasGivenUp) {
    SetProcessStarter({});
    const std::string gate = Path("gate");
    // The first program waits for the gate file; its wait is given up.
    int firstEnds = 0, secondEnds = 0;
    TProcessInfo first;
    // The file is added as the last argument, and sh -c takes the argument after its script as $0.
    // That is how the gate's path gets into the loop.
    TProcDoneThread* thread = RunApplication("/bin/sh", "-c \"while [ ! -e $0 ]; do sleep 0.01; done\"", {}, gate,
                                             first, [&](TProcDoneThread*) { ++firstEnds; });
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(StopProcessWait(first, thread));  // still running: can be queried
    EXPECT_EQ(thread, nullptr);
    Touch("gate");
    // The second one ends only once the first is gone (reaped by its thread).
    TProcessInfo second;
    // kill -0 succeeds for a process that has ended but isn't reaped yet, so this loop ends only
    // after the first thread has collected its child. The short sleep then leaves time for a wrong
    // end event of the first program to arrive before the counts are checked.
    const std::string script =
        "while kill -0 " + std::to_string(first.process) + " 2>/dev/null; do sleep 0.01; done; sleep 0.05";
    ASSERT_NE(
        RunApplication("/bin/sh", "-c \"" + script + "\"", {}, "", second, [&](TProcDoneThread*) { ++secondEnds; }),
        nullptr);
    WaitUntil([&] { return secondEnds == 1; });
    EXPECT_EQ(secondEnds, 1);
    EXPECT_EQ(firstEnds, 0);
}

}  // namespace
}  // namespace tavora
