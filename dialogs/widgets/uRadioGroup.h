// A titled group of radio buttons read and set by item index, as the
// dialogs of this folder use them.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavora {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(QWidget* parent, const char* name, const QString& title) : QGroupBox(title, parent) {
        setObjectName(name);
        group_ = new QButtonGroup(this);
        layout_ = new QVBoxLayout(this);
        connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemClicked);
    }
    void AddItem(const QString& caption) {
        auto* radio = new QRadioButton(caption, this);
        group_->addButton(radio, Count());
        layout_->addWidget(radio);
    }
    int Count() const { return int(group_->buttons().size()); }
    // -1 when none is chosen.
    int ItemIndex() const { return group_->checkedId(); }
    void SetItemIndex(int index) {
        if (QAbstractButton* b = group_->button(index)) b->setChecked(true);
    }
    QAbstractButton* Item(int index) const { return group_->button(index); }

signals:
    // The user chose an item (not emitted by SetItemIndex).
    void ItemClicked(int index);

private:
    QButtonGroup* group_;
    QVBoxLayout* layout_;
};

}  // namespace tavora
