/*
 * Builds a chooser around one list and leaves rows and result to its opener: the constructor adds
 * no items, and each way out only ends the dialog as accepted or rejected. The default size comes
 * before RestoreFormPlace, which has the last word.
 */
#include "dialogs/widgets/u3List.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/widgets/uPropertyControls.h"

namespace tavora {

TFlist::TFlist(QWidget* parent) : TKeptDialog(parent, "Flist") {
    setWindowTitle(QStringLiteral("Choose:"));
    auto* layout = new QVBoxLayout(this);
    ListBox = new QListWidget(this);
    ListBox->setObjectName("ListBox");
    layout->addWidget(ListBox, 1);
    layout->addLayout(PropOkCancel(this, BOk, BCancel));
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(260, 300);
    RestoreFormPlace(*this, "Flist");
}

}  // namespace tavora
