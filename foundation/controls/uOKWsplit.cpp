/*
 * Paints a striped splitter bar, passes the mouse events of a plain bar on to its splitter logic,
 * and paints a panel that can leave its background alone. The setters of the striped bar store a
 * value and ask for a repaint; its paintEvent reads them together and picks the stripes' direction
 * from the bar's alignment. The panel draws fill, frame and caption only while it is not
 * transparent, then hands over to OnPaint, and left clicks go to OnMyClick.
 */
#include "foundation/controls/uOKWsplit.h"

#include <QMouseEvent>
#include <QPainter>

#include "foundation/controls/XPColorExtra.h"

namespace tavora {

// ---------------------------------------------------------------------------
// TTigerSplit

TTigerSplit::TTigerSplit(QWidget* parent) : TWRvSplit(parent) { SetDefaultToXColor(false); }

void TTigerSplit::SetTigerBevel(TBevelCut bevel) {
    if (bevel == tigerBevel_) return;
    tigerBevel_ = bevel;
    update();
}

void TTigerSplit::SetTiger(bool on) {
    if (on == tiger_) return;
    tiger_ = on;
    update();
}

// The step is a divisor in paintEvent, so zero must not get in.
void TTigerSplit::SetLineStep(int step) {
    if (step < 1 || step == lineStep_) return;
    lineStep_ = step;
    update();
}

void TTigerSplit::SetTrucco(int offset) {
    if (offset == trucco_) return;
    trucco_ = offset;
    update();
}

void TTigerSplit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TAlign align = AlignOf(this);
    const bool across = align == alTop || align == alBottom;  // stripes across the width
    const int w = width();
    const int h = height();
    QRect area = rect();
    if (across)
        area.setLeft(area.left() + trucco_);
    else
        area.setTop(area.top() + trucco_);
    painter.fillRect(area, ToQColor(XPBaseColor));
    if (!tiger_) return;

    const bool hover = Hot() && XPLookOn && XPColorSampled && isEnabled();
    const bool raised = tigerBevel_ == bvRaised;
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    auto line = [&painter](int x1, int y1, int x2, int y2) { painter.drawLine(x1, y1, x2, y2); };

    if (across) {
        // With a width of 100, a step of 10 and no offset, n is 10: light lines stand at x = 10,
        // 20 ... 90 and shadow lines one pixel further right, at 11, 21 ... 91.
        const int n = w / lineStep_;
        painter.setPen(light);
        if (raised) {
            line(w - 1, 0, trucco_, 0);
            line(trucco_, 0, trucco_, h - 1);
        }
        for (int i = 1; i < n; ++i) line(i * lineStep_ + trucco_, 2, i * lineStep_ + trucco_, h - 2);
        // Shadow is drawn after light because the raised edges share two corner pixels, top right
        // and bottom left, where the later colour stays.
        painter.setPen(shadow);
        if (raised) {
            line(w - 1, 0, w - 1, h - 1);
            line(w - 1, h - 1, trucco_, h - 1);
        }
        for (int i = 1; i < n; ++i) line(i * lineStep_ + trucco_ + 1, 2, i * lineStep_ + trucco_ + 1, h - 2);
    } else {
        const int n = h / lineStep_;
        painter.setPen(light);
        if (raised) {
            line(w - 1, 0, 0, 0);
            line(0, 0, 0, h - 1);
        }
        for (int i = 1; i < n; ++i) line(2, i * lineStep_ + trucco_, w - 2, i * lineStep_ + trucco_);
        painter.setPen(shadow);
        if (raised) {
            line(w - 1, 0, w - 1, h - 1);
            line(w - 1, h - 1, 0, h - 1);
        }
        for (int i = 1; i < n; ++i) line(2, i * lineStep_ + trucco_ + 1, w - 2, i * lineStep_ + trucco_ + 1);
    }
    // With a one-pixel pen drawRect covers one pixel more than the width and height it is given:
    // for a horizontal bar 100 wide without offset the outline runs from x = 0 to 98 and over y =
    // 1 and 2.
    if (hover) {
        painter.setPen(ToQColor(XPAccentSample));
        painter.setBrush(Qt::NoBrush);
        // (x1, y1)-(x2, y2) with the right and bottom edges exclusive.
        if (across)
            painter.drawRect(QRect(trucco_, 1, w - 1 - trucco_ - 1, 3 - 1 - 1));
        else
            painter.drawRect(QRect(1, trucco_, 3 - 1 - 1, h - 1 - trucco_ - 1));
    }
}

// ---------------------------------------------------------------------------
// TOKWSplit

TOKWSplit::TOKWSplit(QWidget* parent) : QWidget(parent), TSplitterLogic(this, true) {
    setFocusPolicy(Qt::NoFocus);
    resize(3, 3);
}

void TOKWSplit::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    SplitMousePress(event);
    // The base handler ignores the press, so accept has to come after it; otherwise the parent
    // would receive the press too.
    event->accept();
}

void TOKWSplit::mouseMoveEvent(QMouseEvent* event) {
    SplitMouseMove(event);
    QWidget::mouseMoveEvent(event);
}

void TOKWSplit::mouseReleaseEvent(QMouseEvent* event) {
    SplitMouseRelease(event);
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// TNoBgPaintPanel

TNoBgPaintPanel::TNoBgPaintPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

// A change overwrites the transparency: 4 makes the panel opaque, 0 makes it transparent again. A
// caller that wants another pairing has to call SetTransparent afterwards.
void TNoBgPaintPanel::SetMargin(int margin) {
    if (margin == margin_) return;
    margin_ = margin;
    setContentsMargins(margin, margin, margin, margin);
    transparent_ = margin == 0;
    Realign(this);
    update();
}

void TNoBgPaintPanel::SetTransparent(bool on) { transparent_ = on; }

QColor TNoBgPaintPanel::Color() const { return color_.isValid() ? color_ : palette().color(QPalette::Window); }

// An invalid colour brings back the palette's window colour, see Color.
void TNoBgPaintPanel::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TNoBgPaintPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TNoBgPaintPanel::paintEvent(QPaintEvent*) {
    // The painter lives only inside this block, so it has ended before OnPaint runs. A handler can
    // then open its own painter on the panel, as Qt allows one at a time per widget.
    if (!transparent_) {
        QPainter painter(this);
        painter.fillRect(rect(), Color());
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (!caption_.isEmpty()) painter.drawText(rect(), Qt::AlignCenter, caption_);
    }
    if (OnPaint) OnPaint(this);
}

void TNoBgPaintPanel::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnMyClick) {
        OnMyClick(this);
        // The click was this panel's: the panels around it (a frame's
        // parent frames) must not take it for a click of their own.
        event->accept();
    }
}

}  // namespace tavora
