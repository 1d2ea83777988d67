// Edge alignment for child widgets: a widget aligned to the top takes the
// full width at the top of what is left of the parent and keeps its height;
// bottom, left and right likewise; a client-aligned widget fills the rest.
//
// The alignment is a property of the widget (SetAlign), so that a splitter
// can ask for its target's alignment and take the same one. The layout
// places, in this order, every shown widget aligned top, bottom, left, right,
// then client; within one alignment the widget added first lies outermost. A
// splitter added right after its target therefore sits on the target's inner
// edge. Widgets aligned none keep the place they were given.
#pragma once

#include <QLayout>
#include <QList>

namespace tavora {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The widget's alignment; alNone when it was never set.
TAlign AlignOf(const QWidget* widget);
// Sets the alignment and (unless realign is false) places the parent's
// children again.
void SetAlign(QWidget* widget, TAlign align, bool realign = true);
// Places the children of parent again when it is laid out by an AlignLayout.
void Realign(QWidget* parent);

class AlignLayout : public QLayout {
    Q_OBJECT
public:
    // No margins and no spacing: aligned widgets touch each other and the
    // parent's contents rectangle.
    explicit AlignLayout(QWidget* parent = nullptr);
    ~AlignLayout() override;

    // Adds the widget with that alignment (its own when align is omitted).
    void AddWidget(QWidget* widget);
    void AddWidget(QWidget* widget, TAlign align);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> items_;
};

}  // namespace tavora
