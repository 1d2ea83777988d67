// The paragraph ruler above the page editor and the panel with a tiled
// background picture.
//
// The ruler's band stands for the text area of the paragraph being edited.
// Four markers set the first-line indent, the left indent, the left margin
// (the box: indent and left indent together) and the right margin. While a
// marker is dragged a dotted guide line follows it over the target control,
// a hint shows the three values and grey ghosts stay at the old places; when
// the drag ends the ruler reports which value changed.
//
// Lengths are pixels on screen and values in the ruler's unit of measure,
// converted with ConvertUnit at ScreenPixelsPerInch.
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/controls/AlignLayout.h"
#include "foundation/controls/uOKWsplit.h"  // TBevelCut
#include "foundation/u3Const.h"

namespace tavora {

enum TMarkKind { posA, posB };
enum TRulerKind { rbHorizontal, rbVertical };

// A picture tiled so that neighbouring controls with the same picture form
// one pattern: the tiles are aligned to the parent's coordinates.
class TTiledBackground {
public:
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    bool Trick = true;         // align to the parent's parent too
    bool Transparent = false;  // the bottom-left pixel's colour shows the control's colour

    void DropCache() { transparentCopy_ = QImage(); }
    // Tiles rect of the control (its colour where there is no picture).
    void Draw(QPainter& painter, const QWidget& control, const QRect& rect, const QColor& color);

private:
    QImage picture_;
    QImage transparentCopy_;
};

// The hint of the ruler: no border of its own, a black frame round the text.
class TRvHintWindow : public QLabel {
    Q_OBJECT
public:
    explicit TRvHintWindow(QWidget* parent = nullptr);
    // The size the text takes with lines at most maxWidth wide.
    QSize HintSize(const QString& text, int maxWidth) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One marker of the ruler, 11 x 8 pixels (the box 11 x 6).
class TRvMarker : public QWidget {
    Q_OBJECT
public:
    using TNotify = std::function<void(TRvMarker* sender)>;

    // 0 pointing down, 1 pointing up, 2 box.
    explicit TRvMarker(QWidget* parent = nullptr, int shape = 2);

    int Position() const { return position_; }
    // Places the marker; beyond a limit it stays at the limit unless it may
    // pass that limit.
    void SetPosition(int p);
    // One step of a drag: at a limit the marker refuses Resistance() moves
    // before it passes (when it may).
    void MoveTo(int v);

    int Origin() const { return origin_; }
    void SetOrigin(int origin) { origin_ = origin; }
    int LowLimit() const { return lowLimit_; }
    void SetLowLimit(int limit);
    int HighLimit() const { return highLimit_; }
    void SetHighLimit(int limit);
    bool MayPassLow = false;
    bool MayPassHigh = false;

    bool Beyond() const { return beyond_; }
    void SetBeyond(bool value);
    // A ghost: grey and deaf to the mouse.
    bool Disabled() const { return disabled_; }
    void SetDisabled(bool value);
    int Resistance() const { return resistance_; }
    int Shape() const { return shape_; }
    bool Dragging() const { return dragging_; }

    // The control the guide line is drawn over during a drag.
    QWidget* Target() const { return target_; }
    void SetTarget(QWidget* target) { target_ = target; }
    // x of the guide line in the target; -100 when none is drawn.
    int GuidePosition() const { return guidePosition_; }

    TNotify OnStart;
    TNotify OnMove;
    TNotify OnStop;

    static constexpr int DefaultResistance = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PlaceLeft(int left);
    void DrawGuide(bool show);

    int guidePosition_ = -100;
    QPointer<QWidget> target_;
    QPointer<QWidget> guide_;
    int origin_ = 0;
    int resistance_ = DefaultResistance;
    int position_ = 0;
    bool beyond_ = false;
    bool disabled_ = false;
    int lowLimit_ = 0;
    int highLimit_ = 0;
    int grab_ = 0;
    bool dragging_ = false;
    int shape_ = 2;
};

// One tick of the ruler as it is painted.
struct TRulerTick {
    int index = 0;         // 0, 1, 2, ... from the band's start
    int pos = 0;           // x (horizontal) or y (vertical) in the ruler
    bool black = false;    // a whole or half unit
    int from = 0, to = 0;  // the tick's line across the ruler (to excluded); equal for none
    QString label;         // the number written at a whole unit, or ""
    QRect labelRect;       // where the number goes
};

class TRvRuler : public QWidget {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* sender)>;
    using TGetTarget = std::function<void(QObject* sender, QWidget*& target)>;

    explicit TRvRuler(QWidget* parent = nullptr);

    // The markers, in order: the ghosts of first line, left, right and box,
    // then first line, left, right and box.
    enum MarkerIndex { GhostFirst, GhostLeft, GhostRight, GhostBox, First, Left, Right, Box };
    TRvMarker* Marker(MarkerIndex i) const { return markers_[i]; }

    // The first-line indent relative to the left indent.
    float Indent() const { return indent_; }
    void SetIndent(float value);
    // The left indent from the band's start.
    float MargLeft() const { return margLeft_; }
    void SetMargLeft(float value);
    // The right margin from the band's end.
    float MargRight() const { return margRight_; }
    void SetMargRight(float value);

    TUnitOfMeasure UnitOfMeasure() const { return unit_; }
    void SetUnitOfMeasure(TUnitOfMeasure unit);
    int Divisions() const { return divisions_; }
    void SetDivisions(int value);
    int WindowStartOfs() const { return windowStartOfs_; }
    void SetWindowStartOfs(int value);
    int WindowSize() const { return windowSize_; }
    // Negative or unchanged sizes are ignored.
    void SetWindowSize(int value);
    int MarkSize() const { return markSize_; }
    void SetMarkSize(int value);
    int Mark2Size() const { return mark2Size_; }
    void SetMark2Size(int value);
    TMarkKind MarkKind() const { return markKind_; }
    void SetMarkKind(TMarkKind kind);
    TRulerKind RulerKind() const { return rulerKind_; }
    // On a change the alignment goes back to alNone and width and height swap.
    void SetRulerKind(TRulerKind kind);
    TAlign AlignRuler() const { return AlignOf(this); }
    // A horizontal ruler takes alNone, alTop, alBottom; a vertical one alNone,
    // alLeft, alRight; other values are ignored. Accepted values become the
    // ruler's alignment in its parent.
    void SetAlignRuler(TAlign align);
    bool ShowControls() const { return showControls_; }
    void SetShowControls(bool value);
    TBevelCut Bevel() const { return bevel_; }
    void SetBevel(TBevelCut bevel);
    // Invalid: the palette's window colour.
    QColor WindowColor() const;
    void SetWindowColor(const QColor& color);
    bool WindowTransparent() const { return windowTransparent_; }
    void SetWindowTransparent(bool value);

    const QImage& Background() const { return background_.Picture(); }
    void SetBackground(const QImage& picture);
    bool BackgroundTrick() const { return background_.Trick; }
    void SetBackgroundTrick(bool value);
    bool BackgroundTransparent() const { return background_.Transparent; }
    void SetBackgroundTransparent(bool value);

    // indent text + "  [" + left text + ":" + right text + "]"; the hint shows it.
    QString Caption() const { return caption_; }
    TRvHintWindow* HintWindow() const { return hint_; }

    // The ticks and numbers as they are painted, for the current settings.
    std::vector<TRulerTick> Ticks() const;

    TNotify OnMoveStart;
    TNotify OnMoveStop;
    TNotify OnIndentChangedAfterMove;
    TNotify OnLeftChangedAfterMove;
    TNotify OnIAndLChangedAfterMove;
    TNotify OnRightChangedAfterMove;
    TGetTarget OnGetTarget;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void MarkerStart(TRvMarker* m);
    void MarkerMove(TRvMarker* m);
    void MarkerStop(TRvMarker* m);
    void PlaceMarkerTops();
    void RebuildHint();
    void RaiseRightLowLimit();
    int ToPixels(float value) const;
    float ToUnit(int pixels) const;

    std::array<TRvMarker*, 8> markers_{};
    bool ghostsShown_ = false;
    bool showControls_ = true;
    TRvHintWindow* hint_;
    QString indentText_, leftText_, rightText_, caption_;
    TTiledBackground background_;
    TBevelCut bevel_ = bvLowered;
    bool windowTransparent_ = false;
    float indent_ = 0, margLeft_ = 0, margRight_ = 0;
    TMarkKind markKind_ = posA;
    TUnitOfMeasure unit_ = umMillimeters;
    TRulerKind rulerKind_ = rbHorizontal;
    int divisions_ = 10;
    int windowStartOfs_ = 0;
    int windowSize_ = 200;
    int mark2Size_ = 3;
    int markSize_ = 3;
    QColor windowColor_;
    QPointer<QWidget> target_;
};

// A panel whose background picture continues the tiling of its parent.
class TRvPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRvPanel(QWidget* parent = nullptr);

    const QImage& Background() const { return background_.Picture(); }
    void SetBackground(const QImage& picture);
    bool BackgroundTrick() const { return background_.Trick; }
    void SetBackgroundTrick(bool value);
    bool BackgroundTransparent() const { return background_.Transparent; }
    void SetBackgroundTransparent(bool value);

    void DrawTiled(QPainter& painter, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TTiledBackground background_;
};

}  // namespace tavora
