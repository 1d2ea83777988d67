#include "dialogs/widgets/uPropertyControls.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "foundation/controls/RvSpin.h"

namespace tavora {

QPushButton* PropButton(const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(name);
    b->setAutoDefault(false);
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
}

QPushButton* PropButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    QPushButton* b = PropButton(name, caption, hint);
    b->setParent(parent);
    return b;
}

void PropOkCancel(QWidget* owner, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel, const char* cancelCaption) {
    ok = new QPushButton(QStringLiteral("&Ok"), owner);
    ok->setObjectName("BOk");
    ok->setDefault(true);
    cancel = PropButton(owner, "BCancel", cancelCaption);
    row->addWidget(ok);
    row->addWidget(cancel);
}

QLabel* PropSwatch(const char* name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setFixedSize(40, 20);
    l->setFrameShape(QFrame::Box);
    return l;
}

QCheckBox* PropCheck(const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(name);
    return c;
}

QCheckBox* PropCheck(QWidget* parent, const char* name, const char* caption) {
    QCheckBox* c = PropCheck(name, caption);
    c->setParent(parent);
    return c;
}

QSpinBox* PropSpinBox(QWidget* parent, const char* name, int low, int high, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

TRvSpinEdit* PropSpin(const char* name, int min, int max) {
    auto* s = new TRvSpinEdit;
    s->setObjectName(name);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    return s;
}

QButtonGroup* PropRadios(QWidget* owner, QGroupBox* box, const char* name, std::initializer_list<const char*> texts,
                         Qt::Orientation orientation) {
    auto* group = new QButtonGroup(owner);
    group->setObjectName(name);
    auto* layout =
        new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    int id = 0;
    for (const char* text : texts) {
        auto* b = new QRadioButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromLatin1(name) + QString::number(id));
        group->addButton(b, id++);
        layout->addWidget(b);
    }
    return group;
}

void SelectRadio(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace tavora
