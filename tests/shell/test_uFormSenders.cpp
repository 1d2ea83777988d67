// Forms of a page read in the main window's reader mode, sent as a reader
// sends them: the POST form reaches a web server and its answer is told from
// the GUI thread; the mail form asks for the e-mail settings the first time
// and reaches a mail server.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWform.h"
#include "editor/widgets/uOKWbutton.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "platform/Sockets.h"
#include "platform/widgets/QtMessageResponder.h"
#include "publish/uRvThreads.h"
#include "publish/widgets/uSendProgress.h"
#include "shell/u3email.h"
#include "shell/uFormSenders.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/publish/TestServers.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Every box the senders cause must come from the GUI thread.
class GuiThreadCheck : public IMessageResponder {
public:
    explicit GuiThreadCheck(IMessageResponder& next) : next_(next) {}
    int Answer(const MessageRequest& request) override {
        EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread()) << request.text;
        return next_.Answer(request);
    }

private:
    IMessageResponder& next_;
};

bool PumpUntilSendersEnd() {
    QElapsedTimer t;
    t.start();
    while (RunningSenderThreads() > 0 && t.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QApplication::processEvents();
    return RunningSenderThreads() == 0;
}

class FormSenders : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();
        testkit::MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        InstallFormSenders();
        SetMessageResponder(&guiCheck);
        SetSenderTimeout(20000);
    }
    void TearDown() override {
        StopSenderThreads();
        SetModalRunner({});
        SetSmtpPort(25);
        SetSenderTimeout(60000);
        testkit::MainWindowFixture::TearDown();
    }

    TOKWoggetto* Add(TOggettiHel kind, std::uint8_t status, const std::function<void(TOKWoggetto&)>& fill) {
        auto o = std::make_unique<TOKWoggetto>();
        o->SetKind(kind);
        o->SetHypertext(&form->mainOKWset());
        o->Release();
        o->InitNew();
        o->SetStatus(status);
        if (kind == inputStat)
            for (std::size_t at = rec::field::Columns::offset; at <= rec::field::Multiple::offset; ++at)
                o->Rec().SetByte(at, 0);
        fill(*o);
        TOKWoggetto* r = o.release();
        r->Register(-1);
        return r;
    }
    static std::string Tag(const TOKWoggetto* o) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "<$%08X>", unsigned(o->GetId()));
        return tag;
    }
    // A form start (method, action), a text field `name` holding `value`,
    // a checked box "newsletter" of value "on" and a submit button.
    std::string FormTags(TFormMethod method, const std::string& action, const std::string& name,
                         const std::string& value, TOKWoggetto*& button) {
        TOKWoggetto* start = Add(inizioForm, 1, [&](TOKWoggetto& o) {
            o.Rec().Set<rec::form::Method>(method);
            o.Rec().SetStr<rec::form::Action>(action);
        });
        TOKWoggetto* field = Add(inputStat, 1, [&](TOKWoggetto& o) {
            o.Rec().SetStr<rec::field::Name>(name);
            o.Rec().SetStr<rec::field::Value>("");
        });
        typed.emplace_back(field, value);
        TOKWoggetto* box = Add(inputStat, status::field::Check, [](TOKWoggetto& o) {
            o.Rec().SetStr<rec::field::Name>("newsletter");
            o.Rec().SetStr<rec::field::Value>("on");
            o.Rec().Set<rec::field::Checked>(1);
        });
        button = Add(bottoneCGI, 1, [](TOKWoggetto& o) {
            o.Rec().Set<rec::button::Image>(-1);
            o.Rec().Set<rec::button::Link>(-1);
            o.Rec().SetStr<rec::button::Name>("");
            o.Rec().SetStr<rec::button::Caption>("Send");
        });
        return Tag(start) + Tag(field) + Tag(box) + Tag(button);
    }
    // The fixture page with both forms, shown in reader mode.
    void ShowPage(const std::string& postUrl, const std::string& mailValue = "line1") {
        TOKWset& set = form->mainOKWset();
        set.OKWFileName = data.path().toStdString() + "/name.okw";
        const std::string post = FormTags(status::form::Post, postUrl, "a", "x y", postButton);
        const std::string mail = FormTags(status::form::Mail, "shop@example.com", "b", mailValue, mailButton);
        const std::int32_t page = testkit::AddPage(set, "<Z S0 >" + post + "<Z S0 >" + mail)->Index();
        form->Action("EditButton")->trigger();  // reader mode
        form->FrameSet()->SetMainPageNumber(page);
        QApplication::processEvents();
        // The reader types into the fields.
        for (const auto& [field, text] : typed)
            for (auto* edit : form->FrameSet()->findChildren<TZadEdit*>())
                if (edit->Object() && edit->Object()->GetId() == field->GetId()) {
                    edit->Inner()->setFocus();
                    // Letters beyond ASCII come as key events with their text.
                    for (const QChar c : QString::fromStdString(text))
                        QTest::sendKeyEvent(QTest::Click, edit->Inner(), Qt::Key_unknown, QString(c), Qt::NoModifier);
                }
    }
    void Click(TOKWoggetto* button) {
        // The page shows its own controls of the objects: found by id.
        TZadButton* visual = nullptr;
        for (auto* b : form->FrameSet()->findChildren<TZadButton*>())
            if (b->Object() && b->Object()->GetId() == button->GetId()) visual = b;
        ASSERT_NE(visual, nullptr);
        ASSERT_TRUE(visual->ReadOnly());
        QTest::mouseClick(visual->Inner(), Qt::LeftButton);
    }

    GuiThreadCheck guiCheck{responder};
    std::vector<std::pair<TOKWoggetto*, std::string>> typed;
    TOKWoggetto* postButton = nullptr;
    TOKWoggetto* mailButton = nullptr;
};

TEST_F(FormSenders, APostedFormReachesTheServerAndItsAnswerIsShown) {
    testkit::HttpServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url = server.url("/cgi-bin/form");
    ShowPage(url);

    // "No" to the question sends nothing.
    responder.answers = {idNo};
    Click(postButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_TRUE(server.Requests().empty());

    responder.messages.clear();
    responder.answers = {idYes};
    Click(postButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "POST /cgi-bin/form HTTP/1.0");
    EXPECT_EQ(requests[0].substr(requests[0].find("\r\n\r\n") + 4), "a=x%20y\r\nnewsletter=on\r\n");
    ASSERT_EQ(responder.messages.size(), 2u);  // the question, then the answer
    EXPECT_EQ(responder.messages[1], url + " [200]");
}

// A server that answers with an error status has refused the form: that is
// an error, not an information.
TEST_F(FormSenders, AnErrorStatusIsTheServerRefusingTheForm) {
    testkit::HttpServer server;
    ASSERT_NE(server.port(), 0);
    const std::string failing = server.url("/fail");
    ShowPage(failing);
    std::vector<MessageKind> kinds;
    struct Kinds : IMessageResponder {
        IMessageResponder& next;
        std::vector<MessageKind>& kinds;
        Kinds(IMessageResponder& n, std::vector<MessageKind>& k) : next(n), kinds(k) {}
        int Answer(const MessageRequest& request) override {
            kinds.push_back(request.kind);
            return next.Answer(request);
        }
    } recording(guiCheck, kinds);
    SetMessageResponder(&recording);
    responder.answers = {idYes};
    Click(postButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    SetMessageResponder(&guiCheck);
    ASSERT_EQ(server.Requests().size(), 1u);
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[1], "The server refused the form: " + failing + " answered with status 500.");
    EXPECT_EQ(kinds[1], MessageKind::Error);
}

// A server that does not answer is told as such, never as a status.
TEST_F(FormSenders, NoAnswerIsAnErrorNotAStatus) {
    testkit::HttpServer server;
    ASSERT_NE(server.port(), 0);
    const std::string silent = server.url("/nothing");
    ShowPage(silent);
    responder.answers = {idYes};
    Click(postButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(responder.messages.size(), 2u);
    // It closed after taking the whole form: it may have acted on it.
    EXPECT_EQ(responder.messages[1], silent +
                                         " [The server 127.0.0.1 closed the connection without an answer] The whole "
                                         "form had gone to the server: it may have received it, and sending it again "
                                         "may send it twice.");
}

// No server takes the connection: the form never went, and the box does not
// say that it may have.
TEST_F(FormSenders, AFormThatNeverWentIsNotSaidToHaveArrived) {
    std::uint16_t port = 0;
    int closed = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(closed, 0);
    net::CloseSocket(closed);
    const std::string nobody = "http://127.0.0.1:" + std::to_string(port) + "/form";
    ShowPage(nobody);
    responder.answers = {idYes};
    Click(postButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[1].rfind(nobody + " [", 0), 0u) << responder.messages[1];
    EXPECT_EQ(responder.messages[1].find("may have received"), std::string::npos) << responder.messages[1];
}

// While the form is on its way a window says so, and its Stop ends the
// sending, which is told.
TEST_F(FormSenders, SendingShowsAWindowWhoseStopEndsIt) {
    testkit::HttpServer server;
    ASSERT_NE(server.port(), 0);
    const std::string slow = server.url("/slow");
    ShowPage(slow);
    responder.answers = {idYes};
    Click(postButton);
    TFSendProgress* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TFSendProgress*>(w); p && p->isVisible()) progress = p;
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->Ltext->text().toStdString(), "Sending the form to " + slow + "...");
    QPointer<TFSendProgress> watched(progress);
    // The server has the whole form when the reader stops: it may have
    // taken it, and the box says so.
    testkit::WaitUntil([&] { return !server.Requests().empty(); });
    progress->BStop->click();
    testkit::WaitUntil([&] { return !watched && RunningSenderThreads() == 0; });
    EXPECT_TRUE(watched.isNull());
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[1], slow +
                                         " [Sending was stopped after the whole form had gone to the server: it may "
                                         "have received it, and sending it again may send it twice]");
}

TEST_F(FormSenders, AMailFormAsksForTheSettingsOnceAndTheMailArrives) {
    testkit::SmtpServer server;
    ASSERT_NE(server.port(), 0);
    SetSmtpPort(static_cast<std::uint16_t>(server.port()));
    WriteOptionString("email1", "");
    ShowPage("http://127.0.0.1:1/unused");

    // The settings closed without "Ok": nothing stored, nothing sent.
    int asked = 0;
    SetModalRunner([&asked](QDialog& d) {
        ++asked;
        EXPECT_NE(dynamic_cast<TFemail*>(&d), nullptr);
        return int(QDialog::Rejected);
    });
    responder.answers = {idYes};
    Click(mailButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(server.Log().empty());
    ASSERT_FALSE(responder.messages.empty());
    EXPECT_EQ(responder.messages.back().rfind("The form was not sent", 0), 0u) << responder.messages.back();

    // Filled in: stored, and the next mail does not ask again.
    asked = 0;
    SetModalRunner([&asked](QDialog& d) {
        ++asked;
        auto* dialog = dynamic_cast<TFemail*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->Email->setText("reader@example.com");
        dialog->Esmtp->setText("127.0.0.1");
        dialog->BOkClick();
        return dialog->result();
    });
    responder.messages.clear();
    responder.answers = {idYes, idYes};
    Click(mailButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    Click(mailButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadOptionString("email1"), "reader@example.com");
    const std::vector<std::string> mails = server.Entries("data");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_NE(mails[0].find("\r\nSubject: Email from: (name.okw)\r\n"), std::string::npos) << mails[0];
    // Each field on a line of its own.
    EXPECT_EQ(server.Decoded()[0].rfind("b=line1\r\nnewsletter=on\r\n", 0), 0u) << mails[0];
    EXPECT_EQ(server.Entries("mail"), (std::vector<std::string>{"reader@example.com", "reader@example.com"}));
    EXPECT_EQ(server.Entries("rcpt"), (std::vector<std::string>{"shop@example.com", "shop@example.com"}));
    EXPECT_EQ(responder.messages.size(), 2u);  // the two questions, no failure
}

// What the reader typed comes back from the received mail: the message
// names its character set and escapes "%" like the other escapes, and a
// letter the document's character set has not is told before it goes.
TEST_F(FormSenders, AMailedFormDecodesBackToWhatWasTyped) {
    testkit::SmtpServer server;
    ASSERT_NE(server.port(), 0);
    SetSmtpPort(static_cast<std::uint16_t>(server.port()));
    WriteOptionString("email1", "reader@example.com");
    WriteOptionString("smtp1", "127.0.0.1");
    const std::string typed = "50%0d off = caf\u00E9 & \u0142\u00F3d\u017A";  // the last two letters are not in 1252
    ShowPage("http://127.0.0.1:1/unused", typed);
    responder.answers = {idYes};
    Click(mailButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("2 characters typed into the form are not in the document's character set "
                                         "and go as \"?\"."),
              std::string::npos)
        << responder.messages[0];
    const std::vector<std::string> texts = server.Decoded();
    ASSERT_EQ(texts.size(), 1u);
    const std::string first = texts[0].substr(0, texts[0].find("\r\n"));
    ASSERT_EQ(first.substr(0, 2), "b=");
    const QByteArray value = QByteArray::fromPercentEncoding(QByteArray::fromStdString(first.substr(2)));
    EXPECT_EQ(value.toStdString(), "50%0d off = caf\u00E9 & ?\u00F3d?");
    EXPECT_NE(server.Entries("data")[0].find("\r\nContent-Type: text/plain; charset=windows-1252\r\n"),
              std::string::npos);
}

// The settings take the server's port after a colon; one that cannot be
// used is said at once and nothing is stored.
TEST_F(FormSenders, TheMailSettingsTakeAPortWithTheServer) {
    testkit::SmtpServer server;
    ASSERT_NE(server.port(), 0);
    WriteOptionString("email1", "reader@example.com");
    WriteOptionString("smtp1", "mail.example.com");
    {
        TFemail dialog(nullptr);
        dialog.Esmtp->setText("127.0.0.1:mail");
        dialog.BOkClick();
        EXPECT_NE(dialog.result(), int(QDialog::Accepted));
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_EQ(responder.messages[0],
                  "The port of the outgoing mail server \"127.0.0.1:mail\" is no number from 1 to 65535.");
        EXPECT_EQ(ReadOptionString("smtp1"), "mail.example.com");

        dialog.Esmtp->setText("127.0.0.1:" + QString::number(server.port()));
        dialog.Email->setText("reader@example.com");
        dialog.BOkClick();
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    }
    // The mail reaches the server on that port (the default port stays 25).
    ShowPage("http://127.0.0.1:1/unused");
    responder.messages.clear();
    responder.answers = {idYes};
    Click(mailButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(responder.messages.size(), 1u);  // the question only
    EXPECT_EQ(server.Entries("rcpt"), std::vector<std::string>{"shop@example.com"});
}

TEST_F(FormSenders, AMailThatFailsSaysSo) {
    testkit::SmtpServer server({"--refuse-mail"});
    SetSmtpPort(static_cast<std::uint16_t>(server.port()));
    WriteOptionString("email1", "reader@example.com");
    WriteOptionString("smtp1", "127.0.0.1");
    ShowPage("http://127.0.0.1:1/unused");
    SetModalRunner([](QDialog&) {
        ADD_FAILURE() << "the settings are there";
        return int(QDialog::Rejected);
    });
    responder.answers = {idYes};
    Click(mailButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[1],
              "The form could not be sent by e-mail to shop@example.com [The mail server answered MAIL FROM with "
              "\"550 Sender refused by the test\"]");
}

// The outcome of a form is told in a box that stays on screen until it is
// answered, though the "Sending" window that was on top when the sender
// ended goes meanwhile: a refusal, a time-out and a Stop, posted or mailed.
// The boxes are the program's own; only the user's click is the test's.
TEST_F(FormSenders, TheOutcomeStaysUntilAnsweredWhenTheSendingWindowGoes) {
    class OnScreen : public QtMessageResponder {
    public:
        std::vector<std::string> told;  // each outcome box, as it stood when answered
        int lost = 0;                   // boxes that went before an answer

    protected:
        void Run(QMessageBox& box) override {
            if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
                yes->click();  // "send the form?"
                return;
            }
            QPointer<QMessageBox> alive(&box);
            // The user reads the box once the sending window has gone.
            QTimer reader;
            QObject::connect(&reader, &QTimer::timeout, [this, alive] {
                if (!alive) return;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<TFSendProgress*>(w)) return;
                told.push_back((alive->isVisible() ? "" : "hidden: ") + alive->text().toStdString());
                alive->button(QMessageBox::Ok)->click();
            });
            reader.start(5);
            QtMessageResponder::Run(box);
            if (!alive) ++lost;
        }
    };
    enum Step { Refuse, Silence, Stop };
    struct Case {
        const char* name;
        bool mail;
        Step step;
        std::string outcome;
    };
    WriteOptionString("email1", "reader@example.com");
    WriteOptionString("smtp1", "127.0.0.1");
    SetSenderTimeout(2000);
    const Case cases[] = {
        {"a post refused", false, Refuse, "The server refused the form: URL answered with status 500."},
        // The server has the whole form, though it does not answer.
        {"a post that times out", false, Silence,
         "URL [No answer from the server 127.0.0.1 in 2 s] The whole form had gone to the server: it may have "
         "received it, and sending it again may send it twice."},
        {"a post stopped once the server had it", false, Stop,
         "URL [Sending was stopped after the whole form had gone to the ser"
         "ver: it may have received it, and sending it again may send it twice]"},
        {"a mail refused", true, Refuse,
         "The form could not be sent by e-mail to shop@example.com [The mail server answered its greeting with "
         "\"554 Broken\"]"},
        {"a mail that times out", true, Silence,
         "The form could not be sent by e-mail to shop@example.com [No answer from the mail server in 2 s]"},
    };
    std::uint16_t port = 0;
    int listener = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(listener, 0);
    ::listen(listener, 8);
    SetSmtpPort(port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/form";
    ShowPage(url);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnScreen screen;
        SetMessageResponder(&screen);
        Click(c.mail ? mailButton : postButton);
        TFSendProgress* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFSendProgress*>(w); p && p->isVisible()) progress = p;
        ASSERT_NE(progress, nullptr);
        // The window the user has on top when the outcome comes.
        progress->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(progress));
        int error = 0;
        int peer = net::AcceptStream(listener, {0, nullptr}, &error);
        ASSERT_GE(peer, 0) << net::ErrorText(error);
        if (c.step == Refuse) {
            const std::string answer = c.mail ? "554 Broken\r\n" : "HTTP/1.0 500 Broken\r\n\r\n";
            ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(peer, SHUT_WR);
        } else if (c.step == Stop) {
            // The whole request, as the server takes it, before the stop.
            std::string got;
            for (;;) {
                const std::size_t end = got.find("\r\n\r\n");
                const std::size_t length = got.find("Content-Length: ");
                if (end != std::string::npos && length != std::string::npos &&
                    got.size() >= end + 4 + std::stoul(got.substr(length + 16)))
                    break;
                char buffer[4096];
                const long n = net::ReceiveSome(peer, buffer, sizeof buffer, {0, nullptr}, &error);
                ASSERT_GT(n, 0) << net::ErrorText(error);
                got.append(buffer, static_cast<std::size_t>(n));
            }
            progress->BStop->click();
        }
        testkit::WaitUntil([] { return RunningSenderThreads() == 0; });
        testkit::WaitUntil([&] { return !screen.told.empty() || screen.lost > 0; });
        SetMessageResponder(&guiCheck);
        net::CloseSocket(peer);
        std::string outcome = c.outcome;
        if (const std::size_t at = outcome.find("URL"); at != std::string::npos) outcome.replace(at, 3, url);
        EXPECT_EQ(screen.lost, 0);
        EXPECT_EQ(screen.told, std::vector<std::string>{outcome});
    }
    net::CloseSocket(listener);
}

}  // namespace
}  // namespace tavora
