#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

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
        auto box = responder.BuildBox({c.kind, c.caption, "<b>one</b>\rtwo\r\nthree \xe8"});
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
    auto all = responder.BuildBox({MessageKind::YesNoAll, "", "?"});
    EXPECT_EQ(all->button(QMessageBox::YesToAll)->text(), "&All");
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

TAVORA_TEST_APPLICATION(QApplication);
