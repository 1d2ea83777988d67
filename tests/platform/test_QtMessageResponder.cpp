#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "platform/widgets/QtMessageResponder.h"

#include "tests/TestMain.h"

using namespace tavora;

namespace {

// The shared test main creates it (see the request at the end of this file).
QApplication& App() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// Presses a button instead of running the box, so nothing ever waits.
class PressingResponder : public QtMessageResponder {
public:
    using QtMessageResponder::QtMessageResponder;
    QMessageBox::StandardButton press = QMessageBox::NoButton;
    int runs = 0;

protected:
    void Run(QMessageBox& box) override {
        ++runs;
        if (QAbstractButton* b = box.button(press)) b->click();
    }
};

using Buttons = QMessageBox::StandardButtons;

}  // namespace

TEST(QtMessageResponder, BoxPerKind) {
    App();
    QApplication::setApplicationDisplayName("Tavora");
    struct Case {
        MessageKind kind;
        std::string caption;
        QMessageBox::Icon icon;
        Buttons buttons;
        QString title;
    };
    const Case cases[] = {
        {MessageKind::Info, "Information", QMessageBox::Information, QMessageBox::Ok, "Information"},
        {MessageKind::Warning, "Warning!", QMessageBox::Warning, QMessageBox::Ok, "Warning!"},
        {MessageKind::Error, "Error!", QMessageBox::Critical, QMessageBox::Ok, "Error!"},
        {MessageKind::Plain, "", QMessageBox::NoIcon, QMessageBox::Ok, "Tavora"},
        {MessageKind::YesNo, "", QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, ""},
        {MessageKind::YesNoCancel, "TAVORA", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, "TAVORA"},
        {MessageKind::YesNoAll, "", QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll, "Tavora"},
    };
    QtMessageResponder responder;
    for (const Case& c : cases) {
        auto box = responder.BuildBox({c.kind, c.caption, "<b>one</b>\rtwo\r\nthree \u00e8"});
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), QString::fromUtf8("<b>one</b>\ntwo\nthree è"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->parent(), nullptr);
        EXPECT_FALSE(box->isVisible());
    }
    // A text in UTF-8 (names of files) keeps letters no code page holds;
    // the same bytes without the flag are code-page bytes.
    const std::string named = "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.gif \xC5\x99";
    QtMessageResponder singleByte([](const std::string& bytes) {
        QString text;
        for (unsigned char c : bytes) text += QChar(c);
        return text;
    });
    EXPECT_EQ(singleByte.BuildBox({MessageKind::Warning, "Warning!", named, 0, true})->text(),
              QString::fromUtf8("\u0444\u043E\u0442\u043E.gif \u0159"));
    EXPECT_NE(singleByte.BuildBox({MessageKind::Warning, "Warning!", named})->text(),
              QString::fromUtf8("\u0444\u043E\u0442\u043E.gif \u0159"));
    auto all = responder.BuildBox({MessageKind::YesNoAll, "", "?"});
    EXPECT_EQ(all->button(QMessageBox::YesToAll)->text(), "&All");
    // A question whose Yes loses data has No as the button Enter presses.
    auto yes = responder.BuildBox({MessageKind::YesNo, "", "?"});
    EXPECT_EQ(yes->defaultButton(), yes->button(QMessageBox::Yes));
    auto no = responder.BuildBox({MessageKind::YesNo, "", "?", idNo});
    EXPECT_EQ(no->defaultButton(), no->button(QMessageBox::No));
    // A long list goes under the details, in the text's encoding, its lines
    // as lines; a box without one shows no details button.
    MessageRequest listed{MessageKind::Warning, "Warning!", named, 0, true};
    listed.details = "one\r" + named + "\r\nthree";
    EXPECT_EQ(singleByte.BuildBox(listed)->detailedText(),
              QString::fromUtf8("one\n\u0444\u043E\u0442\u043E.gif \u0159\nthree"));
    EXPECT_EQ(yes->detailedText(), QString());
}

// A question whose Yes loses data asks for No (or Cancel) under Enter.
TEST(QtMessageResponder, TheAskedDefaultButton) {
    App();
    struct Case {
        MessageKind kind;
        int asked;
        QMessageBox::StandardButton enter;
    };
    const Case cases[] = {
        {MessageKind::YesNo, 0, QMessageBox::Yes},
        {MessageKind::YesNo, idNo, QMessageBox::No},
        {MessageKind::YesNoCancel, idNo, QMessageBox::No},
        {MessageKind::YesNoCancel, idCancel, QMessageBox::Cancel},
    };
    QtMessageResponder responder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto box = responder.BuildBox({c.kind, "", "?", c.asked});
        EXPECT_EQ(box->defaultButton(), box->button(c.enter));
    }
}

TEST(QtMessageResponder, ButtonCodesAndTheConverter) {
    App();
    struct Case {
        MessageKind kind;
        QMessageBox::StandardButton press;
        int code;
    };
    const Case cases[] = {
        {MessageKind::Info, QMessageBox::Ok, idOK},
        {MessageKind::YesNo, QMessageBox::Yes, idYes},
        {MessageKind::YesNo, QMessageBox::No, idNo},
        {MessageKind::YesNoCancel, QMessageBox::Cancel, idCancel},
        {MessageKind::YesNoAll, QMessageBox::YesToAll, idAll},
        // Dismissed without a button: the answer that does nothing.
        {MessageKind::YesNo, QMessageBox::NoButton, idNo},
        {MessageKind::YesNoCancel, QMessageBox::NoButton, idCancel},
    };
    std::string converted;
    PressingResponder responder([&converted](const std::string& bytes) {
        converted += bytes;
        return QString::fromStdString(bytes);
    });
    for (const Case& c : cases) {
        responder.press = c.press;
        EXPECT_EQ(responder.Answer({c.kind, "T", "text"}), c.code) << static_cast<int>(c.kind);
    }
    EXPECT_EQ(responder.runs, 7);
    EXPECT_NE(converted.find("Ttext"), std::string::npos);
}

namespace {

// Shows the box as the real responder does and notes where it stands.
class WatchingResponder : public QtMessageResponder {
public:
    QWidget* owner = nullptr;
    QWindow* transientFor = nullptr;
    bool onTop = false;
    bool active = false;

protected:
    void Run(QMessageBox& box) override {
        box.show();
        active = QTest::qWaitForWindowActive(&box);
        owner = box.parentWidget();
        transientFor = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
        onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box.button(QMessageBox::Yes)->click();
    }
};

}  // namespace

// A question opens over the window that asks it, never under another window
// of the program: the reader's cart stays on top over a maximised main
// window, and a box without an owner went under it and blocked every click.
TEST(QtMessageResponder, TheAskingWindowOwnsTheBox) {
    App();
    QWidget main;
    main.setWindowTitle("main");
    main.resize(400, 300);
    QWidget cart(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    cart.setWindowTitle("cart");
    cart.resize(200, 150);
    QDialog dialog(&main);
    dialog.setWindowModality(Qt::ApplicationModal);
    main.show();
    cart.show();

    struct Case {
        const char* step;
        QWidget* active;  // the window the user works in
        bool cartShown;   // the window that stays on top
        bool dialogOpen;  // a modal dialog of the main window
        QWidget* owner;
        bool onTop;
    };
    const Case cases[] = {
        {"the cart asks", &cart, true, false, &cart, true},
        {"the main window asks under the cart", &main, true, false, &main, true},
        {"a modal dialog asks", &cart, true, true, &dialog, true},
        {"the main window asks alone", &main, false, false, &main, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        cart.setVisible(c.cartShown);
        dialog.setVisible(c.dialogOpen);
        QWidget* focus = c.dialogOpen ? static_cast<QWidget*>(&dialog) : c.active;
        focus->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(focus));
        WatchingResponder responder;
        EXPECT_EQ(responder.Answer({MessageKind::YesNo, "", "The order will be sent to..."}), idYes);
        EXPECT_EQ(responder.owner, c.owner);
        EXPECT_EQ(responder.transientFor, c.owner->windowHandle());
        EXPECT_EQ(responder.onTop, c.onTop);
        EXPECT_TRUE(responder.active);
    }
    dialog.hide();
}

// An asking window that goes while its box waits takes the box with it:
// the answer is the one that does nothing, and nothing is freed twice.
TEST(QtMessageResponder, AskingWindowClosedWhileTheBoxWaits) {
    App();
    class DeletingResponder : public QtMessageResponder {
    protected:
        void Run(QMessageBox& box) override { delete box.parentWidget(); }
    };
    auto* window = new QWidget;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    DeletingResponder responder;
    EXPECT_EQ(responder.Answer({MessageKind::YesNoCancel, "", "This will empty the cart. Are you sure?"}), idCancel);
}

// A window that goes by itself when its work ends (a "Sending" window) hands
// the box to the window it belongs to, or to none: the box would go with it.
TEST(QtMessageResponder, APassingWindowNeverOwnsTheBox) {
    App();
    QWidget main;
    main.show();
    QDialog passing(&main);
    QtMessageResponder::MarkPassing(&passing);
    passing.show();
    passing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&passing));
    EXPECT_EQ(QtMessageResponder::AskingWindow(), &main);
    passing.hide();
    QDialog kept(&main);  // an ordinary dialog still owns its boxes
    kept.show();
    kept.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&kept));
    testkit::WaitUntil([&] { return QApplication::activeWindow() == &kept; });
    EXPECT_EQ(QtMessageResponder::AskingWindow(), &kept);
    kept.hide();
    main.hide();
    QWidget alone;
    QtMessageResponder::MarkPassing(&alone);
    alone.show();
    alone.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&alone));
    testkit::WaitUntil([&] { return QApplication::activeWindow() == &alone; });
    EXPECT_EQ(QtMessageResponder::AskingWindow(), nullptr);
}

TAVORA_TEST_APPLICATION(QApplication);
