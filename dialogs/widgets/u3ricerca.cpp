/*
 * Drives a window with two tabs over the open hypertext. The search tab walks the pages in short
 * turns on the GUI thread and lists those that use the selected object; the explore tab lists the
 * pages that link to the editor's current page and what that page links to, computed by two
 * threads on a copy of the document. Run and generation numbers make turns and deliveries that are
 * still queued from an earlier run do nothing. A tab is recomputed when it comes to the front with
 * its out-of-date flag set. Threads must be joined before the window goes.
 */
#include "dialogs/widgets/u3ricerca.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWrecord.h"
#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

TOKWListView* List(QWidget* parent, const char* name, TOggettiHel kind) {
    auto* list = new TOKWListView(parent);
    list->setObjectName(name);
    list->SetObjects(kind);
    list->SetReadOnly(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// For lists that hold results: the filter turns down the hypertext's own objects, so a Reload
// leaves such a list empty and the results come in through AddObject.
void RejectAll(TOKWListView* list) {
    list->OnFilter = [](QObject*, TOKWoggetto&, bool& accept) { accept = false; };
}

// The rows give the order of the combo box. Each kind is stored as item data and read back from
// there, so rows can move freely, except that the object list is created for testoHtml and the
// first row has to match it.
const struct {
    const char* caption;
    TOggettiHel kind;
} SearchKinds[] = {
    {"...a link to the selected page (below):", testoHtml},     {"...an image like selected (below):", immagine},
    {"...a reference to file selected (below):", genLink},      {"...the keyword selected (below):", keyword},
    {"...a reference to selected link (below):", internetLink},
};

}  // namespace

TFricerca::TFricerca(QWidget* parent) : TKeptDialog(parent, "Fricerca") {
    setWindowTitle("Hypertext search - Link explorer");
    setModal(false);
    auto* top = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    top->addWidget(Tabs);

    TScerca = new QWidget;
    TScerca->setObjectName("TScerca");
    {
        auto* l = new QHBoxLayout(TScerca);
        auto* left = new QVBoxLayout;
        CBtipoRic = new QComboBox(TScerca);
        CBtipoRic->setObjectName("CBtipoRic");
        for (const auto& k : SearchKinds) CBtipoRic->addItem(FromUtf8(k.caption), int(k.kind));
        left->addWidget(CBtipoRic);
        auto* tools = new QHBoxLayout;
        IniziaRicerca = PropButton(TScerca, "IniziaRicerca", "Search", "Search");
        BVaiAPag = PropButton(TScerca, "BVaiAPag", "Show", "Show page in editor");
        BReload = PropButton(TScerca, "BReload", "Update", "Update");
        Bcanc = PropButton(TScerca, "Bcanc", "Delete", "Delete selection");
        for (QPushButton* b : {IniziaRicerca, BVaiAPag, BReload, Bcanc}) tools->addWidget(b);
        left->addLayout(tools);
        OKWListViewOgg = List(TScerca, "OKWListViewOgg", testoHtml);
        // Unlike the result lists, this one lets the user edit its entries, which is why
        // closeEvent asks it about an open edit.
        OKWListViewOgg->SetReadOnly(false);
        left->addWidget(OKWListViewOgg, 1);
        left->addWidget(new QLabel("(Double click in left box to start search)", TScerca));
        l->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->addWidget(new QLabel("Pages found:", TScerca));
        OKWListViewTrov = List(TScerca, "OKWListViewTrov", testoHtml);
        RejectAll(OKWListViewTrov);
        right->addWidget(OKWListViewTrov, 1);
        auto* run = new QHBoxLayout;
        BInterrompi = PropButton(TScerca, "BInterrompi", "&Stop");
        Progress = new QProgressBar(TScerca);
        Progress->setObjectName("Progress");
        Progress->setRange(0, 100);
        BShow = PropButton(TScerca, "BShow", "Show", "Show page in editor");
        run->addWidget(BInterrompi);
        run->addWidget(Progress, 1);
        run->addWidget(BShow);
        right->addLayout(run);
        l->addLayout(right, 1);
        BInterrompi->hide();
        Progress->hide();
    }
    Tabs->addTab(TScerca, "Search for page containing...");

    TSdiag = new QWidget;
    TSdiag->setObjectName("TSdiag");
    {
        auto* l = new QVBoxLayout(TSdiag);
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel("Current page:", TSdiag));
        Lcorrente = new QLabel(TSdiag);
        Lcorrente->setObjectName("Lcorrente");
        head->addWidget(Lcorrente, 1);
        BUpdate = PropButton(TSdiag, "BUpdate", "Update", "Update");
        head->addWidget(BUpdate);
        l->addLayout(head);
        l->addWidget(new QLabel("Double click to browse:", TSdiag));
        auto* lists = new QHBoxLayout;
        OKWListViewDa = List(TSdiag, "OKWListViewDa", testoHtml);
        OKWListViewPer = List(TSdiag, "OKWListViewPer", testoHtml);
        for (TOKWListView* list : {OKWListViewDa, OKWListViewPer}) {
            RejectAll(list);
            list->setSortingEnabled(true);
            list->sortByColumn(0, Qt::AscendingOrder);
            lists->addWidget(list, 1);
        }
        l->addLayout(lists, 1);
    }
    Tabs->addTab(TSdiag, "Explore link from and to current page");

    // The activated signal comes from the user's choice only, not from a change of the index made
    // by code.
    connect(CBtipoRic, qOverload<int>(&QComboBox::activated), this, &TFricerca::KindChosen);
    connect(IniziaRicerca, &QPushButton::clicked, this, &TFricerca::StartSearch);
    connect(BInterrompi, &QPushButton::clicked, this, &TFricerca::StopSearch);
    connect(BReload, &QPushButton::clicked, this, &TFricerca::UpdateActiveTab);
    connect(BUpdate, &QPushButton::clicked, this, &TFricerca::UpdateActiveTab);
    connect(Bcanc, &QPushButton::clicked, this, &TFricerca::DeleteSelection);
    connect(BShow, &QPushButton::clicked, this, [this] { ShowFoundPage(OKWListViewTrov); });
    connect(BVaiAPag, &QPushButton::clicked, this, [this] { ShowFoundPage(OKWListViewOgg); });
    connect(OKWListViewTrov, &QTreeWidget::itemDoubleClicked, this, [this] { ShowFoundPage(OKWListViewTrov); });
    connect(OKWListViewOgg, &QTreeWidget::itemDoubleClicked, this, &TFricerca::StartSearch);
    connect(OKWListViewOgg, &QTreeWidget::itemClicked, this, [this] {
        // The pages found belong to the object searched before, so a click empties them. During a
        // run the list is left alone, as it is being filled.
        if (stop_) OKWListViewTrov->Reload();
    });
    OKWListViewOgg->OnDel = [this](QObject*, QTreeWidgetItem*, bool& del) {
        // The list must not remove the item itself: DeleteSelection treats the whole selection at
        // once and reloads the list.
        del = false;
        DeleteSelection();
    };
    connect(OKWListViewDa, &QTreeWidget::itemDoubleClicked, this, [this] { NavigateTo(OKWListViewDa); });
    connect(OKWListViewPer, &QTreeWidget::itemDoubleClicked, this, [this] { NavigateTo(OKWListViewPer); });
    // Connected after both tabs were added, because adding the first tab already emits
    // currentChanged and would start an update in a half-built window.
    connect(Tabs, &QTabWidget::currentChanged, this, &TFricerca::TabChanged);
    RestoreFormPlace(*this, "Fricerca");
}

// The threads are joined first, since destroying a joinable std::thread ends the program. The
// lists are then unlinked from the hypertext while they still exist; as child widgets they are
// deleted later, by the base class.
TFricerca::~TFricerca() {
    ++searchRun_;
    StopWorkers();
    for (TOKWListView* list : {OKWListViewOgg, OKWListViewTrov, OKWListViewDa, OKWListViewPer})
        list->SetLinkedOKWset(nullptr);
}

// Asked for on each call instead of being kept, so a replaced hypertext is noticed. The result may
// be null.
TOKWset* TFricerca::Set() const { return DialogHost().MainHypertext(); }

// Tells whether threads are still to be joined, not whether they are still working: one that has
// finished counts until JoinWorkers or StopWorkers empties the list.
bool TFricerca::WorkersRunning() const { return !workers_.empty(); }

// ---- activation and tabs ----

void TFricerca::Shown() {
    // The window can be shown again after a close, and deliveries are refused while this is set.
    closed_ = false;
    Progress->hide();
    front_.Arm();
    if (OKWListViewOgg->LinkedOKWset() != Set()) OKWListViewOgg->SetLinkedOKWset(Set());
    TabChanged();
}

void TFricerca::changeEvent(QEvent* event) {
    TKeptDialog::changeEvent(event);
    // Only the tab in front is recomputed, and only when it is out of date:
    // coming back to the window keeps the user's selection.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) TabChanged();
}

void TFricerca::TabChanged() {
    const int tab = Tabs->currentWidget() == TSdiag ? 1 : 0;
    // Index 0 is the search tab, 1 the explore tab. StartExplore clears its flag only once it has
    // found a page, so without one the next activation tries again.
    if (outOfDate_[tab]) UpdateActiveTab();
}

// Waits without cancelling, so the workers finish and queue all their results. These reach the
// lists only when the event loop runs again.
void TFricerca::JoinWorkers() {
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    workers_.clear();
}

void TFricerca::ShowSearchTab() { Tabs->setCurrentWidget(TScerca); }

void TFricerca::ShowExploreTab() { Tabs->setCurrentWidget(TSdiag); }

void TFricerca::UpdateActiveTab() {
    if (Tabs->currentWidget() == TSdiag) {
        StartExplore();
    } else {
        outOfDate_[0] = false;
        OKWListViewOgg->SetLinkedOKWset(Set());
        OKWListViewOgg->Reload();
    }
}

void TFricerca::MarkOutOfDate() {
    outOfDate_[0] = outOfDate_[1] = true;
    // What runs reads the document that is going: it ends here, and the
    // lists let go of its objects.
    if (!stop_) StopSearch();
    ++searchRun_;
    StopWorkers();
    // Joining does not take back deliveries already queued; the new number makes them return at
    // once.
    ++generation_;
    for (TOKWListView* list : {OKWListViewTrov, OKWListViewDa, OKWListViewPer}) list->Reload();
    Lcorrente->clear();
    // A window in the background keeps its flags and catches up when it is activated.
    if (isVisible() && isActiveWindow()) TabChanged();
}

// ---- search tab ----

void TFricerca::KindChosen(int index) {
    if (index < 0 || index >= CBtipoRic->count()) return;
    const auto kind = AsKind(CBtipoRic->itemData(index).toInt());
    OKWListViewOgg->SetObjects(kind);
    // ShowFoundPage accepts nothing but pages, so the button is hidden for the other kinds.
    BVaiAPag->setVisible(kind == testoHtml);
    OKWListViewOgg->SetLinkedOKWset(Set());
    if (stop_) OKWListViewTrov->Reload();
}

void TFricerca::StartSearch() {
    if (!stop_) return;
    // The page shown gives its edits to the hypertext before anything of it
    // is looked up.
    DialogHost().CommitPage();
    TOKWset* set = Set();
    TOKWoggetto* object = OKWListViewOgg->GetSelectedObject();
    if (!set || !object) return;
    busy_ = true;
    stop_ = false;
    // The id is kept, not the pointer, because the user can go on working between the turns and
    // the object may be deleted.
    searched_ = object->GetId();
    nextPage_ = 0;
    Progress->setValue(0);
    Progress->show();
    BInterrompi->show();
    if (OKWListViewTrov->LinkedOKWset() != set)
        OKWListViewTrov->SetLinkedOKWset(set);
    else
        OKWListViewTrov->Reload();
    // Each turn carries the number of its run. The zero timer returns to the event loop between
    // turns, so the window repaints and Stop can be clicked.
    const std::uint64_t run = ++searchRun_;
    QTimer::singleShot(0, this, [this, run] { SearchTurn(run); });
}

void TFricerca::SearchTurn(std::uint64_t run) {
    if (run != searchRun_ || stop_) return;
    TOKWset* set = Set();
    // Counted anew in each turn, as pages may come or go in between. Without a hypertext the count
    // is 0, so the loop below never touches the null pointer.
    const std::int32_t count = set ? set->Count(testoHtml) : 0;
    try {
        for (int n = 0; n < SearchStep && nextPage_ < count; ++n, ++nextPage_) {
            TOKWoggetto* page = set->GetObjectAt(testoHtml, nextPage_);
            if (page && !page->IsFree() && page->UsesObject(searched_) != 0) OKWListViewTrov->AddObject(*page);
        }
    } catch (...) {
        // An exception ends the search: the end test below becomes true, and the pages found so
        // far stay listed.
        nextPage_ = count;
    }
    // With 400 pages and 100 done this gives 100 * 100 / 400 = 25. The product is taken in 64
    // bits, as 32 would overflow above some 21 million pages; an empty hypertext shows 100 and
    // ends at once.
    Progress->setValue(count > 0 ? int(100LL * nextPage_ / count) : 100);
    if (nextPage_ >= count) {
        FinishSearch();
        return;
    }
    QTimer::singleShot(0, this, [this, run] { SearchTurn(run); });
}

void TFricerca::StopSearch() {
    if (stop_) return;
    FinishSearch();
}

// The common end of a finished and a stopped search. The new run number voids a turn still queued,
// and the signal goes out last, when the state already allows a new search.
void TFricerca::FinishSearch() {
    stop_ = true;
    busy_ = false;
    ++searchRun_;
    BInterrompi->hide();
    Progress->hide();
    emit SearchEnded();
}

void TFricerca::ShowFoundPage(TOKWListView* list) {
    TOKWoggetto* page = list->GetSelectedObject();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    if (!page || page->Kind() != testoHtml || !editor) return;
    editor->SetMainPageNumber(page->Index());
    // The explore tab describes the editor's page, which has just changed.
    outOfDate_[1] = true;
}

void TFricerca::DeleteSelection() {
    std::vector<TOKWoggetto*> objects;
    OKWListViewOgg->GetSelectedObjects(objects);
    if (!objects.empty()) {
        // The found list may name what goes: it is emptied first.
        OKWListViewTrov->clear();
        DialogHost().DeleteObjectsDialog(objects, false);
    }
    OKWListViewOgg->Reload();
}

// ---- explore tab ----

void TFricerca::StopWorkers() {
    // The flag is set before joining so that the search for referring pages can end early. The
    // other worker looks at it only after its links are collected, so the join waits for that. The
    // workers post queued calls and never wait for this thread, so joining here cannot deadlock.
    if (cancel_) cancel_->store(true);
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    workers_.clear();
    cancel_.reset();
}

void TFricerca::StartExplore() {
    StopWorkers();
    // The document as it is in the window: the page shown gives its edits
    // (links typed since it was opened) to the hypertext first.
    DialogHost().CommitPage();
    // Taken after the old workers are joined; whatever they had queued carries a lower number and
    // is ignored.
    const std::uint64_t generation = ++generation_;
    TOKWset* set = Set();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    const std::int32_t index = editor ? editor->MainPageNumber() : -1;
    TOKWoggetto* page = set && index >= 0 ? set->GetObjectAt(testoHtml, index) : nullptr;
    if (!page || page->IsFree()) return;
    exploredPage_ = page->GetId();
    Lcorrente->setText(ShownText(page->Hypertext(), page->GetName()));
    for (TOKWListView* list : {OKWListViewDa, OKWListViewPer}) {
        if (list->LinkedOKWset() != set)
            list->SetLinkedOKWset(set);
        else
            list->Reload();
    }
    outOfDate_[1] = false;

    // The workers read a copy of the document; the copy goes with the last
    // worker that holds it.
    std::shared_ptr<TOKWset> copy(MakeReadingCopy(*set).release());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    // The window outlives its workers (they are joined before it goes), so
    // they may name it as the context of their queued calls; a call that
    // arrives after it went is dropped with it.
    TFricerca* window = this;
    const std::int32_t id = exploredPage_;
    workers_.emplace_back([copy, cancel, window, generation, id] {
        // An exception that left the thread function would end the program. A failed worker just
        // delivers no more.
        try {
            FindReferringPages(
                *copy, id, [&] { return cancel->load(); },
                [&](std::vector<std::int32_t> batch) {
                    // Ids are sent, not pointers, because the worker's objects belong to the copy.
                    // The batch is copied into the call and so outlives the worker's own.
                    QMetaObject::invokeMethod(
                        window, [window, generation, batch] { window->DeliverReferring(generation, batch); },
                        Qt::QueuedConnection);
                });
        } catch (...) {
        }
    });
    workers_.emplace_back([copy, cancel, window, generation, id] {
        try {
            std::vector<std::int32_t> links = OutgoingLinks(*copy, id);
            // A page without links causes no delivery, and so no BatchDelivered from this worker.
            if (!cancel->load() && !links.empty())
                QMetaObject::invokeMethod(
                    window, [window, generation, links] { window->DeliverOutgoing(generation, links); },
                    Qt::QueuedConnection);
        } catch (...) {
        }
    });
}

void TFricerca::DeliverReferring(std::uint64_t generation, const std::vector<std::int32_t>& ids) {
    if (generation != generation_ || closed_) return;
    TOKWset* set = Set();
    if (!set) return;
    for (std::int32_t id : ids) {
        // Looked up in the live hypertext, where the page may have been deleted since the copy was
        // made.
        TOKWoggetto* page = set->GetObject(id);
        if (page && page->Kind() == testoHtml && !page->IsFree()) OKWListViewDa->AddObject(*page);
    }
    OKWListViewDa->resizeColumnToContents(0);
    emit BatchDelivered();
}

void TFricerca::DeliverOutgoing(std::uint64_t generation, const std::vector<std::int32_t>& ids) {
    if (generation != generation_ || closed_) return;
    TOKWset* set = Set();
    if (!set) return;
    auto* from = dynamic_cast<TOKWtesto*>(set->GetObject(exploredPage_));
    for (std::int32_t id : ids) {
        TOKWoggetto* object = set->GetObject(id);
        // Links that belong to the page itself are not in the hypertext's tables, so the explored
        // page is asked for them. If that page is gone, such ids are skipped.
        if (!object && from) object = from->GetObjectByRef(id);
        if (object && !object->IsFree()) OKWListViewPer->AddObject(*object);
    }
    OKWListViewPer->resizeColumnToContents(0);
    emit BatchDelivered();
}

void TFricerca::NavigateTo(TOKWListView* list) {
    TOKWoggetto* object = list->GetSelectedObject();
    if (!object) {
        // Entries of a page's own links are not in the hypertext's tables.
        if (QTreeWidgetItem* item = list->SelectedItem()) {
            auto* from = Set() ? dynamic_cast<TOKWtesto*>(Set()->GetObject(exploredPage_)) : nullptr;
            object = from ? from->GetObjectByRef(TOKWListView::ItemId(item)) : nullptr;
        }
    }
    if (!object) return;
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    switch (object->Kind()) {
        case testoHtml:
            if (!editor) return;
            StopWorkers();
            // The editor moves first, because StartExplore takes its page from MainPageNumber and
            // would otherwise list the old one again.
            editor->SetMainPageNumber(object->Index());
            StartExplore();
            front_.Arm();
            break;
        case internetLink: {
            const std::string address = object->LinkAddress();
            // True only when the address begins with the prefix: "ondix:a" matches, "x-ondix:a"
            // does not. Afterwards the tab explores whatever page the editor then shows.
            if (address.rfind("ondix:", 0) == 0) {
                StopWorkers();
                DialogHost().OpenOndixLink(address);
                StartExplore();
                front_.Arm();
            } else {
                // Web and mail addresses open; anything else is shown and
                // asked about first.
                DialogHost().TestLinkText(address);
            }
            break;
        }
        case genLink: DialogHost().OpenFileLink(object); break;
        default: break;
    }
}

void TFricerca::closeEvent(QCloseEvent* event) {
    // The first close only ends an open edit; the window stays until it is closed again.
    if (OKWListViewOgg->IsEditing()) {
        OKWListViewOgg->StopEditing(false);
        event->ignore();
        return;
    }
    if (!stop_) StopSearch();
    ++searchRun_;
    StopWorkers();
    // Refuses deliveries still queued, since the generation number does not change here.
    closed_ = true;
    TKeptDialog::closeEvent(event);
    // Comes last because the receiver is asked to destroy the window; no member may be used after
    // it.
    if (OnDestroyRequest) OnDestroyRequest(this);
}

// Finds the explorers among the application's windows, so no list of them has to be kept. Hidden
// ones are skipped, as closing them would run closeEvent and its destroy request again.
void CloseLinkExplorers() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* explorer = qobject_cast<TFricerca*>(window); explorer && explorer->isVisible()) explorer->close();
}

}  // namespace tavora
