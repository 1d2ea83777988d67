#include <QCoreApplication>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    smtp.DeadlineMs = 300;
    smtp.Attach(peer.Pair(testkit::ScriptedPeer::Repeat("250-more\r\n", 0, 20, 1000)));
    try {
        smtp.ReadReply("HELO");
        ADD_FAILURE() << "an endless reply taken";
    } catch (const ETcpIpError& e) {
        EXPECT_EQ(std::string(e.what()), "The mail server did not end its reply to HELO in 0.3 s");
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
