/*
 * Drives a resize frame with simulated mouse events and checks the object's geometry, the order of
 * the callbacks and the painted pixels. A fixture builds a fresh window, object and group for each
 * test, and its callbacks log "before" and "after" into shared fields that the tests read once a
 * drag is over. Drags start at a handle's centre, so a test must select the group before it drags.
 * The last two tests use bare transparent controls instead, to check how an invalidated rectangle
 * climbs through parents and when a move hides the control.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/widgets/uRvTransCustom.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// A white 400 x 300 window with one page object at (100, 80), 60 x 40.
struct Group : ::testing::Test {
    // Declared first because members initialise in order and the object takes this window as its
    // parent. The window then owns the object, so the fixture deletes neither the object nor the
    // group.
    QWidget window;
    QWidget* object = new QWidget(&window);
    TDragBorderGroup* group = new TDragBorderGroup(object);
    std::vector<std::string> events;
    bool resizingInHandler = false;
    QRect rectAfter;

    void SetUp() override {
        // A solid white ground makes the pixel checks predictable: gaps between frame dots read
        // white, and the inverted drag outline reads black.
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::white);
        window.setPalette(pal);
        window.resize(400, 300);
        object->setGeometry(100, 80, 60, 40);
        group->SetResizeMode(TResizeMode::Resizable);
        group->OnBeforeBoundsChange = [this](TDragBorderGroup*) {
            events.push_back("before");
            // Sampled inside the callback, since the flag is down again by the time a finished
            // drag can be inspected.
            resizingInHandler = DragBorderResizing();
        };
        group->OnAfterBoundsChange = [this](TDragBorderGroup* g) {
            events.push_back("after");
            rectAfter = g->Rect();
        };
        window.show();
        // A failed assertion here skips the test body, so no test maps mouse points or grabs
        // pixels from a window that is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Handle geometry is in the coordinates of the object's parent, while mouse events need the
    // overlay's own, hence the subtraction. QRect::center() rounds down: handle 4 at (156, 116, 8,
    // 8) gives (159, 119) before it.
    QPoint HandleCentre(int position) const {
        return group->Handle(position)->Geometry().center() - group->Overlay()->pos();
    }
    // Presses on a handle, moves by (dx, dy) and releases; the overlay moves
    // while dragging, so every point is given in its coordinates of the moment.
    void Drag(int position, int dx, int dy, Qt::KeyboardModifiers mods = {}) {
        QWidget* overlay = group->Overlay();
        const QPoint start = HandleCentre(position);
        // The target is fixed in global coordinates before the press and mapped back for each
        // later event, so a moving overlay does not change the distance dragged.
        const QPoint global = overlay->mapToGlobal(start) + QPoint(dx, dy);
        QTest::mousePress(overlay, Qt::LeftButton, mods, start);
        // QTest::mouseMove takes no modifiers, so the general mouseEvent is used to keep Shift
        // held during the move.
        QTest::mouseEvent(QTest::MouseMove, overlay, Qt::NoButton, mods, overlay->mapFromGlobal(global));
        QTest::mouseRelease(overlay, Qt::LeftButton, mods, overlay->mapFromGlobal(global));
    }
    QImage Grab() { return window.grab().toImage(); }
};

TEST_F(Group, SelectingPlacesEightHandlesAndTheFrameAroundTheObject) {
    group->SetSelected(true);
    ASSERT_TRUE(group->HasHandles());
    // Corners come first (top left, top right, bottom left, bottom right), then the middles of
    // top, bottom, left and right. Each 8 x 8 square is centred on its point: the right edge is at
    // 100 + 60 = 160, so handle 2 starts at 160 - 4 = 156.
    const QRect expected[8] = {{96, 76, 8, 8},  {156, 76, 8, 8},  {96, 116, 8, 8}, {156, 116, 8, 8},
                               {126, 76, 8, 8}, {126, 116, 8, 8}, {96, 96, 8, 8},  {156, 96, 8, 8}};
    for (int pos = 1; pos <= 8; ++pos) {
        EXPECT_EQ(group->Handle(pos)->Geometry(), expected[pos - 1]) << pos;
        EXPECT_TRUE(group->Handle(pos)->Visible());
        EXPECT_TRUE(group->Handle(pos)->Enabled());
    }
    // The lines lie one pixel outside the object: the top one at 80 - 1 = 79, the bottom one at 80
    // + 40 = 120.
    EXPECT_EQ(group->FrameLine(1)->Geometry(), QRect(100, 79, 60, 1));
    EXPECT_EQ(group->FrameLine(2)->Geometry(), QRect(100, 120, 60, 1));
    EXPECT_EQ(group->FrameLine(3)->Geometry(), QRect(99, 80, 1, 40));
    EXPECT_EQ(group->FrameLine(4)->Geometry(), QRect(160, 80, 1, 40));
    EXPECT_EQ(group->Handle(4)->Cursor(), Qt::SizeFDiagCursor);
    EXPECT_EQ(group->Handle(7)->Cursor(), Qt::SizeHorCursor);

    QImage image = Grab();
    EXPECT_EQ(image.pixelColor(96, 76), QColor(Qt::black));   // handle outline
    EXPECT_EQ(image.pixelColor(99, 79), QColor(Qt::white));   // inside the handle
    EXPECT_EQ(image.pixelColor(111, 79), QColor(Qt::black));  // frame dots alternate
    EXPECT_EQ(image.pixelColor(110, 79), QColor(Qt::white));
    // Beside a handle and off the frame the mouse reaches the object.
    QWidget* overlay = group->Overlay();
    EXPECT_FALSE(overlay->mask().contains(QPoint(110, 90) - overlay->pos()));
    EXPECT_TRUE(overlay->mask().contains(QPoint(110, 79) - overlay->pos()));

    // Marked: grey handles that cannot be dragged.
    group->SetMarked(true);
    // Marking replaces the selection rather than adding to it.
    EXPECT_FALSE(group->IsSelected());
    EXPECT_FALSE(group->Handle(1)->Enabled());
    image = Grab();
    EXPECT_EQ(image.pixelColor(99, 79), QColor(0xC0, 0xC0, 0xC0));
    Drag(4, 20, 20);
    EXPECT_EQ(object->geometry(), QRect(100, 80, 60, 40));
    // A disabled handle does not even report "before", unlike a handle in HandlesOnly mode, which
    // reports both events.
    EXPECT_TRUE(events.empty());

    group->SetMarked(false);
    // Unmarking does not bring the earlier selection back; the group ends with neither state and
    // its overlay hidden.
    EXPECT_FALSE(group->HasHandles());
    EXPECT_FALSE(group->FrameLine(1)->Visible());
    EXPECT_FALSE(overlay->isVisible());
}

// Spells the drag out instead of calling Drag, so that the state between press and release can be
// checked.
TEST_F(Group, DraggingAHandleResizesTheObjectOnRelease) {
    group->SetSelected(true);
    QWidget* overlay = group->Overlay();
    const QPoint start = HandleCentre(4);
    const QPoint global = overlay->mapToGlobal(start) + QPoint(30, 20);
    QTest::mousePress(overlay, Qt::LeftButton, {}, start);
    EXPECT_TRUE(DragBorderResizing());
    // The press itself runs the "before" callback, and the resizing flag is already up by then.
    EXPECT_TRUE(resizingInHandler);
    EXPECT_FALSE(group->Handle(4)->Visible());
    QTest::mouseMove(overlay, overlay->mapFromGlobal(global));
    EXPECT_EQ(group->Rect(), QRect(100, 80, 90, 60));
    EXPECT_EQ(object->geometry(), QRect(100, 80, 60, 40));  // the outline moves, not the object
    const QImage during = Grab();
    // The outline lies inside the new bounds: 60 rows from y = 80 end at 139, so this pixel is on
    // its bottom edge.
    EXPECT_EQ(during.pixelColor(101, 139), QColor(Qt::black));  // outline, inverted over white
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(global));

    EXPECT_EQ(object->geometry(), QRect(100, 80, 90, 60));
    EXPECT_FALSE(DragBorderResizing());
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    // The handles are placed again from the new bounds: 100 + 90 - 4 = 186 and 80 + 60 - 4 = 136.
    EXPECT_EQ(group->Handle(4)->Geometry(), QRect(186, 136, 8, 8));
    EXPECT_TRUE(group->Handle(4)->Visible());
    EXPECT_TRUE(group->FrameLine(2)->Visible());
}

// The edge opposite the handle must stay put. Handle 1 moves left and top, so x becomes 110 and
// the width 60 - 10 = 50; handle 5 moves the top alone and ignores the 10 pixels sideways.
TEST_F(Group, EachHandleMovesItsOwnEdges) {
    struct Case {
        int position;
        QRect bounds;  // after a drag of (+10, +6) from (100, 80, 60, 40)
    } cases[] = {
        {1, {110, 86, 50, 34}}, {2, {100, 86, 70, 34}}, {3, {110, 80, 50, 46}}, {4, {100, 80, 70, 46}},
        {5, {100, 86, 60, 34}}, {6, {100, 80, 60, 46}}, {7, {110, 80, 50, 40}}, {8, {100, 80, 70, 40}},
    };
    for (const Case& c : cases) {
        // Each case starts from the same bounds, set before selecting, so one handle's result does
        // not leak into the next.
        object->setGeometry(100, 80, 60, 40);
        group->SetSelected(true);
        Drag(c.position, 10, 6);
        EXPECT_EQ(object->geometry(), c.bounds) << "handle " << c.position;
        group->SetSelected(false);
    }
}

TEST_F(Group, ShiftKeepsCornerDragsSquareButNotMiddleOnes) {
    group->SetSelected(true);
    Drag(4, 10, 3, Qt::ShiftModifier);
    // Both sides grow by the same amount, here the smaller of 10 and 3, giving 63 x 43. The sides
    // change equally; the object does not become a square.
    EXPECT_EQ(object->geometry(), QRect(100, 80, 63, 43));
    Drag(8, 10, 3, Qt::ShiftModifier);
    // A middle handle has one free direction, so Shift leaves the full 10 pixels: 63 + 10 = 73.
    EXPECT_EQ(object->geometry(), QRect(100, 80, 73, 43));
}

TEST_F(Group, ADragPastTheOppositeEdgeReportsANegativeWidth) {
    group->SetSelected(true);
    Drag(8, -100, 0);
    // The "after" callback sees the raw result, 60 - 100 = -40, with the left edge unmoved. A
    // handler must therefore cope with a negative width, although the widget itself stops at 0.
    EXPECT_EQ(rectAfter.width(), -40);
    EXPECT_EQ(rectAfter.x(), 100);
    EXPECT_EQ(object->width(), 0);
}

TEST_F(Group, HandlesOfAFixedModeTakeTheButtonButDoNotResize) {
    group->SetResizeMode(TResizeMode::HandlesOnly);
    group->SetSelected(true);
    EXPECT_EQ(group->Handle(1)->Mode(), TResizeMode::HandlesOnly);
    Drag(4, 30, 30);
    EXPECT_EQ(object->geometry(), QRect(100, 80, 60, 40));
    // Both callbacks run although nothing was resized, so "after" alone is no proof that the
    // bounds changed.
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    group->SetResizeMode(TResizeMode::Resizable);
    // Handles that already exist take the new mode at once, without selecting again.
    EXPECT_EQ(group->Handle(1)->Mode(), TResizeMode::Resizable);
}

TEST_F(Group, APermanentFrameHiddenWhileSelectedKeepsTheHandles) {
    group->SetShowFrame(true);
    EXPECT_TRUE(group->FrameLine(1)->Visible());
    // The permanent frame works without a selection and creates no handles.
    EXPECT_FALSE(group->HasHandles());
    group->SetSelected(true);
    group->SetShowFrame(false);
    EXPECT_FALSE(group->FrameLine(1)->Visible());
    EXPECT_TRUE(group->Handle(1)->Visible());
    // Deselecting leaves the (hidden) frame lines but frees the handles.
    group->SetSelected(false);
    EXPECT_FALSE(group->HasHandles());
    // HasFrameLines tells whether the lines exist, not whether they show.
    EXPECT_TRUE(group->HasFrameLines());
}

TEST_F(Group, TheGroupFollowsItsObject) {
    group->SetSelected(true);
    object->setGeometry(20, 30, 50, 50);
    // Nothing is called on the group here: it picks up geometry changes made directly on the
    // object.
    EXPECT_EQ(group->Rect(), QRect(20, 30, 50, 50));
    EXPECT_EQ(group->Handle(1)->Geometry().topLeft(), QPoint(16, 26));
    // Moved to another window, the handles go along.
    QWidget other(&window);
    other.setGeometry(0, 0, 300, 300);
    other.show();
    object->setParent(&other);
    // QWidget::setParent hides the widget, so it has to be shown again.
    object->show();
    EXPECT_EQ(group->Overlay()->parentWidget(), &other);
}

TEST_F(Group, AGroupNeverShownHasNothingToMove) {
    // Before the first selection or frame there is no overlay, and these calls must neither fail
    // nor create one.
    group->BringToFront();
    group->SendToBack();
    group->FreeHandles();
    group->ShowHandles(false, true);
    group->ShowFrame(false);
    EXPECT_EQ(group->Overlay(), nullptr);
    EXPECT_FALSE(group->HasHandles());
    EXPECT_FALSE(group->HasFrameLines());
}

TEST_F(Group, FreeingTheObjectDuringADragEndsTheDrag) {
    group->SetSelected(true);
    QTest::mousePress(group->Overlay(), Qt::LeftButton, {}, HandleCentre(4));
    ASSERT_TRUE(DragBorderResizing());
    // The button is still down and no release follows. DragBorderResizing takes no group, so a
    // flag left up here would outlive the group that raised it.
    delete object;
    EXPECT_FALSE(DragBorderResizing());
}

// Transparent controls nested two deep inside an ordinary window.
class Glass : public TRvTransCustomControl {
public:
    using TRvTransCustomControl::TRvTransCustomControl;
    // Lets a test turn a control opaque halfway through, to stop the walk at a chosen parent.
    bool opaque = false;
    bool IsOpaque() const override { return opaque; }
};

TEST(Transparent, HidingInvalidatesTheOutermostTransparentAncestorAtTheOffsetPlace) {
    QWidget window;
    window.resize(300, 300);
    auto* outer = new Glass(&window);
    outer->setGeometry(10, 10, 200, 200);
    auto* inner = new Glass(outer);
    inner->setGeometry(20, 30, 100, 100);
    auto* control = new Glass(inner);
    control->setGeometry(5, 6, 10, 10);
    window.show();

    TInvalidation at = InvalidateThroughParents(inner, control->geometry());
    EXPECT_EQ(at.Widget, outer);
    // Each step up adds the child's position: (5, 6) in inner plus inner's (20, 30) gives (25,
    // 36). Outer's own (10, 10) is not added, because the result is in outer's coordinates.
    EXPECT_EQ(at.Rect, QRect(25, 36, 10, 10));
    // An opaque parent stops the walk at itself.
    inner->opaque = true;
    at = InvalidateThroughParents(inner, control->geometry());
    EXPECT_EQ(at.Widget, inner);
    EXPECT_EQ(at.Rect, QRect(5, 6, 10, 10));

    // Inner is opaque by now and is still returned, so this lookup does not depend on IsOpaque.
    // Outer's parent is a plain QWidget, which gives null.
    EXPECT_EQ(TransparentParent(control), inner);
    EXPECT_EQ(TransparentParent(outer), nullptr);
    SetTransparentVisible(control, false);
    // isHidden reports the control's own state; isVisible would also be false under a hidden
    // ancestor.
    EXPECT_TRUE(control->isHidden());
}

TEST(Transparent, MovingWithoutRepaintHidesOnlyForARealMove) {
    QWidget window;
    auto* control = new Glass(&window);
    control->setGeometry(0, 0, 10, 10);
    control->SetMoveWithoutRepaint(true);
    // Shown before counting starts, as hiding a widget that is not visible sends no Hide event.
    window.show();
    int hides = 0;
    struct Counter : QObject {
        int* hides;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) ++*hides;
            // Returning false lets the event go on to the control, so counting does not alter what
            // is tested.
            return false;
        }
    } counter;
    counter.hides = &hides;
    control->installEventFilter(&counter);
    control->SetBounds(0, 0, 10, 10);
    // Setting the bounds it already has must not make the control flicker.
    EXPECT_EQ(hides, 0);
    control->SetBounds(5, 5, 10, 10);
    // A real move hides the control once, and the next checks show it visible again at its new
    // place.
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(control->geometry(), QRect(5, 5, 10, 10));
}

}  // namespace
}  // namespace tavora

// Widgets need a full QApplication; a QGuiApplication is not enough to create a QWidget.
TAVORA_TEST_APPLICATION(QApplication);
