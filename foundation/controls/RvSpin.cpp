/*
 * Implements an integer entry field on top of a line edit, with a pair of arrow buttons laid over
 * its right edge. The text is the only store of the value: it is parsed on each read, and a step
 * reads it, adds or subtracts the increment, clamps the result and writes it back. Clicks on the
 * arrows reach UpClick and DownClick through the pair's callbacks, while the Up and Down keys in
 * the field call them directly. Limits apply when a value is written or the focus leaves, not
 * during typing.
 */
#include "foundation/controls/RvSpin.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace tavora {

namespace {

bool TakesFocus(const QWidget* w) { return w && w->focusPolicy() != Qt::NoFocus && w->isEnabled() && w->isVisible(); }

bool HasTabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }

std::int32_t Saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

// A decimal integer with optional leading blanks and sign, nothing after the
// digits, inside the 32-bit range.
bool ParseDecimal(const QString& text, std::int32_t& out) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text, blanks alone and a lone sign all end here.
    if (i == n) return false;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
        // Tested on each digit, so v cannot overflow 64 bits however long the text is. The extra 1
        // lets -2147483648 through; a positive 2147483648 also passes here and is refused by the
        // range test after the sign is applied.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

// ---- TRvSpinButton ---------------------------------------------------------

TRvSpinButton::TRvSpinButton(QWidget* parent) : QWidget(parent) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    for (QToolButton* b : {up_, down_}) {
        // The arrows never take the focus themselves; the event filter sees the press and
        // TakeFocusFor decides where the focus goes.
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Must point at a button from the start, since the focus and key handlers use it without a
    // null test.
    focused_ = up_;
    connect(up_, &QToolButton::clicked, this, [this] { Click(up_); });
    connect(down_, &QToolButton::clicked, this, [this] { Click(down_); });
    setMinimumWidth(15);
    setAutoFillBackground(true);
    resize(20, 25);
    PlaceButtons();
}

void TRvSpinButton::SetUpGlyph(const QPixmap& glyph) {
    up_->setIcon(glyph.isNull() ? QIcon() : QIcon(glyph));
    // A tool button with an arrow type draws the arrow in place of its icon, so the arrow must be
    // off for the picture to show.
    up_->setArrowType(glyph.isNull() ? Qt::UpArrow : Qt::NoArrow);
}

void TRvSpinButton::SetDownGlyph(const QPixmap& glyph) {
    down_->setIcon(glyph.isNull() ? QIcon() : QIcon(glyph));
    down_->setArrowType(glyph.isNull() ? Qt::DownArrow : Qt::NoArrow);
}

void TRvSpinButton::PlaceButtons() {
    const int h = height();
    // The odd pixel goes to the up button. At height 25 it covers rows 0 to 12 and the down button
    // starts at row 12, so both are 13 high.
    const int upHeight = (h + 1) / 2;
    up_->setGeometry(0, 0, width(), upHeight);
    // The two buttons share one pixel row, as a pair of arrows always did.
    const int downTop = std::max(0, upHeight - 1);
    down_->setGeometry(0, downTop, width(), h - downTop);
}

void TRvSpinButton::resizeEvent(QResizeEvent*) { PlaceButtons(); }

void TRvSpinButton::Click(QToolButton* button) {
    if (button == up_) {
        if (OnUpClick) OnUpClick(this);
    } else if (OnDownClick) {
        OnDownClick(this);
    }
}

// The focus control comes before this widget. The pressed arrow becomes the one the space bar
// clicks only if this widget can take the focus itself.
void TRvSpinButton::TakeFocusFor(QToolButton* pressed) {
    if (!TakesFocus(this) && !TakesFocus(focusControl_)) return;
    if (TakesFocus(this)) {
        focused_ = pressed;
        update();
    }
    if (focusControl_ && HasTabStop(focusControl_) && TakesFocus(focusControl_) && !focusControl_->hasFocus())
        focusControl_->setFocus(Qt::MouseFocusReason);
    else if (HasTabStop(this) && TakesFocus(this))
        setFocus(Qt::MouseFocusReason);
}

bool TRvSpinButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == up_ || watched == down_)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) TakeFocusFor(static_cast<QToolButton*>(watched));
    }
    // The press is only observed, not consumed, so the button still handles it and emits clicked.
    return QWidget::eventFilter(watched, event);
}

void TRvSpinButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            focused_ = event->key() == Qt::Key_Up ? up_ : down_;
            update();
            Click(focused_);
            return;
        case Qt::Key_Space: Click(focused_); return;
        // The key is posted as a new event, which the event queue deletes. When this widget is its
        // own window nothing is posted, or it would keep sending Enter to itself.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The form that holds the field decides what Enter does.
            if (QWidget* form = window(); form && form != this)
                QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers()));
            return;
        default: QWidget::keyPressEvent(event);
    }
}

void TRvSpinButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    focused_->update();
}

void TRvSpinButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focused_->update();
}

// ---- TRvSpinEdit -----------------------------------------------------------

TRvSpinEdit::TRvSpinEdit(QWidget* parent) : QLineEdit(parent) {
    // Made first because the layout code uses it. As a child it dies with the field, so the
    // callbacks capturing this do not outlive it.
    button_ = new TRvSpinButton(this);
    button_->resize(15, 17);
    button_->setCursor(Qt::ArrowCursor);
    button_->SetFocusControl(this);
    button_->OnUpClick = [this](QObject*) { UpClick(); };
    button_->OnDownClick = [this](QObject*) { DownClick(); };
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
    setText(QStringLiteral("0"));
    setMinimumHeight(LeastHeight());
    PlaceButton();
}

std::int32_t TRvSpinEdit::Value() const {
    std::int32_t v;
    return ParseDecimal(text(), v) ? v : minValue_;
}

// With limits 1 and 10, 15 becomes 10. With both limits 0, as at the start, 15 stays 15.
std::int32_t TRvSpinEdit::CheckValue(std::int64_t value) const {
    if (maxValue_ != minValue_) {
        if (value < minValue_)
            value = minValue_;
        else if (value > maxValue_)
            value = maxValue_;
    }
    return Saturate(value);
}

void TRvSpinEdit::SetValue(std::int32_t value) { setText(QString::number(CheckValue(value))); }

// Judges single characters, not the whole text: "1-2" passes here yet reads as MinValue. With the
// editor disabled, control codes other than backspace still pass, so Ctrl+C can copy.
bool TRvSpinEdit::IsValidChar(char32_t ch) const {
    bool valid = ch < 32 || ch == U'+' || ch == U'-' || (ch >= U'0' && ch <= U'9');
    if (!valid) {
        const QString sep = QLocale().decimalPoint();
        valid = sep.size() == 1 && ch == sep[0].unicode();
    }
    if (!editorEnabled_ && (ch == 8 || (ch >= 32 && ch <= 255))) valid = false;
    return valid;
}

// The sum is made in 64 bits so it cannot wrap. With MinValue 5 and increment 1, the text "abc"
// reads as 5 and steps to 6. OnChange fires inside SetValue, so before OnBtnClick.
void TRvSpinEdit::UpClick() {
    if (isReadOnly())
        Beep();
    else
        SetValue(Saturate(std::int64_t{Value()} + increment_));
    if (OnBtnClick) OnBtnClick(this);
}

void TRvSpinEdit::DownClick() {
    if (isReadOnly())
        Beep();
    else
        SetValue(Saturate(std::int64_t{Value()} - increment_));
    if (OnBtnClick) OnBtnClick(this);
}

void TRvSpinEdit::Beep() { QApplication::beep(); }

int TRvSpinEdit::LeastHeight() const {
    const int fontHeight = fontMetrics().height();
    const int systemHeight = QFontMetrics(QApplication::font()).height();
    constexpr int borderHeight = 1;
    // With a font height of 16 and a system font height of 20 this gives 4 + 16 + 4 = 24.
    return 4 * borderHeight + fontHeight + std::min(fontHeight, systemHeight) / 4;
}

void TRvSpinEdit::PlaceButton() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int w = std::max(15, button_->width());
    button_->setGeometry(width() - w - frame, frame, w, std::max(0, height() - 2 * frame));
    // Keeps the text from running under the arrows, with 2 pixels to spare.
    setTextMargins(0, 0, w + 2, 0);
}

void TRvSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TRvSpinEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        setMinimumHeight(LeastHeight());
        PlaceButton();
    }
}

void TRvSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        key == Qt::Key_Up ? UpClick() : DownClick();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (OnReturn) OnReturn(this);
        // Enter belongs to the window around the field (its default button).
        if (QWidget* p = parentWidget())
            QCoreApplication::postEvent(p, new QKeyEvent(QEvent::KeyPress, key, event->modifiers()));
        event->accept();
        return;
    }
    // Handled before the character test, so pasted text is not checked by IsValidChar. A refused
    // cut or paste is swallowed without a beep.
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
        if (MayEditClipboard()) QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    // Needs its own test because undo and redo may carry only control codes, which IsValidChar
    // lets through.
    if (!editorEnabled_ && (key == Qt::Key_Delete || key == Qt::Key_Backspace || event->matches(QKeySequence::Undo) ||
                            event->matches(QKeySequence::Redo))) {
        Beep();
        event->accept();
        return;
    }
    // One refused character drops the whole key event. Keys without text, such as Left or Home,
    // skip the loop and reach the line edit.
    const QString typed = event->text();
    for (char32_t ch : typed.toUcs4()) {
        if (!IsValidChar(ch)) {
            Beep();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TRvSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if ((name == u"edit-cut" || name == u"edit-paste") && !MayEditClipboard()) action->setEnabled(false);
        if ((name == u"edit-delete" || name == u"edit-undo" || name == u"edit-redo") && !editorEnabled_)
            action->setEnabled(false);
    }
    menu->popup(event->globalPos());
}

void TRvSpinEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Pressing an arrow also focuses the field with the mouse reason, so it does not select the
    // text.
    if (autoSelect_ && event->reason() != Qt::MouseFocusReason) selectAll();
}

void TRvSpinEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A text that is no number reads as MinValue, which is in range, so what
    // the user typed stays; only a number outside the range is rewritten.
    const std::int32_t v = Value();
    // With limits 0 and 10, "50" becomes "10", while "007" is in range and keeps its zeros.
    if (CheckValue(v) != v) SetValue(v);
}

}  // namespace tavora
