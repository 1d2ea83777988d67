#include "dialogs/widgets/u3List.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavora {

TFlist::TFlist(QWidget* parent) : TKeptDialog(parent, "Flist") {
    setWindowTitle(QStringLiteral("Choose:"));
    auto* layout = new QVBoxLayout(this);
    ListBox = new QListWidget(this);
    ListBox->setObjectName("ListBox");
    layout->addWidget(ListBox, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    BOk = new QPushButton(QStringLiteral("&Ok"), this);
    BOk->setObjectName("BOk");
    BOk->setDefault(true);
    BCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BCancel->setObjectName("BCancel");
    row->addWidget(BOk);
    row->addWidget(BCancel);
    layout->addLayout(row);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(260, 300);
    RestoreFormPlace(*this, "Flist");
}

}  // namespace tavora
