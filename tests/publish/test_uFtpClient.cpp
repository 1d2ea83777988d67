// The FTP client against a server scripted in the test, for what a packaged
// server will not do on request: a stranger that reaches the client's PORT
// first, and a data connection reset in the middle of an upload.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Sockets.h"
#include "publish/uFtpClient.h"
#include "tests/publish/ScriptedPeer.h"

using namespace tavora;

namespace {

constexpr int WaitMs = 10000;

// A socket connected to 127.0.0.1:port from the local address `from`
// (another loopback address stands for another host); -1 when that fails.
int ConnectFrom(const char* from, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (net::ConnectStream(fd, htonl(INADDR_LOOPBACK), port, {WaitMs, nullptr}) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends until it closes (or a wait of 2 s passes).
std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    int error = 0;
    for (long n; fd >= 0 && (n = net::ReceiveSome(fd, buffer, sizeof buffer, {2000, nullptr}, &error)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

void SendText(int fd, const std::string& text) {
    int error = 0;
    net::SendAll(fd, text.data(), text.size(), {WaitMs, nullptr}, &error);
}

// One control connection on 127.0.0.1, served on a thread of its own by the
// test's script after the greeting.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(ScriptedServer&)> script) {
        listener_ = net::ListenStream(htonl(INADDR_LOOPBACK), &port_);
        thread_ = std::thread([this, script = std::move(script)] {
            int error = 0;
            ctrl_ = net::AcceptStream(listener_, {WaitMs, nullptr}, &error);
            if (ctrl_ < 0) return;
            Reply("220 ready");
            script(*this);
            // Whatever the client still says (QUIT) up to its close.
            while (!Command().empty()) Reply("221 bye");
        });
    }
    ~ScriptedServer() {
        thread_.join();
        net::CloseSocket(ctrl_);
        net::CloseSocket(listener_);
    }
    std::uint16_t Port() const { return port_; }

    // The next command line; empty once the client has closed.
    std::string Command() {
        for (;;) {
            const std::size_t lf = inbox_.find('\n');
            if (lf != std::string::npos) {
                std::string line = inbox_.substr(0, lf);
                inbox_.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            char buffer[512];
            int error = 0;
            const long n = net::ReceiveSome(ctrl_, buffer, sizeof buffer, {WaitMs, nullptr}, &error);
            if (n <= 0) return {};
            inbox_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void Reply(const std::string& line) { SendText(ctrl_, line + "\r\n"); }
    void LogIn() {
        Command();
        Reply("331 Password, please");
        Command();
        Reply("230 Logged in");
    }

private:
    int listener_ = -1;
    int ctrl_ = -1;
    std::uint16_t port_ = 0;
    std::string inbox_;
    std::thread thread_;
};

// The port of a "PORT h1,h2,h3,h4,p1,p2" command.
std::uint16_t PortOf(const std::string& command) {
    unsigned h[4], p1 = 0, p2 = 0;
    if (std::sscanf(command.c_str(), "PORT %u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p1, &p2) != 6) return 0;
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

void Configure(TFtpClient& client, std::uint16_t port) {
    client.HostName = "127.0.0.1";
    client.Port = std::to_string(port);
    client.UserName = "user";
    client.PassWord = "secret";
    client.Timeout = 10;
}

bool SecondLoopbackAddressWorks() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// In active mode a stranger (127.0.0.2 standing for a third host) connects
// to the client's PORT before the server does: it gets neither the upload
// nor a say in the listing; the server's own connection, which comes after,
// carries the transfer.
TEST(FtpClientActiveMode, TakesTheDataConnectionOnlyFromTheServer) {
    if (!SecondLoopbackAddressWorks()) GTEST_SKIP() << "127.0.0.2 cannot be bound here";
    const std::string upload(200000, 'u');
    const std::string listing = "-rw-r--r--   1 user group  5 Jan 01  2020 real.htm\r\n";
    for (const bool store : {false, true}) {
        SCOPED_TRACE(store ? "STOR" : "LIST");
        std::string serverGot, strangerGot;
        bool strangerConnected = false;
        ScriptedServer server([&](ScriptedServer& s) {
            s.LogIn();
            const std::uint16_t port = PortOf(s.Command());
            const int stranger = ConnectFrom("127.0.0.2", port);
            strangerConnected = stranger >= 0;
            if (!store) SendText(stranger, "-rw-r--r--   1 x x  5 Jan 01  2020 injected.htm\r\n");
            s.Reply("200 PORT command successful");
            s.Command();  // the transfer's command
            s.Reply("150 Opening data connection");
            int own = ConnectFrom("127.0.0.1", port);
            if (store) {
                serverGot = ReadAll(own);
            } else {
                SendText(own, listing);
            }
            net::CloseSocket(own);
            strangerGot = ReadAll(stranger);
            int closing = stranger;
            net::CloseSocket(closing);
            s.Reply("226 Transfer complete");
        });
        TFtpClient client;
        Configure(client, server.Port());
        client.Passive = false;
        ASSERT_EQ(client.Open(), 230);
        TMemoryStream stream(store ? upload : std::string());
        client.LocalStream = &stream;
        client.HostFileName = store ? "page.htm" : "";
        EXPECT_EQ(store ? client.Put() : client.Dir(), 226) << client.ErrorMessage();
        client.Quit();
        if (store) {
            EXPECT_EQ(serverGot.size(), upload.size());
        } else {
            EXPECT_EQ(stream.Bytes(), listing);
        }
        // Without the stranger's connection there was nothing to refuse.
        EXPECT_TRUE(strangerConnected);
        EXPECT_EQ(strangerGot.size(), 0u);
    }
}

// The data connection is reset in the middle of an upload: the outcome is
// the server's 426 reply, and the control connection goes on.
TEST(FtpClientDataFailures, AResetUploadEndsWithTheServersReply) {
    ScriptedServer server([](ScriptedServer& s) {
        s.LogIn();
        s.Command();  // PASV
        std::uint16_t port = 0;
        int listener = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
        const int small = 4096;  // the client is kept writing until the reset
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        s.Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                std::to_string(port % 256) + ")");
        s.Command();  // STOR
        s.Reply("150 Ok to send data");
        int error = 0;
        int data = net::AcceptStream(listener, {WaitMs, nullptr}, &error);
        char buffer[16384];
        for (long got = 0, n;
             got < 65536 && (n = net::ReceiveSome(data, buffer, sizeof buffer, {WaitMs, nullptr}, &error)) > 0;)
            got += n;
        const linger reset{1, 0};
        ::setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        net::CloseSocket(data);
        net::CloseSocket(listener);
        s.Reply("426 Connection closed; transfer aborted.");
        if (s.Command() == "PWD") s.Reply("257 \"/site\" is the current directory");
    });
    TFtpClient client;
    Configure(client, server.Port());
    ASSERT_EQ(client.Open(), 230);
    TMemoryStream big(std::string(32 * 1024 * 1024, 'b'));
    client.LocalStream = &big;
    client.HostFileName = "big.bin";
    EXPECT_EQ(client.Put(), 426);
    EXPECT_EQ(client.ErrorMessage(), "Connection closed; transfer aborted.");
    EXPECT_FALSE(client.ConnectionFailed());
    EXPECT_EQ(client.Pwd(), 257);
    EXPECT_EQ(client.DirResult(), "/site");
    client.Quit();
}

// The session is there when the server has greeted, not when the socket
// is: a server that never greets is never said to be connected.
TEST(FtpClientSession, ConnectedOnlyAfterTheGreeting) {
    const struct {
        const char* greeting;
        bool connected;
    } cases[] = {{"", false}, {"421 Too many users\r\n", false}, {"220 ready\r\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting);
        testkit::ScriptedPeer peer;
        const std::uint16_t port = peer.Listen({{{0, c.greeting}}});
        TFtpClient client;
        client.HostName = "127.0.0.1";
        client.Port = std::to_string(port);
        client.UserName = "user";
        client.PassWord = "secret";
        client.Timeout = 20;
        bool said = false;
        client.OnSessionConnected = [&] { said = true; };
        client.Open();
        EXPECT_EQ(said, c.connected);
    }
}

}  // namespace
