#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "platform/Messages.h"
#include "platform/Sockets.h"
#include "publish/uRvFtp.h"
#include "tests/TestMain.h"
#include "tests/publish/FtpTestServer.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

using namespace tavora;

namespace {

// The shared test FTP server with a www and a docs folder; `throttle` slows
// its transfers (bytes a second).
class FtpServer {
public:
    explicit FtpServer(int throttle = 0)
        : server_(QStringLiteral(TAVORA_TEST_DATA "/ftp_server.py"),
                  throttle > 0 ? QStringList{"--throttle", QString::number(throttle)} : QStringList{}) {
        QDir().mkpath(QString::fromStdString(root() + "/www"));
        QDir().mkpath(QString::fromStdString(root() + "/docs"));
    }
    int port() const { return server_.Port(); }
    std::string root() const { return server_.Root(); }
    // Every connection dropped, the server back on the same port.
    bool Restart() { return server_.Restart(); }
    void ClearLog() const { server_.ClearLog(); }
    // The command lines the server received, PORT arguments left out (they
    // name a port the system chose).
    std::vector<std::string> Log() const {
        std::vector<std::string> lines = server_.Log();
        for (std::string& l : lines)
            if (l.rfind("PORT ", 0) == 0) l = "PORT";
        return lines;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(root() + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    testkit::FtpTestServer server_;
};

class CountingBar : public ITransferBar {
public:
    int shown = 0, hidden = 0;
    bool visible = false;
    void ShowBusy() override {
        ++shown;
        visible = true;
    }
    void HideBusy() override {
        ++hidden;
        visible = false;
    }
};

class RecordingResponder : public IMessageResponder {
public:
    std::vector<std::string> texts;
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
};

struct FtpTest : ::testing::Test {
    CountingBar bar;
    RecordingResponder responder;
    std::vector<std::string> trace;
    void SetUp() override { SetMessageResponder(&responder); }
    void TearDown() override { SetMessageResponder(nullptr); }

    std::unique_ptr<TRvFtpComm> Comm(const FtpServer& server, bool passive = true) {
        auto c = std::make_unique<TRvFtpComm>(&bar);
        c->Client.HostName = "127.0.0.1";
        c->Client.Port = std::to_string(server.port());
        c->Client.UserName = "user";
        c->Client.PassWord = "secret";
        c->Client.Timeout = 20;
        c->Client.Passive = passive;
        c->Client.OnTrace = [this](const std::string& s, TTraceLevel, int) { trace.push_back(s); };
        return c;
    }
    bool Traced(const std::string& part) const {
        for (const auto& t : trace)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

std::string AllBytes(int repeat) {
    std::string s;
    for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}

class FtpModes : public FtpTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpModes, SessionSendsExactlyTheRequests) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server, GetParam());
    const std::string dataVerb = GetParam() ? "PASV" : "PORT";

    EXPECT_EQ(c->ChangeDir("/"), 250);
    EXPECT_EQ(c->ChangeDir("/docs/"), 250);
    EXPECT_EQ(c->ChangeDir("/www/"), 250);
    std::string folder;
    EXPECT_EQ(c->CurrentDir(folder), 200);
    EXPECT_EQ(folder, "/www/");

    const std::string bytes = AllBytes(300);
    TMemoryStream up(bytes);
    EXPECT_EQ(c->PutStream(up, "my page.htm"), 226);
    EXPECT_EQ(c->BytesTotal.load(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(server.Read("www/my page.htm"), bytes);

    TMemoryStream down(std::string("head"));
    EXPECT_EQ(c->GetToStream("my page.htm", down), 226);
    EXPECT_EQ(down.Bytes(), "head" + bytes);

    EXPECT_EQ(c->List(""), 226);
    std::vector<std::string> names;
    for (T_Filedata e; c->Client.NextEntry(e), e.kind != TFtpEntryKind::None;) names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"my page.htm"});

    EXPECT_EQ(c->MakeDir("new dir"), 257);
    EXPECT_EQ(c->Rename("new dir", "renamed dir"), 250);
    EXPECT_EQ(c->RemoveDir("renamed dir"), 250);
    EXPECT_EQ(c->DeleteFile("my page.htm"), 250);
    // A name with a line break is not sent: it would carry a command of its own.
    EXPECT_EQ(c->DeleteFile("x\r\nDELE other"), 501);
    EXPECT_EQ(c->Quit(), 221);
    EXPECT_FALSE(c->Busy);
    EXPECT_FALSE(bar.visible);

    const std::vector<std::string> expected = {"USER user",
                                               "PASS secret",
                                               "TYPE I",
                                               "CWD /",
                                               "CWD /docs",
                                               "CWD /www",
                                               "PWD",
                                               dataVerb,
                                               "STOR my page.htm",
                                               dataVerb,
                                               "RETR my page.htm",
                                               dataVerb,
                                               "LIST",
                                               "MKD new dir",
                                               "RNFR new dir",
                                               "RNTO renamed dir",
                                               "RMD renamed dir",
                                               "DELE my page.htm",
                                               "QUIT"};
    EXPECT_EQ(server.Log(), expected);
    EXPECT_TRUE(Traced("PASS ****"));
    EXPECT_FALSE(Traced("secret"));
    EXPECT_TRUE(responder.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(FtpTest, ReconnectAndListAndAnEmptyFolderName) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    std::ofstream(server.root() + "/www/index.htm") << "x";
    QDir().mkpath(QString::fromStdString(server.root() + "/emptypwd"));
    auto c = Comm(server);
    EXPECT_EQ(c->Connect(), 230);
    const std::size_t before = server.Log().size();
    EXPECT_EQ(c->ReconnectAndList("/www"), 226);  // the listing's reply
    T_Filedata e;
    c->Client.NextEntry(e);
    EXPECT_EQ(e.name, "index.htm");
    // The transfer type is set before anything is transferred.
    const std::vector<std::string> expected = {"QUIT",     "USER user", "PASS secret", "TYPE I",
                                               "CWD /www", "PASV",      "LIST"};
    const auto log = server.Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()), expected);
    // A folder that cannot be entered is the outcome: no listing of another
    // folder passes for its own.
    // Nor does the connection stay in the log-in folder, which nobody chose.
    EXPECT_EQ(c->ReconnectAndList("/nofolder"), 550);
    const auto after = server.Log();
    EXPECT_EQ(std::vector<std::string>(after.end() - 2, after.end()),
              (std::vector<std::string>{"CWD /nofolder", "QUIT"}));
    EXPECT_FALSE(c->Client.Connected());

    ASSERT_EQ(c->ChangeDir("/emptypwd"), 250);
    std::string folder = "unchanged";
    EXPECT_EQ(c->CurrentDir(folder), 200);
    EXPECT_EQ(folder, "/");
}

// A store goes only into the folder the connection stands in or below it;
// a server that refuses a path in STOR ("553 Invalid directory") is given the
// name alone once, and only where the current folder is the one the path
// names: elsewhere the name alone would land in another folder.
TEST_F(FtpTest, AStoreGoesOnlyWhereTheConnectionStands) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    for (const char* folder : {"a/nodir", "a/sub", "x"})
        QDir().mkpath(QString::fromStdString(server.root() + "/" + folder));
    auto c = Comm(server);
    QTemporaryDir local;
    const std::string file = local.filePath("page.htm").toStdString();
    const std::string bytes = AllBytes(10);
    std::ofstream(file, std::ios::binary) << bytes;
    const auto stores = [&] {
        std::vector<std::string> lines;
        for (const auto& l : server.Log())
            if (l.rfind("STOR", 0) == 0) lines.push_back(l);
        return lines;
    };

    // The connection's folder is not known yet: it is asked for first.
    server.ClearLog();
    EXPECT_EQ(c->PutFile(file, "/www/fresh.htm"), 226);
    EXPECT_EQ(server.Read("www/fresh.htm"), bytes);
    EXPECT_EQ(c->Folder, "/");

    struct Case {
        const char* standIn;
        const char* path;
        int reply;
        std::vector<std::string> sent;
        const char* lands;  // where the file is then, or none
    };
    const Case cases[] = {
        {"/a/nodir", "/a/nodir/page.htm", 226, {"STOR /a/nodir/page.htm", "STOR page.htm"}, "a/nodir/page.htm"},
        {"/", "/a/nodir/root.htm", 553, {"STOR /a/nodir/root.htm"}, nullptr},
        {"/x", "/x/twice.htm", 553, {"STOR /x/twice.htm", "STOR twice.htm"}, nullptr},
        {"/", "/denied/page.htm", 553, {"STOR /denied/page.htm"}, nullptr},
        {"/a", "sub/below.htm", 226, {"STOR sub/below.htm"}, "a/sub/below.htm"},
        {"/a", "/a/sub/./deep.htm", 226, {"STOR /a/sub/./deep.htm"}, "a/sub/deep.htm"},
        {"/a", "/elsewhere.htm", -1, {}, nullptr},
        {"/a", "/a/../up.htm", -1, {}, nullptr},
        {"/a/sub", "../up.htm", -1, {}, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.standIn) + " " + k.path);
        ASSERT_EQ(c->ChangeDir(k.standIn), 250);
        server.ClearLog();
        EXPECT_EQ(c->PutFile(file, k.path), k.reply);
        EXPECT_EQ(stores(), k.sent);
        if (k.lands) EXPECT_EQ(server.Read(k.lands), bytes);
        if (k.reply == -1) EXPECT_NE(c->StatusText.find("Nothing was stored"), std::string::npos) << c->StatusText;
        EXPECT_FALSE(c->Busy);
    }
    for (const char* name : {"page.htm", "root.htm", "twice.htm", "elsewhere.htm", "up.htm", "a/up.htm"})
        EXPECT_FALSE(QFile::exists(QString::fromStdString(server.root() + "/" + name))) << name;

    // The retry starts again where the caller's stream stood.
    ASSERT_EQ(c->ChangeDir("/a/nodir"), 250);
    TMemoryStream s("skip" + bytes);
    s.SetPosition(4);
    EXPECT_EQ(c->PutStream(s, "/a/nodir/stream.htm"), 226);
    EXPECT_EQ(server.Read("a/nodir/stream.htm"), bytes);
}

TEST_F(FtpTest, LocalFailuresLeaveTheWrapperIdle) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    EXPECT_EQ(c->PutFile("", "/a.htm"), -1);
    EXPECT_EQ(c->PutFile("/tmp/a.htm", ""), -1);
    EXPECT_TRUE(server.Log().empty());
    // A local file that cannot be read, after a request the server took:
    // the outcome names the file and the reason, not the last reply.
    const struct {
        const char* file;
        const char* said;
    } unreadable[] = {
        {"/nonexistent/tavora/a.htm", "Cannot open /nonexistent/tavora/a.htm: No such file or directory"},
        {"/tmp", "Cannot open /tmp: not a regular file"},
    };
    for (const auto& k : unreadable) {
        SCOPED_TRACE(k.file);
        ASSERT_EQ(c->ChangeDir("/docs"), 250);
        EXPECT_EQ(c->PutFile(k.file, "/a.htm"), -7);
        EXPECT_EQ(c->ReplyText(), k.said);
        EXPECT_FALSE(c->Busy);
        EXPECT_FALSE(bar.visible);
    }
    for (const auto& line : server.Log()) EXPECT_NE(line.rfind("STOR", 0), 0u) << line;
    // The wrapper works on after the failure.
    EXPECT_EQ(c->ChangeDir("/docs"), 250);
}

TEST_F(FtpTest, RefusedLogInShowsOneBox) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    c->Client.PassWord = "wrong";
    EXPECT_EQ(c->ChangeDir("/"), -1);
    EXPECT_EQ(c->Reply, 530);
    EXPECT_EQ(c->ChangeDir("/"), -1);
    EXPECT_EQ(c->Reply, 530);
    EXPECT_EQ(responder.texts,
              std::vector<std::string>{"Unable to establish data connection, error #530\nAuthentication failed."});
    EXPECT_FALSE(c->Busy);
    EXPECT_FALSE(bar.visible);
    EXPECT_FALSE(Traced("wrong"));
    for (const auto& l : server.Log()) EXPECT_NE(l.rfind("CWD", 0), 0u) << l;

    // A password the client will not send counts as a refused connection.
    c->Client.PassWord = "";
    EXPECT_EQ(c->ChangeDir("/"), -1);
    EXPECT_EQ(c->Reply, 501);

    // A missing password is asked for; it is no failed data connection, and
    // the one box for a real failure stays.
    responder.texts.clear();
    auto noPassword = Comm(server);
    noPassword->Client.PassWord = "";
    EXPECT_EQ(noPassword->ChangeDir("/"), -1);
    EXPECT_EQ(noPassword->Reply, 501);
    EXPECT_FALSE(noPassword->ConnectErrorShown);
    EXPECT_EQ(responder.texts, std::vector<std::string>{"Insert password!"});

    // An empty configuration says what is missing instead of a bare number.
    responder.texts.clear();
    auto empty = Comm(server);
    empty->Client.UserName = "";
    EXPECT_EQ(empty->ChangeDir("/"), -1);
    EXPECT_EQ(responder.texts,
              std::vector<std::string>{"Unable to establish data connection, error #501\nNo user name given"});
    EXPECT_TRUE(server.Log().empty() || server.Log().back().rfind("USER", 0) != 0);
}

// A control connection that cannot be made or breaks before any reply is a
// 500 with the system's reason, and the box names the host and port, not a
// data connection.
TEST_F(FtpTest, SocketFailuresAreReply500WithTheirText) {
    // A listener that never accepts: the connection is made, the greeting
    // never comes, and the time-out ends the wait.
    std::uint16_t silentPort = 0;
    int silent = net::ListenStream(htonl(INADDR_LOOPBACK), &silentPort);
    ASSERT_GE(silent, 0);
    std::uint16_t closedPort = 0;
    int probe = net::ListenStream(htonl(INADDR_LOOPBACK), &closedPort);
    net::CloseSocket(probe);
    // A listener whose connection is reset at once.
    std::uint16_t resetPort = 0;
    int resetting = net::ListenStream(htonl(INADDR_LOOPBACK), &resetPort);
    ASSERT_GE(resetting, 0);
    std::thread resetter([resetting] {
        int error = 0;
        int fd = net::AcceptStream(resetting, {10000, nullptr}, &error);
        const linger reset{1, 0};
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        net::CloseSocket(fd);
    });

    // A server that said nothing in time was reached: the box says what
    // every client says of silence, not that no connection was made.
    const struct {
        std::uint16_t port;
        const char* reason;
        bool reached;
    } cases[] = {
        {silentPort, "No answer from the FTP server 127.0.0.1 in 1 s", true},
        {closedPort, "Connection refused", false},
        {resetPort, "Connection reset by peer", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reason);
        responder.texts.clear();
        TRvFtpComm c(&bar);
        c.Client.HostName = "127.0.0.1";
        c.Client.UserName = "user";
        c.Client.PassWord = "secret";
        c.Client.Timeout = 1;
        c.Client.Port = std::to_string(k.port);
        EXPECT_EQ(c.ChangeDir("/"), -1);
        EXPECT_EQ(c.Reply, 500);
        EXPECT_EQ(c.StatusText, k.reason);
        EXPECT_EQ(responder.texts, std::vector<std::string>{k.reached ? std::string(k.reason)
                                                                      : "Unable to connect to 127.0.0.1 (port " +
                                                                            std::to_string(k.port) + "): " + k.reason});
        // The box comes once in a wrapper's life.
        EXPECT_EQ(c.ChangeDir("/"), -1);
        EXPECT_EQ(responder.texts.size(), 1u);
        EXPECT_FALSE(c.Busy);
    }
    resetter.join();
    net::CloseSocket(silent);
    net::CloseSocket(resetting);
}

TEST_F(FtpTest, ClosedConnectionsLogInAgain) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    // The server closes after its reply, while the wrapper is idle.
    EXPECT_EQ(c->MakeDir("closeme"), 257);
    // Bounded far above the moment it takes, for a machine whose cores are all busy.
    for (int i = 0; i < 12000 && c->Client.Connected(); ++i) QThread::msleep(10);
    EXPECT_FALSE(c->Client.Connected());
    EXPECT_EQ(c->StatusText, "Connection to 127.0.0.1 closed");
    EXPECT_EQ(c->ChangeDir("/docs"), 250);
    // The server drops the connection in the middle of a request.
    const int code = c->MakeDir("killnow");
    EXPECT_EQ(code, 500);
    EXPECT_FALSE(c->StatusText.empty());
    EXPECT_EQ(c->ChangeDir("/www"), 250);
    int logins = 0;
    for (const auto& l : server.Log()) logins += l == "USER user";
    EXPECT_EQ(logins, 3);
}

TEST_F(FtpTest, FetchesStopAtTheLimit) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    std::ofstream(server.root() + "/big.bin", std::ios::binary) << std::string(200000, 'b');
    auto c = Comm(server);
    c->FetchLimit = 100000;
    TMemoryStream s;
    EXPECT_EQ(c->GetToStream("big.bin", s), 500);
    EXPECT_LE(s.Size(), 100000);
    c->FetchLimit = 300000;
    s.Clear();
    EXPECT_EQ(c->GetToStream("big.bin", s), 226);
    EXPECT_EQ(s.Size(), 200000);
}

// A transfer cut short answers 0 and says by what: the user's Stop, or the
// reason the caller gave. The next call logs in again, back in the folder
// the connection stood in, and finds no stop left over.
TEST_F(FtpTest, StopDuringATransferReturnsZero) {
    FtpServer server(64 * 1024);
    ASSERT_GT(server.port(), 0);
    for (const std::string& reason : {std::string(), std::string("Closed: the settings changed")}) {
        SCOPED_TRACE(reason);
        auto c = Comm(server);
        ASSERT_EQ(c->ChangeDir("/docs"), 250);
        TMemoryStream big(std::string(4 * 1024 * 1024, 'x'));
        QTimer watch;
        bool stopped = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!stopped && c->BytesDone.load() > 0) {
                stopped = true;
                if (reason.empty())
                    c->Abort();
                else
                    c->Abort(reason);
            }
        });
        watch.start(5);
        EXPECT_EQ(c->PutStream(big, "big.bin"), 0);
        watch.stop();
        EXPECT_TRUE(stopped);
        EXPECT_EQ(c->Reply, 0);
        EXPECT_EQ(c->StopReason, reason.empty() ? std::string(InterruptedByUser) : reason);
        EXPECT_FALSE(c->Busy);
        EXPECT_FALSE(bar.visible);
        server.ClearLog();
        EXPECT_EQ(c->List(""), 226);
        EXPECT_TRUE(c->StopReason.empty());
        const std::vector<std::string> expected = {"USER user", "PASS secret", "TYPE I", "CWD /docs", "PASV", "LIST"};
        EXPECT_EQ(server.Log(), expected);
    }
}

// A handler that runs in the wait, also in the same turn of events as the
// end of the request, finds the connection busy until the operation has
// returned: it cannot start, connect anew or abort in the operation's place.
TEST_F(FtpTest, TheConnectionIsBusyUntilItsOperationReturns) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    bool inside = false;
    int seen = 0, idle = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!inside) return;
        ++seen;
        idle += !c->Busy;
    });
    probe.start(0);
    for (int i = 0; i < 40; ++i) {
        inside = true;
        const int reply = c->ChangeDir(i % 2 ? "/www" : "/docs");
        inside = false;
        ASSERT_EQ(reply, 250);
    }
    probe.stop();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(idle, 0);
    EXPECT_FALSE(c->Busy);
}

// The server restarted between a folder change and the next request: the
// new log-in goes back to that folder before the request, so a name without
// a folder lands where it stood; a folder gone meanwhile ends the request
// with the folder named, and nothing is done elsewhere.
TEST_F(FtpTest, ALostConnectionComesBackInTheFolderItStoodIn) {
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    ASSERT_EQ(c->ChangeDir("/docs"), 250);
    ASSERT_TRUE(server.Restart());
    testkit::WaitUntil([&] { return !c->Client.Connected(); });
    server.ClearLog();
    TMemoryStream here(std::string("here"));
    EXPECT_EQ(c->PutStream(here, "here.bin"), 226);
    EXPECT_EQ(server.Read("docs/here.bin"), "here");
    const std::vector<std::string> expected = {"USER user", "PASS secret", "TYPE I",
                                               "CWD /docs", "PASV",        "STOR here.bin"};
    EXPECT_EQ(server.Log(), expected);

    ASSERT_EQ(c->ChangeDir("/www"), 250);
    ASSERT_TRUE(server.Restart());
    QDir(QString::fromStdString(server.root() + "/www")).removeRecursively();
    testkit::WaitUntil([&] { return !c->Client.Connected(); });
    server.ClearLog();
    // Every request fails the same way, naming the folder, until another is
    // chosen: a name alone, a path from the root, a listing.
    const std::string why = "The folder /www/ could not be entered again after the connection was lost: ";
    for (const char* path : {"lost.bin", "/lost.bin"}) {
        SCOPED_TRACE(path);
        TMemoryStream lost(std::string("lost"));
        EXPECT_EQ(c->PutStream(lost, path), -1);
        EXPECT_EQ(c->Reply, -1);
        EXPECT_EQ(c->ReplyText().rfind(why, 0), 0u) << c->ReplyText();
        EXPECT_FALSE(c->Busy);
        EXPECT_FALSE(c->Client.Connected());
    }
    EXPECT_EQ(c->List(""), -1);
    EXPECT_EQ(c->ReplyText().rfind(why, 0), 0u) << c->ReplyText();
    for (const auto& l : server.Log()) {
        EXPECT_NE(l.rfind("STOR", 0), 0u) << l;
        EXPECT_NE(l.rfind("LIST", 0), 0u) << l;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(server.root() + "/lost.bin")));
    // A folder that cannot be entered either leaves it so.
    EXPECT_EQ(c->ChangeDir("/nofolder"), 550);
    EXPECT_FALSE(c->Client.Connected());
    TMemoryStream still(std::string("still"));
    EXPECT_EQ(c->PutStream(still, "still.bin"), -1);
    EXPECT_EQ(c->ReplyText().rfind(why, 0), 0u) << c->ReplyText();

    // The user chooses a folder: the new log-in goes there at once.
    server.ClearLog();
    ASSERT_EQ(c->ChangeDir("/docs"), 250);
    TMemoryStream back(std::string("back"));
    EXPECT_EQ(c->PutStream(back, "back.bin"), 226);
    EXPECT_EQ(server.Read("docs/back.bin"), "back");
    const std::vector<std::string> chosen = {"USER user", "PASS secret", "TYPE I",
                                             "CWD /docs", "PASV",        "STOR back.bin"};
    EXPECT_EQ(server.Log(), chosen);
}

TEST_F(FtpTest, ACallRightAfterStopInsideTheWaitRunsOnItsOwn) {
    FtpServer server(64 * 1024);
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    TMemoryStream big(std::string(4 * 1024 * 1024, 'x'));
    QTimer watch;
    int inner = -2;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (inner == -2 && c->BytesDone.load() > 0) {
            inner = -3;
            c->Abort();
            inner = c->ChangeDir("/www");
        }
    });
    watch.start(5);
    // The stopped transfer stays stopped, whatever the call after it answered.
    EXPECT_EQ(c->PutStream(big, "big.bin"), 0);
    watch.stop();
    EXPECT_EQ(inner, 250);
    EXPECT_EQ(c->Reply, 0);
    EXPECT_FALSE(c->Busy);
}

// Closing the publishing window during a transfer stops it and quits at
// once (Stop, then Quit, from inside the wait): the worker ends the stopped
// request before anything else reaches the connection, which is closed once.
TEST_F(FtpTest, QuitRightAfterStopInsideTheWaitWaitsForTheWorkerAndClosesOnce) {
    FtpServer server(64 * 1024);
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    std::atomic<int> closed{0};
    auto closedBefore = c->Client.OnSessionClosed;
    c->Client.OnSessionClosed = [&] {
        ++closed;
        if (closedBefore) closedBefore();
    };
    TMemoryStream big(std::string(4 * 1024 * 1024, 'x'));
    QTimer watch;
    int quit = -2;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (quit == -2 && c->BytesDone.load() > 0) {
            quit = -3;
            c->Abort();
            quit = c->Quit();
        }
    });
    watch.start(5);
    EXPECT_EQ(c->PutStream(big, "big.bin"), 0);
    watch.stop();
    EXPECT_EQ(quit, 0);  // nothing left to quit: the stopped request closed the connection
    EXPECT_EQ(closed.load(), 1);
    EXPECT_FALSE(c->Busy);
    EXPECT_FALSE(c->Client.Connected());
    // The next call connects afresh.
    EXPECT_EQ(c->ChangeDir("/www"), 250);
    EXPECT_EQ(c->Quit(), 221);
    EXPECT_EQ(closed.load(), 2);
}

// The bar's line belongs to the operation that runs: after a Stop, the
// next operation starts with nothing said, not with "Interrupted by user"
// standing until the server says something.
TEST_F(FtpTest, AStopsWordsEndWithTheStoppedOperation) {
    FtpServer server(64 * 1024);
    ASSERT_GT(server.port(), 0);
    struct StartBar : ITransferBar {
        std::function<void()> onStart;
        void ShowBusy() override { onStart(); }
        void HideBusy() override {}
    } startBar;
    TRvFtpComm c(&startBar);
    c.Client.HostName = "127.0.0.1";
    c.Client.Port = std::to_string(server.port());
    c.Client.UserName = "user";
    c.Client.PassWord = "secret";
    c.Client.Timeout = 20;
    std::vector<std::string> atStart;
    startBar.onStart = [&] { atStart.push_back(c.StatusText); };
    TMemoryStream big(std::string(4 * 1024 * 1024, 'x'));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (c.BytesDone.load() > 0) {
            watch.stop();
            c.Abort();
        }
    });
    watch.start(5);
    EXPECT_EQ(c.PutStream(big, "big.bin"), 0);
    EXPECT_EQ(c.StatusText, InterruptedByUser);
    EXPECT_EQ(c.ChangeDir("/www"), 250);
    ASSERT_EQ(atStart.size(), 2u);
    EXPECT_EQ(atStart.back(), "");
    EXPECT_NE(c.StatusText, InterruptedByUser);
}

TEST_F(FtpTest, ACallFromInsideTheWaitIsRefusedWithAMessage) {
    FtpServer server(256 * 1024);
    ASSERT_GT(server.port(), 0);
    auto c = Comm(server);
    ASSERT_EQ(c->ChangeDir("/docs"), 250);
    const std::string bytes = AllBytes(400);  // 100 KiB: a good part of a second
    int inside = 0;
    int replyInside = 0;
    QTimer::singleShot(0, [&] {
        inside = c->ChangeDir("/www");
        replyInside = c->Reply;
    });
    TMemoryStream s(bytes);
    EXPECT_EQ(c->PutStream(s, "slow.bin"), 226);
    EXPECT_EQ(inside, -1);
    EXPECT_EQ(replyInside, -1);
    EXPECT_EQ(responder.texts, std::vector<std::string>{TRvFtpComm::BusyMessage});
    EXPECT_EQ(server.Read("docs/slow.bin"), bytes);
    for (const auto& l : server.Log()) EXPECT_NE(l, "CWD /www");
}

}  // namespace
