#include "foundation/controls/StatusLine.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tavora {

TStatusLine::TStatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TStatusLine::LayOut(QTextLayout& layout, int width) const {
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text());
    layout.setFont(font());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

int TStatusLine::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int lineHeight = fontMetrics().height();
    if (text().isEmpty()) return lineHeight + m.top() + m.bottom();
    QTextLayout layout;
    return std::max(LayOut(layout, width - m.left() - m.right()), lineHeight) + m.top() + m.bottom();
}

QSize TStatusLine::sizeHint() const {
    // Room for a short message; a longer one wraps rather than asking for
    // the width it would take on one line.
    const QMargins m = contentsMargins();
    const int width = fontMetrics().averageCharWidth() * 30 + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize TStatusLine::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

void TStatusLine::paintEvent(QPaintEvent*) {
    if (text().isEmpty()) return;
    const QRect room = contentsRect();
    QTextLayout layout;
    const int height = LayOut(layout, room.width());
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // One line or several, the block stands where the label's alignment puts it.
    int top = room.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0, (room.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max(0, room.height() - height);
    layout.draw(&painter, QPointF(room.left(), top));
}

}  // namespace tavora
