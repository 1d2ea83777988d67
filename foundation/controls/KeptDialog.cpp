#include "foundation/controls/KeptDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"

namespace tavora {

TFrontCountdown::TFrontCountdown(QWidget* window, int milliseconds) : window_(window) {
    client_ = SharedTimer().NewClient();
    client_->SetInterval(milliseconds);
    client_->SetOnTimer([this](TRvSingleTimer* sender) {
        sender->SetEnabled(false);
        QWidget* window = window_.data();
        if (!window || !window->isVisible()) return;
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

void RestoreFormPlace(QWidget& form, const std::string& name) {
    bool okLeft = false, okTop = false;
    const int left = QString::fromStdString(ReadProgramString(FormKey(name), "Left")).toInt(&okLeft);
    const int top = QString::fromStdString(ReadProgramString(FormKey(name), "Top")).toInt(&okTop);
    if (!okLeft || !okTop) return;
    // A place on a screen that is gone would hide the dialog.
    if (!QGuiApplication::screenAt(QPoint(left + 20, top + 20))) return;
    form.move(left, top);
}

void StoreFormPlace(const QWidget& form, const std::string& name) {
    WriteProgramString(FormKey(name), "Left", std::to_string(form.x()));
    WriteProgramString(FormKey(name), "Top", std::to_string(form.y()));
}

void SetDialogHelp(std::function<void(QWidget* dialog)> help) { DialogHelp() = std::move(help); }

void AskDialogHelp(QWidget* dialog) {
    if (DialogHelp()) DialogHelp()(dialog);
}

// ---- Kept dialogs --------------------------------------------------------------

TKeptDialog::TKeptDialog(QWidget* parent, const char* name) : QDialog(parent), Countdown(this) { setObjectName(name); }

void TKeptDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    Shown();
    Countdown.Arm();
}

void TKeptDialog::done(int result) {
    StoreFormPlace(*this, objectName().toStdString());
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
