/*
 * Ties keyboard focus to the selection of page controls, and shows tool tips in a window of the
 * program's own. Focus arrives by a control's own events or by the application's focusChanged
 * signal, depending on focusByMessages_; both ways end in GotFocus and LostFocus, which go through
 * SetSelected to the drag handles and the frame set. Read-only and locked controls keep their
 * handles hidden. The hint part is an application-wide event filter that takes over tool tip
 * events and hides the hint on input.
 */
#include "editor/widgets/uDragCustom.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolTip>

#include "foundation/CodePageInfo.h"
#include "foundation/uMessageText.h"
#include "platform/Environment.h"

namespace tavora {

// ---------------------------------------------------------------------------
// Selectable controls

TDragCustomControl::TDragCustomControl(QWidget* parent)
    : TRvTransCustomControl(parent), group_(new TDragBorderGroup(this)) {
    group_->SetResizeMode(TResizeMode::Resizable);
    // Through the virtual operations, so that a subclass's own handling runs.
    group_->OnBeforeBoundsChange = [this](TDragBorderGroup*) { BeforeBoundsChange(); };
    group_->OnAfterBoundsChange = [this](TDragBorderGroup*) { AfterBoundsChange(); };
}

TDragCustomControl::~TDragCustomControl() {
    // Cut the signal before group_ goes, because FocusChanged uses it.
    QObject::disconnect(focusWatch_);
    delete group_;
}

// Asks upwards for the frame set and caches what it finds. The nearest TDragCustomControl above
// answers for its own ancestors, so the walk ends there even when the answer is null. Null is not
// remembered in effect: the next call searches again, which helps a control asked before it has
// its final parent.
IFrameSetSelection* TDragCustomControl::GetFrameSet() {
    if (frameSet_) return frameSet_;
    // Plain widgets in between (a scroll area's viewport) are passed over.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* control = qobject_cast<TDragCustomControl*>(above)) {
            frameSet_ = control->GetFrameSet();
            return frameSet_;
        }
        if (auto* source = dynamic_cast<IFrameSetSource*>(above)) {
            frameSet_ = source->GetFrameSet();
            return frameSet_;
        }
    }
    return nullptr;
}

void TDragCustomControl::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    readOnly_ = value;
    UpdateHandles();
}

void TDragCustomControl::SetAnimated(bool value) { animated_ = value; }

void TDragCustomControl::SetLocked(bool value) {
    if (value == locked_) return;
    locked_ = value;
    UpdateHandles();
}

void TDragCustomControl::SetSelected(bool value) {
    if (value == selected_) return;
    // Set before the calls below, so a nested call with the same value returns at once.
    selected_ = value;
    IFrameSetSelection* frameSet = TellsFrameSet() ? GetFrameSet() : nullptr;
    if (value) {
        // A read-only or locked control records the state and shows nothing.
        if (readOnly_ || locked_) return;
        group_->SetSelected(true);
        if (frameSet) frameSet->EditStart(this);
    } else {
        // The reverse order of selecting: the frame set hears of it before the handles go. A
        // read-only or locked control gets here too, so EditStop can come without an EditStart
        // before it.
        if (frameSet) frameSet->EditStop(this);
        group_->SetSelected(false);
    }
}

void TDragCustomControl::GotFocus() {
    if (!readOnly_ && !locked_) SetSelected(true);
}

void TDragCustomControl::LostFocus() {
    // Through the selecting steps first, so that a control that never got
    // selected still ends with a complete deselection.
    SetSelected(true);
    SetSelected(false);
}

void TDragCustomControl::SetHandlesEnabled(bool value) {
    // The wish is kept even while read-only or locked hides the frame; UpdateHandles brings it
    // back once both are off.
    frameWish_ = value;
    group_->SetShowFrame(value && !readOnly_ && !locked_);
}

// Runs after either flag changes. A focused control is deselected when it becomes read-only or
// locked, and selected again when neither holds; clearing one flag while the other is still set
// leaves it deselected.
void TDragCustomControl::UpdateHandles() {
    if (readOnly_ || locked_) {
        group_->SetShowFrame(false);
        if (Focused()) LostFocus();
    } else {
        group_->SetShowFrame(frameWish_);
        if (Focused()) GotFocus();
    }
}

void TDragCustomControl::SetBounds(int left, int top, int width, int height) {
    TRvTransCustomControl::SetBounds(left, top, width, height);
    // During a drag the group leads and the control follows, so the bounds are not written back to
    // it.
    if (!group_->IsDragging()) group_->SetBounds(left, top, width, height);
}

// Switches between the two sources of focus changes. The old connection is dropped first, and
// entered_ is cleared so that the next focus inside counts as a new entry.
void TDragCustomControl::SetFocusByMessages(bool value) {
    if (value == focusByMessages_) return;
    focusByMessages_ = value;
    QObject::disconnect(focusWatch_);
    entered_ = false;
    if (!value && qApp)
        focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
}

// Qt's isAncestorOf stops at window borders, so focus in a separate dialog whose parent is this
// control does not count as inside.
bool TDragCustomControl::Holds(const QWidget* widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

void TDragCustomControl::FocusChanged(QWidget*, QWidget* now) {
    if (focusByMessages_) return;
    if (Holds(now)) {
        // A press on the handles keeps the focus where it is inside.
        group_->SetFocusHolder(now);
        // Focus moving between child widgets passes here repeatedly; entered_ lets only the first
        // arrival select.
        if (!entered_) {
            entered_ = true;
            GotFocus();
        }
        return;
    }
    // Focus going nowhere (the program lost the activation) or into a pop-up
    // menu has not left the control.
    if (!entered_ || !now || now->window()->windowType() == Qt::Popup) return;
    entered_ = false;
    LostFocus();
}

// Selects indirectly: taking the focus leads to GotFocus by whichever route is active. A text box
// is left out.
void TDragCustomControl::Click() {
    if (!IsTextBox() && !readOnly_ && !locked_ && CanFocus() && !Focused()) setFocus(Qt::MouseFocusReason);
}

bool TDragCustomControl::CanFocus() const { return isVisible() && isEnabled(); }

bool TDragCustomControl::Focused() const { return focusByMessages_ ? hasFocus() : Holds(QApplication::focusWidget()); }

void TDragCustomControl::focusInEvent(QFocusEvent* event) {
    TRvTransCustomControl::focusInEvent(event);
    // A pop-up menu coming and going does not move the selection.
    if (event->reason() == Qt::PopupFocusReason) return;
    if (focusByMessages_) GotFocus();
}

void TDragCustomControl::focusOutEvent(QFocusEvent* event) {
    TRvTransCustomControl::focusOutEvent(event);
    // Only the pop-up reason is passed over, so in this mode the window losing activation does end
    // the selection, unlike in FocusChanged.
    if (event->reason() == Qt::PopupFocusReason) return;
    if (focusByMessages_) LostFocus();
}

void TDragCustomControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    event->accept();
}

// A click needs the left press and the release both on this control; dragging out before letting
// go cancels it.
void TDragCustomControl::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) Click();
}

// ---------------------------------------------------------------------------
// Hint window

int HintCodePage() { return OpenDocumentCodePage(); }

namespace {
// Window border, then the text's inset at the left and top.
constexpr int Border = 1;
constexpr int Inset = 2;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;  // no mnemonics: '&' stays
}  // namespace

TRvAppHintWindow::TRvAppHintWindow(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
}

// maxWidth limits the text, not the window, which adds 3 pixels on each side: a text of 100 x 16
// gives a hint of 106 x 22.
QRect TRvAppHintWindow::CalcHintRect(int maxWidth, const QString& text) const {
    const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(maxWidth, 1), 0), TextFlags, text);
    return QRect(0, 0, r.width() + 2 * (Border + Inset), r.height() + 2 * (Border + Inset));
}

// The inset applies at the left and top only, so that 106 x 22 window leaves 102 x 18 for the
// text, 2 pixels more than measured each way.
QRect TRvAppHintWindow::TextRect() const { return rect().adjusted(Border + Inset, Border + Inset, -Border, -Border); }

void TRvAppHintWindow::ActivateHint(const QRect& rect, const QString& text) {
    text_ = text;
    setGeometry(rect);
    show();
    raise();
    update();
    // A hint replaced while still visible gets the full time again, as the new handle takes the
    // place of the old one.
    hideTimer_ = CurrentClock().StartSingleShot(HideAfterMs, [this] { hide(); });
}

void TRvAppHintWindow::ActivateHintBytes(const QRect& rect, std::string_view bytes) {
    ActivateHint(rect, MessageText(bytes));
}

void TRvAppHintWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height; without the
    // -1 the right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(TextRect(), TextFlags, text_);
}

// Covers every way of hiding, so no timer is kept for a hint that input has already closed.
void TRvAppHintWindow::hideEvent(QHideEvent* event) {
    hideTimer_.reset();
    QWidget::hideEvent(event);
}

namespace {

// Shows the tool tips of every widget in the program's hint window.
class HintFilter : public QObject {
public:
    HintFilter(QObject* parent, int maxWidth) : QObject(parent), maxWidth_(maxWidth) {}
    // The window has no parent, so the filter has to free it.
    ~HintFilter() override { delete window_; }

    TRvAppHintWindow* Window() {
        if (!window_) window_ = new TRvAppHintWindow;
        return window_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ToolTip: {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Leaving the event unhandled lets Qt offer it to the parent widget, which passes
                // through this filter again.
                if (!widget || widget->toolTip().isEmpty()) break;  // its parents may have one
                auto* help = static_cast<QHelpEvent*>(event);
                int maxWidth = maxWidth_;
                if (maxWidth <= 0) maxWidth = widget->screen() ? widget->screen()->availableGeometry().width() : 640;
                const QRect r = Window()->CalcHintRect(maxWidth, widget->toolTip());
                Window()->ActivateHint(r.translated(help->globalPos() + QPoint(0, 20)), widget->toolTip());
                shownFor_ = widget;
                return true;  // Qt's own tool tip, which would read markup, never shows
            }
            case QEvent::Leave:
                // Leave events arrive for all widgets; only the one the hint belongs to may close
                // it.
                if (watched == shownFor_) Hide();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::WindowDeactivate: Hide(); break;
            default: break;
        }
        // Returning false lets the press, key or wheel that hid the hint still reach its target.
        return false;
    }

private:
    void Hide() {
        if (window_ && window_->isVisible()) window_->hide();
        shownFor_ = nullptr;
    }

    int maxWidth_;
    TRvAppHintWindow* window_ = nullptr;
    QPointer<QWidget> shownFor_;
};

HintFilter* installedHints = nullptr;

}  // namespace

// The filter is made once, so maxWidth counts only on the call that creates it; 0 or less means
// the width of the widget's screen.
TRvAppHintWindow* InstallAppHintWindow(int maxWidth) {
    if (!installedHints) {
        installedHints = new HintFilter(qApp, maxWidth);
        qApp->installEventFilter(installedHints);
        // qApp owns the filter and destroys it with itself; resetting the pointer avoids a
        // dangling one and lets a later application install anew.
        QObject::connect(installedHints, &QObject::destroyed, [] { installedHints = nullptr; });
    }
    return installedHints->Window();
}

}  // namespace tavora
