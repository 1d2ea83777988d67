#include "foundation/controls/KeptDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "foundation/controls/ChildSignals.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/TextBytes.h"

namespace tavora {

TTurnAwayWatch::TTurnAwayWatch(QWidget* window, std::function<void()> turned)
    : window_(window), onTurned_(std::move(turned)) {
    if (qApp) qApp->installEventFilter(this);
}

// The window an event's receiver belongs to is ours when it is our window or
// a popup (a combo box's list, a menu) dropped from it.
bool TTurnAwayWatch::Ours(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return true;  // not a window's event: no choice of the user
    QWidget* top = widget->window();
    while (top && top->parentWidget() && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip))
        top = top->parentWidget()->window();
    return top == window_.data();
}

bool TTurnAwayWatch::eventFilter(QObject* watched, QEvent* event) {
    if (turned_) return false;
    bool turned = false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            // Only what the user did; events the program sends itself are
            // no choice of the user's.
            turned = event->spontaneous() && !Ours(watched);
            break;
        case QEvent::WindowActivate: turned = qobject_cast<QWidget*>(watched) && !Ours(watched); break;
        case QEvent::ApplicationStateChange:
            turned = static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive;
            break;
        default: break;
    }
    if (turned) {
        turned_ = true;
        if (qApp) qApp->removeEventFilter(this);
        if (onTurned_) onTurned_();
    }
    return false;
}

TFrontCountdown::TFrontCountdown(QWidget* window, int milliseconds) : window_(window) {
    client_ = SharedTimer().NewClient();
    client_->SetInterval(milliseconds);
    client_->SetOnTimer([this](TRvSingleTimer*) { Fire(); });
}

void TFrontCountdown::Fire() {
    client_->SetEnabled(false);
    const bool turnedAway = watch_ && watch_->TurnedAway();
    watch_.reset();
    QWidget* window = window_.data();
    if (turnedAway || !window || !window->isVisible()) return;
    // A question or dialog waiting for an answer stays in front: the
    // window would cover it and its buttons.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window && !window->isAncestorOf(modal))
        return;
    try {
        window->raise();
        window->activateWindow();
        if (onFront_) onFront_();
    } catch (...) {
        // Coming to the front is a courtesy; a failure changes nothing.
    }
}

TFrontCountdown::~TFrontCountdown() {
    watch_.reset();
    try {
        SharedTimer().FreeClient(client_);
    } catch (...) {
    }
}

// Each Arm starts over: what the user chose before it is where the window
// now comes from.
void TFrontCountdown::Arm() {
    client_->SetEnabled(false);
    watch_ = std::make_unique<TTurnAwayWatch>(window_.data(), [this] {
        // Dropped at once; the watch itself goes at the next Arm or Fire.
        client_->SetEnabled(false);
    });
    client_->SetEnabled(true);
}

void TFrontCountdown::SetInterval(int milliseconds) { client_->SetInterval(milliseconds); }

bool TFrontCountdown::Armed() const { return client_->Enabled(); }

namespace {

std::string FormKey(const std::string& name) { return "forms\\" + name; }

std::function<void(QWidget*)>& DialogHelp() {
    static std::function<void(QWidget*)> help;
    return help;
}

}  // namespace

// The place kept is the top left corner of the dialog's client area, not of
// its frame. Before a window is shown the window manager has not told how
// thick its frame is: a frame position read back then, or one given to a
// window that already has its native handle, lands the client area a title
// bar off, and the dialog crept by that much at every opening.
void RestoreFormPlace(QWidget& form, const std::string& name) {
    bool okLeft = false, okTop = false;
    const int left = FromUtf8(ReadProgramString(FormKey(name), "Left")).toInt(&okLeft);
    const int top = FromUtf8(ReadProgramString(FormKey(name), "Top")).toInt(&okTop);
    if (!okLeft || !okTop) return;
    // A place on a screen that is gone would hide the dialog.
    if (!QGuiApplication::screenAt(QPoint(left + 20, top + 20))) return;
    PlaceClientAt(form, QPoint(left, top));
}

void PlaceClientAt(QWidget& form, const QPoint& place) {
    // Placed as client geometry, which means the same whether or not the
    // window exists yet; a dialog not sized by its maker still takes the
    // size of its contents when it is shown.
    const bool sized = form.testAttribute(Qt::WA_Resized);
    form.setGeometry(QRect(place, form.size()));
    form.setAttribute(Qt::WA_Resized, sized);
}

QPoint ClientPlace(const QWidget& form) { return form.geometry().topLeft(); }

void StoreFormPlace(const QWidget& form, const std::string& name) {
    const QPoint place = ClientPlace(form);
    WriteProgramString(FormKey(name), "Left", std::to_string(place.x()));
    WriteProgramString(FormKey(name), "Top", std::to_string(place.y()));
}

void SetDialogHelp(std::function<void(QWidget* dialog)> help) { DialogHelp() = std::move(help); }

void AskDialogHelp(QWidget* dialog) {
    if (DialogHelp()) DialogHelp()(dialog);
}

// ---- Kept dialogs --------------------------------------------------------------

TKeptDialog::TKeptDialog(QWidget* parent, const char* name) : QDialog(parent), Countdown(this) { setObjectName(name); }

TKeptDialog::~TKeptDialog() { EndChildSignals(*this); }

void TKeptDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    Shown();
    Countdown.Arm();
}

void TKeptDialog::TakeBackOnCancel(std::function<void()> takeBack) { takeBack_.push_back(std::move(takeBack)); }

void TKeptDialog::done(int result) {
    std::vector<std::function<void()>> takeBack = std::move(takeBack_);
    takeBack_.clear();
    if (result == QDialog::Rejected)
        for (auto it = takeBack.rbegin(); it != takeBack.rend(); ++it) (*it)();
    StoreFormPlace(*this, ToUtf8(objectName()));
    // The place it was left at is its own from now on: a dialog that was
    // never placed by the program (moved only by the user, through the
    // window system) would otherwise be centred on its parent again each
    // time it opens.
    setAttribute(Qt::WA_Moved, true);
    QDialog::done(result);
}

void TKeptDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        AskDialogHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tavora
