/*
 * Two windows that collect a choice and leave it in their members for the opener to read after
 * Accepted. TFindice shows the pages of the open hypertext as a flat list and as an ordered tree;
 * its Ok handler turns the front tab into Items and the radio buttons into TargetMode. TFInsSym
 * fills a grid of 7 by 32 cells with the symbols of FontName, which must be set before the window
 * is shown, and returns the current cell's code in ChosenChar. Both go through the open hypertext
 * to turn text into document bytes or back.
 */
#include "dialogs/widgets/u3index.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "document/widgets/uOKWorderedTree.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"

namespace tavora {

TFindice::TFindice(QWidget* parent) : TKeptDialog(parent, "Findice") {
    setWindowTitle("Insert summary");
    TOKWset* set = DialogHost().MainHypertext();
    auto* top = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    top->addWidget(Tabs, 1);

    auto* linear = new QWidget;
    auto* ll = new QVBoxLayout(linear);
    OKWListViewPag = new TOKWListView(linear);
    OKWListViewPag->setObjectName("OKWListViewPag");
    OKWListViewPag->SetObjects(testoHtml);
    OKWListViewPag->SetReadOnly(true);
    OKWListViewPag->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ll->addWidget(OKWListViewPag, 1);
    auto* note = new QLabel("List of hypertext's pages (click on the top buttons to change the page order)", linear);
    note->setWordWrap(true);
    ll->addWidget(note);
    CBsel = new QCheckBox("use selected page only", linear);
    ll->addWidget(CBsel);
    Tabs->addTab(linear, "Linear");

    auto* ordered = new QWidget;
    auto* ol = new QVBoxLayout(ordered);
    PageTree = new TOKWorderedTree(ordered);
    PageTree->SetObjects(testoHtml);
    PageTree->SetEditable(false);
    ol->addWidget(PageTree, 1);
    ol->addWidget(new QLabel("Use the \"Hypertext\" menu to edit this list", ordered));
    Tabs->addTab(ordered, "Predefined order");

    top->addWidget(new QLabel("A click on items will replace", this));
    RGcoll = new QButtonGroup(this);
    auto* targets = new QHBoxLayout;
    // The ids 0, 1 and 2 follow the order of the captions and are cast to TLinkListTarget in
    // BokClick, so a caption added or moved here must match that enum.
    int id = 0;
    for (const char* caption : {"the whole page", "the current frame", "the frame"}) {
        auto* radio = new QRadioButton(FromUtf8(caption), this);
        RGcoll->addButton(radio, id++);
        targets->addWidget(radio);
    }
    RGcoll->button(1)->setChecked(true);
    Eframe = new QLineEdit(this);
    targets->addWidget(Eframe);
    top->addLayout(targets);

    top->addLayout(PropOkCancel(this, Bok, BCancel));
    connect(Bok, &QPushButton::clicked, this, &TFindice::BokClick);
    connect(BCancel, &QPushButton::clicked, this, &TFindice::reject);

    // Linked and filled last, once SetObjects has limited both views to pages.
    PageTree->SetLinkedOKWset(set);
    PageTree->Reload();
    if (QTreeWidgetItem* first = PageTree->topLevelItem(0)) {
        first->setExpanded(true);
        PageTree->setCurrentItem(first);
    }
    OKWListViewPag->SetLinkedOKWset(set);
    OKWListViewPag->Reload();
    RestoreFormPlace(*this, "Findice");
}

// The hypertext belongs to the host, so the views only let go of it here.
TFindice::~TFindice() {
    OKWListViewPag->SetLinkedOKWset(nullptr);
    PageTree->SetLinkedOKWset(nullptr);
}

// Gives the typed name whichever target is checked; it matters to the opener only together with
// TargetMode.
std::string TFindice::FrameName() const { return DocumentBytes(DialogHost().MainHypertext(), Eframe->text()); }

void TFindice::BokClick() {
    // checkedId() is -1 when no button is checked; max() turns that into 0, the whole page.
    TargetMode = TLinkListTarget(std::max(0, RGcoll->checkedId()));
    Items.clear();
    // Tab 1 is the ordered tree, by the order of the addTab() calls. "use selected page only" has
    // no effect on it.
    if (Tabs->currentIndex() == 1) {
        PageTree->GetOutline(Items);
    } else {
        for (int i = 0; i < OKWListViewPag->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = OKWListViewPag->topLevelItem(i);
            // With the box ticked and no page selected, Items stays empty and the window still
            // ends with Accepted, so the opener must cope with an empty list.
            if (CBsel->isChecked() && !item->isSelected()) continue;
            // Each page gets the same "1.", so its place is given only by its position in Items,
            // which is the row order on screen.
            if (TOKWoggetto* page = OKWListViewPag->GetItemObject(item)) Items.emplace_back("1.", page);
        }
    }
    done(Accepted);
}

// ---- symbols ----------------------------------------------------------------------

TFInsSym::TFInsSym(QWidget* parent) : TKeptDialog(parent, "FInsSym") {
    setWindowTitle("Insert symbol");
    auto* top = new QVBoxLayout(this);
    SymbolGrid = new QTableWidget(7, 32, this);
    SymbolGrid->setObjectName("SymbolGrid");
    SymbolGrid->horizontalHeader()->hide();
    SymbolGrid->verticalHeader()->hide();
    // Every symbol of the set can be reached: the cells may be as narrow as
    // the font allows, and a grid too small for them scrolls.
    SymbolGrid->horizontalHeader()->setMinimumSectionSize(1);
    SymbolGrid->verticalHeader()->setMinimumSectionSize(1);
    SymbolGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SymbolGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SymbolGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SymbolGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SymbolGrid->resize(612, 170);
    top->addWidget(SymbolGrid, 1);
    // A child of the grid but in no layout, so it can float over the cells and be moved freely.
    Magnifier = new QLabel(SymbolGrid);
    Magnifier->setFixedSize(48, 49);
    Magnifier->setAlignment(Qt::AlignCenter);
    Magnifier->setFrameShape(QFrame::Box);
    Magnifier->setAutoFillBackground(true);
    Magnifier->hide();
    top->addLayout(PropOkCancel(this, BOk, BCancel));
    connect(BOk, &QPushButton::clicked, this, &TFInsSym::BOkClick);
    connect(BCancel, &QPushButton::clicked, this, &TFInsSym::reject);
    connect(SymbolGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { CellSelected(row, column); });
    connect(SymbolGrid, &QTableWidget::cellDoubleClicked, this, [this] { BOkClick(); });
    // Letting go of the mouse button hides the magnifier.
    SymbolGrid->viewport()->installEventFilter(this);
    RestoreFormPlace(*this, "FInsSym");
}

bool TFInsSym::eventFilter(QObject* watched, QEvent* event) {
    // Mouse events of a table reach its viewport, not the table itself. The event is passed on
    // afterwards, so the grid still handles the release.
    if (watched == SymbolGrid->viewport() && event->type() == QEvent::MouseButtonRelease) Magnifier->hide();
    return TKeptDialog::eventFilter(watched, event);
}

void TFInsSym::Shown() {
    Magnifier->hide();
    const QFont font(ShownText(DialogHost().MainHypertext(), FontName));
    SymbolGrid->setFont(font);
    QFont big = font;
    big.setPointSize(22);
    Magnifier->setFont(big);
    // The cells fit the widest symbol of the font, and the grid is made
    // wide enough for all 32 columns.
    const QFontMetrics metrics(font);
    // With a "W" 15 pixels wide and a font height of 19, a cell is 19 + 6 = 25, and the grid needs
    // at least 32 * 25 = 800 by 7 * 25 = 175 pixels plus its frame.
    const int cell = std::max(metrics.horizontalAdvance(QLatin1Char('W')), metrics.height()) + 6;
    const int frame = 2 * SymbolGrid->frameWidth();
    SymbolGrid->setMinimumSize(32 * cell + frame, 7 * cell + frame);
    // Must come before the viewport is measured, so that the sizes below are those of the enlarged
    // grid.
    adjustSize();
    // Spare room is shared out: a viewport 210 high gives rows of 30 instead of 25. The division
    // drops the remainder.
    const int rowHeight = std::max(cell, (SymbolGrid->viewport()->height()) / 7);
    const int columnWidth = std::max(cell, (SymbolGrid->viewport()->width()) / 32);
    for (int r = 0; r < 7; ++r) SymbolGrid->setRowHeight(r, rowHeight);
    for (int c = 0; c < 32; ++c) SymbolGrid->setColumnWidth(c, columnWidth);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 32; ++c) {
            auto* item =
                new QTableWidgetItem(ShownText(DialogHost().MainHypertext(), std::string(1, char(CellCode(r, c)))));
            item->setTextAlignment(Qt::AlignCenter);
            // The table owns its items and deletes the one replaced, so filling it again at the
            // next showing leaks nothing.
            SymbolGrid->setItem(r, c, item);
        }
}

void TFInsSym::CellSelected(int row, int column) {
    // Qt reports -1 when there is no current cell any more.
    if (row < 0 || column < 0) return;
    Magnifier->setText(ShownText(DialogHost().MainHypertext(), std::string(1, char(CellCode(row, column)))));
    // Shifted left and up to lie over the cell: one at 100, 50 puts the magnifier at 87, 41. In
    // the first row or column the result would be negative and is held at 0.
    Magnifier->move(std::max(0, SymbolGrid->columnViewportPosition(column) - 13),
                    std::max(0, SymbolGrid->rowViewportPosition(row) - 9));
    Magnifier->show();
    Magnifier->raise();
}

void TFInsSym::BOkClick() {
    const int row = SymbolGrid->currentRow(), column = SymbolGrid->currentColumn();
    // Without a current cell Ok does nothing and the window stays open. A double click arrives
    // here too, after its first press has made the cell current.
    if (row < 0 || column < 0) return;
    ChosenChar = CellCode(row, column);
    done(Accepted);
}

}  // namespace tavora
