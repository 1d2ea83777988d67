/*
 * Draws a ruler with draggable markers for a paragraph's first line, left and right margins, and
 * the tiled picture background that the ruler and a plain panel share. The ruler's setters keep
 * each value in the current unit, turn it into pixels and place the markers. A drag goes the other
 * way: the marker works out its own position and calls back, and the ruler reads the positions and
 * turns them into values, hint text and new limits for the other markers. Positions count from the
 * window's start offset and are judged against a marker's limits, so origin and limits have to be
 * right before a position is set.
 */
#include "foundation/controls/RvRuler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "foundation/u3Units.h"

namespace tavora {

namespace {

// Division rounding down for negative a too, where plain division rounds towards zero:
// FloorDiv(-1, 10) is -1 and FloorDiv(-11, 10) is -2. b must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Values in the hint: whole numbers, halves away from zero.
QString ValueText(float v) { return QString::number(std::lround(v)); }

// The dotted guide line drawn over the target while a marker is dragged.
class GuideLine : public QWidget {
public:
    explicit GuideLine(QWidget* parent) : QWidget(parent) {
        // The line lies over the target's contents, so mouse events have to pass through it to
        // what is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // paintEvent fills every row itself, black on even rows and white on odd ones, so no
        // background is needed first.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); ++y) p.fillRect(0, y, width(), 1, (y & 1) ? Qt::white : Qt::black);
    }
};

// A vertical or horizontal line from (x0, y0) towards (x1, y1), the end
// point left out, as the ruler's ticks have always been drawn.
void LineTowards(QPainter& p, int x0, int y0, int x1, int y1) {
    // Once the end point is left out, a line of no length has nothing to paint. QPainter would
    // still set one pixel for it.
    if (x0 == x1 && y0 == y1) return;
    // drawLine paints both of its ends, so the end is pulled back by one towards the start: 3 to 8
    // paints 3..7, and 8 to 3 paints 8..4.
    const int ex = x1 == x0 ? x1 : (x1 > x0 ? x1 - 1 : x1 + 1);
    const int ey = y1 == y0 ? y1 : (y1 > y0 ? y1 - 1 : y1 + 1);
    p.drawLine(x0, y0, ex, ey);
}

}  // namespace

// ---- Tiled background ----------------------------------------------------------

void TTiledBackground::SetPicture(const QImage& picture) {
    picture_ = picture;
    // The keyed copy was made from the previous picture.
    DropCache();
}

// Without a picture the rectangle is filled with the plain colour. Otherwise the tiles cover it,
// and in transparent mode the colour stands in for the picture's key colour.
void TTiledBackground::Draw(QPainter& painter, const QWidget& control, const QRect& rect, const QColor& color) {
    if (picture_.width() <= 0 || picture_.height() <= 0) {
        painter.fillRect(rect, color);
        return;
    }
    const QImage* picture = &picture_;
    if (Transparent) {
        // The copy is made once and kept with the fill colour baked into it. A later call with
        // another colour still gets the old one, so whoever changes the colour has to drop the
        // cache first.
        if (transparentCopy_.isNull()) {
            QImage copy = picture_.convertToFormat(QImage::Format_ARGB32);
            // The bottom left pixel names the colour to replace. Alpha is forced to opaque here
            // and in the comparison, so only red, green and blue decide.
            const QRgb key = copy.pixel(0, copy.height() - 1) | 0xFF000000u;
            const QRgb fill = color.rgba();
            for (int y = 0; y < copy.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
                for (int x = 0; x < copy.width(); ++x)
                    if ((line[x] | 0xFF000000u) == key) line[x] = fill;
            }
            transparentCopy_ = copy;
        }
        picture = &transparentCopy_;
    }
    // Tiles are aligned to the parent's coordinates (and with the trick to
    // its parent's), so neighbouring controls continue one pattern. A
    // window's own position is on the screen and takes no part.
    int sx = control.isWindow() ? 0 : control.x();
    int sy = control.isWindow() ? 0 : control.y();
    if (Trick && !control.isWindow()) {
        if (const QWidget* parent = control.parentWidget(); parent && !parent->isWindow()) {
            sx += parent->x();
            sy += parent->y();
        }
    }
    const int w = picture->width();
    const int h = picture->height();
    // The start of the tile that holds the rectangle's left edge, in the control's coordinates.
    // With w 64, sx 100 and a left edge of 10, 110 falls in tile 1, which starts at 64 - 100 = -36
    // and covers -36..27. Rounding down keeps this true for controls at negative places.
    const int x0 = FloorDiv(rect.left() + sx, w) * w - sx;
    const int y0 = FloorDiv(rect.top() + sy, h) * h - sy;
    painter.save();
    // The first and last tiles usually reach past the rectangle, so they are cut to it.
    painter.setClipRect(rect);
    for (int y = y0; y <= rect.bottom(); y += h)
        for (int x = x0; x <= rect.right(); x += w) painter.drawImage(x, y, *picture);
    painter.restore();
}

// ---- Hint window -----------------------------------------------------------------

TRvHintWindow::TRvHintWindow(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setWordWrap(true);
    setMargin(2);
}

// The size the text takes when wrapped at maxWidth, plus room for the margin and the frame. With
// the margin of 2 set in the constructor that adds 8 to the width and 6 to the height.
QSize TRvHintWindow::HintSize(const QString& text, int maxWidth) const {
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), Qt::TextWordWrap, text);
    return r.size() + QSize(2 * margin() + 4, 2 * margin() + 2);
}

void TRvHintWindow::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::black);
    // A one pixel pen draws the right and bottom sides one pixel outside the rectangle given, so
    // it is made smaller to keep them inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- Marker ----------------------------------------------------------------------

TRvMarker::TRvMarker(QWidget* parent, int shape) : QWidget(parent), shape_(shape) { resize(11, shape == 2 ? 6 : 8); }

void TRvMarker::PlaceLeft(int left) { move(left, y()); }

// The resistance is refilled before the early return, so every move within the limits restores it,
// even when the marker was not beyond.
void TRvMarker::SetBeyond(bool value) {
    if (!value) resistance_ = DefaultResistance;
    if (value == beyond_) return;
    beyond_ = value;
    update();
}

void TRvMarker::SetDisabled(bool value) {
    // A disabled marker lets the mouse through to whatever lies under it. The ruler's ghosts rely
    // on this, as they stand where the live markers start from.
    setAttribute(Qt::WA_TransparentForMouseEvents, value);
    if (value == disabled_) return;
    disabled_ = value;
    update();
}

// Places the marker at once, without the resistance a drag meets. Its tip is in column 5, so
// within the limits the left edge is p + origin_ - 5. Past a limit it is drawn at that limit, two
// pixels further out. If it may pass, position_ still keeps the real value: with a low limit of 0,
// p = -30 stays -30 and the marker turns black.
void TRvMarker::SetPosition(int p) {
    if (p < lowLimit_) {
        PlaceLeft(lowLimit_ + origin_ - 7);
        if (!MayPassLow) {
            position_ = lowLimit_;
        } else {
            resistance_ = 0;
            SetBeyond(true);
            position_ = p;
        }
    } else if (p > highLimit_) {
        PlaceLeft(highLimit_ + origin_ - 3);
        if (!MayPassHigh) {
            position_ = highLimit_;
        } else {
            // With no resistance left, a drag that starts from here moves on outside the limit
            // straight away.
            resistance_ = 0;
            SetBeyond(true);
            position_ = p;
        }
    } else {
        SetBeyond(false);
        position_ = p;
        PlaceLeft(p + origin_ - 5);
    }
}

// A marker that was already beyond keeps its position and only loses its black look. One that was
// within the old limit is moved to the new one.
void TRvMarker::SetLowLimit(int limit) {
    lowLimit_ = limit;
    if (position_ < limit) {
        if (beyond_) {
            SetBeyond(false);
            // Has to follow SetBeyond(false), which refills the resistance. At -1 the next drag
            // past the limit is not held back.
            resistance_ = -1;
        } else {
            SetPosition(limit);
        }
    }
}

void TRvMarker::SetHighLimit(int limit) {
    highLimit_ = limit;
    if (position_ > limit) {
        if (beyond_) {
            SetBeyond(false);
            resistance_ = -1;
        } else {
            SetPosition(limit);
        }
    }
}

// The drag's version of SetPosition. A marker that may pass a limit is first held there, one unit
// of resistance for each move, and then goes beyond. With resistance_ at 2, the first two moves
// past the limit leave it at the limit and the third one passes.
void TRvMarker::MoveTo(int v) {
    if (v < lowLimit_) {
        if (!MayPassLow) {
            position_ = lowLimit_;
            PlaceLeft(origin_ + lowLimit_ - 7);
        } else if (resistance_ > 0) {
            --resistance_;
            position_ = lowLimit_;
            PlaceLeft(origin_ + lowLimit_ - 5);
        } else {
            SetBeyond(true);
            position_ = v;
            PlaceLeft(origin_ + lowLimit_ - 7);
        }
    } else if (v > highLimit_) {
        if (!MayPassHigh) {
            position_ = highLimit_;
            PlaceLeft(origin_ + highLimit_ - 3);
        } else if (resistance_ > 0) {
            --resistance_;
            position_ = highLimit_;
            PlaceLeft(origin_ + highLimit_ - 5);
        } else {
            SetBeyond(true);
            position_ = v;
            PlaceLeft(origin_ + highLimit_ - 3);
        }
    } else {
        SetBeyond(false);
        position_ = v;
        PlaceLeft(v + origin_ - 5);
    }
}

// Shows or hides the line in the target that follows the marker. Without a target there is no
// line.
void TRvMarker::DrawGuide(bool show) {
    if (!target_) return;
    const int x = target_->mapFromGlobal(mapToGlobal(QPoint(0, 0))).x() + 4;
    // Nothing to do while the line was, and still is, left of the target's edge. The -100 set at
    // the start of a drag counts as such a place, so the first move within the target draws the
    // line.
    if (x < 0 && guidePosition_ < 0) return;
    if (guide_) guide_->hide();
    if (show) {
        // As a child of the target the line is clipped to it, and raising it puts it above the
        // target's other children.
        if (!guide_) guide_ = new GuideLine(target_);
        guide_->setGeometry(x, 0, 1, target_->height());
        guide_->show();
        guide_->raise();
    }
    guidePosition_ = x;
}

void TRvMarker::mousePressEvent(QMouseEvent* event) {
    if (disabled_ || event->button() != Qt::LeftButton) return;
    // The handler runs first because it may give this marker its target, which is tested below.
    if (OnStart) OnStart(this);
    dragging_ = true;
    grab_ = qRound(event->position().x());
    if (target_) guidePosition_ = -100;
}

void TRvMarker::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    // The event's place is relative to the marker, which follows the pointer within its limits.
    // With position_ 50 and grab_ 4, a pointer at 10 gives 56; the marker then moves by 6 and the
    // pointer is over 4 again.
    MoveTo(qRound(event->position().x()) + position_ - grab_);
    DrawGuide(true);
    if (OnMove) OnMove(this);
}

void TRvMarker::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    // The handler runs while the target is still set. The target is cleared afterwards, since the
    // ruler hands over a new one at each start.
    if (OnStop) OnStop(this);
    dragging_ = false;
    DrawGuide(false);
    delete guide_;
    guidePosition_ = -100;
    target_ = nullptr;
}

void TRvMarker::mouseDoubleClickEvent(QMouseEvent* event) {
    if (disabled_) return;
    if (beyond_) {
        // Brings the marker back to the limit it had passed, which also ends the black look and
        // refills the resistance.
        SetPosition(position_ < lowLimit_ ? lowLimit_ : highLimit_);
        // The value the ruler shows follows the marker back.
        if (OnMove) OnMove(this);
    }
    // The second press of a double click starts a drag like the first.
    mousePressEvent(event);
}

void TRvMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    QPolygon outline;
    if (shape_ == 2) {
        outline << QPoint(0, 0) << QPoint(10, 0) << QPoint(10, 5) << QPoint(0, 5);
    } else {
        // Shape 0 has its flat side at the top and its tip at (5, 7); shape 1 is the same upside
        // down, with the tip at (5, 0). Column 5 is the one SetPosition puts over the position.
        const int a = shape_ == 0 ? 0 : 7;
        const int b = shape_ == 0 ? 2 : 5;
        const int c = shape_ == 0 ? 7 : 0;
        outline << QPoint(0, a) << QPoint(10, a) << QPoint(10, b) << QPoint(5, c) << QPoint(0, b);
    }
    if (disabled_) {
        p.setBrush(face);
        p.setPen(shadow);
        p.drawPolygon(outline);
        return;
    }
    p.setBrush(beyond_ ? QColor(Qt::black) : face);
    p.setPen(Qt::black);
    p.drawPolygon(outline);
    // Draws the light and dark inner edges that give the marker its raised look. A disabled marker
    // has returned before this and stays flat.
    auto lines = [&](const QColor& color, std::initializer_list<QPoint> points) {
        p.setPen(color);
        p.drawPolyline(std::data(points), static_cast<int>(points.size()));
    };
    switch (shape_) {
        case 0:
            lines(light, {{9, 1}, {1, 1}, {1, 2}, {5, 6}});
            lines(shadow, {{9, 1}, {9, 2}, {5, 6}});
            break;
        case 1:
            lines(light, {{1, 6}, {1, 5}, {5, 1}});
            lines(shadow, {{2, 6}, {9, 6}, {9, 5}, {5, 1}});
            break;
        default:
            lines(light, {{9, 1}, {1, 1}, {1, 4}});
            lines(shadow, {{9, 2}, {9, 4}, {1, 4}});
            break;
    }
}

// ---- Ruler -----------------------------------------------------------------------

TRvRuler::TRvRuler(QWidget* parent) : QWidget(parent) {
    // paintEvent covers the whole exposed area with the background, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(200, 20);
    QFont f(QStringLiteral("Small Fonts"));
    f.setPointSize(6);
    setFont(f);

    hint_ = new TRvHintWindow(this);
    hint_->hide();

    // The same order holds for both halves of markers_: slots 0 to 3 are the ghosts, slots 4 to 7
    // the live markers, so ghost i belongs to marker 4 + i. The ghosts are created first and so
    // lie under the live ones.
    const int shapes[4] = {0, 1, 1, 2};  // first line, left, right, box
    for (int i = 0; i < 4; ++i) {
        TRvMarker* ghost = new TRvMarker(this, shapes[i]);
        ghost->SetDisabled(true);
        ghost->hide();
        markers_[i] = ghost;
    }
    for (int i = 0; i < 4; ++i) markers_[4 + i] = new TRvMarker(this, shapes[i]);
    for (TRvMarker* m : markers_) {
        m->SetOrigin(windowStartOfs_);
        m->SetLowLimit(0);
        m->SetHighLimit(windowSize_);
    }
    // These three may go below zero, which allows negative left margins and indents. The right
    // marker may pass the window's end in the same way.
    for (TRvMarker* m : {markers_[First], markers_[Left], markers_[Box]}) {
        m->SetPosition(0);
        m->MayPassLow = true;
    }
    markers_[Right]->SetPosition(windowSize_ - 2);
    markers_[Right]->MayPassHigh = true;
    for (int i = First; i <= Box; ++i) {
        TRvMarker* m = markers_[i];
        m->OnStart = [this](TRvMarker* s) { MarkerStart(s); };
        m->OnMove = [this](TRvMarker* s) { MarkerMove(s); };
        m->OnStop = [this](TRvMarker* s) { MarkerStop(s); };
    }
    PlaceMarkerTops();
    indentText_ = leftText_ = rightText_ = ValueText(0);
    RebuildHint();
}

// Rounds to the nearest pixel, so a value that goes to pixels and back through ToUnit can differ
// slightly.
int TRvRuler::ToPixels(float value) const { return static_cast<int>(std::lrint(ConvertUnit(unit_, umPixel, value))); }

float TRvRuler::ToUnit(int pixels) const { return ConvertUnit(umPixel, unit_, static_cast<float>(pixels)); }

void TRvRuler::PlaceMarkerTops() {
    const int h = height();
    // The first line marker hangs at the top and the others stand near the bottom. The box starts
    // 7 pixels below the top of the left marker, so it shares that marker's last row.
    const int tops[4] = {mark2Size_ - 3, h - mark2Size_ - 11, h - mark2Size_ - 11, h - mark2Size_ - 4};
    for (int i = 0; i < 4; ++i) {
        markers_[i]->move(markers_[i]->x(), tops[i]);
        markers_[4 + i]->move(markers_[4 + i]->x(), tops[i]);
    }
}

// Puts the three texts together as "indent  [left:right]", for example "5  [10:20]". The window
// itself is only touched while it is visible; MarkerStart gives it the caption when it opens.
void TRvRuler::RebuildHint() {
    caption_ = indentText_ + QStringLiteral("  [") + leftText_ + u':' + rightText_ + u']';
    if (hint_->isVisible()) {
        hint_->setText(caption_);
        hint_->setGeometry(
            QRect(mapToGlobal(QPoint(windowStartOfs_, height())) + QPoint(0, 10), hint_->HintSize(caption_, 100)));
    }
}

void TRvRuler::SetIndent(float value) {
    indent_ = value;
    // The indent counts from the left margin, so the marker stands at their sum: margin 10 and
    // indent 5 put it at 15. A change of margLeft_ therefore has to place this marker again.
    markers_[First]->SetPosition(ToPixels(value + margLeft_));
    indentText_ = ValueText(value);
    RebuildHint();
}

void TRvRuler::SetMargLeft(float value) {
    margLeft_ = value;
    const int p = ToPixels(value);
    markers_[Box]->SetPosition(p);
    markers_[Left]->SetPosition(p);
    leftText_ = ValueText(value);
    // Moves the first line marker along with the margin and rebuilds the hint with the new left
    // text.
    SetIndent(indent_);
}

void TRvRuler::SetMargRight(float value) {
    margRight_ = value;
    // The right margin counts back from the window's end: with a size of 600 and a margin of 40
    // pixels the marker stands at 560. A negative margin puts it past the high limit.
    markers_[Right]->SetPosition(windowSize_ - ToPixels(value));
    rightText_ = ValueText(value);
    RebuildHint();
}

void TRvRuler::SetWindowStartOfs(int value) {
    if (value == windowStartOfs_) return;
    windowStartOfs_ = value;
    for (TRvMarker* m : markers_) m->SetOrigin(value);
    // The values do not change; setting them again moves the markers to their places from the new
    // origin.
    SetIndent(indent_);
    SetMargLeft(margLeft_);
    SetMargRight(margRight_);
    update();
}

void TRvRuler::SetWindowSize(int value) {
    if (value < 0 || value == windowSize_) return;
    windowSize_ = value;
    // The new limit has to come before the margin. Growing from 400 to 600 with a margin of 40
    // pixels gives 560, which the old limit would treat as beyond the end.
    markers_[Right]->SetHighLimit(value);
    SetMargRight(margRight_);
    // The other markers may go no further than the right one, so its position must be final by
    // now.
    for (TRvMarker* m : {markers_[First], markers_[Left], markers_[Box]}) m->SetHighLimit(markers_[Right]->Position());
    SetMargLeft(margLeft_);
    SetIndent(indent_);
    update();
}

// Converts the values from the old unit before unit_ is replaced, so the markers keep their places
// but for rounding. The divisions are reset as well: a caller who wants its own number sets it
// after the unit.
void TRvRuler::SetUnitOfMeasure(TUnitOfMeasure unit) {
    indent_ = ConvertUnit(unit_, unit, indent_);
    margLeft_ = ConvertUnit(unit_, unit, margLeft_);
    margRight_ = ConvertUnit(unit_, unit, margRight_);
    unit_ = unit;
    divisions_ = (unit == umInches || unit == umPoints || unit == umPica) ? 12 : 10;
    SetMargLeft(margLeft_);
    SetIndent(indent_);
    SetMargRight(margRight_);
    update();
}

void TRvRuler::SetDivisions(int value) {
    divisions_ = value;
    update();
}

void TRvRuler::SetMarkSize(int value) {
    markSize_ = value;
    update();
}

void TRvRuler::SetMark2Size(int value) {
    mark2Size_ = value;
    PlaceMarkerTops();
    update();
}

void TRvRuler::SetMarkKind(TMarkKind kind) {
    markKind_ = kind;
    update();
}

void TRvRuler::SetRulerKind(TRulerKind kind) {
    if (kind == rulerKind_) return;
    rulerKind_ = kind;
    // An alignment that suited the old direction does not suit the new one, so it is dropped
    // before width and height change places.
    SetAlign(this, alNone);
    resize(height(), width());
    update();
}

void TRvRuler::SetAlignRuler(TAlign align) {
    // A horizontal ruler takes only top or bottom and a vertical one only left or right. Any other
    // request leaves the alignment as it was.
    const bool ok = align == alNone || (rulerKind_ == rbHorizontal ? (align == alTop || align == alBottom)
                                                                   : (align == alLeft || align == alRight));
    if (ok) SetAlign(this, align);
}

void TRvRuler::SetShowControls(bool value) {
    showControls_ = value;
    // Only the live markers are switched; the ghosts come and go with a drag. paintEvent tests the
    // same flag and then draws the background alone.
    for (int i = First; i <= Box; ++i) markers_[i]->setVisible(value);
    update();
}

void TRvRuler::SetBevel(TBevelCut bevel) {
    bevel_ = bevel;
    update();
}

// An invalid colour means the palette's Base colour, so setting QColor() goes back to it.
QColor TRvRuler::WindowColor() const { return windowColor_.isValid() ? windowColor_ : palette().color(QPalette::Base); }

void TRvRuler::SetWindowColor(const QColor& color) {
    windowColor_ = color;
    update();
}

void TRvRuler::SetWindowTransparent(bool value) {
    windowTransparent_ = value;
    update();
}

void TRvRuler::SetBackground(const QImage& picture) {
    background_.SetPicture(picture);
    update();
}

void TRvRuler::SetBackgroundTrick(bool value) {
    background_.Trick = value;
    background_.DropCache();
    update();
}

void TRvRuler::SetBackgroundTransparent(bool value) {
    background_.Transparent = value;
    background_.DropCache();
    update();
}

void TRvRuler::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The keyed copy of the picture holds the old button colour.
        background_.DropCache();
        update();
    }
}

void TRvRuler::RaiseRightLowLimit() {
    // The right marker has to stay right of both others: with left at 20 and first line at 35 its
    // limit is 35.
    markers_[Right]->SetLowLimit(std::max(markers_[Left]->Position(), markers_[First]->Position()));
}

// Gets a drag ready: finds the target for the guide line, sets the limits from the present
// positions, opens the hint and leaves ghosts where the markers stand now.
void TRvRuler::MarkerStart(TRvMarker* m) {
    QWidget* target = nullptr;
    if (OnGetTarget) OnGetTarget(this, target);
    target_ = target;
    m->SetTarget(target);
    // The markers may not cross whatever set the values before this drag.
    RaiseRightLowLimit();
    markers_[First]->SetHighLimit(markers_[Right]->Position());
    markers_[Left]->SetHighLimit(markers_[Right]->Position());
    if (!hint_->isVisible()) {
        hint_->setText(caption_);
        hint_->setGeometry(
            QRect(mapToGlobal(QPoint(windowStartOfs_, height())) + QPoint(0, 10), hint_->HintSize(caption_, 100)));
        hint_->show();
    }
    // Called before the ghosts are placed, so they show any value the handler changes.
    if (OnMoveStart) OnMoveStart(this);
    for (int i = 0; i < 4; ++i) {
        TRvMarker* ghost = markers_[i];
        const TRvMarker* active = markers_[4 + i];
        ghost->SetOrigin(active->Origin());
        ghost->MayPassLow = active->MayPassLow;
        ghost->MayPassHigh = active->MayPassHigh;
        ghost->SetLowLimit(active->LowLimit());
        ghost->SetHighLimit(active->HighLimit());
        // Comes last because it works from the origin, the pass flags and the limits copied above,
        // and it also gives the ghost the black look of a marker that is beyond.
        ghost->SetPosition(active->Position());
        ghost->show();
    }
    ghostsShown_ = true;
}

// Turns the dragged marker's position into values and takes the dependent markers along. The
// dragged marker itself must not be placed through SetPosition here: held at a limit, it would get
// its resistance refilled on every move and might never pass.
void TRvRuler::MarkerMove(TRvMarker* m) {
    TRvMarker* first = markers_[First];
    TRvMarker* left = markers_[Left];
    TRvMarker* right = markers_[Right];
    TRvMarker* box = markers_[Box];
    if (m == first) {
        RaiseRightLowLimit();
        indent_ = ToUnit(first->Position() - left->Position());
        indentText_ = ValueText(indent_);
        RebuildHint();
    } else if (m == left) {
        RaiseRightLowLimit();
        box->SetPosition(left->Position());
        const float l = ToUnit(box->Position());
        // The first line keeps its place on the paper.
        indent_ -= l - margLeft_;
        margLeft_ = l;
        indentText_ = ValueText(indent_);
        leftText_ = ValueText(margLeft_);
        RebuildHint();
    } else if (m == box) {
        RaiseRightLowLimit();
        left->SetPosition(box->Position());
        margLeft_ = ToUnit(box->Position());
        leftText_ = ValueText(margLeft_);
        // The box moves the whole paragraph: the indent keeps its value and the first line marker
        // follows the margin.
        SetIndent(indent_);
    } else if (m == right) {
        // The right marker is now the furthest the left and first line markers may go.
        left->SetHighLimit(right->Position());
        first->SetHighLimit(right->Position());
        margRight_ = ToUnit(windowSize_ - right->Position());
        rightText_ = ValueText(margRight_);
        RebuildHint();
    }
}

// The values are already up to date from MarkerMove, so the handlers can read them. They are
// called even when the marker was pressed and released without moving.
void TRvRuler::MarkerStop(TRvMarker* m) {
    for (int i = 0; i < 4; ++i) markers_[i]->hide();
    ghostsShown_ = false;
    if (m == markers_[First]) {
        if (OnIndentChangedAfterMove) OnIndentChangedAfterMove(this);
    } else if (m == markers_[Left]) {
        // Dragging the left marker changes the indent as well as the margin, so it has an event of
        // its own; the box changes only the margin.
        if (OnIAndLChangedAfterMove) OnIAndLChangedAfterMove(this);
    } else if (m == markers_[Box]) {
        if (OnLeftChangedAfterMove) OnLeftChangedAfterMove(this);
    } else if (m == markers_[Right]) {
        if (OnRightChangedAfterMove) OnRightChangedAfterMove(this);
    }
    hint_->hide();
    target_ = nullptr;
    if (OnMoveStop) OnMoveStop(this);
}

// Works out the place, length and label of each tick without painting. A unit step of div ticks
// ends in a whole tick, whose label is i * n / div: with 72 points and 12 divisions, tick 24 is
// labelled 144.
std::vector<TRulerTick> TRvRuler::Ticks() const {
    std::vector<TRulerTick> ticks;
    const int div = std::max(2, divisions_);
    // Half marks appear only from 10 divisions up. Below that, half equals div and falls together
    // with the whole ticks.
    const int half = div >= 10 ? div / 2 : div;
    const int ppi = ScreenPixelsPerInch;
    float step = 0;
    int n = 1;
    switch (unit_) {
        case umCentimetres:
        case umMillimeters:
            step = static_cast<float>(ppi / (div * 2.54));
            n = unit_ == umCentimetres ? 1 : 10;
            break;
        case umInches:
            // Both numbers are integers, so the step is a whole number of pixels: 96 per inch and
            // 12 divisions give 8. More divisions than pixels give 0.
            step = static_cast<float>(ppi / div);
            n = 1;
            break;
        case umPoints:
            step = static_cast<float>(ppi / div);
            n = 72;
            break;
        case umPica:
            step = static_cast<float>(ppi / div);
            n = 12;
            break;
        case umPixel:
            step = static_cast<float>(100 / div);
            n = 100;
            break;
    }
    // A step of 0 would never bring the loop below to its end.
    if (step <= 0) return ticks;  // nothing to step through

    const QFontMetrics fm(font());
    const int w = width(), h = height();
    const int h2 = h / 2, w2 = w / 2;
    const bool horizontal = rulerKind_ == rbHorizontal;
    const float end = static_cast<float>(windowStartOfs_ + windowSize_ - (horizontal ? 1 : 0));
    const int across = horizontal ? h : w;
    const int mid = horizontal ? h2 : w2;
    const int labelTop = markKind_ == posA ? markSize_ : h - fm.height() - markSize_ - 2;

    float p = static_cast<float>(windowStartOfs_);
    for (int i = 0; p < end; ++i, p += step) {
        TRulerTick t;
        t.index = i;
        t.pos = static_cast<int>(std::lrint(p));
        const bool whole = i % div == 0;
        const bool halfUnit = i % half == 0;
        t.black = whole || halfUnit;
        // The tick at the very start gets neither a line nor a label.
        if (i > 0) {
            // posB ticks grow down from the top and posA ticks up from the bottom. With 20 across
            // and markSize_ 4, posB starts at 5 and runs to 15 for a whole tick, 12 for a half and
            // 10 for the rest, the end point left out.
            if (markKind_ == posB) {
                t.from = markSize_ + 1;
                t.to = whole ? across - markSize_ - 1 : mid + (halfUnit ? 2 : 0);
            } else {
                t.from = across - markSize_ - 2;
                t.to = whole ? markSize_ : mid - (halfUnit ? 2 : 0);
            }
        }
        if (i > 0 && whole) {
            const QString number = QString::number(static_cast<long long>(i) * n / div);
            const QSize size(fm.horizontalAdvance(number), fm.height());
            if (horizontal) {
                // A label is shown only if the next whole tick still falls inside the window. With
                // a step of 8, 12 divisions and a size of 300, the ticks at 96 and 192 are
                // labelled and the one at 288 is not.
                if (static_cast<float>(i + div) * step < static_cast<float>(windowSize_)) {
                    t.label = number;
                    t.labelRect = QRect(QPoint(t.pos + 2, labelTop), size);
                }
            } else {
                t.label = number;
                // Centred across the ruler, with its last row just above the tick.
                t.labelRect = QRect(QPoint((w - size.width()) / 2, t.pos - size.height()), size);
            }
        }
        ticks.push_back(t);
    }
    return ticks;
}

void TRvRuler::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    background_.Draw(p, *this, event->rect(), palette().color(QPalette::Button));
    p.setFont(font());
    if (!showControls_) return;
    // The raised number is stored, so it stays in force after this paint.
    if (divisions_ < 2) divisions_ = 2;

    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const int w = width(), h = height();
    const std::vector<TRulerTick> ticks = Ticks();

    if (rulerKind_ == rbHorizontal) {
        if (!windowTransparent_)
            p.fillRect(
                QRect(QPoint(windowStartOfs_, markSize_), QPoint(windowStartOfs_ + windowSize_ - 1, h - markSize_ - 1)),
                WindowColor());
        for (const TRulerTick& t : ticks) {
            p.setPen(t.black ? QColor(Qt::black) : shadow);
            LineTowards(p, t.pos, t.from, t.pos, t.to);
        }
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A second pass, so that no tick is drawn over a label.
        for (const TRulerTick& t : ticks)
            if (!t.label.isEmpty()) p.drawText(t.labelRect, Qt::AlignLeft | Qt::AlignTop, t.label);
        if (bevel_ != bvNone) {
            const int left = windowStartOfs_, right = windowStartOfs_ + windowSize_ - 1;
            const int top = markSize_, bottom = h - markSize_ - 1;
            // A lowered bevel is dark at the left and top and light at the right and bottom; a
            // raised one is the reverse.
            p.setPen(bevel_ == bvLowered ? shadow : light);
            p.drawLine(left, bottom, left, top);
            p.drawLine(left, top, right, top);
            p.setPen(bevel_ == bvRaised ? shadow : light);
            p.drawLine(right, top, right, bottom);
            p.drawLine(right, bottom, left, bottom);
        }
    } else {
        const QRect band(QPoint(markSize_, windowStartOfs_),
                         QPoint(w - markSize_ - 1, windowStartOfs_ + windowSize_ - 1));
        p.fillRect(band, WindowColor());
        for (const TRulerTick& t : ticks) {
            p.setPen(t.black ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
            LineTowards(p, t.from, t.pos, t.to, t.pos);
        }
        p.setPen(Qt::black);
        for (const TRulerTick& t : ticks)
            if (!t.label.isEmpty()) p.drawText(t.labelRect, Qt::AlignLeft | Qt::AlignTop, t.label);
        p.setBrush(Qt::NoBrush);
        // Drawn last, so the frame lies over the ends of the ticks.
        p.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

// ---- Panel -----------------------------------------------------------------------

TRvPanel::TRvPanel(QWidget* parent) : QWidget(parent) {
    // As with the ruler, the tiles or the plain colour cover all that is exposed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 40);
}

void TRvPanel::SetBackground(const QImage& picture) {
    background_.SetPicture(picture);
    update();
}

void TRvPanel::SetBackgroundTrick(bool value) {
    background_.Trick = value;
    background_.DropCache();
    update();
}

void TRvPanel::SetBackgroundTransparent(bool value) {
    background_.Transparent = value;
    background_.DropCache();
    update();
}

void TRvPanel::DrawTiled(QPainter& painter, const QRect& rect) {
    background_.Draw(painter, *this, rect, palette().color(QPalette::Button));
}

void TRvPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    DrawTiled(p, event->rect());
}

void TRvPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The tiling follows the panel's place in its parent.
    if (parentWidget()) update();
}

void TRvPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The keyed copy was filled with the former button colour and has to be made again.
        background_.DropCache();
        update();
    }
}

}  // namespace tavora
