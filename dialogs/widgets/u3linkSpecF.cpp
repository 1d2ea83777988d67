/*
 * Creates and edits special links, with one tab for each kind of link. Shown() copies the editor's
 * frames into a preview and then fills the tabs from LinkObject or resets them for a new link.
 * BOkClick() runs the checks and Confirm() writes the record and the main block, whose format
 * depends on the tab. A new link to a page opens a second window, whose choice comes back through
 * ApplyLink(). newLink_ owns a new link until done() either leaves it to the document or deletes
 * it.
 */
#include "dialogs/widgets/u3linkSpecF.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3datiFinestra.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uDocText.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWcommandsKit.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "document/uOKWlistItems.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(FromUtf8(text), parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text = "") {
    auto* e = new QLineEdit(FromUtf8(text), parent);
    e->setObjectName(name);
    return e;
}

// The order must match TSpecialLinkTab, because BuildKindPages() uses the tab number as the index
// into this table.
constexpr const char* PageNames[lsTabCount] = {"TSancora", "TSnormal",  "TSpopup", "TSframe", "TSclose",
                                               "TSvarie",  "TSautoimp", "TScart",  "TSplugin"};

constexpr const char* AnchorHere = "Anchor: here you can insert a link to an anchor in current page.";
constexpr const char* AnchorWarning =
    "Anchor: warning, to insert a link to an anchor, you need first to insert at least an anchor on the page.";
constexpr const char* IdentifierQuestion =
    "You defined an identifier using spaces and special chars. This might cause problems. Are you sure?";
constexpr const char* MissingName = "You must supply a name for the frame or window";

// Returns the bytes of the main block and loads it first if it is not in memory yet. An object
// without a block, or one whose block fails to load, gives an empty string, so callers cannot tell
// these cases from an empty block.
std::string BlockText(TOKWoggetto& object) {
    if (!object.HasMainBlock()) return {};
    if (!object.MainBlock() && !object.LoadMainBlock()) return {};
    return object.MainBlock() ? object.MainBlock()->Bytes() : std::string();
}

}  // namespace

TFLinkSpec::TFLinkSpec(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FLinkSpec"), measurer_(measurer), OKWsetPreview(std::make_unique<TOKWset>()) {
    setWindowTitle("Special links:");
    // The preview has a small document of its own. The editor's frame layout is loaded into that
    // one, so clicking around in the preview leaves the real hypertext alone.
    OKWsetPreview->NewDocument();
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    auto* kindPage = new QWidget;
    kindPage->setObjectName("TSkind");
    auto* htmlPage = new QWidget;
    htmlPage->setObjectName("TShtml");
    Tabs->addTab(kindPage, "Link kind");
    Tabs->addTab(htmlPage, "Html");

    // The raw-HTML panel's place on the "Html" page.
    auto* htmlLayout = new QVBoxLayout(htmlPage);
    CodePanel = new TWrapperPanel(htmlPage, measurer);
    CodePanel->setObjectName("CodePanel");
    CodePanel->SetCaptionText(
        "You can insert HTML parameters. They will be inserted in <A> (or other) tag, without any check.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());
    CodePanel->Confirm = true;
    CodePanel->SetMask("*.lk_txt;");
    CodePanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    htmlLayout->addWidget(CodePanel, 1);

    LabelTop = Label(kindPage, "LabelTop", "(choose a tab:)");
    LabelTab = Label(kindPage, "LabelTab", "");
    KindTabs = new QTabWidget(kindPage);
    KindTabs->setObjectName("KindTabs");
    KindTabs->tabBar()->installEventFilter(this);
    // Without mouse tracking Qt sends move events only while a button is held, and the tab hints
    // would not follow the pointer.
    KindTabs->tabBar()->setMouseTracking(true);
    // Has to run before the connections below, which use controls made here, such as BVisual,
    // RGnormal and EditNome. Adding the first tab already makes KindTabs emit currentChanged. That
    // signal is connected further down, once BOk and PanelTarget exist, because KindTabsChange()
    // uses both.
    BuildKindPages();

    PanelTarget = new QWidget(kindPage);
    PanelTarget->setObjectName("PanelTarget");
    RGappare = new TRadioGroup(PanelTarget, "RGappare", "Target window/frame shows as:");
    RGappare->AddItem("single");
    RGappare->AddItem("frameset");
    RGappare->SetItemIndex(0);
    BscegliPag = PropButton(PanelTarget, "BscegliPag", "Link target page...");
    LabelTarget = Label(PanelTarget, "LabelTarget", "");
    LabelTarget->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the event filter watches for the mouse release and calls
    // BscegliPagClick().
    LabelTarget->installEventFilter(this);
    LabelPressOkTarget = Label(PanelTarget, "LabelPressOkTarget", "(press OK to select destination page)");
    auto* targetLayout = new QHBoxLayout(PanelTarget);
    targetLayout->addWidget(RGappare);
    auto* targetRight = new QVBoxLayout;
    targetRight->addWidget(BscegliPag);
    targetRight->addWidget(LabelTarget);
    targetRight->addWidget(LabelPressOkTarget);
    targetRight->addStretch();
    targetLayout->addLayout(targetRight, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(LabelTop);
    top->addWidget(LabelTab, 1);
    auto* kindLayout = new QVBoxLayout(kindPage);
    kindLayout->addLayout(top);
    kindLayout->addWidget(KindTabs, 1);
    kindLayout->addWidget(PanelTarget);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs, 1);
    layout->addLayout(PropOkCancel(this, BOk, BCancel));

    connect(BOk, &QPushButton::clicked, this, &TFLinkSpec::BOkClick);
    connect(BCancel, &QPushButton::clicked, this, &TFLinkSpec::BAnnullaClick);
    connect(KindTabs, &QTabWidget::currentChanged, this, [this] { KindTabsChange(); });
    connect(BscegliPag, &QPushButton::clicked, this, [this] { BscegliPagClick(false); });
    connect(BVisual, &QPushButton::clicked, this, [this] { BscegliPagClick(true); });
    // Choice 0 is the plain jump in the current window, where "single" or "frameset" does not
    // apply. KindTabsChange() applies the same rule when the tab changes, so both places must
    // agree.
    connect(RGnormal, &TRadioGroup::ItemClicked, this, [this](int index) { RGappare->setEnabled(index != 0); });
    connect(Bapplica, &QPushButton::clicked, this, [this] { SelectFrameOf(false); });
    connect(BPrint, &QPushButton::clicked, this, [this] { SelectFrameOf(true); });
    // Enter in these boxes finds the frame instead of confirming the window.
    for (QLineEdit* e : {EditNome, Eproductprice, Ecurrency, Eproductcode, Edesc, EpluginID})
        e->installEventFilter(this);
    // Turns the code red while it is not a valid identifier. This is a hint during typing; the
    // question about it comes from AskIdentifiers() on OK.
    connect(Eproductcode, &QLineEdit::textChanged, this, [this](const QString& text) {
        Eproductcode->setStyleSheet(IsNotIdentifier(DocumentBytes(DialogHost().MainHypertext(), text))
                                        ? QStringLiteral("color: red;")
                                        : QString());
    });
    Eframeprint->installEventFilter(this);
    Echiudif->installEventFilter(this);
    LabelHead->installEventFilter(this);
    // A click on a frame of the preview puts its name into EditNome, the reverse of what the
    // Select button does.
    InsiemeCorniciFrame->OnClickFrame = [this](TOKWCustomFrameSet&, QObject* frame) { FrameClicked(frame); };
    resize(640, 560);
    RestoreFormPlace(*this, "FLinkSpec");
}

// The timers go first, since the flash callback uses this window directly. The preview frames are
// cleared while OKWsetPreview still exists: members are destroyed before the base class deletes
// the child widgets, so the frame set outlives the document it is linked to.
TFLinkSpec::~TFLinkSpec() {
    flashTimer_.reset();
    hintTimer_.reset();
    if (InsiemeCorniciFrame) InsiemeCorniciFrame->Clear();
}

// Builds the tabs in enum order, so that a tab's position equals its TSpecialLinkTab value.
// SetActiveTab(), ActiveTab() and the setTabVisible() calls depend on this, so tabs may be hidden
// but not moved or left out.
void TFLinkSpec::BuildKindPages() {
    for (int i = 0; i < lsTabCount; ++i) {
        KindPages[i] = new QWidget;
        KindPages[i]->setObjectName(PageNames[i]);
        KindTabs->addTab(KindPages[i],
                         FromUtf8(TabCaptionIndent) + FromUtf8(SpecialLinkTabCaption(TSpecialLinkTab(i))));
    }
    {  // "Anchor"
        QWidget* p = KindPages[lsAnchor];
        LabelAnchorNote = Label(p, "LabelAnchorNote", AnchorHere);
        LabelAnchorMenu = Label(p, "LabelAnchorMenu", "Use \"Insert >Anchor\" to insert one.");
        BVisual = PropButton(p, "BVisual", "Visual edit...");
        LabelAncora = Label(p, "LabelAncora", "Anchor:");
        Eancora = new TRvSpinEdit(p);
        Eancora->setObjectName("Eancora");
        // The lowest value is -1, the anchor value Confirm() also gives a new link at the start.
        Eancora->SetMinValue(-1);
        Eancora->SetMaxValue(0x7FFFFFFF);
        Eancora->SetValue(-1);
        LabelPressOkVisual = Label(p, "LabelPressOkVisual", "(press OK for visual edit)");
        auto* l = new QGridLayout(p);
        l->addWidget(LabelAnchorNote, 0, 0, 1, 3);
        l->addWidget(LabelAnchorMenu, 1, 0, 1, 3);
        l->addWidget(BVisual, 2, 0);
        l->addWidget(LabelAncora, 2, 1);
        l->addWidget(Eancora, 2, 2);
        l->addWidget(LabelPressOkVisual, 3, 0, 1, 3);
        l->setRowStretch(4, 1);
    }
    {  // "Normal"
        QWidget* p = KindPages[lsNormal];
        // The position of an entry is the choice number that Confirm() passes to
        // SpecialLinkKindOf() and that ShowForEdit() gets back. Reordering the entries would
        // change what the links mean. The same holds for RGpopup and RGvarie.
        RGnormal = new TRadioGroup(p, "RGnormal", "Target page shows:");
        RGnormal->AddItem("in current window (identical to normal link, but can also jump to an anchor)");
        RGnormal->AddItem("in current window, replaces caller page");
        RGnormal->AddItem("opening a new browser window");
        RGnormal->SetItemIndex(0);
        auto* l = new QVBoxLayout(p);
        l->addWidget(Label(p, "LabelNormal", "Normal: you insert a link where..."));
        l->addWidget(RGnormal);
        l->addWidget(Label(p, "LabelNormalNote",
                           "To show the destination page in the current window (the normal link) the easy way is "
                           "the command \"Insert >Link (Ctrl-F5)\"."));
        l->addStretch();
    }
    {  // "Independent window or Popup"
        QWidget* p = KindPages[lsPopup];
        WindowData = new TDatiFinPanel(p);
        WindowData->setObjectName("WindowData");
        RGpopup = new TRadioGroup(p, "RGpopup", "Target page shows:");
        RGpopup->AddItem("in an independent window");
        RGpopup->AddItem("in a popup");
        RGpopup->AddItem("mouseover popup");
        RGpopup->SetItemIndex(0);
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelPopup", "Independent window or popup: when you'll click the inserted link..."), 0,
                     0, 1, 2);
        l->addWidget(WindowData, 1, 0);
        l->addWidget(RGpopup, 1, 1, Qt::AlignTop);
        l->setColumnStretch(0, 1);
    }
    {  // "In frame or window"
        QWidget* p = KindPages[lsFrame];
        EditNome = Edit(p, "EditNome");
        Bapplica = PropButton(p, "Bapplica", "-> &Select");
        InsiemeCorniciFrame = new TOKWCustomFrameSet(p, measurer_);
        InsiemeCorniciFrame->setObjectName("InsiemeCorniciFrame");
        // The preview document is linked here, and CopyEditorFrames() later fills the frame set
        // with the editor's current layout.
        InsiemeCorniciFrame->SetLinkedOKWset(OKWsetPreview.get());
        InsiemeCorniciFrame->SetReadOnly(true);
        InsiemeCorniciFrame->SetShowFramesOnly(true);
        InsiemeCorniciFrame->NoFocus = true;
        InsiemeCorniciFrame->setMinimumSize(240, 140);
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelFrame", "Target page shows in selected frame, or in frame named here."), 0, 0, 1,
                     3);
        l->addWidget(Label(p, "LabelFrameName", "Frame/window name:"), 1, 0);
        l->addWidget(EditNome, 1, 1);
        l->addWidget(Bapplica, 1, 2);
        l->addWidget(Label(p, "LabelFrameNote", "In frame or window: when you'll click the inserted link..."), 2, 0, 1,
                     3);
        l->addWidget(InsiemeCorniciFrame, 3, 0, 1, 3);
        l->setRowStretch(3, 1);
    }
    {  // "Close window"
        QWidget* p = KindPages[lsClose];
        Echiudif = new QComboBox(p);
        Echiudif->setObjectName("Echiudif");
        // Editable, because the window to close may have a name the hypertext does not use yet.
        // The list of known names is filled on the first mouse press.
        Echiudif->setEditable(true);
        Echiudif->setInsertPolicy(QComboBox::InsertAlphabetically);
        CBmain = new QCheckBox("main", p);
        CBmain->setObjectName("CBmain");
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelClose", "A click on the link will close a window. Insert the window name below."),
                     0, 0, 1, 3);
        l->addWidget(Label(p, "LabelCloseName", "Name:"), 1, 0);
        l->addWidget(Echiudif, 1, 1);
        l->addWidget(CBmain, 1, 2);
        l->addWidget(Label(p, "LabelCloseNote", "Close window."), 2, 0, 1, 3);
        l->setRowStretch(3, 1);
    }
    {  // "Other"
        QWidget* p = KindPages[lsOther];
        RGvarie = new TRadioGroup(p, "RGvarie", "Link kind:");
        // The entry "print frame:" has index 4, which the event filter sets when Eframeprint gets
        // the focus. The cart entry added after the loop has index 5.
        for (const char* item :
             {"show Search window", "show page <<", "show page >>", "print current frame", "print frame:"})
            RGvarie->AddItem(FromUtf8(item));
        RGvarie->AddItem(QStringLiteral("Show") + " " + "Shopping cart");
        RGvarie->SetItemIndex(0);
        Eframeprint = Edit(p, "Eframeprint");
        BPrint = PropButton(p, "BPrint", "-> &Select");
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelOther",
                           "Other: link you can insert with this page are particular. If you click on these links "
                           "you can obtain one of behavior listed."),
                     0, 0, 1, 3);
        l->addWidget(RGvarie, 1, 0, 2, 1);
        l->addWidget(Eframeprint, 1, 1);
        l->addWidget(BPrint, 1, 2);
        l->setRowStretch(2, 1);
    }
    {  // "Auto import"
        QWidget* p = KindPages[lsAutoImport];
        EditHt = Edit(p, "EditHt");
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelPath", "Path link:"), 0, 0);
        l->addWidget(EditHt, 0, 1);
        l->addWidget(Label(p, "LabelAutoNote",
                           "The software has created this link during an Html import. At present the link points "
                           "to the path shown."),
                     1, 0, 1, 2);
        l->setRowStretch(2, 1);
    }
    {  // "Cart"
        QWidget* p = KindPages[lsCart];
        Eproductcode = Edit(p, "Eproductcode");
        Eproductprice = Edit(p, "Eproductprice", "0");
        Ecurrency = Edit(p, "Ecurrency", "$");
        Edesc = Edit(p, "Edesc");
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelCart",
                           "A click on the link adds an item in the automatic shopping cart. Please define the item "
                           "and the cart properties."),
                     0, 0, 1, 2);
        const struct {
            const char* caption;
            QLineEdit* edit;
        } rows[] = {{"Code (lowercase):", Eproductcode},
                    {"Product price:", Eproductprice},
                    {"Currency or label:", Ecurrency},
                    {"Description:", Edesc}};
        // Row 0 holds the note above. The four fields take rows 1 to 4, so after the loop row is
        // 5, where the cart note goes, and row 6 takes the spare height.
        int row = 1;
        for (const auto& r : rows) {
            l->addWidget(Label(p, "", r.caption), row, 0);
            l->addWidget(r.edit, row++, 1);
        }
        l->addWidget(
            Label(p, "LabelCartNote", "The cart itself is set up in the cart options of the hypertext properties."),
            row, 0, 1, 2);
        l->setRowStretch(row + 1, 1);
    }
    {  // "plugin"
        QWidget* p = KindPages[lsPlugin];
        EpluginID = Edit(p, "EpluginID", "no-plugin");
        MemoLink = new QPlainTextEdit(p);
        MemoLink->setObjectName("MemoLink");
        MemoHead = new QPlainTextEdit(p);
        MemoHead->setObjectName("MemoHead");
        // The head text is locked against accidental changes. A click on LabelHead unlocks it
        // through the event filter.
        MemoHead->setReadOnly(true);
        LabelHead = Label(p, "LabelHead", "Script or section to be included within <HEAD> </HEAD>:");
        LabelHead->setTextFormat(Qt::PlainText);
        LabelHead->setCursor(Qt::PointingHandCursor);
        auto* l = new QGridLayout(p);
        l->addWidget(Label(p, "LabelPlugin",
                           "Free link or Plugin link. A plugin link shown on this tab while it is edited means "
                           "that its plugin is not correctly installed."),
                     0, 0, 1, 2);
        l->addWidget(Label(p, "LabelPluginId", "Plugin ID:"), 1, 0);
        l->addWidget(EpluginID, 1, 1);
        l->addWidget(Label(p, "LabelLinkText", "Link text:"), 2, 0, 1, 2);
        l->addWidget(MemoLink, 3, 0, 1, 2);
        l->addWidget(LabelHead, 4, 0, 1, 2);
        l->addWidget(MemoHead, 5, 0, 1, 2);
    }
}

// ---- showing ----------------------------------------------------------------

void TFLinkSpec::Shown() {
    TOKWpage* page = DialogHost().ActivePage();
    PageHasAnchors = page && page->HasAnchors();
    LabelAnchorNote->setText(FromUtf8(PageHasAnchors ? AnchorHere : AnchorWarning));
    LabelAnchorMenu->setVisible(!PageHasAnchors);

    // The import tab stays hidden unless ShowForEdit() finds a link of that kind, since such links
    // come from an import and are not made here.
    KindTabs->setTabVisible(lsAutoImport, false);
    Tabs->setCurrentIndex(0);
    CopyEditorFrames();
    // Proposes a code from id0 to id99999, as the upper bound is excluded. For an existing cart
    // link ShowForEdit() replaces it with the stored code.
    Eproductcode->setText("id" + QString::number(QRandomGenerator::global()->bounded(100000)));

    setWindowTitle("Special links:");
    KindTabs->setTabVisible(lsClose, true);
    KindTabs->setTabVisible(lsFrame, true);
    Tabs->setTabVisible(1, true);
    RGpopup->setVisible(true);

    // Edit mode without a link is treated as a new link, so ShowForEdit() can rely on LinkObject.
    if (Mode == TLinkSpecMode::EditLink && LinkObject)
        ShowForEdit();
    else
        ShowForNew();
    // Needed once more although SetActiveTab() has already run it. ShowForEdit() sets the choice
    // in RGnormal after switching tabs, and RGappare must be enabled or disabled by that choice.
    KindTabsChange();
}

// Loads an existing link. The fields common to several kinds are filled first, then the stored
// action and jump select the tab whose own fields are filled. The page buttons are shown, because
// an existing link can change its target from here.
void TFLinkSpec::ShowForEdit() {
    TOKWoggetto& link = *LinkObject;
    const TObjectRecord& r = link.Rec();
    LoadCodePanel();
    PanelTarget->setVisible(true);
    BscegliPag->setVisible(true);
    LabelTarget->setVisible(true);
    BVisual->setVisible(true);
    LabelPressOkVisual->setVisible(false);
    LabelPressOkTarget->setVisible(false);
    LabelAncora->setVisible(true);
    Eancora->setVisible(true);
    setWindowTitle(windowTitle() + " properties");
    SetTargetName(EditorPageTextName(r.Get<rec::slink::Target>()));
    RGappare->SetItemIndex(r.Get<rec::slink::TargetKind>() ? 1 : 0);
    // One record field holds the name for several kinds of link: target frame, popup, window to
    // close or frame to print. It is therefore copied into each box that may need it, before the
    // kind is known.
    const std::string name = r.GetStr<rec::slink::WindowName>();
    EditNome->setText(ShownText(DialogHost().MainHypertext(), name));
    Echiudif->setEditText(ShownText(DialogHost().MainHypertext(), name));
    WindowData->SetNome(name);
    const std::uint8_t action = r.Get<rec::slink::Action>();
    const std::uint8_t jump = r.Get<rec::slink::OpenMode>();
    // For these three actions the main block holds a path, a cart item or plugin text. Reading it
    // as window data would be wrong, so WindowData is left alone.
    if (action != status::slink::AutoImport && action != status::slink::CartItem && action != status::slink::Plugin) {
        if (link.HasMainBlock() && (link.MainBlock() || link.LoadMainBlock()))
            WindowData->LoadFromStream(link.MainBlock());
        else
            WindowData->LoadFromStream(nullptr);
    }
    // Turns the stored action and jump into a tab and a radio choice. Confirm() goes the opposite
    // way with SpecialLinkKindOf(), so a new kind of link has to be added to both functions.
    const TSpecialLinkPlace place = SpecialLinkPlaceOf(action, jump);
    switch (place.tab) {
        case lsFrame:
            SetActiveTab(lsFrame);
            // The name is passed as the bytes from the record, which is the form the preview
            // frames keep their names in.
            InsiemeCorniciFrame->SelectFrameByName(name);
            break;
        case lsPopup:
            SetActiveTab(lsPopup);
            RGpopup->SetItemIndex(place.choice);
            break;
        case lsAnchor:
            SetActiveTab(lsAnchor);
            Eancora->SetValue(r.Get<rec::slink::Anchor>());
            break;
        case lsNormal:
            SetActiveTab(lsNormal);
            RGnormal->SetItemIndex(place.choice);
            break;
        case lsClose:
            SetActiveTab(lsClose);
            // For a close link the anchor field carries the state of the box: -2 means checked,
            // and Confirm() writes -1 for unchecked.
            CBmain->setChecked(r.Get<rec::slink::Anchor>() == -2);
            break;
        case lsAutoImport:
            // Shown() has hidden this tab, so it is shown again before it becomes the active one.
            KindTabs->setTabVisible(lsAutoImport, true);
            SetActiveTab(lsAutoImport);
            EditHt->setText(ShownText(DialogHost().MainHypertext(), BlockText(link)));
            break;
        case lsCart: {
            SetActiveTab(lsCart);
            const TCartItem item = ReadCartItem(BlockText(link));
            Eproductcode->setText(ShownText(DialogHost().MainHypertext(), item.code));
            Eproductprice->setText(ShownText(DialogHost().MainHypertext(), item.price));
            Ecurrency->setText(ShownText(DialogHost().MainHypertext(), item.currency));
            Edesc->setText(ShownText(DialogHost().MainHypertext(), item.description));
            break;
        }
        case lsPlugin: {
            SetActiveTab(lsPlugin);
            const TLinkPluginText text = TLinkPluginText::Parse(BlockText(link));
            EpluginID->setText(ShownText(DialogHost().MainHypertext(), text.PluginName));
            MemoLink->setPlainText(ShownText(DialogHost().MainHypertext(), text.CodeText()));
            MemoHead->setPlainText(ShownText(DialogHost().MainHypertext(), text.HeadText()));
            break;
        }
        case lsOther:
            SetActiveTab(lsOther);
            RGvarie->SetItemIndex(place.choice);
            Eframeprint->setText(ShownText(DialogHost().MainHypertext(), name));
            break;
        default: break;
    }
}

// Prepares the window for a link that does not exist yet. The controls that choose a target page
// are hidden, since that choice comes in a second window after OK.
void TFLinkSpec::ShowForNew() {
    LoadCodePanel();
    PanelTarget->setVisible(false);
    BscegliPag->setVisible(false);  // the target is chosen after OK
    LabelTarget->setVisible(false);
    BVisual->setVisible(false);
    LabelAncora->setVisible(false);
    Eancora->setVisible(false);
    LabelPressOkVisual->setVisible(PageHasAnchors);
    LabelPressOkTarget->setVisible(PageHasAnchors);
    // Confirm() makes a new link when this is null, so a link left from an earlier use must not
    // remain here.
    LinkObject = nullptr;
    SetActiveTab(Mode == TLinkSpecMode::NewCartLink ? lsCart : lsAnchor);
    WindowData->LoadDefaults();
}

// Numbers outside the tabs are ignored. KindTabsChange() is called explicitly, because Qt emits
// currentChanged only when the index really changes, and the panels must also be updated when the
// tab is already active.
void TFLinkSpec::SetActiveTab(TSpecialLinkTab tab) {
    if (tab < 0 || tab >= lsTabCount) return;
    KindTabs->setCurrentIndex(tab);
    KindTabsChange();
}

TSpecialLinkTab TFLinkSpec::ActiveTab() const { return TSpecialLinkTab(KindTabs->currentIndex()); }

bool TFLinkSpec::TabShown(TSpecialLinkTab tab) const { return KindTabs->isTabVisible(tab); }

QString TFLinkSpec::TabCaption(TSpecialLinkTab tab) const { return KindTabs->tabText(tab); }

// Adjusts the controls shared by the tabs. Both are enabled first, then the active tab applies its
// own limits, so a restriction from the previous tab does not linger. BscegliPag and LabelTarget
// keep the visibility set by ShowForNew() or ShowForEdit(), so showing PanelTarget does not bring
// them back for a new link.
void TFLinkSpec::KindTabsChange() {
    BOk->setEnabled(true);
    RGappare->setEnabled(true);
    switch (ActiveTab()) {
        case lsNormal:
            PanelTarget->setVisible(true);
            RGappare->setEnabled(RGnormal->ItemIndex() != 0);
            break;
        case lsPopup:
            PanelTarget->setVisible(true);
            // Gives the popup choices the same colours as the target choices beside them.
            RGpopup->setPalette(RGappare->palette());
            WindowData->update();
            break;
        case lsFrame:
            PanelTarget->setVisible(true);
            EditNome->setFocus();
            break;
        case lsClose:
            PanelTarget->setVisible(false);
            Echiudif->setFocus();
            break;
        case lsOther:
            PanelTarget->setVisible(false);
            RGvarie->setFocus();
            break;
        case lsAnchor:
            PanelTarget->setVisible(false);
            // An anchor link needs an anchor on the page. BOkClick() tests the same button state,
            // so a direct call does not get past this either.
            BOk->setEnabled(PageHasAnchors);
            break;
        default: PanelTarget->setVisible(false); break;
    }
}

// Called as the mouse moves over the tab bar. It shows the tab's caption as a tool tip and beside
// the title, and ignores positions that belong to no tab.
void TFLinkSpec::TrackTab(int index) {
    if (index < 0 || index >= lsTabCount) return;
    const QString caption = FromUtf8(SpecialLinkTabCaption(TSpecialLinkTab(index)));
    setToolTip(caption);
    LabelTab->setText("(" + caption + ")");
    // The hint shows at once and goes 500 ms later.
    QPointer<TFLinkSpec> self(this);
    hintTimer_ = CurrentClock().StartSingleShot(500, [self] {
        if (self) self->setToolTip(QString());
    });
}

// Copies the editor's frame layout into the preview by saving it to a memory stream and loading it
// from there. Without an editor the preview stays as it is.
void TFLinkSpec::CopyEditorFrames() {
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    if (!editor || !InsiemeCorniciFrame) return;
    // The frames keep the names the document gave them, in its code page.
    if (TOKWset* main = DialogHost().MainHypertext()) OKWsetPreview->TakeCodePageOf(*main);
    TMemoryStream layout;
    editor->SaveLayout(layout, TLayoutPages::RegisteredOnly);
    // Saving leaves the position at the end of the data, so the stream is set back to the start
    // before it is read.
    layout.SetPosition(0);
    InsiemeCorniciFrame->SetShowFrameMargins(false);
    // An empty stream is not loaded, so the preview then keeps what it showed before.
    if (layout.Size() > 0) InsiemeCorniciFrame->LoadLayout(layout, false);
    InsiemeCorniciFrame->SetShowFrameMargins(true);
}

// Looks the typed name up in the preview. It is converted to the document's code page first,
// because the frame names are kept as those bytes.
void TFLinkSpec::SelectFrameOf(bool printFrame) {
    InsiemeCorniciFrame->SelectFrameByName(
        DocumentBytes(DialogHost().MainHypertext(), (printFrame ? Eframeprint : EditNome)->text()));
}

void TFLinkSpec::FrameClicked(QObject* object) {
    auto* frame = qobject_cast<TOKWFrame*>(object);
    if (!frame) return;
    // A frame without a parent is the outermost one, and it is named after the main page instead.
    // With main page 12 the box shows Pag12. Inner frames give their own name.
    if (!frame->ParentFrame()) {
        TOKWCustomFrameSet* editor = DialogHost().Editor();
        EditNome->setText("Pag" + QString::number(editor ? editor->MainPageNumber() : -1));
    } else {
        EditNome->setText(ShownText(DialogHost().MainHypertext(), frame->FrameName()));
    }
}

void TFLinkSpec::EchiudifDropDown() {
    if (closeNamesLoaded_) return;
    // Set at once, so the names are collected a single time for the life of the window. They come
    // from the whole hypertext, which is why it waits for the first mouse press and shows a wait
    // cursor.
    closeNamesLoaded_ = true;
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Adding entries to an empty combo box selects the first one and overwrites its text. What the
    // user has typed is therefore kept and put back after sorting.
    const QString typed = Echiudif->currentText();
    for (const std::string& name : WindowNamesInUse(*set))
        if (Echiudif->findText(ShownText(DialogHost().MainHypertext(), name)) < 0)
            Echiudif->addItem(ShownText(DialogHost().MainHypertext(), name));
    Echiudif->model()->sort(0);
    Echiudif->setEditText(typed);
    QApplication::restoreOverrideCursor();
}

bool TFLinkSpec::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the watched line edits selects the frame named in EditNome. Returning true swallows
    // the key, which would otherwise reach the dialog and press its default button. The excluded
    // boxes leave Enter to the dialog.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) && watched != Eframeprint &&
        watched != EditHt && watched != WindowData->Enome) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SelectFrameOf(false);
            return true;
        }
    }
    if (watched == KindTabs->tabBar() && event->type() == QEvent::MouseMove) {
        const int index = KindTabs->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index >= 0) TrackTab(index);
    } else if (watched == Eframeprint && event->type() == QEvent::FocusIn) {
        // Going into the name box implies "print frame:", so that entry is chosen for the user.
        RGvarie->SetItemIndex(4);  // "print frame:"
    } else if (watched == Echiudif && event->type() == QEvent::MouseButtonPress) {
        // The names are added before the press is passed on, so the list is already filled when it
        // opens.
        EchiudifDropDown();
    } else if (watched == LabelHead && event->type() == QEvent::MouseButtonRelease) {
        MemoHead->setReadOnly(false);
    } else if (watched == LabelTarget && event->type() == QEvent::MouseButtonRelease) {
        BscegliPagClick(false);
    }
    return TKeptDialog::eventFilter(watched, event);
}

// ---- the target -------------------------------------------------------------

std::string TFLinkSpec::EditorPageTextName(std::int32_t reference) const {
    // The reference -1 means no target and gives an empty name. Other references are first looked
    // up in the text of the current page. If that finds nothing, the hypertext is asked, but only
    // for values from 0 up, as negative ones are not ids there.
    if (reference == -1) return {};
    TOKWtesto* text = DialogHost().CurrentPageText();
    TOKWoggetto* target = text ? text->GetObjectByRef(reference) : nullptr;
    if (!target) {
        TOKWset* set = DialogHost().MainHypertext();
        target = set && reference >= 0 ? set->GetObject(reference) : nullptr;
    }
    return target ? target->GetName() : std::string();
}

void TFLinkSpec::SetTargetName(const std::string& name) {
    LabelTarget->setText(name.empty() ? QString() : "(" + ShownText(DialogHost().MainHypertext(), name) + ")");
}

// Chooses a new target or, for a visual edit, an anchor on the main page. It works on an existing
// link, and the accepted choice goes into the link's record at once, without waiting for OK in
// this window.
void TFLinkSpec::BscegliPagClick(bool visualEdit) {
    if (!LinkObject || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    TOKWset* set = DialogHost().MainHypertext();
    TObjectRecord& r = LinkObject->Rec();
    TFCollega links(this, measurer_);
    if (visualEdit) {
        links.Mode = TCollegaMode::ChooseAnchor;
        links.StartObject = set && editor && editor->MainPageNumber() >= 0
                                ? set->GetObjectAt(testoHtml, editor->MainPageNumber())
                                : nullptr;
    } else {
        links.Mode = TCollegaMode::EditLink;
        TOKWtesto* text = DialogHost().CurrentPageText();
        const std::int32_t target = r.Get<rec::slink::Target>();
        // The target is resolved as in EditorPageTextName(), page text first and then the
        // hypertext, so the second window opens on the link's present target.
        links.StartObject = text ? text->GetObjectByRef(target) : nullptr;
        if (!links.StartObject && set && target >= 0) links.StartObject = set->GetObject(target);
    }
    links.Anchor = r.Get<rec::slink::Anchor>();
    if (RunModal(links) != QDialog::Accepted) return;
    if (visualEdit) {
        // An anchor chosen visually lies on the current page, so the link holds no target page.
        r.Set<rec::slink::Target>(-1);
    } else if (links.ChosenObject) {
        TOKWtesto* text = DialogHost().CurrentPageText();
        // With a page text the target is stored as a reference relative to that text. Without one,
        // the object's id is stored.
        r.Set<rec::slink::Target>(text ? links.ChosenObject->IsContainedIn(text) : links.ChosenObject->GetId());
    }
    if (links.EditAncor) r.Set<rec::slink::Anchor>(links.EditAncor->Value());
    // The spin box has to follow the record, because Confirm() writes its value back for an anchor
    // link and would otherwise undo the choice.
    Eancora->SetValue(r.Get<rec::slink::Anchor>());
    const std::int32_t target = r.Get<rec::slink::Target>();
    // An id carries the kind of its object in the top 8 bits, so 0x05000012 has kind 5. The cast
    // to unsigned keeps the sign bit from spreading in the shift. Only pages go into the menus.
    if (target != -1 && ((std::uint32_t(target) >> 24) == testoHtml)) DialogHost().AddPageToGoMenus(target);
    if (links.ChosenObject) SetTargetName(links.ChosenObject->GetName());
}

// Attaches result_ to whatever is active in the editor. Confirm() calls it with nullptr for kinds
// that lead to no page, and the page window calls it through OnLink with the chosen object.
// Without an editor, an active control or a link it does nothing.
void TFLinkSpec::ApplyLink(TOKWoggetto* chosen) {
    TOKWoggetto* link = result_;
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    if (!editor || !editor->ActiveControl() || !link) return;
    TObjectRecord& r = link->Rec();
    // An anchor jump stays on its own page, so the chosen object is dropped and the target remains
    // -1.
    if (r.Get<rec::slink::Action>() == status::slink::ShowPage && r.Get<rec::slink::OpenMode>() == sljump::Anchor)
        chosen = nullptr;
    QObject* active = editor->ActiveControl();
    if (auto* box = qobject_cast<TOKWboxView*>(active)) {
        if (chosen) {
            TOKWtesto* text = box->WorkingText();
            r.Set<rec::slink::Target>(text ? chosen->IsContainedIn(text) : chosen->GetId());
        }
        // In a text box the link becomes an attribute of the selected text. Without a real
        // selection there is nothing to carry it, and done() then deletes a new link.
        if (cmdkit::HasRealSelection(*box))
            if (TOKWTextAttributes* attributes = editor->GetTextAttributes()) attributes->SetLink(link);
    } else if (auto* zone = qobject_cast<TZadZona*>(active)) {
        if (chosen) {
            TZadImage* image = zone->Image();
            // For a zone on an image, the reference is made relative to the text of the page the
            // image belongs to, not to a text box.
            TOKWtesto* text = image ? image->PageText() : nullptr;
            r.Set<rec::slink::Target>(text ? chosen->IsContainedIn(text) : chosen->GetId());
        }
        zone->SetLink(link);
    }
    if (chosen && chosen->Kind() == testoHtml) DialogHost().AddPageToGoMenus(chosen->GetId());
    editor->FocusFrameSet();
}

// ---- confirming -------------------------------------------------------------

bool TFLinkSpec::AskIdentifiers() {
    const TSpecialLinkTab tab = ActiveTab();
    bool odd = IsNotIdentifier(DocumentBytes(DialogHost().MainHypertext(), EditNome->text()));
    if (!odd && tab == lsPopup)
        odd = IsNotIdentifier(DocumentBytes(DialogHost().MainHypertext(), WindowData->Enome->text()));
    if (!odd && tab == lsClose)
        odd = IsNotIdentifier(DocumentBytes(DialogHost().MainHypertext(), Echiudif->currentText()));
    if (!odd && tab == lsCart) odd = IsNotIdentifier(DocumentBytes(DialogHost().MainHypertext(), Eproductcode->text()));
    return !odd || AskYesNo(IdentifierQuestion) == idYes;
}

// The frame and popup tabs cannot do without a name. An empty box flashes, an error is shown and
// the box gets the focus, so the user lands where the name is missing.
bool TFLinkSpec::CheckNames() {
    QWidget* empty = nullptr;
    if (ActiveTab() == lsFrame && EditNome->text().isEmpty()) empty = EditNome;
    if (ActiveTab() == lsPopup && WindowData->Enome->text().isEmpty()) empty = WindowData->Enome;
    if (!empty) return true;
    Flash(empty);
    ShowError(MissingName);
    empty->setFocus();
    return false;
}

void TFLinkSpec::Flash(QWidget* box) {
    flashBox_ = box;
    flashStep_ = 0;
    // The first step runs at once, so the box is red before the first 300 ms have passed.
    FlashStep();
    flashTimer_ = CurrentClock().StartPeriodic(300, [this] { FlashStep(); });
}

void TFLinkSpec::FlashStep() {
    // Red, the window colour, red, the window colour: 300 ms each.
    ++flashStep_;
    if (flashBox_) {
        // Odd steps are red and even steps remove the style. Steps 1 to 4 give red, plain, red,
        // plain, so the box ends in its normal look.
        flashBox_->setStyleSheet(flashStep_ % 2 ? QStringLiteral("background-color: red;") : QString());
        flashBox_->repaint();
    }
    if (flashStep_ >= 4) {
        flashStep_ = 0;
        // The timer is stopped and not reset, because this code runs inside its callback. It is
        // also still null during the first step, which Flash() calls directly.
        if (flashTimer_) flashTimer_->Stop();
    }
}

bool TFLinkSpec::AskWindowName(std::string& name) {
    // The jump kinds that open a named frame or window need a name that
    // scripts can use; asked before anything is applied, and Cancel goes back
    // to the window.
    while (name.empty() || IsNotIdentifier(name)) {
        QString answer;
        if (!InputQueryForm("TAVORA", "Insert a name for the window", answer, nullptr, false)) return false;
        name = DocumentBytes(DialogHost().MainHypertext(), answer);
    }
    return true;
}

// The checks run from general to particular, and each one can stop the confirmation with the
// window still open. Writing starts in Confirm().
void TFLinkSpec::BOkClick() {
    if (Flashing() || !BOk->isEnabled()) return;
    if (LowResourcesStop(true)) return;
    if (!AskIdentifiers()) return;
    if (!CheckNames()) return;
    Confirm();
}

void TFLinkSpec::BAnnullaClick() { done(QDialog::Rejected); }

void TFLinkSpec::Confirm() {
    const TSpecialLinkTab tab = ActiveTab();
    // Tabs without a radio group pass choice 0.
    const int choice = tab == lsNormal  ? RGnormal->ItemIndex()
                       : tab == lsPopup ? RGpopup->ItemIndex()
                       : tab == lsOther ? RGvarie->ItemIndex()
                                        : 0;
    const TSpecialLinkKind kind = SpecialLinkKindOf(tab, choice);
    // Texts the link keeps that the hypertext cannot hold stop the
    // confirmation before anything is stored, named.
    const auto fits = [](QWidget* box, const QString& text, const char* field) {
        std::string bytes;
        if (AcceptFieldText(DialogHost().MainHypertext(), text, field, bytes)) return true;
        box->setFocus();
        return false;
    };
    if (tab == lsCart &&
        !(fits(Eproductcode, Eproductcode->text(), "Code") &&
          fits(Eproductprice, Eproductprice->text(), "Product price") &&
          fits(Ecurrency, Ecurrency->text(), "Currency or label") && fits(Edesc, Edesc->text(), "Description")))
        return;
    if (tab == lsClose && !fits(Echiudif, Echiudif->currentText(), "Window name")) return;
    if (tab == lsOther && !fits(Eframeprint, Eframeprint->text(), "Frame name")) return;
    if (tab == lsAutoImport && !fits(EditHt, EditHt->text(), "Html file name")) return;
    if (tab == lsPlugin &&
        !(fits(EpluginID, EpluginID->text(), "Plugin") && fits(MemoLink, MemoLink->toPlainText(), "Link text") &&
          fits(MemoHead, MemoHead->toPlainText(), "Head text")))
        return;
    std::string name = UnderscoreUnsafe(DocumentBytes(DialogHost().MainHypertext(), EditNome->text()));
    // A popup takes its name from its own panel, so the text in EditNome does not count there.
    if (tab == lsPopup) name = WindowData->Nome();
    // This is the last point where the user can return to the window, since it is hidden next and
    // closes as accepted.
    if (kind.action == status::slink::ShowPage && JumpNeedsWindowName(kind.jump) && !AskWindowName(name)) return;

    // Hidden before the page window opens. That window takes this one's parent as its own, because
    // a hidden window would be no use as parent.
    hide();
    try {
        TOKWoggetto* link = LinkObject;
        if (!link) {
            // The window owns the new link until done() runs. If the user cancels the page window,
            // the unused link is deleted there.
            newLink_ = std::make_unique<TOKWoggetto>();
            newLink_->SetKind(speclink);
            newLink_->SetHypertext(DialogHost().MainHypertext());
            newLink_->Release();
            newLink_->InitNew();
            newLink_->Rec().Set<rec::slink::Anchor>(-1);
            link = newLink_.get();
        }
        // ApplyLink() works on result_, so it has to be set before any of the calls below.
        result_ = link;
        TObjectRecord& r = link->Rec();
        StoreCodePanel(*link);
        // The old block may belong to another kind of link. It is dropped, and the tabs that need
        // a block write a new one from their controls, so nothing is read from the old data.
        link->DropMainBlock();
        r.Set<rec::slink::TargetKind>(RGappare->ItemIndex() == 1 ? 1 : 0);
        r.SetStr<rec::slink::WindowName>(name);
        r.Set<rec::slink::Action>(kind.action);
        // The jump is meaningful for links that show a page. For other actions the stored value is
        // left as it is.
        if (kind.action == status::slink::ShowPage) r.Set<rec::slink::OpenMode>(kind.jump);
        auto setBlock = [&](std::string bytes) {
            link->SetMainBlock(std::make_unique<TMemoryStream>(std::move(bytes)));
        };
        switch (tab) {
            case lsAnchor:
                r.Set<rec::slink::Anchor>(Eancora->Value());
                // The anchor is on the page that contains the link, so no target page is stored.
                r.Set<rec::slink::Target>(-1);
                break;
            case lsPopup: {
                std::unique_ptr<TMemoryStream> block;
                WindowData->SaveToStream(block);
                link->SetMainBlock(std::move(block));
                break;
            }
            case lsClose:
                // Replaces the name written above, which came from EditNome, with the window to
                // close.
                r.SetStr<rec::slink::WindowName>(DocumentBytes(DialogHost().MainHypertext(), Echiudif->currentText()));
                r.Set<rec::slink::Anchor>(CBmain->isChecked() ? -2 : -1);
                // No page has to be chosen for this kind, so the link is attached to the selection
                // right away. The print, cart and plugin links do the same.
                ApplyLink(nullptr);
                break;
            case lsOther:
                r.SetStr<rec::slink::WindowName>(DocumentBytes(DialogHost().MainHypertext(), Eframeprint->text()));
                ApplyLink(nullptr);
                break;
            case lsCart:
                setBlock(CartItemBlock({DocumentBytes(DialogHost().MainHypertext(), Eproductcode->text()),
                                        DocumentBytes(DialogHost().MainHypertext(), Eproductprice->text()),
                                        DocumentBytes(DialogHost().MainHypertext(), Ecurrency->text()),
                                        DocumentBytes(DialogHost().MainHypertext(), Edesc->text())}));
                ApplyLink(nullptr);
                break;
            case lsPlugin:
                setBlock(PluginBlock());
                ApplyLink(nullptr);
                break;
            // No ApplyLink() here: the tab is shown for an existing link, which already has its
            // place, so changing the path is enough.
            case lsAutoImport: setBlock(DocumentBytes(DialogHost().MainHypertext(), EditHt->text())); break;
            default: break;
        }
        // A new link that shows a page still lacks its target. The second window supplies it, and
        // its OnLink handler attaches the link while this method is waiting in RunModal().
        if (kind.action == status::slink::ShowPage && Mode == TLinkSpecMode::NewLink) {
            TFCollega links(parentWidget(), measurer_);
            links.Anchor = r.Get<rec::slink::Anchor>();
            links.OnLink = [this](QObject*, TOKWoggetto* chosen) { ApplyLink(chosen); };
            if (kind.jump == sljump::Anchor) {
                links.Mode = TCollegaMode::ChooseAnchor;
                TOKWCustomFrameSet* editor = DialogHost().Editor();
                TOKWset* set = DialogHost().MainHypertext();
                links.StartObject = set && editor && editor->MainPageNumber() >= 0
                                        ? set->GetObjectAt(testoHtml, editor->MainPageNumber())
                                        : nullptr;
                r.Set<rec::slink::Target>(-1);
            } else {
                links.Mode = TCollegaMode::NewSpecialLink;
            }
            if (RunModal(links) != QDialog::Accepted) DialogHost().ToggleLinkButton();
            // The anchor is copied after the window has closed, so the link gets the value that
            // was set last. EditAncor can be null and is then skipped.
            if (links.EditAncor) r.Set<rec::slink::Anchor>(links.EditAncor->Value());
        }
    } catch (...) {
        // The link stays as far as it got; the window closes as confirmed.
    }
    done(QDialog::Accepted);
}

std::string TFLinkSpec::PluginBlock() const {
    // Qt separates lines with a single \n, but the block keeps them as \r\n: the text a\nb is
    // stored as a\r\nb. The replacement comes before the conversion to the document's code page.
    return LinkPluginText(DocumentBytes(DialogHost().MainHypertext(), EpluginID->text()),
                          DocumentBytes(DialogHost().MainHypertext(), MemoLink->toPlainText().replace(u'\n', "\r\n")),
                          DocumentBytes(DialogHost().MainHypertext(), MemoHead->toPlainText().replace(u'\n', "\r\n")));
}

// Without a link the panel gets a null stream and so starts from no stored block.
void TFLinkSpec::LoadCodePanel() { CodePanel->LoadFromStream(LinkObject ? LinkObject->SecondBlock() : nullptr); }

void TFLinkSpec::StoreCodePanel(TOKWoggetto& link) {
    // Only a changed code is written; otherwise the link keeps its block.
    std::unique_ptr<TMemoryStream> code;
    if (CodePanel->SaveToStream(code) > 0) link.SetSecondBlock(std::move(code));
}

// Both OK and Cancel end here. The timers are dropped first, so that no flash or hint goes on
// after the window has closed.
void TFLinkSpec::done(int result) {
    flashTimer_.reset();
    hintTimer_.reset();
    // A new link that nothing took is not kept.
    if (newLink_) {
        // A link with an owner text or a registration belongs to the document now, so ownership is
        // given up without deleting it. Otherwise it is deleted below, and result_ is cleared
        // first if it points to it, so the caller is not left with a pointer to a deleted link.
        if (newLink_->OwnerText || newLink_->Registered())
            (void)newLink_.release();
        else if (result_ == newLink_.get())
            result_ = nullptr;
        newLink_.reset();
    }
    TKeptDialog::done(result);
}

}  // namespace tavora
