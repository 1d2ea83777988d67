// Controls of the page editor that look transparent, and the selection
// decoration of page objects.
//
// Qt composes a child widget that does not fill its background over what its
// parent painted, so "transparent" needs no tricks here: a control that hides
// or repaints only has to make sure the area beneath it is painted again, and
// the walk in InvalidateThroughParents does that on the nearest ancestor that
// paints for itself.
//
// A selected page object shows a dotted frame and eight square resize
// handles around it; dragging a handle shows the new bounds as an outline
// and gives the object its new bounds when the button comes up. Nothing can
// be drawn inverted onto another widget's pixels in Qt, so the frame, the
// handles and the drag outline are all painted by one overlay widget that the
// group places beside the object (a sibling on top of it), masked to exactly
// what it shows so that the mouse reaches the object everywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/VclFont.h"

namespace tavora {

// A windowed control that never fills its own background. Descendants answer
// IsOpaque() false while they let what lies beneath show through (the text
// box without a background, page objects), which makes hiding or repainting
// them repaint their parents beneath.
class TRvTransCustomControl : public QWidget {
    Q_OBJECT
public:
    explicit TRvTransCustomControl(QWidget* parent = nullptr);

    // When set, a move hides the control first and shows it again at its new
    // place, so nothing of its old pixels is carried along.
    bool MoveWithoutRepaint() const { return moveWithoutRepaint_; }
    void SetMoveWithoutRepaint(bool value) { moveWithoutRepaint_ = value; }

    // Bounds equal to the current ones change nothing (no hide, no repaint).
    // Negative sizes count as 0: a widget cannot be smaller.
    virtual void SetBounds(int left, int top, int width, int height);
    virtual bool IsOpaque() const { return true; }

    // A shown or opaque control repaints itself; a hidden, transparent one
    // has what lies beneath it repainted.
    void Repaint();
    // Hides the control and has the area it covered repainted beneath it.
    void HideAndInvalidate();

protected:
    // The control takes Tab and Shift+Tab as keys instead of moving the focus.
    bool focusNextPrevChild(bool next) override;
    virtual bool WantsTabKeys() const { return true; }

private:
    bool moveWithoutRepaint_ = false;
};

// Takes the mouse but leaves Tab to move the focus on.
class TTransMouseControl : public TRvTransCustomControl {
    Q_OBJECT
public:
    explicit TTransMouseControl(QWidget* parent = nullptr) : TRvTransCustomControl(parent) {}

protected:
    bool WantsTabKeys() const override { return false; }
};

// Swallows mouse presses without reporting them to anyone.
class TTransNoEventsControl : public TTransMouseControl {
    Q_OBJECT
public:
    explicit TTransNoEventsControl(QWidget* parent = nullptr) : TTransMouseControl(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Where an invalidation ended up: the widget and the rectangle in its coordinates.
struct TInvalidation {
    QWidget* Widget = nullptr;
    QRect Rect;
};

// The control's parent when that is a TRvTransCustomControl, else nullptr.
TRvTransCustomControl* TransparentParent(QWidget* control);
// Shows or hides a control; nothing when unchanged. Hiding one inside a
// transparent parent repaints its area through the parents.
void SetTransparentVisible(QWidget* control, bool visible);
// Walks up from control while it is transparent and its parent is a
// TRvTransCustomControl, moving rect into each parent's coordinates, and
// schedules a repaint of rect on the control where the walk stops.
TInvalidation InvalidateThroughParents(QWidget* control, QRect rect);
// The same walk, painting at once.
TInvalidation RedrawThroughParents(QWidget* control, QRect rect);

class TDragBorderGroup;

// How a page object's handles act: Fixed and HandlesOnly show them without
// resizing, Resizable resizes the object by them.
enum class TResizeMode : std::uint8_t { Fixed = 0, HandlesOnly = 1, Resizable = 2 };

// One resize handle, 8 x 8 pixels, drawn by the group's overlay.
class TDragBorder {
public:
    static constexpr int Size = 8;

    explicit TDragBorder(TDragBorderGroup* group) : group_(group) {}

    // 0 none, 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right,
    // 5 top-middle, 6 bottom-middle, 7 left-middle, 8 right-middle.
    std::uint8_t Position() const { return position_; }
    void SetPosition(std::uint8_t position);
    // The group's resize mode; only Resizable resizes.
    TResizeMode Mode() const { return mode_; }
    void SetMode(TResizeMode mode) { mode_ = mode; }
    // Disabled handles (of a marked object) are grey and cannot be dragged.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool Dragging() const { return dragging_; }
    // Where the handle lies, in the coordinates of the object's parent.
    QRect Geometry() const { return geometry_; }
    Qt::CursorShape Cursor() const;

    // Places the handle from the group's rectangle.
    void UpdatePosition();

    // Button handling; points are global (the overlay moves while dragging).
    void MouseDown(Qt::MouseButton button, QPoint globalPoint);
    void MouseMove(QPoint globalPoint, Qt::KeyboardModifiers modifiers);
    void MouseUp(Qt::MouseButton button);

private:
    TDragBorderGroup* group_;
    std::uint8_t position_ = 0;
    TResizeMode mode_ = TResizeMode::HandlesOnly;
    bool enabled_ = true;
    bool visible_ = false;
    bool dragging_ = false;
    QRect geometry_{0, 0, Size, Size};
    QRect startBounds_;  // the object's bounds at button down
    QPoint startPoint_;  // the mouse at button down
};

// One dotted frame line, one pixel thick, just outside the object.
class TBoxBorder {
public:
    explicit TBoxBorder(TDragBorderGroup* group) : group_(group) {}

    // 0 none, 1 top, 2 bottom, 3 left, 4 right.
    std::uint8_t Side() const { return side_; }
    void SetSide(std::uint8_t side);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    QRect Geometry() const { return geometry_; }
    void UpdatePosition();

private:
    TDragBorderGroup* group_;
    std::uint8_t side_ = 0;
    bool visible_ = false;
    QRect geometry_;
};

// True from the start to the end of any group's handle drag. The text box
// reads it while painting: an inline object hidden meanwhile stays hidden.
bool DragBorderResizing();

// The frame and handles of one page object (the owner). The group is a child
// object of its owner and goes with it; what it shows lies in the owner's
// parent, beside the owner.
class TDragBorderGroup : public QObject {
    Q_OBJECT
public:
    using TNotify = std::function<void(TDragBorderGroup* sender)>;

    explicit TDragBorderGroup(QWidget* owner);
    ~TDragBorderGroup() override;

    QWidget* Owner() const { return owner_; }

    // Called when a handle drag starts, and when it ends after the owner got
    // its new bounds.
    TNotify OnBeforeBoundsChange;
    TNotify OnAfterBoundsChange;

    TResizeMode ResizeMode() const { return resizeMode_; }
    void SetResizeMode(TResizeMode mode);
    bool IsSelected() const { return selected_; }
    bool IsMarked() const { return marked_; }
    bool IsFrameShown() const { return frameShown_; }
    bool IsDragging() const { return dragging_; }

    // Selecting shows enabled handles and the frame; marking shows disabled
    // (grey) handles and the frame; each clears the other. Deselecting or
    // unmarking frees the handles and, unless the frame is shown for good,
    // hides the frame.
    void SetSelected(bool value);
    void SetMarked(bool value);
    // The dotted frame shown permanently, whatever the selection.
    void SetShowFrame(bool value);

    // The rectangle the handles and frame are placed around (left, top,
    // width, height, in the owner's parent); while dragging, the outline.
    // A drag past the opposite edge leaves a negative width or height here.
    QRect Rect() const { return rect_; }
    void SetBounds(int left, int top, int width, int height);

    void BringToFront();
    void SendToBack();
    void FreeHandles();
    void ShowHandles(bool visible, bool enabled);
    void ShowFrame(bool visible);
    void ShowOwner(bool visible);
    void SetDragging(bool value);
    void UpdateHandlePositions();
    void UpdateFramePositions();

    // Handle 1..8 or frame side 1..4; nullptr when not made (yet).
    TDragBorder* Handle(int position) const;
    TBoxBorder* FrameLine(int side) const;
    bool HasHandles() const { return handles_[0] != nullptr; }
    bool HasFrameLines() const { return lines_[0] != nullptr; }
    // The widget that paints all of it; nullptr until something was first shown.
    QWidget* Overlay() const { return overlay_; }
    // The widget inside the owner that holds the keyboard focus while the
    // owner is selected (the owner itself unless set). A press on the
    // handles leaves the focus with it: Qt would otherwise hand the focus
    // to the first widget above the overlay that takes a click (the text
    // box holding the owner), and the owner would lose its selection
    // before the handle saw the press.
    void SetFocusHolder(QWidget* holder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TDragBorderOverlay;
    void OwnerSetBounds(const QRect& r);
    // Places, masks, shows or hides the overlay after any change.
    void Sync();
    // The drag outline's rectangle, normalised, in the parent's coordinates.
    QRect DragOutline() const;

    QWidget* owner_;
    TResizeMode resizeMode_ = TResizeMode::HandlesOnly;
    bool marked_ = false;
    bool selected_ = false;
    bool frameShown_ = false;
    bool dragging_ = false;
    std::array<std::unique_ptr<TBoxBorder>, 4> lines_;
    std::array<std::unique_ptr<TDragBorder>, 8> handles_;
    QRect rect_{0, 0, 0, -1};
    QPointer<QWidget> overlay_;
    QPointer<QWidget> focusHolder_;
};

// A label drawn with a shadow outline: the text nine times in the shadow
// colour around its place, then once in the font colour.
class TOutlLabel : public QLabel {
    Q_OBJECT
public:
    explicit TOutlLabel(QWidget* parent = nullptr);
    TColor ColourShadow() const { return colourShadow_; }
    void SetColourShadow(TColor colour);
    // A transparent label does not fill its background first.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor colourShadow_ = 0;
    bool transparent_ = false;
};

}  // namespace tavora
