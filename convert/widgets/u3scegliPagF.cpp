/*
 * Lets the user collect page numbers from a page list and a live preview that follow each other. A
 * selection in the list moves the preview through PreviewPage, and a page change in the preview
 * moves the selection through SelectShownPage. Neither direction echoes: navigating_ mutes the
 * preview's callback while the dialog itself moves it, and blocked signals mute the list. The
 * chosen pages are kept in PagScelte, each item holding its page number as user data, and
 * ChosenPages reads them back in list order after Ok has accepted the dialog.
 */
#include "convert/widgets/u3scegliPagF.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

namespace {

// The keypad flag is not among the tested modifiers, so Delete pressed on the numeric keypad still
// counts as a plain key.
bool NoShift(const QKeyEvent* e) {
    return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

}  // namespace

TFscegliPag::TFscegliPag(QWidget* parent, TOKWset* set, std::function<std::int32_t()> currentPage,
                         ITextMeasurer* measurer)
    : TKeptDialog(parent, "FscegliPag"), set_(set), currentPage_(std::move(currentPage)) {
    setWindowTitle("Browse pages");

    OKWListViewPag = new TOKWListView(this);
    OKWListViewPag->setObjectName("OKWListViewPag");
    OKWListViewPag->SetObjects(testoHtml);
    OKWListViewPag->SetLinkedOKWset(set_);
    OKWListViewPag->setSelectionMode(QAbstractItemView::SingleSelection);
    Esearch = new QLineEdit(this);
    Esearch->setObjectName("Esearch");
    BCerca = PropButton(this, "BCerca", "Search");
    PagScelte = new QListWidget(this);
    PagScelte->setObjectName("PagScelte");
    PagScelte->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Preview = new TOKWCustomFrameSet(this, measurer);
    Preview->setObjectName("Preview");
    Preview->SetReadOnly(true);
    Preview->SetAutoJump(true);
    Preview->NoFocus = true;
    Preview->SetLinkedOKWset(set_);
    Preview->setMinimumSize(320, 240);
    BIndietro = PropButton(this, "BIndietro", "Back");
    Bcover = PropButton(this, "Bcover", "Cover");
    BSummary = PropButton(this, "BSummary", "Contents");
    BCurPage = PropButton(this, "BCurPage", "Current page");
    CBsegna = new QCheckBox("Add all visually browsed pages in the list", this);
    CBsegna->setObjectName("CBsegna");
    BAggiungiPagina = PropButton(this, "BAggiungiPagina", "Add current page");
    BCestinaFile = PropButton(this, "BCestinaFile", "Delete selected");
    BOk = PropButton(this, "BOk", "&Ok");
    BCancel = PropButton(this, "BCancel", "&Cancel");

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Search for page by title:", this));
    auto* search = new QHBoxLayout;
    search->addWidget(Esearch);
    search->addWidget(BCerca);
    left->addLayout(search);
    left->addWidget(new QLabel("Available pages:", this));
    left->addWidget(OKWListViewPag, 1);
    left->addWidget(BAggiungiPagina);
    left->addWidget(new QLabel("Selected pages:", this));
    left->addWidget(PagScelte, 1);
    left->addWidget(BCestinaFile);
    auto* right = new QVBoxLayout;
    auto* nav = new QHBoxLayout;
    for (QPushButton* b : {BIndietro, Bcover, BSummary, BCurPage}) nav->addWidget(b);
    right->addLayout(nav);
    right->addWidget(Preview, 1);
    right->addWidget(CBsegna);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BOk);
    buttons->addWidget(BCancel);
    right->addLayout(buttons);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(right, 2);

    connect(BCerca, &QPushButton::clicked, this, [this] { Search(); });
    connect(Esearch, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(OKWListViewPag, &QTreeWidget::itemSelectionChanged, this, [this] { PreviewSelected(); });
    connect(OKWListViewPag, &QTreeWidget::itemDoubleClicked, this, [this] { AddCurrentPage(); });
    connect(BAggiungiPagina, &QPushButton::clicked, this, [this] { AddCurrentPage(); });
    connect(BCestinaFile, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(BIndietro, &QPushButton::clicked, this, [this] { Back(); });
    connect(Bcover, &QPushButton::clicked, this, [this] { ShowCover(); });
    connect(BSummary, &QPushButton::clicked, this, [this] { ShowContents(); });
    connect(BCurPage, &QPushButton::clicked, this, [this] { ShowEditorPage(); });
    connect(BOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(BCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Keys pressed in the list go to the list first, so Delete has to be caught by a filter on it
    // rather than in keyPressEvent.
    PagScelte->installEventFilter(this);

    Preview->OnPageChanged = [this](TOKWCustomFrameSet&) {
        if (navigating_) return;
        // The reader followed a link in the preview.
        const std::int32_t page = Preview->MainPageNumber();
        SelectShownPage();
        if (CBsegna->isChecked() && page >= 0) AddPage(page);
    };
    RestoreFormPlace(*this, "FscegliPag");
}

TFscegliPag::~TFscegliPag() {
    // The preview must not outlive its hypertext's link.
    Preview->OnPageChanged = nullptr;
    // The callback is cleared first, so a page change raised by the unlinking cannot reach a
    // dialog that is being destroyed.
    Preview->SetLinkedOKWset(nullptr);
    OKWListViewPag->SetLinkedOKWset(nullptr);
}

std::vector<std::int32_t> TFscegliPag::ChosenPages() const {
    std::vector<std::int32_t> pages;
    for (int i = 0; i < PagScelte->count(); ++i) pages.push_back(PagScelte->item(i)->data(Qt::UserRole).toInt());
    return pages;
}

void TFscegliPag::Shown() { OKWListViewPag->Reload(); }

void TFscegliPag::Search() {
    SelectNextListItem(*OKWListViewPag, Esearch->text());
    PreviewSelected();
}

void TFscegliPag::PreviewPage(std::int32_t page) {
    // A page change reported during the call finds the flag set and is ignored, so a page shown
    // this way is not added to the chosen list even while CBsegna is ticked.
    navigating_ = true;
    Preview->SetMainPageNumber(page);
    navigating_ = false;
}

void TFscegliPag::PreviewSelected() {
    TOKWoggetto* page = OKWListViewPag->GetSelectedObject();
    if (page) PreviewPage(page->Index());
}

void TFscegliPag::AddPage(std::int32_t page) {
    // Duplicates are refused by page number, not caption: with 4 and 9 listed, adding 4 again
    // leaves 4, 9, while another page of the same title is still added.
    for (int i = 0; i < PagScelte->count(); ++i)
        if (PagScelte->item(i)->data(Qt::UserRole).toInt() == page) return;
    QString caption;
    QIcon icon;
    // Caption and icon are copied from the matching row of the page list; if no row matches, the
    // item is added with an empty caption and still carries its number.
    for (int i = 0; i < OKWListViewPag->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = OKWListViewPag->topLevelItem(i);
        if (TOKWListView::ItemId(row) == page) {
            caption = row->text(0);
            icon = row->icon(0);
            break;
        }
    }
    auto* item = new QListWidgetItem(icon, caption, PagScelte);
    item->setData(Qt::UserRole, page);
}

void TFscegliPag::AddCurrentPage() {
    TOKWoggetto* page = OKWListViewPag->GetSelectedObject();
    if (page) AddPage(page->Index());
}

// selectedItems returns its own list of pointers, and deleting an item takes it out of PagScelte,
// so the loop is not disturbed by the removals.
void TFscegliPag::DeleteSelected() { qDeleteAll(PagScelte->selectedItems()); }

void TFscegliPag::SelectShownPage() {
    const std::int32_t page = Preview->MainPageNumber();
    if (page < 0) return;
    // Without the blocker the new selection would call PreviewSelected and set the preview's page
    // a second time.
    const QSignalBlocker block(OKWListViewPag);
    OKWListViewPag->SelectObject(page);
}

// Going back is the dialog's own move, so a page revisited this way is not added to the chosen
// list; the selection is then updated by hand, because the muted callback did not do it.
void TFscegliPag::Back() {
    navigating_ = true;
    Preview->ShowPreviousPage();
    navigating_ = false;
    SelectShownPage();
}

void TFscegliPag::ShowCover() {
    navigating_ = true;
    Preview->GoToCoverPage();
    navigating_ = false;
    SelectShownPage();
}

void TFscegliPag::ShowContents() {
    navigating_ = true;
    Preview->GoToContentsPage();
    navigating_ = false;
    SelectShownPage();
}

void TFscegliPag::ShowEditorPage() {
    const std::int32_t page = currentPage_ ? currentPage_() : -1;
    if (page < 0) return;
    PreviewPage(page);
    SelectShownPage();
}

void TFscegliPag::Ok() {
    if (Esearch->hasFocus()) {
        Search();
        return;
    }
    // With an empty chosen list the selected page is taken, so picking one page needs no separate
    // add; if nothing is selected either, the second test keeps the dialog open and accept is not
    // reached.
    if (PagScelte->count() == 0) AddCurrentPage();
    if (PagScelte->count() == 0) return;
    accept();
}

void TFscegliPag::done(int result) {
    // A caption being edited in the list would be lost with the window.
    if (OKWListViewPag->IsEditing()) {
        // The first attempt to close only ends the edit, telling it whether the user accepted; the
        // dialog closes on the next attempt.
        OKWListViewPag->StopEditing(result == Accepted);
        return;
    }
    TKeptDialog::done(result);
}

void TFscegliPag::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5) && NoShift(event)) {
        Search();
        return;
    }
    // When the key comes from the search box, returnPressed has already run the search; returning
    // early keeps the base dialog from pressing a default button for the same key.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter in the search box searches; elsewhere it is the OK button.
        if (Esearch->hasFocus()) return;
        Ok();
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

bool TFscegliPag::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PagScelte && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && NoShift(key)) {
            DeleteSelected();
            return true;
        }
    }
    return TKeptDialog::eventFilter(watched, event);
}

}  // namespace tavora
