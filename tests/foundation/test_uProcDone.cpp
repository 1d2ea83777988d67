#include "foundation/uProcDone.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/TestMain.h"

namespace tavora {
namespace {

using testkit::WaitUntil;

struct EndEvent {
    std::string name;
    TProcessHandle process;
    int exitCode;
    bool onGuiThread;
};

class ProcDoneTest : public ::testing::Test {
protected:
    // Starts a program and hands it to a waiting thread that records its end.
    TProcessHandle Run(const std::string& name, const std::string& program, const std::vector<std::string>& args = {},
                       const std::string& dir = {}) {
        const TStartResult started = StartProcess(program, args, dir);
        TProcDoneThread::Create(started.process, [this, name](TProcDoneThread* sender) {
            ended.push_back({name, sender->Process(), sender->ExitCode(),
                             QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
        return started.process;
    }

    void WaitForEnds(std::size_t count) {
        WaitUntil([&] { return ended.size() >= count; });
    }

    // Asks without reaping: a zombie still has its /proc entry.
    static bool Gone(TProcessHandle process) { return access(("/proc/" + std::to_string(process)).c_str(), F_OK) != 0; }
    static bool Reaped(TProcessHandle process) {
        int status = 0;
        return waitpid(process, &status, WNOHANG) == -1 && errno == ECHILD;
    }

    std::vector<EndEvent> ended;
};

TEST_F(ProcDoneTest, EachProgramEndsOnceWithItsExitCode) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string dir;
        int exitCode;
    };
    const Case cases[] = {
        {"/bin/true", {}, {}, 0},
        {"/bin/false", {}, {}, 1},
        {"true", {}, {}, 0},  // looked up on PATH
        {"/bin/sh", {"-c", "exit 7"}, {}, 7},
        // Arguments arrive one by one and unread by any shell.
        {"/bin/sh", {"-c", "exit $#", "sh", "a b", "; exit 9", "$(exit 9)"}, {}, 3},
        {"/bin/sh", {"-c", "test \"$(pwd)\" = /"}, "/", 0},
        {"/bin/sh", {"-c", "kill -9 $$"}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + (c.args.empty() ? "" : c.args.back()));
        ended.clear();
        const TProcessHandle pid = Run("p", c.program, c.args, c.dir);
        ASSERT_TRUE(IsValidProcess(pid));
        WaitForEnds(1);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].process, pid);
        EXPECT_EQ(ended[0].exitCode, c.exitCode);
        EXPECT_TRUE(ended[0].onGuiThread);
        EXPECT_TRUE(Reaped(pid));
    }
}

TEST_F(ProcDoneTest, ProgramsReportInTheOrderTheyEnd) {
    const TProcessHandle slow = Run("slow", "/bin/sh", {"-c", "sleep 0.3"});
    const TProcessHandle quick = Run("quick", "/bin/true");
    WaitForEnds(2);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].name, "quick");
    EXPECT_EQ(ended[1].name, "slow");
    EXPECT_TRUE(Reaped(slow));
    EXPECT_TRUE(Reaped(quick));
}

TEST_F(ProcDoneTest, ProgramThatCannotStartStillReportsOnce) {
    for (const char* program : {"/nonexistent/tavora-no-such-program", "tavora-no-such-program-on-path", "",
                                "/etc/hostname" /* not executable */}) {
        SCOPED_TRACE(program);
        ended.clear();
        const TStartResult started = StartProcess(program, {"x"});
        EXPECT_FALSE(started.Started());
        EXPECT_NE(started.error, 0);
        EXPECT_FALSE(started.message.empty());
        TProcDoneThread::Create(started.process, [this](TProcDoneThread* sender) {
            ended.push_back({"failed", sender->Process(), sender->ExitCode(), true});
        });
        WaitForEnds(1);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].exitCode, -1);
    }
    // A failed start leaves no child behind.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcDoneTest, InvalidHandleDoesNotTakeSomeoneElsesChild) {
    // A child that nobody has handed over yet.
    const TStartResult other = StartProcess("/bin/sh", {"-c", "exit 5"});
    ASSERT_TRUE(other.Started());
    for (TProcessHandle invalid : {TProcessHandle{-1}, TProcessHandle{0}}) {
        ended.clear();
        TProcDoneThread::Create(invalid, [this](TProcDoneThread* sender) {
            ended.push_back({"invalid", sender->Process(), sender->ExitCode(), true});
        });
        WaitForEnds(1);
        ASSERT_EQ(ended.size(), 1u);
    }
    const int status = WaitProcess(other.process);
    ASSERT_GE(status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST_F(ProcDoneTest, ThrowingEndEventGoesNoFurther) {
    bool ran = false;
    TProcDoneThread::Create(StartProcess("/bin/true", {}).process, [&](TProcDoneThread*) {
        ran = true;
        throw std::runtime_error("handler failed");
    });
    const TProcessHandle next = Run("next", "/bin/true");
    WaitUntil([&] { return ran && !ended.empty(); });
    EXPECT_TRUE(ran);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(Reaped(next));
}

TEST_F(ProcDoneTest, NoEventIsNeeded) {
    const TProcessHandle pid = StartProcess("/bin/true", {}).process;
    ASSERT_TRUE(IsValidProcess(pid));
    TProcDoneThread::Create(pid, nullptr);
    WaitUntil([&] { return Gone(pid); });
    EXPECT_TRUE(Gone(pid));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QCoreApplication);
