// The FTP layer against a server that fails: refusals, broken data
// connections, a closing server and a listing that stalls. Each failure is
// a failure reply, and the layer works on afterwards.
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Messages.h"
#include "publish/uRvFtp.h"
#include "tests/TestMain.h"
#include "tests/publish/FtpTestServer.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

using namespace tavora;
namespace fs = std::filesystem;

namespace {

// Records each message text and answers idOK at once, so a message raised by the FTP layer never
// waits for a person and the tests can compare exactly what was said.
class Answers : public IMessageResponder {
public:
    std::vector<std::string> texts;
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
};

// Members are destroyed in reverse order: comm goes first, while the server it may still be
// connected to is alive.
struct FtpFailures : ::testing::Test {
    testkit::FtpTestServer server{TAVORA_TEST_DATA "/ftp_server.py"};
    Answers answers;
    TRvFtpComm comm;

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no request is made to port 0.
        ASSERT_GT(server.Port(), 0);
        SetMessageResponder(&answers);
        comm.Client.HostName = "127.0.0.1";
        comm.Client.Port = std::to_string(server.Port());
        comm.Client.UserName = "user";
        comm.Client.PassWord = "secret";
        comm.Client.Timeout = 20;
        comm.Client.Passive = true;
    }
    void TearDown() override { SetMessageResponder(nullptr); }
};

TEST_F(FtpFailures, EachFailureIsItsReplyAndTheNextRequestWorks) {
    const fs::path root = server.Root();
    fs::create_directories(root / "cutlist");
    fs::create_directories(root / "dir");
    const std::string big(300000, 'x');
    std::ofstream(root / "cutshort.bin", std::ios::binary) << big;
    std::ofstream(root / "fail425.bin", std::ios::binary) << big;
    struct Case {
        const char* name;
        std::function<int(TRvFtpComm&, TMemoryStream&)> request;
        int reply;
    } cases[] = {
        {"RETR of a missing file", [](TRvFtpComm& c, TMemoryStream& s) { return c.GetToStream("missing.bin", s); },
         550},
        {"LIST of a missing folder", [](TRvFtpComm& c, TMemoryStream&) { return c.List("/nofolder"); }, 550},
        {"no data connection", [](TRvFtpComm& c, TMemoryStream& s) { return c.GetToStream("/fail425.bin", s); }, 425},
        {"RETR cut short", [](TRvFtpComm& c, TMemoryStream& s) { return c.GetToStream("/cutshort.bin", s); }, 426},
        {"LIST cut short", [](TRvFtpComm& c, TMemoryStream&) { return c.List("/cutlist"); }, 426},
        {"server closes", [](TRvFtpComm& c, TMemoryStream&) { return c.ChangeDir("/bye421"); }, 421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream got;
        EXPECT_EQ(c.request(comm, got), c.reply) << comm.StatusText;
        // A transfer that breaks may already have delivered some bytes, so the stream need not be
        // empty; it must only hold fewer than the 300000 of the whole file.
        EXPECT_LT(got.Size(), static_cast<std::int64_t>(big.size()));
        EXPECT_FALSE(comm.Busy);
        // The same comm object is used again without any reset. After the 421 case this can only
        // give 250 over a new connection.
        EXPECT_EQ(comm.ChangeDir("/dir"), 250);
    }
    EXPECT_TRUE(answers.texts.empty());
}

// A listing that sends one line and then nothing keeps the connection busy:
// a second request from inside the wait is refused with a message, and Stop
// ends the listing.
TEST_F(FtpFailures, ARequestDuringAStalledListingIsRefusedAndStopEndsIt) {
    fs::create_directories(fs::path(server.Root()) / "stall");
    int inside = 0;
    bool stopped = false;
    // The timer can fire only if List runs the event loop while it waits, and that is how the
    // second request gets inside the first.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Ticks may go on after the abort; the flag is set before the inner List, so the refusal
        // and the abort happen in one tick only.
        if (stopped) return;
        for (const std::string& line : server.Log()) {
            // Waits until the server has logged the command, so the inner request meets a listing
            // that is really under way.
            if (line != "LIST /stall") continue;
            stopped = true;
            inside = comm.List("");
            comm.Abort();
        }
    });
    watch.start(5);
    // An aborted listing returns 0, which sets it apart from the server's reply codes and from the
    // -1 of a refused request.
    EXPECT_EQ(comm.List("/stall"), 0);
    watch.stop();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(inside, -1);
    EXPECT_EQ(answers.texts, std::vector<std::string>{TRvFtpComm::BusyMessage});
    EXPECT_FALSE(comm.Busy);
    EXPECT_EQ(comm.ChangeDir("/stall"), 250);
}

}  // namespace
