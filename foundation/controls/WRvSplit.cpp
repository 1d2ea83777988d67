/*
 * Lets the user resize a widget by dragging a bar beside it. SetTargetControl gives the bar its
 * direction and alignment; the mouse handlers then turn press, move and release into BeginSplit,
 * MoveSplit and EndSplit. During a drag just offset_ and a rubber-band guide change.
 * GetNewTargetSize converts the offset into a size, first to stop the guide at a limit and then
 * for the single resize in EndSplit. If the target is destroyed, its signal ends the drag and
 * clears the target.
 */
#include "foundation/controls/WRvSplit.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>
#include <climits>

#include "foundation/controls/XPColorExtra.h"

namespace tavora {

// ---------------------------------------------------------------------------
// TSplitterLogic

TSplitterLogic::TSplitterLogic(QWidget* bar, bool moveToFarEdge) : bar_(bar), moveToFarEdge_(moveToFarEdge) {}

// The guide is a child of the bar's parent, so it would outlive the bar. If the parent has freed
// it first, the QPointer is null and the delete does nothing.
TSplitterLogic::~TSplitterLogic() {
    QObject::disconnect(targetWatch_);
    delete guide_.data();
}

void TSplitterLogic::ApplyCursor() {
    if (!sizeable_ || !target_)
        bar_->unsetCursor();
    else
        bar_->setCursor(vertical_ ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TSplitterLogic::SetSizeable(bool value) {
    if (value == sizeable_) return;
    sizeable_ = value;
    ApplyCursor();
}

void TSplitterLogic::ClearTarget(bool realign) {
    QObject::disconnect(targetWatch_);
    target_ = nullptr;
    SetAlign(bar_, alNone, realign);
    ApplyCursor();
}

void TSplitterLogic::SetTargetControl(QWidget* target) {
    if (!target || target == bar_) {
        ClearTarget();
        return;
    }
    const TAlign align = AlignOf(target);
    if (align == alNone || align == alClient) {
        ClearTarget();
        return;
    }
    // BeginSplit passes the present target in again; the watch is then kept and just the direction
    // and alignment are renewed.
    if (target != target_) {
        QObject::disconnect(targetWatch_);
        target_ = target;
        targetWatch_ = QObject::connect(target, &QObject::destroyed, bar_, [this] { TargetDestroyed(); });
    }
    vertical_ = align == alLeft || align == alRight;
    SetAlign(bar_, align);
    if (moveToFarEdge_) {
        if (vertical_)
            bar_->move(target->x() + target->width(), bar_->y());
        else
            bar_->move(bar_->x(), target->y() + target->height());
    }
    ApplyCursor();
}

void TSplitterLogic::TargetDestroyed() {
    // The target is half destroyed and still in its parent's layout: forget
    // it before ending the drag so that the drag does not resize it, and
    // leave the placing to the layout, which drops the target once it is
    // gone.
    target_ = nullptr;
    // With target_ already null, EndSplit hides the guide and runs both end callbacks but resizes
    // nothing.
    if (splitting_) EndSplit();
    ClearTarget(false);
}

void TSplitterLogic::SplitMousePress(QMouseEvent* event) {
    // button() is the one just pressed and buttons() all that are held, so a left press while
    // another button is down starts nothing.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        event->modifiers() == Qt::NoModifier && sizeable_)
        BeginSplit();
}

void TSplitterLogic::SplitMouseMove(QMouseEvent* event) {
    if (splitting_ && bar_->window()) {
        const QPoint p = event->position().toPoint();
        MoveSplit(p.x(), p.y());
    }
}

void TSplitterLogic::SplitMouseRelease(QMouseEvent*) {
    if (splitting_) EndSplit();
}

void TSplitterLogic::BeginSplit() {
    // Picks up an alignment changed since the target was set. A target now aligned none or client
    // is dropped here, and the next line returns.
    SetTargetControl(target_);
    if (!bar_->parentWidget() || !target_) return;
    const TAlign align = AlignOf(bar_);
    const bool matches = vertical_ ? (align == alLeft || align == alRight) : (align == alTop || align == alBottom);
    if (!matches) return;
    if (OnBeginSplit) OnBeginSplit(bar_);
    splitting_ = true;
    offset_ = QPoint(0, 0);
    DrawGuide();
}

void TSplitterLogic::MoveSplit(int x, int y) {
    if (!splitting_) return;
    // Runs before offset_ changes, so a handler that reads Offset() sees the previous position.
    if (OnMoveSplit) OnMoveSplit(bar_);
    EraseGuide();
    if (vertical_)
        offset_.setX(x);
    else
        offset_.setY(y);
    bool clamped = false;
    // A left target 100 wide with a minimum of 50, dragged to x = -80, would become 20 wide: the
    // size comes back as 50 and the offset as 50 - 100 = -50.
    const int size = GetNewTargetSize(clamped);
    // Past a limit the guide stops exactly at it, however far the mouse
    // jumped in one move.
    if (clamped) offset_ = OffsetForSize(size);
    DrawGuide();
}

void TSplitterLogic::EndSplit() {
    splitting_ = false;
    // The size is worked out after this callback, so a handler can still change the limits.
    // OnEndSplit runs last, with the target resized and the offset back at zero.
    if (OnEndingSplit) OnEndingSplit(bar_);
    EraseGuide();
    if (target_) {
        bool clamped = false;
        // A maxTargetLimit_ larger than the parent gives a negative limit, which must not become a
        // size.
        const int size = std::max(0, GetNewTargetSize(clamped));
        if (vertical_)
            target_->resize(size, target_->height());
        else
            target_->resize(target_->width(), size);
        Realign(target_->parentWidget());
    }
    offset_ = QPoint(0, 0);
    if (OnEndSplit) OnEndSplit(bar_);
}

// The sums are 64-bit because the unsigned limits may exceed int. The minimum is tested first and
// returns at once. In a parent 400 wide with maxTargetLimit_ 150, a left target of 100 dragged by
// 200 asks for 300 and gets 400 - 150 = 250. For right and bottom the offset counts negatively, as
// those targets grow toward smaller coordinates.
int TSplitterLogic::GetNewTargetSize(bool& clamped) const {
    clamped = false;
    if (!target_) return 0;
    const TAlign align = AlignOf(bar_);
    std::int64_t size;
    if (vertical_)
        size = std::int64_t(target_->width()) + (align == alLeft ? offset_.x() : -offset_.x());
    else
        size = std::int64_t(target_->height()) + (align == alTop ? offset_.y() : -offset_.y());
    if (size < std::int64_t(minTargetLimit_)) {
        clamped = true;
        return int(std::min<std::int64_t>(minTargetLimit_, INT_MAX));
    }
    const QWidget* parent = bar_->parentWidget();
    const std::int64_t room = parent ? (vertical_ ? parent->width() : parent->height()) : 0;
    const std::int64_t limit = room - std::int64_t(maxTargetLimit_);
    if (size > limit) {
        clamped = true;
        return int(std::max<std::int64_t>(limit, INT_MIN));
    }
    return int(size);
}

// Solves GetNewTargetSize for the offset along the drag axis and keeps the other axis.
QPoint TSplitterLogic::OffsetForSize(int size) const {
    QPoint offset = offset_;
    if (!target_) return offset;
    const TAlign align = AlignOf(bar_);
    if (vertical_)
        offset.setX(align == alLeft ? size - target_->width() : target_->width() - size);
    else
        offset.setY(align == alTop ? size - target_->height() : target_->height() - size);
    return offset;
}

QRect TSplitterLogic::GuideRect() const { return guide_ && !guide_->isHidden() ? guide_->geometry() : QRect(); }

void TSplitterLogic::DrawGuide() {
    QWidget* parent = bar_->parentWidget();
    if (!parent) return;
    // Made on the first drag, then hidden and shown again. As the parent's child it can be drawn
    // outside the bar.
    if (!guide_) guide_ = new QRubberBand(QRubberBand::Line, parent);
    const QPoint start = bar_->mapToParent(offset_);
    const QRect bar = bar_->geometry();
    QRect line;
    if (vertical_) {
        // From 10 pixels above the start down to the bar's bottom, as wide as
        // the bar.
        const int top = start.y() - 10;
        // Half the bar's width to the left centres the guide on the mouse. A bar at y = 0 and 100
        // high gets a guide from -10 with height 110.
        line = QRect(start.x() - bar.width() / 2, top, bar.width(), bar.bottom() + 1 - top);
    } else {
        line = QRect(start.x(), start.y() - bar.height() / 2, bar.right() + 1 - start.x(), bar.height());
    }
    guide_->setGeometry(line);
    guide_->show();
    guide_->raise();
}

void TSplitterLogic::EraseGuide() {
    if (guide_) guide_->hide();
}

// ---------------------------------------------------------------------------
// TWRvSplit

TWRvSplit::TWRvSplit(QWidget* parent) : TXPPanel(parent), TSplitterLogic(this, false) {
    setFocusPolicy(Qt::NoFocus);
    resize(3, 100);
}

void TWRvSplit::paintEvent(QPaintEvent* event) {
    TXPPanel::paintEvent(event);
    if (Splitting() || !(XPLookOn && XPColorSampled && hot_ && isEnabled())) return;
    QPainter painter(this);
    const QColor accent = ToQColor(XPAccentSample);
    // A 3-pixel line on the long centre line.
    if (width() > height())
        painter.fillRect(QRect(0, height() / 2 - 1, width(), 3), accent);
    else
        painter.fillRect(QRect(width() / 2 - 1, 0, 3, height()), accent);
}

void TWRvSplit::mousePressEvent(QMouseEvent* event) {
    TXPPanel::mousePressEvent(event);
    SplitMousePress(event);
    // QWidget's press handler ignores the event; accepting it afterwards keeps the press from
    // going on to the parent.
    event->accept();
}

void TWRvSplit::mouseMoveEvent(QMouseEvent* event) {
    SplitMouseMove(event);
    TXPPanel::mouseMoveEvent(event);
}

void TWRvSplit::mouseReleaseEvent(QMouseEvent* event) {
    SplitMouseRelease(event);
    TXPPanel::mouseReleaseEvent(event);
}

void TWRvSplit::enterEvent(QEnterEvent* event) {
    TXPPanel::enterEvent(event);
    if (isEnabled() && !hot_) {
        hot_ = true;
        // repaint() shows the line at once; leaving uses update(), which waits for the event loop.
        repaint();
    }
}

void TWRvSplit::leaveEvent(QEvent* event) {
    TXPPanel::leaveEvent(event);
    if (isEnabled() && hot_) {
        hot_ = false;
        update();
    }
}

}  // namespace tavora
