/*
 * Checks a whole-number field with arrow buttons: how it limits values, reads its text, counts up
 * and down, filters keys and reacts to losing the focus. Tests of values alone use a bare field,
 * while those that type or move the focus use a form with a second control. Limits apply when a
 * value is set, when an arrow is used and when the field is left, but not when its text is read.
 * Equal lower and upper limits mean no limits.
 */
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

#include "foundation/controls/RvSpin.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Counts beeps instead of making them.
class CountingSpin : public TRvSpinEdit {
public:
    using TRvSpinEdit::TRvSpinEdit;
    int beeps = 0;

protected:
    // Relies on the field sending its beeps through this virtual method; the tests read the count
    // to see that a key or click was refused.
    void Beep() override { ++beeps; }
};

// A window with the field and a second control that can take the focus away.
struct SpinForm : ::testing::Test {
    // The form is the parent of both fields and deletes them, so it is declared before them.
    QDialog form;
    CountingSpin* spin = new CountingSpin(&form);
    QLineEdit* other = new QLineEdit(&form);

    void SetUp() override {
        other->move(0, 40);
        form.show();
        form.activateWindow();
        // Keyboard focus goes to the active window. Without this wait, setFocus could come too
        // early and leaving the field would have no effect to test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        spin->setFocus();
    }
    // Moves the focus to the other field, which is what makes the spin field check its text, and
    // then lets pending events run.
    void Leave() {
        other->setFocus();
        QApplication::processEvents();
    }
};

TEST(RvSpin, ValueTable) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* what;
        std::int32_t min, max;
        std::int32_t set;
        const char* shows;
    };
    const Case cases[] = {
        {"above the range", 1, 10, 50, "10"},
        {"below the range", 1, 10, -3, "1"},
        {"inside", 1, 10, 7, "7"},
        {"min = max = 0 does not clamp", 0, 0, 12345, "12345"},
        {"min = max = 5 does not clamp", 5, 5, -9, "-9"},
        {"whole range", kMin, kMax, kMin, "-2147483648"},
    };
    for (const Case& c : cases) {
        // A new field for each case, so that limits from the case before cannot play a part while
        // the new ones are set one after the other.
        TRvSpinEdit spin;
        spin.SetMinValue(c.min);
        spin.SetMaxValue(c.max);
        spin.SetValue(c.set);
        EXPECT_EQ(spin.text().toStdString(), c.shows) << c.what;
    }
}

TEST(RvSpin, TextReadsAsIntegerOrMinValue) {
    struct Case {
        const char* text;
        std::int32_t reads;
    };
    // MinValue 5, MaxValue 10: what is no integer reads as 5, nothing is clamped on reading.
    const Case cases[] = {{"20", 20},        {"-4", -4},
                          {"  +8", 8},       {"abc", 5},
                          {"", 5},           {"1.5", 5},
                          {"7 ", 5},         {"-", 5},
                          {"2147483648", 5}, {"-2147483648", std::numeric_limits<std::int32_t>::min()}};
    TRvSpinEdit spin;
    spin.SetMinValue(5);
    spin.SetMaxValue(10);
    for (const Case& c : cases) {
        spin.setText(QString::fromLatin1(c.text));
        // Leading blanks and a plus sign are accepted, a trailing blank is not. 2147483648 is one
        // more than 32 bits can hold and so reads as the lower limit, while -2147483648 just fits.
        EXPECT_EQ(spin.Value(), c.reads) << '"' << c.text << '"';
    }
}

TEST(RvSpin, ArrowsCountAndSaturate) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    TRvSpinEdit spin;  // MinValue = MaxValue = 0: no limits
    int clicks = 0;
    spin.OnBtnClick = [&](QObject*) { ++clicks; };
    spin.SetValue(100000);
    spin.SetIncrement(250000);
    spin.UpClick();
    EXPECT_EQ(spin.Value(), 350000);
    spin.DownClick();
    // 350000 - 2 x 250000 = -150000. With both limits at 0 the value may go below zero.
    spin.DownClick();
    EXPECT_EQ(spin.Value(), -150000);
    EXPECT_EQ(clicks, 3);

    // The step is still 250000, so the sum would pass the largest 32-bit number; the field stops
    // at that number. The downward case below does the same at the smallest.
    spin.SetValue(kMax - 1);
    spin.UpClick();
    EXPECT_EQ(spin.text(), QString::number(kMax)) << "Value + Increment must not wrap round";
    spin.SetValue(std::numeric_limits<std::int32_t>::min() + 3);
    spin.SetIncrement(kMax);
    spin.DownClick();
    EXPECT_EQ(spin.Value(), std::numeric_limits<std::int32_t>::min());
}

TEST(RvSpin, ButtonsDriveTheField) {
    TRvSpinEdit spin;
    spin.SetMinValue(0);
    spin.SetMaxValue(3);
    spin.SetValue(2);
    QTest::mouseClick(spin.Button()->UpButton(), Qt::LeftButton);
    // The second click would give 4 and is held at 3, so the single click down that follows ends
    // at 2.
    QTest::mouseClick(spin.Button()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(spin.text(), "3");
    QTest::mouseClick(spin.Button()->DownButton(), Qt::LeftButton);
    EXPECT_EQ(spin.text(), "2");
}

// An arrow on a read-only field changes nothing and beeps once, yet OnBtnClick is still called, so
// a handler cannot take the call as proof of a new value.
TEST(RvSpin, ReadOnlyBeepsKeepsValueAndStillReports) {
    CountingSpin spin;
    int clicks = 0;
    spin.OnBtnClick = [&](QObject*) { ++clicks; };
    spin.SetValue(4);
    spin.setReadOnly(true);
    spin.UpClick();
    EXPECT_EQ(spin.text(), "4");
    EXPECT_EQ(spin.beeps, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpinForm, TypingFiltersCharacters) {
    spin->clear();
    QTest::keyClicks(spin, "-1x2+");
    // Keys are judged one by one, not by the number they form: x is refused with a beep, but a
    // plus sign at the end gets in.
    EXPECT_EQ(spin->text(), "-12+");
    EXPECT_EQ(spin->beeps, 1);

    spin->SetEditorEnabled(false);
    spin->setText("3");
    spin->end(false);
    QTest::keyClicks(spin, "7");
    QTest::keyClick(spin, Qt::Key_Backspace);
    EXPECT_EQ(spin->text(), "3");
    // One beep from the x above, one for the 7 and one for Backspace, which is refused as well.
    EXPECT_EQ(spin->beeps, 3);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->text(), "4") << "the arrows still work";
}

TEST_F(SpinForm, LeavingClampsNumbersAndKeepsOtherText) {
    spin->SetMinValue(5);
    spin->SetMaxValue(10);
    struct Case {
        const char* typed;
        const char* after;
    };
    const Case cases[] = {{"abc", "abc"}, {"20", "10"}, {"-1", "5"}, {"7", "7"}};
    for (const Case& c : cases) {
        spin->setFocus();
        QApplication::processEvents();
        // setText itself does not limit the number; 20 stays until the focus leaves and then
        // becomes 10. Text that is no number is kept, though Value would read it as 5.
        spin->setText(QString::fromLatin1(c.typed));
        Leave();
        EXPECT_EQ(spin->text().toStdString(), c.after) << c.typed;
    }

    spin->SetMinValue(0);
    spin->SetMaxValue(0);
    spin->setFocus();
    spin->setText("12345");
    Leave();
    EXPECT_EQ(spin->text(), "12345");
}

TEST_F(SpinForm, EnterFiresOnReturnOnceAndIsNotInserted) {
    int returns = 0;
    spin->OnReturn = [&](QObject*) { ++returns; };
    spin->setText("12");
    spin->end(false);
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(spin->text(), "12");
}

TEST(RvSpin, RaisesItsHeightToTheLeastForItsFont) {
    TRvSpinEdit spin;
    spin.resize(80, 2);
    spin.show();
    EXPECT_GE(spin.height(), spin.LeastHeight());
    EXPECT_GE(spin.Button()->width(), 15);
    // right() of a rectangle is its last column inside, so the largest value that keeps the button
    // within the field is the width less 1.
    EXPECT_LE(spin.Button()->geometry().right(), spin.width() - 1);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
