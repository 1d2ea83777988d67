/*
 * Lets the user choose pages and their order, and prints them. One tab holds a list of page
 * numbers, another a tree of chapters and pages, the third the print settings; when the dialog is
 * opened for ordering alone, Shown removes the first and the third. Page numbers from the preview,
 * the tree or the caller's current page go through AddPage into the list, and BOkClick walks that
 * list, passing each page to TOKWpageP and opening and closing the printer jobs around it. Edits
 * to the tree are stored by Print or Ok before the dialog is accepted.
 */
#include "convert/widgets/u3printF.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

#include "convert/uOKWprint.h"
#include "convert/uOKWprinter.h"
#include "convert/uPageSetup.h"
#include "convert/widgets/u3scegliPagF.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "document/widgets/uOKWorderedTree.h"
#include "editor/widgets/uOKWframeSet.h"
#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "foundation/controls/uDialogControls.h"
#include "foundation/controls/DialogsNew.h"

namespace tavora {

namespace {

// Both previews are linked to the set the dialog was given, so the destructor has to unlink each
// of them.
TOKWCustomFrameSet* MakePreview(QWidget* parent, const char* name, TOKWset* set, ITextMeasurer* measurer) {
    auto* preview = new TOKWCustomFrameSet(parent, measurer);
    preview->setObjectName(name);
    preview->SetReadOnly(true);
    preview->SetAutoJump(true);
    preview->NoFocus = true;
    preview->SetLinkedOKWset(set);
    preview->setMinimumSize(280, 220);
    return preview;
}

}  // namespace

// All three tabs are built whatever the mode is; Shown decides which of them stay. Later code can
// therefore use any control without asking for the mode.
TFprint::TFprint(QWidget* parent, TOKWset* set, TPageSetupDialog* setup, TMode mode,
                 std::function<std::int32_t()> currentPage, ITextMeasurer* measurer)
    : TKeptDialog(parent, "Fprint"), set_(set), setup_(setup), mode_(mode), currentPage_(std::move(currentPage)) {
    setWindowTitle("Print");
    Tabs = new QTabWidget(this);

    // "Print pages"
    printTab_ = new QWidget;
    printTab_->setObjectName("TSstampa");
    PagScelte = new QListWidget(printTab_);
    PagScelte->setObjectName("PagScelte");
    PagScelte->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BAggiungiPagina = PropButton(printTab_, "BAggiungiPagina", "Add page from right");
    Btutte = PropButton(printTab_, "Btutte", "All, with default order");
    BAll = PropButton(printTab_, "BAll", "All");
    BCorrente = PropButton(printTab_, "BCorrente", "Current");
    Bup = PropButton(printTab_, "Bup", "Move up");
    Bdown = PropButton(printTab_, "Bdown", "Move down");
    Bdelpage = PropButton(printTab_, "Bdelpage", "Delete selected");
    Preview = MakePreview(printTab_, "Preview", set_, measurer);
    CBsegna = PropCheck(printTab_, "CBsegna", "Add pages in list when browsing");
    CBprev = PropCheck(printTab_, "CBprev", "preview on list item click");
    auto* printLeft = new QVBoxLayout;
    printLeft->addWidget(new QLabel("Pages to print:", printTab_));
    printLeft->addWidget(PagScelte, 1);
    for (QPushButton* b : {BAggiungiPagina, Btutte, BAll, BCorrente, Bup, Bdown, Bdelpage}) printLeft->addWidget(b);
    auto* printRight = new QVBoxLayout;
    // The preview must exist before its row is made, because the row's buttons keep the pointer.
    // Passing true also fills the members BIndietro, BSummary, BCover and BCurPag.
    printRight->addWidget(NavigationRow(printTab_, Preview, true));
    printRight->addWidget(Preview, 1);
    printRight->addWidget(CBsegna);
    printRight->addWidget(CBprev);
    auto* printLayout = new QHBoxLayout(printTab_);
    printLayout->addLayout(printLeft, 1);
    printLayout->addLayout(printRight, 2);

    // "Put in order hypertext"
    orderTab_ = new QWidget;
    orderTab_->setObjectName("TSordine");
    OrderTree = new TOKWorderedTree(orderTab_);
    OrderTree->setObjectName("OrderTree");
    OrderTree->SetObjects(testoHtml);
    OrderTree->SetEditable(true);
    PageList = new TOKWListView(orderTab_);
    PageList->setObjectName("PageList");
    PageList->SetObjects(testoHtml);
    BaddCapitolo = PropButton(orderTab_, "BaddCapitolo", "Add chapter");
    BupN = PropButton(orderTab_, "BupN", "Move up");
    BdownN = PropButton(orderTab_, "BdownN", "Move down");
    BFullExpand = PropButton(orderTab_, "BFullExpand", "Expand");
    BCancella = PropButton(orderTab_, "BCancella", "Delete and list all pages");
    BdelTOC = PropButton(orderTab_, "BdelTOC", "Delete");
    BaddPagina = PropButton(orderTab_, "BaddPagina", "Add page");
    BScegli = PropButton(orderTab_, "BScegli", "Choose...");
    PreviewOrd = MakePreview(orderTab_, "PreviewOrd", set_, measurer);
    CBante = PropCheck(orderTab_, "CBante", "Preview");
    auto* explanation = new QLabel(
        "You can define order within pages will be printed. This order is saved, and will be used by readers to "
        "print, and for WinHelp - HtmlHelp.",
        orderTab_);
    explanation->setWordWrap(true);
    auto* orderButtons = new QVBoxLayout;
    for (QPushButton* b : {BaddCapitolo, BaddPagina, BScegli, BupN, BdownN, BFullExpand, BdelTOC, BCancella})
        orderButtons->addWidget(b);
    orderButtons->addStretch(1);
    auto* orderRight = new QVBoxLayout;
    orderRight->addWidget(PageList, 1);
    orderRight->addWidget(NavigationRow(orderTab_, PreviewOrd, false));
    orderRight->addWidget(PreviewOrd, 1);
    orderRight->addWidget(CBante);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(OrderTree, 2);
    orderRow->addLayout(orderButtons);
    orderRow->addLayout(orderRight, 2);
    auto* orderLayout = new QVBoxLayout(orderTab_);
    orderLayout->addWidget(explanation);
    orderLayout->addLayout(orderRow, 1);

    // "Options"
    optionsTab_ = new QWidget;
    optionsTab_->setObjectName("TSOpzioni");
    CBsfondo = PropCheck(optionsTab_, "CBsfondo", "background");
    CBsfondoTab = PropCheck(optionsTab_, "CBsfondoTab", "tables background");
    Escale = new QSpinBox(optionsTab_);
    Escale->setObjectName("Escale");
    Escale->setRange(20, 20000);
    Escale->setValue(2500);
    CBprintcolorasblack = PropCheck(optionsTab_, "CBprintcolorasblack", "for texts, print color as black");
    CBallinone = PropCheck(optionsTab_, "CBallinone", "all pages at once (one print job)");
    auto* optionsLayout = new QVBoxLayout(optionsTab_);
    optionsLayout->addWidget(CBsfondo);
    optionsLayout->addWidget(CBsfondoTab);
    auto* scale = new QHBoxLayout;
    scale->addWidget(new QLabel("Images scale:", optionsTab_));
    scale->addWidget(Escale);
    scale->addStretch(1);
    optionsLayout->addLayout(scale);
    optionsLayout->addWidget(CBprintcolorasblack);
    optionsLayout->addWidget(CBallinone);
    optionsLayout->addStretch(1);

    Tabs->addTab(printTab_, "Print pages");
    Tabs->addTab(orderTab_, "Put in order hypertext");
    Tabs->addTab(optionsTab_, "Options");

    BOk = PropButton(this, "BOk", "&Print");
    Bokey = PropButton(this, "Bokey", "&Ok");
    BCancel = PropButton(this, "BCancel", "&Cancel");
    Progress = new QProgressBar(this);
    Progress->setObjectName("Progress");
    Progress->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Progress, 1);
    bottom->addStretch(1);
    bottom->addWidget(BOk);
    bottom->addWidget(Bokey);
    bottom->addWidget(BCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Tabs, 1);
    main->addLayout(bottom);

    connect(BAggiungiPagina, &QPushButton::clicked, this, [this] { BAggiungiPaginaClick(); });
    connect(Btutte, &QPushButton::clicked, this, [this] { BtutteClick(); });
    connect(BAll, &QPushButton::clicked, this, [this] { AllPagesClick(); });
    connect(BCorrente, &QPushButton::clicked, this, [this] { BCorrenteClick(); });
    connect(Bup, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(Bdown, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(Bdelpage, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(PagScelte, &QListWidget::itemClicked, this, [this] { PreviewSelected(); });
    connect(BaddCapitolo, &QPushButton::clicked, this, [this] { AddChapter(false); });
    connect(BaddPagina, &QPushButton::clicked, this, [this] { AddOrderPage(false); });
    connect(BScegli, &QPushButton::clicked, this, [this] { ChoosePages(); });
    connect(BupN, &QPushButton::clicked, this, [this] { OrderTree->MoveUp(); });
    connect(BdownN, &QPushButton::clicked, this, [this] { OrderTree->MoveDown(); });
    connect(BFullExpand, &QPushButton::clicked, this, [this] { OrderTree->expandAll(); });
    connect(BdelTOC, &QPushButton::clicked, this, [this] { BdelTOCClick(); });
    // A push button refuses drops by default. With drops accepted, the drag events reach
    // eventFilter, which turns the button into a bin for nodes of the tree.
    BdelTOC->setAcceptDrops(true);
    BdelTOC->installEventFilter(this);
    // The tree hands over drops that come from elsewhere; DropPagesOnTree checks that they come
    // from this dialog's page list.
    OrderTree->OnDropFrom = [this](QObject*, const QMimeData* data, TOrderNode* target) {
        DropPagesOnTree(data, target);
    };
    connect(BCancella, &QPushButton::clicked, this, [this] { DeleteAndListAll(); });
    // Walking the tree with keys or the mouse shows a page only once the
    // selection has rested for half a second.
    orderPreview_ = SharedTimer().NewClient();
    orderPreview_->SetInterval(500);
    // The client switches itself off first, so each arming gives one preview rather than one every
    // half second.
    orderPreview_->SetOnTimer([this](TRvSingleTimer* sender) {
        sender->SetEnabled(false);
        OrderPreviewDue();
    });
    // Two filters are needed because an item view gets its keys itself while mouse events go to
    // its viewport.
    OrderTree->installEventFilter(this);
    OrderTree->viewport()->installEventFilter(this);
    PopOrdina = new QMenu(this);
    PopOrdina->setObjectName("PopOrdina");
    PopOrdina->addAction("Add &chapter", this, [this] { AddChapter(false); });
    PopOrdina->addAction("Add chapter after", this, [this] { AddChapter(true); });
    PopOrdina->addAction("Add &page", this, [this] { AddOrderPage(false); });
    PopOrdina->addAction("Add page after", this, [this] { AddOrderPage(true); });
    PopOrdina->addSeparator();
    // The entry has no handler: choosing it just closes the menu.
    PopOrdina->addAction("&Cancel");
    OrderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as the tree, the requested position is in viewport coordinates, hence
    // the mapping through the viewport and not through the tree.
    connect(OrderTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopOrdina->popup(OrderTree->viewport()->mapToGlobal(at)); });
    connect(BOk, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot and run through Qt's event loop. A printer failure is
        // kept in printFailure_, where it outlasts the closing of the dialog; exceptions of other
        // types are not caught here.
        try {
            BOkClick();
        } catch (const EPrinterFailure&) {
            printFailure_ = std::current_exception();
            reject();
        }
    });
    connect(Bokey, &QPushButton::clicked, this, [this] { BokeyClick(); });
    connect(BCancel, &QPushButton::clicked, this, [this] { reject(); });
    PagScelte->installEventFilter(this);

    // The preview's context menu, over text, images, tables and frames.
    PopupPreview = new QMenu(this);
    PopupPreview->setObjectName("PopupPreview");
    PopupPreview->addAction("Next slide...", this, [this] { NextSlide(); });
    // One menu is shared by all the places a right click can hit in the preview, so "Next
    // slide..." is offered over each of them.
    Preview->MenuInactive = PopupPreview;
    Preview->MenuTable = PopupPreview;
    Preview->MenuTableChild = PopupPreview;
    Preview->MenuFrame = PopupPreview;
    Preview->MenuFrameChild = PopupPreview;
    for (auto& menu : Preview->ObjectMenus) menu = PopupPreview;

    // With the box checked, browsing collects pages by itself. Coming back to a page already
    // listed adds nothing, since AddPage skips duplicates.
    Preview->OnPageChanged = [this](TOKWCustomFrameSet&) {
        if (CBsegna->isChecked()) AddPage(Preview->MainPageNumber());
    };
    RestoreFormPlace(*this, "Fprint");
}

// Runs before the child widgets are destroyed by the base class, so they are cut off from the
// hypertext while they still exist. An exception leaving a destructor would end the program, hence
// the catch around the timer.
TFprint::~TFprint() {
    try {
        SharedTimer().FreeClient(orderPreview_);
    } catch (...) {
    }
    // The handler goes first: a page change reported while the preview is being unlinked would
    // otherwise call AddPage on a dialog that is going away.
    Preview->OnPageChanged = nullptr;
    Preview->SetLinkedOKWset(nullptr);
    PreviewOrd->SetLinkedOKWset(nullptr);
    OrderTree->SetLinkedOKWset(nullptr);
    PageList->SetLinkedOKWset(nullptr);
}

// Loads the settings and links the tree and the page list, which unlike the previews have no
// hypertext until now. Then it lays out the dialog for its mode.
void TFprint::Shown() {
    CBprintcolorasblack->setChecked(ReadOptionString("printasblack") == "1");
    CBallinone->setChecked(ReadOptionString("allinone") == "1");
    CBsfondo->setChecked(ReadOptionString("printsf") == "1");
    CBsfondoTab->setChecked(ReadOptionString("printsft") == "1");
    bool ok = false;
    // Text that is not a number gives 2500. A number outside the spin box's range is clamped by
    // it: a stored 5 shows as 20.
    const int scale = FromUtf8(ReadOptionString("printscale")).toInt(&ok);
    Escale->setValue(ok ? scale : 2500);
    // These two are on unless "0" is read, while the four boxes above are on only for "1".
    CBprev->setChecked(ReadOptionString("clicprintprev") != "0");
    CBante->setChecked(ReadOptionString("anteprintprev") != "0");

    OrderTree->SetLinkedOKWset(set_);
    PageList->SetLinkedOKWset(set_);
    OrderTree->Reload();
    PageList->Reload();
    if (OrderTree->topLevelItemCount() > 0) {
        OrderTree->topLevelItem(0)->setExpanded(true);
        OrderTree->setCurrentItem(OrderTree->topLevelItem(0));
    }
    // -1 stands for no current page and is also what the previews get when the caller passed no
    // function.
    const std::int32_t current = currentPage_ ? currentPage_() : -1;
    if (mode_ == ModePrint) {
        Preview->SetMainPageNumber(current);
        PreviewOrd->SetMainPageNumber(current);
        Tabs->setCurrentWidget(printTab_);
        BOk->show();
        Bokey->hide();
    } else {
        // removeTab takes the page out of the tab bar without deleting it. That matters because
        // done() and the destructor still use controls on the removed tabs. The index is looked up
        // anew for each removal, as the first one shifts the others.
        Tabs->removeTab(Tabs->indexOf(optionsTab_));
        Tabs->removeTab(Tabs->indexOf(printTab_));
        BOk->hide();
        Bokey->show();
        PreviewOrd->SetMainPageNumber(current);
        Tabs->setCurrentWidget(orderTab_);
        setWindowTitle("Predefined page order; Chapters; TOC");
    }
}

// QDialog sends both accept() and reject() through here, so the check on the edited caption holds
// for each way of closing by them, and the settings are written after a cancel as well as after a
// print.
void TFprint::done(int result) {
    // A caption being edited keeps the dialog open.
    if (OrderTree->IsEditing()) return;
    WriteOptionString("printasblack", CBprintcolorasblack->isChecked() ? "1" : "0");
    WriteOptionString("allinone", CBallinone->isChecked() ? "1" : "0");
    WriteOptionString("clicprintprev", CBprev->isChecked() ? "1" : "0");
    WriteOptionString("anteprintprev", CBante->isChecked() ? "1" : "0");
    TKeptDialog::done(result);
}

// Watches three widgets: the order tree for a selection that comes to rest, the delete button for
// nodes dropped on it, and the page list for keys. Just the drag events over the button are
// consumed; the rest goes on to the base class.
bool TFprint::eventFilter(QObject* watched, QEvent* event) {
    // The release of Delete does not arm the preview. The mouse state is passed along so that a
    // key released in the middle of a drag does not arm it either.
    if (watched == OrderTree && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete)
        ArmOrderPreview(QApplication::mouseButtons());
    // In a release event buttons() no longer contains the button just let go, so an empty set
    // means that the last one is up.
    if (watched == OrderTree->viewport() && event->type() == QEvent::MouseButtonRelease)
        ArmOrderPreview(static_cast<QMouseEvent*>(event)->buttons());
    if (watched == BdelTOC) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // Qt's drag enter and drag move events both derive from QDropEvent, so one cast
                // serves the two cases. Returning true keeps the button's own handling from
                // changing the answer.
                auto* drag = static_cast<QDropEvent*>(event);
                if (IsOwnTreeDrag(drag->mimeData()))
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (!IsOwnTreeDrag(drop->mimeData())) {
                    drop->ignore();
                    return true;
                }
                // The dragged data identifies the tree but not the node, so what is deleted is the
                // tree's selected node, exactly as with a click on the button.
                BdelTOCClick();
                drop->acceptProposedAction();
                return true;
            }
            default: break;
        }
    }
    // itemClicked covers the mouse alone; this makes the preview follow the arrow keys too. It
    // acts on release, when the list has already moved its current item.
    if (watched == PagScelte && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete)
            DeleteSelected();
        else
            PreviewSelected();
    }
    return TKeptDialog::eventFilter(watched, event);
}

// Both rows work alike on the preview they are given. The object names differ by the suffix "Ord",
// which keeps them distinct within the dialog, and the members point to the named row's buttons.
QWidget* TFprint::NavigationRow(QWidget* parent, TOKWCustomFrameSet* preview, bool named) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* back = PropButton(row, named ? "BIndietro" : "BIndietroOrd", "Back");
    QPushButton* contents = PropButton(row, named ? "BSummary" : "BSummaryOrd", "Contents");
    QPushButton* cover = PropButton(row, named ? "BCover" : "BCoverOrd", "Cover");
    QPushButton* current = PropButton(row, named ? "BCurPag" : "BCurPagOrd", "Current page");
    for (QPushButton* b : {back, contents, cover, current}) layout->addWidget(b);
    layout->addStretch(1);
    connect(back, &QPushButton::clicked, this, [preview] { preview->ShowPreviousPage(); });
    connect(contents, &QPushButton::clicked, this, [preview] { preview->GoToContentsPage(); });
    connect(cover, &QPushButton::clicked, this, [preview] { preview->GoToCoverPage(); });
    // The current page is asked for at the click, not when the row is built, so it is the one the
    // caller has at that moment.
    connect(current, &QPushButton::clicked, this,
            [this, preview] { preview->SetMainPageNumber(currentPage_ ? currentPage_() : -1); });
    if (named) {
        BIndietro = back;
        BSummary = contents;
        BCover = cover;
        BCurPag = current;
    }
    return row;
}

// Switching the client off and on starts the half second again. Releases at 0 and 300 ms thus give
// one preview, at about 800 ms, instead of two.
void TFprint::ArmOrderPreview(Qt::MouseButtons held) {
    if (held != Qt::NoButton) return;
    orderPreview_->SetEnabled(false);
    orderPreview_->SetEnabled(true);
}

// A node with no page behind it, or with a freed one, leaves the preview on the page it showed.
// The box is read when the time is up, so unchecking it during the wait still prevents the
// preview.
void TFprint::OrderPreviewDue() {
    if (!CBante->isChecked()) return;
    TOKWoggetto* page = OrderTree->GetSelectedObject();
    if (page && page->Kind() == testoHtml && !page->IsFree()) PreviewOrd->SetMainPageNumber(page->Index());
}

void TFprint::PreviewSelected() {
    if (!CBprev->isChecked()) return;
    QListWidgetItem* item = PagScelte->currentItem();
    // The item's UserRole data is the page number that AddPage stored; the row says nothing about
    // it once pages have been moved.
    if (item) Preview->SetMainPageNumber(item->data(Qt::UserRole).toInt());
}

// Follows the shown page's slide link one step. The link is an id that combines a kind and an
// index, with -1 for none; it is followed if the kind is a page and the index leads to one that
// exists and is not freed.
void TFprint::NextSlide() {
    const std::int32_t shown = Preview->MainPageNumber();
    const TOKWoggetto* page = set_ && shown >= 0 ? set_->GetObjectAt(testoHtml, shown) : nullptr;
    if (!page || page->IsFree()) return;
    const std::int32_t next = page->Rec().Get<rec::page::SlidePage>();
    if (next == -1 || IdKind(next) != testoHtml) return;
    const TOKWoggetto* target = set_->GetObjectAt(testoHtml, IdIndex(next));
    if (target && !target->IsFree()) Preview->SetMainPageNumber(IdIndex(next));
}

// The one way into the list, so its rules hold for all the buttons: the page exists, is not freed
// and appears once. A page of -1, the value for no current page, is ignored, which lets callers
// pass it on unchecked.
void TFprint::AddPage(std::int32_t page) {
    if (page < 0 || !set_) return;
    TOKWoggetto* object = set_->GetObjectAt(testoHtml, page);
    if (!object || object->IsFree()) return;
    for (int i = 0; i < PagScelte->count(); ++i)
        if (PagScelte->item(i)->data(Qt::UserRole).toInt() == page) return;
    // Giving the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(ShownText(*set_, object->GetName()), PagScelte);
    item->setData(Qt::UserRole, page);
}

void TFprint::BAggiungiPaginaClick() { AddPage(Preview->MainPageNumber()); }

void TFprint::BCorrenteClick() { AddPage(currentPage_ ? currentPage_() : -1); }

// Takes the order from the tree as it is on screen, including edits not stored yet. A page that
// comes up twice keeps its first place: 3, 5, 3 is listed as 3, 5.
void TFprint::BtutteClick() {
    PagScelte->clear();
    std::vector<TOKWoggetto*> pages;
    OrderTree->GetPagesInOrder(pages);
    for (TOKWoggetto* page : pages)
        if (page) AddPage(page->Index());
}

void TFprint::AllPagesClick() {
    PagScelte->clear();
    if (!set_) return;
    // Tries each index from 0 in number order; gaps left by freed pages are dropped by AddPage.
    for (std::int32_t i = 0; i < set_->Count(testoHtml); ++i) AddPage(i);
}

// Swaps the caption and page number of two neighbouring rows and leaves the items where they are.
// With step -1, row 2 trades contents with row 1, and row 1 becomes current so that repeated
// clicks keep moving the same page. It works on the current row, not on the whole selection.
void TFprint::MoveSelected(int step) {
    const int row = PagScelte->currentRow();
    const int other = row + step;
    // The test on row is needed besides the one on other: with no current row, -1 + 1 gives 0,
    // which would pass as a target.
    if (row < 0 || other < 0 || other >= PagScelte->count()) return;
    QListWidgetItem* a = PagScelte->item(row);
    QListWidgetItem* b = PagScelte->item(other);
    const QString caption = a->text();
    const QVariant data = a->data(Qt::UserRole);
    a->setText(b->text());
    a->setData(Qt::UserRole, b->data(Qt::UserRole));
    b->setText(caption);
    b->setData(Qt::UserRole, data);
    PagScelte->clearSelection();
    PagScelte->setCurrentRow(other);
}

// A deleted item takes itself out of its list widget. selectedItems() returns a separate list, so
// the deletions do not disturb the walk.
void TFprint::DeleteSelected() { qDeleteAll(PagScelte->selectedItems()); }

// The tree's flag is the reverse of ours: it is true for a place in front and false for one after.
void TFprint::AddChapter(bool after) { OrderTree->AddChapter("New chapter", !after); }

void TFprint::AddOrderPage(bool after) {
    // What is added is the page the order tab's preview shows, not the selection in the page list.
    const std::int32_t page = PreviewOrd->MainPageNumber();
    TOKWoggetto* object = set_ && page >= 0 ? set_->GetObjectAt(testoHtml, page) : nullptr;
    if (object) OrderTree->AddPage(object->GetId(), !after);
}

void TFprint::ChoosePages() {
    TFscegliPag picker(this, set_, currentPage_);
    if (RunModal(picker) != QDialog::Accepted) return;
    // The pages are added with the flag for "after", in the order the picker gives them;
    // DropPagesOnTree inserts in front and therefore walks its ids backwards. A number without an
    // object is skipped.
    for (std::int32_t page : picker.ChosenPages()) {
        TOKWoggetto* object = set_ ? set_->GetObjectAt(testoHtml, page) : nullptr;
        if (object) OrderTree->AddPage(object->GetId(), false);
    }
}

// Serves the button's click and a drop on it. Nothing is deleted while a caption is being edited.
void TFprint::BdelTOCClick() {
    if (!OrderTree->IsEditing()) OrderTree->DeleteNode(OrderTree->SelectedNode());
}

// The drag carries the address of its tree as decimal text. Comparing it with this dialog's tree
// refuses nodes dragged from another tree of the same type. Absent data counts as foreign.
bool TFprint::IsOwnTreeDrag(const QMimeData* data) const {
    const QString type = FromUtf8(OrderTreeMimeType);
    return data && data->hasFormat(type) &&
           data->data(type) == QByteArray::number(reinterpret_cast<quintptr>(OrderTree));
}

void TFprint::DropPagesOnTree(const QMimeData* data, TOrderNode* target) {
    // "list-address:id,id,..."; only rows of this dialog's own page list.
    const QByteArray text = data ? data->data(FromUtf8(ObjectListMimeType)) : QByteArray();
    const int colon = text.indexOf(':');
    // The address before the colon must be that of PageList; a text without a colon is refused in
    // the same test.
    if (colon < 0 || text.left(colon) != QByteArray::number(reinterpret_cast<quintptr>(PageList))) return;
    std::vector<std::int32_t> ids;
    // A part that is not a whole number is left out and the others still count: from "7,x,9" come
    // 7 and 9.
    for (const QByteArray& part : text.mid(colon + 1).split(',')) {
        bool ok = false;
        const int id = part.toInt(&ok);
        if (ok) ids.push_back(id);
    }
    QTreeWidgetItem* item = OrderTree->ItemOf(target);
    if (!item) return;
    // The target becomes the insertion point. With ids 7 and 9 dropped on node N, 9 goes in front
    // of N and then 7 in front of 9, which gives 7, 9, N.
    OrderTree->setCurrentItem(item);
    // Each page goes in front of the one added before it: last first keeps
    // the list's order. The tree refuses ids that are not pages.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) OrderTree->AddPage(*it, true);
}

void TFprint::DeleteAndListAll() {
    if (AskYesNo("I will delete all, then I will list all hypertext pages, ordered by number, are you sure?", idNo) !=
        idYes)
        return;
    // The stored tree is reset before the reload, because the view is to be filled from the new
    // state. Any answer but yes leaves both alone.
    OrderTree->ResetStoredTree();
    OrderTree->Reload();
}

// Prints the listed pages in list order and accepts the dialog when all have gone through. On an
// exception the open job is aborted and the exception passed on to the click handler.
void TFprint::BOkClick() {
    BOk->setEnabled(false);
    // The destructor restores the button and hides the bar on each way out, an exception included,
    // so no exit has to repeat it.
    struct Restore {
        TFprint* f;
        ~Restore() {
            f->Progress->hide();
            f->BOk->setEnabled(true);
        }
    } restore{this};
    // With an empty list the page in the preview is printed; if there is none either, the list
    // stays empty and the loop below does nothing.
    if (PagScelte->count() == 0) AddPage(Preview->MainPageNumber());
    // The order is stored before printing starts, so a print that fails does not undo it.
    OrderTree->Store();
    orderStored_ = true;
    const int count = PagScelte->count();
    // Each page takes two steps, before and after it is fetched: three pages run the bar from 0 to
    // 6. A missing page has made both by the time it is skipped, so the bar still reaches its end.
    Progress->setRange(0, 2 * count);
    Progress->setValue(0);
    Progress->show();
    // A printer that writes a file gets every page in that one file: a job
    // per page would write a file per page under names nobody chose.
    TPrinterDevice* device = setup_ ? setup_->Device() : nullptr;
    // Sheets are counted over the whole print, in one job or a job per page.
    std::optional<TPrintRun> run;
    // Without a page setup there is no run and no device; the tests on run and device below exist
    // for that case.
    if (setup_) run.emplace(*setup_);
    const bool oneJob = CBallinone->isChecked() || (device && device->WritesFile());
    // The window does not take events while printing; the bar is drawn at
    // once so that the print shows it is still going.
    const auto step = [this] {
        Progress->setValue(Progress->value() + 1);
        Progress->repaint();
    };
    try {
        for (int i = 0; i < count; ++i) {
            step();
            TOKWpageP page;
            const std::int32_t number = PagScelte->item(i)->data(Qt::UserRole).toInt();
            auto* text = set_ ? dynamic_cast<TOKWtesto*>(set_->GetObjectAt(testoHtml, number)) : nullptr;
            step();
            page.PrintAsBlack = CBprintcolorasblack->isChecked();
            page.PrintPageBackground = CBsfondo->isChecked();
            page.PrintTableBackground = CBsfondoTab->isChecked();
            page.ImageScale = Escale->value();
            if (!text) continue;
            // One job begins with the first page there is to print.
            const bool begin = !oneJob || !device || !device->Printing();
            // For three pages in one job, the begin flag is true, false, false and the end flag
            // false, false, true; with a job per page both are true each time. Begin asks the
            // device whether it is printing instead of testing for i == 0, since the first page
            // may have been skipped.
            page.Riempi(text, setup_, begin, !oneJob || i == count - 1);
        }
        // A job left open by a missing last page is ended all the same.
        if (oneJob && setup_ && setup_->Device() && setup_->Device()->Printing()) setup_->Device()->EndDoc();
        // Comes after the last job has ended and is not reached when a page fails.
        if (run) run->Finish();
    } catch (...) {
        // A failed page drops the job it belongs to: the next print starts afresh.
        if (setup_ && setup_->Device() && setup_->Device()->Printing()) setup_->Device()->AbortDoc();
        // Passed on after the cleanup, so that the click handler can keep a printer failure and
        // close the dialog.
        throw;
    }
    accept();
}

// The confirmation when the dialog is opened for ordering alone: it stores the tree, as BOkClick
// does, but prints nothing.
void TFprint::BokeyClick() {
    OrderTree->Store();
    orderStored_ = true;
    accept();
}

}  // namespace tavora
