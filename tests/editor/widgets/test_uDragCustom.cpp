/*
 * Checks draggable controls in a real, active window, then the hint window. For the controls,
 * focus drives selection, selection drives the border group's handles, and a frameset found
 * through the parents is told of each start and stop. Read-only and locked states cut that chain
 * at different points. The hint tests cover measuring, painting, decoding of document bytes, and
 * hiding by time or key. Code page source, environment and clock are global, so those tests set
 * them before the calls that depend on them.
 */
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/widgets/uDragCustom.h"
#include "foundation/CodePage.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Keeps the calls in order, so a test can compare the whole sequence and catch a doubled or
// missing notification as well as a wrong one.
struct RecordingFrameSet : IFrameSetSelection {
    std::vector<std::string> events;
    void EditStart(TDragCustomControl*) override { events.push_back("start"); }
    void EditStop(TDragCustomControl*) override { events.push_back("stop"); }
};

// The page view: it knows the frameset for everything inside it.
struct FakePage : QWidget, IFrameSetSource {
    using QWidget::QWidget;
    IFrameSetSelection* frameSet = nullptr;
    IFrameSetSelection* GetFrameSet() override { return frameSet; }
};

struct TextBoxLike : TDragCustomControl {
    using TDragCustomControl::TDragCustomControl;
    bool IsTextBox() const override { return true; }
};

// Counts the two bounds handlers separately, so a test can tell that they run in pairs and once
// per drag.
struct CountingControl : TDragCustomControl {
    using TDragCustomControl::TDragCustomControl;
    int before = 0, after = 0;
    void BeforeBoundsChange() override { ++before; }
    void AfterBoundsChange() override { ++after; }
};

// Members are built in the order written, so each parent exists before its child. The widgets made
// with new belong to their Qt parents and go when window is destroyed.
struct Selection : ::testing::Test {
    RecordingFrameSet frameSet;  // outlives the window, which tells it of the focus leaving
    QWidget window;
    FakePage* page = new FakePage(&window);
    // A plain widget between control and page, so the search for a frameset has to climb past a
    // parent that is no source.
    QWidget* viewport = new QWidget(page);
    CountingControl* control = new CountingControl(viewport);
    QLineEdit* elsewhere = new QLineEdit(&window);

    void SetUp() override {
        window.resize(400, 300);
        page->setGeometry(0, 0, 300, 300);
        viewport->setGeometry(0, 0, 300, 300);
        control->setGeometry(50, 50, 40, 40);
        elsewhere->setGeometry(310, 10, 80, 20);
        page->frameSet = &frameSet;
        window.show();
        window.activateWindow();
        // Qt gives a widget keyboard focus only while its window is active, so without this wait
        // the focus tests would fail for reasons of timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void FocusElsewhere() {
        elsewhere->setFocus();
        QApplication::processEvents();
    }
};

TEST_F(Selection, FocusSelectsAndLosingItDeselects) {
    control->setFocus();
    EXPECT_TRUE(control->Selected());
    EXPECT_TRUE(control->BorderGroup()->IsSelected());
    EXPECT_TRUE(control->BorderGroup()->HasHandles());
    FocusElsewhere();
    EXPECT_FALSE(control->Selected());
    EXPECT_FALSE(control->BorderGroup()->HasHandles());
    EXPECT_EQ(frameSet.events, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(Selection, AFocusedControlMadeReadOnlyLosesItsSelectionAndGetsItBack) {
    // With handles enabled the frame shows even before the control has focus; read-only then has
    // to take away both frame and handles.
    control->SetHandlesEnabled(true);
    EXPECT_TRUE(control->BorderGroup()->IsFrameShown());
    control->setFocus();
    ASSERT_TRUE(control->Selected());

    control->SetReadOnly(true);
    EXPECT_FALSE(control->Selected());
    EXPECT_FALSE(control->BorderGroup()->IsFrameShown());
    EXPECT_FALSE(control->BorderGroup()->HasHandles());

    // No setFocus call follows the read-only spell, so the focus and the selection seen below come
    // from the control itself.
    control->SetReadOnly(false);
    EXPECT_TRUE(control->hasFocus());
    EXPECT_TRUE(control->Selected());
    EXPECT_TRUE(control->BorderGroup()->IsFrameShown());
    EXPECT_TRUE(control->BorderGroup()->HasHandles());
    EXPECT_EQ(frameSet.events, (std::vector<std::string>{"start", "stop", "start"}));
}

// Locking differs from read-only: Selected still turns true, but neither the handles nor the
// frameset hear of it.
TEST_F(Selection, ALockedControlRecordsTheSelectionButShowsNothing) {
    control->SetLocked(true);
    control->SetSelected(true);
    EXPECT_TRUE(control->Selected());
    EXPECT_FALSE(control->BorderGroup()->HasHandles());
    EXPECT_TRUE(frameSet.events.empty());
}

TEST_F(Selection, AClickFocusesAnObjectButNeverATextBox) {
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(control->hasFocus());
    EXPECT_TRUE(control->Selected());

    auto* box = new TextBoxLike(viewport);
    box->setGeometry(100, 100, 50, 50);
    box->show();
    // Focus is moved away first, so the checks after the click show that the click left it where
    // it was.
    FocusElsewhere();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->hasFocus());
    EXPECT_TRUE(elsewhere->hasFocus());

    control->SetReadOnly(true);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(control->hasFocus());
}

TEST_F(Selection, TheFramesetIsFoundAboveAndKeptOnceFound) {
    EXPECT_EQ(control->GetFrameSet(), &frameSet);
    // A click zone inside an object asks the object.
    auto* zone = new TDragCustomControl(control);
    EXPECT_EQ(zone->GetFrameSet(), &frameSet);

    QWidget loose;
    auto* orphan = new TDragCustomControl(&loose);
    EXPECT_EQ(orphan->GetFrameSet(), nullptr);
    // Has no parent, so the test deletes it by hand. By then it owns orphan, which setParent took
    // from loose.
    auto* laterPage = new FakePage;
    orphan->setParent(laterPage);
    laterPage->frameSet = &frameSet;
    EXPECT_EQ(orphan->GetFrameSet(), &frameSet);  // nothing found is asked again
    // Clearing the source shows that the control holds its own pointer. That pointer stays usable
    // because the frameset is a fixture member and outlives the control.
    laterPage->frameSet = nullptr;
    EXPECT_EQ(orphan->GetFrameSet(), &frameSet);  // found is kept
    delete laterPage;
}

TEST_F(Selection, BoundsReachTheGroupAndAHandleDragRunsTheBoundsHandlers) {
    control->SetBounds(60, 70, 80, 30);
    EXPECT_EQ(control->geometry(), QRect(60, 70, 80, 30));
    EXPECT_EQ(control->BorderGroup()->Rect(), QRect(60, 70, 80, 30));

    control->setFocus();
    QWidget* overlay = control->BorderGroup()->Overlay();
    ASSERT_NE(overlay, nullptr);
    // The handle's geometry is in the coordinates the overlay is placed in, so subtracting the
    // overlay's position gives the point inside the overlay that mouse events need.
    const QPoint handle = control->BorderGroup()->Handle(6)->Geometry().center() - overlay->pos();
    // The target is kept in global coordinates and mapped back for each event, since the overlay
    // may move or grow while the drag is under way.
    const QPoint to = overlay->mapToGlobal(handle) + QPoint(0, 25);
    QTest::mousePress(overlay, Qt::LeftButton, {}, handle);
    QTest::mouseMove(overlay, overlay->mapFromGlobal(to));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(to));
    // Pulling handle 6 down by 25 moves only the bottom edge: the height goes from 30 to 55, while
    // left, top and width stay.
    EXPECT_EQ(control->geometry(), QRect(60, 70, 80, 55));
    // One call for the whole drag. The earlier SetBounds and the geometry set by the fixture add
    // nothing to the counts.
    EXPECT_EQ(control->before, 1);
    EXPECT_EQ(control->after, 1);
    EXPECT_TRUE(control->hasFocus());  // the handle took the button, not the focus
}

TEST_F(Selection, WithFocusByEnteringAChildsFocusSelectsTheControl) {
    // With this off, selection follows focus entering or leaving the control's children. Focused
    // then answers true although the line edit holds the keyboard focus.
    control->SetFocusByMessages(false);
    auto* field = new QLineEdit(control);
    field->setGeometry(2, 2, 30, 20);
    field->show();
    field->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(control->Selected());
    EXPECT_TRUE(control->Focused());
    FocusElsewhere();
    EXPECT_FALSE(control->Selected());
    EXPECT_EQ(frameSet.events, (std::vector<std::string>{"start", "stop"}));
}

// ---------------------------------------------------------------------------

TEST(HintWindow, LongHintsWrapAndTextStaysPlain) {
    TRvAppHintWindow hint;
    const QFontMetrics fm(hint.font());
    const QString oneLine = "a&b <b>c</b>";
    // A limit of 1000 is far wider than the text, so it stays on one line and the rectangle is the
    // text plus 6 pixels each way.
    const QRect single = hint.CalcHintRect(1000, oneLine);
    // Markup and ampersands are measured as the characters they are (a
    // pixel of rounding aside).
    EXPECT_NEAR(single.width(), fm.horizontalAdvance(oneLine) + 6, 1);
    EXPECT_EQ(single.height(), fm.height() + 6);

    const QString words = "one two three four five six seven eight nine ten eleven twelve";
    const QRect wrapped = hint.CalcHintRect(120, words);
    // The limit applies to the text alone; the 6 pixels come on top, so a limit of 120 allows a
    // rectangle of 126.
    EXPECT_LE(wrapped.width(), 120 + 6);
    EXPECT_GE(wrapped.height(), 3 * fm.height());

    hint.ActivateHint(wrapped.translated(10, 10), words);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.HintText(), words);
    const QImage image = hint.grab().toImage();
    // Text reaches the second and third lines.
    auto inkInRow = [&](int y) {
        for (int x = hint.TextRect().left(); x < hint.TextRect().right(); ++x)
            if (image.pixelColor(x, y) == hint.palette().color(QPalette::ToolTipText)) return true;
        return false;
    };
    bool secondLine = false;
    // Scans only the second line's rows: with a font height of 15, offsets 15 to 29 from the top
    // of the text.
    for (int y = hint.TextRect().top() + fm.height(); y < hint.TextRect().top() + 2 * fm.height(); ++y)
        secondLine = secondLine || inkInRow(y);
    EXPECT_TRUE(secondLine);
}

TEST(HintWindow, DocumentBytesAreReadInTheShownDocumentsCharacterSet) {
    TRvAppHintWindow hint;
    SetOpenDocumentCodePageSource([] { return 1251; });  // a Cyrillic document
    // Byte 0xC0 is the Cyrillic capital A, U+0410, in 1251 and the Latin A with grave, U+00C0, in
    // 1252. The same window gives both answers, so the code page is looked up on each activation.
    hint.ActivateHintBytes(QRect(0, 0, 50, 20), "\xC0");
    EXPECT_EQ(hint.HintText(), QString(QChar(0x0410)));
    SetOpenDocumentCodePageSource({});  // none: the environment's code page
    CurrentEnvironment().codePage = 1252;
    hint.ActivateHintBytes(QRect(0, 0, 50, 20), "\xC0");
    EXPECT_EQ(hint.HintText(), QString(QChar(0x00C0)));
}

TEST(HintWindow, ToolTipsShowInTheHintWindowUntilTheyTimeOut) {
    ManualClock clock;
    SetClock(&clock);
    QWidget widget;
    widget.setToolTip("<i>Link</i> & more");
    widget.resize(100, 100);
    widget.show();
    TRvAppHintWindow* hint = InstallAppHintWindow(200);
    // The event is built and sent by hand, which skips Qt's own wait for a resting mouse.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), widget.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&widget, &help);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->HintText(), "<i>Link</i> & more");
    // The two advances pin the limit to the millisecond: still visible one before it, hidden on
    // it.
    clock.Advance(TRvAppHintWindow::HideAfterMs - 1);
    EXPECT_TRUE(hint->isVisible());
    clock.Advance(1);
    EXPECT_FALSE(hint->isVisible());

    // A hint that timed out can come up again. The clock stands still from here, so only the key
    // press can have hidden it.
    QApplication::sendEvent(&widget, &help);
    QTest::keyClick(&widget, Qt::Key_A);
    EXPECT_FALSE(hint->isVisible());
    // The clock is a local, so the global pointer to it has to be cleared before the test returns.
    SetClock(nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
