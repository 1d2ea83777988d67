#include "dialogs/widgets/u3editLinkF.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/widgets/uRadioGroup.h"

namespace tavora {

TFeditLink::TFeditLink(QWidget* parent) : QDialog(parent) {
    setObjectName("FeditLink");
    setWindowTitle("Edit link");
    RGtipoM = new TRadioGroup(this, "RGtipoM", "Edit:");
    RGtipoM->AddItem("this link");
    RGtipoM->AddItem("this link each time it appears in the hypertext");
    RGtipoM->SetItemIndex(1);
    Bok = new QPushButton("&Ok", this);
    Bok->setObjectName("Bok");
    Bok->setDefault(true);
    Bannulla = new QPushButton("&Cancel", this);
    Bannulla->setObjectName("Bannulla");
    connect(Bok, &QPushButton::clicked, this, &TFeditLink::BokClick);
    connect(Bannulla, &QPushButton::clicked, this, &TFeditLink::BannullaClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bok);
    buttons->addWidget(Bannulla);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RGtipoM);
    layout->addLayout(buttons);
}

}  // namespace tavora
