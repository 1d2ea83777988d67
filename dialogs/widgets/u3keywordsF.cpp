/*
 * Keeps three linked lists: the keywords of the page being edited, the global keywords, and the
 * pages that contain the chosen one. A click on a page keyword selects its global entry, which
 * sets filter_ and reloads the pages list through OnFilter. Page edits go into the working copy
 * returned by Page(), and PageChanged() then marks the editor page as modified. Handlers ask for
 * Set() and Page() anew, because the document and the working copy can change while the window
 * stays open.
 */
#include "dialogs/widgets/u3keywordsF.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/uKeywordTools.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "foundation/controls/uDialogControls.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

// Holds the keyword's slot number in the page record. KeyList is sorted by text, so a row number
// says nothing about the slot.
constexpr int SlotRole = Qt::UserRole;

// Runs `f` on a key release that is not Delete (or on any key with `all`).
class TKeyUp : public QObject {
public:
    // The watched widget is the filter's parent, so the filter is deleted with it and needs no
    // owner in the window.
    TKeyUp(QWidget* w, std::function<void(QKeyEvent*)> f) : QObject(w), f_(std::move(f)) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        // Key releases reach f_ with Delete included, so the handler itself has to sort out
        // Delete. Returning false lets the widget process the key as well.
        if (e->type() == QEvent::KeyRelease) f_(static_cast<QKeyEvent*>(e));
        return false;
    }

private:
    std::function<void(QKeyEvent*)> f_;
};

// A keyword dragged from an object list onto the page's list is added to
// the page.
class TKeywordDrop : public QObject {
public:
    TKeywordDrop(QWidget* target, std::function<void()> dropped) : QObject(target), dropped_(std::move(dropped)) {
        target->installEventFilter(this);
    }
    // Qt derives its drag enter and drag move events from QDropEvent, so one cast serves the three
    // event types. Data in another format returns false and is left to the list's own handling.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(e);
                if (!drag->mimeData()->hasFormat(FromUtf8(ObjectListMimeType))) return false;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(e);
                if (!drop->mimeData()->hasFormat(FromUtf8(ObjectListMimeType))) return false;
                drop->acceptProposedAction();
                // The dragged data is checked for its format but not read. The callback takes no
                // argument, and AddKeyGloToPageClick() adds the keyword selected in the global
                // list.
                dropped_();
                return true;
            }
            default: return false;
        }
    }

private:
    std::function<void()> dropped_;
};

// True for Delete without Shift, Ctrl or Alt. The keypad modifier is not tested, so the Del key of
// the numeric keypad counts too.
bool PlainDelete(const QKeyEvent* e) {
    return e->key() == Qt::Key_Delete &&
           (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

}  // namespace

TFKeywords::TFKeywords(QWidget* parent) : TKeptDialog(parent, "FKeywords") {
    setWindowTitle("Keywords");
    setModal(false);
    auto* top = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    top->addWidget(split, 1);

    auto* pagePart = new QWidget(split);
    auto* pl = new QVBoxLayout(pagePart);
    pl->setContentsMargins(0, 0, 0, 0);
    auto* ph = new QHBoxLayout;
    ph->addWidget(new QLabel("Keywords of current page:", pagePart), 1);
    // A tool window without OK: Enter presses none of its buttons, least
    // of all one that deletes.
    BCancellaParola = PropButton(pagePart, "BCancellaParola", "Delete selected keyword");
    ph->addWidget(BCancellaParola);
    pl->addLayout(ph);
    KeyList = new QListWidget(pagePart);
    KeyList->setObjectName("KeyList");
    // Sorting is on, so the order of rows follows the shown text and can differ from the order of
    // the slots.
    KeyList->setSortingEnabled(true);
    KeyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    KeyList->setAcceptDrops(true);
    pl->addWidget(KeyList);

    auto* globalPart = new QWidget(split);
    auto* gl = new QVBoxLayout(globalPart);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(new QLabel("Global keywords:", globalPart));
    auto* gh = new QHBoxLayout;
    BNuova = PropButton(globalPart, "BNuova", "New global keyword");
    BAggiungi = PropButton(globalPart, "BAggiungi", "Add keyword to page");
    BCancellaGlob = PropButton(globalPart, "BCancellaGlob", "Delete global keyword");
    BCerca = PropButton(globalPart, "BCerca", "Search");
    for (QPushButton* b : {BNuova, BAggiungi, BCancellaGlob, BCerca}) gh->addWidget(b);
    gl->addLayout(gh);
    OKWListViewKW = new TOKWListView(globalPart);
    OKWListViewKW->setObjectName("OKWListViewKW");
    OKWListViewKW->SetObjects(keyword);
    OKWListViewKW->SetNameHeading("Keyword");
    OKWListViewKW->setDragEnabled(true);
    gl->addWidget(OKWListViewKW);

    auto* pagesPart = new QWidget(split);
    auto* pgl = new QVBoxLayout(pagesPart);
    pgl->setContentsMargins(0, 0, 0, 0);
    CBListaPag = new QCheckBox("Pages containing the selection", pagesPart);
    CBListaPag->setChecked(true);
    pgl->addWidget(CBListaPag);
    OKWListViewPag = new TOKWListView(pagesPart);
    OKWListViewPag->setObjectName("OKWListViewPag");
    OKWListViewPag->SetObjects(testoHtml);
    OKWListViewPag->SetReadOnly(true);
    OKWListViewPag->setAcceptDrops(false);
    pgl->addWidget(OKWListViewPag);

    connect(BCancellaParola, &QPushButton::clicked, this, &TFKeywords::CancellaParolaChiaveClick);
    connect(BNuova, &QPushButton::clicked, this, &TFKeywords::NuovaParolaGlobaleClick);
    connect(BAggiungi, &QPushButton::clicked, this, &TFKeywords::AddKeyGloToPageClick);
    connect(BCancellaGlob, &QPushButton::clicked, this, &TFKeywords::CancellaKeyGlobClick);
    connect(BCerca, &QPushButton::clicked, this, &TFKeywords::CercaKeyClick);
    connect(CBListaPag, &QCheckBox::clicked, this, &TFKeywords::CBListaPagClick);
    // Goes from row to slot to global index. Slots are 4 bytes wide, so slot 3 is read 12 bytes
    // after KeywordsOffset. The index is then turned into an object id to select the same keyword
    // in the global list.
    connect(KeyList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        TOKWtesto* page = Page();
        if (!item || !Set() || !page) return;
        const std::int32_t index =
            page->Rec().At<std::int32_t>(rec::page::KeywordsOffset + 4 * item->data(SlotRole).toInt());
        OKWListViewKW->SelectObject(MakeObjectId(keyword, index));
        OKWListViewKWClick();
    });
    // Item views receive drag and drop events on their viewport, so the filter is installed there
    // and not on the list itself.
    new TKeywordDrop(KeyList->viewport(), [this] { AddKeyGloToPageClick(); });
    // A plain Delete clears the selected keywords. Other keys, such as the arrows, emit
    // itemClicked for the current row, so that moving by keyboard does the same as clicking.
    new TKeyUp(KeyList, [this](QKeyEvent* e) {
        if (PlainDelete(e))
            CancellaParolaChiaveClick();
        else if (QListWidgetItem* item = KeyList->currentItem())
            emit KeyList->itemClicked(item);
    });
    OKWListViewKW->OnClick = [this](QObject*) { OKWListViewKWClick(); };
    connect(OKWListViewKW, &QTreeWidget::itemClicked, this, [this] { OKWListViewKWClick(); });
    new TKeyUp(OKWListViewKW, [this](QKeyEvent*) {
        // While a name is being typed in place, key releases must not reload the pages list.
        if (!OKWListViewKW->IsEditing()) OKWListViewKWClick();
    });
    OKWListViewKW->OnDel = [this](QObject*, QTreeWidgetItem*, bool& del) {
        // The list is told not to delete the row itself. CancellaKeyGlobClick() asks first and
        // removes the row only after the keyword is gone from the document.
        del = false;
        CancellaKeyGlobClick();
    };
    OKWListViewPag->OnFilter = [this](QObject*, TOKWoggetto& object, bool& accept) {
        // The page being edited answers from its working copy: its keywords
        // are there until the editor writes the page back.
        TOKWtesto* working = Page();
        const bool edited = working && object.Kind() == testoHtml && object.Index() == pageIndex_;
        // A filter of -2, meaning no keyword, accepts no page.
        accept = filter_ >= 0 && PageHasKeyword(edited ? *working : object, filter_);
    };
    OKWListViewPag->OnClick = [this](QObject*) { OKWListViewPagClick(); };
    connect(OKWListViewPag, &QTreeWidget::itemClicked, this, [this] { OKWListViewPagClick(); });
    new TKeyUp(OKWListViewPag, [this](QKeyEvent*) { OKWListViewPagClick(); });
    RestoreFormPlace(*this, "FKeywords");
}

// The lists are unlinked from the hypertext here, while they still exist. As child widgets they
// are deleted later, by the base class.
TFKeywords::~TFKeywords() {
    OKWListViewKW->SetLinkedOKWset(nullptr);
    OKWListViewPag->SetLinkedOKWset(nullptr);
}

TOKWset* TFKeywords::Set() const { return DialogHost().MainHypertext(); }

// Returns the working copy if it can still be used, otherwise nullptr. With an editor present, a
// shown page must hold the same pointer. That comparison comes before page_->Index(), so page_ is
// not dereferenced once no editor page holds it.
TOKWtesto* TFKeywords::Page() const {
    if (!page_) return nullptr;
    // The working copy goes when the editor closes its page; only a copy an
    // editor page still holds is used.
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    if (!editor) return page_;
    for (TOKWpage* page : editor->GetShownPages())
        if (page && page->WorkText == page_ && page_->Index() == pageIndex_) return page_;
    return nullptr;
}

// Marks the editor page that holds the working copy, so that the edited keywords count as a change
// of that page. If no shown page holds it, the editor as a whole is marked instead.
void TFKeywords::PageChanged() {
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) {
        for (TOKWpage* page : editor->GetShownPages())
            if (page && page->WorkText == page_) {
                page->MarkModified();
                return;
            }
        editor->MarkModified();
    }
}

void TFKeywords::Shown() {
    OKWListViewKW->SetLinkedOKWset(Set());
    OKWListViewPag->SetLinkedOKWset(Set());
    OKWListViewKW->Reload();
    ShowPageKeywords();
}

void TFKeywords::resizeEvent(QResizeEvent* event) {
    TKeptDialog::resizeEvent(event);
    // Two lists get a quarter of the window height and the pages list gets the rest. With a window
    // of 400 and a splitter of 380 the sizes are 100, 100 and 180. The lower bound of 0 covers a
    // splitter shorter than both quarters.
    const int quarter = height() * 10 / 40;
    KeyList->setMinimumHeight(0);
    if (auto* split = findChild<QSplitter*>())
        split->setSizes({quarter, quarter, std::max(0, split->height() - 2 * quarter)});
}

// The index is stored with the pointer because Page() compares both. Setting one without the other
// would make it answer nullptr.
void TFKeywords::SetPage(TOKWtesto* page) {
    page_ = page;
    pageIndex_ = page ? page->Index() : -1;
    ShowPageKeywords();
}

void TFKeywords::Reload() {
    KeyList->clear();
    OKWListViewPag->clear();
    // The old working copy may be gone after a load, so the pointer is dropped before the lists
    // are filled again. Page() returns nullptr until a page is found below.
    page_ = nullptr;
    filter_ = -2;
    OKWListViewKW->SetLinkedOKWset(Set());
    OKWListViewPag->SetLinkedOKWset(Set());
    OKWListViewPag->clear();
    OKWListViewKW->Reload();
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) {
        TOKWboxView* box = editor->GetActiveBox();
        // Without an active text box the box of the main page is used, so the window can show
        // keywords before editing has started.
        if (!box) box = editor->GetMainPageBox();
        if (auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr) {
            page_ = page->WorkText;
            pageIndex_ = page_ ? page_->Index() : -1;
        }
    }
    ShowPageKeywords();
}

void TFKeywords::ShowPageKeywords() {
    TOKWset* set = Set();
    TOKWtesto* page = Page();
    if (!page || !set) {
        KeyList->clear();
        return;
    }
    KeyList->setUpdatesEnabled(false);
    KeyList->clear();
    // The stored name is converted from the document's code page for display. The slot travels
    // with the row, as deleting and clicking need it later.
    for (const auto& [name, slot] : PageKeywords(*set, *page)) {
        auto* item = new QListWidgetItem(ShownText(Set(), name));
        item->setData(SlotRole, slot);
        KeyList->addItem(item);
    }
    KeyList->setUpdatesEnabled(true);
}

void TFKeywords::CancellaParolaChiaveClick() {
    TOKWtesto* page = Page();
    if (!page) return;
    const QList<QListWidgetItem*> selected = KeyList->selectedItems();
    if (selected.isEmpty()) return;
    // The selected slots are cleared before the list is rebuilt, because ShowPageKeywords()
    // deletes the items that this loop reads.
    for (QListWidgetItem* item : selected) ClearKeywordSlot(*page, item->data(SlotRole).toInt());
    ShowPageKeywords();
    PageChanged();
    // ... and the list of the keyword's pages may lose this one.
    if (CBListaPag->isChecked() && filter_ >= 0) OKWListViewPag->Reload();
}

void TFKeywords::OKWListViewKWClick() {
    QTreeWidgetItem* item = OKWListViewKW->SelectedItem();
    if (!item) return;
    CBListaPag->setText("Pages containing \"" + item->text(0) + "\"");
    // The filter is set even when the pages list is switched off, so FilterKeyword() follows the
    // selection. CBListaPagClick() comes back here when the box is checked again.
    filter_ = IdIndex(TOKWListView::ItemId(item));
    if (CBListaPag->isChecked()) OKWListViewPag->Reload();
}

void TFKeywords::AddKeyGloToPageClick() {
    TOKWtesto* page = Page();
    QTreeWidgetItem* item = OKWListViewKW->SelectedItem();
    if (!page || !item) return;
    // When nothing was added, the page is not marked as modified and the lists stay as they are.
    if (!AddKeywordToPage(*page, IdIndex(TOKWListView::ItemId(item)))) return;
    ShowPageKeywords();
    PageChanged();
    // The pages of the keyword include this one now.
    OKWListViewKWClick();
}

void TFKeywords::NuovaParolaGlobaleClick() {
    TOKWset* set = Set();
    if (!set) return;
    OKWListViewPag->clearSelection();
    auto made = set->NewObjectOfKind(keyword);
    made->SetName("New keyword");
    made->Register(-1);
    // If registering fails, the unique_ptr still owns the object and deletes it on return.
    if (!made->Registered()) return;
    TOKWoggetto* word = made.release();  // the hypertext owns it now
    OKWListViewKW->Reload();
    OKWListViewKW->SelectObject(word->GetId());
    if (QTreeWidgetItem* item = OKWListViewKW->SelectedItem()) {
        OKWListViewKW->setFocus();
        // The new row goes straight into editing, so the user replaces the provisional name at
        // once.
        OKWListViewKW->editItem(item, 0);
    }
}

void TFKeywords::CercaKeyClick() {
    // The list shows the keywords as the user reads them: what is typed is
    // looked for as typed.
    QString text;
    if (!InputQueryForm("Global keywords", "Insert global keyword to search:", text, nullptr, false) || text.isEmpty())
        return;
    OKWListViewPag->clearSelection();
    SelectNextListItem(*OKWListViewKW, text);
    OKWListViewKWClick();
}

void TFKeywords::CancellaKeyGlobClick() {
    TOKWset* set = Set();
    QTreeWidgetItem* item = OKWListViewKW->SelectedItem();
    if (!set || !item) return;
    if (AskYesNo("This will delete the selected global key and remove it from all pages. Are you sure?", idNo) != idYes)
        return;
    // The index is read now, because the row it comes from is deleted further down.
    const std::int32_t index = IdIndex(TOKWListView::ItemId(item));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A destructor restores the cursor, so the wait cursor also goes away if one of the calls
    // below throws.
    struct TRestoreCursor {
        ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    TOKWtesto* page = Page();
    // Asked before the deletion, since afterwards the working copy no longer has the keyword and
    // PageChanged() would be skipped. The copy is passed to DeleteGlobalKeyword() because its
    // keywords are separate from the stored page until the editor writes it back.
    const bool onPage = page && PageHasKeyword(*page, index);
    DeleteGlobalKeyword(*set, index, page);
    set->Modified = true;
    if (onPage) PageChanged();
    ShowPageKeywords();
    delete item;
    OKWListViewPag->clear();
    // The keyword behind the filter is gone, so the filter is reset along with the emptied pages
    // list.
    filter_ = -2;
}

void TFKeywords::CBListaPagClick() {
    if (CBListaPag->isChecked())
        OKWListViewKWClick();
    else
        OKWListViewPag->clear();
}

// Selecting a page here makes it the editor's main page. Without a selection or an editor nothing
// happens.
void TFKeywords::OKWListViewPagClick() {
    TOKWoggetto* page = OKWListViewPag->GetSelectedObject();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    if (page && editor) editor->SetMainPageNumber(page->Index());
}

}  // namespace tavora
