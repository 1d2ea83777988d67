#include <QCoreApplication>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sockets.h"
#include "publish/ip_misc.h"
#include "publish/tcpip.h"
#include "tests/TestMain.h"
#include "tests/publish/ScriptedPeer.h"
#include "tests/publish/TestServers.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

using namespace tavora;
using testkit::SmtpServer;

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

struct Sent {
    T_SMTP smtp;
    T_Mail mail;
    explicit Sent(const SmtpServer& server) {
        smtp.Hostname = "127.0.0.1";
        smtp.Port = static_cast<std::uint16_t>(server.port());
        smtp.TimeoutMs = 20000;
        mail.SMTP = &smtp;
        mail.From = "Reader <reader@example.com>";
        mail.Subject = "Email from: (shop.okw)";
    }
};

TEST(Smtp, MailArrivesWithItsHeadersInOrderAndItsBodyLinesAsSent) {
    SmtpServer server;
    ASSERT_NE(server.port(), 0);
    Sent s(server);
    s.mail.Recipients = {"a@one.example, b@two.example", "c@three.example"};
    s.mail.CC = {"cc@four.example"};
    s.mail.BCC = {"hidden@five.example"};
    s.mail.Sender = "agent@example.com";
    s.mail.References = "<1@x>";
    s.mail.ReplyTo = "reply@example.com";
    s.mail.Header = {"X-Order: 7"};
    s.mail.Body = {"first\r\n.\r\n.hidden\r\n..x\nbare LF", "."};
    s.mail.Run();

    EXPECT_EQ(server.Entries("mail"), (std::vector<std::string>{"agent@example.com"}));
    EXPECT_EQ(server.Entries("rcpt"), (std::vector<std::string>{"a@one.example", "b@two.example", "c@three.example",
                                                                "cc@four.example", "hidden@five.example"}));
    // The sender address was lent for this message only.
    EXPECT_TRUE(s.smtp.MailFrom.empty());
    EXPECT_EQ(s.smtp.ReplyCode, 250);
    const std::vector<std::string> data = server.Entries("data");
    ASSERT_EQ(data.size(), 1u);
    const std::vector<std::string> lines = SplitLines(data[0]);
    ASSERT_EQ(lines.size(), 19u) << data[0];
    EXPECT_EQ(lines[0], "From: Reader <reader@example.com>");
    EXPECT_EQ(lines[1].rfind("Message-ID: <", 0), 0u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - LocalHostName().size() - 1), LocalHostName() + ">");
    EXPECT_EQ(lines[2].rfind("Date: ", 0), 0u);
    const std::vector<std::string> rest(lines.begin() + 3, lines.end());
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "Subject: Email from: (shop.okw)",
                        "To: a@one.example, b@two.example",
                        "To: c@three.example",
                        "CC: cc@four.example",
                        "Sender: agent@example.com",
                        "Errors-To: agent@example.com",
                        "References: <1@x>",
                        "Reply-To: reply@example.com",
                        "X-Order: 7",
                        "",
                        "first",
                        ",",
                        ".hidden",
                        "..x",
                        "bare LF",
                        ",",
                    }));
    EXPECT_TRUE(s.mail.Lines.empty());
}

// A client reading what a peer sent and closed, through a socket pair.
template <typename Client>
void Feed(Client& client, const std::string& bytes) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::send(pair[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::close(pair[1]);
    client.TimeoutMs = 5000;
    client.Attach(pair[0]);
}

TEST(Smtp, ReadReplyTakesAContinuedReplyWhole) {
    T_SMTP smtp;
    Feed(smtp, "220-first line\r\n220-second\r\n220 ready\r\n250 OK\r\nxyz bad\r\n");
    smtp.ReadReply();
    EXPECT_EQ(smtp.ReplyCode, 220);
    EXPECT_EQ(smtp.ReplyText, "first line");
    smtp.ReadReply();
    EXPECT_EQ(smtp.ReplyCode, 250);
    EXPECT_EQ(smtp.ReplyText, "OK");
    EXPECT_THROW(smtp.ReadReply(), ETcpIpError);
    EXPECT_THROW(smtp.ReadReply(), ETcpIpError);  // the end: an empty line is no reply
}

// A reply that never ends is named for what it is, not as a server that
// said nothing: a line without end, continuation lines without end.
TEST(Smtp, AReplyThatDoesNotEndSaysSo) {
    const std::string longLine(T_TcpIp::MaxLineBytes + 10, 'x');
    for (const std::string& first : {"220 " + longLine + "\r\n", "220-ok\r\n220-" + longLine + "\r\n"}) {
        T_SMTP smtp;
        Feed(smtp, first);
        try {
            smtp.ReadReply();
            ADD_FAILURE() << "taken as a reply: " << smtp.ReplyCode;
        } catch (const ETcpIpError& e) {
            EXPECT_EQ(std::string(e.what()), "The mail server sent a line longer than 65536 bytes in its greeting");
        }
    }

    // Continuation lines that keep coming, each well within the wait for
    // one: the reply's bound ends it, on the test's own clock.
    testkit::ScriptedPeer peer;
    T_SMTP smtp;
    smtp.TimeoutMs = 20000;
    smtp.LowSpeedMs = 300;
    smtp.Attach(peer.Pair(testkit::ScriptedPeer::Repeat("250-more\r\n", 0, 20, 1000)));
    try {
        smtp.ReadReply("HELO");
        ADD_FAILURE() << "an endless reply taken";
    } catch (const ETcpIpError& e) {
        EXPECT_EQ(std::string(e.what()), "The mail server did not end its reply to HELO in 0.3 s");
    }
}

// A mail server that reads the message at its own pace on the test's clock:
// it takes `rate` bytes of the message every tick of `tickMs` and stops
// taking any after `stallAt` bytes. Commands and replies go at once. It is
// served from inside the client's waits, on the socket pair's other end.
class PacedSmtpPeer final : public net::IWaitClock {
public:
    PacedSmtpPeer(std::size_t rate, std::int64_t tickMs, std::size_t stallAt)
        : rate_(rate), tickMs_(tickMs), stallAt_(stallAt) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        client_ = ends[0];
        peer_ = ends[1];
        Say("220 ready\r\n");
        net::SetWaitClock(this);
    }
    ~PacedSmtpPeer() override {
        net::SetWaitClock(nullptr);
        net::CloseSocket(peer_);
    }
    int TakeClientEnd() { return std::exchange(client_, -1); }
    std::size_t Taken() const { return taken_; }

    std::int64_t NowMs() override { return now_; }
    int Poll(::pollfd* fds, unsigned count, int timeoutMs) override {
        const std::int64_t limit = now_ + timeoutMs;
        for (;;) {
            if (now_ >= nextTick_) {
                allowance_ = rate_;
                nextTick_ = now_ + tickMs_;
            }
            Serve();
            const int ready = ::poll(fds, count, 0);
            if (ready != 0) return ready;
            // The next tick takes more, while the peer still reads and
            // something waits to be read.
            int unread = 0;
            ::ioctl(peer_, FIONREAD, &unread);
            if (unread > 0 && taken_ < stallAt_ && (timeoutMs < 0 || nextTick_ <= limit)) {
                now_ = nextTick_;
                continue;
            }
            if (timeoutMs < 0) {
                errno = EDEADLK;
                return -1;
            }
            now_ = limit;
            return 0;
        }
    }

private:
    void Say(const std::string& text) { ::send(peer_, text.data(), text.size(), MSG_NOSIGNAL); }
    void Serve() {
        char buffer[4096];
        for (;;) {
            std::size_t want = sizeof buffer;
            if (inData_) want = std::min({want, allowance_, stallAt_ - std::min(stallAt_, taken_)});
            if (want == 0) return;
            const ssize_t n = ::recv(peer_, buffer, want, MSG_DONTWAIT);
            if (n <= 0) return;
            pending_.append(buffer, static_cast<std::size_t>(n));
            if (!inData_) {
                for (std::size_t end; !inData_ && (end = pending_.find("\r\n")) != std::string::npos;) {
                    const std::string command = pending_.substr(0, end);
                    pending_.erase(0, end + 2);
                    inData_ = command == "DATA";
                    Say(inData_ ? "354 go on\r\n" : "250 ok\r\n");
                }
                // What came after DATA in the same read is message.
                if (inData_) taken_ += pending_.size();
                continue;
            }
            allowance_ -= static_cast<std::size_t>(n);
            taken_ += static_cast<std::size_t>(n);
            if (pending_.size() > 5) pending_.erase(0, pending_.size() - 5);
            if (pending_ == "\r\n.\r\n") {
                Say("250 queued\r\n");
                inData_ = false;
                pending_.clear();
            }
        }
    }

    std::size_t rate_;
    std::int64_t tickMs_;
    std::size_t stallAt_;
    int client_ = -1;
    int peer_ = -1;
    std::int64_t now_ = 1000000;
    std::size_t allowance_ = 0;
    std::int64_t nextTick_ = 0;
    std::size_t taken_ = 0;
    bool inData_ = false;
    std::string pending_;
};

// A message is sent at the pace the server takes it: the answer's bound is
// no bound of the upload. Only a server that takes nothing for the time-out
// ends it, and the reply after a long upload still gets its whole bound.
TEST(Smtp, AnUploadThatMovesGoesOnAndOnlyAStallTimesOut) {
    struct Case {
        const char* name;
        std::size_t stallAt;
        std::string outcome;
    };
    const std::size_t lines = 10000, lineBytes = 100;  // 1 MB
    const Case cases[] = {
        {"taken slowly to the end", SIZE_MAX, "250"},
        {"taken slowly, then nothing more", 1 << 19, "Sending to 127.0.0.1 timed out: nothing more was taken in 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 4 KB a tenth of a second: the message takes far longer than the
        // bound of an answer on the test's clock, and the socket stays full
        // for longer than the limit of one wait while its queue goes down.
        PacedSmtpPeer peer(4 * 1024, 100, c.stallAt);
        struct PairedSmtp : T_SMTP {
            int end = -1;
            void Connect() override { Attach(end); }
        } smtp;
        smtp.end = peer.TakeClientEnd();
        smtp.Hostname = "127.0.0.1";
        smtp.TimeoutMs = 1000;
        smtp.LowSpeedMs = 1000;
        smtp.MailFrom = "a@one.example";
        smtp.RecipientList = {"b@two.example"};
        smtp.MessageLines.assign(lines, std::string(lineBytes, 'x'));
        std::string outcome;
        try {
            smtp.Run();
            outcome = std::to_string(smtp.ReplyCode);
        } catch (const ETcpIpError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        if (c.stallAt == SIZE_MAX) EXPECT_GE(peer.Taken(), lines * (lineBytes + 2));
    }
}

TEST(Smtp, DisclosedRecipientsGetOneToLine) {
    SmtpServer server;
    Sent s(server);
    s.mail.Disclose_Receipts = true;
    s.mail.Recipients = {"a@one.example", "b@two.example"};
    s.mail.Body = {"x"};
    s.mail.Run();
    const std::vector<std::string> data = server.Entries("data");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(SplitLines(data[0])[4], "To: disclosed recipients list");
    EXPECT_EQ(SplitLines(data[0])[5], "");
    EXPECT_EQ(server.Entries("rcpt").size(), 2u);
}

TEST(Smtp, RefusalsStopTheDialogueWithTheServersCode) {
    struct Case {
        const char* option;
        int code;
        std::size_t mails;  // MAIL FROM commands the server saw
    } cases[] = {{"--refuse-helo", 500, 0}, {"--refuse-mail", 550, 1}};
    for (const Case& c : cases) {
        SmtpServer server({c.option});
        Sent s(server);
        s.mail.Recipients = {"a@one.example"};
        s.mail.Body = {"x"};
        try {
            s.mail.Run();
            ADD_FAILURE() << c.option;
        } catch (const EProtocolError& e) {
            EXPECT_EQ(e.Protocol, "SMTP");
            EXPECT_EQ(e.Code, c.code);
        }
        EXPECT_EQ(s.smtp.ReplyCode, c.code);
        EXPECT_EQ(server.Entries("helo").size(), 1u) << c.option;
        EXPECT_EQ(server.Entries("mail").size(), c.mails) << c.option;
        EXPECT_TRUE(server.Entries("rcpt").empty()) << c.option;
        EXPECT_TRUE(s.smtp.MailFrom.empty());
    }
}

// A message counts as sent only after 354 to DATA and 2xx to the final dot,
// with a recipient accepted; anything else is an error that says what the
// server did.
TEST(Smtp, MisbehavingServersAreFailuresThatSayWhatHappened) {
    struct Case {
        QStringList options;
        std::vector<std::string> recipients;
        std::string error;  // empty: sent
        int code;           // of an EProtocolError; 0 for another error
    } cases[] = {
        {{"--greeting-421"},
         {"a@one.example"},
         "The mail server answered its greeting with \"421 Too busy, try again later\"",
         421},
        {{"--no-greeting"}, {"a@one.example"}, "The mail server closed the connection before its greeting", 0},
        {{},
         {"refused1@one.example", "refused2@two.example"},
         "The mail server refused the recipient refused1@one.example with \"550 No such user here\"",
         550},
        {{"--data-250"}, {"a@one.example"}, "The mail server answered DATA with \"250 OK\"", 250},
        {{"--refuse-data"},
         {"a@one.example"},
         "The mail server answered DATA with \"554 Transaction refused by the test\"",
         554},
        {{"--close-after-data"}, {"a@one.example"}, "The mail server closed the connection after DATA", 0},
        {{"--silent-after-data"}, {"a@one.example"}, "No answer from the mail server in 0.3 s", 0},
        {{"--refuse-message"},
         {"a@one.example"},
         "The mail server answered the message with \"554 Message refused by the test\"",
         554},
        {{"--silent-after-message"}, {"a@one.example"}, "No answer from the mail server in 0.3 s", 0},
        // One recipient taken is enough.
        {{}, {"refused@one.example", "b@two.example"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(" ").toStdString() + " " + c.recipients[0]);
        SmtpServer server(c.options);
        ASSERT_GT(server.port(), 0);
        Sent s(server);
        s.smtp.TimeoutMs = c.error.find("No answer") == 0 ? 300 : 20000;
        s.mail.Recipients = c.recipients;
        s.mail.Body = {"x"};
        try {
            s.mail.Run();
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(server.Entries("data").size(), 1u);
        } catch (const EProtocolError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            EXPECT_EQ(e.Code, c.code);
            EXPECT_TRUE(server.Entries("data").empty());
        } catch (const ETcpIpError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            EXPECT_EQ(c.code, 0);
            EXPECT_TRUE(server.Entries("data").empty());
        }
    }
}

TEST(Smtp, LineBreaksInAddressesOrHeadersSendNothing) {
    SmtpServer server;
    struct Case {
        const char* name;
        void (*set)(T_Mail&);
    } cases[] = {
        {"subject", [](T_Mail& m) { m.Subject = "Hi\r\nBcc: victim@example.com"; }},
        {"from", [](T_Mail& m) { m.From = "me@example.com\nX: 1"; }},
        {"reply-to", [](T_Mail& m) { m.ReplyTo = std::string("r@example.com\0", 14); }},
        {"extra header", [](T_Mail& m) { m.Header = {"X-A: 1\r\nX-B: 2"}; }},
        {"recipient", [](T_Mail& m) { m.Recipients = {"a@one.example\r\nRCPT TO: <b@two.example>"}; }},
    };
    for (const Case& c : cases) {
        Sent s(server);
        s.mail.Recipients = {"a@one.example"};
        s.mail.Body = {"x"};
        c.set(s.mail);
        EXPECT_THROW(s.mail.Run(), ETcpIpError) << c.name;
    }
    EXPECT_TRUE(server.Log().empty());
}

}  // namespace
