#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sockets.h"
#include "publish/ip_misc.h"
#include "publish/tcpip.h"
#include "publish/uNetDate.h"

using namespace tavora;

namespace {

// A listener on 127.0.0.1 that serves each accepted connection with a script
// on its own thread.
class TestListener {
public:
    using Script = std::function<void(int fd)>;
    explicit TestListener(Script script) : script_(std::move(script)) {
        fd_ = net::ListenStream(htonl(INADDR_LOOPBACK), &port_);
        ::listen(fd_, 8);
        thread_ = std::thread([this] {
            for (;;) {
                int error = 0;
                net::TWaitOptions w{0, &stop_};
                int c = net::AcceptStream(fd_, w, &error);
                if (c < 0) return;
                workers_.emplace_back([this, c] {
                    script_(c);
                    int fd = c;
                    net::CloseSocket(fd);
                });
            }
        });
    }
    ~TestListener() {
        stop_.Set();
        thread_.join();
        for (auto& w : workers_) w.join();
        net::CloseSocket(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    Script script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    net::TAbortSignal stop_;
    std::thread thread_;
    std::vector<std::thread> workers_;
};

void SendText(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

struct Traced {
    std::vector<std::pair<int, std::string>> lines;
    TTraceProc proc() {
        return [this](const std::string& s, TTraceLevel level, int) { lines.emplace_back(level, s); };
    }
    bool Has(int level, const std::string& start) const {
        for (const auto& l : lines)
            if (l.first == level && l.second.rfind(start, 0) == 0) return true;
        return false;
    }
};

TEST(FindNth, PositionsAndRunningOut) {
    struct Case {
        const char* text;
        int n;
        int expected;
    } cases[] = {
        {"a@b@c", 1, 2}, {"a@b@c", 2, 4},  {"a@b@c", 3, 6},  // beyond the text: length plus one failed round
        {"a@b@c", 4, 7}, {"a@b@c", -1, 4}, {"abc", -1, 0},  {"abc", 1, 4}, {"a@b@c", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindNth("@", c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(ExtractMailAddress, Table) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"John Smith <john@example.com>", 1, "john@example.com"},
        {"a@x.org, b@y.org", 1, "a@x.org"},
        {"a@x.org, b@y.org", 2, "b@y.org"},
        {"a@x.org, b@y.org", 3, ""},
        {"no address here", 1, ""},
        {"\"(a@x.org)\"", 1, "a@x.org"},
        {"x;a@x.org;y", 1, "a@x.org"},
        // A line break ends the address: what follows never reaches a command.
        {"a@x.org\r\nRCPT TO:<evil@y.org>", 1, "a@x.org"},
        {"evil\r\nDATA\r\nme@x.org", 1, "me@x.org"},
        {"a@x\x01org", 1, "a@x"},
    };
    for (const auto& c : cases) {
        const std::string r = ExtractMailAddress(c.text, c.n);
        EXPECT_EQ(r, c.expected) << c.text;
        EXPECT_EQ(r.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(MailDate, ZonesAndPadding) {
    const double d = EncodeDateTime(2003, 1, 5, 9, 3, 7);
    EXPECT_EQ(MailDate(d, -60), "Sun, 5 Jan 2003 09:03:07 +0100");
    EXPECT_EQ(MailDate(d, 0), "Sun, 5 Jan 2003 09:03:07 GMT");
    EXPECT_EQ(MailDate(d, -330), "Sun, 5 Jan 2003 09:03:07 +0530");
    EXPECT_EQ(MailDate(EncodeDateTime(1999, 12, 31, 23, 59, 59), 300), "Fri, 31 Dec 1999 23:59:59 -0500");
    EXPECT_EQ(MailDate(EncodeDateTime(2024, 2, 29, 0, 0, 0), 0), "Thu, 29 Feb 2024 00:00:00 GMT");
}

TEST(MailText, QuotedPrintableKeepsEveryByteIn7BitLines) {
    const struct Case {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"a=1\r\nb=%0d", "a=3D1\r\nb=3D%0d"},
        {"caf\xE9 \xB3", "caf=E9 =B3"},
        {"end blank \nend tab\t\rx", "end blank=20\r\nend tab=09\r\nx"},
        {".\r\n..x\r\n", "=2E\r\n=2E.x\r\n"},  // a leading dot never meets SMTP
        {"", ""},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedPrintable(c.text), c.quoted) << c.text;

    // Long lines are cut by soft breaks into lines of 76 characters at most,
    // never inside an escape.
    const std::string longLine = std::string(74, 'x') + "\xE9\xE9" + std::string(80, '.');
    const std::string quoted = QuotedPrintable(longLine);
    std::size_t start = 0;
    std::string joined;
    while (start < quoted.size()) {
        std::size_t end = quoted.find("\r\n", start);
        if (end == std::string::npos) end = quoted.size();
        const std::string line = quoted.substr(start, end - start);
        EXPECT_LE(line.size(), 76u) << line;
        EXPECT_NE(line.front(), '.') << line;
        joined += end < quoted.size() ? line.substr(0, line.size() - 1) : line;
        start = end + 2;
    }
    std::string unquoted;
    for (std::size_t i = 0; i < joined.size(); ++i)
        if (joined[i] == '=' && i + 2 < joined.size()) {
            unquoted += char(std::stoi(joined.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            unquoted += joined[i];
        }
    EXPECT_EQ(unquoted, longLine);

    EXPECT_EQ(MailHeaderText("Email from: (shop.okw)", "windows-1252"), "Email from: (shop.okw)");
    EXPECT_EQ(MailHeaderText("Email from: (caf\xE9.okw)", "windows-1252"),
              "=?windows-1252?Q?Email_from=3A_=28caf=E9=2Eokw=29?=");
    EXPECT_EQ(MailCharset(1250), "windows-1250");
    EXPECT_EQ(MailCharset(0), "windows-1252");
}

TEST(IpMisc, AddressesAndResolver) {
    EXPECT_EQ(DottedAddress(ResolveHost("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(DottedAddress(ResolveHost("10.1.2.3")), "10.1.2.3");
    EXPECT_EQ(ResolveHost(""), NoAddress);
    net::SetResolver([](const std::string& name) -> std::optional<std::uint32_t> {
        if (name == "www.example.test") return htonl(0x0A000001);
        return std::nullopt;
    });
    EXPECT_EQ(DottedAddress(ResolveHost("www.example.test")), "10.0.0.1");
    EXPECT_EQ(ResolveHost("nowhere.example.test"), NoAddress);
    net::SetResolver({});
    EXPECT_FALSE(LocalHostName().empty());
}

TEST(TcpIp, PartialLineThenAtEndAndByteTraces) {
    TestListener server([](int fd) {
        SendText(fd, "220 ready\r\n");
        SendText(fd, "second\n");
        SendText(fd, "partial");
    });
    T_TcpIp c;
    Traced t;
    c.OnTrace = t.proc();
    c.Hostname = "127.0.0.1";
    c.Port = server.port();
    c.Connect();
    EXPECT_TRUE(t.Has(
        tlSocket, "Opened output socket " + std::to_string(server.port()) + " to host 127.0.0.1 successfully; ID "));
    std::string line;
    c.ReadLine(c.Socket(), line);
    EXPECT_EQ(line, "220 ready");
    c.ReadLine(c.Socket(), line);
    EXPECT_EQ(line, "second");
    EXPECT_FALSE(c.AtEnd(c.Socket()));
    c.ReadLine(c.Socket(), line);
    EXPECT_EQ(line, "partial");
    EXPECT_TRUE(c.AtEnd(c.Socket()));
    c.ReadLine(c.Socket(), line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(t.Has(tlBytes, "Received 1 bytes on socket ID "));
    const int id = c.Socket();
    c.Disconnect();
    EXPECT_EQ(c.Socket(), -1);
    EXPECT_TRUE(t.Has(tlSocket, "Closed socket ID " + std::to_string(id)));
}

TEST(TcpIp, SendLineAndRunCollectEverything) {
    std::string received;
    std::atomic<int> connections{0};
    TestListener server([&](int fd) {
        if (connections++ == 0) {
            char buf[64];
            while (received.find("\r\n") == std::string::npos) {
                const auto n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                received.append(buf, static_cast<std::size_t>(n));
            }
            return;
        }
        SendText(fd, std::string(100000, 'x'));
    });
    T_TcpIp c;
    Traced t;
    c.OnTrace = t.proc();
    c.Hostname = "127.0.0.1";
    c.Port = server.port();
    c.Connect();
    c.SendLine("HELLO there");
    EXPECT_TRUE(t.Has(tlCommand, "HELLO there"));
    std::string line;
    c.ReadLine(c.Socket(), line);  // the server closes after the line
    EXPECT_TRUE(c.AtEnd(c.Socket()));
    EXPECT_EQ(received, "HELLO there\r\n");
    // Run connects anew and keeps everything the peer sends.
    c.Run();
    EXPECT_EQ(c.Data().Size(), 100000);
    EXPECT_EQ(c.Data().Position(), 0);
}

TEST(TcpIp, RunRefusesMoreThanTheLimit) {
    TestListener server([](int fd) { SendText(fd, std::string(5000, 'y')); });
    T_TcpIp c;
    c.Hostname = "127.0.0.1";
    c.Port = server.port();
    c.MaxDataBytes = 1000;
    EXPECT_THROW(c.Run(), ETcpIpError);
    EXPECT_EQ(c.Socket(), -1);
}

TEST(TcpIp, ConnectTwiceClosesTheFirstSocket) {
    TestListener server([](int fd) {
        char b;
        ::recv(fd, &b, 1, 0);  // until the client goes
    });
    T_TcpIp c;
    Traced t;
    c.OnTrace = t.proc();
    c.Hostname = "127.0.0.1";
    c.Port = server.port();
    c.Connect();
    const int first = c.Socket();
    c.Connect();
    EXPECT_TRUE(t.Has(tlSocket, "Closed socket ID " + std::to_string(first)));
    EXPECT_NE(c.Socket(), -1);
    EXPECT_EQ(c.SocketState(c.Socket()), 2);
    c.Disconnect();
}

TEST(TcpIp, ConnectFailures) {
    T_TcpIp c;
    Traced t;
    c.OnTrace = t.proc();
    net::SetResolver([](const std::string&) { return std::nullopt; });
    c.Hostname = "unresolvable.example.test";
    c.Port = 21;
    try {
        c.Connect();
        ADD_FAILURE() << "no exception";
    } catch (const ESocketError&) {
        ADD_FAILURE() << "wrong exception";
    } catch (const ETcpIpError& e) {
        EXPECT_STREQ(e.what(), "Couldn't resolve hostname unresolvable.example.test");
    }
    net::SetResolver({});
    EXPECT_EQ(c.Socket(), -1);

    // A port nobody listens on: the connection is refused.
    std::uint16_t port = 0;
    int probe = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    net::CloseSocket(probe);
    c.Hostname = "127.0.0.1";
    c.Port = port;
    try {
        c.Connect();
        ADD_FAILURE() << "no exception";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.what(), "Connection refused connecting to 127.0.0.1:" + std::to_string(port));
        EXPECT_NE(e.Code, 0);
    }
    EXPECT_EQ(c.Socket(), -1);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_TRUE(t.Has(tlSocket, "Failed to open output socket " + std::to_string(port) + " to host 127.0.0.1"));
}

TEST(TcpIp, EndlessLineAndSilentPeerEndReading) {
    TestListener endless([](int fd) {
        const std::string block(4096, 'z');
        while (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    T_TcpIp c;
    c.Hostname = "127.0.0.1";
    c.Port = endless.port();
    c.Connect();
    std::string line;
    c.ReadLine(c.Socket(), line);
    EXPECT_EQ(line.size(), T_TcpIp::MaxLineBytes);
    EXPECT_TRUE(c.AtEnd(c.Socket()));
    c.Disconnect();

    // A peer that says nothing: the wait ends with the time-out, or at once on Stop.
    std::atomic<bool> release{false};
    TestListener silent([&](int) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    c.Port = silent.port();
    c.TimeoutMs = 50;
    c.Connect();
    c.ReadLine(c.Socket(), line);
    EXPECT_TRUE(c.AtEnd(c.Socket()));
    c.TimeoutMs = 0;
    c.Connect();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.Stop();
    });
    c.ReadLine(c.Socket(), line);
    stopper.join();
    EXPECT_TRUE(c.AtEnd(c.Socket()));
    release = true;
}

}  // namespace
