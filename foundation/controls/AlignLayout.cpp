/*
 * Stores a widget's alignment in a dynamic property on the widget itself, so it can be read
 * without a layout and outlives a move to another parent. AlignLayout holds only the item list;
 * its setGeometry reads the property afresh on each run and cuts strips off a shrinking free
 * rectangle. SetAlign therefore only has to write the property and let Realign run the parent's
 * layout again. A strip's thickness is the widget's current height or width, not its size hint.
 */
#include "foundation/controls/AlignLayout.h"

#include <QVariant>
#include <QWidget>

namespace tavora {

namespace {
constexpr const char* AlignProperty = "tavoraAlign";
}

TAlign AlignOf(const QWidget* widget) {
    if (!widget) return alNone;
    const QVariant v = widget->property(AlignProperty);
    // A property that was never set gives an invalid QVariant, told apart here from a stored
    // value.
    return v.isValid() ? TAlign(v.toInt()) : alNone;
}

void SetAlign(QWidget* widget, TAlign align, bool realign) {
    if (!widget) return;
    widget->setProperty(AlignProperty, int(align));
    if (realign) Realign(widget->parentWidget());
}

void Realign(QWidget* parent) {
    if (!parent) return;
    // Calling setGeometry directly places the children at once instead of waiting for a posted
    // layout request. Under any other layout, or none, nothing happens.
    if (auto* layout = qobject_cast<AlignLayout*>(parent->layout())) layout->setGeometry(parent->contentsRect());
}

AlignLayout::AlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// The layout owns its items, not the widgets in them, which belong to their parent.
AlignLayout::~AlignLayout() {
    while (!items_.isEmpty()) delete items_.takeFirst();
}

void AlignLayout::AddWidget(QWidget* widget) { addWidget(widget); }

void AlignLayout::AddWidget(QWidget* widget, TAlign align) {
    widget->setProperty(AlignProperty, int(align));
    addWidget(widget);
}

void AlignLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* AlignLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

// The caller owns the returned item. A null result past the end is what stops the usual takeAt(0)
// loop.
QLayoutItem* AlignLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

// Strips add up along their own axis only: a top widget 20 high, a left one 100 wide and a client
// hint of 200 x 150 give 300 x 170.
QSize AlignLayout::sizeHint() const {
    int w = 0;
    int h = 0;
    for (QLayoutItem* item : items_) {
        QWidget* widget = item->widget();
        if (!widget || widget->isHidden()) continue;
        switch (AlignOf(widget)) {
            case alTop:
            case alBottom: h += widget->height(); break;
            case alLeft:
            case alRight: w += widget->width(); break;
            case alClient:
                w += item->sizeHint().width();
                h += item->sizeHint().height();
                break;
            case alNone: break;
        }
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

// Lets the parent shrink to nothing; setGeometry copes with the lack of room.
QSize AlignLayout::minimumSize() const { return QSize(0, 0); }

void AlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect free = rect.marginsRemoved(contentsMargins());
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QLayoutItem* item : items_) {
            QWidget* widget = item->widget();
            if (!widget || widget->isHidden() || AlignOf(widget) != pass) continue;
            QRect r;
            switch (pass) {
                case alTop:
                    r = QRect(free.left(), free.top(), free.width(), widget->height());
                    free.setTop(free.top() + r.height());
                    break;
                case alBottom:
                    // QRect's bottom is its last row inside, hence the + 1: with rows 0 to 99
                    // free, a widget 10 high starts at 90 and leaves 89 as the new bottom.
                    r = QRect(free.left(), free.bottom() + 1 - widget->height(), free.width(), widget->height());
                    free.setBottom(r.top() - 1);
                    break;
                case alLeft:
                    r = QRect(free.left(), free.top(), widget->width(), free.height());
                    free.setLeft(free.left() + r.width());
                    break;
                case alRight:
                    r = QRect(free.right() + 1 - widget->width(), free.top(), widget->width(), free.height());
                    free.setRight(r.left() - 1);
                    break;
                default: r = free; break;
            }
            // Earlier strips may have used more than there was, leaving free with a negative size.
            if (r.width() < 0) r.setWidth(0);
            if (r.height() < 0) r.setHeight(0);
            widget->setGeometry(r);
        }
    }
}

}  // namespace tavora
