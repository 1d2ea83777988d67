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

TFrontCountdown::TFrontCountdown(QWidget* window, int milliseconds) : window_(window) {
    client_ = SharedTimer().NewClient();
    client_->SetInterval(milliseconds);
    client_->SetOnTimer([this](TRvSingleTimer* sender) {
        sender->SetEnabled(false);
        QWidget* window = window_.data();
        if (!window || !window->isVisible()) return;
        // A question or dialog waiting for an answer stays in front: the
        // window would cover it and its buttons.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal != window && !window->isAncestorOf(modal))
            return;
        try {
            window->raise();
            window->activateWindow();
        } catch (...) {
            // Coming to the front is a courtesy; a failure changes nothing.
        }
    });
}

TFrontCountdown::~TFrontCountdown() {
    try {
        SharedTimer().FreeClient(client_);
    } catch (...) {
    }
}

void TFrontCountdown::Arm() { client_->SetEnabled(true); }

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

void TKeptDialog::done(int result) {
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
