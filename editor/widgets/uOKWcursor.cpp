#include "editor/widgets/uOKWcursor.h"

#include <algorithm>

#include <QPainter>

#include "platform/Clock.h"

namespace tavora {

namespace {

// The one blink timer of the program. Made on the first showing of any
// caret; running while enabled; serving one caret at a time.
struct BlinkTimer {
    bool created = false;
    TClockTimerPtr running;
    TOKWcursor* caret = nullptr;
};

BlinkTimer& Blinker() {
    // Never destroyed: a timer must not outlive the event loop it runs on.
    static BlinkTimer* timer = new BlinkTimer;
    return *timer;
}

void EnableBlinker(bool on) {
    BlinkTimer& b = Blinker();
    b.running.reset();
    if (on)
        b.running = CurrentClock().StartPeriodic(TOKWcursor::BlinkMs, [] {
            if (TOKWcursor* caret = Blinker().caret) caret->Tick();
        });
}

}  // namespace

void ScrollRectIntoView(TTextPage& page, const QRect& rect) {
    const int hPos = page.HScrollPos(), vPos = page.VScrollPos();
    const int clientW = page.ClientWidth(), clientH = page.ClientHeight();
    const int left = rect.x(), top = rect.y();
    const int right = left + rect.width(), bottom = top + rect.height();
    if (left >= hPos && right <= hPos + clientW && top >= vPos && bottom <= vPos + clientH) return;
    int h = hPos, v = vPos;
    if (left < hPos)
        h = left;
    else if (right > hPos + clientW)
        h = right - clientW;
    if (top < vPos)
        v = top;
    else if (bottom > vPos + clientH)
        v = vPos + (bottom - (vPos + clientH));
    h = std::max(h, 0);
    v = std::max(v, 0);
    if (h != hPos) page.SetHScroll(page.HScrollRange(), h);
    if (v != vPos) page.SetVScroll(page.VScrollRange(), v);
}

TOKWcursor::TOKWcursor(QWidget* box, ICaretHost* host) : TRvTransCustomControl(box), host_(host) {
    // Clicks go through to the text beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    setGeometry(0, 0, 1, height());
}

TOKWcursor::~TOKWcursor() {
    BlinkTimer& b = Blinker();
    if (b.caret == this) {
        EnableBlinker(false);
        b.caret = nullptr;
    }
}

void TOKWcursor::Show(bool value) {
    if (!value) keepInView_ = 0;
    BlinkTimer& b = Blinker();
    if (value && !b.created) {
        b.created = true;
        armed_ = true;
    }
    if (b.created) {
        if (value) {
            b.caret = this;
            armed_ = true;
            EnableBlinker(true);
        } else if (b.caret == this) {
            EnableBlinker(false);
        }
    }
    shown_ = value;
    if (!b.created) return;
    if (value)
        PlaceAndScroll(pos_);
    else
        HideAndInvalidate();
}

void TOKWcursor::PlaceAt(const TTextPos& pos, bool scroll) {
    pos_ = pos;
    if (pos_.ParaIndex < 0) {
        pos_.ParaIndex = 0;
        pos_.Parag = host_ ? host_->CaretFirstParagraph() : nullptr;
    }
    pos_.CharIndex = std::max(pos_.CharIndex, 0);
    HideAndInvalidate();
    if (pos_.Height < 0) return;
    SetBounds(pos_.X, pos_.Top, CaretWidth, pos_.Height);
    if (host_ && host_->CaretActive()) {
        if (scroll) ScrollIntoView();
        Blink();
    }
}

void TOKWcursor::GetPos(std::int32_t& para, std::int32_t& ch) const {
    para = std::max(pos_.ParaIndex, 0);
    ch = std::max(pos_.CharIndex, 0);
}

void TOKWcursor::KeepInView() {
    keepInView_ = 3;
    ScrollIntoView();
}

void TOKWcursor::ScrollIntoView() {
    if (pos_.Height < 0 || !host_) return;
    host_->ScrollRectIntoView(QRect(pos_.X, pos_.Top, CaretWidth, pos_.Height));
}

void TOKWcursor::ScrollToTop() {
    if (pos_.Height < 0 || !host_) return;
    const int clientHeight = page_ ? page_->ClientHeight() : 0;
    host_->ScrollRectIntoView(QRect(pos_.X, pos_.Top - 3, CaretWidth, clientHeight - 3));
}

void TOKWcursor::Blink() {
    if (!armed_ || !BlinkTimerEnabled() || pos_.Height < 0) return;
    if (isHidden()) {
        raise();
        show();
    } else {
        HideAndInvalidate();
    }
}

void TOKWcursor::Tick() {
    if (keepInView_ > 3) {
        --keepInView_;
    } else if (keepInView_ > 0) {
        --keepInView_;
        ScrollIntoView();
    }
    Blink();
    // The timer serves whichever caret was shown last; it must not pull the
    // focus into that caret's box when the user has gone elsewhere.
}

bool TOKWcursor::BlinkTimerEnabled() { return Blinker().running != nullptr; }

TOKWcursor* TOKWcursor::BlinkTimerCaret() { return Blinker().caret; }

void TOKWcursor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Inverts the pixels beneath, so the caret shows on any background.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.fillRect(rect(), Qt::white);
}

}  // namespace tavora
