/*
 * Edits a page's frame layout on a private copy and writes it back only when OK is pressed.
 * Layouts travel as byte streams: the editor's page, a template file or another page is read into
 * a stream, and LoadIntoCopy puts it into InsiemeCorniciFrame, whose frame records the property
 * controls then change directly. The layout copy and the template preview stand on the private
 * hypertext OKWsetMod, while the page lists and page previews use the main one. Code that rebuilds
 * the copy must drop SelectedFrame, which may point to a deleted frame, before the controls are
 * refreshed.
 */
#include "dialogs/widgets/u3propCornF.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QButtonGroup>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWpageLayoutUndo.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "editor/uOKWframeLayout.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uDataFolders.h"
#include "platform/TextBytes.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"

namespace tavora {

namespace {

// Read-only views also refuse the keyboard focus, so the previews stay out of the tab order. The
// caller passes no parent; the view gets one when a layout takes it in.
TOKWCustomFrameSet* Frames(QWidget* parent, ITextMeasurer* measurer, const char* name, bool readOnly) {
    auto* f = new TOKWCustomFrameSet(parent, measurer);
    f->setObjectName(name);
    f->SetReadOnly(readOnly);
    if (readOnly) {
        f->NoFocus = true;
        f->setFocusPolicy(Qt::NoFocus);
    }
    f->setMinimumSize(160, 100);
    return f;
}

constexpr const char* TemplateFilter = "Frame sets (*.frm)|*.frm;|All files (*.*)|*.*;";

std::string WithSlash(std::string path) {
    // An empty path stays empty and does not become the root folder "/".
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A folder as the file system resolves it, so two spellings of one folder
// compare equal; "" for none.
std::string CanonicalFolder(const std::string& folder) {
    if (folder.empty()) return folder;
    const QString canonical = QFileInfo(FromFileName(folder)).canonicalFilePath();
    // A folder that does not exist has no canonical path; it is then compared as it was written,
    // still with its closing slash.
    return canonical.isEmpty() ? WithSlash(folder) : WithSlash(ToFileName(canonical));
}

std::string ReadFile(const std::string& path, bool& ok) {
    QFile file(FromFileName(path));
    ok = file.open(QIODevice::ReadOnly);
    return ok ? StdBytes(file.readAll()) : std::string();
}

// Deletes every frame below `frame`, innermost first.
void RemoveFramesBelow(TOKWFrame* frame) {
    // Walks a copy of the list, so the loop does not depend on what the deletions further down do
    // to the original.
    for (TOKWFrame* child : std::vector<TOKWFrame*>(frame->ChildFrames())) RemoveFramesBelow(child);
    while (frame->HasChildFrames()) {
        const std::size_t before = frame->ChildFrames().size();
        frame->DeleteChild(frame->ChildFrames().back());
        // A deletion that does not shorten the list ends the loop, which would otherwise run
        // forever.
        if (frame->ChildFrames().size() >= before) break;
    }
}

}  // namespace

// Gives a layout view its root frame by showing a page of OKWsetMod, and first makes a blank page
// there if the hypertext has none. All the layout views can share that one page.
void TFpropCorn::ShowBlankPage(TOKWCustomFrameSet* view) {
    // The layout views show frames only; their root needs a page to stand on.
    if (OKWsetMod->CountUsed(testoHtml) == 0) {
        auto blank = std::make_unique<TOKWtesto>();
        blank->SetKind(testoHtml);
        blank->SetHypertext(OKWsetMod.get());
        blank->Release();
        blank->InitNew();
        // The text block has to end in a zero byte; it is added by hand because a string built
        // from a literal leaves out the literal's own.
        blank->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >") + '\0'));
        blank->Register(-1);
        // Once registered, the page belongs to the hypertext and the unique_ptr must let go of it;
        // a page that could not be registered is deleted here instead.
        if (blank->Registered()) (void)blank.release();
    }
    // A slot may be empty or free, so the first page in use is searched for and index 0 is not
    // taken for granted.
    for (std::int32_t i = 0; i < OKWsetMod->Count(testoHtml); ++i)
        if (TOKWoggetto* page = OKWsetMod->GetObjectAt(testoHtml, i); page && !page->IsFree()) {
            view->SetMainPageNumber(i);
            return;
        }
}

// Leaves the copy as a single root frame. The selection goes too, because it may be one of the
// frames just deleted.
void TFpropCorn::ClearLayoutCopy() {
    if (!InsiemeCorniciFrame->RootFrame()) ShowBlankPage(InsiemeCorniciFrame);
    if (TOKWFrame* root = InsiemeCorniciFrame->RootFrame()) RemoveFramesBelow(root);
    SelectedFrame = nullptr;
}

void TFpropCorn::ClearTemplatePreview() {
    // Showing no page would leave the last template's frames standing.
    if (!InsiemeCorniciMod->RootFrame()) ShowBlankPage(InsiemeCorniciMod);
    if (TOKWFrame* root = InsiemeCorniciMod->RootFrame()) RemoveFramesBelow(root);
}

// Builds the three tabs, links each view and list to its hypertext and only then connects the
// signals, so that adding tabs and filling combos does not run handlers on a half-built dialog.
// For the same reason a new initial setting belongs above the connections.
TFpropCorn::TFpropCorn(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FpropCorn"), OKWsetMod(std::make_unique<TOKWset>()) {
    setWindowTitle("Frame set properties");
    OKWsetMod->MaxCacheImg = 60;
    OKWsetMod->SetUndoDeep(0);
    TOKWset* main = DialogHost().MainHypertext();

    Tabs = new QTabWidget;
    Tabs->setObjectName("Tabs");

    // "Advanced frame management"
    TabLayout = new QWidget;
    TabLayout->setObjectName("TabLayout");
    InsiemeCorniciFrame = Frames(nullptr, measurer, "InsiemeCorniciFrame", false);
    InsiemeCorniciFrame->SetLinkedOKWset(OKWsetMod.get());
    InsiemeCorniciFrame->SetShowFramesOnly(true);
    InsiemeCorniciFrame->SetShowNested(true);
    InsiemeCorniciFrame->SetShowBoundaries(true);
    InsiemeCorniciFrame->SetFrameBarHint("Move this for creating frames");
    // The cast gives null for a click on anything but a frame, and the selection then stays as it
    // was.
    InsiemeCorniciFrame->OnClickFrame = [this](TOKWCustomFrameSet&, QObject* frame) {
        if (auto* f = qobject_cast<TOKWFrame*>(frame)) SelectFrame(f);
    };
    PageView = Frames(nullptr, measurer, "PageView", true);
    PageView->SetLinkedOKWset(main);
    PageView->SetAutoJump(true);
    PageView->setMinimumHeight(64);

    PanelProps = new QGroupBox("Selected frame properties:");
    PanelProps->setObjectName("PanelProps");
    auto* nuovaBox = new QGroupBox("Page in frame:");
    RGnuova = PropRadios(this, nuovaBox, "RGnuova", {"choose from existing ones", "master", "new"}, Qt::Horizontal);
    OKWListViewPag = new TOKWListView;
    OKWListViewPag->setObjectName("OKWListViewPag");
    OKWListViewPag->SetLinkedOKWset(main);
    OKWListViewPag->SetObjects(testoHtml);
    OKWListViewPag->SetReadOnly(true);
    Esearch = new QLineEdit;
    Esearch->setObjectName("Esearch");
    auto* dimBox = new QGroupBox("Size");
    RGdim = PropRadios(this, dimBox, "RGdim", {"percent", "fixed", "free"}, Qt::Horizontal);
    EditPerc = new TRvSpinEdit;
    EditPerc->setObjectName("EditPerc");
    // One box serves two units: its upper limit is 100 for a percentage and is raised to 10000
    // when the size is in pixels.
    EditPerc->SetMinValue(0);
    EditPerc->SetMaxValue(100);
    CBscroll = new QCheckBox("Scrolling");
    CBscroll->setObjectName("CBscroll");
    CBborder = new QCheckBox("Border");
    CBborder->setObjectName("CBborder");
    CBsize = new QCheckBox("Allow frame resizing");
    CBsize->setObjectName("CBsize");
    EditSpaz = new TRvSpinEdit;
    EditSpaz->setObjectName("EditSpaz");
    EditSpaz->SetMinValue(0);
    EditSpaz->SetMaxValue(100);
    EnomeCor = new QLineEdit;
    EnomeCor->setObjectName("EnomeCor");
    // The same limit of 19 characters is applied again in EnomeCorChange.
    EnomeCor->setMaxLength(19);
    auto* props = new QGridLayout(PanelProps);
    props->addWidget(nuovaBox, 0, 0, 1, 2);
    LabelSearch = new QLabel("Search by title:");
    LabelSearch->setObjectName("LabelSearch");
    props->addWidget(LabelSearch, 1, 0);
    props->addWidget(Esearch, 1, 1);
    props->addWidget(OKWListViewPag, 2, 0, 1, 2);
    props->addWidget(dimBox, 3, 0);
    props->addWidget(EditPerc, 3, 1);
    props->addWidget(CBscroll, 4, 0);
    props->addWidget(CBborder, 4, 1);
    props->addWidget(CBsize, 5, 0);
    props->addWidget(new QLabel("Border between frames:"), 6, 0);
    props->addWidget(EditSpaz, 6, 1);
    props->addWidget(new QLabel("Name:"), 7, 0);
    props->addWidget(EnomeCor, 7, 1);
    BSalva = PropButton("BSalva", "&Save...");
    BriprisOrig = PropButton("BriprisOrig", "Resume last");
    auto* layoutGrid = new QGridLayout(TabLayout);
    layoutGrid->addWidget(InsiemeCorniciFrame, 0, 0, 2, 1);
    layoutGrid->addWidget(PanelProps, 0, 1);
    layoutGrid->addWidget(PageView, 1, 1);
    auto* layoutButtons = new QHBoxLayout;
    layoutButtons->addWidget(BSalva);
    layoutButtons->addWidget(BriprisOrig);
    layoutButtons->addStretch();
    PropOkCancel(this, layoutButtons, BOk, BCancel);
    layoutGrid->setColumnStretch(0, 1);
    Tabs->addTab(TabLayout, "Advanced frame management");

    // "Load from template"
    TabTemplates = new QWidget;
    TabTemplates->setObjectName("TabTemplates");
    RvFileListViewMod = new TRvFileListView;
    RvFileListViewMod->setObjectName("RvFileListViewMod");
    RvFileListViewMod->SetReadOnly(true);
    RvFileListViewMod->SetOptions(FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly));
    RvFileListViewMod->SetFileSortType(fsType);
    ComboBoxMod = new TRvFileComboBox;
    ComboBoxMod->setObjectName("ComboBoxMod");
    {
        // The installed templates are one of the combo's special folders too.
        const std::vector<std::string> folders = TemplateFolders();
        // With fewer than two folders there is nothing to add, and of more than two only the
        // second is offered.
        if (folders.size() > 1) RvFileListViewMod->ExtraFolder = ComboBoxMod->ExtraFolder = folders[1];
    }
    RvFileListViewMod->SetLinkedCombo(ComboBoxMod);
    ComboBoxMod->SetLinkedFileList(RvFileListViewMod);
    FilterComboBoxMod = new QComboBox;
    FilterComboBoxMod->setObjectName("FilterComboBoxMod");
    {
        // "description|patterns|description|patterns|...".
        const QStringList parts = FromUtf8(TemplateFilter).split(QLatin1Char('|'));
        // The pieces are taken in pairs, and one left without a partner is skipped. The filter
        // above splits into four pieces and so gives two rows: "Frame sets (*.frm)" with the data
        // "*.frm;" and "All files (*.*)" with "*.*;".
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) FilterComboBoxMod->addItem(parts[i], parts[i + 1]);
    }
    // The first mask is set by hand, because the combo's change signal is connected only further
    // down.
    RvFileListViewMod->SetMask(ToFileName(FilterComboBoxMod->itemData(0).toString()));
    BgoBack = PropButton("BgoBack", "..", "Previous directory");
    BzipFi = PropButton("BzipFi", "Big icons");
    BzipFl = PropButton("BzipFl", "Small icons");
    BzipFr = PropButton("BzipFr", "List");
    InsiemeCorniciMod = Frames(nullptr, measurer, "InsiemeCorniciMod", true);
    InsiemeCorniciMod->SetLinkedOKWset(OKWsetMod.get());
    InsiemeCorniciMod->SetShowFramesOnly(true);
    InsiemeCorniciMod->SetShowNested(true);
    BdirModelli = PropButton("BdirModelli", "Templates");
    BCopyLayout = PropButton("BCopyLayout", "Copy layout");
    auto* templates = new QGridLayout(TabTemplates);
    auto* browse = new QHBoxLayout;
    browse->addWidget(BgoBack);
    browse->addWidget(ComboBoxMod, 1);
    browse->addWidget(BzipFi);
    browse->addWidget(BzipFl);
    browse->addWidget(BzipFr);
    templates->addLayout(browse, 0, 0);
    templates->addWidget(RvFileListViewMod, 1, 0);
    templates->addWidget(FilterComboBoxMod, 2, 0);
    templates->addWidget(InsiemeCorniciMod, 0, 1, 3, 1);
    templates->addWidget(BdirModelli, 3, 0);
    templates->addWidget(BCopyLayout, 3, 1);
    templates->setColumnStretch(0, 1);
    templates->setColumnStretch(1, 1);
    SetViewStyle(1);
    Tabs->addTab(TabTemplates, "Load from template");

    // "Copy from other page"
    TabCopy = new QWidget;
    TabCopy->setObjectName("TabCopy");
    OKWListViewPa = new TOKWListView;
    OKWListViewPa->setObjectName("OKWListViewPa");
    OKWListViewPa->SetLinkedOKWset(main);
    OKWListViewPa->SetObjects(testoHtml);
    OKWListViewPa->SetReadOnly(true);
    EditPa = new QLineEdit;
    EditPa->setObjectName("EditPa");
    LabelNum = new QLabel("(...)");
    LabelNum->setObjectName("LabelNum");
    Preview = Frames(nullptr, measurer, "Preview", true);
    Preview->SetLinkedOKWset(main);
    Preview->SetShowNested(true);
    Preview->SetAutoJump(true);
    BCopia1 = PropButton("BCopia1", "Copy layout");
    BcopiaAncheInt = PropButton("BcopiaAncheInt", "Copy also non master frames");
    auto* copy = new QGridLayout(TabCopy);
    copy->addWidget(EditPa, 0, 0);
    copy->addWidget(LabelNum, 0, 1);
    copy->addWidget(OKWListViewPa, 1, 0, 1, 2);
    copy->addWidget(Preview, 0, 2, 2, 1);
    copy->addWidget(BCopia1, 2, 0);
    copy->addWidget(BcopiaAncheInt, 2, 2);
    Tabs->addTab(TabCopy, "Copy from other page");

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(Tabs);
    // The layout tab's buttons, OK and Cancel among them, stand under the
    // tabs (shown while that tab is), where they stay in view when the
    // window is too small for its tabs and these scroll.
    mainLayout->addLayout(layoutButtons);

    // These signals come from the user's clicks and not from setChecked, so checking a button in
    // code does not by itself write to the frame.
    connect(RGnuova, &QButtonGroup::idClicked, this, [this] { RGnuovaClick(); });
    connect(RGdim, &QButtonGroup::idClicked, this, [this] { RGdimClick(); });
    for (QCheckBox* box : {CBscroll, CBborder, CBsize})
        connect(box, &QCheckBox::clicked, this, [this] { ApplyFrameProperties(); });
    for (TRvSpinEdit* spin : {EditPerc, EditSpaz}) {
        spin->OnReturn = [this](QObject*) { ApplyFrameProperties(); };
        spin->OnBtnClick = [this](QObject*) { ApplyFrameProperties(); };
    }
    // Sent for typing but not for setText, so showing another frame's name does not rename it.
    connect(EnomeCor, &QLineEdit::textEdited, this, [this] { EnomeCorChange(); });
    connect(OKWListViewPag, &QTreeWidget::itemClicked, this, [this] { OKWListViewPagClick(); });
    connect(OKWListViewPag, &QTreeWidget::itemDoubleClicked, this, [this] { OKWListViewPag->Reload(); });
    // Selecting a row in code sends no itemClicked, so the click handler is called here to give
    // the found page to the frame. The search box of the copy tab does the same.
    connect(Esearch, &QLineEdit::returnPressed, this, [this] {
        SelectNextListItem(*OKWListViewPag, Esearch->text());
        OKWListViewPagClick();
    });
    connect(BSalva, &QPushButton::clicked, this, [this] { BSalvaClick(); });
    connect(BriprisOrig, &QPushButton::clicked, this, [this] { BriprisOrigClick(); });
    connect(RvFileListViewMod, &QTreeWidget::itemClicked, this, [this] { RvFileListViewModClick(); });
    // The arrow keys change the current row without a click, so the preview has to follow this
    // signal as well.
    connect(RvFileListViewMod, &QTreeWidget::currentItemChanged, this, [this] { RvFileListViewModClick(); });
    RvFileListViewMod->OnDirectoryChanged = [this](TRvFileListView*) { RvFileListViewModClick(); };
    connect(BdirModelli, &QPushButton::clicked, this, [this] { BdirModelliClick(); });
    connect(BgoBack, &QPushButton::clicked, this, [this] { BgoBackClick(); });
    connect(BzipFi, &QPushButton::clicked, this, [this] { SetViewStyle(0); });
    connect(BzipFl, &QPushButton::clicked, this, [this] { SetViewStyle(1); });
    connect(BzipFr, &QPushButton::clicked, this, [this] { SetViewStyle(2); });
    connect(FilterComboBoxMod, &QComboBox::currentIndexChanged, this, [this] { FilterComboBoxModChange(); });
    connect(BCopyLayout, &QPushButton::clicked, this, [this] { BCopyLayoutClick(); });
    connect(OKWListViewPa, &QTreeWidget::itemClicked, this, [this] { OKWListViewPaClick(); });
    connect(EditPa, &QLineEdit::returnPressed, this, [this] {
        SelectNextListItem(*OKWListViewPa, EditPa->text());
        OKWListViewPaClick();
    });
    connect(BCopia1, &QPushButton::clicked, this, [this] { BCopia1Click(); });
    connect(BcopiaAncheInt, &QPushButton::clicked, this, [this] { BcopiaAncheIntClick(); });
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { TabsChange(); });
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    OKWListViewPag->Reload();
    // The first call finds OKWsetMod empty and makes the blank page; the second finds that page
    // and shows it too.
    ShowBlankPage(InsiemeCorniciMod);
    ShowBlankPage(InsiemeCorniciFrame);
    PanelProps->setEnabled(false);
    RestoreFormPlace(*this, "FpropCorn");
}

// The views must go while OKWsetMod still exists. Left to the base class they would be deleted as
// child widgets only after the members, and so while linked to a hypertext that is already gone.
TFpropCorn::~TFpropCorn() {
    PageView->SetMainPageNumber(-1);
    for (TOKWCustomFrameSet** f : {&PageView, &InsiemeCorniciFrame, &InsiemeCorniciMod, &Preview}) {
        (*f)->Clear();
        (*f)->SetLinkedOKWset(nullptr);
        delete *f;
        *f = nullptr;
    }
}

// Gives -1 when there is no editor, which the callers treat like an editor that shows no page.
std::int32_t TFpropCorn::EditorPage() const {
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    return editor ? editor->MainPageNumber() : -1;
}

// Replaces the copy's frames with a saved layout. clearPages is false where the layout's pages are
// to stay, as with the editor's own layout, and true for templates and for "Copy layout". The
// caller has to reset SelectedFrame and refresh the controls; neither is done here.
void TFpropCorn::LoadIntoCopy(const std::string& bytes, bool clearPages) {
    // The copy holds the document's frame names, in its code page.
    if (TOKWset* main = DialogHost().MainHypertext()) OKWsetMod->TakeCodePageOf(*main);
    TMemoryStream stream(bytes);
    InsiemeCorniciFrame->SetShowFrameMargins(false);
    InsiemeCorniciFrame->LoadLayout(stream, clearPages);
    InsiemeCorniciFrame->SetShowFrameMargins(true);
}

// Starts the copy again from the page in the editor. An empty stream stands for a page without
// frames and for a missing editor alike, and both give a bare root.
void TFpropCorn::LoadEditorLayout() {
    TMemoryStream stream;
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) editor->SaveLayout(stream, TLayoutPages::RegisteredOnly);
    if (stream.Size() > 0) {
        LoadIntoCopy(stream.Bytes(), false);
    } else {
        // A page without frameset: the copy is a single root frame.
        ClearLayoutCopy();
    }
    // Needed after LoadIntoCopy, which leaves the selection alone; ClearLayoutCopy has dropped it
    // already.
    SelectedFrame = nullptr;
}

void TFpropCorn::Shown() {
    refreshing_ = guardNuova_ = false;
    // Makes the next visit to the copy tab read the page list again, as pages may have come or
    // gone since the last showing.
    copyListLoaded_ = false;
    LoadEditorLayout();
    ShowFrameProperties();
    // The preview comes back at the height it was left at by making the
    // window that much taller, not as its least height: a least height
    // would only ever grow from run to run, and with the page list that
    // "master" shows the window would outgrow the screen.
    const std::string kept = ReadOptionString("propCornH");
    // With nothing stored the height is 64, a stored "200" gives 200, and text that is no number
    // is read as 0 and raised to 16.
    const int height = kept.empty() ? 64 : std::max(16, std::atoi(kept.c_str()));
    PageView->setMinimumHeight(std::min(64, height));
    QPointer<TFpropCorn> self(this);
    // Runs from the event loop, when the layout has given the preview its real height. If 200 was
    // kept and the preview stands at 64, the window grows by 136; a preview that is already tall
    // enough changes nothing. self is null if the dialog was deleted in the meantime.
    QMetaObject::invokeMethod(
        this,
        [self, height] {
            if (!self) return;
            const int grow = height - self->PageView->height();
            if (grow > 0) self->resize(self->width(), self->height() + grow);
        },
        Qt::QueuedConnection);
    // Otherwise the current tab is left as it is.
    if (StartOnTemplates) Tabs->setCurrentWidget(TabTemplates);
}

void TFpropCorn::done(int result) {
    // Accepting and rejecting both end in done, so the height is kept after Cancel too. It is read
    // before the base class closes the dialog.
    WriteOptionString("propCornH", std::to_string(PageView->height()));
    TKeptDialog::done(result);
}

void TFpropCorn::SelectFrame(TOKWFrame* frame) {
    SelectedFrame = frame;
    ShowFrameProperties();
}

// Switching off greys the check boxes and the spacing but hides the remaining rows. Switching on
// shows everything, so ShowFrameProperties has to take away afterwards what the selected frame
// does not have. The radio boxes have no members of their own and are reached through the parent
// of their first button.
void TFpropCorn::EnableFrameProperties(bool on) {
    CBscroll->setEnabled(on);
    CBborder->setEnabled(on);
    CBsize->setEnabled(on);
    EditSpaz->setEnabled(on);
    for (QWidget* w :
         {static_cast<QWidget*>(OKWListViewPag), static_cast<QWidget*>(Esearch), static_cast<QWidget*>(LabelSearch),
          static_cast<QWidget*>(RGnuova->button(0)->parentWidget()), static_cast<QWidget*>(EditPerc),
          static_cast<QWidget*>(RGdim->button(0)->parentWidget()), static_cast<QWidget*>(EnomeCor)})
        w->setVisible(on);
}

// Fills the controls from SelectedFrame and tells three kinds apart: the root, a frame that holds
// other frames, and a leaf that shows a page. No selection, or a root without children, has
// nothing to set and leaves the controls off. While refreshing_ is set, ApplyFrameProperties and
// EnomeCorChange ignore the changes made here.
void TFpropCorn::ShowFrameProperties() {
    refreshing_ = true;
    PanelProps->setEnabled(true);
    TOKWFrame* f = SelectedFrame;
    // The root is the frame whose record names no parent, written as -1.
    const bool root = f && f->Record.Get<frec::ParentIdentity>() == -1;
    if (!f || (root && !f->HasChildFrames())) {
        if (!f) PageView->SetMainPageNumber(-1);
        EnableFrameProperties(false);
        refreshing_ = false;
        return;
    }
    EnableFrameProperties(true);
    const bool leaf = !f->HasChildFrames();
    // Only a leaf shows a page, so the page list, its search and the choice of page are hidden for
    // a frame divided into others.
    OKWListViewPag->setVisible(leaf);
    Esearch->setVisible(leaf);
    LabelSearch->setVisible(leaf);
    RGnuova->button(0)->parentWidget()->setVisible(leaf);
    CBscroll->setEnabled(leaf);
    if (!leaf) PageView->SetMainPageNumber(-1);
    CBborder->setChecked(f->Record.Get<frec::Border>() != 0);
    CBscroll->setChecked(f->Record.Get<frec::Scrolling>() != 0);
    if (root) {
        // The root has no enclosing frame, so it has no size or spacing within one; its border can
        // still be set.
        CBsize->setEnabled(false);
        EditSpaz->setEnabled(false);
        EditSpaz->SetValue(0);
        EditPerc->setVisible(false);
        RGdim->button(0)->parentWidget()->setVisible(false);
        EnomeCor->setVisible(false);
    } else {
        CBsize->setChecked(f->Record.Get<frec::Resizable>() != 0);
        EditSpaz->setEnabled(true);
        // The spacing is stored in the enclosing frame, so all frames side by side in it show the
        // same value, and changing it for one changes it for the others.
        if (TOKWFrame* enclosing = f->ParentFrame()) EditSpaz->SetValue(enclosing->Record.Get<frec::Spacing>());
    }
    EnomeCor->setText(ShownText(DialogHost().MainHypertext(), f->Record.Name()));
    // A stored mode above 2 is shown as 2, "free", so that it always matches one of the three
    // buttons.
    const int mode = std::min<int>(f->Record.Get<frec::SizeMode>(), 2);
    SelectRadio(RGdim, mode);
    // The limit is set before the value, so that a width of 300 pixels is already within the range
    // when it arrives.
    EditPerc->SetMaxValue(mode == 0 ? 100 : 10000);
    EditPerc->SetValue(mode == 0 ? f->Record.Get<frec::Percent>() : f->Record.Get<frec::Pixels>());
    if (leaf) {
        const std::int32_t page = f->Record.Get<frec::PageNumber>();
        // Must come before RGnuovaClick below, which takes the page from the list and writes it
        // into the frame; a selection left over from another frame would replace this frame's
        // page.
        if (page >= 0) OKWListViewPag->SelectObject(page);
        guardNuova_ = true;
        // No page means "new", the page in the editor means "master", and any other is an existing
        // page. With page 4 in the editor, a frame holding 4 shows as "master" and one holding 7
        // as "choose from existing ones".
        SelectRadio(RGnuova, page == -1 ? 2 : page == EditorPage() ? 1 : 0);
        guardNuova_ = false;
        refreshing_ = false;
        // Shows the page and the list that go with the choice. guardNuova_ has to be off again by
        // now, or the call would return at once.
        RGnuovaClick();
        if (RGnuova->checkedId() == 0 && page >= 0) OKWListViewPag->SelectObject(page);
    }
    refreshing_ = false;
}

// Keeps the preview and the frame's record in step. The number goes only into the copy; -1 empties
// the preview and is what "new" stores.
void TFpropCorn::SetFramePage(std::int32_t page) {
    PageView->SetMainPageNumber(page);
    if (SelectedFrame) SelectedFrame->Record.Set<frec::PageNumber>(page);
}

void TFpropCorn::RGnuovaClick() {
    if (guardNuova_ || !SelectedFrame) return;
    const int choice = RGnuova->checkedId();
    if (choice == 2) {
        PageView->SetMainPageNumber(-1);
        OKWListViewPag->setVisible(false);
        SetFramePage(-1);
        return;
    }
    OKWListViewPag->setVisible(true);
    // "master" selects the editor's page in the list, so the lines below store it in the same way
    // as a page picked by hand.
    if (choice == 1) OKWListViewPag->SelectObject(EditorPage());
    // With no row selected the frame keeps the page it had.
    if (TOKWoggetto* page = OKWListViewPag->GetSelectedObject()) SetFramePage(page->Index());
}

void TFpropCorn::OKWListViewPagClick() {
    TOKWoggetto* page = OKWListViewPag->GetSelectedObject();
    if (!page || !SelectedFrame) return;
    SetFramePage(page->Index());
    // The radio follows the picked page: choosing the editor's own page turns it to "master". The
    // guard keeps this from being handled as a new choice.
    guardNuova_ = true;
    SelectRadio(RGnuova, page->Index() == EditorPage() ? 1 : 0);
    guardNuova_ = false;
}

// Changing the unit does not convert the number: the box shows what the frame has stored for that
// unit. "free" leaves the box as it is. The new mode reaches the record in ApplyFrameProperties.
void TFpropCorn::RGdimClick() {
    if (!SelectedFrame) return;
    const int mode = RGdim->checkedId();
    if (mode == 0) {
        EditPerc->SetMaxValue(100);
        EditPerc->SetValue(SelectedFrame->Record.Get<frec::Percent>());
    } else if (mode == 1) {
        EditPerc->SetMaxValue(10000);
        EditPerc->SetValue(SelectedFrame->Record.Get<frec::Pixels>());
    }
    ApplyFrameProperties();
}

// Writes all the controls into the frame, whichever of them was changed. Calls made while the
// controls are being filled are ignored, and so is a call that comes in while this one is still
// running.
void TFpropCorn::ApplyFrameProperties() {
    if (refreshing_ || !SelectedFrame || applying_) return;
    applying_ = true;
    TOKWFrame* f = SelectedFrame;
    f->Record.Set<frec::Border>(CBborder->isChecked() ? 1 : 0);
    if (TOKWFrame* enclosing = f->ParentFrame()) {
        // The spacing is held within 0 to 100 before it is narrowed to a byte, so 250 is stored as
        // 100.
        enclosing->Record.Set<frec::Spacing>(std::uint8_t(std::clamp(EditSpaz->Value(), 0, 100)));
        enclosing->ApplyLayout(true);
    }
    f->Record.Set<frec::Scrolling>(CBscroll->isChecked() ? 1 : 0);
    f->Record.Set<frec::Resizable>(CBsize->isChecked() ? 1 : 0);
    f->ApplyLayout(true);
    // The mode goes in before the size, because SetSizeValue gets a bare number without its unit.
    // When no button is checked the id is -1, which is stored as 0, percent.
    f->Record.Set<frec::SizeMode>(std::uint8_t(std::max(0, RGdim->checkedId())));
    f->SetSizeValue(EditPerc->Value());
    applying_ = false;
}

void TFpropCorn::EnomeCorChange() {
    if (!SelectedFrame || refreshing_) return;
    // A name the hypertext cannot hold is refused as it is typed, named; the
    // box shows the frame's name again.
    std::string name;
    if (!AcceptFieldText(DialogHost().MainHypertext(), EnomeCor->text().left(19), "Frame name", name)) {
        // The flag keeps the restored text from being taken for a change by the user.
        refreshing_ = true;
        EnomeCor->setText(ShownText(DialogHost().MainHypertext(), SelectedFrame->Record.Name()));
        refreshing_ = false;
        return;
    }
    if (name == SelectedFrame->Record.Name()) return;
    SelectedFrame->Record.SetName(name);
    // The diagram shows the frame by its name.
    SelectedFrame->ApplyLayout(false);
}

// Writes the copy as it stands, not the editor's page. False means the user has already been told
// why, so the caller adds no message.
bool TFpropCorn::SaveLayoutTo(const std::string& fileName) {
    TMemoryStream stream;
    InsiemeCorniciFrame->SaveLayout(stream, TLayoutPages::RegisteredOnly);
    if (WriteFileAtomically(fileName, stream.Bytes(), UserFileMode) != TAtomicWrite::Written) {
        // errno is read first, before putting the message together can change it.
        const std::string why = std::strerror(errno);
        ShowError("Cannot create file " + FileNameText(fileName) + ": " + why);
        return false;
    }
    return true;
}

void TFpropCorn::BSalvaClick() {
    TRvSaveDialog save;
    save.Filter = "Frameset layout (*.frm)|*.frm;";
    save.DefaultExt = "frm";
    save.Options |= Opt(ofOverwritePrompt);
    // An empty answer for a name inside the folder means it cannot be used, and the dialog then
    // opens without a starting folder.
    save.InitialDir = UserDataPath("FrameTemplates/x").empty() ? std::string() : UserDataFolder() + "FrameTemplates";
    if (!save.Execute()) return;
    // The list is read again so that a layout saved into the folder on show appears at once.
    if (SaveLayoutTo(save.FileName)) RvFileListViewMod->Reload();
}

// Throws away the changes made to the copy and takes the layout from the editor again.
void TFpropCorn::BriprisOrigClick() {
    LoadEditorLayout();
    ShowFrameProperties();
}

// Keeps the order of DataFolders, leaves out what is not an existing folder and lists a folder
// reached by two spellings once. The entries are canonical and end in a slash, so callers must
// pass a folder through CanonicalFolder before comparing it with them.
std::vector<std::string> TFpropCorn::TemplateFolders() {
    std::vector<std::string> folders;
    for (const std::string& folder : DataFolders("FrameTemplates")) {
        if (!QFileInfo(FromFileName(folder)).isDir()) continue;
        const std::string canonical = CanonicalFolder(folder);
        if (std::find(folders.begin(), folders.end(), canonical) == folders.end()) folders.push_back(canonical);
    }
    return folders;
}

std::vector<std::string> TFpropCorn::TemplateFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < RvFileListViewMod->topLevelItemCount(); ++i) {
        // Declared inside the loop, so a row that gives no path cannot pass on the one before it.
        std::string path;
        RvFileListViewMod->GetItemFile(RvFileListViewMod->topLevelItem(i), path);
        if (!path.empty()) files.push_back(path);
    }
    return files;
}

QTreeWidgetItem* TFpropCorn::TemplateItem(const std::string& name) const {
    return RvFileListViewMod->FindCaption(FromFileName(name));
}

std::string TFpropCorn::SelectedTemplate() const {
    std::string path;
    QTreeWidgetItem* item = RvFileListViewMod->currentItem();
    // Being current is not enough: clearSelection leaves the current row in place, and such a row
    // must count as no template chosen.
    if (item && item->isSelected()) RvFileListViewMod->GetItemFile(item, path);
    return path;
}

// Leaves the list alone when it already shows one of the template folders. A subfolder does not
// count as one, so coming back to the tab from there leads to the first template folder.
void TFpropCorn::ShowTemplateFolder() {
    const std::vector<std::string> folders = TemplateFolders();
    if (folders.empty()) return;
    const std::string shown = CanonicalFolder(RvFileListViewMod->Directory());
    for (const std::string& folder : folders)
        if (folder == shown) return;
    RvFileListViewMod->SetDirectory(folders.front());
}

void TFpropCorn::BdirModelliClick() {
    // From one template folder to the next: the user's, then the installed.
    const std::vector<std::string> folders = TemplateFolders();
    if (folders.empty()) return;
    const std::string shown = CanonicalFolder(RvFileListViewMod->Directory());
    std::size_t next = 0;
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (folders[i] == shown) next = (i + 1) % folders.size();
    RvFileListViewMod->SetDirectory(folders[next]);
}

void TFpropCorn::BgoBackClick() { RvFileListViewMod->GoUp(); }

// Styles 0 and 1 differ only in the icon size, 32 against 16; style 2 adds the header and columns
// 1 to 3.
void TFpropCorn::SetViewStyle(int style) {
    // Icons show the names only; the list adds size, type and date.
    const int side = style == 0 ? 32 : 16;
    RvFileListViewMod->setIconSize(QSize(side, side));
    RvFileListViewMod->setHeaderHidden(style != 2);
    for (int column = 1; column < 4; ++column) RvFileListViewMod->setColumnHidden(column, style != 2);
}

void TFpropCorn::FilterComboBoxModChange() {
    RvFileListViewMod->SetMask(ToFileName(FilterComboBoxMod->currentData().toString()));
    RvFileListViewMod->Reload();
    // Brings the preview in step with whatever the reload has left selected.
    RvFileListViewModClick();
}

// The preview is cleared before anything else, so a folder, an empty selection or an unreadable
// file does not leave the previous template on show.
void TFpropCorn::RvFileListViewModClick() {
    ClearTemplatePreview();
    const std::string path = SelectedTemplate();
    if (path.empty()) return;
    bool ok = false;
    const std::string bytes = ReadFile(path, ok);
    if (!ok) {
        ShowError("Cannot open file " + FileNameText(path));
        return;
    }
    TMemoryStream stream(bytes);
    InsiemeCorniciMod->SetShowFrameMargins(false);
    InsiemeCorniciMod->LoadLayout(stream, true);
    InsiemeCorniciMod->SetShowFrameMargins(true);
}

// Reads the file again and does not take the frames from the preview. If it can no longer be read,
// the copy being edited stays as it was.
void TFpropCorn::BCopyLayoutClick() {
    const std::string path = SelectedTemplate();
    if (path.empty()) return;
    bool ok = false;
    const std::string bytes = ReadFile(path, ok);
    if (!ok) {
        ShowError("Cannot open file " + FileNameText(path));
        return;
    }
    LoadIntoCopy(bytes, true);
    SelectedFrame = nullptr;
    ShowFrameProperties();
    // Changing the tab also runs TabsChange, which brings the row with OK and Cancel back.
    Tabs->setCurrentWidget(TabLayout);
}

void TFpropCorn::TabsChange() {
    QWidget* tab = Tabs->currentWidget();
    // The row stands outside the tabs, so it has to be hidden by hand; the other two tabs lead
    // back to the layout tab through their copy buttons.
    for (QPushButton* button : {BSalva, BriprisOrig, BOk, BCancel}) button->setVisible(tab == TabLayout);
    if (tab == TabTemplates) {
        ShowTemplateFolder();
        if (SelectedTemplate().empty()) ClearTemplatePreview();
    } else if (tab == TabCopy) {
        OKWListViewPa->clearSelection();
        Preview->SetMainPageNumber(-1);
        // The list is read on the first visit after each showing only; later visits in the same
        // showing keep it and just drop the selection.
        if (!copyListLoaded_) {
            OKWListViewPa->Reload();
            LabelNum->setText(QString("(%1)").arg(OKWListViewPa->topLevelItemCount()));
            copyListLoaded_ = true;
        }
    }
}

void TFpropCorn::OKWListViewPaClick() {
    TOKWoggetto* page = OKWListViewPa->GetSelectedObject();
    // With nothing selected the preview goes to -1, which both copy buttons check before they
    // copy.
    Preview->SetMainPageNumber(page ? page->Index() : -1);
}

void TFpropCorn::BCopia1Click() {
    if (Preview->MainPageNumber() < 0) return;
    TMemoryStream stream;
    Preview->SaveLayout(stream, TLayoutPages::RegisteredOnly);
    // A page without frameset leaves the copy as it is.
    if (stream.Size() == 0) return;
    LoadIntoCopy(stream.Bytes(), true);
    SelectedFrame = nullptr;
    ShowFrameProperties();
    Tabs->setCurrentWidget(TabLayout);
}

// Copies the previewed page's layout together with the pages its frames hold, unlike BCopia1Click,
// which asks for the pages to be cleared.
void TFpropCorn::BcopiaAncheIntClick() {
    if (EditPa->hasFocus()) {
        SelectNextListItem(*OKWListViewPa, EditPa->text());
        OKWListViewPaClick();
        return;
    }
    // With nothing previewed, the first press only selects page 0 and shows it; a further press
    // copies.
    if (Preview->MainPageNumber() < 0) {
        OKWListViewPa->SelectObject(0);
        OKWListViewPaClick();
        return;
    }
    const std::int32_t other = Preview->MainPageNumber();
    TMemoryStream stream;
    Preview->SaveLayout(stream, TLayoutPages::RegisteredOnly);
    if (stream.Size() > 0) {
        LoadIntoCopy(stream.Bytes(), false);
        // Frames that showed the other page itself must now show the page being edited. Copying
        // from page 7 while the editor is on page 4 turns each 7 in the copy into 4 and keeps the
        // other page numbers.
        InsiemeCorniciFrame->ReplacePageNumber(other, EditorPage());
    }
    SelectedFrame = nullptr;
    ShowFrameProperties();
    RvFileListViewMod->clearSelection();
    ClearTemplatePreview();
    Tabs->setCurrentWidget(TabLayout);
}

void TFpropCorn::BOkClick() {
    // Enter in a search box has searched already (its own handler ran
    // first): the default button must not search again, past the match, nor
    // close the window.
    if (Esearch->hasFocus() || EditPa->hasFocus()) return;
    // The previews let go of their frames first; Preview shows pages of the main hypertext, which
    // is about to change.
    InsiemeCorniciMod->Clear();
    Preview->Clear();
    TOKWset* main = DialogHost().MainHypertext();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    const std::int32_t pageNumber = EditorPage();
    // Without a hypertext, an editor or a page there is nothing to write to, and the dialog just
    // closes.
    if (!main || !editor || pageNumber < 0) {
        accept();
        return;
    }
    TOKWoggetto* oldMap = main->GetPageFrameMap(pageNumber);
    std::unique_ptr<TOKWoggetto> newMap = InsiemeCorniciFrame->CreateFrameMapObject();
    // An old map without a new one takes the frames off the page, a new one alone adds them, and
    // with neither the page is left untouched.
    if (oldMap || newMap) {
        // One undo step gives the page its old layout back; the page's
        // fields as the editor holds them now.
        TOKWoggetto* shownText = main->GetObjectAt(testoHtml, pageNumber);
        if (TOKWboxView* body = editor->GetMainPageBox())
            if (auto* shownPage = dynamic_cast<TOKWpage*>(body->Page); shownPage && shownPage->WorkText)
                shownText = shownPage->WorkText;
        // Has to come before the old map is released, since the undo step must still find the old
        // layout.
        if (shownText)
            TPageLayoutBackup::Create(*main, editor->FrameSetIndex(), pageNumber, *shownText, FramesetLayoutCaption);
        // The page comes back with its caret, undo steps and marks.
        std::shared_ptr<void> aside = DialogHost().PutPageAside();
        // If nothing could be put aside, the editor is taken off the page directly, so that it
        // does not stand on the map while that is replaced.
        if (!aside) editor->SetMainPageNumber(-1);
        // Fetched only now, because taking the editor off its page puts a new object in that
        // page's slot; a pointer from before would be stale.
        TOKWoggetto* page = main->GetObjectAt(testoHtml, pageNumber);
        std::int32_t mapIndex = -1;
        if (newMap) newMap->SetHypertext(main);
        if (oldMap) {
            // The index is read before the old map gives up its slot, and the new map is
            // registered in that same slot. Without an old map, -1 asks for no particular one.
            const std::int32_t at = oldMap->Index();
            oldMap->Release();
            if (newMap) {
                newMap->Register(at);
                // If registering fails, mapIndex stays -1 and the page ends up without a frame
                // map, not with the number of one that is not there.
                if (newMap->Registered()) mapIndex = newMap->Index();
            }
        } else if (newMap) {
            newMap->Register(-1);
            if (newMap->Registered()) mapIndex = newMap->Index();
        }
        // A registered map belongs to the hypertext from here on; one that could not be registered
        // is deleted with the unique_ptr.
        if (newMap && newMap->Registered()) (void)newMap.release();
        if (page) {
            page->Rec().Set<rec::page::FrameMap>(mapIndex);
            page->SetChangeStamp(main->SaveCounter());
        }
        // Both views must drop their frames before NewDocument takes away the pages they stand on.
        InsiemeCorniciFrame->Clear();
        InsiemeCorniciMod->Clear();
        OKWsetMod->NewDocument();
        // Letting go of this puts the page back into the editor, so the new map number must
        // already be in its record. If the editor still shows another page afterwards, the page is
        // set directly.
        aside.reset();
        if (editor->MainPageNumber() != pageNumber) editor->SetMainPageNumber(pageNumber);
        editor->MarkModified();
    }
    accept();
}

}  // namespace tavora
