/*
 * Paints a panel and a flat tool button from the shared palette. The panel asks PaintXP first and
 * falls back to an ordinary fill with caption when that declines; its setters go through
 * Invalidate or update to get repainted. The button draws normally and adds a frame while hot_ is
 * set by the enter and leave handlers. Both constructors start the palette, so its colours are set
 * before the first paint.
 */
#include "foundation/controls/XPButton.h"

#include <QEnterEvent>
#include <QPainter>

#include "foundation/controls/ComCtrls95.h"
#include "foundation/controls/XPColorExtra.h"

namespace tavora {

namespace {

// A one-pixel frame over (x1, y1)-(x2, y2), right and bottom exclusive as in
// the window system's rectangles.
void FrameExclusive(QPainter& painter, int x1, int y1, int x2, int y2, TColor color) {
    painter.setPen(QPen(ToQColor(color), 0));
    painter.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, hence the -
    // 1. From 0 to 10 the QRect is 9 wide and the frame covers pixels 0 to 9.
    painter.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// TXPPanel

TXPPanel::TXPPanel(QWidget* parent) : QFrame(parent) {
    XPEnsureStarted();
    setFrameShape(QFrame::NoFrame);
}

void TXPPanel::SetTopGradientTrick(bool on) {
    if (on == topGradientTrick_) return;
    topGradientTrick_ = on;
    Invalidate();
}

void TXPPanel::SetDefaultToXColor(bool on) {
    if (on == defaultToXColor_) return;
    defaultToXColor_ = on;
    Invalidate();
}

void TXPPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TXPPanel::Invalidate() {
    // The labels change before the repaint is queued, so panel and labels show the new colour
    // together.
    if (XPLookOn && defaultToXColor_) RecolorPanelLabels(this);
    update();
}

// The first case that fits wins: plain fill on a palette display, the gradient, plain fill outside
// a tab control, then the fade.
bool TXPPanel::PaintXP(QPainter& painter) {
    if (!XPLookOn || !defaultToXColor_) return false;
    const QColor base = ToQColor(XPBaseColor);
    if (PaletteDisplay) {
        painter.fillRect(rect(), base);
        return true;
    }
    if (topGradientTrick_) {
        GradientFillRect(painter, rect(), XPTabSample, SysBtnFaceRGB);
        return true;
    }
    QWidget* tabs = nullptr;
    int tabHeight = 0;
    // The nearest enclosing tab control of either kind wins, however many widgets lie between.
    for (QWidget* p = parentWidget(); p && !tabs; p = p->parentWidget()) {
        if (auto* pages = qobject_cast<TPage95Control*>(p)) {
            tabs = pages;
            tabHeight = pages->TabHeight();
        } else if (auto* strip = qobject_cast<TCustomTab95Control*>(p)) {
            tabs = strip;
            tabHeight = strip->TabHeight();
        }
    }
    if (!tabs) {
        painter.fillRect(rect(), base);
        return true;
    }
    const int line = tabHeight != 0 ? tabHeight : XPMinTabBottom;
    // Counting rows from the top of the tab control lets nested panels continue one common fade
    // wherever they lie.
    const int top = mapTo(tabs, QPoint(0, 0)).y();
    for (int row = 0; row < height(); ++row) {
        const int y = top + row;
        // With line = 24, rows 24 to 35 fade, from the pure tab colour to 11/12 of the way; from
        // 36 on one fill covers the rest.
        if (y > line + 11) {
            painter.fillRect(QRect(0, row, width(), height() - row), base);
            break;
        }
        // Rows above the tab line continue the tab colour into the fade.
        const TColor color = y < line ? XPTabSample : BlendColors(XPTabSample, XPBaseColor, y - line, 12);
        painter.fillRect(QRect(0, row, width(), 1), ToQColor(color));
    }
    return true;
}

void TXPPanel::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QFrame::paintEvent opens its own, as a widget
        // takes one active painter at a time.
        QPainter painter(this);
        if (PaintXP(painter)) return;
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (!caption_.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
        }
    }
    QFrame::paintEvent(event);
}

// ---------------------------------------------------------------------------
// TXPspeedButton

TXPspeedButton::TXPspeedButton(QWidget* parent) : QToolButton(parent) { XPEnsureStarted(); }

void TXPspeedButton::SetDefaultToXColor(bool on) {
    if (on == defaultToXColor_) return;
    defaultToXColor_ = on;
    update();
}

void TXPspeedButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    if (autoRaise() && isEnabled() && !hot_) {
        hot_ = true;
        repaint();
    }
}

void TXPspeedButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    if (autoRaise() && isEnabled() && hot_) {
        hot_ = false;
        update();
    }
}

void TXPspeedButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!(defaultToXColor_ && hot_ && isEnabled() && XPLookOn && XPColorSampled)) return;
    QPainter painter(this);
    // Three frames, each one pixel further in: half tint outside, accent in the middle, half tint
    // inside.
    FrameExclusive(painter, 1, 1, width() - 1, height() - 1, XPAccentSample);
    FrameExclusive(painter, 0, 0, width(), height(), XPTint50);
    FrameExclusive(painter, 2, 2, width() - 2, height() - 2, XPTint50);
}

}  // namespace tavora
