// The panel and the flat button that paint with the shared palette of
// XPColorExtra.h.
#pragma once

#include <QFrame>
#include <QString>
#include <QToolButton>

namespace tavora {

// A panel that, while the look is on, fills itself with the palette's base
// colour; inside a tab control it fades from the tab colour into the base
// colour over the 12 rows below the tabs, so that it blends with the page.
class TXPPanel : public QFrame {
    Q_OBJECT
public:
    explicit TXPPanel(QWidget* parent = nullptr);

    // Fill with a gradient from the tab colour to the button face instead.
    bool TopGradientTrick() const { return topGradientTrick_; }
    void SetTopGradientTrick(bool on);
    // false: paints as an ordinary panel.
    bool DefaultToXColor() const { return defaultToXColor_; }
    void SetDefaultToXColor(bool on);
    // Shown centred when the panel paints as an ordinary panel.
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // Gives the labels on the panel the base colour first (while the look is
    // on), then repaints.
    void Invalidate();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The XP fill; false when the panel paints as an ordinary panel.
    bool PaintXP(class QPainter& painter);

private:
    bool topGradientTrick_ = false;
    bool defaultToXColor_ = true;
    QString caption_;
};

// A flat tool button that draws a frame in the accent colours while the
// mouse is over it.
class TXPspeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TXPspeedButton(QWidget* parent = nullptr);

    bool DefaultToXColor() const { return defaultToXColor_; }
    void SetDefaultToXColor(bool on);
    // Flat is QToolButton's autoRaise.
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool on) { setAutoRaise(on); }
    bool Hot() const { return hot_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool defaultToXColor_ = true;
    bool hot_ = false;
};

}  // namespace tavora
