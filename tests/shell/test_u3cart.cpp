// The readers' shopping cart: rows by product code, the order text the shop
// gets, sending it by mail and to a web address (asked first, failures told),
// printing a long cart, the printer window's Cancel (nothing printed) and the
// question before the cart is emptied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/uPageSetup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "platform/Tls.h"
#include "publish/uCartOrder.h"
#include "publish/uRvThreads.h"
#include "publish/widgets/uSendProgress.h"
#include "shell/u3cart.h"
#include "shell/u3email.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/publish/TestServers.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

// Exercises the cart window from cart link to delivered order: links become rows, rows and the
// reader's fields become the order text, and that text goes out by mail, to a web address or to a
// printer. The fixture builds links in the main window's hypertext, and following one opens or
// updates the window that CartWindow() returns. Questions and messages go to a scripted responder,
// whose answers are set before an action and whose messages are read after it. Sending runs on
// threads of its own, so a test has to wait for them before it reads the outcome. Ports, timeouts
// and hooks outlive a test unless they are put back.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Serves events while it waits, so that the window can react to what the sender threads report.
// The limit of 30 seconds is longer than the 20 second sender timeout set by the fixture, so a
// stalled sending can time out by itself first. The result is false if a thread still runs at the
// end.
bool PumpUntilSendersEnd() {
    QElapsedTimer t;
    t.start();
    while (RunningSenderThreads() > 0 && t.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // A last round after the count reached zero, for events the last thread posted just before it
    // ended.
    QApplication::processEvents();
    return RunningSenderThreads() == 0;
}

// One product as a cart link carries it. The price is text, so that a case can also offer
// something that is no number. The pointers are only borrowed and must stay valid while Link
// copies them into the link's data.
struct Item {
    const char* code;
    const char* price;
    const char* currency;
    const char* description;
};

class Cart : public testkit::MainWindowFixture {
protected:
    // The base class comes first, because Set() reaches the hypertext through the main window it
    // prepares.
    void SetUp() override {
        testkit::MainWindowFixture::SetUp();
        // Fixes the decimal sign, so that prices read the same under any system locale: "1.5" is a
        // number here and "1,5" is not.
        SetCartDecimalPoint('.');
        SetSenderTimeout(20000);
        // The name reaches the mail: the subject of a sent order ends in "(Shop.okw)".
        Set().OKWFileName = data.path().toStdString() + "/Shop.okw";
    }
    // The sender threads are stopped before the cart window goes, so none is left to report to a
    // deleted window. The settings changed here are shared by the whole program and would
    // otherwise carry over into the next test. The base class comes last, since the cart belongs
    // to its main window's hypertext.
    void TearDown() override {
        StopSenderThreads();
        delete CartWindow();
        SetModalRunner({});
        SetSmtpPort(25);
        SetSenderTimeout(60000);
        net::SetTlsTrustFile("");
        SetCartDecimalPoint(0);
        testkit::MainWindowFixture::TearDown();
    }
    TOKWset& Set() { return form->mainOKWset(); }
    // Puts a cart link into the hypertext without following it. Its data block holds four lines,
    // each ended by CR LF: code, price, currency and description, for example "pen", "0.99", "USD"
    // and "Blue pen".
    TOKWoggetto* Link(const Item& item) {
        auto* link = testkit::Add(Set(), speclink, "cart");
        link->Rec().Set<rec::slink::Action>(status::slink::CartItem);
        link->Rec().Set<rec::slink::Anchor>(-1);
        link->SetMainBlock(std::make_unique<TMemoryStream>(std::string(item.code) + "\r\n" + item.price + "\r\n" +
                                                           item.currency + "\r\n" + item.description + "\r\n"));
        return link;
    }
    // A click on the item's cart link, as the reader follows it.
    TFCart& Add(const Item& item) {
        // Each call makes a new link, so two calls with one code show that rows are matched by
        // code and not by link. The returned reference stays good only until the cart window is
        // deleted, and a cart must exist after the click.
        form->FollowSpecialLink(Link(item));
        QApplication::processEvents();
        return *CartWindow();
    }
    TFCart& Fill(TFCart& cart) {
        cart.Ename->setText("Ann Lee");
        cart.Eaddress->setText("1 Main St");
        cart.Email->setText("ann@example.com");
        cart.Ephone->setText("555 0100");
        cart.Eremarks->setText("ring twice");
        cart.NoteMemo->setPlainText("first line\nsecond line");
        return cart;
    }
    // The golden file's cart.
    TFCart& GoldenCart() {
        Set().SetSiteOption("cartCustom", "Tax ID\r\n");
        // The first and third item differ in the case of the code and in the spelling of the
        // price, yet share a row: quantity 2 at 12.50 gives EUR 25.00. The pen makes the second
        // row.
        Add({"Book-7", "12.5", "EUR", "Red book"});
        Add({"pen", "0.99", "USD", "Blue pen"});
        TFCart& cart = Add({"BOOK-7", "12.50", "EUR", "Red book, 2nd ed."});
        // An ASSERT cannot be used here, because it returns without a value and this method
        // returns a reference. The check is therefore repeated as a condition before the field is
        // touched.
        EXPECT_EQ(cart.CustomFields().size(), 1u);
        if (!cart.CustomFields().empty()) cart.CustomFields()[0].second->setText("IT 123");
        return Fill(cart);
    }
    // The file is opened without text mode, so its CR LF line ends are compared byte for byte with
    // the order text. If it cannot be opened, the result is empty and the failure has already been
    // recorded.
    static std::string Golden() {
        QFile f(QDir::cleanPath(QStringLiteral(TAVORA_TEST_DATA "/../golden/cart/order.txt")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().toStdString();
    }
    // Looks for the exact text anywhere in the collected messages, while LastMessage gives only
    // the newest one, or an empty string when nothing was said.
    bool Said(const std::string& text) const {
        for (const std::string& m : responder.messages)
            if (m == text) return true;
        return false;
    }
    std::string LastMessage() const { return responder.messages.empty() ? std::string() : responder.messages.back(); }
    // A port nobody listens on any more.
    static int DeadPort() {
        // The server takes a free port and gives it up when it is destroyed on return. The number
        // is read before that, and a later connection to it is refused.
        testkit::HttpServer gone;
        return gone.port();
    }
};

TEST_F(Cart, OrderTextOfACartEqualsTheGoldenFile) {
    TFCart& cart = GoldenCart();
    ASSERT_EQ(cart.Rows().size(), 2u);
    EXPECT_EQ(cart.OrderText(), Golden());
    // The window shows the latest link's data on the first row.
    EXPECT_EQ(cart.Rows()[0]->Ldesc->text(), "Red book, 2nd ed.");
    EXPECT_EQ(cart.Rows()[0]->Equant->text(), "2");
    EXPECT_EQ(cart.Rows()[0]->Ltot->text(), "EUR 25.00");
    testkit::KeepPicture(cart, "cart.png");
}

TEST_F(Cart, RowsTotalsAndRejectedItems) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<std::pair<std::string, int>> rows;  // code shown, quantity
        const char* total;
        int errors;
    };
    // In the first case the later link replaces code and price, so two pieces at 2 make 4.00. In
    // the third, 2 x 1 + 2 + 3 gives 7.00: amounts are added without conversion, and the label
    // takes EUR because row "a" was touched last. In the fourth, both "ten" and "1,5" are turned
    // away, which leaves one piece at 1.50 and two messages.
    const Case cases[] = {
        {"same code in another case is one row",
         {{"ab", "1", "$", "a"}, {"AB", "2", "$", "b"}},
         {{"AB", 2}},
         "$ 4.00",
         0},
        {"rows keep their first number",
         {{"x", "1", "$", "x"}, {"y", "1", "$", "y"}, {"X", "1", "$", "x"}},
         {{"X", 2}, {"y", 1}},
         "$ 3.00",
         0},
        {"total in the currency of the row added last",
         {{"a", "1", "EUR", "a"}, {"b", "2", "USD", "b"}, {"c", "3", "GBP", "c"}, {"a", "1", "EUR", "a"}},
         {{"a", 2}, {"b", 1}, {"c", 1}},
         "EUR 7.00",
         0},
        {"a price that is no number keeps the item out and the cart as it was",
         {{"a", "1.5", "$", "a"}, {"b", "ten", "$", "b"}, {"a", "1,5", "$", "a"}},
         {{"a", 1}},
         "$ 1.50",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one responder, so old messages must go before the errors of this case
        // are counted.
        responder.messages.clear();
        TFCart* cart = nullptr;
        for (const Item& item : c.items) cart = &Add(item);
        ASSERT_NE(cart, nullptr);
        ASSERT_EQ(cart->Rows().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(cart->Rows()[i]->Code, c.rows[i].first);
            EXPECT_EQ(cart->Rows()[i]->GetQuantity(), c.rows[i].second);
            // Row numbers start at 1, one above the index.
            EXPECT_EQ(cart->Rows()[i]->Number, int(i) + 1);
        }
        EXPECT_EQ(cart->LabelTot->text().toStdString(), c.total);
        EXPECT_EQ(int(responder.messages.size()), c.errors);
        for (const std::string& m : responder.messages)
            EXPECT_EQ(m.rfind("This item cannot be added to the cart: its price", 0), 0u) << m;
        // Deleting the window skips the question that closing it would ask, and the next case
        // starts without a cart.
        delete cart;
    }
}

TEST_F(Cart, AQuantityThatIsNoNumberCountsOneAndTheSendHintFollowsTheDestination) {
    TFCart& cart = Add({"A", "2", "$", "a"});
    // No destination: nothing to send to.
    EXPECT_TRUE(cart.BSend->isHidden());
    // isHidden tells whether the control itself was hidden, whatever the state of the window
    // around it.
    EXPECT_TRUE(cart.Lsend->isHidden());
    cart.Rows()[0]->Equant->setText("x");
    // Building the order text also corrects the field: "x" counts as 1, and the 1 is written back
    // for the reader to see.
    EXPECT_NE(cart.OrderText().find("itq_A=1\r\n"), std::string::npos);
    EXPECT_EQ(cart.Rows()[0]->Equant->text(), "1");
    delete &cart;
    Set().SetSiteOption("cartemail", "mailto:shop@example.com");
    Set().SetSiteOption("cartfax", "555 0199");
    TFCart& again = Add({"A", "2", "$", "a"});
    EXPECT_FALSE(again.BSend->isHidden());
    EXPECT_EQ(again.Lsend->text(),
              "Press Send to send data by Internet (or print the form and send them to the fax number: 555 0199)");
}

// A quantity below one is refused before anything is asked, sent or
// printed; the row is named and its quantity selected for correction.
TEST_F(Cart, AQuantityBelowOneIsRefusedBeforeSendingOrPrinting) {
    Set().SetSiteOption("cartemail", "mailto:shop@example.com");
    testkit::FakePrinters printers({PdfPrinterName});
    int printerWindows = 0;
    // The runner installed below refers to local variables. A destructor removes it even when an
    // ASSERT leaves the test early, and it runs before those variables are gone.
    struct Unhook {
        ~Unhook() { SetPrinterSetupRunner(nullptr); }
    } unhook;
    // Returning false acts as Cancel, so the counter shows whether printing got as far as the
    // printer window, while nothing is printed.
    SetPrinterSetupRunner([&](TPageSetupDialog&) {
        ++printerWindows;
        return false;
    });
    // Every path that takes the quantities refuses the same way, and no sum
    // counts a refused quantity.
    struct Path {
        const char* name;
        std::function<void(TFCart&)> act;
        const char* total;
    };
    // Row 2 keeps the 3.00 it showed before the bad quantity, so A at 2 and B at 3 stay at 5.00.
    // In the last path a second piece of A is still counted: 4 + 3 = 7.00.
    const Path paths[] = {
        {"send", [](TFCart& c) { c.BSendClick(); }, "$ 5.00"},
        {"print", [](TFCart& c) { c.BPrintClick(); }, "$ 5.00"},
        {"refresh", [](TFCart& c) { c.BrefreshClick(); }, "$ 5.00"},
        {"shown again", [this](TFCart&) { ShowCart(*form, nullptr); }, "$ 5.00"},
        {"another item added",
         [this](TFCart&) {
             Add({"A", "2", "$", "a"});
         },
         "$ 7.00"},
    };
    for (const Path& path : paths) {
        for (const char* quantity : {"-2", "0"}) {
            SCOPED_TRACE(std::string(path.name) + " " + quantity);
            delete CartWindow();
            Add({"A", "2", "$", "a"});
            TFCart& cart = Fill(Add({"B", "3", "$", "b"}));
            cart.Rows()[1]->Equant->setText(quantity);
            responder.messages.clear();
            // A Yes is ready in case a question comes after all. The exact comparison of the
            // messages below would then show that question.
            responder.answers = {idYes};
            path.act(cart);
            ASSERT_EQ(CartWindow(), &cart);
            EXPECT_EQ(responder.messages, std::vector<std::string>{"The quantity in row 2 is " + std::string(quantity) +
                                                                   ": a product is ordered 1 or more times."});
            // The selection lets the reader type the right quantity straight over the refused one.
            EXPECT_EQ(cart.Rows()[1]->Equant->selectedText(), quantity);
            EXPECT_EQ(cart.Rows()[1]->Ltot->text().toStdString(), "$ 3.00");
            EXPECT_EQ(cart.LabelTot->text().toStdString(), path.total);
            EXPECT_EQ(printerWindows, 0);
        }
    }
    // The cart of the last round is still open, with the refused 0 in its second row.
    TFCart& cart = *CartWindow();
    // One is accepted: the question comes.
    cart.Rows()[1]->Equant->setText("1");
    responder.messages.clear();
    responder.answers = {idNo};
    cart.BSendClick();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("Send it?"), std::string::npos);
    cart.BPrintClick();
    // The quantity is accepted now, so printing reaches the printer window, where the runner
    // cancels.
    EXPECT_EQ(printerWindows, 1);
}

TEST_F(Cart, MailIsAskedFirstThenSentAndAFailureIsTold) {
    testkit::SmtpServer smtp;
    ASSERT_GT(smtp.port(), 0);
    SetSmtpPort(std::uint16_t(smtp.port()));
    // The scheme is written in capitals on purpose: it must be recognised in any case and must not
    // show up in the address the question names.
    Set().SetSiteOption("cartemail", "MAILTO:shop@example.com");
    TFCart& cart = GoldenCart();
    int settingsShown = 0;
    bool fillSettings = false;
    // Takes the place of running a modal window. Only the e-mail settings window is handled, and
    // any other counts as cancelled. The flag is captured by reference, so the test can switch
    // from cancelling to filling in between two sendings.
    SetModalRunner([&](QDialog& dialog) {
        auto* settings = qobject_cast<TFemail*>(&dialog);
        if (!settings) return int(QDialog::Rejected);
        ++settingsShown;
        if (!fillSettings) return int(QDialog::Rejected);
        settings->Email->setText("reader@example.com");
        settings->Esmtp->setText("127.0.0.1");
        settings->BOkClick();
        return dialog.result();
    });

    // No: nothing leaves, nothing else is asked.
    responder.answers = {idNo};
    cart.BSendClick();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0],
              "The order will be sent by e-mail to shop@example.com:\r\n\r\n" + Golden() + "\r\nSend it?");
    EXPECT_TRUE(PumpUntilSendersEnd());
    // The settings are asked for only after a Yes, so a No must leave this counter at 0.
    EXPECT_EQ(settingsShown, 0);
    EXPECT_TRUE(smtp.Entries("data").empty());
    EXPECT_FALSE(Said("Cart data sent."));

    // Yes, but the e-mail settings are cancelled: nothing goes, and the reader is told.
    responder.answers = {idYes};
    cart.BSendClick();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(LastMessage().rfind("The cart data were not sent: your e-mail address", 0), 0u) << LastMessage();
    EXPECT_TRUE(smtp.Entries("data").empty());

    // Yes: the e-mail settings first (the sender is still unknown), then the mail.
    fillSettings = true;
    responder.answers = {idYes};
    cart.BSendClick();
    // The cancelled window stored no sender, so the settings had to be shown a second time.
    EXPECT_EQ(settingsShown, 2);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(LastMessage(), "Cart data sent.");
    EXPECT_EQ(smtp.Entries("rcpt"), std::vector<std::string>{"shop@example.com"});
    EXPECT_EQ(smtp.Entries("mail"), std::vector<std::string>{"reader@example.com"});
    const std::vector<std::string> mails = smtp.Entries("data");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("ORDER: Shopping cart content. (Shop.okw)"), std::string::npos);
    // The last two characters, the final CR LF, are left out of the search, so the test does not
    // depend on how the mail ends after the order text.
    EXPECT_NE(smtp.Decoded()[0].find(Golden().substr(0, Golden().size() - 2)), std::string::npos);

    // A server that cannot be reached: the reason, never "Cart data sent.".
    responder.messages.clear();
    const int dead = DeadPort();
    SetSmtpPort(std::uint16_t(dead));
    responder.answers = {idYes};
    cart.BSendClick();
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(LastMessage().rfind("The cart data were not sent: ", 0), 0u) << LastMessage();
    // What happened and where, in the system's words.
    EXPECT_NE(LastMessage().find("Connection refused connecting to "), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find(":" + std::to_string(dead)), std::string::npos) << LastMessage();
    EXPECT_FALSE(Said("Cart data sent."));
    // The count is still 1 from the successful sending, so the failed one delivered nothing.
    EXPECT_EQ(smtp.Entries("data").size(), 1u);
}

TEST_F(Cart, WebDestinationsAreSentAndFailuresTold) {
    testkit::HttpServer web;
    testkit::HttpServer secure(true);
    ASSERT_GT(web.port(), 0);
    ASSERT_GT(secure.port(), 0);
    // The sender must trust the test server's own certificate for the https case. TearDown clears
    // the setting again.
    net::SetTlsTrustFile(secure.certificate());
    const int dead = DeadPort();
    struct Case {
        std::string destination;
        const testkit::HttpServer* server;  // where the order must arrive; nullptr: nowhere
        std::string message;                // what the reader is told (a prefix)
    };
    const std::string deadUrl = "http://127.0.0.1:" + std::to_string(dead) + "/order";
    // The schemes are written in mixed case to show that case does not matter. Messages are
    // compared as prefixes, so the dead address can stop at the opening bracket, after which the
    // system's own wording follows. Status 500 is a definite answer and counts as not sent; a
    // missing or malformed status line leaves the outcome open.
    const Case cases[] = {
        {"HTTP://127.0.0.1:" + std::to_string(web.port()) + "/order", &web, "Cart data sent."},
        {"Https://localhost:" + std::to_string(secure.port()) + "/order", &secure, "Cart data sent."},
        {web.url("/fail"), &web, "The cart data were not sent: " + web.url("/fail") + " answered with status 500."},
        {deadUrl, nullptr, "The cart data were not sent: " + deadUrl + " ["},
        // An answer that never came or is none is no status; the server had
        // the whole order all the same, so it is not told as unsent.
        {web.url("/nothing"), &web,
         "The cart data may or may not have been received: " + web.url("/nothing") +
             " [The server 127.0.0.1 closed the connection without an answer]"},
        {web.url("/badstatus"), &web,
         "The cart data may or may not have been received: " + web.url("/badstatus") +
             " [The server 127.0.0.1 did not answer with a valid status line: \"HTTP/1.1 2000000 OK\"]"},
    };
    TFCart* cart = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        Set().SetSiteOption("cartemail", c.destination);
        if (!cart)
            cart = &GoldenCart();
        else
            cart->AddItem(nullptr);
        // Each pass also adds one more pen, which makes its order text differ from the one before.
        // A request left over from an earlier pass can therefore not match the text expected now.
        cart->AddItem(Link({"pen", "0.99", "USD", "Blue pen"}));  // reads the destination again
        const std::string text = cart->OrderText();
        // The servers live through all the cases and keep their requests, so a No is checked
        // against the counts taken just before it.
        const std::size_t webBefore = web.Requests().size(), secureBefore = secure.Requests().size();
        // No first: nothing reaches any server.
        responder.messages.clear();
        responder.answers = {idNo};
        cart->BSendClick();
        ASSERT_TRUE(PumpUntilSendersEnd());
        EXPECT_EQ(responder.messages.size(), 1u);
        EXPECT_EQ(web.Requests().size(), webBefore);
        EXPECT_EQ(secure.Requests().size(), secureBefore);
        // Yes.
        responder.messages.clear();
        responder.answers = {idYes};
        cart->BSendClick();
        ASSERT_TRUE(PumpUntilSendersEnd());
        // The question is one message and the outcome is the other. A sending told twice, or not
        // told, fails here.
        ASSERT_EQ(responder.messages.size(), 2u);
        EXPECT_NE(responder.messages[0].find("sent to the web address"), std::string::npos);
        EXPECT_EQ(responder.messages[1].rfind(c.message, 0), 0u) << responder.messages[1];
        if (c.server) {
            const std::vector<std::string> requests = c.server->Requests();
            ASSERT_FALSE(requests.empty());
            const std::string& request = requests.back();
            EXPECT_EQ(request.rfind("POST /", 0), 0u);
            // The order is the body, so it must be the very end of the request, unchanged. This
            // also holds for the cases that report a failure, since the server records the request
            // before its answer matters.
            EXPECT_EQ(request.substr(request.size() - text.size()), text);
        }
    }
}

// The order counts as sent only once the mail server has taken it.
TEST_F(Cart, AMailServerThatDoesNotTakeTheOrderIsToldWithItsReply) {
    Set().SetSiteOption("cartemail", "mailto:shop@example.com");
    // With sender and mail server already stored, a Yes leads straight to the sending and no
    // settings window comes between.
    WriteOptionString("email1", "reader@example.com");
    WriteOptionString("smtp1", "127.0.0.1");
    // Each case makes the server break off at another point. SMTP lets the message text follow
    // only after a 354 reply to DATA, so a 250 at that point is not an acceptance and must be told
    // as a failure.
    struct Case {
        QStringList options;
        const char* destination;
        std::string message;
    } cases[] = {
        {{"--data-250"},
         "mailto:shop@example.com",
         "The cart data were not sent: The mail server answered DATA with \"250 OK\""},
        {{},
         "mailto:refused@example.com",
         "The cart data were not sent: The mail server refused the recipient refused@example.com with "
         "\"550 No such user here\""},
        {{"--close-after-data"},
         "mailto:shop@example.com",
         "The cart data were not sent: The mail server closed the connection after DATA"},
    };
    TFCart& cart = GoldenCart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination + (" " + c.options.join(" ").toStdString()));
        // Each case has its own server, which ends with the pass, so the port has to be set again
        // each time.
        testkit::SmtpServer smtp(c.options);
        ASSERT_GT(smtp.port(), 0);
        SetSmtpPort(std::uint16_t(smtp.port()));
        Set().SetSiteOption("cartemail", c.destination);
        cart.AddItem(Link({"pen", "0.99", "USD", "Blue pen"}));  // reads the destination again
        responder.messages.clear();
        responder.answers = {idYes};
        cart.BSendClick();
        ASSERT_TRUE(PumpUntilSendersEnd());
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_FALSE(Said("Cart data sent."));
        // An empty list confirms that the server did not record a complete order in this case.
        EXPECT_TRUE(smtp.Entries("data").empty());
    }
}

// While the order is on its way a window says so; its Stop ends the sending,
// which is then told: once the server has the order, as one it may have.
TEST_F(Cart, SendingShowsAWindowWhoseStopEndsIt) {
    testkit::HttpServer web;
    ASSERT_GT(web.port(), 0);
    Set().SetSiteOption("cartemail", web.url("/slow"));
    TFCart& cart = GoldenCart();
    responder.answers = {idYes};
    // The call returns while the order is still on its way, so the progress window can be looked
    // up at once as a child of the cart.
    cart.BSendClick();
    auto* progress = cart.findChild<TFSendProgress*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->Ltext->text().toStdString(),
              "Sending the order to the web address " + web.url("/slow") + "...");
    // Stop must come only after the request has arrived. Stopped earlier, the order would not have
    // gone out whole and the message expected below would not fit.
    testkit::WaitUntil([&] { return !web.Requests().empty(); });
    // The pointer turns null when the window is deleted. The plain pointer must not be used once
    // Stop has been clicked.
    QPointer<TFSendProgress> watched(progress);
    progress->BStop->click();
    // Both conditions are needed: the window has to be gone and the thread ended before the last
    // message can be taken as the outcome.
    testkit::WaitUntil([&] { return !watched && RunningSenderThreads() == 0; });
    EXPECT_TRUE(watched.isNull());
    // The server had the whole order: it may have taken it.
    EXPECT_EQ(LastMessage(), "The cart data may or may not have been received: " + web.url("/slow") +
                                 " [Sending was stopped after the whole form had gone to the server: it may have "
                                 "received it, and sending it again may send it twice]");
}

TEST_F(Cart, ADestinationThatIsNoSingleAddressIsRefusedBeforeAsking) {
    // Two addresses separated by a comma would send the order to a second recipient. The single
    // message is the refusal itself, so no answer is prepared, and no sender thread may have
    // started.
    Set().SetSiteOption("cartemail", "mailto:shop@example.com,thief@example.com");
    TFCart& cart = Add({"A", "1", "$", "a"});
    cart.BSendClick();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("does not name one e-mail address"), std::string::npos);
    EXPECT_EQ(RunningSenderThreads(), 0u);
}

// The hypertext's cart settings changed while the cart is open (as its
// properties window changes them) hold at once: Send goes where the shop says
// now, the hint, the remark, the colours and the extra fields follow.
TEST_F(Cart, AnOpenCartFollowsTheShopSettingsAsTheyChange) {
    Set().SetSiteOption("cartemail", "mailto:shop@example.com");
    Set().SetSiteOption("cartCustom", "Tax ID");
    TFCart& cart = Add({"A", "2", "$", "a"});
    Add({"B", "3", "$", "b"});
    ASSERT_EQ(cart.CustomFields().size(), 1u);
    cart.CustomFields()[0].second->setText("IT 123");
    // The destination changes with no item added in between, so the click on Send has to pick up
    // the current value itself. With an empty destination the click does nothing and says nothing.
    const struct {
        const char* destination;
        std::string asked;  // empty: nothing to send to, nothing asked
    } cases[] = {
        {"mailto:orders@example.com", "The order will be sent by e-mail to orders@example.com:"},
        {"mailto:sales@example.com", "The order will be sent by e-mail to sales@example.com:"},
        {"http://shop.example/order", "The order will be sent to the web address http://shop.example/order:"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        Set().SetSiteOption("cartemail", c.destination);
        responder.messages.clear();
        // With No as the answer only the question is tested, and nothing is sent to these
        // addresses.
        responder.answers = {idNo};
        cart.BSendClick();
        if (c.asked.empty()) {
            EXPECT_TRUE(responder.messages.empty());
        } else {
            ASSERT_EQ(responder.messages.size(), 1u);
            EXPECT_EQ(responder.messages[0].substr(0, c.asked.size()), c.asked);
        }
    }
    Set().SetSiteOption("cartRemark", "Prices include VAT.");
    Set().SetSiteOption("cartcold", "255");
    // The new field is put before the old one on purpose. "Tax ID" moves from position 0 to 1, so
    // its text survives only if it is matched by field name and not by position.
    Set().SetSiteOption("cartCustom", "VAT number\r\nTax ID\r\n");
    cart.AddItem(nullptr);  // the cart link that only shows the cart
    EXPECT_TRUE(cart.BSend->isHidden());
    EXPECT_EQ(cart.Lremark->text(), "Prices include VAT.");
    EXPECT_EQ(cart.Rows()[0]->RowColor, 255u);
    ASSERT_EQ(cart.CustomFields().size(), 2u);
    EXPECT_EQ(cart.CustomFields()[0].first, "VAT number");
    EXPECT_EQ(cart.CustomFields()[1].second->text(), "IT 123");  // typed text kept with its field
    // The space in the field name becomes an underscore in the order's key.
    EXPECT_NE(cart.OrderText().find("idcustom_Tax_ID=IT 123\r\n"), std::string::npos);
}

// A hypertext closed or replaced under an open cart: the cart keeps what that
// hypertext said, not what the next one says.
TEST_F(Cart, ACartOutlivingItsHypertextKeepsItsSettings) {
    Set().SetSiteOption("cartemail", "mailto:shop@example.com");
    TFCart& cart = Add({"A", "2", "$", "a"});
    // This change comes after the cart was opened and before the hypertext is replaced. It is
    // therefore the last thing the old hypertext said, and the cart has to keep it rather than the
    // address it was opened with.
    Set().SetSiteOption("cartemail", "mailto:orders@example.com");
    Set().NewDocument();
    // The same option is set in the new hypertext. No item of that hypertext is in the cart yet,
    // so Send must not follow it.
    Set().SetSiteOption("cartemail", "mailto:someone.else@example.com");
    responder.answers = {idNo};
    cart.BSendClick();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0].rfind("The order will be sent by e-mail to orders@example.com:", 0), 0u);
    // An item of the new hypertext makes its settings the cart's.
    Add({"C", "1", "$", "c"});
    responder.messages.clear();
    responder.answers = {idNo};
    cart.BSendClick();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0].rfind("The order will be sent by e-mail to someone.else@example.com:", 0), 0u);
}

TEST_F(Cart, ALongCartPrintsTheHeadsOnEveryPage) {
    testkit::FakePrinters printers;
    // The wide top and bottom margins leave so little room that 60 rows have to run over more than
    // one page.
    SetPrinterSetupRunner([](TPageSetupDialog& setup) {
        setup.SetMarginTop(4000);
        setup.SetMarginBottom(4000);
        return true;
    });
    TFCart* cart = nullptr;
    for (int i = 1; i <= 60; ++i) {
        const std::string code = "item" + std::to_string(i);
        // The pointer from c_str() stays good for this call, because code lives until the end of
        // the loop pass.
        cart = &Add({code.c_str(), "1.25", "EUR", "thing"});
    }
    Fill(*cart);
    cart->BPrintClick();
    // Removed before the first ASSERT, which could otherwise leave the test with the runner still
    // installed.
    SetPrinterSetupRunner(nullptr);
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(printers.titles, std::vector<std::string>{"TAVORA - cart."});
    const int pages = testkit::PdfPages(printers.jobs[0]);
    ASSERT_GE(pages, 2);
    const QString text = testkit::Run("pdftotext", {"-layout", QString::fromStdString(printers.jobs[0]), "-"});
    // pdftotext ends each page with a form feed, so splitting there gives one string per page.
    const QStringList sheets = text.split('\f', Qt::SkipEmptyParts);
    int withRows = 0;
    for (const QString& sheet : sheets) {
        // A page without product rows, such as one with only the reader's data, needs no column
        // heads. The count below makes sure that at least two pages did have rows.
        if (!sheet.contains("thing")) continue;
        ++withRows;
        EXPECT_TRUE(sheet.contains("Unit price") && sheet.contains("Quantity") && sheet.contains("Descr."))
            << sheet.toStdString();
    }
    EXPECT_GE(withRows, 2);
    EXPECT_TRUE(text.contains("item60"));
    // 60 pieces at 1.25 make 75.00, so the total covers the rows of all the pages.
    EXPECT_TRUE(text.contains("(75.00)"));
    EXPECT_TRUE(text.contains("Name: Ann Lee"));
    EXPECT_TRUE(text.contains("second line"));
    // The profile the main window's print commands use was stored.
    EXPECT_FALSE(form->PageSetupDialog()->ProfileName().empty());
}

// Cancel in the printer window prints nothing and says nothing, also where
// an earlier print left its file; OK prints, and a file of that name is
// replaced only after a question whose Enter and No keep it and say why.
TEST_F(Cart, CancelInThePrinterWindowPrintsNothing) {
    testkit::FakePrinters printers({PdfPrinterName});
    // The runner refers to both variables, so each case chooses between OK and Cancel by setting
    // the flag before it prints.
    bool accepted = false;
    int windows = 0;
    struct Unhook {
        ~Unhook() { SetPrinterSetupRunner(nullptr); }
    } unhook;
    SetPrinterSetupRunner([&](TPageSetupDialog& setup) {
        ++windows;
        // A fresh device for each print, into the file the printer names.
        TPrinterSettings settings = setup.Printer();
        settings.device = PdfPrinterName;
        setup.SelectPrinter(settings);
        return accepted;
    });
    TFCart& cart = Fill(Add({"A-1", "2", "EUR", "apple"}));
    const QString file = printers.dir.filePath(QString(PdfPrinterName) + ".pdf");
    // These bytes are no complete PDF and serve only as a marker: any rewriting of the file shows
    // in the comparison.
    const QByteArray earlier = "%PDF-1.4 an earlier print";
    const struct {
        const char* name;
        bool fileThere;
        bool accepted;
        int answer;  // to the replace question; 0: Enter
        bool printed;
    } cases[] = {
        {"Cancel", false, false, 0, false},
        {"Cancel over a file", true, false, 0, false},
        {"OK", false, true, 0, true},
        {"OK over a file, Enter", true, true, 0, false},
        {"OK over a file, No", true, true, idNo, false},
        {"OK over a file, Yes", true, true, idYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (c.fileThere) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(earlier);
        }
        responder.messages.clear();
        responder.defaults.clear();
        responder.answers.clear();
        // For 0 the list of answers stays empty and the responder falls back on the question's
        // default, as Enter would. The test checks separately that this default is No.
        if (c.answer) responder.answers = {c.answer};
        printers.jobs.clear();
        windows = 0;
        accepted = c.accepted;
        cart.BPrintClick();
        EXPECT_EQ(windows, 1);
        // The question belongs to accepted prints only. Cancel over an existing file must not ask
        // anything.
        const bool asked = c.accepted && c.fileThere;
        if (asked) {
            ASSERT_FALSE(responder.messages.empty());
            EXPECT_EQ(responder.messages[0],
                      file.toStdString() + " already exists.\rReplace it with the pages printed now?");
            EXPECT_EQ(responder.defaults[0], idNo);
        }
        if (c.printed) {
            ASSERT_EQ(printers.jobs.size(), 1u);
            EXPECT_EQ(printers.jobs[0], file.toStdString());
            const QString text = testkit::Run("pdftotext", {"-layout", file, "-"});
            EXPECT_TRUE(text.contains("apple") && text.contains("Name: Ann Lee")) << text.toStdString();
            // A print that went through adds no message of its own; the replace question is the
            // only one allowed.
            EXPECT_EQ(responder.messages.size(), asked ? 1u : 0u);
        } else {
            EXPECT_TRUE(printers.jobs.empty());
            // Without a print the file is as before: absent where there was none, and kept with
            // its old bytes where there was one.
            EXPECT_EQ(QFile::exists(file), c.fileThere);
            if (c.fileThere) {
                QFile in(file);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll(), earlier);
            }
            if (asked) {
                // A refused replacement gives two messages, the question and then the reason why
                // nothing was printed. Cancel gives none.
                ASSERT_EQ(responder.messages.size(), 2u);
                EXPECT_EQ(responder.messages[1],
                          "The pages were not printed: " + file.toStdString() + " already exists and was kept.");
            } else {
                EXPECT_TRUE(responder.messages.empty());
            }
        }
    }
}

TEST_F(Cart, ClosingAsksFirstAndOnlyYesEmptiesTheCart) {
    // Reset and closing the window lead to the same question, so both go through the same checks.
    // The second pass starts with a new cart, because the first one ended with the cart gone.
    for (const bool viaReset : {false, true}) {
        SCOPED_TRACE(viaReset ? "Reset" : "close");
        TFCart& cart = Add({"A", "1", "$", "a"});
        Add({"B", "1", "$", "b"});
        responder.messages.clear();
        responder.answers = {idNo};
        if (viaReset)
            cart.Breset->click();
        else
            cart.close();
        QApplication::processEvents();
        // After No it must be the same window with both rows, not a new one that merely looks like
        // it.
        ASSERT_EQ(CartWindow(), &cart);
        EXPECT_EQ(responder.messages, std::vector<std::string>{"This will empty the cart. Are you sure?"});
        EXPECT_TRUE(cart.isVisible());
        EXPECT_EQ(cart.Rows().size(), 2u);

        responder.answers = {idYes};
        if (viaReset)
            cart.Breset->click();
        else
            cart.close();
        // Served twice, so that events posted while the first round runs are also handled before
        // the window is looked for.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(CartWindow(), nullptr);
    }
    // The next cart link opens an empty cart.
    TFCart& fresh = Add({"C", "1", "$", "c"});
    // A single row shows that nothing of the emptied carts came back.
    EXPECT_EQ(fresh.Rows().size(), 1u);
}

TEST_F(Cart, AReaderFillsTheCartFromAShopPageAndMailsTheOrder) {
    testkit::SmtpServer smtp;
    ASSERT_GT(smtp.port(), 0);
    SetSmtpPort(std::uint16_t(smtp.port()));
    // The sender and the mail server are stored beforehand, so the click on Send leads to the
    // question and then straight to the mail.
    WriteOptionString("email1", "reader@example.com");
    WriteOptionString("smtp1", "127.0.0.1");
    Set().SetSiteOption("cartemail", "mailto:orders@shop.example");
    Set().SetSiteOption("cartCustom", "Tax ID");
    Set().SetSiteOption("cartRemark", "Prices include VAT.");
    TOKWoggetto* mug = Link({"mug", "8.00", "EUR", "Tea mug"});
    TOKWoggetto* pot = Link({"pot", "21.50", "EUR", "Tea pot"});
    const std::int32_t page = testkit::AddPage(Set(), "<Z S0 >Our shop")->Index();
    form->Action("EditButton")->trigger();  // reader mode
    TOKWCustomFrameSet* fs = form->FrameSet();
    fs->SetMainPageNumber(page);
    QApplication::processEvents();
    // The mug link is followed twice and the pot once: 2 x 8.00 + 21.50 = 37.50. Following the
    // same link again raises the quantity instead of adding a row.
    for (TOKWoggetto* link : {mug, pot, mug}) {
        form->EditorDoLink(*fs, fs->GetMainPageBox(), link);
        QApplication::processEvents();
    }
    TFCart* cart = CartWindow();
    ASSERT_NE(cart, nullptr);
    // The window has to be on the screen before keys and clicks are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cart));
    EXPECT_EQ(cart->LabelTot->text(), "EUR 37.50");
    EXPECT_EQ(cart->Lremark->text(), "Prices include VAT.");
    // Typing adds to what a field already holds, so the name is emptied first to make the result
    // exact.
    cart->Ename->clear();
    QTest::keyClicks(cart->Ename, "Bea Ruiz");
    QTest::keyClicks(cart->Eaddress, "2 Quay Rd");
    ASSERT_EQ(cart->CustomFields().size(), 1u);
    QTest::keyClicks(cart->CustomFields()[0].second, "ES-99");
    QTest::keyClicks(cart->NoteMemo, "Leave at the door");
    testkit::KeepPicture(*cart, "cart_end_to_end.png");
    responder.answers = {idYes};
    QTest::mouseClick(cart->BSend, Qt::LeftButton);
    ASSERT_TRUE(PumpUntilSendersEnd());
    EXPECT_EQ(LastMessage(), "Cart data sent.");
    const std::vector<std::string> mails = smtp.Entries("data");
    ASSERT_EQ(mails.size(), 1u);
    // One line for each source of the order: the counted quantity, the unit price from the link,
    // the shop's extra field, and the reader's name, address and note.
    for (const char* line : {"itq_mug=2\r\n", "itu_pot=21.50\r\n", "idcustom_Tax_ID=ES-99\r\n", "name=Bea Ruiz\r\n",
                             "address=2 Quay Rd\r\n", "remark2=Leave at the door\r\n"})
        EXPECT_NE(smtp.Decoded()[0].find(line), std::string::npos) << line;
    EXPECT_EQ(smtp.Entries("rcpt"), std::vector<std::string>{"orders@shop.example"});
}

}  // namespace
}  // namespace tavora
