/*
 * Repaints what lies beneath transparent controls when they hide or move, and runs the selection
 * frame, resize handles and drag outline of page objects; an outlined label is drawn here too. A
 * group keeps one rectangle plus handles and lines that are plain data, and changes to them end in
 * Sync, which sizes, masks and shows the overlay. The overlay paints that data and passes mouse
 * events to the pressed handle. The handle works out new bounds and stores them in the group, and
 * the owner receives them only when the drag ends. All groups share one resizing flag.
 */
#include "editor/widgets/uRvTransCustom.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace tavora {

namespace {

// Set when a group starts a drag and cleared after its after-change handler has returned, or by
// the destructor of a group that is still dragging.
bool resizing = false;

// Red sits in the lowest byte: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the low
// 24 are ignored.
QColor FromTColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Asks for the control's own hidden state, not isVisible(), so a control that was shown inside a
// hidden parent still counts as shown.
bool IsShown(const QWidget* w) { return !w->isHidden(); }

}  // namespace

bool DragBorderResizing() { return resizing; }

// ---------------------------------------------------------------------------
// Transparent controls

TRvTransCustomControl::TRvTransCustomControl(QWidget* parent) : QWidget(parent) {
    // Painting fills whatever the control covers itself; the parent's pixels
    // stay beneath the rest.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

// The sizes are clamped before the comparison, so asking for width -5 on a control already 0 wide
// is no change.
void TRvTransCustomControl::SetBounds(int left, int top, int width, int height) {
    const QRect target(left, top, std::max(width, 0), std::max(height, 0));
    if (target == geometry()) return;
    if (!moveWithoutRepaint_) {
        setGeometry(target);
        return;
    }
    const bool wasShown = IsShown(this);
    // Hiding has to come before setGeometry: SetTransparentVisible reads geometry() to find the
    // area to repaint, and that must still be the old place. A control that was hidden on entry
    // stays hidden.
    if (wasShown) SetTransparentVisible(this, false);
    setGeometry(target);
    if (wasShown) setVisible(true);
}

void TRvTransCustomControl::Repaint() {
    if (IsShown(this) || IsOpaque()) {
        repaint();
        return;
    }
    // The walk starts at this control, so the rectangle is in its own coordinates and WalkUp adds
    // its position on the first step.
    InvalidateThroughParents(this, QRect(0, 0, width(), height()));
}

void TRvTransCustomControl::HideAndInvalidate() {
    hide();
    TRvTransCustomControl* parent = TransparentParent(this);
    // Here the walk starts at the parent, so geometry(), which is already in the parent's
    // coordinates, is passed as it is. An opaque parent needs no walk, as nothing beneath it shows
    // through.
    if (parent && !parent->IsOpaque()) InvalidateThroughParents(parent, geometry());
}

bool TRvTransCustomControl::focusNextPrevChild(bool next) {
    // Returning false tells Qt that the focus did not move, and the Tab press then goes on to the
    // key handler.
    if (WantsTabKeys()) return false;
    return QWidget::focusNextPrevChild(next);
}

// Accepting the event stops Qt from offering it to the parent widget, which is what happens when a
// widget ignores a press.
void TTransNoEventsControl::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TTransNoEventsControl::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void TTransNoEventsControl::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

TRvTransCustomControl* TransparentParent(QWidget* control) {
    return control ? qobject_cast<TRvTransCustomControl*>(control->parentWidget()) : nullptr;
}

void SetTransparentVisible(QWidget* control, bool visible) {
    if (!control || IsShown(control) == visible) return;
    // Hiding leaves geometry() unchanged, so the area can still be read below. Showing needs no
    // walk, since Qt paints a newly shown widget itself.
    control->setVisible(visible);
    if (visible) return;
    TRvTransCustomControl* parent = TransparentParent(control);
    if (parent && !parent->IsOpaque()) InvalidateThroughParents(parent, control->geometry());
}

namespace {

// Up from control while it is transparent inside a transparent parent.
QWidget* WalkUp(QWidget* control, QRect& rect) {
    // The rectangle moves by the child's position on each step up. A rectangle at (0, 0) in a
    // transparent control at (10, 5), inside a transparent control at (20, 30) whose parent is
    // again of this class, ends at (30, 35). A widget of another class counts as opaque and ends
    // the walk, and so does a parent of another class.
    while (true) {
        auto* self = qobject_cast<TRvTransCustomControl*>(control);
        const bool opaque = !self || self->IsOpaque();
        TRvTransCustomControl* parent = TransparentParent(control);
        if (!parent || opaque) return control;
        rect.translate(control->pos());
        control = parent;
    }
}

}  // namespace

TInvalidation InvalidateThroughParents(QWidget* control, QRect rect) {
    if (!control) return {};
    QWidget* target = WalkUp(control, rect);
    target->update(rect);
    return {target, rect};
}

TInvalidation RedrawThroughParents(QWidget* control, QRect rect) {
    if (!control) return {};
    QWidget* target = WalkUp(control, rect);
    target->repaint(rect);
    return {target, rect};
}

// ---------------------------------------------------------------------------
// Handles and frame lines

void TDragBorder::SetPosition(std::uint8_t position) {
    if (position == position_) return;
    position_ = position;
    UpdatePosition();
}

// Opposite handles share a cursor because they pull along the same line: top-left and bottom-right
// on one diagonal, top-right and bottom-left on the other.
Qt::CursorShape TDragBorder::Cursor() const {
    switch (position_) {
        case 1:
        case 4: return Qt::SizeFDiagCursor;
        case 2:
        case 3: return Qt::SizeBDiagCursor;
        case 5:
        case 6: return Qt::SizeVerCursor;
        case 7:
        case 8: return Qt::SizeHorCursor;
        default: return Qt::ArrowCursor;
    }
}

// Centres the handle on its corner or on the middle of its edge. With the rectangle (100, 50, 200,
// 80), handle 4 lands at (296, 126) and handle 5 at (196, 46). The far edges are l + w and t + h,
// because QRect::right() and bottom() are one less. Position 0 leaves the geometry as it was.
void TDragBorder::UpdatePosition() {
    const QRect r = group_->Rect();
    const int l = r.x(), t = r.y(), w = r.width(), h = r.height();
    const int right = l + w, bottom = t + h;
    const int half = Size / 2;
    int x = 0, y = 0;
    switch (position_) {
        case 1:
            x = l - half;
            y = t - half;
            break;
        case 2:
            x = right - half;
            y = t - half;
            break;
        case 3:
            x = l - half;
            y = bottom - half;
            break;
        case 4:
            x = right - half;
            y = bottom - half;
            break;
        case 5:
            x = l + (w - Size) / 2;
            y = t - half;
            break;
        case 6:
            x = l + (w - Size) / 2;
            y = bottom - half;
            break;
        case 7:
            x = l - half;
            y = t + (h - Size) / 2;
            break;
        case 8:
            x = right - half;
            y = t + (h - Size) / 2;
            break;
        default: return;
    }
    geometry_ = QRect(x, y, Size, Size);
}

// Records the owner's bounds and the mouse point before telling the group, whose before-change
// handler runs inside SetDragging. The resize mode is not looked at here but in MouseMove, so in
// the other modes the drag runs with an outline that stays at the starting bounds.
void TDragBorder::MouseDown(Qt::MouseButton button, QPoint globalPoint) {
    if (button != Qt::LeftButton) return;
    dragging_ = true;
    const QRect g = group_->Owner()->geometry();
    startBounds_ = QRect(g.x(), g.y(), g.width(), g.height());
    startPoint_ = globalPoint;
    group_->SetDragging(true);
}

void TDragBorder::MouseMove(QPoint globalPoint, Qt::KeyboardModifiers modifiers) {
    if (!dragging_ || mode_ != TResizeMode::Resizable) return;
    // The distance is measured from the button-down point and applied to the starting bounds, so
    // rounding or skipped move events cannot add up.
    int dx = globalPoint.x() - startPoint_.x();
    int dy = globalPoint.y() - startPoint_.y();
    // With Shift at a corner both axes use the smaller signed distance: at handle 4 a move of (30,
    // 12) adds 12 to the width and 12 to the height.
    if ((modifiers & Qt::ShiftModifier) && position_ >= 1 && position_ <= 4) dx = dy = std::min(dx, dy);
    const int l0 = startBounds_.x(), t0 = startBounds_.y();
    const int w0 = startBounds_.width(), h0 = startBounds_.height();
    int l = l0, t = t0, w = w0, h = h0;
    // Handles on the left or top move the origin and take the same amount off the size, which
    // keeps the opposite edge still. From (100, 50, 200, 80), handle 1 moved by (10, -5) gives
    // (110, 45, 190, 85): the right edge stays at 300 and the bottom at 130.
    switch (position_) {
        case 1:
            l = l0 + dx;
            t = t0 + dy;
            w = w0 - dx;
            h = h0 - dy;
            break;
        case 2:
            t = t0 + dy;
            w = w0 + dx;
            h = h0 - dy;
            break;
        case 3:
            l = l0 + dx;
            w = w0 - dx;
            h = h0 + dy;
            break;
        case 4:
            w = w0 + dx;
            h = h0 + dy;
            break;
        case 5:
            t = t0 + dy;
            h = h0 - dy;
            break;
        case 6: h = h0 + dy; break;
        case 7:
            l = l0 + dx;
            w = w0 - dx;
            break;
        case 8: w = w0 + dx; break;
        default: return;
    }
    // Only the group's rectangle changes during the drag. Sizes may be negative here, since
    // DragOutline normalises them for display.
    group_->SetBounds(l, t, w, h);
}

void TDragBorder::MouseUp(Qt::MouseButton button) {
    if (button != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // The group may be gone when this returns (an after-change handler can
    // free the object): nothing of this handle is touched afterwards.
    group_->SetDragging(false);
}

void TBoxBorder::SetSide(std::uint8_t side) {
    if (side == side_) return;
    side_ = side;
    UpdatePosition();
}

// Around (100, 50, 200, 80) the top line lies at y 49, the bottom at y 130, the left at x 99 and
// the right at x 300. An empty or negative side gives an invalid rectangle, which Sync and the
// painting skip.
void TBoxBorder::UpdatePosition() {
    const QRect r = group_->Rect();
    const int l = r.x(), t = r.y(), w = r.width(), h = r.height();
    switch (side_) {
        case 1: geometry_ = QRect(l, t - 1, w, 1); break;
        case 2: geometry_ = QRect(l, t + h, w, 1); break;
        case 3: geometry_ = QRect(l - 1, t, 1, h); break;
        case 4: geometry_ = QRect(l + w, t, 1, h); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// The overlay that paints a group

class TDragBorderOverlay : public QWidget {
public:
    TDragBorderOverlay(TDragBorderGroup* group, QWidget* parent) : QWidget(parent), group_(group) {
        setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
        // Without tracking, Qt sends moves only while a button is down, and the cursor could not
        // change as the mouse passes over a handle.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!group_) return;
        QPainter p(this);
        // Handles, lines and outline are stored in the parent's coordinates. Shifting by the
        // overlay's own position lets them be drawn without converting each one.
        p.translate(-pos());
        for (int side = 1; side <= 4; ++side) {
            const TBoxBorder* line = group_->FrameLine(side);
            if (!line || !line->Visible() || !line->Geometry().isValid()) continue;
            const QRect r = line->Geometry();
            p.fillRect(r, Qt::white);
            Dots(p, r, Qt::black);
        }
        for (int pos = 1; pos <= 8; ++pos) {
            const TDragBorder* handle = group_->Handle(pos);
            if (!handle || !handle->Visible()) continue;
            const QRect r = handle->Geometry();
            p.fillRect(r, handle->Enabled() ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 8 x 8
            // is reduced to 7 x 7 to stay within the handle and the mask.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        if (group_->IsDragging()) {
            // Inverts what lies beneath, dot by dot, the way an outline drawn
            // by XOR would look.
            p.setCompositionMode(QPainter::CompositionMode_Difference);
            for (const QRect& r : Outline(group_->DragOutline())) Dots(p, r, Qt::white);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        event->accept();  // presses on the frame or a grey handle go nowhere
        if (!group_) return;
        TDragBorder* handle = HandleAt(event->position().toPoint());
        if (!handle || !handle->Enabled()) return;
        // The number has to be stored before MouseDown, because the drag hides the handles and
        // HandleAt finds only visible ones.
        pressed_ = handle->Position();
        handle->MouseDown(event->button(), event->globalPosition().toPoint());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (!group_) return;
        // While a drag runs, moves go to the pressed handle wherever the mouse is. With no press
        // stored, Handle(0) is nullptr and only the cursor is updated.
        if (TDragBorder* handle = group_->Handle(pressed_); handle && handle->Dragging()) {
            handle->MouseMove(event->globalPosition().toPoint(), event->modifiers());
            return;
        }
        TDragBorder* over = HandleAt(event->position().toPoint());
        if (over && over->Enabled())
            setCursor(over->Cursor());
        else
            unsetCursor();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (!group_) return;
        // Fetched before pressed_ is cleared. MouseUp comes last because it can end in the group
        // being freed.
        TDragBorder* handle = group_->Handle(pressed_);
        if (event->button() == Qt::LeftButton) pressed_ = 0;
        if (handle && handle->Dragging()) handle->MouseUp(event->button());
    }

public:
    // Strips of one pixel round r.
    static std::vector<QRect> Outline(const QRect& r) {
        if (r.isEmpty()) return {};
        // QRect::right() and bottom() are the last pixels inside, so the strips stay within r: for
        // (10, 10, 20, 5) they lie at x 10 and 29 and at y 10 and 14.
        return {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
                QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())};
    }

private:
    // Every other pixel of r, on a grid that lines up across lines.
    static void Dots(QPainter& p, const QRect& r, const QColor& colour) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (((x + y) & 1) == 0) p.fillRect(x, y, 1, 1, colour);
    }

    TDragBorder* HandleAt(QPoint local) const {
        // Mouse points are local to the overlay while handle geometry is in the parent's
        // coordinates. Where handles overlap on a small object, the lowest number wins.
        const QPoint at = local + pos();
        for (int i = 1; i <= 8; ++i) {
            TDragBorder* handle = group_->Handle(i);
            if (handle && handle->Visible() && handle->Geometry().contains(at)) return handle;
        }
        return nullptr;
    }

    // Becomes null when the group dies. The overlay lives on until its deferred deletion, and its
    // event handlers test this pointer first.
    QPointer<TDragBorderGroup> group_;
    int pressed_ = 0;
};

// ---------------------------------------------------------------------------
// The group

TDragBorderGroup::TDragBorderGroup(QWidget* owner) : QObject(owner), owner_(owner) { owner_->installEventFilter(this); }

TDragBorderGroup::~TDragBorderGroup() {
    // A group freed in the middle of its drag must not leave every text box
    // believing a drag still runs.
    if (dragging_) resizing = false;
    // The overlay is a child of the owner's parent, not of the group, so it has to be removed
    // here. The pointer is already null if that parent deleted it first.
    if (overlay_) {
        // The overlay may be inside one of its own mouse handlers right now.
        overlay_->hide();
        overlay_->deleteLater();
    }
}

void TDragBorderGroup::SetResizeMode(TResizeMode mode) {
    if (mode == resizeMode_) return;
    // Kept in the group as well as in the handles, because handles made later by ShowHandles take
    // their mode from it.
    resizeMode_ = mode;
    for (auto& handle : handles_)
        if (handle) handle->SetMode(mode);
}

void TDragBorderGroup::SetSelected(bool value) {
    if (value == selected_) return;
    selected_ = value;
    if (value) {
        // Cleared directly instead of through SetMarked(false), which would free the handles.
        // ShowHandles can then reuse those of a marked object and just enable them.
        marked_ = false;
        // An owner selected while a widget inside it has the focus (a table
        // while one of its cells is edited) keeps it there when a handle is
        // pressed.
        QWidget* focused = QApplication::focusWidget();
        SetFocusHolder(focused && owner_->isAncestorOf(focused) ? focused : nullptr);
        const QRect g = owner_->geometry();
        // The rectangle is brought up to date before the handles are made, because new handles
        // place themselves from it.
        SetBounds(g.x(), g.y(), g.width(), g.height());
        ShowHandles(true, true);
    } else {
        FreeHandles();
    }
    // A permanently shown frame is left alone; otherwise the frame follows the selection.
    if (!frameShown_) ShowFrame(value);
}

void TDragBorderGroup::SetMarked(bool value) {
    if (value == marked_) return;
    marked_ = value;
    if (value) {
        selected_ = false;
        const QRect g = owner_->geometry();
        SetBounds(g.x(), g.y(), g.width(), g.height());
        ShowHandles(true, false);
    } else {
        FreeHandles();
    }
    if (!frameShown_) ShowFrame(value);
}

void TDragBorderGroup::SetShowFrame(bool value) {
    if (value == frameShown_) return;
    frameShown_ = value;
    if (value) {
        const QRect g = owner_->geometry();
        SetBounds(g.x(), g.y(), g.width(), g.height());
    }
    ShowFrame(value);
}

void TDragBorderGroup::SetBounds(int left, int top, int width, int height) {
    if (left == rect_.x() && top == rect_.y() && width == rect_.width() && height == rect_.height()) return;
    rect_ = QRect(left, top, width, height);
    // During a drag the handles and lines are hidden and keep their old places. Sync then draws
    // only the outline from the new rectangle.
    if (!dragging_) {
        UpdateHandlePositions();
        UpdateFramePositions();
    }
    Sync();
}

void TDragBorderGroup::BringToFront() {
    if (overlay_) overlay_->raise();
}

void TDragBorderGroup::SendToBack() {
    if (overlay_) overlay_->lower();
}

void TDragBorderGroup::FreeHandles() {
    if (!HasHandles()) return;
    for (auto& handle : handles_) handle.reset();
    Sync();
}

void TDragBorderGroup::ShowHandles(bool visible, bool enabled) {
    // All eight handles are made and freed together, which is why HasHandles can test the first
    // one alone, and why the first one's enabled state stands for the rest below.
    if (visible && !HasHandles()) {
        for (int i = 0; i < 8; ++i) {
            handles_[i] = std::make_unique<TDragBorder>(this);
            // SetPosition also places the handle, as the number differs from the initial 0.
            handles_[i]->SetPosition(std::uint8_t(i + 1));
            handles_[i]->SetMode(resizeMode_);
        }
    }
    if (!HasHandles()) return;
    if (enabled != handles_[0]->Enabled())
        for (auto& handle : handles_) handle->SetEnabled(enabled);
    for (auto& handle : handles_) handle->SetVisible(visible);
    Sync();
}

// Frame lines are made on first use and afterwards only hidden or shown, whereas handles are freed
// on deselection.
void TDragBorderGroup::ShowFrame(bool visible) {
    if (visible && !HasFrameLines()) {
        for (int i = 0; i < 4; ++i) {
            lines_[i] = std::make_unique<TBoxBorder>(this);
            lines_[i]->SetSide(std::uint8_t(i + 1));
        }
    }
    if (!HasFrameLines()) return;
    for (auto& line : lines_) line->SetVisible(visible);
    Sync();
}

void TDragBorderGroup::ShowOwner(bool visible) {
    if (qobject_cast<TRvTransCustomControl*>(owner_))
        SetTransparentVisible(owner_, visible);
    else
        owner_->setVisible(visible);
}

// Starting and ending mirror each other, with the flags as the delicate part. At the start
// dragging_ goes up before anything is hidden; at the end it stays up until the owner has its
// bounds and the after-change handler has returned.
void TDragBorderGroup::SetDragging(bool value) {
    if (value == dragging_) return;
    // Turns null if the after-change handler deletes the group, which is checked before any member
    // is used again.
    QPointer<TDragBorderGroup> self(this);
    if (value) {
        const QRect g = owner_->geometry();
        rect_ = QRect(g.x(), g.y(), g.width(), g.height());
        resizing = true;
        // Set before the frame and handles are hidden, so that Sync still finds the outline to
        // show. With an empty region it would hide the overlay in the middle of the mouse press.
        dragging_ = true;
        ShowFrame(false);
        // Hidden but not freed: the pressed handle holds the start point and bounds and must live
        // until the button comes up.
        ShowHandles(false, true);
        Sync();
        if (OnBeforeBoundsChange) OnBeforeBoundsChange(this);
        return;
    }
    // As dragging_ is still true, eventFilter ignores the move and resize events this causes.
    OwnerSetBounds(rect_);
    ShowOwner(true);
    UpdateHandlePositions();
    ShowHandles(true, true);
    UpdateFramePositions();
    ShowFrame(true);
    if (OnAfterBoundsChange) OnAfterBoundsChange(this);
    // Cleared before the check on self because the flag outlives the group. While the handler
    // runs, DragBorderResizing() still returns true.
    resizing = false;
    if (!self) return;
    dragging_ = false;
    // The handler may have given the owner other bounds than the outline's
    // (a table fits its columns to the new width): the handles and the
    // frame go round the owner, not round the outline.
    const QRect g = owner_->geometry();
    SetBounds(g.x(), g.y(), g.width(), g.height());
    // SetBounds returns early when the owner kept the outline's bounds, so this call is what takes
    // the outline off the screen in that case.
    Sync();
}

void TDragBorderGroup::UpdateHandlePositions() {
    for (auto& handle : handles_)
        if (handle) handle->UpdatePosition();
    Sync();
}

void TDragBorderGroup::UpdateFramePositions() {
    for (auto& line : lines_)
        if (line) line->UpdatePosition();
    Sync();
}

TDragBorder* TDragBorderGroup::Handle(int position) const {
    return position >= 1 && position <= 8 ? handles_[position - 1].get() : nullptr;
}

TBoxBorder* TDragBorderGroup::FrameLine(int side) const {
    return side >= 1 && side <= 4 ? lines_[side - 1].get() : nullptr;
}

bool TDragBorderGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                // Bounds set by any road reach the group; during a drag the
                // group's rectangle leads and the owner follows at the end.
                if (!dragging_) {
                    const QRect g = owner_->geometry();
                    SetBounds(g.x(), g.y(), g.width(), g.height());
                }
                break;
            // Lets Sync move the overlay to the owner's new parent, or hide it when there is none.
            case QEvent::ParentChange: Sync(); break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TDragBorderGroup::OwnerSetBounds(const QRect& r) {
    // Goes through the virtual SetBounds so that a control's own handling of moves applies. Both
    // branches turn a negative size into 0.
    if (auto* control = qobject_cast<TRvTransCustomControl*>(owner_))
        control->SetBounds(r.x(), r.y(), r.width(), r.height());
    else
        owner_->setGeometry(r.x(), r.y(), std::max(r.width(), 0), std::max(r.height(), 0));
}

void TDragBorderGroup::SetFocusHolder(QWidget* holder) {
    focusHolder_ = holder;
    // The overlay takes no focus itself (NoFocus): with the holder as its
    // proxy, Qt's walk for a widget to focus on a press stops at the overlay
    // while the holder has the focus.
    if (overlay_) overlay_->setFocusProxy(holder ? holder : owner_);
}

// A drag past the opposite edge is turned round: left 100 with width -50 becomes left 50 with
// width 50. A size of 0 becomes 1, so the outline never vanishes.
QRect TDragBorderGroup::DragOutline() const {
    const int l = rect_.x(), t = rect_.y();
    const int r = l + rect_.width(), b = t + rect_.height();
    const int left = std::min(l, r), top = std::min(t, b);
    return QRect(left, top, std::max(std::abs(r - l), 1), std::max(std::abs(b - t), 1));
}

// The one place where the overlay is created, moved, masked and shown. It rebuilds everything from
// the current state, so repeated calls do no harm and callers need not track what changed.
void TDragBorderGroup::Sync() {
    QRegion region;
    for (auto& line : lines_)
        if (line && line->Visible() && line->Geometry().isValid()) region += line->Geometry();
    for (auto& handle : handles_)
        if (handle && handle->Visible()) region += handle->Geometry();
    QWidget* parent = owner_->parentWidget();
    // Without a parent window a drag runs and reports its events but shows nothing.
    if (dragging_ && parent)
        for (const QRect& r : TDragBorderOverlay::Outline(DragOutline())) region += r;

    if (region.isEmpty() || !parent) {
        // Hidden rather than deleted, so the next selection can use it again.
        if (overlay_) overlay_->hide();
        return;
    }
    if (!overlay_) {
        overlay_ = new TDragBorderOverlay(this, parent);
        overlay_->setFocusProxy(focusHolder_ ? focusHolder_.data() : owner_);
        // Raised only when created or given a new parent, so an order chosen through BringToFront
        // or SendToBack survives later updates.
        overlay_->raise();
    } else if (overlay_->parentWidget() != parent) {
        overlay_->setParent(parent);
        overlay_->raise();
    }
    // The overlay covers just the bounding box. For an object at (100, 50, 200, 80) with all
    // handles shown that is (96, 46, 208, 88). The mask is in the overlay's own coordinates, hence
    // the shift by the box's corner.
    const QRect bounds = region.boundingRect();
    overlay_->setGeometry(bounds);
    overlay_->setMask(region.translated(-bounds.topLeft()));
    overlay_->update();
    // Needed after setParent too, because Qt hides a widget when its parent changes.
    overlay_->show();
}

// ---------------------------------------------------------------------------
// Outlined label

TOutlLabel::TOutlLabel(QWidget* parent) : QLabel(parent) {}

void TOutlLabel::SetColourShadow(TColor colour) {
    if (colour == colourShadow_) return;
    colourShadow_ = colour;
    update();
}

void TOutlLabel::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    update();
}

void TOutlLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!transparent_) p.fillRect(rect(), palette().color(backgroundRole()));
    p.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    p.setPen(FromTColor(colourShadow_));
    // The nine shadow copies cover the offsets 0 to 2 both ways, and the text itself goes at the
    // centre, (1, 1). This leaves one pixel of shadow on every side, so the text has to be drawn
    // last.
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y <= 2; ++y) p.drawText(rect().translated(x, y), flags, text());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(rect().translated(1, 1), flags, text());
}

}  // namespace tavora
