#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/Sockets.h"
#include "publish/ip_misc.h"
#include "publish/tcpip.h"
#include "publish/u3internet.h"
#include "publish/uFtpClient.h"
#include "publish/uNetDate.h"
#include "tests/TestMain.h"
#include "tests/publish/ScriptedPeer.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

using namespace tavora;
using testkit::ScriptedPeer;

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
    EXPECT_TRUE(c.ReadLine(c.Socket(), line));
    EXPECT_EQ(line, "220 ready");
    EXPECT_TRUE(c.ReadLine(c.Socket(), line));
    EXPECT_EQ(line, "second");
    EXPECT_FALSE(c.AtEnd(c.Socket()));
    // What the peer left of a line when it closed is no line.
    EXPECT_FALSE(c.ReadLine(c.Socket(), line));
    EXPECT_EQ(line, "partial");
    EXPECT_TRUE(c.AtEnd(c.Socket()));
    EXPECT_EQ(c.ReadError(), 0);
    EXPECT_FALSE(c.ReadLine(c.Socket(), line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(t.Has(tlBytes, "Received "));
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
    EXPECT_FALSE(c.ReadLine(c.Socket(), line));
    EXPECT_TRUE(line.empty());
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
    EXPECT_FALSE(c.ReadLine(c.Socket(), line));
    EXPECT_EQ(c.ReadError(), net::ErrTimedOut);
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

// ---- Lines and time limits, for every client ---------------------------------

// A client under test: the exchange it expects (the lines the cases act on,
// then the rest), the line that would continue its first one, and how it
// reads: what it made of the peer's bytes, or the failure it gave.
struct LineClient {
    const char* name;
    std::vector<std::string> lines;
    std::string rest;
    std::string continuation;
    std::function<std::string(ScriptedPeer& peer, const ScriptedPeer::Script& answer)> run;
};

constexpr int LimitMs = 1000;

std::string ReadLines(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    T_TcpIp c;
    c.TimeoutMs = LimitMs;
    c.LowSpeedMs = LimitMs;
    c.Attach(peer.Pair(answer));
    std::string line, read;
    int count = 0;
    while (c.ReadLine(c.Socket(), line)) {
        if (line.empty()) return "lines: " + read;
        read += (count++ ? "|" : "") + line;
    }
    const std::string after = " after " + std::to_string(count) + " lines";
    if (c.ReadError() == net::ErrTimedOut) return "timed out in " + c.TimeOutText() + after;
    return (c.ReadError() == 0 ? "closed" : net::ErrorText(c.ReadError())) + after;
}

std::string ReadSmtpReply(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    T_SMTP smtp;
    smtp.TimeoutMs = LimitMs;
    smtp.LowSpeedMs = LimitMs;
    smtp.Attach(peer.Pair(answer));
    try {
        smtp.ReadReply("HELO");
        return std::to_string(smtp.ReplyCode) + " " + smtp.ReplyText;
    } catch (const ETcpIpError& e) {
        return e.what();
    }
}

std::string ReadHttpAnswer(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    T_Http http;
    TMemoryStream body;
    http.Hostname = "127.0.0.1";
    http.TimeoutMs = LimitMs;
    http.LowSpeedMs = LimitMs;
    http.OutStream = &body;
    http.Attach(peer.Pair(answer));
    try {
        http.ReadAnswer();
        http.ReadBody();
        return std::to_string(http.StatusCode) + " " + body.Bytes();
    } catch (const ETcpIpError& e) {
        return e.what();
    }
}

const std::string IndexList = "<!listaondixtesti>\r\n<!=a.okw\"1\"1\"d>\r\n<LI>a</A>\r\n\r\n<!/listaondixtesti>\r\n";

// The server extension's list: the rights and the HEAD answered as they
// should, the GET of the list as the case has it.
std::string ReadOndixList(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    const std::string rights = "bob base1 sec1/ Main\r\n";
    const std::uint16_t port = peer.Listen({
        {{0, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(rights.size()) + "\r\n\r\n" + rights, true}},
        {{0, "HTTP/1.0 200 OK\r\n\r\n", true}},
        answer,
    });
    TOndix3Comm comm;
    comm.SetServer("127.0.0.1");
    comm.SetPort(std::to_string(port));
    comm.SetUser("bob");
    comm.SetCgiUpURL("http://127.0.0.1:" + std::to_string(port) + "/up");
    comm.TimeoutMs = LimitMs;
    if (comm.LoadRights() != 200) return "rights: " + comm.StatusText();
    comm.SelectSection(0);
    const int status = comm.LoadIndex();
    if (status != 200) return std::to_string(status) + " " + comm.StatusText();
    std::string entries;
    for (const std::string& e : comm.IndexEntries()) entries += e;
    return "200 " + entries;
}

std::string OpenFtp(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    TFtpClient ftp;
    ftp.HostName = "127.0.0.1";
    ftp.Port = std::to_string(peer.Listen({answer}));
    ftp.UserName = "joe";
    ftp.PassWord = "pw";
    ftp.Timeout = LimitMs / 1000;
    const int code = ftp.Open();
    return std::to_string(code) + " " + ftp.ErrorMessage();
}

// A line is a line only with its end, in every client: one dripped past the
// time limit, a reply or a header block that keeps coming, a line cut by a
// close or by silence is a failure that says so, never read as a line. An
// answer already there is taken whole, however late the client looks at it.
// The peer's bytes come on the test's own clock, so each limit is met or
// missed exactly, whatever the machine's speed.
TEST(ClientLines, ALineIsALineOnlyWithItsEnd) {
    const std::string ondixAnswer = "\r\n" + IndexList;
    const LineClient clients[] = {
        {"tcp", {"first line\r\n", "second line\r\n"}, "\r\n", "more\r\n", ReadLines},
        {"smtp", {"250-first line\r\n", "250 last line\r\n"}, "", "250-more\r\n", ReadSmtpReply},
        {"http", {"HTTP/1.0 200 OK\r\n", "Content-Length: 2\r\n"}, "\r\nok", "X-More: 1\r\n", ReadHttpAnswer},
        {"ondix",
         {"HTTP/1.0 200 OK\r\n", "Content-Length: " + std::to_string(IndexList.size()) + "\r\n"},
         ondixAnswer,
         "X-More: 1\r\n",
         ReadOndixList},
        {"ftp", {"220-first line\r\n", "220 last line\r\n"}, "331 password\r\n230 in\r\n", "220-more\r\n", OpenFtp},
    };
    enum Kind { Dripped, Endless, CutByClose, CutBySilence, Buffered };
    const char* const kindNames[] = {"a line dripped past the limit", "an endless continuation",
                                     "a first line cut by a close", "a second line cut by silence",
                                     "an answer already there when the limit passed"};
    const std::string listFailed = "-6 The list of hypertexts on the server could not be read: ";
    const std::string httpTimeOut = "The server 127.0.0.1 did not end its answer in 1 s";
    const std::string httpClosed = "The server 127.0.0.1 closed the connection before the end of its answer";
    const std::string smtpTimeOut = "The mail server did not end its reply to HELO in 1 s";
    const std::string ftpTimeOut = "500 The FTP server 127.0.0.1 did not end its reply in 1 s";
    // expected[kind][client], clients in the order above.
    const std::vector<std::vector<std::string>> expected = {
        {"timed out in 1 s after 0 lines", smtpTimeOut, httpTimeOut, listFailed + httpTimeOut, ftpTimeOut},
        {"timed out in 1 s after 11 lines", smtpTimeOut, httpTimeOut, listFailed + httpTimeOut, ftpTimeOut},
        {"closed after 0 lines", "The mail server closed the connection before the end of its reply to HELO",
         httpClosed, listFailed + httpClosed, "500 Connection reset by peer"},
        {"timed out in 1 s after 1 lines", smtpTimeOut, httpTimeOut, listFailed + httpTimeOut, ftpTimeOut},
        {"lines: first line|second line", "250 first line", "200 ok", "200 a.okw\"1\"1\"d", "230 in"},
    };
    for (int kind = Dripped; kind <= Buffered; ++kind) {
        for (std::size_t i = 0; i < std::size(clients); ++i) {
            const LineClient& client = clients[i];
            SCOPED_TRACE(std::string(client.name) + ": " + kindNames[kind]);
            std::string whole;
            for (const std::string& line : client.lines) whole += line;
            whole += client.rest;
            const std::string& first = client.lines[0];
            ScriptedPeer::Script answer;
            ScriptedPeer peer;
            switch (kind) {
                case Dripped:
                    // Each byte well within the wait for one; the line as a
                    // whole past the limit.
                    answer = ScriptedPeer::Drip(first, 0, LimitMs * 3 / 10);
                    answer.push_back(
                        {LimitMs * 3 / 10 * static_cast<std::int64_t>(first.size()), whole.substr(first.size())});
                    break;
                case Endless:
                    answer = ScriptedPeer::Repeat(client.continuation, LimitMs / 10, LimitMs / 10, 100);
                    answer.insert(answer.begin(), {0, first});
                    break;
                case CutByClose: answer = {{0, first.substr(0, first.size() / 2), true}}; break;
                case CutBySilence: answer = {{0, first + client.lines[1].substr(0, client.lines[1].size() / 2)}}; break;
                case Buffered:
                    // Every reading of the clock takes half the limit: the
                    // limit passes while the client looks at what is there.
                    answer = {{0, whole, true}};
                    peer.SetCostOfReading(LimitMs / 2);
                    break;
            }
            EXPECT_EQ(client.run(peer, answer), expected[static_cast<std::size_t>(kind)][i]);
        }
    }
}

// ---- The pace of an answer ---------------------------------------------------

constexpr int PaceLimitMs = 5000;

std::string PacedHttp(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    T_Http http;
    TMemoryStream body;
    http.Hostname = "127.0.0.1";
    http.TimeoutMs = PaceLimitMs;
    http.LowSpeedMs = PaceLimitMs;
    http.OutStream = &body;
    http.Attach(peer.Pair(answer));
    try {
        http.ReadAnswer();
        http.ReadBody();
        return std::to_string(http.StatusCode) + ", " + std::to_string(body.Size()) + " bytes";
    } catch (const ETcpIpError& e) {
        return e.what();
    }
}

std::string PacedSmtp(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    T_SMTP smtp;
    smtp.TimeoutMs = PaceLimitMs;
    smtp.LowSpeedMs = PaceLimitMs;
    smtp.Attach(peer.Pair(answer));
    try {
        smtp.ReadReply("HELO");
        return std::to_string(smtp.ReplyCode) + " " + smtp.ReplyText;
    } catch (const ETcpIpError& e) {
        return e.what();
    }
}

// A hypertext downloaded through the server extension, its HEAD answered at
// once, with the configured time-out as the limit.
std::string PacedOndix(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    const std::uint16_t port = peer.Listen({{{0, "HTTP/1.0 200 OK\r\n\r\n", true}}, answer});
    TOndix3Comm comm;
    comm.TimeoutMs = PaceLimitMs;
    TMemoryStream body;
    const int status = comm.Download("http://127.0.0.1:" + std::to_string(port) + "/sec1/big.okw", body);
    if (status != 200) return std::to_string(status) + " " + comm.StatusText();
    return "200, " + std::to_string(body.Size()) + " bytes";
}

// The FTP client, its lowest pace the time-out, reading the replies of a
// log-in as the peer sends them.
std::string PacedFtpOpen(ScriptedPeer& peer, const ScriptedPeer::Script& answer) {
    TFtpClient ftp;
    ftp.HostName = "127.0.0.1";
    ftp.Port = std::to_string(peer.Listen({answer}));
    ftp.UserName = "joe";
    ftp.PassWord = "pw";
    ftp.Timeout = PaceLimitMs / 1000;
    const int code = ftp.Open();
    return code / 100 == 2 ? std::to_string(code) : std::to_string(code) + " " + ftp.ErrorMessage();
}

// A listing or a file fetched over a passive data connection that follows
// `data`; every reply is there at once.
std::string PacedFtpFetch(ScriptedPeer& peer, const ScriptedPeer::Script& data, bool listing) {
    const std::uint16_t port = peer.ListenWithPort([&](std::uint16_t p) {
        const std::string pasv =
            "227 Entering Passive Mode (127,0,0,1," + std::to_string(p / 256) + "," + std::to_string(p % 256) + ")\r\n";
        return std::vector<ScriptedPeer::Script>{
            {{0, "220 hi\r\n331 pw\r\n230 in\r\n" + pasv + "150 here\r\n226 done\r\n"}}, data};
    });
    TFtpClient ftp;
    ftp.HostName = "127.0.0.1";
    ftp.Port = std::to_string(port);
    ftp.UserName = "joe";
    ftp.PassWord = "pw";
    ftp.Timeout = PaceLimitMs / 1000;
    TMemoryStream got;
    ftp.LocalStream = &got;
    if (ftp.Open() != 230) return "log-in: " + ftp.ErrorMessage();
    ftp.HostFileName = listing ? "" : "big.bin";
    const int code = listing ? ftp.Dir() : ftp.Get();
    if (code != 226) return std::to_string(code) + " " + ftp.ErrorMessage();
    return "226, " + std::to_string(got.Size()) + " bytes";
}

std::string PacedFtpList(ScriptedPeer& peer, const ScriptedPeer::Script& data) {
    return PacedFtpFetch(peer, data, true);
}

std::string PacedFtpGet(ScriptedPeer& peer, const ScriptedPeer::Script& data) {
    return PacedFtpFetch(peer, data, false);
}

// A time-out measures silence or a pace too low to finish, never the length
// of a transfer that keeps moving: an answer far longer than the limit comes
// whole at a steady pace, one that drips from the start or slows to a drip
// is ended, and each is told as what it was. A line counts every byte, CR
// bytes too; a reply whose lines carry different codes is no reply. The
// peer's bytes come on the test's own clock.
TEST(ClientPace, APeerIsEndedForItsPaceNotForItsLength) {
    const std::size_t total = 3 << 20;
    const std::size_t step = 30 * 1024;  // every 0.1 s: 300 KB/s, the whole in 10 s
    // head at once, then `bytes` at the steady pace, then what follows.
    auto steady = [&](const std::string& head, std::size_t bytes, ScriptedPeer::Script then = {}) {
        ScriptedPeer::Script s{{0, head}};
        std::int64_t at = 0;
        for (std::size_t sent = 0; sent < bytes; sent += step)
            s.push_back({at += 100, std::string(std::min(step, bytes - sent), 'x')});
        for (ScriptedPeer::Step& later : then) later.atMs += at;
        s.insert(s.end(), then.begin(), then.end());
        return s;
    };
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
    const std::string longHeader = "X-Long: " + std::string(T_TcpIp::MaxLineBytes - 8, 'l');
    // A drip well past the limit, then the end of the data: only the pace
    // ends it.
    ScriptedPeer::Script drip = ScriptedPeer::Drip(std::string(100, 'y'), 100, 300);
    drip.push_back({drip.back().atMs + 300, "", true});
    const ScriptedPeer::Script closed = {{100, "", true}};
    // The log-in's replies, the last one many lines long at the pace of `lines`.
    const std::string welcomeLine = "230-" + std::string(200, 'w') + "\r\n";
    auto welcome = [](ScriptedPeer::Script lines, const ScriptedPeer::Script& then = {}) {
        lines.insert(lines.begin(), {0, "220 hi\r\n331 pw\r\n"});
        lines.insert(lines.end(), then.begin(), then.end());
        const std::int64_t last = lines.back().atMs;
        if (then.empty()) lines.push_back({last + 100, "230 in\r\n"});
        return lines;
    };
    using Run = std::string (*)(ScriptedPeer&, const ScriptedPeer::Script&);
    struct Case {
        const char* name;
        Run run;
        ScriptedPeer::Script answer;
        std::string outcome;
    };
    const Case cases[] = {
        {"http: slow but steady", PacedHttp, steady(head, total), "200, 3145728 bytes"},
        {"ondix: slow but steady", PacedOndix, steady(head, total), "200, 3145728 bytes"},
        {"http: steady, then a drip", PacedHttp, steady(head, 1 << 20, ScriptedPeer::Drip("yyyyyyyyyyyy", 100, 300)),
         "The server 127.0.0.1 sent its answer too slowly: fewer than 1024 bytes in 5 s"},
        {"ondix: steady, then a drip", PacedOndix, steady(head, 1 << 20, ScriptedPeer::Drip("yyyyyyyyyyyy", 100, 300)),
         "-6 The server 127.0.0.1 sent its answer too slowly: fewer than 1024 bytes in 5 s"},
        {"http: a drip from the start", PacedHttp, ScriptedPeer::Drip(head + "yyyy", 0, 300),
         "The server 127.0.0.1 did not end its answer in 5 s"},
        {"http: a header of CR bytes",
         PacedHttp,
         {{0, "HTTP/1.0 200 OK\r\nX-Cr: " + std::string(T_TcpIp::MaxLineBytes, '\r') + "\r\n\r\n", true}},
         "The server 127.0.0.1 sent a line longer than 65536 bytes in its answer"},
        {"http: a header as long as a line may be",
         PacedHttp,
         {{0, "HTTP/1.0 200 OK\r\n" + longHeader + "\r\nContent-Length: 2\r\n\r\nok", true}},
         "200, 2 bytes"},
        {"http: a header one byte longer",
         PacedHttp,
         {{0, "HTTP/1.0 200 OK\r\n" + longHeader + "l\r\nContent-Length: 2\r\n\r\nok", true}},
         "The server 127.0.0.1 sent a line longer than 65536 bytes in its answer"},
        {"ftp: a long welcome, slow but steady", PacedFtpOpen,
         welcome(ScriptedPeer::Repeat(welcomeLine, 100, 100, 150)), "230"},
        {"ftp: a long welcome, then a drip", PacedFtpOpen,
         welcome(ScriptedPeer::Repeat(welcomeLine, 100, 100, 20), ScriptedPeer::Drip(welcomeLine, 2100, 300)),
         "500 The FTP server 127.0.0.1 sent its reply too slowly: fewer than 1024 bytes in 5 s"},
        {"ftp list: slow but steady", PacedFtpList, steady("", total, closed), "226, 3145728 bytes"},
        {"ftp retr: slow but steady", PacedFtpGet, steady("", total, closed), "226, 3145728 bytes"},
        {"ftp retr: steady, then a drip", PacedFtpGet, steady("", 1 << 20, drip),
         "500 The FTP server 127.0.0.1 sent the file big.bin too slowly: fewer than 1024 bytes in 5 s"},
        {"ftp list: a drip from the start", PacedFtpList, drip,
         "500 The FTP server 127.0.0.1 sent the listing too slowly: fewer than 1024 bytes in 5 s"},
        {"ftp list: silence", PacedFtpList, {}, "500 The FTP server 127.0.0.1 sent nothing of the listing in 5 s"},
        {"smtp: lines of one code", PacedSmtp, {{0, "250-ok\r\n250 fine\r\n"}}, "250 ok"},
        {"smtp: lines of different codes",
         PacedSmtp,
         {{0, "250-ok\r\n554 no\r\n"}},
         "The mail server sent no valid reply to HELO: its lines carry different codes (\"250-ok\", \"554 no\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        EXPECT_EQ(c.run(peer, c.answer), c.outcome);
    }
}

// The line reader on its own: the limit counts every byte of a line, CR
// bytes too, but not the CR of its end; what follows a line stays for the
// next, whichever way it is taken.
TEST(ClientPace, TheLineLimitCountsEveryByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> outcome;  // each line, "too long" or "cut"
    };
    const Case cases[] = {
        {"eight bytes and CR LF", "12345678\r\nnext\n", {"12345678", "next"}},
        {"eight bytes and LF", "12345678\nnext\n", {"12345678", "next"}},
        {"nine bytes", "123456789\r\nnext\n", {"too long"}},
        {"CR bytes inside", "1234\r\r\r\r5\r\n", {"too long"}},
        {"CR bytes only, no end", std::string(100, '\r'), {"too long"}},
        {"CR bytes dropped from the text", "1\r2\r\n", {"12"}},
        {"a line without its end", "1234", {"cut"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineReader reader;
        std::size_t fed = 0;
        // A byte at a time: each read sees one more.
        const TLineReader::TReceive receive = [&](char* buffer, std::size_t) -> long {
            if (fed == c.bytes.size()) return 0;
            buffer[0] = c.bytes[fed++];
            return 1;
        };
        std::vector<std::string> got;
        while (got.size() < c.outcome.size()) {
            std::string line;
            const TLineReader::TResult result = reader.Read(line, 8, receive);
            got.push_back(result == TLineReader::TResult::Line      ? line
                          : result == TLineReader::TResult::TooLong ? "too long"
                                                                    : "cut");
            if (result == TLineReader::TResult::Cut) break;
        }
        EXPECT_EQ(got, c.outcome);
    }
}

}  // namespace
