/*
 * Tests the text caret and the scrolling that keeps a rectangle in view, with blinks driven by a
 * manual clock instead of real time. The fixture installs that clock and shows a window with two
 * fake boxes and a line edit; each caret test then places a caret, shows it and advances the
 * clock. Blink timer state is static and serves one caret at a time, so several tests check which
 * caret it serves and that it stops. The last test needs no window and works on a bare page
 * structure.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/widgets/uOKWcursor.h"
#include "platform/Clock.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// A white text box as far as carets care.
struct FakeBox : QWidget, ICaretHost {
    // The white fill matters to the pixel checks: inverting white gives black, so a drawn caret
    // can be told from its surroundings.
    explicit FakeBox(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
    bool active = true;
    std::vector<QRect> scrolled;
    TOKWparag* CaretFirstParagraph() const override { return nullptr; }
    bool CaretActive() const override { return active; }
    void ScrollRectIntoView(const QRect& rect) override { scrolled.push_back(rect); }
};

// CharIndex is left at its default; tests that care about it set it themselves.
TTextPos At(int x, int top, int height) {
    TTextPos pos;
    pos.ParaIndex = 0;
    pos.X = x;
    pos.Top = top;
    pos.Height = height;
    return pos;
}

// The clock is declared before the window, so it is destroyed after it. The boxes and the line
// edit are children of the window, which deletes them.
struct Caret : ::testing::Test {
    ManualClock clock;
    QWidget window;
    FakeBox* box1 = new FakeBox(&window);
    FakeBox* box2 = new FakeBox(&window);
    QLineEdit* elsewhere = new QLineEdit(&window);

    void SetUp() override {
        SetClock(&clock);
        window.resize(400, 200);
        box1->setGeometry(0, 0, 200, 100);
        box2->setGeometry(200, 0, 200, 100);
        elsewhere->setGeometry(0, 150, 100, 20);
        window.show();
        window.activateWindow();
        // A widget reports focus only in the active window, so the focus checks depend on this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Runs before the fixture's members are destroyed, so the global clock pointer never outlives
    // the clock.
    void TearDown() override { SetClock(nullptr); }

    // Whether the caret was drawn at each of n blinks from now.
    static std::string Phases(ManualClock& clock, const TOKWcursor& caret, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            // The clock moves before each sample, so a caret drawn at the start yields "0" first:
            // four blinks give "0101".
            clock.Advance(TOKWcursor::BlinkMs);
            s += caret.Drawn() ? '1' : '0';
        }
        return s;
    }
};

TEST_F(Caret, BlinksEveryHalfSecondUntilHidden) {
    elsewhere->setFocus();
    TOKWcursor caret(box1, box1);
    caret.SetPos(At(10, 5, 16));
    caret.Show(true);
    EXPECT_TRUE(caret.Drawn());
    EXPECT_EQ(caret.geometry(), QRect(10, 5, 3, 16));
    // Drawn inverted over the white box.
    EXPECT_EQ(box1->grab().toImage().pixelColor(11, 10), QColor(Qt::black));
    // The caret covers x 10 to 12, so 11 lies inside it and 14 just outside.
    EXPECT_EQ(box1->grab().toImage().pixelColor(14, 10), QColor(Qt::white));

    EXPECT_EQ(Phases(clock, caret, 4), "0101");
    // The four blinks ended in the drawn phase, and one millisecond short of the fifth must leave
    // it so.
    clock.Advance(TOKWcursor::BlinkMs - 1);
    EXPECT_TRUE(caret.Drawn());  // nothing between two blinks

    caret.Show(false);
    EXPECT_FALSE(caret.Drawn());
    EXPECT_FALSE(TOKWcursor::BlinkTimerEnabled());
    EXPECT_EQ(clock.ActiveTimers(), 0);
    EXPECT_EQ(Phases(clock, caret, 3), "000");
    // Blinking never took the focus into the box.
    EXPECT_TRUE(elsewhere->hasFocus());
}

TEST_F(Caret, OnlyTheCaretShownLastBlinks) {
    TOKWcursor first(box1, box1), second(box2, box2);
    first.SetPos(At(10, 5, 16));
    second.SetPos(At(20, 5, 16));
    first.Show(true);
    // Two blinks end with the first caret drawn. It freezes in that phase once the timer passes to
    // the second, hence "1111" below.
    EXPECT_EQ(Phases(clock, first, 2), "01");
    second.Show(true);
    EXPECT_EQ(TOKWcursor::BlinkTimerCaret(), &second);
    std::string a, b;
    for (int i = 0; i < 4; ++i) {
        clock.Advance(TOKWcursor::BlinkMs);
        a += first.Drawn() ? '1' : '0';
        b += second.Drawn() ? '1' : '0';
    }
    EXPECT_EQ(a, "1111");
    EXPECT_EQ(b, "0101");
    // Hiding a caret the timer does not serve leaves the other one blinking.
    first.Show(false);
    EXPECT_TRUE(TOKWcursor::BlinkTimerEnabled());
    EXPECT_EQ(Phases(clock, second, 2), "01");
}

TEST_F(Caret, AnUnplacedCaretStaysInvisible) {
    TOKWcursor caret(box1, box1);
    // A height of -1 marks the position as unplaced; showing the caret then neither draws nor
    // scrolls.
    caret.SetPos(At(10, 5, -1));
    caret.Show(true);
    EXPECT_EQ(Phases(clock, caret, 3), "000");
    EXPECT_TRUE(box1->scrolled.empty());
}

TEST_F(Caret, PlacingInAnInactiveBoxMovesTheCaretWithoutDrawingIt) {
    TOKWcursor caret(box1, box1);
    caret.SetPos(At(10, 5, 16));
    caret.Show(true);
    // Switched off only after Show, so the caret is already visible and placing it has to hide it.
    box1->active = false;
    TTextPos unset = At(30, 40, 14);
    // Negative indexes are read back as 0 by GetPos, while the geometry still follows X, Top and
    // Height.
    unset.ParaIndex = -1;
    unset.CharIndex = -7;
    caret.PlaceAndScroll(unset);
    EXPECT_FALSE(caret.Drawn());
    EXPECT_EQ(caret.geometry(), QRect(30, 40, 3, 14));
    std::int32_t para = -1, ch = -1;
    caret.GetPos(para, ch);
    EXPECT_EQ(para, 0);
    EXPECT_EQ(ch, 0);
}

TEST_F(Caret, KeepInViewScrollsAtOnceAndOnTheNextThreeTicks) {
    TOKWcursor caret(box1, box1);
    caret.SetPos(At(10, 5, 16));
    caret.Show(true);
    // Drops earlier scroll requests so the counts below start from KeepInView.
    box1->scrolled.clear();
    caret.KeepInView();
    EXPECT_EQ(box1->scrolled.size(), 1u);
    EXPECT_EQ(box1->scrolled.front(), QRect(10, 5, 3, 16));
    for (std::size_t tick = 1; tick <= 4; ++tick) {
        clock.Advance(TOKWcursor::BlinkMs);
        // One immediate scroll plus one per tick up to three gives 2, 3, 4 and then still 4.
        EXPECT_EQ(box1->scrolled.size(), 1 + std::min<std::size_t>(tick, 3)) << tick;
    }
    // Hiding forgets any scrolling still due.
    caret.KeepInView();
    caret.Show(false);
    EXPECT_EQ(caret.KeepInViewCount(), 0);

    TTextPage page;
    page.clientHeight = 300;
    caret.SetPage(&page);
    box1->scrolled.clear();
    caret.ScrollToTop();
    // With the caret's top at 5 and a 300 high page, the rectangle starts 3 above the caret and is
    // 3 shorter than the page.
    EXPECT_EQ(box1->scrolled.front(), QRect(10, 2, 3, 297));
}

TEST_F(Caret, DestroyingTheServedCaretStopsTheTimer) {
    auto* caret = new TOKWcursor(box1, box1);
    caret->SetPos(At(10, 5, 16));
    caret->Show(true);
    // Without a running timer the checks after the delete would pass without proving anything.
    ASSERT_TRUE(TOKWcursor::BlinkTimerEnabled());
    delete caret;
    EXPECT_FALSE(TOKWcursor::BlinkTimerEnabled());
    EXPECT_EQ(TOKWcursor::BlinkTimerCaret(), nullptr);
    EXPECT_EQ(clock.ActiveTimers(), 0);
    clock.Advance(2000);  // and nothing ticks into freed memory
}

TEST(ScrollIntoView, ThePageMovesOnlyAsFarAsNeeded) {
    struct Case {
        QRect rect;
        // Past the right edge the new position is 420 + 3 - 300 = 123; past the bottom it is 390 +
        // 16 - 200 = 206. A height of 10 ends at 400, exactly the view's bottom, so nothing moves.
        int h, v;  // scroll positions after, from (100, 200) in a 300 x 200 view
    } cases[] = {
        {{150, 250, 3, 16}, 100, 200},  // inside
        {{50, 250, 3, 16}, 50, 200},    // left of the view
        {{420, 250, 3, 16}, 123, 200},  // right edge past the view
        {{150, 150, 3, 16}, 100, 150},  // above
        {{150, 390, 3, 16}, 100, 206},  // bottom past the view by 6
        {{10, 10, 3, 16}, 10, 10},      // both
        {{150, 390, 3, 10}, 100, 200},  // touching the bottom edge is inside
    };
    for (const Case& c : cases) {
        // A fresh page per case keeps one case's scrolling from shifting the start of the next.
        TTextPage page;
        page.clientWidth = 300;
        page.clientHeight = 200;
        page.SetHScroll(1000, 100);
        page.SetVScroll(2000, 200);
        ScrollRectIntoView(page, c.rect);
        EXPECT_EQ(page.HScrollPos(), c.h) << c.rect.x() << "," << c.rect.y();
        EXPECT_EQ(page.VScrollPos(), c.v) << c.rect.x() << "," << c.rect.y();
        EXPECT_EQ(page.VScrollRange(), 2000);
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
