/*
 * Drives a tabbed page control and a plain tab strip with mouse and key events and checks which
 * page ends up active and which callbacks ran. The page control tests share a fixture that shows a
 * window with four pages and records the callbacks in counters. A test sets the fixture's allow
 * flag before it clicks, because the changing callback copies that flag into its answer. User
 * input runs the changing callback and, if allowed, the changed one, while selections made by code
 * run neither. The strip tests build their own strip, and only the one that clicks shows a window.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/controls/ComCtrls95.h"
#include "foundation/controls/XPColorExtra.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// A window with a page control of four pages A to D.
struct Pages : ::testing::Test {
    // Declared before pc, whose initializer takes its address. As the parent it deletes the
    // control and its pages, so the raw pointers below need no delete.
    QWidget window;
    TPage95Control* pc = new TPage95Control(&window);
    TTab95Sheet* page[4];
    int changing = 0;
    int changed = 0;
    bool allow = true;
    // The page that was active while OnChanging ran, which lets a test tell that the question came
    // before the switch.
    TTab95Sheet* activeWhenAsked = nullptr;
    std::vector<int> tracked;

    void SetUp() override {
        window.resize(400, 300);
        pc->setGeometry(0, 0, 400, 300);
        for (int i = 0; i < 4; ++i) {
            page[i] = new TTab95Sheet(pc);
            page[i]->SetCaption(QString(QChar('A' + i)));
        }
        // Selected before the callbacks are attached, so the counters start at zero whatever this
        // call does.
        pc->SetActivePage(page[0]);
        pc->OnChanging = [this](QObject*, bool& allowChange) {
            ++changing;
            activeWhenAsked = pc->ActivePage();
            allowChange = allow;
        };
        pc->OnChange = [this](QObject*) { ++changed; };
        pc->OnTabTrack = [this](QObject*, int tab) { tracked.push_back(tab); };
        window.show();
        // The isVisible checks and the clicks need the window on screen; a failed ASSERT here
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The middle of the tab with that tab index.
    QPoint TabCentre(int tabIndex) const { return pc->Bar()->tabRect(pc->Bar()->PositionOfTab(tabIndex)).center(); }
    // Takes a tab index, which leaves hidden tabs out, not a page index: with B hidden, 1 clicks
    // the tab of C. TabCentre has PositionOfTab turn it into the bar's own position, which tabRect
    // needs.
    void ClickTab(int tabIndex) { QTest::mouseClick(pc->Bar(), Qt::LeftButton, {}, TabCentre(tabIndex)); }
};

TEST_F(Pages, OnChangingCanVetoAClickBeforeAnythingChanges) {
    allow = false;
    ClickTab(2);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(activeWhenAsked, page[0]);  // asked before the change
    EXPECT_EQ(pc->ActivePage(), page[0]);
    EXPECT_EQ(pc->GetTabIndex(), 0);
    EXPECT_TRUE(page[0]->isVisible());
    EXPECT_EQ(changed, 0);

    allow = true;
    ClickTab(2);
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(activeWhenAsked, page[0]);
    EXPECT_EQ(pc->ActivePage(), page[2]);
    EXPECT_TRUE(page[2]->isVisible());
    EXPECT_FALSE(page[0]->isVisible());
    EXPECT_EQ(changed, 1);
}

TEST_F(Pages, KeysAskOnChangingToo) {
    pc->Bar()->setFocus();
    allow = false;
    QTest::keyClick(pc->Bar(), Qt::Key_Right);
    QTest::keyClick(pc, Qt::Key_Tab, Qt::ControlModifier);
    // The arrow went to the bar and Ctrl+Tab to the page control; each asked once and was refused.
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(pc->ActivePage(), page[0]);
    allow = true;
    QTest::keyClick(pc->Bar(), Qt::Key_Right);
    EXPECT_EQ(pc->ActivePage(), page[1]);
    EXPECT_EQ(changed, 1);
}

TEST_F(Pages, SelectionsByCodeFireNoEvents) {
    pc->SetActivePage(page[3]);
    EXPECT_EQ(pc->ActivePage(), page[3]);
    EXPECT_EQ(pc->GetTabIndex(), 3);
    pc->SetTabIndex(1);
    EXPECT_EQ(pc->GetTabIndex(), 1);
    page[1]->SetTabVisible(false);  // hides the selected tab: another one is selected
    // Covers all three switches above, including the one the control had to make itself when the
    // selected tab was hidden.
    EXPECT_EQ(changing, 0);
    EXPECT_EQ(changed, 0);
}

TEST_F(Pages, TabIndicesSkipHiddenTabs) {
    // With B hidden the tab indices run A 0, C 1, D 2, while the page indices stay 0 to 3.
    page[1]->SetTabVisible(false);
    EXPECT_EQ(page[1]->TabIndex(), -1);
    EXPECT_EQ(page[2]->TabIndex(), 1);
    EXPECT_EQ(page[3]->TabIndex(), 2);
    EXPECT_EQ(pc->GetPage(2), page[2]);  // the page list keeps every page
    EXPECT_EQ(page[2]->PageIndex(), 2);
    EXPECT_EQ(pc->Bar()->ShownTabCount(), 3);
    EXPECT_EQ(pc->Tabs(), (QStringList{"A", "C", "D"}));

    // Tab index 1 is the third page for the mouse, the keys and OnTabTrack.
    QTest::mouseMove(pc->Bar(), TabCentre(1));
    ASSERT_FALSE(tracked.empty());
    EXPECT_EQ(tracked.back(), 1);
    ClickTab(1);
    EXPECT_EQ(pc->ActivePage(), page[2]);
    EXPECT_EQ(pc->GetTabIndex(), 1);

    pc->SetActivePage(page[0]);
    QTest::keyClick(pc->Bar(), Qt::Key_Right);  // over the hidden tab
    EXPECT_EQ(pc->ActivePage(), page[2]);
    pc->SetActivePage(page[3]);
    QTest::keyClick(pc, Qt::Key_Tab, Qt::ControlModifier);  // wraps around
    EXPECT_EQ(pc->ActivePage(), page[0]);
    QTest::keyClick(pc, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pc->ActivePage(), page[2]);
    // The click, the arrow key and the two Ctrl+Tab presses make four; the two SetActivePage calls
    // between them add nothing.
    EXPECT_EQ(changed, 4);
}

TEST_F(Pages, HidingTheActiveTabActivatesAnotherPage) {
    pc->SetActivePage(page[1]);
    page[1]->SetTabVisible(false);
    // Which page takes over is left open. This is an ASSERT because the lines below dereference
    // the page.
    ASSERT_NE(pc->ActivePage(), nullptr);
    EXPECT_NE(pc->ActivePage(), page[1]);
    EXPECT_TRUE(pc->ActivePage()->isVisible());
    EXPECT_EQ(pc->GetPage(1), page[1]);

    // Shown again, it is back at its place among the tabs.
    page[1]->SetTabVisible(true);
    EXPECT_EQ(page[1]->TabIndex(), 1);
}

TEST_F(Pages, SetActivePageTakesOnlyItsOwnPagesOrNone) {
    TPage95Control other;
    // Declared after its parent so that it is destroyed first; in the other order the parent would
    // try to delete an object on the stack.
    TTab95Sheet foreign(&other);
    pc->SetActivePage(&foreign);
    EXPECT_EQ(pc->ActivePage(), page[0]);

    pc->SetActivePage(nullptr);
    EXPECT_EQ(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->GetTabIndex(), -1);
    EXPECT_FALSE(page[0]->isVisible());

    // The user picks a tab again; also the one that was current before.
    ClickTab(0);
    EXPECT_EQ(pc->ActivePage(), page[0]);
    EXPECT_TRUE(page[0]->isVisible());
    // Only the click counts; neither the foreign page nor the null one ran OnChange.
    EXPECT_EQ(changed, 1);

    // A page whose tab is hidden can be active; no tab is selected then.
    page[3]->SetTabVisible(false);
    pc->SetActivePage(page[3]);
    EXPECT_EQ(pc->ActivePage(), page[3]);
    EXPECT_EQ(pc->GetTabIndex(), -1);
}

TEST_F(Pages, FocusOnTheOldPageMovesToTheNewPage) {
    auto* first = new QLineEdit(page[0]);
    auto* second = new QLineEdit(page[1]);
    // Children added to a window already on screen stay hidden until shown. The second edit
    // appears only with its page, but must be marked as shown to be able to take the focus then.
    first->show();
    second->show();
    window.activateWindow();
    first->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    pc->SetActivePage(page[1]);
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(Pages, RangeErrors) {
    EXPECT_THROW(pc->SetTabWidth(-1), EInvalidOperation);
    EXPECT_EQ(pc->TabWidth(), 0);
    try {
        pc->SetTabHeight(-2);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "TPage95Control property out of range");
    }
    pc->SetTabWidth(70);
    EXPECT_EQ(pc->Bar()->tabRect(0).width(), 70);

    try {
        // Four pages allow 0 to 3, so 4 is the first value refused.
        page[0]->SetPageIndex(4);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "4 is an invalid PageIndex value.  PageIndex must be between 0 and 3");
    }
    page[0]->SetPageIndex(3);
    // Moving A from 0 to 3 shifts the others down by one: B, C, D, A.
    EXPECT_EQ(pc->GetPage(3), page[0]);
    EXPECT_EQ(pc->GetPage(0), page[1]);

    // The order matters: the button style is on first, and it is what makes both settings below
    // throw.
    pc->Bar()->SetButtonStyle(true);
    EXPECT_THROW(pc->Bar()->SetTabPosition(tpBottomRight), EInvalidOperation);
    EXPECT_THROW(pc->Bar()->SetVerticalTabs(true), EInvalidOperation);
}

TEST_F(Pages, PagesEraseWithTheBaseColourOnlyInTheXPLook) {
    // Both are globals, so they are put back at the end. The checks between are EXPECTs, which do
    // not leave the test early and skip that.
    const bool savedLook = XPLookOn;
    const TColor savedBase = XPBaseColor;
    QPalette palette = pc->palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    pc->setPalette(palette);
    pc->SetUseMSDrawing(true);

    XPLookOn = false;
    EXPECT_EQ(page[0]->grab().toImage().pixelColor(5, 5), QColor(10, 200, 30));
    XPLookOn = true;
    XPBaseColor = 0x00123456;
    EXPECT_EQ(page[0]->grab().toImage().pixelColor(5, 5), ToQColor(0x00123456));
    XPLookOn = savedLook;
    XPBaseColor = savedBase;
}

// ---- The plain tab strip ----

TEST(Tab95Control, ImageIndexesFollowTheTabs) {
    TTab95Control strip;
    strip.SetTabs({"a", "b"});
    TImageIndexStrings& images = strip.GetImageIndexes();
    images.Assign({"3", "4", "5"});  // the third entry has no tab
    EXPECT_EQ(images.ToList(), (QStringList{"3", "4"}));
    // Text that is no number and a negative number both end up as -1.
    images.Put(0, "abc");
    images.Put(1, "-7");
    EXPECT_EQ(images.ToList(), (QStringList{"-1", "-1"}));
    images.Clear();
    images.Add("8");
    images.Add("9");
    images.Add("10");  // beyond the tabs: ignored
    EXPECT_EQ(images.ToList(), (QStringList{"8", "9"}));
    EXPECT_THROW(images.Get(2), EListError);
}

TEST(Tab95Control, ClicksAskFirstAndCodeDoesNot) {
    QWidget window;
    auto* strip = new TTab95Control(&window);
    strip->SetTabs({"one", "two", "three"});
    strip->TabHints = {"  first  ", "second"};
    int changing = 0, changed = 0;
    bool allow = false;
    strip->OnChanging = [&](QObject*, bool& a) {
        ++changing;
        a = allow;
    };
    strip->OnChange = [&](QObject*) { ++changed; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(2).center());
    EXPECT_EQ(strip->GetTabIndex(), 0);
    allow = true;
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(2).center());
    EXPECT_EQ(strip->GetTabIndex(), 2);
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 1);

    // Code may leave the strip with no tab selected, and neither this nor the next call asks
    // OnChanging, so its count stays 2.
    strip->SetTabIndex(-1);
    EXPECT_EQ(strip->GetTabIndex(), -1);
    strip->SetTabIndex(1);
    EXPECT_EQ(strip->GetTabIndex(), 1);
    EXPECT_EQ(changing, 2);

    QTest::mouseMove(strip, strip->tabRect(0).center());
    EXPECT_EQ(strip->HotTab(), 0);
    // The hint was given as "  first  "; the spaces around it are dropped.
    EXPECT_EQ(strip->toolTip(), "first");
    QTest::mouseMove(strip, strip->tabRect(2).center());
    EXPECT_EQ(strip->toolTip(), "first");  // no hint for that tab: unchanged
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
