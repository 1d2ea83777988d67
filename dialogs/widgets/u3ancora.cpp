/*
 * Lays out a number box with OK and Cancel and, shortly after the window is shown, puts the cursor
 * in the box with its old number selected.
 */
#include "dialogs/widgets/u3ancora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

TFancora::TFancora(QWidget* parent) : TKeptDialog(parent, "Fancora") {
    setWindowTitle("Anchor");
    auto* label = new QLabel("Insert a new value for the anchor:", this);
    label->setObjectName("LabelValue");
    Eancora = new TRvSpinEdit(this);
    Eancora->setObjectName("Eancora");
    // No limits: both ends equal.
    Eancora->SetMinValue(0);
    Eancora->SetMaxValue(0);
    label->setBuddy(Eancora);
    QHBoxLayout* buttons = PropOkCancel(this, Bok, Bcancel, "Ca&ncel", "Bok", "Bcancel");
    connect(Bok, &QPushButton::clicked, this, &TFancora::BokClick);
    connect(Bcancel, &QPushButton::clicked, this, &TFancora::BcancelClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Eancora);
    layout->addLayout(buttons);
    // Comes last, when the layout already exists, so the restored place applies to the finished
    // window.
    RestoreFormPlace(*this, "Fancora");
}

TFancora::~TFancora() = default;

void TFancora::Shown() {
    // Once the window came to the front the number is ready for typing.
    QPointer<TFancora> self(this);
    // The window may be closed or destroyed within the 600 ms, so the callback holds a guarded
    // pointer and checks visibility before it touches the box.
    focusTimer_ = CurrentClock().StartSingleShot(600, [self] {
        if (self && self->isVisible()) {
            self->Eancora->setFocus();
            self->Eancora->selectAll();
        }
    });
}

}  // namespace tavora
