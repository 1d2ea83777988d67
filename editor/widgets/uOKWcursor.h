// The blinking text caret of a text box, and keeping it in view.
//
// A caret is a small child widget of its box, 3 pixels wide and as tall as
// its line, that paints itself inverted over the text beneath. It blinks by
// showing and hiding: one 500 ms timer on the program's clock serves all
// carets and belongs to the caret shown last, so only one caret blinks at a
// time. The timer only blinks and scrolls; it never moves the focus.
#pragma once

#include <cstdint>

#include <QRect>

#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uRvTransCustom.h"

namespace tavora {

// What a caret asks of the text box it stands in.
class ICaretHost {
public:
    virtual ~ICaretHost() = default;
    // The box's first paragraph (a position without paragraph falls back to
    // it); nullptr without paragraphs.
    virtual TOKWparag* CaretFirstParagraph() const = 0;
    // The box has the focus and is neither read-only nor locked: a placed
    // caret is drawn at once and kept in view.
    virtual bool CaretActive() const = 0;
    // Scrolls the page so that the rectangle, in box coordinates, is visible
    // (the box maps it into page coordinates and calls ScrollRectIntoView).
    virtual void ScrollRectIntoView(const QRect& rect) = 0;
};

// Scrolls the page so that rect (page content coordinates) lies inside its
// view: nothing when it does already; otherwise a rectangle left of the view
// brings the horizontal position to its left, one past the right edge to its
// right edge minus the client width; likewise vertically (above: to its top;
// below: on by the overshoot).
void ScrollRectIntoView(TTextPage& page, const QRect& rect);

class TOKWcursor : public TRvTransCustomControl {
    Q_OBJECT
public:
    static constexpr std::int64_t BlinkMs = 500;
    static constexpr int CaretWidth = 3;

    // box: the widget the caret stands on (its parent); host: that box.
    TOKWcursor(QWidget* box, ICaretHost* host);
    // The shared timer stops when it serves this caret.
    ~TOKWcursor() override;

    // The box's page: its client height bounds ScrollToTop.
    void SetPage(TTextPage* page) { page_ = page; }
    TTextPage* Page() const { return page_; }

    // Shows the caret at its stored position (taking over the shared timer,
    // scrolling it into view) or hides it. Hiding a caret the timer does not
    // serve leaves the caret it serves blinking.
    void Show(bool value);
    // Stores the position and, when it is placed (height not negative), puts
    // the caret there; in an active box also draws it at once and, with
    // scroll, keeps it in view. A position without paragraph stands at the
    // box's first paragraph; negative indices count as 0.
    void PlaceAt(const TTextPos& pos, bool scroll);
    void PlaceAndScroll(const TTextPos& pos) { PlaceAt(pos, true); }
    // Stores the position only.
    void SetPos(const TTextPos& pos) { pos_ = pos; }
    const TTextPos& Pos() const { return pos_; }
    // Paragraph and character index of the position, each at least 0.
    void GetPos(std::int32_t& para, std::int32_t& ch) const;

    // The next three blinks scroll the caret into view, and so does this call.
    void KeepInView();
    void ScrollIntoView();
    // Scrolls so that the caret's line stands at the top of the page's view.
    void ScrollToTop();

    // One blink: drawn becomes not drawn and back, while the caret is armed
    // and the shared timer runs.
    virtual void Blink();
    // The shared timer's tick for the caret it serves.
    void Tick();

    bool Armed() const { return armed_; }
    bool Shown() const { return shown_; }
    // The caret is on screen in this phase of its blinking.
    bool Drawn() const { return !isHidden(); }
    int KeepInViewCount() const { return keepInView_; }

    // The shared blink timer: running, and the caret it serves.
    static bool BlinkTimerEnabled();
    static TOKWcursor* BlinkTimerCaret();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ICaretHost* host_;
    TTextPage* page_ = nullptr;
    bool armed_ = false;
    bool shown_ = false;
    int keepInView_ = 0;
    TTextPos pos_;
};

}  // namespace tavora
