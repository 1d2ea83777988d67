/*
 * Shows and edits the properties of one page across five tabs: head code, frame, header and
 * footer, text and colours, slides. The constructor builds the widgets once; at each opening Shown
 * copies the page's record and its frame's layout record into them, so PageText and PageFrame must
 * be set by then. Choices of other objects are held as ids and looked up again on use, and
 * previews are refreshed when a tab comes to the front. Nearly all writing waits for BOkClick,
 * which checks the texts first, stores the frame and slide choices only if those tabs were
 * visited, and then updates the live page.
 */
#include "dialogs/widgets/u3propTestoF.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3panelSearch.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWpageLayoutUndo.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "editor/uOKWframeLayout.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uMsgDir.h"
#include "platform/TextBytes.h"
#include "foundation/uRvTimer.h"
#include "platform/Environment.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

namespace pg = rec::page;

// Created without a parent; the layout it is put into takes it over. It is read-only and takes no
// focus, so it serves for looking at a page and for following links, which the constructor's
// OnDoLink handlers turn into a choice. The destructor takes it apart by hand.
TOKWCustomFrameSet* PreviewOf(const char* name, ITextMeasurer* measurer, TOKWset* set) {
    auto* f = new TOKWCustomFrameSet(nullptr, measurer);
    f->setObjectName(name);
    f->SetReadOnly(true);
    f->SetAutoJump(true);
    f->NoFocus = true;
    f->setFocusPolicy(Qt::NoFocus);
    f->SetLinkedOKWset(set);
    f->setMinimumSize(160, 80);
    return f;
}

// Turns a kept id back into an object at the moment of use. A negative id, no open hypertext, an
// unknown id and a freed object all give nullptr, so callers need one test. The kind is not
// checked: slide targets may be something other than a page.
TOKWoggetto* PageById(std::int32_t id) {
    TOKWset* set = DialogHost().MainHypertext();
    TOKWoggetto* o = set && id >= 0 ? set->GetObject(id) : nullptr;
    return o && !o->IsFree() ? o : nullptr;
}

// The id to keep of an object a chooser or a preview just gave: a live
// object of the open hypertext (a page when `page`), else -1.
std::int32_t KeptId(const TOKWoggetto* object, bool page) {
    // With `page` set, anything but a testoHtml object is refused before its id is looked at.
    if (!object || (page && object->Kind() != testoHtml)) return -1;
    // Ids are numbers within one hypertext, so the id is looked up and the pointer compared. An
    // object with id 12 from another hypertext finds a different object, or none, under 12 here
    // and yields -1 instead of silently standing for the wrong page.
    return PageById(object->GetId()) == object ? object->GetId() : -1;
}

}  // namespace

// Resolved on each call, not cached as a pointer: if the page is freed while the window is open,
// the answer becomes nullptr and no stale pointer is left behind.
TOKWoggetto* TFpropTesto::HeaderPage() const { return PageById(headerId_); }
TOKWoggetto* TFpropTesto::FooterPage() const { return PageById(footerId_); }
TOKWoggetto* TFpropTesto::SlideTarget() const { return PageById(slideId_); }

// Tag 2 and unknown tags fall through to the text tab, the same tab that done() sets for the next
// opening.
int TFpropTesto::StartTabOfTag(int tag) {
    switch (tag) {
        case 0: return tabCode;
        case 1: return tabFrame;
        case 3: return tabHeader;
        case 4: return tabSlides;
        default: return tabText;
    }
}

// Reads nothing of the page being edited, because the window is built once and reused; that is
// left to Shown. The order of the addTab calls matters: Shown hands StartTab straight to
// setCurrentIndex, so the tab constants must agree with the positions given here.
TFpropTesto::TFpropTesto(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "FpropTesto") {
    setWindowTitle("Page properties");
    TOKWset* main = DialogHost().MainHypertext();
    Tabs = new QTabWidget;
    Tabs->setObjectName("Tabs");

    // "Script/Meta"
    TabCode = new QWidget;
    TabCode->setObjectName("TabCode");
    auto* code = new QVBoxLayout(TabCode);
    CodePanel = new TWrapperPanel(TabCode, measurer);
    CodePanel->setObjectName("CodePanel");
    CodePanel->SetCaptionText(
        "You can insert a script, or HTML text that will be inserted between <HEAD> and </HEAD> tag, without any "
        "check.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());
    CodePanel->Confirm = true;
    CodePanel->SetMask("*.hd_txt;");
    // The panel asks its host for a reference through this callback; the answer comes back in
    // `ref`.
    CodePanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    code->addWidget(CodePanel, 1);
    Tabs->addTab(TabCode, "Script/Meta");
    // The code search: the panel's button, F3 and F4 on this tab.
    new TPanelSearch(this, CodePanel, [this] { return Tabs->currentWidget() == TabCode; });

    // "Frame properties"
    TabFrame = new QWidget;
    TabFrame->setObjectName("TabFrame");
    EditTitCor = new QLineEdit;
    EditTitCor->setObjectName("EditTitCor");
    // The same 19 characters at which BOkClick cuts the frame title before checking it.
    EditTitCor->setMaxLength(19);
    CBborder = PropCheck("CBborder", "Show rectangle border");
    CBscroll = PropCheck("CBscroll", "Allow scrolling");
    CBsize = PropCheck("CBsize", "Allow frame resizing");
    auto* dimBox = new QGroupBox("Size");
    RGdim = PropRadios(this, dimBox, "RGdim", {"percent", "fixed", "free"}, Qt::Horizontal);
    EditPerc = PropSpin("EditPerc");
    // The limit for percent, the first choice of RGdim. Shown and the RGdim handler raise it to
    // 10000 for the other size modes.
    EditPerc->SetMaxValue(100);
    EditSpaz = PropSpin("EditSpaz");
    auto* nuovaBox = new QGroupBox("Page in frame:");
    RGnuova = PropRadios(this, nuovaBox, "RGnuova", {"choose existing one", "master", "new"}, Qt::Horizontal);
    OKWListViewPag = new TOKWListView;
    OKWListViewPag->setObjectName("OKWListViewPag");
    OKWListViewPag->SetLinkedOKWset(main);
    OKWListViewPag->SetObjects(testoHtml);
    OKWListViewPag->SetReadOnly(true);
    Esearch = new QLineEdit;
    Esearch->setObjectName("Esearch");
    BCerca = PropButton("BCerca", "Search");
    icPropCornice = PreviewOf("icPropCornice", measurer, main);
    auto* frame = new QGridLayout(TabFrame);
    frame->addWidget(new QLabel("Frame title:"), 0, 0);
    frame->addWidget(EditTitCor, 0, 1);
    frame->addWidget(CBborder, 1, 0);
    frame->addWidget(CBscroll, 1, 1);
    frame->addWidget(CBsize, 2, 0);
    frame->addWidget(dimBox, 3, 0);
    frame->addWidget(EditPerc, 3, 1);
    frame->addWidget(new QLabel("Border between frames:"), 4, 0);
    frame->addWidget(EditSpaz, 4, 1);
    frame->addWidget(nuovaBox, 5, 0, 1, 2);
    frame->addWidget(Esearch, 6, 0);
    frame->addWidget(BCerca, 6, 1);
    frame->addWidget(OKWListViewPag, 7, 0);
    frame->addWidget(icPropCornice, 7, 1);
    Tabs->addTab(TabFrame, "Frame properties");

    // "Header and footer"
    TabHeader = new QWidget;
    TabHeader->setObjectName("TabHeader");
    auto* headBox = new QGroupBox("Header:");
    RGhead = PropRadios(this, headBox, "RGhead", {"none", "global", "defined here"}, Qt::Horizontal);
    auto* footBox = new QGroupBox("Footer:");
    RGfoot = PropRadios(this, footBox, "RGfoot", {"none", "global", "defined here"}, Qt::Horizontal);
    Bhead = PropButton("Bhead", "browse page...");
    Bfoot = PropButton("Bfoot", "browse page...");
    ICheader = PreviewOf("ICheader", measurer, main);
    ICfooter = PreviewOf("ICfooter", measurer, main);
    // Row 1, the preview, takes all the spare height, so the radio box and button above it keep
    // theirs. FormResize relies on this when it treats the rest of a pane as a fixed overhead.
    auto part = [](QWidget* box, QWidget* button, QWidget* preview) {
        auto* w = new QWidget;
        auto* grid = new QGridLayout(w);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(box, 0, 0);
        grid->addWidget(button, 0, 1);
        grid->addWidget(preview, 1, 0, 1, 2);
        grid->setRowStretch(1, 1);
        return w;
    };
    SplitterHF = new QSplitter(Qt::Vertical);
    SplitterHF->setObjectName("SplitterHF");
    // Neither half can be dragged down to nothing, so header and footer both stay visible.
    SplitterHF->setChildrenCollapsible(false);
    SplitterHF->addWidget(part(headBox, Bhead, ICheader));
    SplitterHF->addWidget(part(footBox, Bfoot, ICfooter));
    auto* hf = new QVBoxLayout(TabHeader);
    hf->addWidget(SplitterHF);
    Tabs->addTab(TabHeader, "Header and footer");

    // "Text properties"
    TabText = new QWidget;
    TabText->setObjectName("TabText");
    EditTit = new QLineEdit;
    EditTit->setObjectName("EditTit");
    EditTit->setMaxLength(71);
    LabelTit = new QLabel;
    LabelTit->setObjectName("LabelTit");
    EhypVer = new QLineEdit;
    EhypVer->setObjectName("EhypVer");
    EhypVer->setReadOnly(true);
    EhtmRedir = new QLineEdit;
    EhtmRedir->setObjectName("EhtmRedir");
    EhtmRedir->setEnabled(false);
    SColSfondo = PropSwatch("SColSfondo");
    SColSfondo2 = PropSwatch("SColSfondo2");
    ShText = PropSwatch("ShText");
    SHlinkNorm = PropSwatch("SHlinkNorm");
    ShLinkFoll = PropSwatch("ShLinkFoll");
    DisplaySf = new QLabel;
    DisplaySf->setObjectName("DisplaySf");
    DisplaySf->setFixedSize(64, 48);
    CBsfondo = PropCheck("CBsfondo", "Use image as background");
    CBfixed = PropCheck("CBfixed", "fixed background");
    CBnotile = PropCheck("CBnotile", "do not tile");
    CBnosing = PropCheck("CBnosing", "avoid single frame");
    CBuseBrowseSeq = PropCheck("CBuseBrowseSeq", "Insert in << >> sequence");
    EbrowseSeq = PropSpin("EbrowseSeq");
    EseqNum = PropSpin("EseqNum");
    BcoloreSfondo = PropButton("BcoloreSfondo", "...");
    Btext = PropButton("Btext", "...");
    BlinkNorm = PropButton("BlinkNorm", "...");
    BlinkFoll = PropButton("BlinkFoll", "...");
    BfromHyp = PropButton("BfromHyp", "Global");
    FromHypSf = PropButton("FromHypSf", "Global");
    BVisImmagine = PropButton("BVisImmagine", "Image...");
    BVisImmagine->setVisible(ImageChooserAvailable());
    auto* text = new QGridLayout(TabText);
    // The first widget of a line advances `row` and the others on that line reuse it. A new line
    // must therefore start with ++row, or it lands on top of the one before.
    int row = 0;
    text->addWidget(new QLabel("Title:"), row, 0);
    text->addWidget(EditTit, row, 1, 1, 3);
    text->addWidget(LabelTit, ++row, 1, 1, 3);
    text->addWidget(new QLabel("Version:"), ++row, 0);
    text->addWidget(EhypVer, row, 1);
    text->addWidget(EhtmRedir, ++row, 0);
    // Wrapped, so that this one long line does not make the whole window
    // wider than the screen.
    auto* redirNote = new QLabel(
        "<- make current page (if master) reachable by using this Html file name (leave this box "
        "empty when not needed, or it will slow down updates)");
    redirNote->setWordWrap(true);
    text->addWidget(redirNote, row, 1, 1, 3);
    text->addWidget(SColSfondo, ++row, 0);
    text->addWidget(SColSfondo2, row, 1);
    text->addWidget(BcoloreSfondo, row, 2);
    text->addWidget(FromHypSf, row, 3);
    text->addWidget(CBsfondo, ++row, 0);
    text->addWidget(DisplaySf, row, 1);
    text->addWidget(BVisImmagine, row, 2);
    text->addWidget(CBfixed, ++row, 0);
    text->addWidget(CBnotile, row, 1);
    auto* colours = new QHBoxLayout;
    for (auto [swatch, button] :
         {std::pair{ShText, Btext}, std::pair{SHlinkNorm, BlinkNorm}, std::pair{ShLinkFoll, BlinkFoll}}) {
        colours->addWidget(swatch);
        colours->addWidget(button);
    }
    colours->addWidget(BfromHyp);
    text->addLayout(colours, ++row, 0, 1, 4);
    text->addWidget(CBnosing, ++row, 0);
    auto* seq = new QGroupBox("<< >> sequence of WinHelp:");
    auto* seqLayout = new QHBoxLayout(seq);
    seqLayout->addWidget(CBuseBrowseSeq);
    seqLayout->addWidget(new QLabel("Group:"));
    seqLayout->addWidget(EbrowseSeq);
    seqLayout->addWidget(new QLabel("Number:"));
    seqLayout->addWidget(EseqNum);
    text->addWidget(seq, ++row, 0, 1, 4);
    Tabs->addTab(TabText, "Text properties");

    // "More functions, slides"
    TabSlides = new QWidget;
    TabSlides->setObjectName("TabSlides");
    CBchangepage = PropCheck("CBchangepage", "Change page within");
    Ecambia = PropSpin("Ecambia");
    BscegliPagC = PropButton("BscegliPagC", "browse page...");
    icCambia = PreviewOf("icCambia", measurer, main);
    LabelSlide = new QLabel;
    LabelSlide->setObjectName("LabelSlide");
    auto* slides = new QGridLayout(TabSlides);
    slides->addWidget(CBchangepage, 0, 0);
    slides->addWidget(Ecambia, 0, 1);
    slides->addWidget(BscegliPagC, 0, 2);
    slides->addWidget(LabelSlide, 1, 0, 1, 3);
    slides->addWidget(icCambia, 2, 0, 1, 3);
    Tabs->addTab(TabSlides, "More functions, slides");

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(Tabs, 1);
    mainLayout->addLayout(PropOkCancel(this, BOk, BCancel));

    connect(EditTit, &QLineEdit::textChanged, LabelTit, &QLabel::setText);
    connect(Esearch, &QLineEdit::textChanged, LabelTit, &QLabel::setText);
    connect(BcoloreSfondo, &QPushButton::clicked, this, [this] { BcoloreSfondoClick(); });
    connect(Btext, &QPushButton::clicked, this, [this] { ChooseSwatchColor(ShText); });
    connect(BlinkNorm, &QPushButton::clicked, this, [this] { ChooseSwatchColor(SHlinkNorm); });
    connect(BlinkFoll, &QPushButton::clicked, this, [this] { ChooseSwatchColor(ShLinkFoll); });
    connect(BfromHyp, &QPushButton::clicked, this, [this] { BfromHypClick(); });
    connect(FromHypSf, &QPushButton::clicked, this, [this] { FromHypSfClick(); });
    connect(BVisImmagine, &QPushButton::clicked, this, [this] { BVisImmagineClick(); });
    // `clicked` comes from the user, not from setChecked. Code that ticks the box itself, such as
    // BVisImmagineClick and FromHypSfClick, therefore has to call CBsfondoClick afterwards.
    connect(CBsfondo, &QCheckBox::clicked, this, [this] { CBsfondoClick(); });
    connect(RGhead, &QButtonGroup::idClicked, this, [this] { RGheadClick(false); });
    connect(RGfoot, &QButtonGroup::idClicked, this, [this] { RGheadClick(true); });
    connect(Bhead, &QPushButton::clicked, this, [this] { BheadClick(false); });
    connect(Bfoot, &QPushButton::clicked, this, [this] { BheadClick(true); });
    connect(CBchangepage, &QCheckBox::clicked, this, [this] { CBchangepageClick(); });
    connect(BscegliPagC, &QPushButton::clicked, this, [this] { BscegliPagCClick(); });
    connect(BCerca, &QPushButton::clicked, this, [this] { BCercaClick(); });
    // Picking a page in the list also sets the radio: "master" when it is the frameset's main
    // page, otherwise "choose existing one". The guard holds back RefreshFrameTab meanwhile, since
    // that would select the page stored in the frame's record and so undo the pick.
    connect(OKWListViewPag, &QTreeWidget::itemClicked, this, [this] {
        if (TOKWoggetto* page = OKWListViewPag->GetSelectedObject()) {
            icPropCornice->SetMainPageNumber(page->Index());
            guardNuova_ = true;
            TOKWCustomFrameSet* fs = PageFrame ? PageFrame->FrameSet() : nullptr;
            SelectRadio(RGnuova, fs && page->Index() == fs->MainPageNumber() ? 1 : 0);
            guardNuova_ = false;
        }
    });
    connect(RGnuova, &QButtonGroup::idClicked, this, [this] {
        if (!guardNuova_) RefreshFrameTab();
    });
    // Switching between percent and fixed fetches that mode's own number from the frame record, so
    // a value typed under the other mode is dropped. The limit is changed first: a stored 250
    // pixels has to meet the new limit of 10000, not the old 100. "free" has no number and leaves
    // the box as it is.
    connect(RGdim, &QButtonGroup::idClicked, this, [this](int id) {
        if (!PageFrame || id == 2) return;
        EditPerc->SetMaxValue(id == 0 ? 100 : 10000);
        EditPerc->SetValue(id == 0 ? PageFrame->Record.Get<frec::Percent>() : PageFrame->Record.Get<frec::Pixels>());
    });
    // Following a link inside the preview makes its target the chosen header. A target that is not
    // a live page of the open hypertext is ignored and the earlier choice stays.
    ICheader->OnDoLink = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto* o) {
        if (const std::int32_t id = KeptId(o, true); id >= 0) headerId_ = id;
    };
    ICfooter->OnDoLink = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto* o) {
        if (const std::int32_t id = KeptId(o, true); id >= 0) footerId_ = id;
    };
    // Unlike header and footer, a slide target may be of any kind, hence the false.
    // RefreshSlidesTab then decides whether it can be previewed or just named.
    icCambia->OnDoLink = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto* o) {
        if (const std::int32_t id = KeptId(o, false); id >= 0) slideId_ = id;
        RefreshSlidesTab();
    };
    // Connected after the tabs have been added, so the change of current tab caused by the first
    // addTab does not reach TabsChange.
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { TabsChange(); });
    // A client of the shared timer, not a timer of its own; the destructor has to hand it back.
    TimerPag = SharedTimer().NewClient();
    TimerPag->SetInterval(100);
    TimerPag->SetOnTimer([this](TRvSingleTimer*) { TimerPagTimer(); });
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "FpropTesto");
}

// The timer client goes first because its callback holds `this`. Each preview is emptied and
// unlinked from the hypertext before it is deleted, as the hypertext outlives the window. Deleting
// them here also takes them out of their Qt parents, so the base class does not delete them a
// second time.
TFpropTesto::~TFpropTesto() {
    SharedTimer().FreeClient(TimerPag);
    TimerPag = nullptr;
    for (TOKWCustomFrameSet** f : {&icPropCornice, &ICheader, &ICfooter, &icCambia}) {
        (*f)->Clear();
        (*f)->SetLinkedOKWset(nullptr);
        delete *f;
        *f = nullptr;
    }
}

// Compares the page widget and not the index, so the answer does not depend on tab positions.
// Anything unrecognised counts as the text tab.
int TFpropTesto::ActiveTab() const {
    QWidget* w = Tabs->currentWidget();
    if (w == TabCode) return tabCode;
    if (w == TabFrame) return tabFrame;
    if (w == TabHeader) return tabHeader;
    if (w == TabSlides) return tabSlides;
    return tabText;
}

bool TFpropTesto::FrameTabShown() const { return Tabs->isTabVisible(Tabs->indexOf(TabFrame)); }

// The swatch label itself carries the colour as a property, so no separate field has to be kept in
// step. The mask leaves the low 24 bits, for example 0xFF123456 becomes 0x123456; a label without
// the property reads as 0.
std::uint32_t TFpropTesto::SwatchColor(const QLabel* swatch) const {
    return swatch->property("tavoraColor").toUInt() & 0xFFFFFF;
}

// A cancelled colour dialog leaves the swatch, and with it the value OK will store, untouched.
void TFpropTesto::ChooseSwatchColor(QLabel* swatch) {
    std::uint32_t color = SwatchColor(swatch);
    if (ChooseColor(color, this)) PaintSwatch(swatch, color);
}

// Runs at each opening of the kept window, so everything left from the previous page has to be
// reset or overwritten here. If the page or its frame is missing, loaded_ stays false and BOkClick
// closes without writing.
void TFpropTesto::Shown() {
    frameVisited_ = slidesVisited_ = false;
    Confirmed = false;
    loaded_ = false;
    if (!PageText || !PageFrame) {
        ShowError("OggettoTesto NIL");
        return;
    }
    loaded_ = true;
    TOKWset* set = DialogHost().MainHypertext();
    LabelTit->setVisible(set && set->GetFontCharSet() != 1);
    // While the widgets are being filled, the guards stop tab and radio handlers from refreshing
    // previews out of half-loaded state. TabsChange tests guardHead_, so it is called by hand once
    // the guards are off.
    guardHead_ = guardNuova_ = true;
    TObjectRecord& r = PageText->Rec();
    EditTit->setText(ShownText(DialogHost().MainHypertext(), r.GetStr<pg::Title>()));
    EhypVer->setText(QString::number(r.Get<pg::ChangeStamp>()));
    // The window only shows the page: what it puts right in the record is
    // written by OK, so that Cancel leaves the page as it was.
    const bool noExportName = r.Byte(pg::ExportName::offset) == 255;
    // A first byte of 255 stands for no name and is shown as an empty box. The record itself is
    // corrected in BOkClick.
    EhtmRedir->setText(noExportName ? QString() : ShownText(DialogHost().MainHypertext(), r.GetStr<pg::ExportName>()));
    PaintSwatch(SColSfondo, r.Get<pg::BackColor>());
    PaintSwatch(SColSfondo2, r.Get<pg::BackColor>());
    PaintSwatch(ShText, r.Get<pg::TextColor>());
    PaintSwatch(SHlinkNorm, r.Get<pg::LinkColor>());
    PaintSwatch(ShLinkFoll, r.Get<pg::VisitedColor>());
    // The image is asked for only when the record names one; a negative number means no background
    // picture.
    image_.Set(r.Get<pg::BackImage>() >= 0 ? PageText->GetImage() : nullptr);
    CBsfondo->setChecked(r.Get<pg::BackImage>() >= 0);
    // Two independent bits: 1 is fixed, 2 is not tiled, so 3 ticks both boxes. A value outside 0
    // to 3 is read as 0, neither ticked. BOkClick builds the number again from the boxes.
    std::int32_t mode = r.Get<pg::BackMode>();
    if (mode < 0 || mode > 3) mode = 0;
    CBfixed->setChecked(mode & 1);
    CBnotile->setChecked(mode & 2);
    CBnosing->setChecked(r.Get<pg::NoSingleFrame>() != 0);
    // The record holds the opposite of what the box says: 0 means the page is in the sequence.
    CBuseBrowseSeq->setChecked(r.Get<pg::OutOfSequence>() == 0);
    EbrowseSeq->SetValue(r.Get<pg::BrowseGroup>());
    EseqNum->SetValue(r.Get<pg::BrowseNumber>());
    const std::int32_t head = r.Get<pg::HeaderPage>(), foot = r.Get<pg::FooterPage>();
    // Header and footer share one coding: -2 is none, -1 the global page, 0 or more the id of a
    // page chosen here. These become radios 0, 1 and 2; `code` in BOkClick is the way back.
    SelectRadio(RGhead, head == -2 ? 0 : head == -1 ? 1 : 2);
    SelectRadio(RGfoot, foot == -2 ? 0 : foot == -1 ? 1 : 2);
    // An id whose page is gone becomes -1 while the radio stays on "defined here".
    // RefreshHeaderFooter then finds no page and asks for one.
    headerId_ = head >= 0 && PageById(head) ? head : -1;
    footerId_ = foot >= 0 && PageById(foot) ? foot : -1;
    const std::int32_t slide = r.Get<pg::SlidePage>();
    slideId_ = slide >= 0 && PageById(slide) ? slide : -1;
    // The box follows the target that was actually found, not the stored id, so a page whose slide
    // target was freed opens with the box off and an interval of 0.
    CBchangepage->setChecked(slideId_ >= 0);
    Ecambia->SetValue(slideId_ >= 0 ? r.Get<pg::SlideInterval>() : 0);
    LoadCodePanel();

    // The frame tab only for a page inside a frameset.
    const bool inFrameSet = PageFrame->ParentFrame() != nullptr;
    // Hidden, not removed, so the indexes of the tabs after it stay valid for setCurrentIndex.
    Tabs->setTabVisible(Tabs->indexOf(TabFrame), inFrameSet);
    if (inFrameSet) {
        const TFrameLayoutRecord& f = PageFrame->Record;
        EditTitCor->setText(ShownText(DialogHost().MainHypertext(), f.Name()));
        CBborder->setChecked(f.Get<frec::Border>() != 0);
        CBscroll->setChecked(f.Get<frec::Scrolling>() != 0);
        CBsize->setChecked(f.Get<frec::Resizable>() != 0);
        // Stored modes above 2 are shown as "free", the last radio.
        const int dim = std::min<int>(f.Get<frec::SizeMode>(), 2);
        SelectRadio(RGdim, dim);
        // Limit before value, as in the RGdim handler, so that a pixel size above 100 is not held
        // to the percent range left from an earlier page.
        EditPerc->SetMaxValue(dim == 0 ? 100 : 10000);
        EditPerc->SetValue(dim == 0 ? f.Get<frec::Percent>() : f.Get<frec::Pixels>());
        // A frame with a parent identity of -1 has no size of its own to share out and no spacing
        // to set, so these controls are disabled. BOkClick tests EditSpaz for this again.
        const bool root = f.Get<frec::ParentIdentity>() == -1;
        CBsize->setEnabled(!root);
        EditPerc->setEnabled(!root);
        EditSpaz->setEnabled(!root);
        // The spacing belongs to the enclosing frame's record, so what is shown here, and written
        // by OK, applies to that whole frame and not just to this page.
        if (!root)
            if (TOKWFrame* enclosing = PageFrame->ParentFrame())
                EditSpaz->SetValue(enclosing->Record.Get<frec::Spacing>());
        TOKWpage* page = PageFrame->Page();
        // How the frame stood at opening. ShowChosenPage and BOkClick compare with these two
        // values, to avoid loading again a page that is already there or replacing a new page with
        // another new one.
        frameWasNew_ = page && page->IsNew;
        framePageAtOpen_ = f.Get<frec::PageNumber>();
        TOKWCustomFrameSet* fs = PageFrame->FrameSet();
        SelectRadio(RGnuova, frameWasNew_ ? 2 : fs && framePageAtOpen_ == fs->MainPageNumber() ? 1 : 0);
    }
    CBfixed->setEnabled(image_.Get() != nullptr);
    CBnotile->setEnabled(image_.Get() != nullptr);
    ShowBackground();
    int start = StartTab;
    // A frame tab requested for a page outside a frameset would be hidden, so the code tab opens
    // instead.
    if (start == tabFrame && !inFrameSet) start = tabCode;
    Tabs->setCurrentIndex(std::clamp(start, 0, 4));
    // The guards must be off before TabsChange, or it returns at once and the first tab comes up
    // without its preview or focus.
    guardHead_ = guardNuova_ = false;
    TabsChange();
    // Warns when the cover page, being the editor's main page, has a file name of its own.
    // aliasWarned_ is not reset at opening, so the warning comes once in the life of the window.
    // With no editor the comparison uses -2, so a cover page of -1 does not count as a match.
    if (!EhtmRedir->text().isEmpty() && !aliasWarned_ && set &&
        set->GetCoverPage() == (DialogHost().Editor() ? DialogHost().Editor()->MainPageNumber() : -2)) {
        aliasWarned_ = true;
        ShowWarning(
            "Please use instead \"Hypertext >Current hypertext properties\", second tab, \"Cover file name "
            "(Html)\" to change the file name for the Cover page / Home page, and keep this box blank!!");
    }
}

// Both OK and Cancel end here. The window object lives on, so the timer is stopped and the picture
// let go now instead of in the destructor. StartTab falls back to the text tab; a caller that
// wants another one sets it before each opening.
void TFpropTesto::done(int result) {
    TimerPag->SetEnabled(false);
    DisplaySf->clear();
    image_.Clear();
    StartTab = tabText;
    TKeptDialog::done(result);
}

// Search keys are taken before the base class sees them. Enter in the search box would otherwise
// press the dialog's default button and could close the window in the middle of a search.
void TFpropTesto::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && ActiveTab() == tabFrame &&
        (event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5)) {
        BCercaClick();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Esearch->hasFocus()) {
        BCercaClick();
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

// Refreshes just the tab that came to the front. The script and text tabs need nothing, since
// Shown has filled them completely.
void TFpropTesto::TabsChange() {
    if (guardHead_) return;
    switch (ActiveTab()) {
        case tabFrame:
            EditTitCor->setFocus();
            RefreshFrameTab();
            break;
        case tabHeader:
            RefreshHeaderFooter();
            FormResize();
            break;
        case tabSlides:
            CBchangepage->setFocus();
            RefreshSlidesTab();
            break;
        case tabText: EditTit->setFocus(); break;
        default: break;
    }
}

// Getting past the first test marks the tab as visited, which is what allows BOkClick to write the
// frame settings. A user who never opens the tab leaves the frame record alone.
void TFpropTesto::RefreshFrameTab() {
    if (ActiveTab() != tabFrame || !PageFrame) return;
    frameVisited_ = true;
    // Filling the list is put off until the tab is first seen and repeated when the number of rows
    // no longer matches the one remembered; a negative count forces it.
    if (OKWListViewPag->topLevelItemCount() != listCount_ || listCount_ < 0) {
        OKWListViewPag->Reload();
        listCount_ = OKWListViewPag->topLevelItemCount();
    }
    const int choice = RGnuova->checkedId();
    icPropCornice->setVisible(choice != 2);
    OKWListViewPag->setVisible(choice != 2);
    // A new page has nothing to list or preview, so the selection is left as it is.
    if (choice == 2) return;
    TOKWCustomFrameSet* fs = PageFrame->FrameSet();
    // "master" shows the frameset's main page; otherwise the page stored in the frame's record is
    // shown, not the one last clicked in the list.
    const std::int32_t page = choice == 1 && fs ? fs->MainPageNumber() : PageFrame->Record.Get<frec::PageNumber>();
    if (page >= 0) OKWListViewPag->SelectObject(page);
    if (TOKWoggetto* selected = OKWListViewPag->GetSelectedObject()) {
        icPropCornice->SetMainPageNumber(selected->Index());
        timerPage_ = selected->GetId();
        TimerPag->SetEnabled(false);
        TimerPag->SetEnabled(true);
    }
}

void TFpropTesto::TimerPagTimer() {
    TimerPag->SetEnabled(false);
    if (timerPage_ >= 0) OKWListViewPag->SelectObject(timerPage_);
}

// Gives both previews the same height while keeping what each pane needs above its preview. With
// previews of 100 and 300 in panes of 140 and 360, the total of 400 is halved to 200 each; the
// panes become 140-100+200 = 240 and 360-300+200 = 260, still 500 together. For an odd total the
// footer gets the extra pixel.
void TFpropTesto::FormResize() {
    QWidget* top = SplitterHF->widget(0);
    QWidget* bottom = SplitterHF->widget(1);
    const int previews = ICheader->height() + ICfooter->height();
    const int head = previews / 2;
    SplitterHF->setSizes(
        {top->height() - ICheader->height() + head, bottom->height() - ICfooter->height() + previews - head});
}

void TFpropTesto::resizeEvent(QResizeEvent* event) {
    TKeptDialog::resizeEvent(event);
    // On other tabs the split can wait: TabsChange calls FormResize when the header tab comes to
    // the front.
    if (ActiveTab() == tabHeader) FormResize();
}

// Moves the selection to the next match, then brings preview and radio into line just as a click
// in the list does, with the same guard against RefreshFrameTab. Shared by the button, the keys
// and an OK given from the search box.
void TFpropTesto::BCercaClick() {
    SelectNextListItem(*OKWListViewPag, Esearch->text());
    if (TOKWoggetto* page = OKWListViewPag->GetSelectedObject()) {
        icPropCornice->SetMainPageNumber(page->Index());
        guardNuova_ = true;
        TOKWCustomFrameSet* fs = PageFrame ? PageFrame->FrameSet() : nullptr;
        SelectRadio(RGnuova, fs && page->Index() == fs->MainPageNumber() ? 1 : 0);
        guardNuova_ = false;
    }
}

// Brings both previews into line with their radios. It can open the page chooser: with "defined
// here" selected and no live page held, the user is asked, even if all that happened was a change
// of tab.
void TFpropTesto::RefreshHeaderFooter() {
    TOKWset* set = DialogHost().MainHypertext();
    auto refresh = [&](QButtonGroup* group, TOKWCustomFrameSet* preview, std::int32_t& chosen, bool footer) {
        switch (group->checkedId()) {
            case 0: preview->SetMainPageNumber(-1); break;
            case 1: {
                // The global page is named by a number in the hypertext's header. A missing or
                // freed page gives an empty preview (-1).
                const std::int32_t id = set ? set->Header().I32(footer ? hdr::FooterPage : hdr::HeaderPage) : -1;
                TOKWoggetto* global = set && id >= 0 ? set->GetObjectAt(testoHtml, id) : nullptr;
                preview->SetMainPageNumber(global && !global->IsFree() ? global->Index() : -1);
                break;
            }
            case 2: {
                // `chosen` refers to headerId_ or footerId_, so an accepted pick is remembered
                // there. After a cancel it stays without a page and the preview is empty.
                if (!PageById(chosen)) {
                    TOKWoggetto* picked = nullptr;
                    if (ChoosePage(nullptr, picked, this)) chosen = KeptId(picked, true);
                }
                const TOKWoggetto* page = PageById(chosen);
                preview->SetMainPageNumber(page ? page->Index() : -1);
                break;
            }
            default: break;
        }
    };
    refresh(RGhead, ICheader, headerId_, false);
    refresh(RGfoot, ICfooter, footerId_, true);
}

// Which of the two groups was clicked makes no difference, because both halves are refreshed
// together.
void TFpropTesto::RGheadClick(bool) {
    if (!guardHead_) RefreshHeaderFooter();
}

void TFpropTesto::BheadClick(bool footer) {
    std::int32_t& chosen = footer ? footerId_ : headerId_;
    TOKWoggetto* picked = nullptr;
    if (!ChoosePage(PageById(chosen), picked, this)) return;
    // Only a page of this hypertext counts; the chooser's object is not kept.
    const std::int32_t id = KeptId(picked, true);
    // An unusable pick leaves the earlier choice and its radio as they were.
    if (id < 0) return;
    chosen = id;
    // The id is stored before the radio moves to "defined here". The refresh below then finds a
    // live page and does not open the chooser a second time.
    guardHead_ = true;
    SelectRadio(footer ? RGfoot : RGhead, 2);
    guardHead_ = false;
    RefreshHeaderFooter();
}

void TFpropTesto::RefreshSlidesTab() {
    if (ActiveTab() != tabSlides) return;
    // Lets BOkClick store the target and interval from this tab; without a visit it leaves the
    // target alone.
    slidesVisited_ = true;
    BscegliPagC->setEnabled(CBchangepage->isChecked());
    if (TOKWoggetto* slide = SlideTarget()) {
        // A preview can show only a page. A target of another kind is kept, but just named in the
        // label.
        icCambia->setVisible(slide->Kind() == testoHtml);
        if (slide->Kind() == testoHtml) icCambia->SetMainPageNumber(slide->Index());
        std::string description = slide->GetDescription();
        // Keeps what stands before the first '|', so "Intro|more" shows as "Intro". Without a '|',
        // find returns npos and substr keeps the whole text.
        description = description.substr(0, description.find('|'));
        LabelSlide->setText("Selected page: " + ShownText(DialogHost().MainHypertext(), description));
        LabelSlide->show();
    } else {
        icCambia->hide();
        LabelSlide->hide();
    }
}

// Unticking forgets the target at once; ticking again does not bring it back, and a page has to be
// picked anew.
void TFpropTesto::CBchangepageClick() {
    if (!CBchangepage->isChecked()) slideId_ = -1;
    RefreshSlidesTab();
}

void TFpropTesto::BscegliPagCClick() {
    TOKWoggetto* picked = nullptr;
    if (ChoosePage(SlideTarget(), picked, this)) slideId_ = KeptId(picked, false);
    RefreshSlidesTab();
}

// Two swatches on the tab show the same colour and must be painted together: BOkClick reads
// SColSfondo2, the other is for display.
void TFpropTesto::BcoloreSfondoClick() {
    std::uint32_t color = SwatchColor(SColSfondo2);
    if (!ChooseColor(color, this)) return;
    PaintSwatch(SColSfondo, color);
    PaintSwatch(SColSfondo2, color);
}

void TFpropTesto::BVisImmagineClick() {
    TOKWoggetto* chosen = ChooseImage(image_.Get(), this);
    if (!chosen) return;
    // image_ is set before the box is ticked, because CBsfondoClick enables the options and draws
    // the picture from both.
    image_.Set(chosen);
    CBsfondo->setChecked(true);
    CBsfondoClick();
}

// Takes over the background that the hypertext gives to new pages, colour and picture alike.
// Without a usable picture the box is unticked as well. As with the other buttons, only the window
// changes until OK.
void TFpropTesto::FromHypSfClick() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    const std::uint32_t color = std::uint32_t(set->Header().I32(hdr::NewPageBackColor)) & 0xFFFFFF;
    PaintSwatch(SColSfondo, color);
    PaintSwatch(SColSfondo2, color);
    const std::int32_t index = set->Header().I32(hdr::NewPageBackImage);
    TOKWoggetto* image = index >= 0 ? set->GetObjectAt(immagine, index) : nullptr;
    image_.Set(image && !image->IsFree() ? image : nullptr);
    CBsfondo->setChecked(image_.Get() != nullptr);
    CBsfondoClick();
}

// The header's numbers are painted as they are; SwatchColor masks them to 24 bits when they are
// read back.
void TFpropTesto::BfromHypClick() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    PaintSwatch(ShText, std::uint32_t(set->Header().I32(hdr::TextColor)));
    PaintSwatch(SHlinkNorm, std::uint32_t(set->Header().I32(hdr::LinkColor)));
    PaintSwatch(ShLinkFoll, std::uint32_t(set->Header().I32(hdr::VisitedColor)));
}

// Fixed and untiled make sense only with a picture in use. Unticking does not clear image_, so
// ticking the box again brings the same picture back.
void TFpropTesto::CBsfondoClick() {
    const bool on = CBsfondo->isChecked() && image_.Get();
    CBfixed->setEnabled(on);
    CBnotile->setEnabled(on);
    ShowBackground();
}

void TFpropTesto::ShowBackground() {
    DisplaySf->setVisible(CBsfondo->isChecked());
    ShowImageIn(DisplaySf, CBsfondo->isChecked() ? image_.Get() : nullptr);
}

// The page's head code lives in the second data block of its object; StoreCodePanel puts it back
// there.
void TFpropTesto::LoadCodePanel() { CodePanel->LoadFromStream(PageText->SecondBlock()); }

void TFpropTesto::StoreCodePanel() {
    // Only a changed code is written; otherwise the page keeps its head code.
    std::unique_ptr<TMemoryStream> code;
    if (CodePanel->SaveToStream(code) > 0) PageText->SetSecondBlock(std::move(code));
}

// Does nothing when the frame already held this page at opening, unless that page was a new one.
// Otherwise the number goes into the frame record first, and the page is then shown if it exists
// as a text object; the cast also covers a missing one, as nullptr stays nullptr.
void TFpropTesto::ShowChosenPage(std::int32_t page) {
    if (!PageFrame) return;
    if (!frameWasNew_ && page == framePageAtOpen_) return;
    TOKWset* set = DialogHost().MainHypertext();
    PageFrame->Record.Set<frec::PageNumber>(page);
    TOKWoggetto* text = set && page >= 0 ? set->GetObjectAt(testoHtml, page) : nullptr;
    if (auto* t = dynamic_cast<TOKWtesto*>(text)) PageFrame->ShowPage(t);
}

// Works in two stages. Everything that can be refused is checked first, while page and frame are
// still untouched; from the first write on there is no way back to the open dialog. Checks added
// later therefore belong above the first change to the record.
void TFpropTesto::BOkClick() {
    // Enter in the search box may arrive here through the default button and then means "search",
    // not "OK".
    if (Esearch->hasFocus()) {
        BCercaClick();
        return;
    }
    if (!loaded_ || !PageText || !PageFrame) {
        reject();
        return;
    }
    // Texts the hypertext cannot hold stop the confirmation before anything
    // is stored, named.
    std::string title, frameTitle;
    if (!AcceptFieldText(DialogHost().MainHypertext(), EditTit->text(), "Title", title)) {
        EditTit->setFocus();
        return;
    }
    // The condition is the same as for the frame block below, so frameTitle has been filled
    // whenever SetName uses it.
    if (frameVisited_ && PageFrame->ParentFrame() &&
        !AcceptFieldText(DialogHost().MainHypertext(), EditTitCor->text().left(19), "Frame title", frameTitle)) {
        EditTitCor->setFocus();
        return;
    }
    TObjectRecord& r = PageText->Rec();
    // Replaces the mark for no name with a zero first byte, the correction that Shown leaves out
    // so as not to alter the page.
    if (r.Byte(pg::ExportName::offset) == 255) r.SetByte(pg::ExportName::offset, 0);
    r.SetStr<pg::Title>(title);
    r.Set<pg::BackColor>(SwatchColor(SColSfondo2));
    r.Set<pg::TextColor>(SwatchColor(ShText));
    r.Set<pg::LinkColor>(SwatchColor(SHlinkNorm));
    r.Set<pg::VisitedColor>(SwatchColor(ShLinkFoll));
    // Keep is called only for a picture that is really used. A picture that was chosen and then
    // unticked is stored as -1, no background.
    r.Set<pg::BackImage>(CBsfondo->isChecked() && image_.Get() ? image_.Keep() : -1);
    r.Set<pg::BackMode>((CBfixed->isChecked() ? 1 : 0) + (CBnotile->isChecked() ? 2 : 0));
    r.Set<pg::NoSingleFrame>(CBnosing->isChecked() ? 1 : 0);
    r.Set<pg::OutOfSequence>(CBuseBrowseSeq->isChecked() ? 0 : 1);
    r.Set<pg::BrowseGroup>(std::int16_t(EbrowseSeq->Value()));
    r.Set<pg::BrowseNumber>(std::int16_t(EseqNum->Value()));
    StoreCodePanel();
    // Without a visit the slide settings stay as stored, except that the interval is set to 0 when
    // no live target was found.
    if (slidesVisited_) {
        r.Set<pg::SlideInterval>(std::int16_t(Ecambia->Value()));
        r.Set<pg::SlidePage>(SlideTarget() ? slideId_ : -1);
    } else if (!SlideTarget()) {
        r.Set<pg::SlideInterval>(0);
    }
    // Read before anything below overwrites them; the comparison decides about the undo step and
    // about showing the page again.
    const std::int32_t oldHead = r.Get<pg::HeaderPage>(), oldFoot = r.Get<pg::FooterPage>();
    // The reverse of the coding in Shown: radio 0 gives -2, radio 1 gives -1, radio 2 the chosen
    // id. "defined here" without a live page falls back to -1, the global one. No radio checked
    // (-1) is raised to 0 and so means none.
    auto code = [](QButtonGroup* group, std::int32_t chosen) {
        const int id = std::max(0, group->checkedId());
        if (id == 2) return PageById(chosen) ? chosen : std::int32_t(-1);
        return std::int32_t(id - 2);
    };
    const std::int32_t newHead = code(RGhead, headerId_), newFoot = code(RGfoot, footerId_);
    const bool headerChanged = oldHead != newHead || oldFoot != newFoot;
    TOKWCustomFrameSet* shownIn = DialogHost().Editor();
    if (headerChanged && shownIn && PageText->Hypertext()) {
        // One undo step puts the old header and footer back.
        const TOKWpage* page = PageFrame->Page();
        // The frame's own page number if it has one, otherwise the main page of the editor.
        const std::int32_t index = page && page->TextIndex >= 0 ? page->TextIndex : shownIn->MainPageNumber();
        TPageLayoutBackup::Create(*PageText->Hypertext(), shownIn->FrameSetIndex(), index, *PageText,
                                  HeaderFooterCaption);
    }
    // Must stay after TPageLayoutBackup::Create, which has to find the old header and footer still
    // in the record.
    r.Set<pg::HeaderPage>(newHead);
    r.Set<pg::FooterPage>(newFoot);

    if (frameVisited_ && PageFrame->ParentFrame()) {
        TFrameLayoutRecord& f = PageFrame->Record;
        f.Set<frec::Border>(CBborder->isChecked() ? 1 : 0);
        if (EditSpaz->isEnabled())
            if (TOKWFrame* enclosing = PageFrame->ParentFrame()) {
                // The field is one byte, so the value is limited to 0 to 255 before the cast; 300
                // is stored as 255 instead of wrapping to 44. The enclosing frame is then laid out
                // again, since the gap affects its other children too.
                enclosing->Record.Set<frec::Spacing>(std::uint8_t(std::clamp(EditSpaz->Value(), 0, 255)));
                enclosing->ApplyLayout(true);
            }
        f.Set<frec::Scrolling>(CBscroll->isChecked() ? 1 : 0);
        f.Set<frec::Resizable>(CBsize->isChecked() ? 1 : 0);
        f.SetName(frameTitle);
        TOKWCustomFrameSet* fs = PageFrame->FrameSet();
        switch (RGnuova->checkedId()) {
            case 0:
                if (TOKWoggetto* page = OKWListViewPag->GetSelectedObject()) ShowChosenPage(page->Index());
                break;
            case 1:
                if (fs) ShowChosenPage(fs->MainPageNumber());
                break;
            case 2:
                // A null page stands for a new one. If the frame already held a new page at
                // opening, that one is kept with whatever it contains.
                if (!frameWasNew_) PageFrame->ShowPage(nullptr);
                break;
            default: break;
        }
        PageFrame->ApplyLayout(true);
        // The number in EditPerc does not say whether it is percent or pixels, so the mode is
        // stored before SetSizeValue receives it.
        f.Set<frec::SizeMode>(std::uint8_t(std::max(0, RGdim->checkedId())));
        PageFrame->SetSizeValue(EditPerc->Value());
    }
    // The open page holds its own copy of the background settings, so these are set here too; the
    // record alone would not change what is on screen.
    if (TOKWpage* page = PageFrame->Page()) {
        if (page->Body) {
            page->Body->BackgroundPicture = CBsfondo->isChecked() ? image_.Get() : nullptr;
            page->Body->BackgroundColor = SwatchColor(SColSfondo2);
            page->Body->BackgroundMode = std::uint32_t(r.Get<pg::BackMode>());
        }
        page->SetBackground(PageText);
        page->Modified = true;
    }
    // The editor is the context object of the queued call, so Qt drops the call if the editor is
    // destroyed before the event loop gets to it.
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) {
        // Shown again with the new header as the user left it (caret, undo
        // steps, marks), once the dialog is gone: the page's own box may
        // have opened it.
        if (headerChanged)
            QMetaObject::invokeMethod(
                editor, [] { (void)DialogHost().PutPageAside(); }, Qt::QueuedConnection);
        editor->MarkModified();
    }
    // Set before accept, which runs done() and ends the dialog, so that whoever reacts to the
    // closing already finds it true.
    Confirmed = true;
    accept();
}

}  // namespace tavora
