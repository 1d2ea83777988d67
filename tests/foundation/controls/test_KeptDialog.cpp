// The one-time bring-to-front of a window that opens: it comes to the front
// when the user left it alone, and never takes the keyboard back from a
// window the user turned to meanwhile.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "foundation/controls/KeptDialog.h"
#include "foundation/uRvTimer.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

void Activate(QWidget& window) {
    window.activateWindow();
    testkit::WaitUntil([&] { return QApplication::activeWindow() == &window; });
}

TEST(FrontCountdown, ComesToTheFrontOnlyWhenTheUserStayedAway) {
    struct Case {
        const char* name;
        bool openedInFront;  // the window manager gave it the keyboard
        std::function<void(QWidget& other, QLineEdit& page, QLineEdit& field)> meanwhile;  // after it opened
        bool comesToFront;
    };
    const Case cases[] = {
        {"opened behind, left alone", false, [](QWidget&, QLineEdit&, QLineEdit&) {}, true},
        {"a key typed into the other window", false,
         [](QWidget&, QLineEdit& page, QLineEdit&) { QTest::keyClick(&page, Qt::Key_A); }, false},
        {"a click into the other window", false,
         [](QWidget&, QLineEdit& page, QLineEdit&) { QTest::mouseClick(&page, Qt::LeftButton); }, false},
        {"the other window chosen again", true, [](QWidget& other, QLineEdit&, QLineEdit&) { Activate(other); }, false},
        {"a key typed into the window itself", false,
         [](QWidget&, QLineEdit&, QLineEdit& field) { QTest::keyClick(&field, Qt::Key_B); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget other;
        auto* page = new QLineEdit(&other);
        QDialog window;
        auto* field = new QLineEdit(&window);
        TFrontCountdown countdown(&window, 300);
        int broughtForward = 0;
        countdown.SetOnFront([&] { ++broughtForward; });

        other.show();
        Activate(other);
        window.show();
        if (c.openedInFront)
            Activate(window);
        else
            Activate(other);
        countdown.Arm();
        c.meanwhile(other, *page, *field);
        for (int tick = 0; tick < 3; ++tick) countdown.Client()->Tick();
        EXPECT_FALSE(countdown.Armed());
        testkit::WaitUntil([&] { return !c.comesToFront || QApplication::activeWindow() == &window; });
        EXPECT_EQ(QApplication::activeWindow(), c.comesToFront ? static_cast<QWidget*>(&window) : &other);
        EXPECT_EQ(broughtForward, c.comesToFront ? 1 : 0);
        // Keys typed now reach the window that has the keyboard.
        if (!c.comesToFront) {
            page->clear();
            ASSERT_EQ(QApplication::focusWidget(), page);
            QTest::keyClicks(page, "abc");
            EXPECT_EQ(page->text(), "abc");
        }
    }
}

// Each Arm starts over: what the user did before it does not hold it back.
TEST(FrontCountdown, ArmingAgainForgetsWhatCameBefore) {
    QWidget other;
    auto* page = new QLineEdit(&other);
    QDialog window;
    TFrontCountdown countdown(&window, 100);
    other.show();
    window.show();
    Activate(other);
    countdown.Arm();
    QTest::keyClick(page, Qt::Key_A);
    EXPECT_FALSE(countdown.Armed());  // dropped at once
    countdown.Arm();
    countdown.Client()->Tick();
    testkit::WaitUntil([&] { return QApplication::activeWindow() == &window; });
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

}  // namespace
}  // namespace tavora
