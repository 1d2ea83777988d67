/*
 * Builds the dialog's controls and carries visibility modes between them and the tool bars.
 * FillList pairs the list with Bars, so the current row is also the index of the bar it stands
 * for. Choosing a row reads that bar's mode into the first radio group, and a click in that group
 * writes the mode back to the bar. The global group does nothing until its button is pressed,
 * which then gives its mode to the listed bars that still exist. Radio ids are cast straight to
 * TVisibleMode, so the order of the captions must match the enum's values.
 */
#include "shell/u3toolbarsF.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/widgets/uPropertyControls.h"
#include "foundation/controls/uTB97ext.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// A radio group whose item index is the button id, starting on "Automatic".
QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title, const char* const (&items)[3],
                      QButtonGroup*& group) {
    auto* box = new QGroupBox(FromUtf8(title), parent);
    box->setObjectName(name);
    group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(FromUtf8(items[i]), box);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    // The ids run from 0 to 2, so vmAuto must lie in that range or button() returns null here.
    group->button(vmAuto)->setChecked(true);
    return box;
}

}  // namespace

TFtoolbar::TFtoolbar(QMainWindow* mainWindow, QWidget* parent)
    : TKeptDialog(parent, "Ftoolbar"), mainWindow_(mainWindow) {
    setWindowTitle("Toolbars");
    auto* label = new QLabel("Available toolbars:", this);
    ListaTool = new QListWidget(this);
    ListaTool->setObjectName("ListaTool");
    label->setBuddy(ListaTool);
    static const char* const selItems[3] = {"Hide", "Show", "Automatic"};
    static const char* const globItems[3] = {"Hide all", "Show all", "Automatic"};
    RGsel = RadioGroup(this, "RGsel", "Selected toolbar:", selItems, RGselItems);
    RGglob = RadioGroup(this, "RGglob", "Global:", globItems, RGglobItems);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(FromUtf8(caption), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    BapplicaGlob = button("BapplicaGlob", "Apply global");

    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(ListaTool, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(RGsel);
    right->addWidget(RGglob);
    right->addWidget(BapplicaGlob);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(PropOkCancel(this, BOk, BCancel));
    resize(420, 300);

    connect(ListaTool, &QListWidget::itemClicked, this, [this] { ListaToolClick(); });
    // Catches moves made with the keyboard; itemClicked also covers a click on the row that is
    // already current. A click on a new row may run the handler twice, which does no harm because
    // it only reads the bar's mode.
    connect(ListaTool, &QListWidget::currentRowChanged, this, [this] { ListaToolClick(); });
    // idClicked comes from the user's clicks and not from setChecked, so showing a bar's mode in
    // ListaToolClick doesn't write it back.
    connect(RGselItems, &QButtonGroup::idClicked, this, [this] { RGselClick(); });
    connect(BapplicaGlob, &QPushButton::clicked, this, &TFtoolbar::BapplicaGlobClick);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "Ftoolbar");
}

TFtoolbar::~TFtoolbar() = default;

void TFtoolbar::FillList() {
    ListaTool->clear();
    Bars.clear();
    if (!mainWindow_) return;
    const QList<TRvToolBar97*> all = mainWindow_->findChildren<TRvToolBar97*>(Qt::FindDirectChildrenOnly);
    for (Qt::ToolBarArea area :
         {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea}) {
        // A dock's bars in the order they were put there (a hidden bar has
        // no place on screen to sort by).
        std::vector<TRvToolBar97*> dock;
        // Floating bars are left out, so the global button doesn't reach them either.
        for (TRvToolBar97* bar : all)
            if (!bar->isFloating() && mainWindow_->toolBarArea(bar) == area) dock.push_back(bar);
        for (TRvToolBar97* bar : dock) {
            ListaTool->addItem(bar->windowTitle());
            Bars.emplace_back(bar);
        }
    }
}

void TFtoolbar::ListaToolClick() {
    const int row = ListaTool->currentRow();
    // The row is -1 when nothing is current, and the QPointer is null once its bar has been
    // deleted.
    if (row < 0 || row >= int(Bars.size()) || !Bars[std::size_t(row)]) return;
    RGselItems->button(Bars[std::size_t(row)]->VisibleMode())->setChecked(true);
}

void TFtoolbar::RGselClick() {
    const int row = ListaTool->currentRow();
    const int mode = RGselItems->checkedId();
    if (row < 0 || row >= int(Bars.size()) || mode < 0) return;
    if (TRvToolBar97* bar = Bars[std::size_t(row)].data()) bar->SetVisibleMode(TVisibleMode(mode));
}

void TFtoolbar::BapplicaGlobClick() {
    const int mode = RGglobItems->checkedId();
    if (mode < 0) return;
    for (const QPointer<TRvToolBar97>& bar : Bars)
        if (bar) bar->SetVisibleMode(TVisibleMode(mode));
}

}  // namespace tavora
