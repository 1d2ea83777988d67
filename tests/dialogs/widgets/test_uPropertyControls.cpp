// The closing OK/Cancel row the windows share: which button Enter presses
// depends on where the focus is, in a bare window and in a real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <string>

#include "dialogs/widgets/u3List.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Presses Enter on the widget named focus inside window; the result the
// window closes with.
int EnterOn(QDialog& window, const char* focus) {
    window.show();
    auto* target = window.findChild<QWidget*>(focus);
    EXPECT_NE(target, nullptr) << focus;
    if (!target) return -1;
    target->setFocus();
    window.setResult(-1);
    QTest::keyClick(target, Qt::Key_Return);
    return window.result();
}

TEST(OkCancelRow, EnterPressesOkUnlessCancelHasTheFocus) {
    struct Case {
        const char* focus;
        int result;
    };
    const Case cases[] = {
        {"Text", QDialog::Accepted},
        {"BOk", QDialog::Accepted},
        {"BCancel", QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        QDialog window;
        auto* layout = new QVBoxLayout(&window);
        auto* text = new QLineEdit(&window);
        text->setObjectName("Text");
        layout->addWidget(text);
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
        layout->addLayout(PropOkCancel(&window, ok, cancel));
        QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(EnterOn(window, c.focus), c.result);
    }
}

TEST(OkCancelRow, AChoiceListClosesAsTheFocusedButtonSays) {
    for (const char* focus : {"BOk", "BCancel"}) {
        SCOPED_TRACE(focus);
        TFlist list;
        list.ListBox->addItem("one");
        list.ListBox->setCurrentRow(0);
        EXPECT_EQ(EnterOn(list, focus), std::string(focus) == "BOk" ? QDialog::Accepted : QDialog::Rejected);
    }
}

}  // namespace
}  // namespace tavora
