/*
 * Edits the settings of the open hypertext, which live partly in its header and partly in named
 * site options. Shown reads both into the controls, and into members for settings without a
 * control, and remembers what each text field showed. BOkClick turns all texts into bytes first
 * and writes only if that succeeds. Some actions do not wait for OK: the background for all pages,
 * the custom cart fields and the change marks after a new header or footer take effect at once.
 * While loading_ is set, signals caused by filling the window are ignored. The script and CSS
 * panels are compared with their loaded text to decide whether to store them.
 */
#include "dialogs/widgets/u3opzHypF.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "convert/uOKWtoHtml.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3panelSearch.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/CodePageInfo.h"
#include "foundation/controls/DialogsNew.h"
#include "document/uDocText.h"
#include "foundation/Langs.h"
#include "foundation/RvSpellers.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Environment.h"
#include "foundation/uMsgDir.h"
#include "platform/Messages.h"

namespace tavora {

namespace {

// A maxLength of 0 leaves Qt's own limit in place. The field has no parent yet; the layout it is
// added to gives it one.
QLineEdit* Edit(const char* name, int maxLength = 0) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

// The whole trimmed text must be a decimal number that fits an int: " 12 " gives 12, while "12px",
// an empty text or an overflow gives def.
int IntOr(const std::string& text, int def) {
    bool ok = false;
    const int v = FromUtf8(text.c_str()).trimmed().toInt(&ok);
    return ok ? v : def;
}

// Gives null for a missing hypertext, a negative index, an unused index or a freed page, so
// callers need a single test.
TOKWoggetto* LivePage(TOKWset* set, std::int32_t index) {
    TOKWoggetto* page = set && index >= 0 ? set->GetObjectAt(testoHtml, index) : nullptr;
    return page && !page->IsFree() ? page : nullptr;
}

// The index of a live page of the set, -1 for anything else.
std::int32_t LivePageIndex(TOKWset* set, std::int32_t index) { return LivePage(set, index) ? index : -1; }

// Changes the letters A to Z only and leaves other bytes as they are, whatever the code page:
// "INDEX.HTM" becomes "index.htm".
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

// ---- custom cart fields -------------------------------------------------------------

TFcartcustom::TFcartcustom(QWidget* parent) : TKeptDialog(parent, "Fcartcustom") {
    setWindowTitle("Custom cart fields");
    FieldsMemo = new QPlainTextEdit;
    FieldsMemo->setObjectName("FieldsMemo");
    Bok = PropButton("Bok", "&Ok");
    BCancel = PropButton("BCancel", "&Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bok);
    buttons->addWidget(BCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(FieldsMemo, 1);
    main->addLayout(buttons);
    connect(Bok, &QPushButton::clicked, this, [this] { BokClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "Fcartcustom");
}

// The stored text separates lines with CR LF and the edit box with LF alone, hence the
// replacement. CustomFields must be set by the opener before the window is shown.
void TFcartcustom::Shown() {
    FieldsMemo->clear();
    FieldsMemo->setPlainText(ShownText(DialogHost().MainHypertext(), CustomFields).replace("\r\n", "\n"));
}

// Only the window's own CustomFields changes here; BCustomClick writes it to the hypertext after
// the window is accepted.
void TFcartcustom::BokClick() {
    CustomFields = CustomCartFieldsText(DocumentBytes(DialogHost().MainHypertext(), FieldsMemo->toPlainText()));
    accept();
}

// ---- hypertext options ----------------------------------------------------------------

TFopzHyp::TFopzHyp(QWidget* parent) : TKeptDialog(parent, "FopzHyp") {
    setWindowTitle("Hypertext options");
    Tabs = new QTabWidget;
    Tabs->setObjectName("Tabs");

    // "Information"
    TSeditor = new QWidget;
    TSeditor->setObjectName("TSeditor");
    // 79 is also the length with which Shown reads these four header strings and BOkClick writes
    // them.
    Etitolo = Edit("Etitolo", 79);
    Eautori = Edit("Eautori", 79);
    Esocieta = Edit("Esocieta", 79);
    Ecopyright = Edit("Ecopyright", 79);
    OtherInfoMemo = new QPlainTextEdit;
    OtherInfoMemo->setObjectName("OtherInfoMemo");
    // A note among one-line fields: Tab goes on to the next field, as it
    // does from the others, instead of typing a tab into the note.
    OtherInfoMemo->setTabChangesFocus(true);
    Evers = Edit("Evers");
    Evers->setReadOnly(true);
    Eprefix = Edit("Eprefix", 16);
    cbReadOnly = PropCheck("cbReadOnly", "Okw read only. Pass for editing:");
    Epass = Edit("Epass", 16);
    Epass->setEchoMode(QLineEdit::Password);
    Echarset = Edit("Echarset", 150);
    CBchar = new QComboBox;
    CBchar->setObjectName("CBchar");
    CBlang = new QComboBox;
    CBlang->setObjectName("CBlang");
    auto* info = new QFormLayout(TSeditor);
    info->addRow("Title:", Etitolo);
    info->addRow("Authors:", Eautori);
    info->addRow("Company:", Esocieta);
    info->addRow("Copyright:", Ecopyright);
    info->addRow("Other info:", OtherInfoMemo);
    info->addRow("Version:", Evers);
    info->addRow("Export prefix:", Eprefix);
    info->addRow(cbReadOnly, Epass);
    info->addRow("Charset:", Echarset);
    info->addRow("Font charset:", CBchar);
    info->addRow("Language:", CBlang);
    Tabs->addTab(TSeditor, "Information");

    // "Page settings, background"
    TSglobali = new QWidget;
    TSglobali->setObjectName("TSglobali");
    LabelC = new QLabel;
    LabelC->setObjectName("LabelC");
    LabelS = new QLabel;
    LabelS->setObjectName("LabelS");
    LabelH = new QLabel;
    LabelH->setObjectName("LabelH");
    LabelF = new QLabel;
    LabelF->setObjectName("LabelF");
    BscegliPagC = PropButton("BscegliPagC", "...");
    BScegliPagSomm = PropButton("BScegliPagSomm", "...");
    Bintest = PropButton("Bintest", "...");
    Bpiedip = PropButton("Bpiedip", "...");
    BNoHeader = PropButton("BNoHeader", "x", "None");
    BNoFooter = PropButton("BNoFooter", "x", "None");
    CBsfondo = PropCheck("CBsfondo", "use image");
    DisplaySf = new QLabel;
    DisplaySf->setObjectName("DisplaySf");
    DisplaySf->setFixedSize(64, 48);
    BVisImmagine = PropButton("BVisImmagine", "Image...", "Background image");
    BVisImmagine->setVisible(ImageChooserAvailable());
    SColSfondo = PropSwatch("SColSfondo");
    SColSfondo2 = PropSwatch("SColSfondo2");
    BcoloreSfondo = PropButton("BcoloreSfondo", "...", "Background color");
    ShText = PropSwatch("ShText");
    ShLinkNorm = PropSwatch("ShLinkNorm");
    ShLinkFoll = PropSwatch("ShLinkFoll");
    Btext = PropButton("Btext", "...");
    BlinkNorm = PropButton("BlinkNorm", "...");
    BlinkFoll = PropButton("BlinkFoll", "...");
    BAllSfondo = PropButton("BAllSfondo", "All", "This background for all hypertext");
    EMargin = Edit("EMargin");
    // -1 is also what BOkClick stores when the margin field does not hold a number.
    EMargin->setText("-1");
    CBindex = PropCheck("CBindex", "Cover file name (Html):");
    Eindex = Edit("Eindex");
    // Shown replaces this name only if the hypertext has an "index" option of its own.
    Eindex->setText("index.htm");
    CBimage00 = PropCheck("CBimage00", "images in table cells to 0,0");
    auto* pagesGrid = new QGridLayout(TSglobali);
    int row = 0;
    // Adds one line to the grid and moves row on. The cover and summary pages pass no "none"
    // button because they can be replaced but not cleared; header and footer can be switched off.
    auto pageRow = [&](const char* caption, QLabel* label, QPushButton* choose, QPushButton* none) {
        pagesGrid->addWidget(new QLabel(FromUtf8(caption)), row, 0);
        pagesGrid->addWidget(label, row, 1);
        pagesGrid->addWidget(choose, row, 2);
        if (none) pagesGrid->addWidget(none, row, 3);
        ++row;
    };
    pageRow("Cover page:", LabelC, BscegliPagC, nullptr);
    pageRow("Summary page:", LabelS, BScegliPagSomm, nullptr);
    pageRow("Use this page as global header:", LabelH, Bintest, BNoHeader);
    pageRow("Use this page as global footer:", LabelF, Bpiedip, BNoFooter);
    pagesGrid->addWidget(CBsfondo, row, 0);
    pagesGrid->addWidget(DisplaySf, row, 1);
    pagesGrid->addWidget(BVisImmagine, row, 2);
    ++row;
    pagesGrid->addWidget(SColSfondo, row, 0);
    pagesGrid->addWidget(SColSfondo2, row, 1);
    pagesGrid->addWidget(BcoloreSfondo, row, 2);
    pagesGrid->addWidget(BAllSfondo, row, 3);
    ++row;
    // row++ hands the current row to the layout and then steps to the next, so a single-line entry
    // needs no separate increment.
    pagesGrid->addWidget(new QLabel("Html 2 colors (text, link, followed link):"), row++, 0, 1, 4);
    auto* colours = new QHBoxLayout;
    for (auto [swatch, button] :
         {std::pair{ShText, Btext}, std::pair{ShLinkNorm, BlinkNorm}, std::pair{ShLinkFoll, BlinkFoll}}) {
        colours->addWidget(swatch);
        colours->addWidget(button);
    }
    pagesGrid->addLayout(colours, row++, 0, 1, 4);
    pagesGrid->addWidget(new QLabel("Margins:"), row, 0);
    pagesGrid->addWidget(EMargin, row++, 1);
    pagesGrid->addWidget(CBindex, row, 0);
    pagesGrid->addWidget(Eindex, row++, 1);
    pagesGrid->addWidget(CBimage00, row++, 0, 1, 2);
    Tabs->addTab(TSglobali, "Page settings, background");

    // "Cart"
    TScart = new QWidget;
    TScart->setObjectName("TScart");
    Email = Edit("Email", 79);
    Efax = Edit("Efax", 150);
    Eremark = Edit("Eremark");
    Eremark->setText("(use Hypertext >Current hypertext properties to change this line)");
    EvenSwatch = PropSwatch("EvenSwatch");
    OddSwatch = PropSwatch("OddSwatch");
    PaintSwatch(EvenSwatch, 16773248);
    PaintSwatch(OddSwatch, 16769152);
    Bpari = PropButton("Bpari", "...");
    Bdispari = PropButton("Bdispari", "...");
    BCustom = PropButton("BCustom", "Custom...");
    LabelCart = new QLabel;
    LabelCart->setObjectName("LabelCart");
    CartScriptPanel = new TWrapperPanel(TScart);
    CartScriptPanel->setObjectName("CartScriptPanel");
    CartScriptPanel->SetCaptionText("Shopping cart script for current Web site:");
    CartScriptPanel->SetMainOKWset(DialogHost().MainHypertext());
    CartScriptPanel->SetMask("*.js;");
    // When the panel needs a reference to an object, the host's picker chooses it and writes the
    // result into ref.
    CartScriptPanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    auto* cart = new QFormLayout(TScart);
    cart->addRow("Send form data to:", Email);
    cart->addRow("Fax #:", Efax);
    cart->addRow("Remarks:", Eremark);
    auto* cartColours = new QHBoxLayout;
    cartColours->addWidget(EvenSwatch);
    cartColours->addWidget(Bpari);
    cartColours->addWidget(OddSwatch);
    cartColours->addWidget(Bdispari);
    cartColours->addStretch();
    cartColours->addWidget(BCustom);
    cart->addRow("Colors:", cartColours);
    cart->addRow(LabelCart);
    cart->addRow(CartScriptPanel);
    Tabs->addTab(TScart, "Cart");

    // "CSS"
    TScss = new QWidget;
    TScss->setObjectName("TScss");
    MemoCss = new QPlainTextEdit;
    MemoCss->setObjectName("MemoCss");
    MemoCss->setReadOnly(true);
    WrapperPanelCSS = new TWrapperPanel(TScss);
    WrapperPanelCSS->setObjectName("WrapperPanelCSS");
    WrapperPanelCSS->SetCaptionText("This text (if any) will be added on the top of the CSS file:");
    WrapperPanelCSS->SetMask("*.css_txt;");
    auto* css = new QVBoxLayout(TScss);
    css->addWidget(new QLabel("Automatic CSS file:"));
    css->addWidget(MemoCss, 1);
    css->addWidget(WrapperPanelCSS, 1);
    Tabs->addTab(TScss, "CSS");
    // The CSS text's search: the panel's button, F3 and F4 on this tab.
    new TPanelSearch(this, WrapperPanelCSS, [this] { return Tabs->currentWidget() == TScss; });

    auto* main = new QVBoxLayout(this);
    main->addWidget(Tabs, 1);
    main->addLayout(PropOkCancel(this, BOk, BCancel));

    // The rows are added in the order of the charset table, so the combo's index is used directly
    // as the row number in CharsetRow.
    for (int i = 0; i < CharsetRowCount; ++i) CBchar->addItem(FromUtf8(CharsetRow(i).Name), int(CharsetRow(i).Charset));

    connect(BscegliPagC, &QPushButton::clicked, this, [this] { ChoosePageClick(prCover); });
    connect(BScegliPagSomm, &QPushButton::clicked, this, [this] { ChoosePageClick(prContents); });
    connect(Bintest, &QPushButton::clicked, this, [this] { ChoosePageClick(prHeader); });
    connect(Bpiedip, &QPushButton::clicked, this, [this] { ChoosePageClick(prFooter); });
    connect(BNoHeader, &QPushButton::clicked, this, [this] { BNoHeaderClick(); });
    connect(BNoFooter, &QPushButton::clicked, this, [this] { BNoFooterClick(); });
    connect(BVisImmagine, &QPushButton::clicked, this, [this] { BVisImmagineClick(); });
    // clicked is sent for the user's clicks but not for setChecked, so code that ticks the box
    // itself, in Shown and BVisImmagineClick, calls CBsfondoClick afterwards.
    connect(CBsfondo, &QCheckBox::clicked, this, [this] { CBsfondoClick(); });
    connect(BAllSfondo, &QPushButton::clicked, this, [this] { BAllSfondoClick(); });
    connect(BCustom, &QPushButton::clicked, this, [this] { BCustomClick(); });
    // activated reports a choice by the user only; the setCurrentIndex in Shown does not start the
    // charset timer.
    connect(CBchar, qOverload<int>(&QComboBox::activated), this, [this] { CBcharClick(); });
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { TabsChange(); });
    connect(BcoloreSfondo, &QPushButton::clicked, this, [this] { ChooseSwatchColor(SColSfondo2); });
    connect(Btext, &QPushButton::clicked, this, [this] { ChooseSwatchColor(ShText); });
    connect(BlinkNorm, &QPushButton::clicked, this, [this] { ChooseSwatchColor(ShLinkNorm); });
    connect(BlinkFoll, &QPushButton::clicked, this, [this] { ChooseSwatchColor(ShLinkFoll); });
    connect(Bpari, &QPushButton::clicked, this, [this] { ChooseSwatchColor(EvenSwatch); });
    connect(Bdispari, &QPushButton::clicked, this, [this] { ChooseSwatchColor(OddSwatch); });
    // textEdited is not sent for setText, so the long placeholder that Shown puts in stays whole
    // until the user types.
    connect(Epass, &QLineEdit::textEdited, this, [this] {
        if (Epass->maxLength() != 16) Epass->setMaxLength(16);
    });
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Stepping through the charset list with the keys passes many rows. The warning waits until
    // the choice has rested for 200 ms, so rows merely passed over do not raise it.
    charsetClient_ = SharedTimer().NewClient();
    charsetClient_->SetInterval(200);
    charsetClient_->SetOnTimer([this](TRvSingleTimer*) { ApplyFontCharset(); });
    RestoreFormPlace(*this, "FopzHyp");
}

// The timer is shared and its callback holds this, so the client must go before the dialog does.
TFopzHyp::~TFopzHyp() { SharedTimer().FreeClient(charsetClient_); }

// The colour is read back from a property of the label, cut to its 24 colour bits. A null swatch,
// or one without the property, gives 0.
std::uint32_t TFopzHyp::SwatchColor(const QLabel* swatch) const {
    return swatch ? swatch->property("tavoraColor").toUInt() & 0xFFFFFF : 0;
}

// The new colour lives only in the swatch until BOkClick reads it. The two background swatches are
// painted alike, but SColSfondo2 is the one that is read back.
void TFopzHyp::ChooseSwatchColor(QLabel* swatch) {
    std::uint32_t color = SwatchColor(swatch);
    if (!ChooseColor(color, this)) return;
    PaintSwatch(swatch, color);
    if (swatch == SColSfondo2) PaintSwatch(SColSfondo, color);
}

// Fills the window from the open hypertext, or leaves it as it is when there is none. Both ways
// out must clear loading_, otherwise the CSS tab and the charset list would stay dead.
void TFopzHyp::Shown() {
    loading_ = true;
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) {
        loading_ = false;
        return;
    }
    THypertextHeader& h = set->Header();
    Etitolo->setText(ShownText(*set, h.Str(hdr::Title, 79)));
    Eautori->setText(ShownText(*set, h.Str(hdr::Authors, 79)));
    Esocieta->setText(ShownText(*set, h.Str(hdr::Company, 79)));
    Ecopyright->setText(ShownText(*set, h.Str(hdr::Copyright, 79)));
    // Puts a zero in the last byte of the field before it is read as text, so that a note filling
    // the whole field still ends inside it.
    h.SetByte(hdr::OtherInfo + hdr::OtherInfoBytes - 1, 0);
    OtherInfoMemo->setPlainText(ShownText(*set, h.OtherInfo()).replace("\r\n", "\n"));
    Evers->setText(QString::number(set->SaveCounter()));
    Eprefix->setText(ShownText(*set, UnderscoreUnsafe(set->GetExpPrefix())));
    cbReadOnly->setChecked(h.Byte(hdr::EditProtected) != 0);
    // An empty digest and "." both mean that no password is set; anything else shows the
    // placeholder in place of the password.
    const std::string digest = set->GetEditPasswordHash();
    // The placeholder is longer than a password may be typed: shown whole,
    // and the first edit brings the limit back.
    Epass->setMaxLength(64);
    Epass->setText(!digest.empty() && digest != "." ? FromUtf8(PasswordAssignedText) : QString());
    Echarset->setText(ShownText(*set, set->GetCharSet()));

    // Contents and cover fall back to page 0 when the stored page is gone, and stay at -1 only if
    // page 0 is not live either. Header and footer have no such fallback: -1 means none.
    pages_[prContents] = LivePageIndex(set, h.I32(hdr::ContentsPage));
    pages_[prCover] = LivePageIndex(set, h.I32(hdr::CoverPage));
    if (pages_[prContents] < 0) pages_[prContents] = LivePageIndex(set, 0);
    if (pages_[prCover] < 0) pages_[prCover] = LivePageIndex(set, 0);
    pages_[prHeader] = LivePageIndex(set, h.I32(hdr::HeaderPage));
    pages_[prFooter] = LivePageIndex(set, h.I32(hdr::FooterPage));
    // The box follows the stored index and the picture follows the object. An index whose image
    // has been freed shows a ticked box without a picture, and OK then stores -1.
    const std::int32_t backIndex = h.I32(hdr::NewPageBackImage);
    TOKWoggetto* back = backIndex >= 0 ? set->GetObjectAt(immagine, backIndex) : nullptr;
    image_.Set(back && !back->IsFree() ? back : nullptr);
    CBsfondo->setChecked(backIndex >= 0);
    PaintSwatch(SColSfondo, std::uint32_t(h.I32(hdr::NewPageBackColor)));
    PaintSwatch(SColSfondo2, std::uint32_t(h.I32(hdr::NewPageBackColor)));
    PaintSwatch(ShText, std::uint32_t(h.I32(hdr::TextColor)));
    PaintSwatch(ShLinkNorm, std::uint32_t(h.I32(hdr::LinkColor)));
    PaintSwatch(ShLinkFoll, std::uint32_t(h.I32(hdr::VisitedColor)));
    // Called by hand because setChecked sends no clicked signal; it shows or hides the picture to
    // match the box.
    CBsfondoClick();
    EMargin->setText(QString::number(set->GetGlobalMargin()));
    CBindex->setChecked(h.Byte(hdr::CoverAsIndex) != 0);
    CBimage00->setChecked(h.Byte(hdr::TableImagesAtOrigin) != 0);
    ShowPageNames();

    // Carried settings.
    const std::size_t buttons[5] = {hdr::ContentsButton, hdr::SearchButton, hdr::GuideButton, hdr::NoCoverButton,
                                    hdr::NoButtons};
    // These settings have no control in this window. They are held in members and written back on
    // OK, flag by flag, so this list of buttons must keep the same order as the one in BOkClick.
    for (int i = 0; i < 5; ++i) buttonFlags_[i] = h.Byte(buttons[i]) != 0;
    readerContents_ = h.Byte(hdr::ReaderShowsContents) != 0;
    readerFullScreen_ = h.Byte(hdr::ReaderFullScreen) != 0;
    readerMode_ = h.Byte(hdr::ReaderWindowMode);
    // Needs readerMode_, so it has to follow the line that reads it.
    reader_ = ParseReaderWindow(set->GetSiteOption("rdwindow"), readerMode_);
    // BOkClick compares with these to see whether the page in the editor has to be shown again.
    shownHeader_ = pages_[prHeader];
    shownFooter_ = pages_[prFooter];
    Tabs->setCurrentWidget(TSeditor);

    LoadLanguages(h.At<std::uint16_t>(hdr::Language));
    // The row shown now is the baseline: CBcharClick and ApplyFontCharset do nothing while the
    // list stands on it.
    CBchar->setCurrentIndex(CharsetRowOf(set->GetFontCharSet()));
    charsetRowShown_ = CBchar->currentIndex();

    const std::string index = set->GetSiteOption("index");
    if (!index.empty()) Eindex->setText(ShownText(*set, index));
    titlePrefix_ = set->GetSiteOption("titleprefix");
    upgradeLink_ = set->GetSiteOption("upgradelink");
    // An empty link is held as the bare prefix; BOkClick passes it through UpgradeLinkToStore
    // before it is stored.
    if (upgradeLink_.empty()) upgradeLink_ = "http://";
    for (auto [edit, name] :
         {std::pair{Email, "cartemail"}, std::pair{Eremark, "cartRemark"}, std::pair{Efax, "cartfax"}}) {
        const std::string value = set->GetSiteOption(name);
        if (!value.empty()) edit->setText(ShownText(*set, value));
    }
    for (auto [swatch, name] : {std::pair{EvenSwatch, "cartcolp"}, std::pair{OddSwatch, "cartcold"}}) {
        const std::string value = set->GetSiteOption(name);
        // An option that is not a number paints 16777215, all 24 colour bits set, which is white.
        // An empty option leaves the swatch as it was.
        if (!value.empty()) PaintSwatch(swatch, std::uint32_t(IntOr(value, 16777215)));
    }
    LoadCartPanel();
    // What each field showed, and in which code page: a field left as shown
    // keeps its bytes through a charset switch.
    shownTexts_.clear();
    shownBytes_.clear();
    // Must come after every setText above. A field filled later would differ from its remembered
    // text and count as edited by the user.
    for (const TTextField& field : TextFields()) {
        shownTexts_.push_back(field.Text());
        shownBytes_.push_back(DocumentBytes(*set, field.Text()));
    }
    loading_ = false;
}

// The order is a contract: BOkClick picks the converted texts by an enum that lists the same
// fields in the same sequence, and shownTexts_ and shownBytes_ run parallel to it. A new field
// needs its place in both lists. The labels name the field in error messages.
std::vector<TFopzHyp::TTextField> TFopzHyp::TextFields() const {
    return {{"Title", Etitolo},
            {"Authors", Eautori},
            {"Company", Esocieta},
            {"Copyright", Ecopyright},
            {"Other info", nullptr, OtherInfoMemo},
            {"Export prefix", Eprefix},
            {"Charset", Echarset},
            {"Cover file name (Html)", Eindex},
            {"Send form data to", Email},
            {"Remarks", Eremark},
            {"Fax #", Efax}};
}

// An entry has either an Edit or a Memo, and a null Edit means the memo. Its line breaks become CR
// LF as the hypertext stores them, so "a" and "b" on two lines give a, CR, LF, b.
QString TFopzHyp::TTextField::Text() const { return Edit ? Edit->text() : Memo->toPlainText().replace("\n", "\r\n"); }

// Converts all fields, stopping at the first with characters the charset cannot hold; it is then
// reported by its label and false is returned, with bytes incomplete. A title "Café" left alone
// keeps its bytes after a switch to a code page without é, but the same title edited to "Café 2"
// is refused there.
bool TFopzHyp::FieldBytes(TOKWset& set, int charset, std::vector<std::string>& bytes) {
    bytes.clear();
    const std::vector<TTextField> fields = TextFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString text = fields[i].Text();
        // Left as shown: the bytes it was shown from, whatever the charset
        // is now. Edited: the text in the hypertext's code page from now on.
        const bool asShown = i < shownTexts_.size() && text == shownTexts_[i];
        int unmapped = 0;
        bytes.push_back(asShown ? shownBytes_[i] : CharsetBytes(set, charset, text, &unmapped));
        if (unmapped > 0) {
            ShowError(UnmappedFieldMessage(fields[i].Label, CodePageForCharset(set, charset)));
            Tabs->setCurrentWidget(TSeditor);
            if (fields[i].Edit) fields[i].Edit->setFocus();
            if (fields[i].Memo) fields[i].Memo->setFocus();
            return false;
        }
    }
    return true;
}

// accept and reject both end here. Stopping the timer keeps a pending charset warning from
// appearing after the window has closed, and the password field is emptied on Cancel too.
void TFopzHyp::done(int result) {
    charsetClient_->SetEnabled(false);
    DisplaySf->clear();
    image_.Clear();
    Epass->clear();
    TKeptDialog::done(result);
}

// Lists the speller languages by name and selects the stored one. A stored language not in the
// list is added at the end in parentheses, so pressing OK without touching the list keeps it.
void TFopzHyp::LoadLanguages(std::uint16_t stored) {
    CBlang->clear();
    std::vector<TSpellerLanguage> languages;
    ListSpellerLanguages(languages, lnLocalized);
    std::sort(languages.begin(), languages.end(),
              [](const TSpellerLanguage& a, const TSpellerLanguage& b) { return a.name < b.name; });
    int selected = -1;
    for (const TSpellerLanguage& l : languages) {
        // The count before addItem is the index the new row will get.
        if (l.lcid == stored) selected = CBlang->count();
        CBlang->addItem(FromUtf8(l.name.c_str()), int(l.lcid));
    }
    if (selected < 0) {
        selected = CBlang->count();
        CBlang->addItem("(" + FromUtf8(GetLanguageName(stored).c_str()) + ")", int(stored));
    }
    CBlang->setCurrentIndex(selected);
}

void TFopzHyp::ShowPageNames() {
    // The labels must stand in the order of TPageRow, as the loop index is cast to it.
    QLabel* labels[4] = {LabelC, LabelS, LabelH, LabelF};
    TOKWset* set = DialogHost().MainHypertext();
    for (int i = 0; i < 4; ++i) {
        TOKWoggetto* page = Page(TPageRow(i));
        labels[i]->setText(page ? ShownText(set, page->GetName()) : QString());
    }
}

// Looks the page up again at each call, so a page freed since it was chosen comes back as null
// instead of as a stale pointer.
TOKWoggetto* TFopzHyp::Page(TPageRow which) const { return LivePage(DialogHost().MainHypertext(), pages_[which]); }

void TFopzHyp::ChoosePageClick(TPageRow which) {
    TOKWoggetto* chosen = nullptr;
    if (!ChoosePage(Page(which), chosen, this)) return;
    // Only a page of this hypertext counts; the chooser's object itself is
    // not kept.
    TOKWset* set = DialogHost().MainHypertext();
    // Comparing the objects and not just the index turns away a page of another hypertext that
    // happens to have the same number.
    if (!chosen || chosen->Kind() != testoHtml || LivePage(set, chosen->Index()) != chosen) return;
    pages_[which] = chosen->Index();
    ShowPageNames();
    // The pages are marked at once and not on OK, so a later Cancel does not take the marks back.
    if (which == prHeader || which == prFooter) MarkPagesAfterHeaderChange();
}

// Only the window's choice changes; BOkClick writes the -1 to the header.
void TFopzHyp::BNoHeaderClick() {
    pages_[prHeader] = -1;
    ShowPageNames();
}

void TFopzHyp::BNoFooterClick() {
    pages_[prFooter] = -1;
    ShowPageNames();
}

void TFopzHyp::MarkPagesAfterHeaderChange() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    // The editor lets go of its page while the stamps change, and shows it
    // again afterwards, whatever happened, as the user left it: caret, undo
    // steps and modified marks.
    {
        // Declared outside the try blocks so that the page stays aside until the marks are set,
        // and comes back where this scope ends. If putting it aside fails, aside stays empty and
        // the pages are marked all the same.
        std::shared_ptr<void> aside;
        try {
            aside = DialogHost().PutPageAside();
        } catch (...) {
        }
        try {
            MarkAllPagesChanged(*set);
        } catch (...) {
        }
    }
    // Comes after the scope above, once the editor has its page back, to bring the dialog in front
    // again.
    raise();
}

// A cancelled choice leaves image and box as they were. A chosen image ticks the box, since an
// image behind an unticked box would not be stored.
void TFopzHyp::BVisImmagineClick() {
    TOKWoggetto* chosen = ChooseImage(image_.Get(), this);
    if (!chosen) return;
    image_.Set(chosen);
    CBsfondo->setChecked(true);
    CBsfondoClick();
}

// Unticking only hides the picture. image_ keeps it, so ticking the box again brings the same
// image back.
void TFopzHyp::CBsfondoClick() {
    DisplaySf->setVisible(CBsfondo->isChecked());
    ShowImageIn(DisplaySf, CBsfondo->isChecked() ? image_.Get() : nullptr);
    SColSfondo->update();
    SColSfondo2->update();
}

void TFopzHyp::BAllSfondoClick() {
    if (AskYesNo("Are you sure?\rYou will not undo.", idNo) != idYes) return;
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    {
        std::shared_ptr<void> aside;
        try {
            aside = DialogHost().PutPageAside();
        } catch (...) {
        }
        // The image is kept in the hypertext only if the box is ticked and an image is chosen;
        // otherwise -1 gives the pages the colour without an image.
        const std::int32_t imageIndex = CBsfondo->isChecked() && image_.Get() ? image_.Keep() : -1;
        SetBackgroundOfAllPages(*set, SwatchColor(SColSfondo2), imageIndex);
    }
    raise();
}

void TFopzHyp::BCustomClick() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    TFcartcustom window(this);
    window.CustomFields = set->GetSiteOption("cartcustom");
    // The option is written as soon as the small window is accepted, so cancelling the options
    // dialog afterwards does not undo it.
    if (RunModal(window) == QDialog::Accepted) set->SetSiteOption("cartcustom", window.CustomFields);
}

// Switching the client off and on starts the wait afresh at each choice. Going from row 3 to row 5
// and back to 3 within 200 ms ends at the second test with the timer off, so no warning appears.
void TFopzHyp::CBcharClick() {
    if (loading_) return;
    charsetClient_->SetEnabled(false);
    if (CBchar->currentIndex() == charsetRowShown_) return;
    charsetClient_->SetEnabled(true);
}

// Switches the client off first, as one run is enough for a choice. The hypertext's own charset
// does not change before OK; only the Charset field is filled in, and only for rows that have an
// HTML name.
void TFopzHyp::ApplyFontCharset() {
    charsetClient_->SetEnabled(false);
    if (CBchar->currentIndex() == charsetRowShown_) return;
    // Recorded before the warning opens, so the same row is not announced a second time.
    charsetRowShown_ = CBchar->currentIndex();
    const TCharsetRow& row = CharsetRow(CBchar->currentIndex());
    if (row.Html) Echarset->setText(FromUtf8(row.Html));
    ShowWarning(
        "After a charset change, for some purposes, or if you experience errors, you may have to retype all the text");
}

void TFopzHyp::TabsChange() {
    if (Tabs->currentWidget() != TScss || loading_) return;
    // Lets the newly chosen tab be painted before the panel is loaded and the style sheet is
    // built.
    QCoreApplication::processEvents();
    LoadCssPanel();
    QCoreApplication::processEvents();
    if (TOKWtoHtml* converter = DialogHost().HtmlConverter())
        MemoCss->setPlainText(
            ShownText(DialogHost().MainHypertext(), converter->StyleSheetText()).replace("\r\n", "\n"));
    // BOkClick stores the CSS panel only after this mark, since before the first visit there is no
    // loaded text to compare it with.
    cssVisited_ = true;
}

// Takes one closing zero byte off the panel's text. Loading and storing both read the panel
// through here, so that byte never makes an untouched text look edited.
std::string TFopzHyp::PanelText(TWrapperPanel& panel) {
    std::string text;
    panel.GetText(text);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// ResolveCartScript decides from the stored name which file to read and whether the name may be
// used. An empty ReadPath leaves the panel empty and cartLoaded_ false.
void TFopzHyp::LoadCartPanel() {
    TOKWset* set = DialogHost().MainHypertext();
    cart_ = ResolveCartScript(set ? set->GetSiteOption("cart") : std::string());
    cartLoaded_ = false;
    cartText_.clear();
    CartScriptPanel->ClearCode();
    if (!cart_.ReadPath.empty()) {
        try {
            CartScriptPanel->LoadFromFile(cart_.ReadPath);
            cartLoaded_ = true;
        } catch (const std::exception&) {
            // An unreadable script counts as none.
        }
    }
    // The panel's own "Save" writes where the script is stored back: the
    // user's folder, never the installed one.
    if (cartLoaded_) CartScriptPanel->CurrentFile = UserDataPath("HtmlTemplates/" + cart_.Name);
    // The baseline is the text as the panel gives it back, not the file's bytes, so a change the
    // panel makes on loading does not count as an edit.
    cartText_ = PanelText(*CartScriptPanel);
    // A name with a folder part is only shown: it is never read or written.
    LabelCart->setText(cart_.Honoured ? ShownText(set, cart_.Name)
                                      : ShownText(set, cart_.Name) + " (not used: not a file name)");
}

void TFopzHyp::StoreCartPanel() {
    // The script is stored from the Cart tab, which is shown while it is, so
    // the user sees which text went where.
    Tabs->setCurrentWidget(TScart);
    TOKWset* set = DialogHost().MainHypertext();
    if (!set || !cart_.Honoured) return;  // the option stays as stored
    // A script that could not be loaded is stored as an empty name, the same as having no script.
    // A name that is not honoured has already left through the return above and keeps its option.
    set->SetSiteOption("cart", cartLoaded_ ? cart_.Name : std::string());
    // The script is written back only once the panel has changed it; a
    // failed write is ignored.
    if (!cartLoaded_) return;
    const std::string text = PanelText(*CartScriptPanel);
    if (text != cartText_) (void)SaveCartScript(cart_, text);
}

void TFopzHyp::LoadCssPanel() {
    TOKWset* set = DialogHost().MainHypertext();
    cssText_ = set ? set->GetSiteOption("css-add") : std::string();
    WrapperPanelCSS->ClearCode();
    WrapperPanelCSS->SetText(cssText_);
    // Read back from the panel for the same reason as the cart script: the later comparison should
    // see only what the user changed.
    cssShown_ = PanelText(*WrapperPanelCSS);
}

void TFopzHyp::StoreCssPanel() {
    // The option is rewritten only when the text was edited, so that an
    // untouched text keeps its bytes.
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    const std::string text = PanelText(*WrapperPanelCSS);
    // Clearing the panel is an edit too: the empty text differs from cssShown_ and empties the
    // option.
    if (text != cssShown_) set->SetSiteOption("css-add", text);
}

// Without an open spell checker nothing happens and the header keeps its language. Otherwise the
// chosen language goes into the header, and the checker follows it unless the "matchfilelang"
// setting is "0". switched tells BOkClick that the checker was reopened and the page needs
// checking again.
void TFopzHyp::StoreLanguage(TOKWset& set, bool& switched) {
    switched = false;
    TRvSpellChecker* checker = DialogHost().SpellChecker();
    if (!checker || !checker->IsOpen()) return;
    const std::uint16_t stored = set.Header().At<std::uint16_t>(hdr::Language);
    const std::uint16_t id = CBlang->currentIndex() >= 0 ? std::uint16_t(CBlang->currentData().toInt()) : stored;
    std::string match;
    ReadProgramString("orto", "matchfilelang", match);
    if (match != "0" && id != checker->Language()) {
        TOKWCustomFrameSet* editor = DialogHost().Editor();
        const bool wasReadOnly = editor && editor->IsReadOnly();
        // The editor is read-only while the checker is closed and reopened; the lock is lifted
        // afterwards only if it was not there before.
        if (editor) editor->SetReadOnly(true);
        const bool wasOpen = checker->IsOpen();
        try {
            checker->Close();
            checker->SetLanguage(id);
            if (wasOpen) checker->Open();
            WriteProgramString("orto", "lang", std::to_string(id));
        } catch (...) {
            // If the new language fails, the checker goes back to the one stored in the header.
            // switched is still set, as the checker has been closed and reopened either way.
            checker->Close();
            checker->SetLanguage(stored);
            if (wasOpen) checker->Open();
        }
        if (editor && !wasReadOnly) editor->SetReadOnly(false);
        switched = true;
    }
    set.Header().SetAt<std::uint16_t>(hdr::Language, id);
}

// Works in two stages: first everything that can be refused is checked, then everything is
// written. A new check belongs above the first store, or a refusal would leave the hypertext half
// changed. With no open hypertext OK acts as Cancel.
void TFopzHyp::BOkClick() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) {
        reject();
        return;
    }
    // Every text is turned into the hypertext's bytes before anything is
    // stored: a field the new character set cannot hold stops the whole
    // confirmation, named, with nothing half written.
    const int charset = CharsetRow(CBchar->currentIndex()).Charset;
    const int codePage = CodePageForCharset(*set, charset);
    std::vector<std::string> texts;
    if (!FieldBytes(*set, charset, texts)) return;
    enum { fTitle, fAuthors, fCompany, fCopyright, fOtherInfo, fPrefix, fCharset, fIndex, fEmail, fRemark, fFax };
    // The password is asked later in the code page the hypertext has then.
    std::string typed;
    // An untouched placeholder skips the conversion and is handed on as it is. Only a typed text
    // can fail here for characters the charset lacks.
    if (Epass->text() != FromUtf8(PasswordAssignedText)) {
        int unmapped = 0;
        typed = CharsetBytes(*set, charset, Epass->text(), &unmapped);
        if (unmapped > 0) {
            std::fill(typed.begin(), typed.end(), '\0');
            ShowError(UnmappedFieldMessage("Pass for editing", codePage));
            Tabs->setCurrentWidget(TSeditor);
            Epass->setFocus();
            return;
        }
    } else {
        // An emptied field does not come here: it differs from the placeholder and is converted to
        // an empty text.
        typed = PasswordAssignedText;
    }
    THypertextHeader& h = set->Header();
    if (cssVisited_) StoreCssPanel();
    StoreCartPanel();
    set->SetSiteOption("cartemail", ApostropheToEntity(texts[fEmail]));
    set->SetSiteOption("cartRemark", ApostropheToEntity(texts[fRemark]));
    set->SetSiteOption("cartfax", ApostropheToEntity(texts[fFax]));
    set->SetSiteOption("cartcolp", std::to_string(SwatchColor(EvenSwatch)));
    set->SetSiteOption("cartcold", std::to_string(SwatchColor(OddSwatch)));
    LiteralHighCharacters = !set->GetCharSet().empty();
    set->SetSiteOption("index", texts[fIndex]);
    set->SetSiteOption("titleprefix", titlePrefix_);
    set->SetSiteOption("upgradelink", UpgradeLinkToStore(upgradeLink_));
    // The typed password never stays in the window.
    if (ApplyEditPassword(*set, typed, codePage)) cbReadOnly->setChecked(true);
    std::fill(typed.begin(), typed.end(), '\0');
    Epass->clear();
    set->SetCharSet(texts[fCharset]);
    bool isNumber = false;
    const int margin = EMargin->text().trimmed().toInt(&isNumber);
    // "12" stores 12, while "12px" or an empty field stores -1.
    set->SetGlobalMargin(isNumber ? margin : -1);
    set->SetFontCharSet(charset);
    DialogHost().FontCharsetChanged(set->GetFontCharSet());
    // Cleaned in the same way as when it was shown. The converter keeps a copy of the prefix, so
    // it is given the new one as well.
    const std::string prefix = UnderscoreUnsafe(texts[fPrefix]);
    set->SetExpPrefix(prefix);
    if (TOKWtoHtml* converter = DialogHost().HtmlConverter()) converter->SetExpPrefixCache(prefix);
    h.SetStr(hdr::Title, 79, texts[fTitle]);
    h.SetStr(hdr::Authors, 79, texts[fAuthors]);
    h.SetStr(hdr::Company, 79, texts[fCompany]);
    h.SetStr(hdr::Copyright, 79, texts[fCopyright]);
    h.SetOtherInfo(OtherInfoToStore(texts[fOtherInfo]));
    // Contents and cover are written only if their page is still live; otherwise the header keeps
    // its old number. Header and footer are written in any case, with -1 for none or for a page
    // that is gone.
    if (Page(prContents)) h.SetI32(hdr::ContentsPage, pages_[prContents]);
    if (Page(prCover)) h.SetI32(hdr::CoverPage, pages_[prCover]);
    h.SetI32(hdr::HeaderPage, Page(prHeader) ? pages_[prHeader] : -1);
    h.SetI32(hdr::FooterPage, Page(prFooter) ? pages_[prFooter] : -1);
    h.SetI32(hdr::NewPageBackColor, std::int32_t(SwatchColor(SColSfondo2)));
    h.SetI32(hdr::TextColor, std::int32_t(SwatchColor(ShText)));
    h.SetI32(hdr::LinkColor, std::int32_t(SwatchColor(ShLinkNorm)));
    h.SetI32(hdr::VisitedColor, std::int32_t(SwatchColor(ShLinkFoll)));
    h.SetI32(hdr::NewPageBackImage, CBsfondo->isChecked() && image_.Get() ? image_.Keep() : -1);
    h.SetByte(hdr::ReaderShowsContents, readerContents_);
    h.SetByte(hdr::ReaderFullScreen, readerFullScreen_);
    h.SetByte(hdr::ReaderWindowMode, readerMode_);
    set->SetSiteOption("rdwindow", FormatReaderWindow(reader_));
    // Must follow ApplyEditPassword, which can make the code above tick this box.
    h.SetByte(hdr::EditProtected, cbReadOnly->isChecked() ? 1 : 0);
    const std::size_t buttons[5] = {hdr::ContentsButton, hdr::SearchButton, hdr::GuideButton, hdr::NoCoverButton,
                                    hdr::NoButtons};
    for (int i = 0; i < 5; ++i) h.SetByte(buttons[i], buttonFlags_[i]);
    bool switched = false;
    StoreLanguage(*set, switched);
    h.SetByte(hdr::CoverAsIndex, CBindex->isChecked() ? 1 : 0);
    h.SetByte(hdr::TableImagesAtOrigin, CBimage00->isChecked() ? 1 : 0);
    const std::string& index = texts[fIndex];
    if (index.empty()) {
        // An empty name cannot serve as a cover file, so the flag set just above is taken back
        // even if the box is ticked.
        h.SetByte(hdr::CoverAsIndex, 0);
    } else if (CBindex->isChecked()) {
        // Compared in lower case, so "INDEX.HTM" passes. For "index.php" the message is only a
        // notice: the name is stored already and the dialog still closes.
        const std::string lower = Lower(index);
        if (!lower.ends_with(".htm") && !lower.ends_with(".html"))
            ShowError("The file name should end in .htm or .html");
    }
    set->Modified = true;
    // The queued call drops the handle from PutPageAside at once, so the page goes aside and comes
    // straight back. With the editor as its context object, the call is discarded if the editor is
    // deleted first.
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) {
        // The page is shown again with its new header and footer (or checked
        // in the new language) as the user left it; once the dialog is gone,
        // as the page's own box may have opened it.
        if (pages_[prHeader] != shownHeader_ || pages_[prFooter] != shownFooter_ || switched)
            QMetaObject::invokeMethod(
                editor, [] { (void)DialogHost().PutPageAside(); }, Qt::QueuedConnection);
        editor->MarkModified();
    }
    accept();
}

}  // namespace tavora
