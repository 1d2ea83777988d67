/*
 * Runs the window in which the user picks or makes the target of a link: a page, a page of another
 * hypertext, an address, a file, or a new page. Shown sets up the tabs for Mode, TabChanged fills
 * the chosen tab, and the selection handlers update a preview and call RefreshOk, which decides
 * whether OK is enabled. Confirm hands the choice to OnLink and closes through done. Apart from
 * Preview, the previews show scratch hypertexts owned by the window, and a preview is cleared
 * before its hypertext is emptied.
 */
#include "dialogs/uCancella.h"
#include "dialogs/widgets/u3CollegaF.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "convert/uOKWtoHtml.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWpaste.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(FromUtf8(text), parent);
    l->setObjectName(name);
    return l;
}

const char* const DefaultCaptions[ctTabCount] = {"Hypertext page",
                                                 "Another hypertext page",
                                                 "Internet address - run program",
                                                 "Included file",
                                                 "From template",
                                                 "New page by copying existing one",
                                                 "New page by copying from other hypertext",
                                                 "New page by copying Html page",
                                                 "New empty page"};

const char* const TabNames[ctTabCount] = {"TSlinkInterno",  "TSaltroOndixtesto",  "TSinternet", "TSzip",  "TSmodelli",
                                          "TSlinkInternoC", "TSaltroOndixtestoC", "TShtml",     "TSvuota"};

// The modes that open on every tab, where StartTab chooses the first one.
bool LinksAnything(TCollegaMode mode) {
    return mode == TCollegaMode::LinkSelection || mode == TCollegaMode::NewSpecialLink;
}

constexpr const char* FileFilter =
    "All files (*.*)|*.*;|Audio files|*.wav;*.mid;*.au;*.mp3;*.wma;|Video files|*.mov;*.avi;*.dat;*.mpg;*.mpeg;*.wmv;|"
    "Compressed files|*.zip;*.arj;*.lzh;*.tgz;*.rar;|Java (*.class)|*.class;*.js;|Text files|*.txt;*.doc;*.rtf;*.wri;|"
    "Flash / Swish files|*.swf;";

constexpr const char* HtmlImportWarning =
    "This program is not intended for perfect HTML import. You might obtain a better result with Copy and Paste from "
    "the browser.";

// The masks of the filter text, in its order: every second field.
std::vector<std::pair<std::string, std::string>> FilterPairs() {
    // Splits the text at each "|" and pairs the fields up as label and masks, so "Audio files"
    // goes with "*.wav;*.mid;*.au;*.mp3;*.wma;". A label without masks at the end would be dropped
    // by the i + 1 bound.
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string text = FileFilter;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) pairs.emplace_back(fields[i], fields[i + 1]);
    return pairs;
}

// Keeps the trailing slash: "/docs/a.okw" gives "/docs/" and "a.okw" gives "". Callers rely on
// this when they cut the folder off a path by its length.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A document without a file of its own: no folder can be derived from such a name.
bool IsUntitled(const std::string& name) { return name.empty() || name == "Untitled"; }

// A new page of the hypertext: in use, registered at any free slot.
TOKWtesto* MakePage(TOKWset& set) {
    auto page = std::make_unique<TOKWtesto>();
    page->SetKind(testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->Register(-1);
    // Until the registration has worked the unique_ptr owns the page and destroys it on failure.
    // Afterwards the hypertext's table holds it, so the pointer is released and callers must not
    // delete the page.
    if (!page->Registered()) return nullptr;
    return page.release();
}

// Accepts null, so link handlers can pass on whatever object they were given.
bool IsAnchor(const TOKWoggetto* object) {
    return object && object->Kind() == shortObj && object->Status() == status::small::Anchor;
}

}  // namespace

QPointer<TFCollega>& FCollega() {
    // A QPointer turns null by itself when the window is destroyed, so callers can test the slot
    // instead of keeping track of the window's life.
    static QPointer<TFCollega> slot;
    return slot;
}

// ---- construction --------------------------------------------------------------

TFCollega::TFCollega(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FCollega"),
      measurer_(measurer),
      OKWsetAI(std::make_unique<TOKWset>()),
      OKWsetMod(std::make_unique<TOKWset>()),
      OKWsetHtml(std::make_unique<TOKWset>()),
      OKWsetTmp(std::make_unique<TOKWset>()),
      OKWtoHtml(std::make_unique<TOKWtoHtml>()) {
    setWindowTitle("Link to...");
    for (TOKWset* set : {OKWsetAI.get(), OKWsetMod.get(), OKWsetHtml.get(), OKWsetTmp.get()}) set->LockOnLoad = false;
    // The converter writes into the scratch hypertext behind PreviewHtml, so importing a file for
    // a preview adds nothing to the open document.
    OKWtoHtml->SetLinkedOKWset(OKWsetHtml.get());

    ChoiceTabs = new QTabWidget(this);
    ChoiceTabs->setObjectName("ChoiceTabs");
    for (int t = 0; t < ctTabCount; ++t) {
        Tabs[t] = new QWidget;
        Tabs[t]->setObjectName(TabNames[t]);
        // Each tab needs a layout from the start: the Build methods and MovePanels add their
        // widgets through Tabs[t]->layout().
        new QVBoxLayout(Tabs[t]);
        ChoiceTabs->addTab(Tabs[t], FromUtf8(TabCaptionIndent) + FromUtf8(DefaultCaptions[t]));
    }
    BuildPagePanel();
    BuildOtherPanel();
    BuildInternetTab();
    BuildFileTab();
    BuildTemplateTab();
    BuildHtmlTab();
    Tabs[ctEmpty]->layout()->addWidget(Label(Tabs[ctEmpty], "LabelEmpty", "...empty page."));
    static_cast<QVBoxLayout*>(Tabs[ctEmpty]->layout())->addStretch(1);
    // The page panel and the other-hypertext panel exist once and start on these two tabs.
    // MovePanels carries them over to the matching copy tabs when those are opened.
    Tabs[ctPage]->layout()->addWidget(PanelPag);
    Tabs[ctOther]->layout()->addWidget(PanelAI);

    LabelTop = Label(this, "LabelTop", "(choose a tab:)");
    LabelTab = Label(this, "LabelTab", "");
    LabelAncor = Label(this, "LabelAncor", "Anchor:");
    EditAncor = new TRvSpinEdit(this);
    EditAncor->setObjectName("EditAncor");
    // -1 stands for no anchor, so it has to be a value the box accepts.
    EditAncor->SetMinValue(-1);
    EditAncor->SetMaxValue(0x7FFFFFFF);
    LabelChoose = Label(this, "LabelChoose", "Choose the destination anchor:");
    CBsfondo = new QCheckBox("import background", this);
    CBsfondo->setObjectName("CBsfondo");
    BokNotChange = PropButton(this, "BokNotChange", "Ok, but don't jump &now");

    auto* top = new QHBoxLayout;
    top->addWidget(LabelTop);
    top->addWidget(LabelTab);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LabelChoose);
    bottom->addWidget(LabelAncor);
    bottom->addWidget(EditAncor);
    bottom->addWidget(CBsfondo);
    bottom->addStretch(1);
    bottom->addWidget(BokNotChange);
    PropOkCancel(this, bottom, BOk, BCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ChoiceTabs, 1);
    layout->addLayout(bottom);
    resize(900, 600);

    connect(BOk, &QPushButton::clicked, this, &TFCollega::BOkClick);
    connect(BokNotChange, &QPushButton::clicked, this, &TFCollega::BokNotChangeClick);
    connect(BCancel, &QPushButton::clicked, this, &TFCollega::BCancelClick);
    // Connected after the tabs are filled, because adding the first tab already changes the
    // current index and TabChanged uses the widgets of the panels.
    connect(ChoiceTabs, &QTabWidget::currentChanged, this, [this] { TabChanged(); });
    connect(EditAncor, &QLineEdit::textChanged, this, [this] { RefreshOk(); });
    for (TOKWListView* l : {OKWListViewPag, OKWListViewAI, OKWListViewInt, OKWListViewZip}) {
        l->OnEditStart = [this, l](QObject*) { editingList_ = l; };
        // The address list got its own OnEditStop in BuildInternetTab, which clears editingList_
        // as well and then tidies the address. The test keeps that handler from being replaced
        // here.
        if (!l->OnEditStop) l->OnEditStop = [this](QObject*) { editingList_ = nullptr; };
    }
    RestoreFormPlace(*this, "FCollega");
}

TFCollega::~TFCollega() {
    // The previews and lists let go of the hypertexts before these go.
    for (TOKWCustomFrameSet* p : {Preview, PreviewTmp, PreviewAI, PreviewMod, PreviewHtml}) {
        p->Clear();
        p->SetLinkedOKWset(nullptr);
    }
    for (TOKWListView* l : {OKWListViewPag, OKWListViewAI, OKWListViewInt, OKWListViewZip}) l->SetLinkedOKWset(nullptr);
}

TOKWCustomFrameSet* TFCollega::MakePreview(QWidget* parent, const char* name, TOKWset* set) {
    auto* p = new TOKWCustomFrameSet(parent, measurer_);
    p->setObjectName(name);
    // The preview borrows the hypertext; whoever owns it must unlink the preview before destroying
    // it, as the destructor of the window does.
    p->SetLinkedOKWset(set);
    // Previews are read-only. ShowCopyPreview lifts this for a moment to paste and puts it back,
    // on its error path too.
    p->SetReadOnly(true);
    p->SetShowBoundaries(true);
    p->NoFocus = true;
    p->setMinimumSize(300, 220);
    return p;
}

void TFCollega::BuildPagePanel() {
    PanelPag = new QWidget(this);
    PanelPag->setObjectName("PanelPag");
    OKWListViewPag = new TOKWListView(PanelPag);
    OKWListViewPag->setObjectName("OKWListViewPag");
    OKWListViewPag->SetObjects(testoHtml);
    OKWListViewPag->SetReadOnly(true);
    EditPag = Edit(PanelPag, "EditPag");
    BCerca = PropButton(PanelPag, "BCerca", "Search");
    LabelNum = Label(PanelPag, "LabelNum", "");
    LabelCopied = Label(PanelPag, "LabelCopied", "...page copied from selected in list below");
    LabelUpdated = Label(PanelPag, "LabelUpdated", "Preview updated from editor");
    // This link holds for the hypertext open when the window is built. Shown links the preview
    // again, since another one may be open by then.
    Preview = MakePreview(PanelPag, "Preview", DialogHost().MainHypertext());
    // Takes the place of Preview when the selected page is also open in the editor. One of the two
    // is visible at a time, and CopyPreviewShown tells which by the hidden state of this one.
    PreviewTmp = MakePreview(PanelPag, "PreviewTmp", OKWsetTmp.get());
    PreviewTmp->setStyleSheet("background-color: palette(highlight);");
    PreviewTmp->hide();
    BIndietro = PropButton(PanelPag, "BIndietro", "Back");
    BCoper = PropButton(PanelPag, "BCoper", "Cover");
    Bsumm = PropButton(PanelPag, "Bsumm", "Contents");
    CurPage = PropButton(PanelPag, "CurPage", "Current page");
    CBframes = new QCheckBox("frames", PanelPag);
    CBframes->setObjectName("CBframes");

    auto* g = new QGridLayout(PanelPag);
    g->addWidget(LabelCopied, 0, 0, 1, 2);
    g->addWidget(OKWListViewPag, 1, 0);
    auto* search = new QHBoxLayout;
    search->addWidget(Label(PanelPag, "LabelSearch", "Search by title:"));
    search->addWidget(EditPag, 1);
    search->addWidget(BCerca);
    search->addWidget(LabelNum);
    g->addLayout(search, 2, 0);
    auto* right = new QVBoxLayout;
    right->addWidget(LabelUpdated);
    right->addWidget(Preview, 1);
    right->addWidget(PreviewTmp, 1);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(BIndietro), static_cast<QWidget*>(BCoper), static_cast<QWidget*>(Bsumm),
                       static_cast<QWidget*>(CurPage), static_cast<QWidget*>(CBframes)})
        buttons->addWidget(w);
    right->addLayout(buttons);
    g->addLayout(right, 1, 1, 2, 1);
    g->setColumnStretch(1, 1);

    connect(OKWListViewPag, &QTreeWidget::itemSelectionChanged, this, [this] {
        // previewedPage_ records what the preview stands for. Comparing with it avoids building
        // the same preview again when the selection signal repeats the page, and -1 makes the next
        // selection count as new.
        const std::int32_t id = OKWListViewPag->GetSelectedId();
        if (id < 0)
            previewedPage_ = -1;
        else if (id != previewedPage_)
            PreviewPage(id);
        RefreshOk();
    });
    connect(OKWListViewPag, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click confirms under the same condition as the button, so it cannot get past
        // the rules in RefreshOk.
        if (BOk->isEnabled()) BOkClick();
    });
    connect(BCerca, &QPushButton::clicked, this, [this] { SearchPages(); });
    // The preview buttons return the page they moved to, and the list is then brought into line
    // with it. A negative number means there was no page to go to and leaves the selection alone.
    auto follow = [this](std::int32_t page) {
        if (page >= 0) SelectPage(page);
        RefreshOk();
    };
    connect(BIndietro, &QPushButton::clicked, this, [this, follow] { follow(Preview->ShowPreviousPage()); });
    connect(BCoper, &QPushButton::clicked, this, [this, follow] { follow(Preview->GoToCoverPage()); });
    connect(Bsumm, &QPushButton::clicked, this, [this, follow] { follow(Preview->GoToContentsPage()); });
    connect(CurPage, &QPushButton::clicked, this, [follow] {
        TOKWCustomFrameSet* editor = DialogHost().Editor();
        // Without an editor the -1 makes follow do no more than refresh the OK button.
        follow(editor ? editor->MainPageNumber() : -1);
    });
    // The choice is saved at once. Shown blocks this signal when it restores the box, so restoring
    // does not write the option again.
    connect(CBframes, &QCheckBox::toggled, this, [this](bool on) {
        Preview->SetShowNested(on);
        WriteOptionString("previewframes", on ? "1" : "0");
    });
    Preview->OnDoLink = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto* object) { PreviewDoLink(object); };
    // The previews' context menu (over text, images, tables and frames).
    PopupMenuPreview = new QMenu(this);
    PopupMenuPreview->setObjectName("PopupMenuPreview");
    connect(PopupMenuPreview->addAction("Next slide..."), &QAction::triggered, this, [this] { NextSlide(Preview); });
    PopupMenuPreviewTmp = new QMenu(this);
    PopupMenuPreviewTmp->setObjectName("PopupMenuPreviewTmp");
    connect(PopupMenuPreviewTmp->addAction("Next slide..."), &QAction::triggered, this,
            [this] { NextSlide(PreviewTmp); });
    // The same menu is set for plain text, tables, frames and every kind of object, so "Next
    // slide..." can be reached wherever the user clicks in the preview.
    for (auto [preview, menu] : {std::pair{Preview, PopupMenuPreview}, std::pair{PreviewTmp, PopupMenuPreviewTmp}}) {
        preview->MenuInactive = menu;
        preview->MenuTable = menu;
        preview->MenuTableChild = menu;
        preview->MenuFrame = menu;
        preview->MenuFrameChild = menu;
        for (auto& objectMenu : preview->ObjectMenus) objectMenu = menu;
    }
    // Copies the handler as it is now, so this has to stay below the assignment to
    // Preview->OnDoLink.
    PreviewTmp->OnDoLink = Preview->OnDoLink;
}

void TFCollega::BuildOtherPanel() {
    PanelAI = new QWidget(this);
    PanelAI->setObjectName("PanelAI");
    LabelAI = Label(PanelAI, "LabelAI", "...hypertext and page selected in list below");
    ComboAI = new TRvFileComboBox(PanelAI);
    ComboAI->setObjectName("ComboAI");
    FileListAI = new TRvFileListView(PanelAI);
    FileListAI->setObjectName("FileListAI");
    FileListAI->SetMask("*.okw;");
    FileListAI->SetOptions(FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly));
    FileListAI->SetFileSortType(fsType);
    FileListAI->SetLinkedCombo(ComboAI);
    EditFileAI = Edit(PanelAI, "EditFileAI");
    CercaFileAI = PropButton(PanelAI, "CercaFileAI", "Search");
    BTrovaFile = PropButton(PanelAI, "BTrovaFile", "...");
    BTrovaFile->setToolTip("Search for file...");
    BFileGoBack = PropButton(PanelAI, "BFileGoBack", "Previous directory");
    OKWListViewAI = new TOKWListView(PanelAI);
    OKWListViewAI->setObjectName("OKWListViewAI");
    OKWListViewAI->SetObjects(testoHtml);
    OKWListViewAI->SetReadOnly(true);
    // Linked once for the life of the window: OKWsetAI stays the same object and is refilled for
    // each file by UpdateOtherHypertext.
    OKWListViewAI->SetLinkedOKWset(OKWsetAI.get());
    EditAI = Edit(PanelAI, "EditAI");
    BCercaAI = PropButton(PanelAI, "BCercaAI", "Search");
    PreviewAI = MakePreview(PanelAI, "PreviewAI", OKWsetAI.get());
    BindAI = PropButton(PanelAI, "BindAI", "Back");
    BCopAI = PropButton(PanelAI, "BCopAI", "Cover");
    BSumAI = PropButton(PanelAI, "BSumAI", "Contents");
    PanelLinkAI = new QWidget(PanelAI);
    PanelLinkAI->setObjectName("PanelLinkAI");
    ElinkAI = Edit(PanelLinkAI, "ElinkAI");
    auto* lk = new QHBoxLayout(PanelLinkAI);
    lk->setContentsMargins(0, 0, 0, 0);
    lk->addWidget(
        Label(PanelLinkAI, "LabelLinkAI", "Automatic link (maintains relative path, works also in Internet):"));
    lk->addWidget(ElinkAI, 1);

    auto* g = new QGridLayout(PanelAI);
    g->addWidget(LabelAI, 0, 0, 1, 3);
    auto* path = new QHBoxLayout;
    path->addWidget(ComboAI, 1);
    path->addWidget(BFileGoBack);
    g->addLayout(path, 1, 0);
    g->addWidget(FileListAI, 2, 0);
    auto* fs1 = new QHBoxLayout;
    fs1->addWidget(EditFileAI, 1);
    fs1->addWidget(CercaFileAI);
    fs1->addWidget(BTrovaFile);
    g->addLayout(fs1, 3, 0);
    g->addWidget(OKWListViewAI, 1, 1, 2, 1);
    auto* ps = new QHBoxLayout;
    ps->addWidget(EditAI, 1);
    ps->addWidget(BCercaAI);
    g->addLayout(ps, 3, 1);
    g->addWidget(PreviewAI, 1, 2, 2, 1);
    auto* pb = new QHBoxLayout;
    pb->addWidget(BindAI);
    pb->addWidget(BCopAI);
    pb->addWidget(BSumAI);
    g->addLayout(pb, 3, 2);
    g->addWidget(PanelLinkAI, 4, 0, 1, 3);
    g->setColumnStretch(2, 1);

    // Changing the folder and changing the selected file take the same path: UpdateOtherHypertext
    // looks up the current file itself, and -1 says that no particular page is wanted.
    FileListAI->OnDirectoryChanged = [this](TRvFileListView*) { UpdateOtherHypertext(-1); };
    connect(FileListAI, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOtherHypertext(-1); });
    connect(CercaFileAI, &QPushButton::clicked, this, [this] { SearchFileList(FileListAI, EditFileAI); });
    connect(BTrovaFile, &QPushButton::clicked, this, [this] {
        const TFileSearchRunner& run = FileSearchRunner();
        const bool html = ActiveTab() == ctHtml;
        QLineEdit* edit = html ? EditHtml : EditFileAI;
        std::string file = ToFileName(edit->text());
        // The runner may be unset, so it is tested before the call. It writes the chosen file into
        // the string passed to it, and the search afterwards opens that file's folder and selects
        // it in the list.
        if (run && run(html ? TFileSearchMode::HtmlPages : TFileSearchMode::Hypertexts, "", file, this)) {
            edit->setText(FromFileName(file));
            html ? SearchFileList(HtmlFiles, EditHtml) : SearchFileList(FileListAI, EditFileAI);
        }
    });
    connect(BFileGoBack, &QPushButton::clicked, this, [this] { FileListAI->GoUp(); });
    connect(OKWListViewAI, &QTreeWidget::itemSelectionChanged, this, [this] {
        const std::int32_t id = OKWListViewAI->GetSelectedId();
        // Skipped when the preview already shows the page, as after one of its own buttons moved
        // it. UpdateOtherHypertext then rebuilds the link text for the selected page.
        if (id >= 0 && id != PreviewAI->MainPageNumber()) PreviewAI->SetMainPageNumber(id);
        UpdateOtherHypertext(-1);
        RefreshOk();
    });
    connect(OKWListViewAI, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BOk->isEnabled()) BOkClick();
    });
    connect(BCercaAI, &QPushButton::clicked, this, [this] { SearchOtherPages(); });
    auto follow = [this](std::int32_t page) {
        if (page >= 0) {
            // Blocked because the preview is on this page already; the two calls below do the rest
            // of what the selection handler would have done.
            const QSignalBlocker block(OKWListViewAI);
            OKWListViewAI->SelectObject(page);
        }
        UpdateOtherHypertext(-1);
        RefreshOk();
    };
    connect(BindAI, &QPushButton::clicked, this, [this, follow] { follow(PreviewAI->ShowPreviousPage()); });
    connect(BCopAI, &QPushButton::clicked, this, [this, follow] { follow(PreviewAI->GoToCoverPage()); });
    connect(BSumAI, &QPushButton::clicked, this, [this, follow] { follow(PreviewAI->GoToContentsPage()); });
    connect(ElinkAI, &QLineEdit::textChanged, this, [this] {
        // Runs for typing and also for the setText in UpdateOtherHypertext. That method therefore
        // clears the flag at its end, so that it stays set after typing by the user.
        linkTextEdited_ = true;
        SetOkEnabled(true);
    });
    PreviewAI->OnDoLink = [this, follow](TOKWCustomFrameSet&, QObject*, TOKWoggetto* object) {
        // An anchor fills the anchor box. A page link moves the list, except when an anchor is
        // being chosen, where the window has to stay on its page.
        if (IsAnchor(object))
            TakeAnchor(object->Rec().Get<rec::small::Reference>());
        else if (object && object->Kind() == testoHtml && Mode != TCollegaMode::ChooseAnchor)
            follow(object->Index());
    };
}

void TFCollega::BuildInternetTab() {
    QWidget* tab = Tabs[ctInternet];
    RGkind = new QComboBox(tab);
    RGkind->setObjectName("RGkind");
    // The items follow the numbering of TAddressKind, so the combo index can be cast to the kind
    // and back. AddAddress and AddressEdited depend on this.
    for (int k = 0; k < AddressKindCount; ++k) RGkind->addItem(FromUtf8(AddressKindName(TAddressKind(k))));
    BaggiungiInternetLink = PropButton(tab, "BaggiungiInternetLink", "Add");
    BcestinaInternet = PropButton(tab, "BcestinaInternet", "Delete selected");
    OKWListViewInt = new TOKWListView(tab);
    OKWListViewInt->setObjectName("OKWListViewInt");
    OKWListViewInt->SetObjects(internetLink);
    auto* g = new QGridLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(Label(tab, "LabelKind", "Kind:"));
    row->addWidget(RGkind);
    row->addWidget(BaggiungiInternetLink);
    row->addWidget(BcestinaInternet);
    row->addStretch(1);
    g->addLayout(row, 0, 0, 1, 2);
    g->addWidget(Label(tab, "LabelIntNote",
                       "...new address (press the + button to add address to notepad), or address already in the "
                       "notepad:"),
                 1, 0);
    g->addWidget(OKWListViewInt, 2, 0);
    auto* notes = new QVBoxLayout;
    auto* n1 = Label(tab, "LabelIntInfo",
                     "You can use this page to insert links to existing Internet pages, or to Html files external to "
                     "current hypertext.");
    n1->setWordWrap(true);
    notes->addWidget(n1);
    notes->addWidget(Label(tab, "LabelIntWeb", "run:, prog:, save: not supported on Web."));
    notes->addStretch(1);
    g->addLayout(notes, 2, 1);
    g->setColumnStretch(0, 2);
    g->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(tab->layout())->addLayout(g);

    connect(BaggiungiInternetLink, &QPushButton::clicked, this,
            [this] { AddAddress(TAddressKind(RGkind->currentIndex())); });
    // The host carries out the deletion and the list is read again afterwards, whatever the
    // outcome, so it shows what is really left. An empty selection asks nothing.
    auto remove = [this](TOKWListView* list) {
        std::vector<TOKWoggetto*> objects;
        list->GetSelectedObjects(objects);
        if (!objects.empty()) DialogHost().DeleteObjectsDialog(objects, false);
        list->Reload();
        RefreshOk();
    };
    connect(BcestinaInternet, &QPushButton::clicked, this, [this, remove] { remove(OKWListViewInt); });
    OKWListViewInt->OnDel = [this, remove](QObject*, QTreeWidgetItem*, bool& del) {
        // The list must not remove the row itself: remove deletes the object through the host and
        // reloads. When the host allows no deletion, nothing happens at all.
        del = false;
        if (DialogHost().CanDeleteObjects()) remove(OKWListViewInt);
    };
    // Ends the editing state first and then tidies the text. Because it is set here, the
    // constructor leaves this list's handler alone.
    OKWListViewInt->OnEditStop = [this](QObject*) {
        editingList_ = nullptr;
        AddressEdited();
    };
    connect(OKWListViewInt, &QTreeWidget::itemSelectionChanged, this, [this] { RefreshOk(); });
    connect(OKWListViewInt, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BOk->isEnabled()) BOkClick();
    });
}

void TFCollega::BuildFileTab() {
    QWidget* tab = Tabs[ctFile];
    PageControlZip = new QTabWidget(tab);
    PageControlZip->setObjectName("PageControlZip");
    auto* disk = new QWidget;
    disk->setObjectName("TSdisk");
    FilterComboBoxZip = new QComboBox(disk);
    FilterComboBoxZip->setObjectName("FilterComboBoxZip");
    // The label is what the user sees and the masks travel as item data, from which the change
    // handler reads them back.
    for (const auto& [name, masks] : FilterPairs()) FilterComboBoxZip->addItem(FromUtf8(name), FromFileName(masks));
    ComboZip = new TRvFileComboBox(disk);
    ComboZip->setObjectName("ComboZip");
    RvFileListViewZip = new TRvFileListView(disk);
    RvFileListViewZip->setObjectName("RvFileListViewZip");
    RvFileListViewZip->SetLinkedCombo(ComboZip);
    // The first item became current before the change handler was connected, so its mask has to be
    // set by hand.
    RvFileListViewZip->SetMask(ToFileName(FilterComboBoxZip->itemData(0).toString()));
    EditFileZip = Edit(disk, "EditFileZip");
    BCercaFileZip = PropButton(disk, "BCercaFileZip", "Search");
    BZipBack = PropButton(disk, "BZipBack", "Previous directory");
    BzipRel = PropButton(disk, "BzipRel", "Reload");
    BbrowseImage = PropButton(disk, "BbrowseImage", "Browse...");
    auto* dg = new QGridLayout(disk);
    auto* d0 = new QHBoxLayout;
    d0->addWidget(FilterComboBoxZip);
    d0->addWidget(ComboZip, 1);
    d0->addWidget(BZipBack);
    d0->addWidget(BzipRel);
    d0->addWidget(BbrowseImage);
    dg->addLayout(d0, 0, 0);
    dg->addWidget(RvFileListViewZip, 1, 0);
    auto* d1 = new QHBoxLayout;
    d1->addWidget(Label(disk, "LabelSearchZip", "Search:"));
    d1->addWidget(EditFileZip, 1);
    d1->addWidget(BCercaFileZip);
    dg->addLayout(d1, 2, 0);
    PageControlZip->addTab(disk, "From disk");

    auto* archive = new QWidget;
    archive->setObjectName("TSarchive");
    OKWListViewZip = new TOKWListView(archive);
    OKWListViewZip->setObjectName("OKWListViewZip");
    OKWListViewZip->SetObjects(genLink);
    // Several files can be marked for deletion together. Confirming still works with the one
    // object GetSelectedObject returns.
    OKWListViewZip->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EditZip = Edit(archive, "EditZip");
    BcercaZip = PropButton(archive, "BcercaZip", "Search");
    BCestinaFile = PropButton(archive, "BCestinaFile", "Delete selected");
    auto* ag = new QVBoxLayout(archive);
    ag->addWidget(Label(archive, "LabelArchive", "Internal file archive:"));
    ag->addWidget(OKWListViewZip, 1);
    auto* a1 = new QHBoxLayout;
    a1->addWidget(Label(archive, "LabelSearchArchive", "Search by title:"));
    a1->addWidget(EditZip, 1);
    a1->addWidget(BcercaZip);
    a1->addWidget(BCestinaFile);
    ag->addLayout(a1);
    PageControlZip->addTab(archive, "From the internal archive");

    CBnoask = new QCheckBox("run this file without asking for user confirmation", tab);
    CBnoask->setObjectName("CBnoask");
    CBnoask->hide();
    LabelZipSel = Label(tab, "LabelZipSel", "...selected file");
    tab->layout()->addWidget(PageControlZip);
    tab->layout()->addWidget(LabelZipSel);

    connect(FilterComboBoxZip, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The mask is followed by an explicit Reload, and since the selected file may be gone from
        // the list after that, the OK button is worked out again.
        RvFileListViewZip->SetMask(ToFileName(FilterComboBoxZip->itemData(index).toString()));
        RvFileListViewZip->Reload();
        UpdateFileOk();
    });
    RvFileListViewZip->OnDirectoryChanged = [this](TRvFileListView*) { UpdateFileOk(); };
    connect(RvFileListViewZip, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateFileOk(); });
    connect(RvFileListViewZip, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The test for a path keeps a double click on an item that yields no file, or on empty
        // ground, from confirming the window.
        if (!FileOfList(RvFileListViewZip).empty() && BOk->isEnabled()) BOkClick();
    });
    connect(BCercaFileZip, &QPushButton::clicked, this, [this] { SearchFileList(RvFileListViewZip, EditFileZip); });
    connect(BZipBack, &QPushButton::clicked, this, [this] { RvFileListViewZip->GoUp(); });
    connect(BzipRel, &QPushButton::clicked, this, [this] { RvFileListViewZip->Reload(); });
    connect(BbrowseImage, &QPushButton::clicked, this, &TFCollega::BrowseFile);
    connect(PageControlZip, &QTabWidget::currentChanged, this, [this] { UpdateFileOk(); });
    connect(OKWListViewZip, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateFileOk(); });
    connect(OKWListViewZip, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BOk->isEnabled()) BOkClick();
    });
    connect(BcercaZip, &QPushButton::clicked, this, [this] {
        SelectNextListItem(*OKWListViewZip, EditZip->text());
        UpdateFileOk();
    });
    connect(CBnoask, &QCheckBox::toggled, this, [this](bool on) {
        // Byte 84 of a file's record holds this box's state: 1 runs the file without asking. It is
        // written on the archive page alone, because a file still on disk has no record yet.
        if (PageControlZip->currentIndex() != 1) return;
        if (TOKWoggetto* file = OKWListViewZip->GetSelectedObject()) file->Rec().SetByte(84, on ? 1 : 0);
    });
    auto remove = [this] {
        std::vector<TOKWoggetto*> objects;
        OKWListViewZip->GetSelectedObjects(objects);
        if (!objects.empty()) DialogHost().DeleteObjectsDialog(objects, false);
        OKWListViewZip->Reload();
        UpdateFileOk();
    };
    connect(BCestinaFile, &QPushButton::clicked, this, remove);
    // Captures remove by value, since the lambda outlives this method. As in the address list, del
    // is set to false so that the row goes through the host's deletion and not through the list's
    // own.
    OKWListViewZip->OnDel = [remove](QObject*, QTreeWidgetItem*, bool& del) {
        del = false;
        if (DialogHost().CanDeleteObjects()) remove();
    };
}

void TFCollega::BuildTemplateTab() {
    QWidget* tab = Tabs[ctTemplate];
    ModelliList = new TRvFileListView(tab);
    ModelliList->setObjectName("ModelliList");
    ModelliList->SetMask("*.okw;");
    // Unlike the other file lists this one does not ask for folders: templates are taken from the
    // one folder TabChanged sets.
    ModelliList->SetOptions(FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly));
    ModelliList->SetFileSortType(fsType);
    EditMod = Edit(tab, "EditMod");
    CercaMod = PropButton(tab, "CercaMod", "Search");
    BReloadMod = PropButton(tab, "BReloadMod", "Reload");
    BBackn = PropButton(tab, "BBackn", "Back");
    PreviewMod = MakePreview(tab, "PreviewMod", OKWsetMod.get());
    auto* g = new QGridLayout;
    g->addWidget(Label(tab, "LabelModCopied", "...page copied from selected in list below"), 0, 0, 1, 2);
    g->addWidget(Label(tab, "LabelModels", "Models:"), 1, 0);
    g->addWidget(ModelliList, 2, 0);
    auto* s = new QHBoxLayout;
    s->addWidget(Label(tab, "LabelSearchMod", "Search template:"));
    s->addWidget(EditMod, 1);
    s->addWidget(CercaMod);
    s->addWidget(BReloadMod);
    g->addLayout(s, 3, 0);
    g->addWidget(PreviewMod, 1, 1, 2, 1);
    g->addWidget(BBackn, 3, 1);
    g->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(tab->layout())->addLayout(g);

    connect(ModelliList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateTemplate(); });
    connect(CercaMod, &QPushButton::clicked, this, [this] { SearchFileList(ModelliList, EditMod); });
    connect(BReloadMod, &QPushButton::clicked, this, [this] {
        ModelliList->Reload();
        UpdateTemplate();
    });
    connect(BBackn, &QPushButton::clicked, this, [this] {
        PreviewMod->ShowPreviousPage();
        RefreshOk();
    });
    PreviewMod->OnDoLink = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto* object) {
        // In this preview an anchor is the one thing a click picks. A page link needs no handling
        // because there is no page list beside it to keep in step.
        if (IsAnchor(object)) TakeAnchor(object->Rec().Get<rec::small::Reference>());
    };
}

void TFCollega::BuildHtmlTab() {
    QWidget* tab = Tabs[ctHtml];
    ComboHtml = new TRvFileComboBox(tab);
    ComboHtml->setObjectName("ComboHtml");
    HtmlFiles = new TRvFileListView(tab);
    HtmlFiles->setObjectName("HtmlFiles");
    HtmlFiles->SetMask("*.htm;*.html;");
    HtmlFiles->SetOptions(FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly));
    HtmlFiles->SetFileSortType(fsType);
    HtmlFiles->SetLinkedCombo(ComboHtml);
    EditHtml = Edit(tab, "EditHtml");
    CercaHtml = PropButton(tab, "CercaHtml", "Search");
    BHtmlUp = PropButton(tab, "BHtmlUp", "Previous directory");
    BTrovaHtml = PropButton(tab, "BTrovaHtml", "...");
    BTrovaHtml->setToolTip("Search for file...");
    LabelHtmlSource = Label(tab, "LabelHtmlSource", "");
    LabelHtmlSource->setWordWrap(true);
    BHyp = PropButton(tab, "BHyp", "From hypertext...");
    CBpreview = new QCheckBox("Preview", tab);
    CBpreview->setObjectName("CBpreview");
    CBpreview->setChecked(true);
    CBfast = new QCheckBox("(fast)", tab);
    CBfast->setObjectName("CBfast");
    // Read when a preview is made, so a change shows with the next file or the next click on
    // "Preview".
    CBfast->setChecked(true);
    PreviewHtml = MakePreview(tab, "PreviewHtml", OKWsetHtml.get());
    BBackHtml = PropButton(tab, "BBackHtml", "Back");
    auto* g = new QGridLayout;
    g->addWidget(Label(tab, "LabelHtmlCopied", "...page copied from selected file"), 0, 0);
    auto* p = new QHBoxLayout;
    p->addWidget(ComboHtml, 1);
    p->addWidget(BHtmlUp);
    g->addLayout(p, 1, 0);
    g->addWidget(HtmlFiles, 2, 0);
    auto* s = new QHBoxLayout;
    s->addWidget(Label(tab, "LabelSearchHtml", "Search file:"));
    s->addWidget(EditHtml, 1);
    s->addWidget(CercaHtml);
    s->addWidget(BTrovaHtml);
    g->addLayout(s, 3, 0);
    auto* r = new QVBoxLayout;
    r->addWidget(LabelHtmlSource);
    auto* rb = new QHBoxLayout;
    rb->addWidget(BHyp);
    rb->addWidget(CBpreview);
    rb->addWidget(CBfast);
    rb->addWidget(BBackHtml);
    rb->addStretch(1);
    r->addLayout(rb);
    r->addWidget(PreviewHtml, 1);
    g->addLayout(r, 0, 1, 4, 1);
    g->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(tab->layout())->addLayout(g);

    HtmlFiles->OnDirectoryChanged = [this](TRvFileListView*) { UpdateHtmlPreview(); };
    connect(HtmlFiles, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateHtmlPreview(); });
    connect(CercaHtml, &QPushButton::clicked, this, [this] { SearchFileList(HtmlFiles, EditHtml); });
    connect(BHtmlUp, &QPushButton::clicked, this, [this] { HtmlFiles->GoUp(); });
    connect(BTrovaHtml, &QPushButton::clicked, this, [this] {
        const TFileSearchRunner& run = FileSearchRunner();
        std::string file = ToFileName(EditHtml->text());
        if (run && run(TFileSearchMode::HtmlPages, "", file, this)) {
            EditHtml->setText(FromFileName(file));
            SearchFileList(HtmlFiles, EditHtml);
        }
    });
    connect(BHyp, &QPushButton::clicked, this, &TFCollega::FromHypertextClick);
    // Uses clicked and not toggled, so a change made by code would not import the file again.
    connect(CBpreview, &QCheckBox::clicked, this, [this] { UpdateHtmlPreview(); });
    connect(BBackHtml, &QPushButton::clicked, this, [this] { PreviewHtml->ShowPreviousPage(); });
}

// ---- showing -------------------------------------------------------------------------

void TFCollega::Shown() {
    // The window is kept and shown again, so what an earlier showing left behind is reset first.
    // The three loaded flags make TabChanged read the saved folders again on the first visit to
    // each tab.
    startObject_ = nullptr;
    ChosenObject = nullptr;
    AddedFiles.clear();
    linkObject_.reset();
    previewedPage_ = -1;
    anchorPage_ = -1;
    htmlSourceFile_.clear();
    htmlSourcePage_ = -1;
    closedByOk_ = false;
    JumpNow = false;
    startDone_ = false;
    diskLoaded_ = otherLoaded_ = htmlLoaded_ = false;
    BHyp->hide();
    LabelHtmlSource->hide();
    // From here on layout_ answers which tabs, buttons and boxes this Mode has; ConfirmPageMaking
    // reads its pasteMode later too.
    layout_ = CollegaModeLayout(Mode, StartTab);

    TOKWset* main = DialogHost().MainHypertext();
    // The open hypertext may have changed since the last showing, so the views of it are linked
    // anew each time.
    Preview->SetLinkedOKWset(main);
    OKWListViewPag->SetLinkedOKWset(main);
    OKWListViewInt->SetLinkedOKWset(main);
    OKWListViewZip->SetLinkedOKWset(main);

    // Stays in force to the end of this method. Tab changes made below, also those inside
    // ShowHypertextPage, do not run TabChanged by signal, so it is called once by hand after the
    // start tab is set.
    const QSignalBlocker block(ChoiceTabs);
    for (int t = 0; t < ctTabCount; ++t) {
        ChoiceTabs->setTabVisible(t, false);
        // The caption is put back as well, since a mode's layout or ShowHypertextPage may have
        // renamed the tab last time.
        ChoiceTabs->setTabText(t, FromUtf8(TabCaptionIndent) + FromUtf8(DefaultCaptions[t]));
    }
    for (const auto& [tab, caption] : layout_.tabs) {
        ChoiceTabs->setTabText(tab, FromUtf8(TabCaptionIndent) + FromUtf8(caption));
        ChoiceTabs->setTabVisible(tab, true);
    }
    setWindowTitle(FromUtf8(layout_.caption));
    LabelUpdated->hide();

    // HideAnchorPanel lets the caller suppress the box even in a mode that would offer it.
    const bool anchorShown = layout_.anchorBox && !HideAnchorPanel;
    LabelAncor->setVisible(anchorShown && Mode != TCollegaMode::ChooseAnchor);
    EditAncor->setVisible(anchorShown);
    EditAncor->SetValue(Anchor);
    PaintAnchorBox(Anchor == -1);
    for (TOKWCustomFrameSet* p : {Preview, PreviewTmp, PreviewAI, PreviewMod, PreviewHtml}) {
        p->ShowAnchorsInPreview = anchorShown;
        // While an anchor is being chosen, a click in a preview must not leave the page on which
        // the anchor is sought.
        p->SetAutoJump(Mode != TCollegaMode::ChooseAnchor);
    }

    LabelTop->setVisible(layout_.topLine);
    const bool namesFirstTab = LinksAnything(Mode) || Mode == TCollegaMode::ChooseAnchor ||
                               Mode == TCollegaMode::ChoosePage || Mode == TCollegaMode::GoToPage ||
                               (Mode == TCollegaMode::ChooseWindowTarget && !StartObject);
    LabelTab->setText(namesFirstTab && !layout_.tabs.empty() ? "(" + FromUtf8(layout_.tabs.front().second) + ")"
                                                             : QString());
    // The first tab's name is a short hint that goes away after 0.9 seconds. The timer handle is
    // kept in a member so that done can end it when the window closes earlier.
    tabLabelTimer_ = CurrentClock().StartSingleShot(900, [this] { LabelTab->clear(); });

    const bool frames = ReadOptionString("previewframes") == "1";
    {
        // Without the block, restoring the box would run its toggled handler and write the option
        // just read.
        const QSignalBlocker b(CBframes);
        CBframes->setChecked(frames);
    }
    Preview->SetShowNested(frames);

    CBsfondo->setVisible(layout_.makesPages);
    const bool anchorOnly = Mode == TCollegaMode::ChooseAnchor;
    for (QWidget* w :
         {static_cast<QWidget*>(OKWListViewPag), static_cast<QWidget*>(EditPag), static_cast<QWidget*>(BCerca),
          static_cast<QWidget*>(LabelNum), static_cast<QWidget*>(BIndietro), static_cast<QWidget*>(BCoper),
          static_cast<QWidget*>(Bsumm), static_cast<QWidget*>(CurPage), static_cast<QWidget*>(CBframes)})
        w->setVisible(!anchorOnly);
    LabelChoose->setVisible(anchorOnly);
    PanelLinkAI->setVisible(layout_.linkText);
    LabelZipSel->setVisible(Mode != TCollegaMode::ChooseFile);
    const bool canDelete = DialogHost().CanDeleteObjects();
    BcestinaInternet->setVisible(canDelete);
    BCestinaFile->setVisible(canDelete);

    if (layout_.makesPages) LoadPageList();
    // startObject_ stays null in modes that take no start object, and SelectStartObject then just
    // loads the page list.
    if (layout_.takesStartObject) startObject_ = StartObject;

    ChoiceTabs->setCurrentIndex(layout_.activeTab);
    // Needed although the index was just set: the signal is blocked, and the index may not even
    // have changed since the last showing.
    TabChanged();
    BokNotChange->setVisible(layout_.notJumpButton && layout_.activeTab == ctPage);
    // Has to follow TabChanged, which would otherwise clear or replace the selection made here.
    if (Mode == TCollegaMode::PastePage && !PasteFile.empty()) ShowHypertextPage(PasteFile, PastePage, true);

    LabelNum->setText("(" + QString::number(OKWListViewPag->topLevelItemCount()) + ")");
    RefreshOk();
    if (ActiveTab() == ctOther && !layout_.pasteMode) PreviewAI->GoToCoverPage();
    if (Mode == TCollegaMode::ChooseAnchor || Mode == TCollegaMode::ChoosePage || Mode == TCollegaMode::GoToPage)
        EditPag->setFocus();
    // The start object is selected 0.6 seconds later and not within this call. The handle is kept
    // so that done can end the timer if the window is closed before that.
    startTimer_ = CurrentClock().StartSingleShot(600, [this] { SelectStartObject(); });
}

void TFCollega::SelectStartObject() {
    // Runs once per showing; a second call must not throw away what the user has selected since.
    if (startDone_) return;
    startDone_ = true;
    startTimer_.reset();
    TOKWset* main = DialogHost().MainHypertext();
    TOKWoggetto* object = startObject_;
    if (!object || !main) {
        LoadPageList();
    } else if (object->Kind() == testoHtml) {
        if (TabShown(ctPage)) SetActiveTab(ctPage);
        // Loading comes before selecting, because a reload builds the rows anew and would lose the
        // selection.
        LoadPageList();
        SelectPage(object->Index());
    } else if (object->Kind() == internetLink && LowerAZ(object->GetName()).rfind("ondix:", 0) == 0) {
        std::string file;
        bool self = false;
        std::int32_t page = -1;
        if (main->ParseHypertextLink(object->GetName(), file, self, page)) {
            // Any negative page becomes -1, the value ShowHypertextPage and UpdateOtherHypertext
            // take as no page named.
            if (page < 0) page = -1;
            if (self)
                ShowHypertextPage(DialogHost().FileName(), page, false);
            else if (TabShown(ctOther))
                ShowHypertextPage(file, page, false);
        }
    } else if (object->Kind() == internetLink) {
        if (TabShown(ctInternet)) SetActiveTab(ctInternet);
        if (OKWListViewInt->topLevelItemCount() == 0) OKWListViewInt->Reload();
        // A registered address is found by its id. A link made by ConfirmInternet is a separate,
        // unregistered object, so for it the row with the same shown text is looked for, and the
        // first match wins.
        if (object->Registered()) {
            OKWListViewInt->SelectObject(object->GetId());
        } else {
            const QString name = ShownText(main, object->GetName());  // as the list shows it
            for (int i = 0; i < OKWListViewInt->topLevelItemCount(); ++i)
                if (OKWListViewInt->topLevelItem(i)->text(0) == name) {
                    OKWListViewInt->setCurrentItem(OKWListViewInt->topLevelItem(i));
                    break;
                }
        }
        RefreshOk();
    } else if (object->Kind() == genLink) {
        if (TabShown(ctFile)) SetActiveTab(ctFile);
        OKWListViewZip->Reload();
        // Opens the archive page when it has files, otherwise the disk page. The row is selected
        // after the page switch, and UpdateFileOk then reads both.
        PageControlZip->setCurrentIndex(OKWListViewZip->topLevelItemCount() > 0 ? 1 : 0);
        OKWListViewZip->SelectObject(object->GetId());
        UpdateFileOk();
    }
    // Opens with a fresh mail address ready for editing. TabChanged leaves out its own new address
    // under the same condition, otherwise two would be added.
    if (StartTab == 3 && LinksAnything(Mode)) {
        RGkind->setCurrentIndex(int(TAddressKind::Mail));
        AddAddress(TAddressKind::Mail);
    }
}

void TFCollega::LoadPageList() {
    OKWListViewPag->SetLinkedOKWset(DialogHost().MainHypertext());
    {
        // A reload drops and refills the rows. With signals on, each change of selection would
        // clear the preview or build another; callers select a page afterwards and refresh the
        // preview then.
        const QSignalBlocker block(OKWListViewPag);
        OKWListViewPag->Reload();
        OKWListViewPag->sortItems(0, Qt::AscendingOrder);
    }
    LabelNum->setText("(" + QString::number(OKWListViewPag->topLevelItemCount()) + ")");
}

// ---- tabs ----------------------------------------------------------------------

TCollegaTab TFCollega::ActiveTab() const { return static_cast<TCollegaTab>(ChoiceTabs->currentIndex()); }

bool TFCollega::TabShown(TCollegaTab tab) const { return ChoiceTabs->isTabVisible(tab); }

QString TFCollega::TabCaption(TCollegaTab tab) const { return ChoiceTabs->tabText(tab); }

void TFCollega::SetActiveTab(TCollegaTab tab) {
    // Setting the current index again would send no signal, so a caller that needs the tab
    // refreshed has to do that itself.
    if (ChoiceTabs->currentIndex() == tab) return;
    ChoiceTabs->setCurrentIndex(tab);  // runs TabChanged
}

void TFCollega::MovePanels(TCollegaTab tab) {
    if (tab == ctPage || tab == ctCopyPage) {
        // Adding the panel to another tab's layout also gives it a new parent and takes it out of
        // the old tab. The test avoids doing so when it is already in place.
        if (PanelPag->parentWidget() != Tabs[tab]) Tabs[tab]->layout()->addWidget(PanelPag);
        LabelCopied->setVisible(tab == ctCopyPage);
    }
    if (tab == ctOther || tab == ctCopyOther) {
        if (PanelAI->parentWidget() != Tabs[tab]) Tabs[tab]->layout()->addWidget(PanelAI);
        LabelAI->setText(tab == ctOther ? QStringLiteral("...hypertext and page selected in list below")
                                        : QStringLiteral("...page copied from selected in list below"));
    }
}

void TFCollega::TabChanged() {
    const TCollegaTab tab = ActiveTab();
    CBsfondo->setEnabled(true);
    MovePanels(tab);
    // OK starts disabled on each tab and is enabled by the branch below once there is something to
    // confirm; a failure on the way leaves it off.
    SetOkEnabled(false);
    switch (tab) {
        case ctPage:
        case ctCopyPage:
            // An already filled list is kept, so switching between the two page tabs preserves the
            // selection.
            if (OKWListViewPag->topLevelItemCount() == 0) LoadPageList();
            EditPag->setFocus();
            RefreshOk();
            break;
        case ctOther:
        case ctCopyOther: {
            if (!otherLoaded_) {
                // The saved folder is set on the first visit of a showing, so returning to the
                // copy tab finds the folder the user left it in.
                otherLoaded_ = true;
                FileListAI->SetDirectory(ReadOptionString("LinkFromAI"));
            }
            EditFileAI->setFocus();
            if (tab == ctOther) {
                const std::string doc = DialogHost().FileName();
                // Links to another hypertext are built from the document's own path, so a document
                // without one is offered to be saved first. Answering yes closes this window;
                // answering no goes on without that path.
                if (IsUntitled(doc) &&
                    AskYesNo("To establish correct references you should save the hypertext.") == idYes) {
                    DialogHost().FileSaveAs();
                    done(QDialog::Rejected);
                    return;
                }
                // An untitled document has no folder: the drives are listed.
                const std::string folder = IsUntitled(DialogHost().FileName()) ? "" : FolderOf(DialogHost().FileName());
                FileListAI->SetDirectory(folder);
            }
            UpdateOtherHypertext(-1);
            break;
        }
        case ctInternet:
            if (OKWListViewInt->topLevelItemCount() == 0) OKWListViewInt->Reload();
            RefreshOk();
            // An empty address list gets a new entry to type into straight away. In the case left
            // out here SelectStartObject adds a mail address itself.
            if (!(StartTab == 3 && LinksAnything(Mode))) {
                if (OKWListViewInt->topLevelItemCount() == 0)
                    AddAddress(TAddressKind(RGkind->currentIndex()));
                else
                    OKWListViewInt->setFocus();
            }
            break;
        case ctFile:
            if (!diskLoaded_) {
                diskLoaded_ = true;
                RvFileListViewZip->SetDirectory(ReadOptionString("LinkFromDisk"));
            }
            if (OKWListViewZip->topLevelItemCount() == 0) OKWListViewZip->Reload();
            // A document with files in its archive opens on the archive page, one without on the
            // disk page.
            PageControlZip->setCurrentIndex(OKWListViewZip->topLevelItemCount() > 0 ? 1 : 0);
            EditZip->setFocus();
            UpdateFileOk();
            break;
        case ctTemplate:
            ModelliList->SetDirectory(TemplatesFolder());
            UpdateTemplate();
            EditMod->setFocus();
            break;
        case ctHtml:
            if (!htmlLoaded_) {
                htmlLoaded_ = true;
                HtmlFiles->SetDirectory(ReadOptionString("LinkFromH"));
            }
            UpdateHtmlPreview();
            EditHtml->setFocus();
            break;
        // An empty page has no source to take a background from.
        case ctEmpty: CBsfondo->setEnabled(false); break;
        default: break;
    }
    BokNotChange->setVisible(tab == ctPage);
    // There is nothing to select on this tab, so OK is available at once.
    if (tab == ctEmpty) SetOkEnabled(true);
}

void TFCollega::SetOkEnabled(bool enabled) {
    BOk->setEnabled(enabled);
    BokNotChange->setEnabled(enabled);
}

void TFCollega::RefreshOk() {
    // One place decides for each tab when OK may be pressed; the handlers call it after changing a
    // selection or a preview. Confirm checks the selection again and does not rely on the button.
    switch (ActiveTab()) {
        case ctPage:
        case ctCopyPage: {
            bool enabled = OKWListViewPag->GetSelectedId() >= 0;
            // Without a selection the preview must not go on showing a page that OK would not
            // take. The copy preview is left alone here.
            if (!enabled && !CopyPreviewShown()) Preview->Clear();
            // When an anchor is chosen the page does not matter, the number does: 0 and above
            // count, -1 means none picked.
            if (Mode == TCollegaMode::ChooseAnchor) enabled = EditAncor->Value() >= 0;
            SetOkEnabled(enabled);
            break;
        }
        case ctOther:
        // A link typed by hand can be confirmed even when no page is selected in the list.
        case ctCopyOther: SetOkEnabled(OKWListViewAI->GetSelectedId() >= 0 || linkTextEdited_); break;
        case ctInternet: SetOkEnabled(OKWListViewInt->GetSelectedObject() != nullptr); break;
        case ctFile: UpdateFileOk(); break;
        case ctTemplate: SetOkEnabled(!FileOfList(ModelliList).empty() && PreviewMod->MainPageNumber() >= 0); break;
        case ctHtml:
            // With the preview switched off no page has been imported, so the selected file alone
            // is enough; Confirm imports it then.
            SetOkEnabled(!FileOfList(HtmlFiles).empty() &&
                         (PreviewHtml->MainPageNumber() >= 0 || !CBpreview->isChecked()));
            break;
        case ctEmpty: SetOkEnabled(true); break;
        default: break;
    }
}

// ---- the page list and its preview ----------------------------------------------

void TFCollega::SelectPage(std::int32_t pageId) {
    {
        // Blocked so that the preview is built once, by the call below, and not a second time by
        // the selection handler.
        const QSignalBlocker block(OKWListViewPag);
        OKWListViewPag->SelectObject(pageId);
    }
    if (pageId != previewedPage_) PreviewPage(pageId);
    RefreshOk();
}

TOKWpage* TFCollega::EditedPage(std::int32_t pageId) const {
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    TOKWset* main = DialogHost().MainHypertext();
    // Page numbers mean something within one hypertext alone, so an editor that shows another one
    // cannot answer for this page.
    if (!editor || !main || editor->LinkedOKWset() != main) return nullptr;
    // The editor can show several pages at once, in frames. The first that shows this page and has
    // a body is taken; null means the stored page is up to date for a preview.
    for (TOKWpage* page : editor->GetShownPages())
        if (page && page->DocText && page->DocText->Index() == pageId && page->Body) return page;
    return nullptr;
}

void TFCollega::ForgetAnchorOfOtherPage(std::int32_t pageId) {
    // anchorPage_ is set when the anchor was clicked in the page preview. A number typed by hand
    // or given by the caller leaves it at -1 and survives a change of page.
    if (anchorPage_ < 0 || anchorPage_ == pageId) return;
    anchorPage_ = -1;
    blinkTimer_.reset();
    EditAncor->SetValue(-1);
    PaintAnchorBox(true);
}

void TFCollega::PreviewPage(std::int32_t pageId) {
    ForgetAnchorOfOtherPage(pageId);
    // Set before the preview is built, because ShowCopyPreview falls back to this page when
    // copying fails.
    previewedPage_ = pageId;
    // A page open in the editor may hold changes the hypertext does not have yet, so its current
    // state is copied. Any other page is shown directly from the hypertext.
    if (TOKWpage* edited = EditedPage(pageId)) {
        ShowCopyPreview(*edited);
        return;
    }
    HideCopyPreview();
    Preview->SetMainPageNumber(pageId);
}

bool TFCollega::CopyPreviewShown() const { return !PreviewTmp->isHidden(); }

void TFCollega::HideCopyPreview() {
    LabelUpdated->hide();
    PreviewTmp->hide();
    // The preview lets go of its page before NewDocument destroys it; the other way round it would
    // point to a page that is gone.
    PreviewTmp->Clear();
    OKWsetTmp->NewDocument();
    Preview->show();
}

// The edited page's unsaved state is copied into a page of the dialog's own
// hypertext: the open hypertext gets no page for a preview.
void TFCollega::ShowCopyPreview(TOKWpage& edited) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LabelUpdated->show();
    TOKWboxView* box = edited.Body;
    TMemoryStream selection;
    // The copy below works by selecting everything in the user's own editor, so the selection is
    // saved here and put back at the end.
    box->SaveSelection(selection);
    try {
        TMemoryStream text, background;
        box->SelectAll();
        box->SaveBackground(background);
        CopyToStream(*box, text, cmOutside);
        box->ClearSelectionAndRepaint();
        // The old copy is cleared from the preview before the scratch hypertext is emptied for the
        // new one.
        PreviewTmp->Clear();
        // The copy holds the edited page's bytes: it reads them in the code
        // page of the hypertext they come from.
        if (TOKWset* source = edited.Hypertext())
            OKWsetTmp->NewDocumentFor(*source);
        else
            OKWsetTmp->NewDocument();
        TOKWtesto* page = MakePage(*OKWsetTmp);
        if (!page) throw std::runtime_error("no page");
        Preview->hide();
        PreviewTmp->show();
        PreviewTmp->SetMainPageNumber(page->Index());
        // An empty page has nothing to paste, and its preview stays empty.
        if (text.Size() > 0) {
            TOKWboxView* target = PreviewTmp->GetMainPageBox();
            if (!target) throw std::runtime_error("no box");
            // Pasting needs a writable view. It is made read-only again below, or in the handler
            // if something throws in between.
            PreviewTmp->SetReadOnly(false);
            text.Seek(0, SeekOrigin::Begin);
            PasteFromStream(*target, text, std::string(), false);
            background.Seek(0, SeekOrigin::Begin);
            target->LoadBackground(background);
            target->ClearSelectionAndRepaint();
            PreviewTmp->SetReadOnly(true);
        }
    } catch (...) {
        PreviewTmp->SetReadOnly(true);
        HideCopyPreview();
        // When the copy fails, the page as stored in the hypertext is shown, which is better than
        // no preview. previewedPage_ is already this page.
        Preview->SetMainPageNumber(previewedPage_);
    }
    selection.Seek(0, SeekOrigin::Begin);
    // Reached after success and after a failure alike, since the handler above does not rethrow.
    // Otherwise the user's selection and the wait cursor would stay changed.
    box->RestoreSelection(selection);
    QApplication::restoreOverrideCursor();
}

void TFCollega::PreviewDoLink(TOKWoggetto* object) {
    if (IsAnchor(object)) {
        TakeAnchor(object->Rec().Get<rec::small::Reference>());
        // Remembers where the anchor belongs, so that moving to another page forgets the number:
        // an anchor means nothing on a different page.
        anchorPage_ = previewedPage_;
        return;
    }
    if (!object || object->Kind() != testoHtml || Mode == TCollegaMode::ChooseAnchor) return;
    const std::int32_t id = object->Index();
    ForgetAnchorOfOtherPage(id);
    {
        const QSignalBlocker block(OKWListViewPag);
        OKWListViewPag->SelectObject(id);
    }
    // Set directly and not through PreviewPage, which would load the page again. The list row was
    // selected with its signal blocked for the same reason.
    previewedPage_ = id;
    RefreshOk();
}

// Red marks that no anchor is chosen.
void TFCollega::PaintAnchorBox(bool red) { EditAncor->setStyleSheet(red ? QStringLiteral("color: red;") : QString()); }

void TFCollega::TakeAnchor(std::int32_t number) {
    EditAncor->SetValue(number);
    EditAncor->setStyleSheet("color: palette(window-text); background-color: palette(button);");
    // The box flashes to show that the click was taken: it starts in the button colour, turns to
    // the base colour after 200 ms, back after 400 ms and stays in the base colour from 600 ms on.
    // Another click starts the count again.
    blinkCount_ = 0;
    blinkTimer_ = CurrentClock().StartPeriodic(200, [this] {
        ++blinkCount_;
        if (blinkCount_ >= 3) {
            blinkTimer_.reset();
            EditAncor->setStyleSheet("background-color: palette(base);");
            return;
        }
        EditAncor->setStyleSheet(blinkCount_ % 2 ? QStringLiteral("background-color: palette(base);")
                                                 : QStringLiteral("background-color: palette(button);"));
    });
    // In the mode that chooses an anchor this is what enables OK, now that the number is 0 or
    // more.
    RefreshOk();
}

void TFCollega::NextSlide(TOKWCustomFrameSet* preview) {
    // The copy preview shows a copy of an open hypertext's page: its slide
    // is the one that page names.
    const bool copy = preview == PreviewTmp;
    // The scratch hypertext holds a single copied page and cannot resolve page numbers, so the
    // original page in the open hypertext is looked up for it.
    TOKWset* set = copy ? DialogHost().MainHypertext() : preview->LinkedOKWset();
    const std::int32_t shown = copy ? previewedPage_ : preview->MainPageNumber();
    const TOKWoggetto* page = set && shown >= 0 ? set->GetObjectAt(testoHtml, shown) : nullptr;
    if (!page || page->IsFree()) return;
    const std::int32_t next = page->Rec().Get<rec::page::SlidePage>();
    // The record holds an id, of which IdIndex gives the position in the table. -1 means no next
    // slide, and one that leads to no object is ignored.
    if (next == -1 || !set->GetObjectAt(testoHtml, IdIndex(next))) return;
    SelectPage(IdIndex(next));
}

void TFCollega::SearchPages() {
    SelectNextListItem(*OKWListViewPag, EditPag->text());
    const std::int32_t id = OKWListViewPag->GetSelectedId();
    // If the selection handler has already previewed the page found, previewedPage_ equals id and
    // the work is not done twice.
    if (id >= 0 && id != previewedPage_) PreviewPage(id);
    RefreshOk();
}

// ---- other hypertexts ---------------------------------------------------------

std::string TFCollega::FileOfList(TRvFileListView* list) const {
    std::string path;
    // The path stays empty when no item is current, and callers take an empty path as no file
    // chosen.
    if (QTreeWidgetItem* item = list->currentItem()) list->GetItemFile(item, path);
    return path;
}

void TFCollega::SearchFileList(TRvFileListView* list, QLineEdit* edit) {
    const std::string text = ToFileName(edit->text());
    // Splits at the last slash of either kind: "/docs/man" gives the folder "/docs/" and the name
    // "man". Text without a slash is looked for in the folder already shown.
    const std::size_t slash = text.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (!folder.empty() && folder != list->Directory()) list->SetDirectory(folder);
    {
        // Blocked so that the update for this list runs once, below, even when the search ends on
        // the row that was selected before.
        const QSignalBlocker block(list);
        SelectNextListItem(*list, FromFileName(name));
    }
    if (list == FileListAI)
        UpdateOtherHypertext(-1);
    else if (list == ModelliList)
        UpdateTemplate();
    else if (list == HtmlFiles)
        UpdateHtmlPreview();
    else
        UpdateFileOk();
}

void TFCollega::SearchOtherPages() {
    SelectNextListItem(*OKWListViewAI, EditAI->text());
    const std::int32_t id = OKWListViewAI->GetSelectedId();
    // Moves the preview by hand, for the case that the found page was already selected and no
    // signal came.
    if (id >= 0) PreviewAI->SetMainPageNumber(id);
    UpdateOtherHypertext(-1);
}

void TFCollega::UpdateOtherHypertext(std::int32_t page) {
    std::string file = FileOfList(FileListAI);
    if (!file.empty()) {
        const QSignalBlocker block(EditFileAI);
        EditFileAI->setText(FromFileName(file));
    }
    // Decides whether the file can be the target of a link to another hypertext; it is compared
    // with the open document's own file.
    const bool valid = IsOtherHypertext(file, DialogHost().FileName());
    if (valid) {
        // The file is loaded when it differs from the one held, so picking another page of the
        // same hypertext is quick. After a failed load otherFile_ is empty, and the next update
        // tries again.
        if (file != otherFile_) {
            PreviewAI->Clear();
            OKWsetAI->NewDocument();
            otherFile_ = OKWsetAI->LoadFromFile(file) ? file : std::string();
            {
                const QSignalBlocker block(OKWListViewAI);
                OKWListViewAI->Reload();
                OKWListViewAI->sortItems(0, Qt::AscendingOrder);
            }
            // With no page asked for, a newly loaded hypertext opens on its cover page, and the
            // list follows the preview.
            if (page == -1) {
                const std::int32_t cover = PreviewAI->GoToCoverPage();
                const QSignalBlocker block(OKWListViewAI);
                OKWListViewAI->SelectObject(cover);
            }
        }
        if (page != -1) {
            {
                const QSignalBlocker block(OKWListViewAI);
                OKWListViewAI->SelectObject(page);
            }
            PreviewAI->SetMainPageNumber(page);
        }
        // The link, as the document will hold it.
        ElinkAI->setText(FromFileName(BuildHypertextLink()));
    } else {
        // The same order as when loading: first the preview, then the hypertext, then the list, so
        // no view refers to pages already destroyed.
        PreviewAI->Clear();
        OKWsetAI->NewDocument();
        otherFile_.clear();
        const QSignalBlocker block(OKWListViewAI);
        OKWListViewAI->Reload();
    }
    for (QWidget* w : {static_cast<QWidget*>(OKWListViewAI), static_cast<QWidget*>(EditAI),
                       static_cast<QWidget*>(BCercaAI), static_cast<QWidget*>(PreviewAI)})
        w->setEnabled(valid);
    SetOkEnabled(valid || linkTextEdited_);
    // Cleared last, since setText above has set it through textChanged. From here on it stands for
    // typing by the user again.
    linkTextEdited_ = false;
}

std::string TFCollega::BuildHypertextLink() const {
    std::string file = FileOfList(FileListAI);
    // The loaded file serves when the list has no current file, for instance after the user moved
    // to another folder.
    if (file.empty()) file = otherFile_;
    const std::int32_t page = OKWListViewAI->GetSelectedId();
    // Without a selected page the link names page 0.
    return BuildHypertextLinkText(DialogHost().FileName(), file, page < 0 ? 0 : page);
}

void TFCollega::ShowHypertextPage(const std::string& file, std::int32_t page, bool copy) {
    const std::string doc = DialogHost().FileName();
    // The open document is not loaded a second time as another hypertext: its pages are on the
    // page tab. The comparison ignores the case of the letters A to Z.
    if (!IsUntitled(doc) && LowerAZ(file) == LowerAZ(doc)) {
        SetActiveTab(copy ? ctCopyPage : ctPage);
        // Done here too because Shown calls this with the tab signal blocked, and TabChanged then
        // does not move the panel.
        MovePanels(ActiveTab());
        LoadPageList();
        TOKWset* main = DialogHost().MainHypertext();
        // A link that names no page means the cover page.
        if (page < 0 && main) page = main->GetCoverPage();
        SelectPage(page);
        return;
    }
    PanelLinkAI->hide();
    ChoiceTabs->setTabText(ctOther, FromUtf8(TabCaptionIndent) + QStringLiteral("Other hypertext page"));
    ChoiceTabs->setTabText(ctCopyOther,
                           FromUtf8(TabCaptionIndent) + QStringLiteral("New page by copying from other hypertext"));
    SetActiveTab(copy ? ctCopyOther : ctOther);
    MovePanels(ActiveTab());
    EditFileAI->setText(FromFileName(file));
    const std::string folder = FolderOf(file);
    if (!folder.empty() && folder != FileListAI->Directory()) FileListAI->SetDirectory(folder);
    {
        const QSignalBlocker block(FileListAI);
        // Cleared first, so that a file missing from the folder leaves no item current. The old
        // one would otherwise be taken for the file asked for.
        FileListAI->setCurrentItem(nullptr);
        const std::string name = file.substr(folder.size());
        if (QTreeWidgetItem* item = FileListAI->FindCaption(FromFileName(name))) FileListAI->setCurrentItem(item);
    }
    // A page of -1 shows the cover of a newly loaded file, any other number selects that page.
    UpdateOtherHypertext(page);
}

// ---- Internet addresses -----------------------------------------------------------

void TFCollega::AddAddress(TAddressKind kind) {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    std::unique_ptr<TOKWoggetto> link = main->NewLinkObject(AddressPrefix(kind));
    if (!link) return;
    link->Register(-1);
    // If no slot could be had, the unique_ptr destroys the link and the list is not touched.
    if (!link->Registered()) return;
    TOKWoggetto* added = link.release();
    OKWListViewInt->Reload();
    OKWListViewInt->SelectObject(added->GetId());
    // The new entry holds just the prefix of its kind, so its caption is opened for typing at
    // once.
    if (QTreeWidgetItem* item = OKWListViewInt->currentItem()) OKWListViewInt->editItem(item, 0);
    RefreshOk();
}

void TFCollega::AddressEdited() {
    TOKWoggetto* object = OKWListViewInt->GetSelectedObject();
    // Goes by the kind chosen in the combo box, not by the address itself, so with another kind
    // set the text stays as typed.
    if (object && RGkind->currentIndex() == int(TAddressKind::Mail)) {
        const std::string name = object->GetName();
        const std::string mail = MailAddressName(name);
        if (mail != name) {
            object->SetName(mail);
            // The id is kept across the reload, which builds the rows anew, and the same address
            // is then selected again.
            const std::int32_t id = object->GetId();
            OKWListViewInt->Reload();
            OKWListViewInt->SelectObject(id);
        }
    }
    RefreshOk();
}

// ---- included files -------------------------------------------------------------------

void TFCollega::UpdateFileOk() {
    const bool archive = PageControlZip->currentIndex() == 1;
    TOKWoggetto* selected = archive ? OKWListViewZip->GetSelectedObject() : nullptr;
    CBnoask->setEnabled(!archive || selected);
    if (archive && selected) {
        // setChecked would otherwise run the toggled handler, which writes the state into the
        // file's record.
        const QSignalBlocker block(CBnoask);
        CBnoask->setChecked(selected->Rec().Byte(84) == 1);
    }
    // The signals of these lists also arrive while another tab is open, whose OK button is not
    // theirs to change.
    if (ActiveTab() != ctFile) return;
    SetOkEnabled(archive ? selected != nullptr : !FileOfList(RvFileListViewZip).empty());
}

void TFCollega::AddFileFromDisk() {
    TOKWset* main = DialogHost().MainHypertext();
    const std::string path = FileOfList(RvFileListViewZip);
    if (!main || path.empty()) return;
    TOKWoggetto* object = main->AddFileObject(path, nullptr);
    if (!object) return;
    // Remembered so that the file can be taken out of the archive again if the window is
    // cancelled; see HandOverAddedFiles.
    AddedFiles.push_back(object->GetId());
    // A file from disk is confirmed before it runs unless the user says so
    // for that file on the archive tab.
    object->Rec().SetByte(84, 0);
    OKWListViewZip->Reload();
    // ConfirmFile reads the choice from the archive list, so the new file has to be selected
    // there.
    OKWListViewZip->SelectObject(object->GetId());
}

void TFCollega::BrowseFile() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    TRvOpenDialog dialog;
    dialog.Filter = FileFilter;
    dialog.Options = Opt(ofHideReadOnly) | Opt(ofFileMustExist);
    const std::string doc = DialogHost().FileName();
    dialog.InitialDir = IsUntitled(doc) ? std::string() : FolderOf(doc);
    dialog.OwnerControl = this;
    if (!dialog.Execute()) return;
    TOKWoggetto* object = main->AddFileObject(dialog.FileName, nullptr);
    if (!object) return;
    AddedFiles.push_back(object->GetId());
    object->Rec().SetByte(84, 0);
    ChosenObject = object;
    if (OnLink) OnLink(this, object);
    JumpNow = false;
    // The base class is asked to close directly, so the steps of this class's own done do not run
    // and the added files have to be handed over here.
    HandOverAddedFiles(QDialog::Accepted);
    TKeptDialog::done(QDialog::Accepted);
}

// ---- templates and HTML ---------------------------------------------------------------

void TFCollega::UpdateTemplate() {
    // A template is always preselected if there is one, so the tab opens with a preview. Signals
    // are blocked because the rest of this method does the update.
    if (!ModelliList->currentItem() && ModelliList->topLevelItemCount() > 0) {
        const QSignalBlocker block(ModelliList);
        ModelliList->setCurrentItem(ModelliList->topLevelItem(0));
    }
    const std::string file = FileOfList(ModelliList);
    if (!file.empty()) {
        const QSignalBlocker block(EditMod);
        EditMod->setText(FromFileName(file));
    }
    if (!IsHypertextFile(file)) {
        PreviewMod->Clear();
        OKWsetMod->NewDocument();
        templateFile_.clear();
        PreviewMod->update();
    } else if (file != templateFile_) {
        PreviewMod->Clear();
        OKWsetMod->NewDocument();
        templateFile_ = OKWsetMod->LoadFromFile(file) ? file : std::string();
        if (!templateFile_.empty()) PreviewMod->GoToCoverPage();
    }
    RefreshOk();
}

void TFCollega::UpdateHtmlPreview() {
    const std::string file = FileOfList(HtmlFiles);
    if (!file.empty()) {
        {
            const QSignalBlocker block(EditHtml);
            EditHtml->setText(FromFileName(file));
        }
        std::string marker;
        // A page exported from a hypertext carries a marker naming its source. When the source
        // file can be told from it, the label and the button offer to copy from there instead.
        TOKWtoHtml::ReadPageMarker(file, htmlSourcePage_, marker);
        htmlSourceFile_ = MarkerSourceFile(file, marker);
        if (!htmlSourceFile_.empty()) {
            const std::string name = htmlSourceFile_.substr(FolderOf(htmlSourceFile_).size());
            LabelHtmlSource->setText(
                FromFileName("This Html page comes from the hypertext  \"" + name + "\" " +
                             "TAVORA suggests you to copy the page directly from the hypertext: press " +
                             "\"From hypertext\" to do this."));
        }
        LabelHtmlSource->setVisible(!htmlSourceFile_.empty());
        BHyp->setVisible(!htmlSourceFile_.empty());
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) {
            PreviewHtml->Clear();
            StartHtmlScratch();
            if (CBpreview->isChecked()) {
                // A preview follows each click in the list: it asks nothing
                // and names nothing it left out; OK does.
                OKWtoHtml->OnExpProgress = nullptr;
                // ImpPreview selects the quicker import for the preview. It is reset below so that
                // the import made by OK is a full one.
                OKWtoHtml->ImpPreview = CBfast->isChecked();
                OKWtoHtml->QuietImport = true;
                // Permissions given for files outside the page's folder do not carry over from one
                // file to the next.
                OKWtoHtml->AllowedFolders.clear();
                const std::int32_t page = OKWtoHtml->ImportHtmlFiles({file});
                if (page >= 0) PreviewHtml->SetMainPageNumber(page);
            }
            OKWtoHtml->ImpPreview = false;
            OKWtoHtml->QuietImport = false;
        }
    } else {
        LabelHtmlSource->hide();
        BHyp->hide();
    }
    RefreshOk();
}

void TFCollega::FromHypertextClick() {
    // Works on a copy: the search may write to it, and htmlSourceFile_ changes only when the user
    // picked a file.
    std::string file = htmlSourceFile_;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        const TFileSearchRunner& run = FileSearchRunner();
        if (run && run(TFileSearchMode::Hypertexts, "File not found. Search for file:", file, this))
            htmlSourceFile_ = file;
    }
    ShowHypertextPage(htmlSourceFile_, htmlSourcePage_, true);
}

// ---- confirming --------------------------------------------------------------------

bool TFCollega::SearchFocusedBox() {
    // Returns true when the keyboard focus was in one of the search boxes and its search was run,
    // found or not. Callers then take the key or click as used up.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (focus == EditPag)
        SearchPages();
    else if (focus == EditFileAI)
        SearchFileList(FileListAI, EditFileAI);
    else if (focus == EditAI)
        SearchOtherPages();
    else if (focus == EditFileZip)
        SearchFileList(RvFileListViewZip, EditFileZip);
    else if (focus == EditZip) {
        SelectNextListItem(*OKWListViewZip, EditZip->text());
        UpdateFileOk();
    } else if (focus == EditMod)
        SearchFileList(ModelliList, EditMod);
    else if (focus == EditHtml)
        SearchFileList(HtmlFiles, EditHtml);
    else
        return false;
    return true;
}

void TFCollega::BOkClick() {
    // Tells done to keep a file name being edited in one of the file lists; on other ways of
    // closing the edit is ended without this.
    closedByOk_ = true;
    Confirm(true);
}

void TFCollega::BokNotChangeClick() { Confirm(false); }

void TFCollega::BCancelClick() {
    // The caller reads ChosenObject after the window closes, so cancelling has to leave nothing in
    // it.
    ChosenObject = nullptr;
    done(QDialog::Rejected);
}

// Hands the ownership to the caller and leaves the member empty. The result is null when the link
// already belongs to a page text or no link was made.
std::unique_ptr<TOKWoggetto> TFCollega::TakeLinkObject() { return std::move(linkObject_); }

void TFCollega::Confirm(bool jump) {
    // Enter in a search box can arrive here by way of the default button; it searches and leaves
    // the window open.
    if (SearchFocusedBox()) return;
    JumpNow = jump;
    bool close = true;
    const TCollegaTab tab = ActiveTab();
    switch (tab) {
        case ctPage: {
            // Jumping to the page makes sense when a link was just made to it. In the other modes
            // the caller uses the chosen page itself.
            if (Mode != TCollegaMode::LinkSelection && Mode != TCollegaMode::NewPage) JumpNow = false;
            TOKWoggetto* page = OKWListViewPag->GetSelectedObject();
            if (!page) return;
            ChosenObject = page;
            // The handler runs before the editor moves, while the page that receives the link is
            // still shown.
            if (OnLink) OnLink(this, page);
            TOKWCustomFrameSet* editor = DialogHost().Editor();
            if (JumpNow && editor) editor->SetMainPageNumber(page->Index());
            break;
        }
        case ctOther: close = ConfirmOther(); break;
        case ctInternet: close = ConfirmInternet(); break;
        case ctFile: close = ConfirmFile(); break;
        default: close = ConfirmPageMaking(tab); break;
    }
    // A false result means nothing was confirmed, and the window stays open with the selection as
    // it is.
    if (close) done(QDialog::Accepted);
}

// A link object the link handler put into a page text belongs to that text.
static void KeepUnlessOwned(std::unique_ptr<TOKWoggetto>& link) {
    // The text will delete the object, so the unique_ptr gives it up without deleting. Keeping it
    // would delete the link twice.
    if (link && link->OwnerText) (void)link.release();
}

bool TFCollega::ConfirmOther() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return false;
    // A link is document text: the file names it holds go into the
    // document's code page.
    QString shown = ElinkAI->text();
    // An emptied box falls back to the link built from the current file and page.
    if (shown.isEmpty()) shown = FromFileName(BuildHypertextLink());
    const std::string text = DocumentBytes(DialogHost().MainHypertext(), shown);
    linkObject_ = main->NewLinkObject(text);
    if (!linkObject_) return false;
    if (TOKWtesto* page = DialogHost().CurrentPageText()) linkObject_->IsContainedIn(page);
    // Still valid after the pointer below is released, because the object then lives on in the
    // page text.
    ChosenObject = linkObject_.get();
    if (OnLink) OnLink(this, linkObject_.get());
    KeepUnlessOwned(linkObject_);
    return true;
}

bool TFCollega::ConfirmInternet() {
    TOKWset* main = DialogHost().MainHypertext();
    TOKWoggetto* selected = OKWListViewInt->GetSelectedObject();
    if (!main || !selected) return false;
    // A new link is made with the same text, so the entry in the address list stays where it is
    // and is not itself put into a page.
    linkObject_ = main->NewLinkObject(selected->GetName());
    if (!linkObject_) return false;
    ChosenObject = linkObject_.get();
    if (OnLink) OnLink(this, linkObject_.get());
    KeepUnlessOwned(linkObject_);
    return true;
}

bool TFCollega::ConfirmFile() {
    // A file from disk is first added to the archive and selected there, so both pages of the tab
    // end in the same lookup.
    if (PageControlZip->currentIndex() == 0) AddFileFromDisk();
    TOKWoggetto* file = OKWListViewZip->GetSelectedObject();
    if (!file) return false;
    ChosenObject = file;
    if (OnLink) OnLink(this, file);
    return true;
}

void TFCollega::StartHtmlScratch() {
    // The page is read into the dialog's own hypertext and copied from there
    // into the open one: it is read in the open one's code page.
    if (TOKWset* main = DialogHost().MainHypertext())
        OKWsetHtml->NewDocumentFor(*main);
    else
        OKWsetHtml->NewDocument();
}

void TFCollega::NewEmptyPage() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    TOKWtesto* page = MakePage(*main);
    if (!page) return;
    // Marks the document changed before the handler and the editor see the new page.
    main->Modified = true;
    // The link goes into the page still shown; the editor moves to the new page afterwards.
    // ConfirmPageMaking counts on finding the new page's box as the main one when this returns.
    if (OnLink) OnLink(this, page);
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) editor->SetMainPageNumber(page->Index());
}

bool TFCollega::CopyPreviewOf(TOKWCustomFrameSet* source, bool forPrint, std::string& text, std::string& background) {
    TOKWboxView* box = source->GetMainPageBox();
    if (!box) return false;
    TMemoryStream t, b;
    box->SelectAll();
    // The background is saved separately, since the caller may leave it out when pasting.
    box->SaveBackground(b);
    CopyToStream(*box, t, forPrint ? cmPrint : cmOutside);
    box->ClearSelectionAndRepaint();
    // Plain byte strings are returned so that the copy stays valid when the preview or the editor
    // changes afterwards.
    text = t.Bytes();
    background = b.Bytes();
    return true;
}

bool TFCollega::ConfirmPageMaking(TCollegaTab tab) {
    const bool paste = layout_.pasteMode;
    if (tab == ctEmpty) {
        // Pasting an empty page into an existing one changes nothing, so the window just closes.
        if (!paste) NewEmptyPage();
        return true;
    }
    TOKWCustomFrameSet* source = nullptr;
    bool forPrint = false;
    switch (tab) {
        case ctCopyPage:
            // The copy preview lives in the dialog's own hypertext: its copy
            // carries its styles and pictures.
            source = CopyPreviewShown() ? PreviewTmp : Preview;
            // Preview shows the open hypertext itself and is copied with cmPrint; pages from the
            // scratch hypertexts are copied with cmOutside.
            forPrint = source == Preview;
            break;
        case ctCopyOther: source = PreviewAI; break;
        case ctTemplate: source = PreviewMod; break;
        case ctHtml: {
            const std::string file = FileOfList(HtmlFiles);
            // The notice is shown once and then remembered in the options.
            if (ReadOptionString("impHTML") != "1") {
                ShowInfo(HtmlImportWarning);
                WriteOptionString("impHTML", "1");
            }
            // The page is read again for the copy, as the Import window reads
            // it: the question about files outside its folder first (Cancel
            // leaves the window open and makes nothing), and what it then
            // leaves out is named once, here; the preview named nothing.
            if (!file.empty() && !OKWtoHtml->AskToAllowFilesOutside({file})) return false;
            OKWtoHtml->OnExpProgress = nullptr;
            OKWtoHtml->ImpPreview = false;
            OKWtoHtml->QuietImport = false;
            // The preview's page may be a quick import or belong to an earlier file, so it is
            // dropped and the file is read afresh.
            PreviewHtml->Clear();
            StartHtmlScratch();
            const std::int32_t page = file.empty() ? -1 : OKWtoHtml->ImportHtmlFiles({file});
            OKWtoHtml->AllowedFolders.clear();
            if (page >= 0) PreviewHtml->SetMainPageNumber(page);
            source = PreviewHtml;
            break;
        }
        default: return true;
    }
    std::string text, background;
    // The other tabs need a page to copy and keep the window open without one. An HTML file that
    // gave no page goes on, and the new page stays empty.
    if (tab != ctHtml && source->MainPageNumber() < 0) return false;
    // The copy is taken before NewEmptyPage, which adds a page to the open hypertext and moves the
    // editor.
    if (source->MainPageNumber() >= 0) CopyPreviewOf(source, forPrint, text, background);
    if (!paste) NewEmptyPage();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    // Pasting goes to the box the user was working in, a new page is filled through its main box.
    TOKWboxView* box = editor ? (paste ? editor->GetActiveBox() : editor->GetMainPageBox()) : nullptr;
    if (box) {
        if (!text.empty()) {
            // The page is text of the hypertext it comes from: converted
            // into this one's code page, and the user told what it lost.
            TMemoryStream stream(text);
            const int from = source->LinkedOKWset() ? TextCodePageOf(source->LinkedOKWset()) : SameCodePage;
            const TPasteResult pasted = PasteFromStream(*box, stream, "Copy page from existing page", false, from);
            if (pasted.Unmapped > 0) ShowWarning(UnmappedPasteMessage(pasted.Unmapped, box->TextCodePage()));
        }
        // A new page takes over the background in any case. When pasting into an existing page it
        // would replace that page's own, so there the check box decides.
        if (!background.empty() && (!paste || CBsfondo->isChecked())) {
            TMemoryStream stream(background);
            box->LoadBackground(stream);
        }
        if (!paste) box->FocusAtStart();
        DialogHost().SetModified(true);
    }
    return true;
}

// ---- keys and closing ---------------------------------------------------------------

TOKWCustomFrameSet* TFCollega::VisiblePreview() const {
    // Null for the tabs without a preview; the copy key then does nothing.
    switch (ActiveTab()) {
        case ctPage:
        case ctCopyPage: return CopyPreviewShown() ? PreviewTmp : Preview;
        case ctOther:
        case ctCopyOther: return PreviewAI;
        case ctTemplate: return PreviewMod;
        case ctHtml: return PreviewHtml;
        default: return nullptr;
    }
}

void TFCollega::keyPressEvent(QKeyEvent* event) {
    // Other modifiers, such as the one set for keys of the number pad, are masked out so that they
    // do not spoil the comparisons below.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int key = event->key();
    if (mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        try {
            // An exception must not travel through Qt's event handling, so a failed copy ends
            // quietly here.
            if (TOKWCustomFrameSet* p = VisiblePreview()) p->CopyToClipboard();
        } catch (...) {
        }
        return;
    }
    if (mods == Qt::NoModifier && key == Qt::Key_F1) {
        DialogHost().ShowDialogHelp(this);
        return;
    }
    if (mods == Qt::NoModifier && (key == Qt::Key_F3 || key == Qt::Key_F5)) {
        try {
            // F3 and F5 repeat the search of the box with the focus. With the focus elsewhere they
            // use the main search box of the open tab, which gives a way to step on from the list.
            if (!SearchFocusedBox()) switch (ActiveTab()) {
                    case ctPage:
                    case ctCopyPage: SearchPages(); break;
                    case ctOther:
                    case ctCopyOther: SearchOtherPages(); break;
                    case ctFile: SearchFileList(RvFileListViewZip, EditFileZip); break;
                    case ctTemplate: SearchFileList(ModelliList, EditMod); break;
                    case ctHtml: SearchFileList(HtmlFiles, EditHtml); break;
                    default: break;
                }
        } catch (...) {
        }
        return;
    }
    // Enter in a search box searches (the Ok button may be disabled then).
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SearchFocusedBox()) return;
    TKeptDialog::keyPressEvent(event);
}

void TFCollega::StoreFolders() {
    // A list not visited in this showing has not been given its folder yet, and storing it would
    // overwrite the saved one.
    if (diskLoaded_) WriteOptionString("LinkFromDisk", RvFileListViewZip->Directory());
    if (otherLoaded_) WriteOptionString("LinkFromAI", FileListAI->Directory());
    if (htmlLoaded_) WriteOptionString("LinkFromH", HtmlFiles->Directory());
}

void TFCollega::HandOverAddedFiles(int result) {
    // Cancelled: the files added meanwhile go, unless something uses them.
    // Confirmed from within another window: they go if that one is
    // cancelled.
    if (AddedFiles.empty()) return;
    // The ids are copied because AddedFiles is emptied below while this may run much later. The
    // open hypertext is looked up when it runs and may be gone by then.
    const auto release = [files = AddedFiles] {
        if (TOKWset* main = DialogHost().MainHypertext()) ReleaseFilesLeftUnused(*main, files);
    };
    auto* opener = qobject_cast<TKeptDialog*>(parentWidget() ? parentWidget()->window() : nullptr);
    if (result != QDialog::Accepted)
        release();
    else if (opener && opener != this)
        opener->TakeBackOnCancel(release);
    AddedFiles.clear();
}

void TFCollega::done(int result) {
    // A caption being edited ends first; the window stays open.
    bool editing = false;
    for (TOKWListView* l : {OKWListViewPag, OKWListViewAI, OKWListViewInt, OKWListViewZip}) {
        // An edit is recognised by the list that reported its start, or by a line edit still
        // visible inside a list.
        bool open = l == editingList_;
        for (QLineEdit* editor : l->viewport()->findChildren<QLineEdit*>()) open = open || editor->isVisible();
        if (!open) continue;
        editing = true;
        editingList_ = nullptr;
        l->StopEditing(true);
    }
    for (TRvFileListView* l : {FileListAI, RvFileListViewZip, ModelliList, HtmlFiles})
        if (l->CaptionEditor()) {
            editing = true;
            l->EndEdit(closedByOk_);
        }
    if (editing) {
        // The flag belongs to the click that ended the edit, so the next attempt to close starts
        // without it.
        closedByOk_ = false;
        return;
    }
    // Comes after the check for open edits, since closing may still be refused up to there, and it
    // must happen once.
    HandOverAddedFiles(result);
    // A timer left running would act on a window already closed, such as selecting a start object
    // that is about to be forgotten.
    startTimer_.reset();
    blinkTimer_.reset();
    tabLabelTimer_.reset();
    // StartObject and Anchor are settings for one showing. Resetting them keeps the next caller
    // from inheriting them.
    StartObject = nullptr;
    startObject_ = nullptr;
    Anchor = -1;
    StoreFolders();
    // The previews are cleared first, then the hypertexts behind them are emptied, so no preview
    // refers to a destroyed page.
    for (TOKWCustomFrameSet* p : {PreviewAI, PreviewMod, PreviewHtml, PreviewTmp, Preview}) p->Clear();
    OKWsetAI->NewDocument();
    OKWsetMod->NewDocument();
    OKWsetHtml->NewDocument();
    OKWsetTmp->NewDocument();
    // The names must go together with the contents. Otherwise the next showing would take the file
    // for loaded and show an empty hypertext.
    otherFile_.clear();
    templateFile_.clear();
    PreviewTmp->hide();
    Preview->show();
    for (TOKWListView* l : {OKWListViewPag, OKWListViewAI, OKWListViewInt, OKWListViewZip}) {
        // Emptying a list changes its selection, and the handlers would then update previews and
        // buttons of a window that is closing.
        const QSignalBlocker block(l);
        l->clear();
    }
    TKeptDialog::done(result);
}

}  // namespace tavora
