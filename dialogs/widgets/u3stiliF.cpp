/*
 * Edits paragraph styles in a dialog with three modes: the whole list, one existing style, or a
 * new one. Shown picks the panel and loads a style into StyleView, whose style object is the
 * working copy that the controls write to and the example displays. FillControls carries that copy
 * into the controls, and the Read methods carry the controls back. CommitCurrent and BOkClick
 * write the copy to StileDaMod, the style being edited. Two flags hold this together: busy_
 * silences the handlers while code fills the controls, and modified_ tells CommitCurrent that
 * there is something to write.
 */
#include "dialogs/widgets/u3stiliF.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "dialogs/uDialogHost.h"
#include "dialogs/uStyleTools.h"
#include "dialogs/widgets/u3impStiliF.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWstyleView.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "platform/Environment.h"

namespace tavora {

namespace S = rec::style;

namespace {

// The stored colour has red in its lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ToQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
// The inverse of ToQColor: red 0, green 128, blue 255 packs to 0xFF8000. Alpha is dropped and the
// top byte stays zero.
std::uint32_t FromQColor(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// The button itself stores the colour: the property holds the exact value that ReadFont and
// ReadLink write to the style, the style sheet only shows it. Both must change together, so set
// colours through here.
void Swatch(QPushButton* button, std::uint32_t colour) {
    button->setProperty("tavoraColor", colour);
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(colour).name()));
}
// A button that never went through Swatch has no such property and reads as 0, which is black.
std::uint32_t SwatchColour(const QPushButton* button) { return button->property("tavoraColor").toUInt(); }

QToolButton* Toggle(const QString& text, const QString& hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    return b;
}

QDoubleSpinBox* Length(QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    // Three decimals keep every pixel value exact through any unit.
    box->setDecimals(3);
    // The limits apply to the number in the unit shown, not to pixels. Negative values are
    // allowed.
    box->setRange(-3000, 3000);
    return box;
}

// The position is the value: the button made from each caption gets its index as id, RGmisClick
// stores that id as the style's unit, and it is later cast to TUnitOfMeasure. "Inches" is 2 and
// "Pixel" is 5, so the order must match the enum.
constexpr const char* UnitNames[] = {"Centimeters", "Millimeters", "Inches", "Points", "Pica", "Pixel"};

// Marks the window busy while it fills its own controls.
struct TBusy {
    bool& flag;
    bool before;
    explicit TBusy(bool& f) : flag(f), before(f) { flag = true; }
    // Restores the earlier value rather than false, so that guards can nest: FillControls sets its
    // own while Shown already holds one, and the flag must stay true until Shown ends.
    ~TBusy() { flag = before; }
};

}  // namespace

// Builds all panels and tabs first and connects the signals last, so that setting ranges and
// captions triggers no handler while there is no style to write to. No style is loaded here; that
// waits for Shown.
TFstili::TFstili(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "Fstili") {
    setWindowTitle("Styles properties");
    auto* top = new QVBoxLayout(this);
    auto* upper = new QHBoxLayout;
    top->addLayout(upper);

    // The list of styles (mode 0).
    PanelStili = new QWidget(this);
    auto* listLayout = new QVBoxLayout(PanelStili);
    listLayout->addWidget(new QLabel("Styles:", PanelStili));
    OKWstili = new TOKWListView(PanelStili);
    OKWstili->setObjectName("OKWstili");
    OKWstili->SetObjects(stileParagrafo);
    OKWstili->SetNameHeading("Style name");
    OKWstili->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Styles have no size, file or page: the list shows their names across
    // its width (a header-wide name column left them unreadable).
    for (int column = 1; column < OKWstili->columnCount(); ++column) OKWstili->setColumnHidden(column, true);
    OKWstili->header()->setStretchLastSection(true);
    listLayout->addWidget(OKWstili);
    auto* listButtons = new QHBoxLayout;
    BnuovoStile = new QPushButton("New", PanelStili);
    BnuovoStile->setToolTip("New Style");
    BCanc = new QPushButton("Delete", PanelStili);
    BCanc->setAutoDefault(false);  // Enter never deletes a style
    BImportaSt = new QPushButton("Import styles...", PanelStili);
    listButtons->addWidget(BnuovoStile);
    listButtons->addWidget(BCanc);
    listButtons->addWidget(BImportaSt);
    listLayout->addLayout(listButtons);
    upper->addWidget(PanelStili);

    // The name of one style (modes 1 and 2).
    PanelStile = new QWidget(this);
    auto* nameLayout = new QVBoxLayout(PanelStile);
    nameLayout->addWidget(new QLabel("Style name:", PanelStile));
    Enome = new QLineEdit(PanelStile);
    Enome->setObjectName("Enome");
    nameLayout->addWidget(Enome);
    LabelHint = new QLabel("Simply press OK to create a style as in the example.", PanelStile);
    LabelHint->setWordWrap(true);
    nameLayout->addWidget(LabelHint);
    nameLayout->addStretch();
    upper->addWidget(PanelStile);

    Tabs = new QTabWidget(this);
    upper->addWidget(Tabs, 1);

    // Text.
    auto* text = new QWidget;
    auto* tg = new QGridLayout(text);
    FontName = new QComboBox(text);
    // Editable, so that the box can also show and take the name of a font that is not in the
    // installed list.
    FontName->setEditable(true);
    FontName->addItems(QFontDatabase::families());
    FontName->setToolTip("Change font");
    FontSize = new QSpinBox(text);
    FontSize->setRange(1, 1638);
    FontColor = new QPushButton(text);
    FontColor->setToolTip("Custom color");
    BoldButton = Toggle("B", "Bold", text);
    ItalicButton = Toggle("I", "Italic", text);
    UndButton = Toggle("U", "Underline", text);
    tg->addWidget(FontName, 0, 0, 1, 3);
    tg->addWidget(FontSize, 1, 0);
    tg->addWidget(FontColor, 1, 1);
    auto* bits = new QHBoxLayout;
    for (QToolButton* b : {BoldButton, ItalicButton, UndButton}) bits->addWidget(b);
    tg->addLayout(bits, 2, 0, 1, 3);
    Tabs->addTab(text, "Text");

    // Paragraph.
    auto* para = new QWidget;
    auto* pg = new QGridLayout(para);
    AlignGroup = new QButtonGroup(this);
    LeftAlign = Toggle("L", "Align left", para);
    RightAlign = Toggle("R", "Align right", para);
    CenterAlign = Toggle("C", "Center", para);
    JustifyAlign = Toggle("J", "Justify", para);
    // The ids count up in the order of the loop and are stored unchanged as the style's alignment:
    // 0 left, 1 right, 2 centre, 3 justify. Reordering the buttons would change what existing
    // styles mean.
    int tag = 0;
    auto* aligns = new QHBoxLayout;
    for (QToolButton* b : {LeftAlign, RightAlign, CenterAlign, JustifyAlign}) {
        AlignGroup->addButton(b, tag++);
        aligns->addWidget(b);
    }
    pg->addLayout(aligns, 0, 0, 1, 2);
    SEsx = Length(para);
    SEdx = Length(para);
    SEindent = Length(para);
    pg->addWidget(new QLabel("Left margin:", para), 1, 0);
    pg->addWidget(SEsx, 1, 1);
    pg->addWidget(new QLabel("Right margin:", para), 2, 0);
    pg->addWidget(SEdx, 2, 1);
    pg->addWidget(new QLabel("First line:", para), 3, 0);
    pg->addWidget(SEindent, 3, 1);
    Tabs->addTab(para, "Paragraph");

    // Lines.
    auto* lines = new QWidget;
    auto* lg = new QGridLayout(lines);
    SEmargtop = Length(lines);
    SEmargb = Length(lines);
    SElineh = Length(lines);
    CBint = new QCheckBox("Interline", lines);
    lg->addWidget(new QLabel("Before paragraph:", lines), 0, 0);
    lg->addWidget(SEmargtop, 0, 1);
    lg->addWidget(new QLabel("After paragraph:", lines), 1, 0);
    lg->addWidget(SEmargb, 1, 1);
    lg->addWidget(CBint, 2, 0);
    lg->addWidget(SElineh, 2, 1);
    Tabs->addTab(lines, "Lines");

    // Lists.
    auto* lists = new QWidget;
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->addWidget(new QLabel("Lists:", lists));
    RGnumb = new QButtonGroup(this);
    // Id 0 is "no point" and id 1 "bullet"; the click handler translates them to the stored
    // numbering.
    int item = 0;
    for (const char* caption : {"no point", "bullet"}) {
        auto* radio = new QRadioButton(FromUtf8(caption), lists);
        RGnumb->addButton(radio, item++);
        listsLayout->addWidget(radio);
    }
    Tabs->addTab(lists, "Lists");

    // Measure unit.
    auto* units = new QWidget;
    auto* unitsLayout = new QVBoxLayout(units);
    RGmis = new QButtonGroup(this);
    item = 0;
    for (const char* caption : UnitNames) {
        auto* radio = new QRadioButton(FromUtf8(caption), units);
        RGmis->addButton(radio, item++);
        unitsLayout->addWidget(radio);
    }
    Tabs->addTab(units, "Measure unit");

    // Link.
    auto* link = new QWidget;
    auto* kg = new QGridLayout(link);
    LinkColor = new QPushButton(link);
    LinkColor->setToolTip("Custom color");
    BoldLink = Toggle("B", "Bold", link);
    ItalicLink = Toggle("I", "Italic", link);
    UndLink = Toggle("U", "Underline", link);
    ELinkSize = new QSpinBox(link);
    // The range starts at -1 because that value means that links have no size of their own.
    ELinkSize->setRange(-1, 1638);
    cbLkSiz = new QCheckBox("Apply", link);
    // Hidden, but still part of the data path: FillControls loads the style's link size into these
    // controls and ReadLink writes it back, so a size already in a style survives other edits on
    // this tab.
    ELinkSize->hide();
    cbLkSiz->hide();
    kg->addWidget(LinkColor, 0, 0);
    kg->addWidget(new QLabel("Invert:", link), 1, 0);
    auto* linkBits = new QHBoxLayout;
    for (QToolButton* b : {BoldLink, ItalicLink, UndLink}) linkBits->addWidget(b);
    kg->addLayout(linkBits, 1, 1);
    kg->addWidget(ELinkSize, 2, 0);
    kg->addWidget(cbLkSiz, 2, 1);
    Tabs->addTab(link, "Link");

    top->addWidget(new QLabel("Example:", this));
    // Owns the style object that Working returns, so it has to exist before any handler can run.
    StyleView = new TOKWstyleView(this, measurer);
    StyleView->setMinimumHeight(120);
    top->addWidget(StyleView, 1);

    top->addLayout(PropOkCancel(this, BOk, BCancel));

    // ---- events ----
    connect(BOk, &QPushButton::clicked, this, &TFstili::BOkClick);
    connect(BCancel, &QPushButton::clicked, this, &TFstili::reject);
    connect(BnuovoStile, &QPushButton::clicked, this, &TFstili::BnuovoStileClick);
    connect(BCanc, &QPushButton::clicked, this, &TFstili::BCancClick);
    connect(BImportaSt, &QPushButton::clicked, this, &TFstili::BImportaStClick);
    OKWstili->OnClick = [this](QObject*) { OKWstiliClick(); };
    // Clicking the row that is already selected changes no selection, so clicks are handled apart
    // from itemSelectionChanged.
    connect(OKWstili, &QTreeWidget::itemClicked, this, [this] {
        if (!OKWstili->IsEditing()) OKWstiliClick();
    });
    // Covers selection by keyboard. While a mouse button is down the change is left to
    // itemClicked, and changes made by code under busy_ are ignored, so that reloading the list
    // does not switch styles.
    connect(OKWstili, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!busy_) StopPendingRename();
        if (!busy_ && !OKWstili->IsEditing() && QApplication::mouseButtons() == Qt::NoButton) OKWstiliClick();
    });
    OKWstili->OnDel = [this](QObject*, QTreeWidgetItem* item, bool& del) {
        del = false;  // the window deletes by merging, never the list
        OKWstiliDel(OKWstili->GetItemObject(item));
    };
    // A name typed in the list is the style's name.
    OKWstili->OnEditStop = [this](QObject*) {
        StopPendingRename();
        TakeListedName();
    };
    // The name does not affect the example's layout, so modified_ is set directly instead of going
    // through Changed, which can lay the pages out again.
    connect(Enome, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (busy_) return;
        Working().Rec().SetStr<S::Name>(DocumentBytes(Set(), value));
        modified_ = true;
    });
    connect(FontName, &QComboBox::activated, this, [this] { TakeFontName(); });
    // Enter in the font box takes the name and goes no further (not to OK).
    FontName->installEventFilter(this);
    FontName->lineEdit()->installEventFilter(this);
    // valueChanged and toggled fire for changes made by code as well as by the user, which is why
    // the Read methods return at once while busy_ is set.
    connect(FontSize, &QSpinBox::valueChanged, this, &TFstili::ReadFont);
    for (QToolButton* b : {BoldButton, ItalicButton, UndButton})
        connect(b, &QToolButton::toggled, this, &TFstili::ReadFont);
    connect(FontColor, &QPushButton::clicked, this, [this] { ChooseColor(false); });
    connect(LinkColor, &QPushButton::clicked, this, [this] { ChooseColor(true); });
    connect(AlignGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (busy_) return;
        Working().Rec().Set<S::Alignment>(std::uint8_t(id));
        Changed();
    });
    for (QDoubleSpinBox* box : {SEsx, SEdx, SEmargtop, SEmargb, SElineh, SEindent})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TFstili::ReadLengths);
    connect(CBint, &QCheckBox::toggled, this, &TFstili::CBintClick);
    connect(RGnumb, &QButtonGroup::idClicked, this, [this](int id) {
        if (busy_) return;
        // Bullets are stored as 10. FillControls shows any non-zero numbering as "bullet", but
        // clicking that button always stores 10.
        Working().Rec().Set<S::Numbering>(id == 1 ? 10 : 0);
        Changed();
    });
    connect(RGmis, &QButtonGroup::idClicked, this, &TFstili::RGmisClick);
    for (QToolButton* b : {BoldLink, ItalicLink, UndLink}) connect(b, &QToolButton::toggled, this, &TFstili::ReadLink);
    connect(ELinkSize, &QSpinBox::valueChanged, this, &TFstili::ReadLink);
    connect(cbLkSiz, &QCheckBox::toggled, this, [this](bool on) {
        if (busy_) return;
        {
            TBusy busy(busy_);
            // Ticking starts from the style's text size, so a style with size 12 proposes 12 for
            // its links; unticking puts -1 back. The guard keeps setValue from calling ReadLink in
            // between.
            ELinkSize->setValue(on ? Working().Rec().Get<S::Size>() : -1);
            ELinkSize->setEnabled(on);
        }
        // Must come after the guard's block, because ReadLink does nothing while busy_ is set.
        ReadLink();
    });
    RestoreFormPlace(*this, "Fstili");
}

TFstili::~TFstili() = default;

// Serves two installations: on the whole application while a rename waits, and permanently on the
// font box and its line edit. The first only observes and lets the event pass; only Enter in the
// font box is consumed.
bool TFstili::eventFilter(QObject* watched, QEvent* event) {
    // While a new style's rename waits, the user's first key or click in
    // this window ends the wait: they have gone on with something else.
    if (renameTimer_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this) StopPendingRename();
    if ((watched == FontName || watched == FontName->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!busy_) TakeFontName();
            return true;
        }
    }
    return TKeptDialog::eventFilter(watched, event);
}

void TFstili::TakeFontName() {
    if (busy_) return;
    // A font whose name the hypertext cannot hold is refused, named; the box
    // shows the font the style keeps.
    std::string name;
    // On success name holds the text in the hypertext's own form, and that is what the style gets.
    // On refusal the box is reset under the guard and the working copy stays untouched.
    if (!AcceptFieldText(Set(), FontName->currentText(), "Font", name)) {
        TBusy busy(busy_);
        FontName->setCurrentText(ShownText(Set(), Working().Rec().GetStr<S::FontName>()));
        return;
    }
    Working().Rec().SetStr<S::FontName>(name);
    Changed();
}

// The timer and the application-wide filter belong together and end together here. Without a
// waiting rename this does nothing, so callers need not check first.
void TFstili::StopPendingRename() {
    if (!renameTimer_) return;
    renameTimer_.reset();
    qApp->removeEventFilter(this);
}

// Asked for at each use instead of being kept, so the dialog follows the main window's current
// hypertext. It may be null, and the commands that create, delete or confirm styles test for that.
TOKWset* TFstili::Set() const { return DialogHost().MainHypertext(); }

// Requires that StyleView already holds a style object; there is no null check here, which is why
// TakeListedName tests for one before calling.
TOKWoggetto& TFstili::Working() const { return *StyleView->StyleObject(); }

// Called after a control has written to the working copy. Setting modified_ is what makes the next
// CommitCurrent write the copy to the style.
void TFstili::Changed(bool relayout) {
    if (relayout) RelayoutFramePages(StyleView);
    modified_ = true;
}

// Starts each showing afresh. The guard covers the whole method, so selecting a row here does not
// run OKWstiliClick and controls being filled do not mark the style as changed.
void TFstili::Shown() {
    modified_ = false;
    confirmed_ = false;
    TBusy busy(busy_);
    Tabs->setCurrentIndex(0);
    TOKWset* set = Set();
    if (Mode == TStyleEditMode::StyleList) {
        setWindowTitle("Styles properties");
        PanelStili->show();
        PanelStile->hide();
        OKWstili->SetLinkedOKWset(set);
        StileEsempio = nullptr;
        if (StileDaMod) {
            StyleView->SetStyle(StileDaMod);
            OKWstili->SelectObject(StileDaMod->GetId());
        } else {
            // The first listed style becomes the current one, so that OK
            // writes it back rather than making a second style of its name.
            StyleView->NewStyle();
            if (QTreeWidgetItem* first = OKWstili->topLevelItem(0)) {
                OKWstili->clearSelection();
                first->setSelected(true);
                StileDaMod = OKWstili->GetItemObject(first);
                StyleView->SetStyle(StileDaMod);
            }
        }
    } else if (Mode == TStyleEditMode::ModifyStyle) {
        if (!StileDaMod) {
            ShowError("StileDaMod must not be undef");
            return;
        }
        LabelHint->hide();
        setWindowTitle("Modify style");
        // An example style only supplies the values to start from; OK still writes to StileDaMod.
        StyleView->SetStyle(StileEsempio ? StileEsempio : StileDaMod);
        PanelStili->hide();
        PanelStile->show();
    } else {
        // With no style to modify, BOkClick creates a new object.
        StileDaMod = nullptr;
        LabelHint->show();
        PanelStili->hide();
        PanelStile->show();
        setWindowTitle("Create style");
        if (StileEsempio)
            StyleView->SetStyle(StileEsempio);
        else
            StyleView->NewStyle();
    }
    FillControls();
    if (Mode == TStyleEditMode::StyleList)
        OKWstili->setFocus();
    else
        Enome->setFocus();
}

// Copies record to controls under the guard. Without it the first setValue would run ReadFont,
// which would store the previous style's colour and bold state, still in the controls, into the
// style just loaded.
void TFstili::FillControls() {
    TBusy busy(busy_);
    const TObjectRecord& r = Working().Rec();
    Enome->setText(ShownText(Set(), r.GetStr<S::Name>()));
    FontName->setCurrentText(ShownText(Set(), r.GetStr<S::FontName>()));
    FontSize->setValue(r.Get<S::Size>());
    Swatch(FontColor, r.Get<S::Color>());
    const std::uint8_t bits = r.Get<S::StyleBits>();
    // Bit 1 is bold, 2 italic, 4 underline: a value of 5 checks bold and underline. The link bits
    // below are laid out the same way.
    BoldButton->setChecked(bits & 1);
    ItalicButton->setChecked(bits & 2);
    UndButton->setChecked(bits & 4);
    // button returns null for an id that has no button; the group then keeps its previous choice
    // and the stored value is left alone.
    if (QAbstractButton* b = AlignGroup->button(r.Get<S::Alignment>())) b->setChecked(true);
    if (QAbstractButton* b = RGnumb->button(r.Get<S::Numbering>() != 0 ? 1 : 0)) b->setChecked(true);
    // A stored unit beyond the last known one is treated as pixels, so the cast stays within the
    // enum.
    const auto unit = static_cast<TUnitOfMeasure>(std::min<int>(r.Get<S::Unit>(), umPixel));
    if (QAbstractButton* b = RGmis->button(unit)) b->setChecked(true);
    SEsx->setValue(StylePixelsToLength(r.Get<S::LeftIndent>(), unit));
    SEdx->setValue(StylePixelsToLength(r.Get<S::RightIndent>(), unit));
    SEmargtop->setValue(StylePixelsToLength(r.Get<S::SpaceBefore>(), unit));
    SEmargb->setValue(StylePixelsToLength(r.Get<S::SpaceAfter>(), unit));
    SEindent->setValue(StylePixelsToLength(r.Get<S::FirstIndent>(), unit));
    const std::int16_t lineHeight = r.Get<S::LineHeight>();
    // NoLineHeight is a marker, not a length: the check box is cleared and the height box
    // disabled, showing 0.
    CBint->setChecked(lineHeight != NoLineHeight);
    SElineh->setEnabled(lineHeight != NoLineHeight);
    SElineh->setValue(lineHeight != NoLineHeight ? StylePixelsToLength(lineHeight, unit) : 0);
    const std::int16_t linkSize = r.Get<S::LinkSize>();
    ELinkSize->setValue(linkSize);
    ELinkSize->setEnabled(linkSize != -1);
    cbLkSiz->setChecked(linkSize != -1);
    const std::uint8_t linkBits = r.Get<S::LinkStyle>();
    BoldLink->setChecked(linkBits & 1);
    ItalicLink->setChecked(linkBits & 2);
    UndLink->setChecked(linkBits & 4);
    Swatch(LinkColor, r.Get<S::LinkColor>());
}

// Writes size, colour and bits together whichever of them changed. This relies on the controls
// already showing the style, which FillControls ensures.
void TFstili::ReadFont() {
    if (busy_) return;
    TObjectRecord& r = Working().Rec();
    r.Set<S::Size>(std::int16_t(FontSize->value()));
    r.Set<S::Color>(SwatchColour(FontColor));
    r.Set<S::StyleBits>(std::uint8_t((BoldButton->isChecked() ? 1 : 0) | (ItalicButton->isChecked() ? 2 : 0) |
                                     (UndButton->isChecked() ? 4 : 0)));
    Changed();
}

void TFstili::ReadLink() {
    if (busy_) return;
    TObjectRecord& r = Working().Rec();
    r.Set<S::LinkColor>(SwatchColour(LinkColor));
    // Packs the buttons as FillControls unpacks them: bold and underline give 1 | 4 = 5.
    r.Set<S::LinkStyle>(std::uint8_t((BoldLink->isChecked() ? 1 : 0) | (ItalicLink->isChecked() ? 2 : 0) |
                                     (UndLink->isChecked() ? 4 : 0)));
    r.Set<S::LinkSize>(std::int16_t(ELinkSize->value()));
    Changed();
}

// One changed box rewrites every length from its displayed number. The boxes left alone must
// therefore convert back to the same pixels, which is what the precision set in Length is for.
void TFstili::ReadLengths() {
    if (busy_) return;
    TObjectRecord& r = Working().Rec();
    const auto unit = static_cast<TUnitOfMeasure>(std::min<int>(r.Get<S::Unit>(), umPixel));
    r.Set<S::LeftIndent>(StyleLengthToPixels(SEsx->value(), unit));
    r.Set<S::RightIndent>(StyleLengthToPixels(SEdx->value(), unit));
    r.Set<S::SpaceBefore>(StyleLengthToPixels(SEmargtop->value(), unit));
    r.Set<S::SpaceAfter>(StyleLengthToPixels(SEmargb->value(), unit));
    r.Set<S::FirstIndent>(StyleLengthToPixels(SEindent->value(), unit));
    // Skipped when Interline is off, since the disabled box shows 0 and would replace the
    // NoLineHeight marker with a real height.
    if (CBint->isChecked()) r.Set<S::LineHeight>(StyleLengthToPixels(SElineh->value(), unit));
    Changed();
}

void TFstili::CBintClick() {
    if (busy_) return;
    TObjectRecord& r = Working().Rec();
    const bool on = CBint->isChecked();
    // Switching on proposes a height computed from the text size; switching off stores the marker,
    // so the previous height is not remembered.
    r.Set<S::LineHeight>(on ? InterlineForSize(r.Get<S::Size>()) : NoLineHeight);
    {
        // Keeps the new number in SElineh from running ReadLengths, which would write all lengths
        // back from the boxes.
        TBusy busy(busy_);
        const auto unit = static_cast<TUnitOfMeasure>(std::min<int>(r.Get<S::Unit>(), umPixel));
        SElineh->setEnabled(on);
        SElineh->setValue(on ? StylePixelsToLength(r.Get<S::LineHeight>(), unit) : 0);
    }
    Changed();
}

void TFstili::RGmisClick() {
    if (busy_) return;
    // checkedId is -1 when no button is checked; that becomes 0, centimetres.
    Working().Rec().Set<S::Unit>(std::uint8_t(std::max(0, RGmis->checkedId())));
    // The lengths stay as stored; the boxes only show them in the new unit.
    FillControls();
    Changed();
}

void TFstili::ChooseColor(bool link) {
    if (busy_) return;
    QPushButton* button = link ? LinkColor : FontColor;
    QColorDialog dialog(ToQColor(SwatchColour(button)), this);
    dialog.setObjectName("ColorDialog");
    if (RunModal(dialog) != QDialog::Accepted) return;
    // The swatch must change before the Read call, because ReadFont and ReadLink take the colour
    // from the button. A cancelled dialog has already returned and changes nothing.
    Swatch(button, FromQColor(dialog.currentColor()));
    if (link)
        ReadLink();
    else
        ReadFont();
}

// Writes the working copy to the style it came from. Without edits it does nothing, so merely
// walking through the list leaves no undo steps.
void TFstili::CommitCurrent() {
    if (!StileDaMod || !modified_) return;
    modified_ = false;
    // The undo step has to be taken before GetStyle overwrites the style, or it would hold the new
    // state.
    TogBackup::Create(*StileDaMod, bmUndo, "Modify style: " + StileDaMod->GetName());
    StyleView->GetStyle(*StileDaMod);
}

// Editing in the list changes the style's own name, while the working copy still has the old one.
// Copying it over keeps the next GetStyle from bringing the old name back. modified_ is left as it
// was, because nothing new needs writing.
void TFstili::TakeListedName() {
    if (!StileDaMod || StileDaMod->IsFree() || !StyleView->StyleObject()) return;
    TBusy busy(busy_);
    Working().Rec().SetStr<S::Name>(StileDaMod->Rec().GetStr<S::Name>());
    Enome->setText(ShownText(Set(), StileDaMod->Rec().GetStr<S::Name>()));
}

// The order matters: pending edits go to the old StileDaMod before the selection replaces it. With
// nothing selected, the current style stays and is loaded again.
void TFstili::OKWstiliClick() {
    if (busy_) return;
    CommitCurrent();
    if (TOKWoggetto* selected = OKWstili->GetSelectedObject()) StileDaMod = selected;
    StyleView->SetStyle(StileDaMod);
    if (StileDaMod) FillControls();
}

void TFstili::BnuovoStileClick() {
    TOKWset* set = Set();
    if (!set) return;
    // Edits of the style shown so far are kept, with their undo step.
    CommitCurrent();
    StyleView->SetStyle(nullptr);
    modified_ = true;
    const std::string name = FreeNewStyleName(*set);
    TOKWoggetto* style = nullptr;
    // An empty name means that no free one was found; the existing style with the last name is
    // then used instead of a new one.
    if (name.empty()) {
        style = set->GetStyleByName("New style 99999");
    } else {
        auto made = set->NewObjectOfKind(stileParagrafo);
        made->SetName(name);
        made->Register(-1);
        // Until it is registered the style belongs to made. If registration fails, made frees it
        // and style stays null, so the method ends below with the list unchanged.
        if (made->Registered()) style = made.release();
    }
    if (!style) return;
    if (StileDaMod) StyleView->GetStyle(*StileDaMod);
    StileDaMod = style;
    {
        // Reloading and selecting would otherwise run OKWstiliClick through the selection signal
        // before the controls show the new style.
        TBusy busy(busy_);
        OKWstili->Reload();
        StyleView->SetStyle(style);
        OKWstili->SelectObject(style->GetId());
    }
    FillControls();
    modified_ = true;
    // modified_ is set, so this commits the loaded copy to the new style, with an undo step, and
    // then shows it again.
    OKWstiliClick();
    // The new style is renamed in place at once. Only that style, and only
    // while the user has done nothing else: before the moment has passed
    // (long, on a slow machine) they may have renamed it, chosen another or
    // pressed a key or clicked anywhere in the window (each ends the wait),
    // and an editor opened then would take their keys and hold the window's
    // OK.
    StopPendingRename();
    // The callback keeps the id, not the pointer, because the style may be deleted during the 300
    // ms; the QPointer does the same for the window.
    const std::int32_t made = style->GetId();
    QPointer<TFstili> self(this);
    qApp->installEventFilter(this);
    renameTimer_ = CurrentClock().StartSingleShot(300, [self, made] {
        if (!self) return;
        self->StopPendingRename();
        if (!self->isVisible() || self->OKWstili->IsEditing()) return;
        TOKWoggetto* selected = self->OKWstili->GetSelectedObject();
        if (!selected || selected->GetId() != made) return;
        if (QTreeWidgetItem* item = self->OKWstili->SelectedItem()) {
            self->OKWstili->setFocus();
            self->OKWstili->editItem(item, 0);
        }
    });
}

// Used after a deletion, when StileDaMod may refer to a style that is gone. DeleteStyles has
// already committed the edits, so modified_ is cleared and nothing is written to the old pointer.
void TFstili::ShowFirstStyle() {
    TOKWset* set = Set();
    StileDaMod = set ? set->GetObjectAt(stileParagrafo, 0) : nullptr;
    modified_ = false;
    TBusy busy(busy_);
    if (StileDaMod) OKWstili->SelectObject(StileDaMod->GetId());
    StyleView->SetStyle(StileDaMod);
    if (StileDaMod) FillControls();
}

// Deletes by merging each style into a replacement that the user names. fromButton decides what a
// cancelled or empty answer means: from the button nothing is deleted, from the list's own delete
// the hypertext's first style becomes the replacement.
void TFstili::DeleteStyles(const std::vector<TOKWoggetto*>& styles, bool fromButton) {
    TOKWset* set = Set();
    if (!set || styles.empty()) return;
    if (AskYesNo("Are you sure?\rYou will not undo.", idNo) != idYes) return;
    // The names are the hypertext's bytes: listed and typed as the user reads
    // them, looked up as the hypertext keeps them.
    QStringList names;
    for (const std::string& name : set->GetStyleNames()) names << ShownText(*set, name);
    QString typed;
    const bool confirmed = ComboQuery("Text styles", "Replace with style (insert name):", "", typed, names);
    std::string answer = DocumentBytes(*set, typed);
    if (!confirmed || answer.empty()) {
        if (fromButton) return;
        answer = set->GetObjectAt(stileParagrafo, 0) ? set->GetObjectAt(stileParagrafo, 0)->GetName() : "";
    }
    if (set->FindStyle(answer) < 0) {
        ShowError("This style name doesn't exist");
        return;
    }
    // Edits of the style shown are written before it may go.
    CommitCurrent();
    bool merged = false;
    {
        // The page comes back as the user left it: caret and modified marks.
        const std::shared_ptr<void> aside = DialogHost().PutPageAside();
        StyleView->NewStyle();
        for (TOKWoggetto* style : styles) {
            // Both indexes are looked up again for each style, since an earlier merge may have
            // moved them.
            const std::int32_t from = style->Index();
            const std::int32_t to = set->FindStyle(answer);
            // The first two styles, 0 and 1, are never merged away, and the replacement is skipped
            // if it was selected too. With 1, 3 and 4 selected and 4 as replacement, only 3 is
            // merged.
            if (from < 2 || to < 0 || from == to || style->IsFree()) continue;
            set->MergeStyle(from, to);
            merged = true;
        }
        // An undo step from before the merge would bring back text in a
        // style that is gone.
        if (merged) set->UndoList().Clear();
    }
    if (merged) DialogHost().SetModified(true);
    {
        TBusy busy(busy_);
        OKWstili->Reload();
    }
    ShowFirstStyle();
}

void TFstili::OKWstiliDel(TOKWoggetto* style) {
    std::vector<TOKWoggetto*> selected;
    OKWstili->GetSelectedObjects(selected);
    if (selected.size() >= 2) {
        // Several styles go as the button deletes them.
        DeleteStyles(selected, true);
        return;
    }
    if (style) DeleteStyles({style}, false);
}

void TFstili::BCancClick() {
    std::vector<TOKWoggetto*> selected;
    OKWstili->GetSelectedObjects(selected);
    DeleteStyles(selected, true);
}

void TFstili::BImportaStClick() {
    TFimpStili import(this);
    if (RunModal(import) != QDialog::Accepted) return;
    // Keeps the reload and the new selection from running OKWstiliClick.
    TBusy busy(busy_);
    OKWstili->Reload();
    if (QTreeWidgetItem* first = OKWstili->topLevelItem(0)) {
        OKWstili->clearSelection();
        first->setSelected(true);
    }
    RelayoutFramePages(StyleView);
    modified_ = true;
}

// Confirms in a fixed order: end a name edit in the list, check the name, save the undo state or
// create the object, copy the working copy, settle the name, register, close. Each early return
// leaves the window open.
void TFstili::BOkClick() {
    if (CloseRefused()) return;
    TOKWset* set = Set();
    if (!set) return;
    // A name the hypertext cannot hold stops the confirmation before
    // anything is made or changed.
    std::string typed;
    if (Mode != TStyleEditMode::StyleList && !AcceptFieldText(set, Enome->text(), "Style name", typed)) {
        Enome->setFocus();
        return;
    }
    std::unique_ptr<TOKWoggetto> made;
    // A new style is held by made until registration succeeds; StileDaMod only borrows it so that
    // the steps below work for both cases.
    if (!StileDaMod) {
        made = set->NewObjectOfKind(stileParagrafo);
        StileDaMod = made.get();
    } else {
        TogBackup::Create(*StileDaMod, bmUndo, "Modify style: " + StileDaMod->GetName());
    }
    StyleView->GetStyle(*StileDaMod);
    if (made) StileDaMod->SetHypertext(set);
    if (Mode != TStyleEditMode::StyleList) {
        const std::string own = StileDaMod->GetName();  // the working copy's
        // A name another style bears is made unique as well: two styles of
        // one name could not be told apart by the look-ups by name.
        StileDaMod->SetName("");
        const bool taken = set->GetStyleByName(typed) != nullptr;
        // The style's own name was blanked above, so taken reports only another style. Own "Title"
        // and typed "Title" with no other "Title" keeps it; if another style bears it, or the
        // typed name differs from own, UniqueStyleName decides. The result is cut to 32 bytes.
        const std::string name = !SameNameAZ(own, typed) || taken ? set->UniqueStyleName(typed) : typed;
        StileDaMod->SetName(name.substr(0, 32));
    }
    StileDaMod->InitNew();
    if (!StileDaMod->Registered()) StileDaMod->Register(-1);
    if (made) {
        if (!made->Registered()) {
            StileDaMod = nullptr;  // the copy goes with `made`
            return;
        }
        (void)made.release();  // the hypertext's table owns it now
    }
    modified_ = false;
    confirmed_ = true;
    done(1);
}

// While a name is being edited in the list, OK or Cancel only ends that edit and the window stays
// open; the next press goes through. confirmed_ is cleared on both paths.
bool TFstili::CloseRefused() {
    if (OKWstili->IsEditing()) {
        OKWstili->StopEditing(confirmed_);
        confirmed_ = false;
        return true;
    }
    confirmed_ = false;
    return false;
}

// Drops only the edits still in the working copy. Styles already committed by moving through the
// list, created or merged stay as they are. The result 2 differs from both QDialog::Accepted (1)
// and Rejected (0).
void TFstili::reject() {
    if (CloseRefused()) return;
    done(2);
}

// Closing follows the same rule as Cancel: the first attempt during a name edit ends the edit and
// is ignored, the next one closes.
void TFstili::closeEvent(QCloseEvent* event) {
    if (OKWstili->IsEditing()) {
        OKWstili->StopEditing(false);
        event->ignore();
        return;
    }
    TKeptDialog::closeEvent(event);
}

}  // namespace tavora
