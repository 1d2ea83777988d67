/*
 * Builds small, preconfigured Qt controls and sheet parts for the property windows. Several are
 * created without a parent and get one when a layout places them in a widget, so the caller must
 * lay them out or own them. Initial values are set before OnImageFormatChange connects anything,
 * so building the controls starts no conversion.
 */
#include "dialogs/widgets/uPropertyControls.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/widgets/u3wrapper.h"
#include "foundation/controls/RvSpin.h"
#include "platform/TextBytes.h"

namespace tavora {

QLabel* PropSwatch(const char* name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setFixedSize(40, 20);
    l->setFrameShape(QFrame::Box);
    return l;
}

QSpinBox* PropSpinBox(QWidget* parent, const char* name, int low, int high, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range goes first: a new QSpinBox stops at 99, so a value of 150 set earlier would be
    // cut.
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
        auto* b = new QRadioButton(FromUtf8(text));
        b->setObjectName(FromUtf8(name) + QString::number(id));
        // Explicit ids make button(id) follow the order of the texts; Qt would otherwise hand out
        // negative ones. With the name "Align" the buttons are Align0, Align1 and so on. None
        // starts checked, so callers follow up with SelectRadio.
        group->addButton(b, id++);
        layout->addWidget(b);
    }
    return group;
}

void SelectRadio(QButtonGroup* group, int id) {
    // The group is exclusive by default, so checking one button clears the previous one.
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

QWidget* AddCodeTab(QTabWidget* tabs, ITextMeasurer* measurer, const char* caption, TWrapperPanel*& panel) {
    auto* sheet = new QWidget(tabs);
    sheet->setObjectName("TShtml");
    auto* layout = new QVBoxLayout(sheet);
    // The sheet owns the panel and the tab widget the sheet, so the pointer handed back must not
    // be deleted or used after the tabs are gone.
    panel = new TWrapperPanel(sheet, measurer);
    panel->setObjectName("CodePanel");
    layout->addWidget(panel);
    tabs->addTab(sheet, FromUtf8(caption));
    return sheet;
}

ImageFormatChoice AddImageFormatChoice(QBoxLayout* row) {
    ImageFormatChoice choice{};
    // No button group is needed: radio buttons under one parent exclude each other. Other
    // ungrouped radio buttons placed in the same parent would join them.
    choice.gif = new QRadioButton(QStringLiteral("GIF"));
    choice.gif->setObjectName(QStringLiteral("RBgif"));
    choice.gif->setChecked(true);
    choice.jpg = new QRadioButton(QStringLiteral("JPG"));
    choice.jpg->setObjectName(QStringLiteral("RBjpg"));
    choice.quality = new QSpinBox;
    choice.quality->setObjectName(QStringLiteral("Equality"));
    choice.quality->setRange(0, 100);
    choice.quality->setValue(25);
    row->addWidget(choice.gif);
    row->addWidget(choice.jpg);
    row->addWidget(new QLabel(QStringLiteral("Quality:")));
    row->addWidget(choice.quality);
    return choice;
}

void AddConvertedSizes(QBoxLayout* row, QLabel*& from, QLabel*& to) {
    // Both labels start empty; the window fills them in after a conversion.
    from = new QLabel;
    from->setObjectName(QStringLiteral("LFrom"));
    to = new QLabel;
    to->setObjectName(QStringLiteral("LTo"));
    row->addWidget(new QLabel(QStringLiteral("From:")));
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("To:")));
    row->addWidget(to);
}

void OnImageFormatChange(const ImageFormatChoice& choice, QCheckBox* transparent, QObject* context,
                         const std::function<void()>& changed) {
    for (QRadioButton* b : {choice.gif, choice.jpg})
        QObject::connect(b, &QRadioButton::toggled, context, [changed](bool on) {
            // Switching the format toggles both buttons, one off and one on. Reacting to the one
            // turned on runs changed once per switch.
            if (on) changed();
        });
    // This fires for intermediate values as well: typing 80 over a selected 25 reports 8, then 80.
    // Each connection holds its own copy of changed and ends with context, so whatever changed
    // captures must live as long as context.
    QObject::connect(choice.quality, &QSpinBox::valueChanged, context, [changed] { changed(); });
    QObject::connect(transparent, &QCheckBox::toggled, context, [changed] { changed(); });
}

}  // namespace tavora
