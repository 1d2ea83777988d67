/*
 * Builds a question with two radio choices, the wider one preselected, and OK and Cancel buttons
 * that only end the dialog without changing any link.
 */
#include "dialogs/widgets/u3editLinkF.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/widgets/uRadioGroup.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

TFeditLink::TFeditLink(QWidget* parent) : QDialog(parent) {
    setObjectName("FeditLink");
    setWindowTitle("Edit link");
    RGtipoM = new TRadioGroup(this, "RGtipoM", "Edit:");
    RGtipoM->AddItem("this link");
    RGtipoM->AddItem("this link each time it appears in the hypertext");
    RGtipoM->SetItemIndex(1);
    // Creates both buttons and fills Bok and Bannulla, so it must run before the connects.
    QHBoxLayout* buttons = PropOkCancel(this, Bok, Bannulla, "&Cancel", "Bok", "Bannulla");
    connect(Bok, &QPushButton::clicked, this, &TFeditLink::BokClick);
    connect(Bannulla, &QPushButton::clicked, this, &TFeditLink::BannullaClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RGtipoM);
    layout->addLayout(buttons);
}

}  // namespace tavora
