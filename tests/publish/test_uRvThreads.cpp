/*
 * Runs web and mail senders on their own threads against local test servers and checks what comes
 * back to the GUI thread: an outcome handed to a completion, or a message box. A sender test sets
 * port, timeout or resolver, creates a sender, pumps events until no sender is running and only
 * then reads what was recorded. Those settings are shared by the whole process, so the fixture
 * sets them again after each test. Two further tests need no sender: one splits mail server texts
 * into host and port, the other judges made-up network interface lists.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <arpa/inet.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Messages.h"
#include "platform/Sockets.h"
#include "publish/uRvThreads.h"
#include "tests/TestMain.h"
#include "tests/publish/TestServers.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

using namespace tavora;
using testkit::HttpServer;
using testkit::SmtpServer;

namespace {

// Stands in for the user: keeps the whole request, since tests check its kind as well as its text,
// and answers idOK. It also checks that the box is asked for on the GUI thread, although the
// sending happens on another.
class RecordingResponder : public IMessageResponder {
public:
    std::vector<MessageRequest> boxes;
    int Answer(const MessageRequest& request) override {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << request.text;
        boxes.push_back(request);
        return idOK;
    }
};

// Runs the GUI thread's events until every sender has reported back (with a
// safety stop far above what a busy machine needs).
bool PumpUntilSendersEnd() {
    QElapsedTimer t;
    t.start();
    // Completions and boxes need the GUI thread's events, so a plain wait would never see them
    // delivered. The limit is 120000 ms, and running into it makes the function return false.
    while (RunningSenderThreads() > 0 && t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a whole core.
        QThread::msleep(2);
    }
    // One more pass delivers what a sender may have queued just before the count fell to zero.
    QCoreApplication::processEvents();
    return RunningSenderThreads() == 0;
}

// Collects outcomes in order of arrival. The completion holds a plain pointer to this object, so
// the object must outlive the delivery of any outcome; tests therefore pump until the senders have
// ended before it goes out of scope.
struct Calls {
    std::vector<TSendOutcome> outcomes;
    TSendCompletion completion() {
        return [this](const TSendOutcome& o) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            outcomes.push_back(o);
        };
    }
};

struct SenderThreads : ::testing::Test {
    RecordingResponder responder;
    void SetUp() override { SetMessageResponder(&responder); }
    void TearDown() override {
        // Comes first, so that no sender is left running when the responder is taken away and the
        // timeout, port and resolver change.
        StopSenderThreads();
        SetMessageResponder(nullptr);
        SetSenderTimeout(60000);
        SetSmtpPort(25);
        net::SetResolver({});
    }
};

std::unique_ptr<TStream> Body(const std::string& text) { return std::make_unique<TMemoryStream>(text); }

// Without the last argument of Create, a 404 reaches neither the completion nor a message box. The
// count of two requests shows that the second form was sent all the same and that its silence is
// not a sending that never happened.
TEST_F(SenderThreads, WebCompletionRunsOnlyForASuccessfulAnswer) {
    HttpServer server;
    Calls calls;
    TRvWebThread::Create(server.url("/order"), Body("item=1\r\n"), nullptr, calls.completion());
    TRvWebThread::Create(server.url("/missing"), Body("item=2\r\n"), nullptr, calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(calls.outcomes.size(), 1u);
    EXPECT_EQ(calls.outcomes[0].code, 200);
    EXPECT_TRUE(responder.boxes.empty());
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(SenderThreads, WebWithoutCompletionTellsTheStatusOrTheError) {
    HttpServer server;
    // Resolves just the loopback address, in network byte order, and fails every other name, so
    // nowhere.invalid fails without asking a real name service.
    net::SetResolver([](const std::string& name) -> std::optional<std::uint32_t> {
        if (name == "127.0.0.1") return htonl(INADDR_LOOPBACK);
        return std::nullopt;
    });
    TRvWebThread::Create(server.url("/form"), Body("a=1\r\n"));
    // Each sender ends before the next starts, which fixes the order of the boxes: 0 for /form, 1
    // for /missing, 2 for the unknown host, 3 for /nothing.
    ASSERT_TRUE(PumpUntilSendersEnd());
    TRvWebThread::Create(server.url("/missing"), Body("a=1\r\n"));
    ASSERT_TRUE(PumpUntilSendersEnd());
    TRvWebThread::Create("http://nowhere.invalid/form", Body("a=1\r\n"));
    ASSERT_TRUE(PumpUntilSendersEnd());
    // A server that answers nothing gives no status to show; as it had the
    // whole form, it may have acted on it.
    TRvWebThread::Create(server.url("/nothing"), Body("a=1\r\n"));
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(responder.boxes.size(), 4u);
    EXPECT_EQ(responder.boxes[3].kind, MessageKind::Error);
    EXPECT_EQ(responder.boxes[3].text,
              server.url("/nothing") +
                  " [The server 127.0.0.1 closed the connection without an answer] The whole form had gone to the "
                  "server: it may have received it, and sending it again may send it twice.");
    EXPECT_EQ(responder.boxes[0].kind, MessageKind::Info);
    EXPECT_EQ(responder.boxes[0].text, server.url("/form") + " [200]");
    // A status outside 2xx is the server refusing, never an information.
    EXPECT_EQ(responder.boxes[1].kind, MessageKind::Error);
    EXPECT_EQ(responder.boxes[1].text,
              "The server refused the form: " + server.url("/missing") + " answered with status 404.");
    EXPECT_EQ(responder.boxes[2].kind, MessageKind::Error);
    EXPECT_EQ(responder.boxes[2].text, "http://nowhere.invalid/form [Couldn't resolve hostname nowhere.invalid]");
    // With a completion an unreachable host says nothing.
    Calls calls;
    TRvWebThread::Create("http://nowhere.invalid/form", Body("a=1\r\n"), nullptr, calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_TRUE(calls.outcomes.empty());
    EXPECT_EQ(responder.boxes.size(), 4u);
}

// A body that never ends meets the sender's deadline; a sender the user
// stops ends at once. Both are told as failures.
TEST_F(SenderThreads, ASlowEndlessAnswerEndsAtTheDeadlineAndStopEndsItAtOnce) {
    HttpServer server;
    Calls calls;
    SetSenderTimeout(1000);
    // With true as the last argument a failed sending reaches the completion too, as an outcome
    // with its error text. The 1000 ms set above appear in that text as 1 s.
    TRvWebThread::Create(server.url("/slow"), Body("a=1"), nullptr, calls.completion(), true);
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(calls.outcomes.size(), 1u);
    EXPECT_EQ(calls.outcomes[0].error, "The server 127.0.0.1 did not end its answer in 1 s");

    // Ten minutes is far beyond the 120 s pump limit, so a sender that ends in time was ended by
    // the stop and not by its deadline.
    SetSenderTimeout(600000);
    const TSenderId id = TRvWebThread::Create(server.url("/slow"), Body("a=1"), nullptr, calls.completion(), true);
    EXPECT_TRUE(SenderRunning(id));
    // The list already holds the first request, so a count of 2 means the second form has arrived.
    // Stopping earlier could give the other outcome, where nothing was sent.
    testkit::WaitUntil([&] { return server.Requests().size() == 2; });
    StopSender(id);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_FALSE(SenderRunning(id));
    ASSERT_EQ(calls.outcomes.size(), 2u);
    // The server had the whole form: it may have taken it.
    EXPECT_EQ(calls.outcomes[1].error,
              "Sending was stopped after the whole form had gone to the server: it may have received it, and sending "
              "it again may send it twice");
    EXPECT_TRUE(calls.outcomes[1].mayHaveArrived);

    // A form far larger than a server that reads nothing can hold: stopped
    // before it went, it was not sent.
    std::uint16_t port = 0;
    // Nothing accepts or reads on this socket. The port goes in as 0 and comes back as the one the
    // system picked.
    int deaf = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(deaf, 0);
    // 64 << 20 is 67108864 bytes, too much for the socket buffers, so the sender cannot have
    // handed over the whole form whenever the stop reaches it.
    const TSenderId big = TRvWebThread::Create("http://127.0.0.1:" + std::to_string(port) + "/form",
                                               Body(std::string(64 << 20, 'f')), nullptr, calls.completion(), true);
    StopSender(big);
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(calls.outcomes.size(), 3u);
    EXPECT_EQ(calls.outcomes[2].error, "Sending was stopped");
    EXPECT_FALSE(calls.outcomes[2].mayHaveArrived);
    net::CloseSocket(deaf);
    EXPECT_TRUE(responder.boxes.empty());
}

TEST_F(SenderThreads, MailCompletionGetsTheReplyCodeWhateverTheOutcome) {
    SmtpServer good, refusing({"--refuse-mail"});
    Calls calls;
    SetSmtpPort(static_cast<std::uint16_t>(good.port()));
    // In SMTP a line holding a single dot ends the message, so this body would be cut after a=1 if
    // it were sent as it stands.
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1", "Order", "a=1\r\n.\r\nb=2", 1252, nullptr,
                          calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    // The port is changed only after the first sender has ended, so the first mail cannot go to
    // the refusing server.
    SetSmtpPort(static_cast<std::uint16_t>(refusing.port()));
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1", "Order", "a=1", 1252, nullptr,
                          calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(calls.outcomes.size(), 2u);
    EXPECT_EQ(calls.outcomes[0].code, 250);
    EXPECT_TRUE(calls.outcomes[0].error.empty());
    EXPECT_EQ(calls.outcomes[1].code, 550);
    EXPECT_EQ(calls.outcomes[1].error, "The mail server answered MAIL FROM with \"550 Sender refused by the test\"");
    ASSERT_EQ(good.Entries("data").size(), 1u);
    // The body goes quoted-printable, so a line of one dot comes back as it was.
    EXPECT_NE(good.Entries("data")[0].find("\r\n\r\na=3D1\r\n=2E\r\nb=3D2\r\n"), std::string::npos);
    // rfind with position 0 matches at the start only, so this tests that the decoded mail begins
    // with the original lines.
    EXPECT_EQ(good.Decoded()[0].rfind("a=1\r\n.\r\nb=2\r\n", 0), 0u);
    EXPECT_TRUE(responder.boxes.empty());
}

// Spaces around the text are dropped, and brackets separate an IPv6 address from its port. 65536
// is one more than 16 bits hold and would wrap to 0 if it were merely converted, so it has to be
// refused like 0 itself.
TEST(MailServer, AHostMayNameItsPort) {
    const struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;  // 25 when none is given
    } cases[] = {
        {"smtp.example.com", true, "smtp.example.com", 25},
        {" smtp.example.com:587 ", true, "smtp.example.com", 587},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"[::1]:2525", true, "::1", 2525},
        {"[::1]", true, "::1", 25},
        {"::1", true, "::1", 25},  // more than one colon: an address, no port
        {"smtp.example.com:", false, "", 0},
        {"smtp.example.com:smtp", false, "", 0},
        {"smtp.example.com:0", false, "", 0},
        {"smtp.example.com:65536", false, "", 0},
        {"smtp.example.com:-25", false, "", 0},
        {":25", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker shows that a refused text leaves the host untouched. The port starts at 25
        // because the function keeps the caller's value when the text names none: "[::1]" gives
        // 25, "[::1]:2525" gives 2525.
        std::string host = "unchanged", error;
        std::uint16_t port = 25;
        EXPECT_EQ(SplitMailServer(c.text, host, port, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(host, "unchanged");
            EXPECT_FALSE(error.empty());
        }
    }
}

// The port given with the server is the one the mail goes to; a port that
// cannot be used fails the sending with the reason.
TEST_F(SenderThreads, MailGoesToThePortGivenWithTheServer) {
    SmtpServer server;
    // The general port is not the test server's, so the one mail that arrives there must have used
    // the port in the server text.
    SetSmtpPort(25);
    Calls calls;
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1:" + std::to_string(server.port()), "Order",
                          "a=1", 1252, nullptr, calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1:x", "Order", "a=1", 1252, nullptr,
                          calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(calls.outcomes.size(), 2u);
    EXPECT_EQ(calls.outcomes[0].error, "");
    EXPECT_EQ(calls.outcomes[0].code, 250);
    EXPECT_EQ(server.Entries("data").size(), 1u);
    EXPECT_EQ(calls.outcomes[1].error,
              "The port of the outgoing mail server \"127.0.0.1:x\" is no number from 1 to 65535.");
}

TEST_F(SenderThreads, NoCompletionReachesAReceiverThatIsGone) {
    SmtpServer server;
    SetSmtpPort(static_cast<std::uint16_t>(server.port()));
    Calls calls;
    // The receiver ties the completion to an object's lifetime; where other tests pass nullptr,
    // the completion has no such tie.
    auto receiver = std::make_unique<QObject>();
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1", "Order", "a=1", 1252, receiver.get(),
                          calls.completion());
    // Destroyed before any events are pumped, so even a sender that has already finished cannot
    // have delivered its completion yet.
    receiver.reset();
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_TRUE(calls.outcomes.empty());
    // The loss of the receiver drops the report, not the mail: the sending still runs to its end.
    EXPECT_EQ(server.Entries("data").size(), 1u);
}

TEST_F(SenderThreads, ASilentServerTimesOutAndStopEndsAWaitAtOnce) {
    // A listener that never accepts: the connection opens, nothing is said.
    std::uint16_t port = 0;
    // The system completes the connection from the listen queue, so the sender gets past
    // connecting and waits for a greeting that never comes.
    int silent = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(silent, 0);
    SetSmtpPort(port);
    Calls calls;
    SetSenderTimeout(300);
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1", "Order", "a=1", 1252, nullptr,
                          calls.completion());
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(calls.outcomes.size(), 1u);
    // No reply was ever read, so the code is -1 and not an SMTP number; the 300 ms timeout is told
    // as 0.3 s.
    EXPECT_EQ(calls.outcomes[0].code, -1);
    EXPECT_EQ(calls.outcomes[0].error, "No answer from the mail server in 0.3 s");

    // At exit a sender in a long wait is stopped and joined; its completion
    // is dropped.
    SetSenderTimeout(600000);
    TRvMailThread::Create("me@example.com", "shop@example.com", "127.0.0.1", "Order", "a=1", 1252, nullptr,
                          calls.completion());
    TRvWebThread::Create("http://127.0.0.1:" + std::to_string(port) + "/x", Body("a=1"), nullptr, calls.completion());
    // Gives both senders time to reach their waits, so the stop has to interrupt a wait and not
    // just a start.
    QThread::msleep(100);
    EXPECT_EQ(RunningSenderThreads(), 2u);
    StopSenderThreads();
    // Zero without any pumping in between shows that StopSenderThreads returns only after the
    // threads have ended.
    EXPECT_EQ(RunningSenderThreads(), 0u);
    // Lets a completion that was queued by mistake arrive; the count must stay at the 1 from the
    // timeout above.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.outcomes.size(), 1u);
    EXPECT_TRUE(responder.boxes.empty());
    net::CloseSocket(silent);
}

// An interface counts when it is up, running, has an address and is not loopback; lacking one of
// these, as eth0 without carrier does, it gives no connection. Dial-up interfaces count for both
// answers. wwan0 is dial-up with pointToPoint false, so that flag alone does not decide.
TEST(OnLine, ByLanAndByDialUpOnTheInterfaceList) {
    auto iface = [](const char* name, bool up, bool running, bool loopback, bool p2p, bool address) {
        net::TNetInterface i;
        i.name = name;
        i.up = up;
        i.running = running;
        i.loopback = loopback;
        i.pointToPoint = p2p;
        i.hasAddress = address;
        return i;
    };
    const net::TNetInterface lo = iface("lo", true, true, true, false, true);
    struct Case {
        const char* name;
        std::vector<net::TNetInterface> list;
        bool lan, dialUp;
    } cases[] = {
        {"nothing", {}, false, false},
        {"lo only", {lo}, false, false},
        {"eth0 up", {lo, iface("eth0", true, true, false, false, true)}, true, false},
        {"eth0 no carrier", {lo, iface("eth0", true, false, false, false, true)}, false, false},
        {"eth0 without address", {lo, iface("eth0", true, true, false, false, false)}, false, false},
        {"ppp0", {lo, iface("ppp0", true, true, false, true, true)}, true, true},
        {"ppp0 down", {lo, iface("ppp0", false, false, false, true, true)}, false, false},
        {"wwan0", {lo, iface("wwan0", true, true, false, false, true)}, true, true},
    };
    for (const Case& c : cases) {
        // The lister refers to the current case, so it is valid for this pass only; the next pass
        // replaces it.
        SetInterfaceLister([&c] { return c.list; });
        EXPECT_EQ(IsOnlineByLan(), c.lan) << c.name;
        EXPECT_EQ(IsOnlineByDialUp(), c.dialUp) << c.name;
    }
    // Removes the last lister, whose case no longer exists once the test returns.
    SetInterfaceLister({});
}

}  // namespace
