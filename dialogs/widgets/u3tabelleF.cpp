/*
 * Builds two dialogs for tables: one edits a table object's properties, the other only asks how
 * many rows or columns to add and where. On showing, the properties window copies the record, the
 * box backgrounds and the second data block into its controls, with loading_ raised so that
 * filling them opens no image chooser. Until OK, clicks change just the controls, two colours and
 * two held images. BOkClick takes the undo backup first, then writes the block, the record and the
 * cells, and lays the table out last. Closing clears the held images, so they must be used before
 * that.
 */
#include "dialogs/widgets/u3tabelleF.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/u3newTab.h"
#include "dialogs/u3tabelle.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uMsgDir.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace tb = rec::table;

// The label has no parent yet; the layout it is added to gives it one. Its fixed size keeps the
// page from shifting when a picture or a colour is put in.
QLabel* Box(const char* name, int w, int h) {
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setFixedSize(w, h);
    l->setFrameShape(QFrame::Box);
    return l;
}

// Transparent, image or colour, as a box shows its background.
int BackgroundChoiceOf(const TOKWbox& box) {
    // Transparency wins over a picture: a box with both gives 0. A box with neither gives 2. The
    // results are used as button ids in the two background groups.
    if (box.Transparent) return 0;
    return box.BackgroundPicture ? 1 : 2;
}

}  // namespace

// ---- table properties ------------------------------------------------------------

TFtabelle::TFtabelle(QWidget* parent) : TKeptDialog(parent, "Ftabelle") {
    setWindowTitle("Table properties");
    Tabs = new QTabWidget;
    Tabs->setObjectName("Tabs");

    // "Table"
    TabTable = new QWidget;
    TabTable->setObjectName("TabTable");
    auto* backBox = new QGroupBox("Background:");
    RGsfondo = PropRadios(this, backBox, "RGsfondo", {"Transparent", "Image", "Color"}, Qt::Vertical);
    BcoloreSfondo = PropButton("BcoloreSfondo", "...", "Background color");
    BVisImmagine = PropButton("BVisImmagine", "Image...", "Background image");
    // Only the button goes away without an image chooser. The Image radio button stays, so a table
    // that already has a picture can still show and keep that choice.
    BVisImmagine->setVisible(ImageChooserAvailable());
    DisplaySf = Box("DisplaySf", 64, 48);
    SColSfondo = Box("SColSfondo", 40, 20);
    Ewidth = PropSpin("Ewidth", 0, 10000);
    cbPercent = new QCheckBox("Percent");
    cbPercent->setObjectName("cbPercent");
    // The field accepts more than the record can hold. BOkClick limits padding, spacing and border
    // to one byte, 255, when it writes them.
    EcellSpace = PropSpin("EcellSpace", 0, 10000);
    EcellPadd = PropSpin("EcellPadd", 0, 10000);
    CBbordo = new QCheckBox("Border");
    CBbordo->setObjectName("CBbordo");
    Ebordo = PropSpin("Ebordo", 0, 10000);
    auto* tableGrid = new QGridLayout(TabTable);
    tableGrid->addWidget(backBox, 0, 0, 3, 1);
    tableGrid->addWidget(SColSfondo, 0, 1);
    tableGrid->addWidget(BcoloreSfondo, 0, 2);
    tableGrid->addWidget(DisplaySf, 1, 1);
    tableGrid->addWidget(BVisImmagine, 1, 2);
    tableGrid->addWidget(new QLabel("X size:"), 3, 0);
    tableGrid->addWidget(Ewidth, 3, 1);
    tableGrid->addWidget(cbPercent, 3, 2);
    tableGrid->addWidget(new QLabel("Cell spacing:"), 4, 0);
    tableGrid->addWidget(EcellSpace, 4, 1);
    tableGrid->addWidget(new QLabel("Internal border:"), 5, 0);
    tableGrid->addWidget(EcellPadd, 5, 1);
    tableGrid->addWidget(CBbordo, 6, 0);
    tableGrid->addWidget(Ebordo, 6, 1);
    Tabs->addTab(TabTable, "Table");

    // "Cell, row, column"
    TabCell = new QWidget;
    TabCell->setObjectName("TabCell");
    auto* cellBack = new QGroupBox("Background:");
    RGsfondoC = PropRadios(this, cellBack, "RGsfondoC", {"Transparent", "Image", "Color"}, Qt::Vertical);
    BColoreSfondoC = PropButton("BColoreSfondoC", "...", "Background color");
    BVisImgCas = PropButton("BVisImgCas", "Image...", "Background image");
    BVisImgCas->setVisible(ImageChooserAvailable());
    DisplayC = Box("DisplayC", 64, 48);
    SColSfondoC = Box("SColSfondoC", 40, 20);
    auto* applyBox = new QGroupBox("Apply to:");
    auto* applyGroup = new QButtonGroup(this);
    applyGroup->setObjectName("RGapplica");
    auto* applyLayout = new QVBoxLayout(applyBox);
    for (int i = 0; i < TableApplyCount; ++i) {
        auto* b = new QRadioButton(FromUtf8(TableApplyText(i)));
        b->setObjectName(QString("RGapplica%1").arg(i));
        // The id is the index of the text, so ApplyChoice can hand the checked id straight to
        // ApplyCellPattern.
        applyGroup->addButton(b, i);
        applyLayout->addWidget(b);
    }
    RGapplica = applyGroup;
    auto* dimBox = new QGroupBox("Column size:");
    RGdim = PropRadios(this, dimBox, "RGdim", {"percent", "fixed", "free"}, Qt::Vertical);
    EsizeCol = PropSpin("EsizeCol", 0, 10000);
    auto* cellGrid = new QGridLayout(TabCell);
    cellGrid->addWidget(cellBack, 0, 0, 3, 1);
    cellGrid->addWidget(SColSfondoC, 0, 1);
    cellGrid->addWidget(BColoreSfondoC, 0, 2);
    cellGrid->addWidget(DisplayC, 1, 1);
    cellGrid->addWidget(BVisImgCas, 1, 2);
    cellGrid->addWidget(applyBox, 3, 0, 1, 3);
    cellGrid->addWidget(dimBox, 4, 0);
    cellGrid->addWidget(EsizeCol, 4, 1);
    Tabs->addTab(TabCell, "Cell, row, column");

    // "Html"
    TabHtml = new QWidget;
    TabHtml->setObjectName("TabHtml");
    auto* htmlLayout = new QVBoxLayout(TabHtml);
    CodePanel = new TWrapperPanel(TabHtml);
    CodePanel->setObjectName("CodePanel");
    CodePanel->SetCaptionText(
        "You can insert HTML parameters. They will be inserted in <TABLE> tag, without any check.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());
    CodePanel->Confirm = true;
    CodePanel->SetMask("*.tab_txt;");
    CodePanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    htmlLayout->addWidget(CodePanel, 1);
    Tabs->addTab(TabHtml, "Html");

    auto* main = new QVBoxLayout(this);
    main->addWidget(Tabs, 1);
    main->addLayout(PropOkCancel(this, BOk, BCancel));

    // idClicked comes from a click, not from checking a button in code. That is why
    // SetTableBackgroundChoice and SetCellBackgroundChoice call the handlers themselves.
    connect(RGsfondo, &QButtonGroup::idClicked, this, [this] { RGsfondoClick(); });
    connect(RGsfondoC, &QButtonGroup::idClicked, this, [this] { RGsfondoCClick(); });
    connect(BVisImmagine, &QPushButton::clicked, this, [this] { BVisImmagineClick(); });
    connect(BcoloreSfondo, &QPushButton::clicked, this, [this] { BcoloreSfondoClick(); });
    connect(BVisImgCas, &QPushButton::clicked, this, [this] { BVisImgCasClick(); });
    connect(BColoreSfondoC, &QPushButton::clicked, this, [this] { BColoreSfondoCClick(); });
    // Listens to clicked, not toggled: EbordoChange ticks and unticks this box in code, and that
    // must not come back as a user's wish to set the border to 0.
    connect(CBbordo, &QCheckBox::clicked, this, [this] { CBbordoClick(); });
    Ebordo->OnChange = [this](QObject*) { EbordoChange(); };
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "Ftabelle");
}

TFtabelle::~TFtabelle() = default;

// Gives -1 while no button is checked. The switch in BOkClick then takes its default branch and
// writes -1, the transparent code.
int TFtabelle::TableBackgroundChoice() const { return RGsfondo->checkedId(); }
int TFtabelle::CellBackgroundChoice() const { return RGsfondoC->checkedId(); }
// An unchecked group gives -1, which is raised to 0, so the result can always serve as a choice
// index.
int TFtabelle::ApplyChoice() const { return std::max(0, RGapplica->checkedId()); }
int TFtabelle::ColumnSizeChoice() const { return std::max(0, RGdim->checkedId()); }
void TFtabelle::SetApplyChoice(int index) { SelectRadio(RGapplica, index); }
void TFtabelle::SetColumnSizeChoice(int index) { SelectRadio(RGdim, index); }

// Acts like a click on the button: index 1 also opens the image chooser when there is one.
void TFtabelle::SetTableBackgroundChoice(int index) {
    SelectRadio(RGsfondo, index);
    RGsfondoClick();
}

// As for the table, and through CellChoiceMade it can also move the apply choice from 0 to 1.
void TFtabelle::SetCellBackgroundChoice(int index) {
    SelectRadio(RGsfondoC, index);
    RGsfondoCClick();
}

void TFtabelle::Shown() {
    // A counter, not a flag, so that sections which raise it may nest. Every way out of this
    // method has to lower it again, the early return included; otherwise later clicks would be
    // taken for loading.
    ++loading_;
    Tabs->setCurrentWidget(TabTable);
    if (!TableObject) {
        ShowError("OggettoTabella NIL");
        --loading_;
        return;
    }
    const TObjectRecord& r = TableObject->Rec();
    // Without a cell box there is no cell to edit, so the tab is hidden and BOkClick leaves cells
    // and column sizes alone.
    Tabs->setTabVisible(Tabs->indexOf(TabCell), CellBox != nullptr);
    LoadCodePanel();
    SelectRadio(RGapplica, 0);
    if (CellBox) {
        if (Table) Table->GetCellPos(CellBox, row_, col_);
        // Keeps the low 24 bits, the part that holds the colour.
        cellColor_ = CellBox->BackgroundColor & 0xFFFFFF;
        cellImage_.Set(CellBox->BackgroundPicture);
        // Keeps the reads below inside the record's column arrays. Modes take one byte and widths
        // two, so column 2 reads its mode at offset 2 and its width at offset 4 of the two arrays.
        const int c = std::clamp<int>(col_, 0, tb::MaxColumns - 1);
        // The group has three buttons, so any larger stored byte, say 7, is shown as 2, free.
        SelectRadio(RGdim, std::min<int>(r.Byte(tb::WidthModesOffset + std::size_t(c)), 2));
        EsizeCol->SetValue(r.At<std::int16_t>(tb::ColumnWidthsOffset + 2 * std::size_t(c)));
        SelectRadio(RGsfondoC, BackgroundChoiceOf(*CellBox));
    }
    // The table control, when there is one, is the source of the background; otherwise the code in
    // the record is decoded.
    if (Table) {
        tableImage_.Set(Table->BackgroundPicture);
        tableColor_ = Table->BackgroundColor & 0xFFFFFF;
        SelectRadio(RGsfondo, BackgroundChoiceOf(*Table));
    } else {
        const std::int32_t code = r.Get<tb::Background>();
        // -1 is tested first because as an unsigned number its high byte would be 255. Then the
        // high byte decides: 0x03000005 gives 3 and selects Image, 0x0000FF00 gives 0, selects
        // Color and becomes tableColor_.
        SelectRadio(RGsfondo, code == -1 ? 0 : (std::uint32_t(code) >> 24) == 3 ? 1 : 2);
        if (code != -1 && (std::uint32_t(code) >> 24) == 0) tableColor_ = std::uint32_t(code);
    }
    EcellPadd->SetValue(r.Get<tb::Padding>());
    EcellSpace->SetValue(r.Get<tb::Spacing>());
    Ebordo->SetValue(r.Get<tb::Border>());
    CBbordo->setChecked(r.Get<tb::Border>() != 0);
    cbPercent->setChecked(r.Get<tb::WidthInPercent>() != 0);
    // One field serves two stored values, and the percent flag says which is shown. On OK just the
    // one in use is written, so the other keeps its old value in the record.
    Ewidth->SetValue(r.Get<tb::WidthInPercent>() != 0 ? r.Get<tb::WidthPercent>() : r.Get<tb::WidthPixels>());
    PaintSwatch(SColSfondo, tableColor_);
    PaintSwatch(SColSfondoC, cellColor_);
    ShowBackgroundControls();
    --loading_;
}

// Accepting and rejecting both come through here. The labels are emptied before the held images
// are cleared, so neither goes on showing a picture the window no longer holds.
void TFtabelle::done(int result) {
    DisplaySf->clear();
    DisplayC->clear();
    tableImage_.Clear();
    cellImage_.Clear();
    TKeptDialog::done(result);
}

// The picture box belongs to choice 1 and the colour swatch to choice 2; with 0 both are hidden.
// Both pictures are refreshed even while hidden, so they are right when the choice changes.
void TFtabelle::ShowBackgroundControls() {
    DisplaySf->setVisible(RGsfondo->checkedId() == 1);
    SColSfondo->setVisible(RGsfondo->checkedId() == 2);
    DisplayC->setVisible(RGsfondoC->checkedId() == 1);
    SColSfondoC->setVisible(RGsfondoC->checkedId() == 2);
    ShowImageIn(DisplaySf, tableImage_.Get());
    ShowImageIn(DisplayC, cellImage_.Get());
}

// A cell background chosen while the apply choice is still 0 moves it to 1. Another choice already
// made by the user stays, and loading changes nothing.
void TFtabelle::CellChoiceMade() {
    if (loading_ == 0 && ApplyChoice() == 0) SelectRadio(RGapplica, 1);
}

// Picking Image leads straight to the chooser. If it is cancelled the Image button stays checked,
// and BOkClick copes with having no picture.
void TFtabelle::RGsfondoClick() {
    ShowBackgroundControls();
    if (loading_ == 0 && RGsfondo->checkedId() == 1 && ImageChooserAvailable()) BVisImmagineClick();
}

// The apply choice moves before the chooser opens, so it stays moved even when the chooser is
// cancelled.
void TFtabelle::RGsfondoCClick() {
    ShowBackgroundControls();
    CellChoiceMade();
    if (loading_ == 0 && RGsfondoC->checkedId() == 1 && ImageChooserAvailable()) BVisImgCasClick();
}

void TFtabelle::BVisImmagineClick() {
    TOKWoggetto* chosen = ChooseImage(tableImage_.Get(), this);
    if (!chosen) return;
    tableImage_.Set(chosen);
    // Raised so that selecting the Image button here cannot open the chooser a second time through
    // RGsfondoClick.
    ++loading_;
    SelectRadio(RGsfondo, 1);
    --loading_;
    ShowBackgroundControls();
}

void TFtabelle::BVisImgCasClick() {
    TOKWoggetto* chosen = ChooseImage(nullptr, this);
    if (!chosen) return;
    cellImage_.Set(chosen);
    ++loading_;
    SelectRadio(RGsfondoC, 1);
    --loading_;
    ShowBackgroundControls();
    // Has to follow the lowering of loading_, because CellChoiceMade does nothing while it is
    // raised.
    CellChoiceMade();
}

void TFtabelle::BcoloreSfondoClick() {
    // The chooser works on a copy, so cancelling leaves the table's colour and the radio choice as
    // they were.
    std::uint32_t color = tableColor_;
    if (!ChooseColor(color, this)) return;
    tableColor_ = color;
    PaintSwatch(SColSfondo, color);
    SelectRadio(RGsfondo, 2);
    ShowBackgroundControls();
}

void TFtabelle::BColoreSfondoCClick() {
    std::uint32_t color = cellColor_;
    if (!ChooseColor(color, this)) return;
    cellColor_ = color;
    PaintSwatch(SColSfondoC, color);
    SelectRadio(RGsfondoC, 2);
    ShowBackgroundControls();
    CellChoiceMade();
}

// Unticking sets the width to 0; ticking leaves the width alone. EbordoChange does the reverse and
// ticks the box for any width other than 0.
void TFtabelle::CBbordoClick() {
    if (!CBbordo->isChecked()) Ebordo->SetValue(0);
}

void TFtabelle::EbordoChange() { CBbordo->setChecked(Ebordo->Value() != 0); }

void TFtabelle::LoadCodePanel() { CodePanel->LoadFromStream(TableObject->SecondBlock()); }

void TFtabelle::StoreCodePanel() {
    // Only a changed code is written; otherwise the table keeps its block.
    std::unique_ptr<TMemoryStream> code;
    if (CodePanel->SaveToStream(code) > 0) TableObject->SetSecondBlock(std::move(code));
}

void TFtabelle::BOkClick() {
    // With no object to write to, OK closes the window as Cancel does.
    if (!TableObject) {
        reject();
        return;
    }
    // The backup must come before the first write, StoreCodePanel included, or undo would bring
    // back a table that is already partly changed.
    if (Table) Table->BackupForEdit();
    StoreCodePanel();
    TObjectRecord& r = TableObject->Rec();
    // An index outside the arrays writes nothing, where Shown clamps it for reading. The column
    // size is written whichever tab is in front, unlike the cell backgrounds further down.
    if (CellBox && col_ >= 0 && col_ < tb::MaxColumns) {
        r.SetByte(tb::WidthModesOffset + std::size_t(col_), std::uint8_t(ColumnSizeChoice()));
        r.SetAt<std::int16_t>(tb::ColumnWidthsOffset + 2 * std::size_t(col_), std::int16_t(EsizeCol->Value()));
    }
    EnsureCellBlock(*TableObject);
    std::int32_t cellCode = -1;
    switch (CellBackgroundChoice()) {
        case 1: {
            const std::int32_t index = cellImage_.Keep();
            // A negative index means there is no picture to refer to, as after a cancelled
            // chooser; the colour is written in its place.
            cellCode = index >= 0 ? ImageBackgroundCode(index) : ColorBackgroundCode(cellColor_);
            break;
        }
        case 2: cellCode = ColorBackgroundCode(cellColor_); break;
        default: break;
    }
    // Cells change only when confirmed on their own tab.
    if (CellBox && Tabs->currentWidget() == TabCell)
        ApplyCellPattern(*TableObject, ApplyChoice(), row_, col_, cellCode);

    // These fields are one byte wide. Clamping stores 300 as 255, where a bare cast would wrap it
    // to 44.
    r.Set<tb::Padding>(std::uint8_t(std::clamp(EcellPadd->Value(), 0, 255)));
    r.Set<tb::Spacing>(std::uint8_t(std::clamp(EcellSpace->Value(), 0, 255)));
    r.Set<tb::WidthInPercent>(cbPercent->isChecked() ? 1 : 0);
    // An unticked box writes 0 whatever the width field says, so the tick and the stored border
    // cannot disagree.
    r.Set<tb::Border>(CBbordo->isChecked() ? std::uint8_t(std::clamp(Ebordo->Value(), 0, 255)) : 0);
    std::int32_t tableCode = -1;
    switch (TableBackgroundChoice()) {
        case 1: {
            const std::int32_t index = tableImage_.Keep();
            tableCode = index >= 0 ? ImageBackgroundCode(index) : ColorBackgroundCode(tableColor_);
            break;
        }
        case 2: tableCode = ColorBackgroundCode(tableColor_); break;
        default: break;
    }
    r.Set<tb::Background>(tableCode);

    // At most 10000, which fits the signed 16-bit pixel field.
    const int width = std::clamp(Ewidth->Value(), 0, 10000);
    std::int32_t layoutWidth = width;
    if (cbPercent->isChecked()) {
        // The record keeps the percentage in one byte.
        r.Set<tb::WidthPercent>(std::uint8_t(std::min(width, 255)));
        // Laid out for the share of the text box that holds the table.
        std::int32_t available = Table ? Table->LastAvailableWidth() : -1;
        // A negative width means the table has no last available width to offer; the box that
        // holds it then gives its own layout width.
        if (available < 0 && Table && Table->HoldingBox()) available = Table->HoldingBox()->LayoutWidth;
        // With 600 available and 50 percent this gives 600 * 50 / 100 = 300. If no width was
        // found, available is still -1, is raised to 0 here, and the layout below gets 1.
        layoutWidth = std::max(available, 0) * std::min(width, 255) / 100;
    } else {
        r.Set<tb::WidthPixels>(std::int16_t(width));
    }
    if (Table) {
        // A width of 0 is raised to 1. The surrounding text is laid out last, when the table
        // already has its new size.
        Table->LayoutCells(std::max(layoutWidth, 1), true);
        Table->LoadCellBackgrounds();
        Table->RelayoutInText();
    }
    accept();
}

// ---- add rows or columns -----------------------------------------------------------

TFaggInTab::TFaggInTab(QWidget* parent) : TKeptDialog(parent, "FaggInTab") {
    setWindowTitle("Add rows/columns");
    // Each pair of radio buttons has its own group box. Buttons exclude each other only within one
    // parent, so the kind and the position are chosen independently.
    auto* kind = new QGroupBox("Add");
    auto* kindLayout = new QVBoxLayout(kind);
    RBrows = new QRadioButton("Rows");
    RBrows->setObjectName("RBrows");
    RBcols = new QRadioButton("Columns");
    RBcols->setObjectName("RBcols");
    kindLayout->addWidget(RBrows);
    kindLayout->addWidget(RBcols);
    RBrows->setChecked(true);
    Enum = PropSpin("Enum", 1, 20);
    Enum->SetValue(1);
    auto* where = new QGroupBox("Position");
    auto* whereLayout = new QVBoxLayout(where);
    RBbefore = new QRadioButton("before selected cell");
    RBbefore->setObjectName("RBbefore");
    RBafter = new QRadioButton("after");
    RBafter->setObjectName("RBafter");
    whereLayout->addWidget(RBbefore);
    whereLayout->addWidget(RBafter);
    RBbefore->setChecked(true);
    auto* number = new QHBoxLayout;
    number->addWidget(new QLabel("Number:"));
    number->addWidget(Enum);
    auto* main = new QVBoxLayout(this);
    main->addWidget(kind);
    main->addLayout(number);
    main->addWidget(where);
    main->addLayout(PropOkCancel(this, BOk, BCancel));
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "FaggInTab");
}

TTableAddKind TFaggInTab::AddKind() const { return RBcols->isChecked() ? TTableAddKind::Columns : TTableAddKind::Rows; }
void TFaggInTab::SetAddKind(TTableAddKind kind) {
    (kind == TTableAddKind::Columns ? RBcols : RBrows)->setChecked(true);
}
// Repeats the limits of the field, so callers get 1 to 20 whatever the control returns; 35 would
// become 20.
int TFaggInTab::Count() const { return std::clamp(Enum->Value(), 1, 20); }
int TFaggInTab::Position() const { return RBafter->isChecked() ? 1 : 0; }
// Any value other than 1 selects the place before the cell.
void TFaggInTab::SetPosition(int position) { (position == 1 ? RBafter : RBbefore)->setChecked(true); }

// Only moves the focus. Kind, number and position stay as they were last left or set, so an opener
// that wants defaults must set them.
void TFaggInTab::Shown() { (AddKind() == TTableAddKind::Columns ? RBcols : RBrows)->setFocus(); }

}  // namespace tavora
