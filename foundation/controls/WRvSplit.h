// Splitter bars. A bar lies beside a target widget aligned to one edge of
// their parent (AlignLayout.h) and takes the target's alignment. Dragging it
// with the left button shows a guide line that follows the mouse within the
// limits; the target is resized once, when the button is released.
//
// TSplitterLogic holds the drag; TWRvSplit (a palette panel with a hover
// line) and TOKWSplit (uOKWsplit.h, a plain bar between frames) put it on
// their own widget.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>

#include "foundation/controls/AlignLayout.h"
#include "foundation/controls/XPButton.h"

class QMouseEvent;
class QRubberBand;

namespace tavora {

class TSplitterLogic {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    virtual ~TSplitterLogic();

    QWidget* TargetControl() const { return target_; }
    // nullptr, the bar itself, or a target aligned none or client clears the
    // target: the bar is aligned none and shows the default cursor.
    // Otherwise the bar takes the target's alignment and direction.
    void SetTargetControl(QWidget* target);
    // true when the bar is aligned left or right: it moves horizontally and
    // sets the target's width.
    bool Vertical() const { return vertical_; }
    bool Splitting() const { return splitting_; }
    // The drag position in the bar's coordinates; (0, 0) outside a drag.
    QPoint Offset() const { return offset_; }

    // Smallest size the target may get, and room it must leave free in the
    // parent (pixels).
    std::uint32_t Mintargetlimit() const { return minTargetLimit_; }
    void SetMintargetlimit(std::uint32_t value) { minTargetLimit_ = value; }
    std::uint32_t MaxTargetLimit() const { return maxTargetLimit_; }
    void SetMaxTargetLimit(std::uint32_t value) { maxTargetLimit_ = value; }
    // false stops dragging and gives the default cursor.
    bool Sizeable() const { return sizeable_; }
    void SetSizeable(bool value);

    // The guide line in the parent's coordinates; empty when none is shown.
    QRect GuideRect() const;

    TNotifyEvent OnBeginSplit;
    TNotifyEvent OnEndSplit;
    TNotifyEvent OnEndingSplit;
    TNotifyEvent OnMoveSplit;

    virtual void BeginSplit();
    virtual void MoveSplit(int x, int y);
    virtual void EndSplit();
    // The target size the present offset gives, within the limits; clamped
    // tells whether a limit applied.
    virtual int GetNewTargetSize(bool& clamped) const;

protected:
    // bar: the widget of the derived class; moveToFarEdge: an accepted target
    // also moves the bar to the target's far edge.
    TSplitterLogic(QWidget* bar, bool moveToFarEdge);

    // Called by the bar's mouse handlers after their inherited handling.
    void SplitMousePress(QMouseEvent* event);
    void SplitMouseMove(QMouseEvent* event);
    void SplitMouseRelease(QMouseEvent* event);

private:
    void ClearTarget(bool realign = true);
    void ApplyCursor();
    void DrawGuide();
    void EraseGuide();
    void TargetDestroyed();
    // The offset at which the target gets exactly `size`.
    QPoint OffsetForSize(int size) const;

    QWidget* bar_;
    bool moveToFarEdge_;
    QPointer<QWidget> target_;
    QMetaObject::Connection targetWatch_;
    bool vertical_ = false;
    bool splitting_ = false;
    QPoint offset_;
    std::uint32_t minTargetLimit_ = 0;
    std::uint32_t maxTargetLimit_ = 0;
    bool sizeable_ = true;
    QPointer<QRubberBand> guide_;
};

class TWRvSplit : public TXPPanel, public TSplitterLogic {
    Q_OBJECT
public:
    // 3 × 100 pixels, no target, both limits 0, sizeable.
    explicit TWRvSplit(QWidget* parent = nullptr);

    bool Hot() const { return hot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool hot_ = false;
};

}  // namespace tavora
