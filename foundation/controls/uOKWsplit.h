// The bars and the panel of the frame editor: a striped splitter from which
// new frames are dragged out, the plain splitter between sibling frames, and
// the panel a frame shows its page in.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "foundation/controls/WRvSplit.h"

namespace tavora {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A TWRvSplit painted with stripes across its length.
class TTigerSplit : public TWRvSplit {
    Q_OBJECT
public:
    explicit TTigerSplit(QWidget* parent = nullptr);

    TBevelCut TigerBevel() const { return tigerBevel_; }
    void SetTigerBevel(TBevelCut bevel);
    // Stripes on.
    bool Tiger() const { return tiger_; }
    void SetTiger(bool on);
    // Distance between stripes; values below 1 are ignored.
    int LineStep() const { return lineStep_; }
    void SetLineStep(int step);
    // Offset of the painted area from the bar's start.
    int Trucco() const { return trucco_; }
    void SetTrucco(int offset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelCut tigerBevel_ = bvNone;
    bool tiger_ = true;
    int lineStep_ = 10;
    int trucco_ = 0;
};

// The plain splitter between sibling frames; it places itself at its
// target's far edge when given one.
class TOKWSplit : public QWidget, public TSplitterLogic {
    Q_OBJECT
public:
    // 3 × 3 pixels.
    explicit TOKWSplit(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A panel that keeps a margin around its contents and, while Transparent,
// paints no background; a frame shows its page inside one.
class TNoBgPaintPanel : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TNoBgPaintPanel(QWidget* parent = nullptr);

    // Inner margin on all four sides; a change also sets Transparent to
    // (margin == 0).
    int Margin() const { return margin_; }
    void SetMargin(int margin);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);  // no repaint
    // The fill while not transparent; the window colour until set.
    QColor Color() const;
    void SetColor(const QColor& color);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    TNotifyEvent OnMyClick;
    // After the panel painted itself (transparent or not).
    TNotifyEvent OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int margin_ = 0;
    bool transparent_ = true;
    QColor color_;
    QString caption_;
};

}  // namespace tavora
