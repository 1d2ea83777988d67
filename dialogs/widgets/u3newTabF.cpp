/*
 * Offers a size, style preset, colours or image and a border for a new table, and builds it. Shown
 * links the preview to a private hypertext and drops the last run's image and result. After that a
 * change of look goes through PresetChanged, which clears previewBuilt_ so that BuildPreview makes
 * a fresh sample. Look and Preset read the controls for both the sample and the real table, so the
 * two differ only in hypertext, size and image index. BOkClick leaves the table in ResultTable,
 * and done unlinks the preview again.
 */
#include "dialogs/widgets/u3newTabF.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/RvSpin.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// The sample page of the preview: the table and a 3 x 3 grid of cell texts.
std::string PreviewText() {
    std::string text = "<Z S0 ><$08000000>";
    // The number comes from the column, not the row, so all three rows read Test1, Test2, Test3.
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c <= 3; ++c) text += "<Z S1 >Tab<Z S1 >Test" + std::to_string(c) + "<T>";
    // The closing zero byte counts in the string's length and goes into the page's main block with
    // the rest.
    text.push_back('\0');
    return text;
}

}  // namespace

TFnewTab::TFnewTab(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FnewTab"), OKWsetPreview(std::make_unique<TOKWset>()) {
    setWindowTitle("New table");
    OKWsetPreview->MaxCacheImg = 20;
    // BuildPreview starts from a new document each time, so undo steps kept here would serve
    // nothing.
    OKWsetPreview->SetUndoDeep(0);

    Erighe = new TRvSpinEdit;
    Erighe->setObjectName("Erighe");
    Erighe->SetMinValue(1);
    Erighe->SetMaxValue(NewTableMaxRows);
    Erighe->SetValue(3);
    Ecolonne = new TRvSpinEdit;
    Ecolonne->setObjectName("Ecolonne");
    Ecolonne->SetMinValue(1);
    Ecolonne->SetMaxValue(NewTableMaxColumns);
    Ecolonne->SetValue(3);

    PresetList = new QListWidget;
    PresetList->setObjectName("PresetList");
    for (int i = 0; i < NewTablePresetCount; ++i) PresetList->addItem(FromUtf8(NewTablePresetText(i)));
    // Selected before the signals are connected below, so this does not call PresetChanged on a
    // half-built dialog.
    PresetList->setCurrentRow(0);

    RBcol = new QRadioButton("color");
    RBcol->setObjectName("RBcol");
    RBcol->setChecked(true);
    RBimg = new QRadioButton("image");
    RBimg->setObjectName("RBimg");
    SColSfondo2 = PropSwatch("SColSfondo2");
    SColSfondo1 = PropSwatch("SColSfondo1");
    PaintSwatch(SColSfondo2, mainColor_);
    PaintSwatch(SColSfondo1, secondColor_);
    BcoloreSfondo = PropButton("BcoloreSfondo", "...", "Choose color");
    BColore2 = PropButton("BColore2", "...", "Choose second color");
    BVisImmagine = PropButton("BVisImmagine", "Choose image");
    // Without an image chooser there is nothing to choose from.
    BVisImmagine->setVisible(ImageChooserAvailable());
    CBbordo = new QCheckBox("border");
    CBbordo->setObjectName("CBbordo");

    Preview = new TOKWCustomFrameSet(nullptr, measurer);
    Preview->setObjectName("Preview");
    Preview->SetReadOnly(true);
    Preview->SetAutoJump(false);
    Preview->NoFocus = true;
    Preview->setFocusPolicy(Qt::NoFocus);
    Preview->setMinimumSize(260, 180);

    auto* size = new QGridLayout;
    size->addWidget(new QLabel("Rows:"), 0, 0);
    size->addWidget(Erighe, 0, 1);
    size->addWidget(new QLabel("Columns:"), 1, 0);
    size->addWidget(Ecolonne, 1, 1);
    auto* colours = new QGridLayout;
    colours->addWidget(RBcol, 0, 0);
    colours->addWidget(SColSfondo2, 0, 1);
    colours->addWidget(BcoloreSfondo, 0, 2);
    colours->addWidget(SColSfondo1, 1, 1);
    colours->addWidget(BColore2, 1, 2);
    colours->addWidget(RBimg, 2, 0);
    colours->addWidget(BVisImmagine, 2, 1, 1, 2);
    colours->addWidget(CBbordo, 3, 0, 1, 3);
    auto* left = new QVBoxLayout;
    left->addLayout(size);
    left->addWidget(PresetList, 1);
    left->addLayout(colours);
    auto* right = new QVBoxLayout;
    right->addWidget(Preview, 1);
    right->addWidget(new QLabel("You can do further changes in editor."));
    right->addLayout(PropOkCancel(this, BOk, BCancel));
    auto* main = new QHBoxLayout(this);
    main->addLayout(left);
    main->addLayout(right, 1);

    connect(PresetList, &QListWidget::currentRowChanged, this, [this] { PresetChanged(); });
    connect(PresetList, &QListWidget::itemDoubleClicked, this, [this] { BOkClick(); });
    connect(CBbordo, &QCheckBox::toggled, this, [this] { PresetChanged(); });
    connect(BcoloreSfondo, &QPushButton::clicked, this, [this] { BcoloreSfondoClick(); });
    connect(BColore2, &QPushButton::clicked, this, [this] { BColore2Click(); });
    connect(BVisImmagine, &QPushButton::clicked, this, [this] { BVisImmagineClick(); });
    // A direct choice of "color" or "image" shows at once what it builds.
    connect(RBcol, &QRadioButton::toggled, this, [this] { PresetChanged(); });
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "FnewTab");
}

// The view is a child widget, which Qt would delete only after the members, OKWsetPreview among
// them, are gone. Deleting it here, cleared and unlinked, keeps it from outliving the hypertext it
// shows.
TFnewTab::~TFnewTab() {
    Preview->Clear();
    Preview->SetLinkedOKWset(nullptr);
    delete Preview;
    Preview = nullptr;
}

// The list reports -1 while no row is current; that counts as preset 0.
int TFnewTab::Preset() const { return std::max(0, PresetList->currentRow()); }

TNewTableLook TFnewTab::Look() const {
    TNewTableLook look;
    look.MainColor = mainColor_;
    look.SecondColor = secondColor_;
    look.Border = CBbordo->isChecked();
    return look;
}

void TFnewTab::Shown() {
    Preview->SetLinkedOKWset(OKWsetPreview.get());
    previewBuilt_ = false;
    image_.Clear();
    ResultTable.reset();
    BuildPreview();
}

// Runs for OK and Cancel alike. ResultTable is left alone, so the opener can still take it after
// the dialog has closed.
void TFnewTab::done(int result) {
    Preview->Clear();
    Preview->SetLinkedOKWset(nullptr);
    TKeptDialog::done(result);
}

// A change made while the dialog is hidden only clears the mark; Shown builds the sample later.
void TFnewTab::PresetChanged() {
    previewBuilt_ = false;
    if (isVisible()) BuildPreview();
}

void TFnewTab::BuildPreview() {
    if (previewBuilt_) return;
    // Set before the work, because processEvents below can deliver events that lead back here.
    previewBuilt_ = true;
    Preview->Clear();
    if (TOKWset* main = DialogHost().MainHypertext())
        OKWsetPreview->NewDocumentFor(*main);
    else
        OKWsetPreview->NewDocument();
    // The image belongs to the open hypertext, so a copy is imported into the private one and the
    // look gets the copy's index there. If that fails, the sample is built without an image index.
    TNewTableLook look = Look();
    if (RBimg->isChecked() && image_.Get())
        if (TOKWoggetto* copy = OKWsetPreview->ImportImage(*image_.Get())) {
            if (!copy->Registered()) copy->Register(-1);
            if (copy->Registered()) look.ImageIndex = copy->Index();
        }
    std::unique_ptr<TOKWoggetto> table = BuildTable(*OKWsetPreview, 3, 3, Preset(), look);
    // A registered object belongs to its hypertext, so the pointer lets go of it; one that failed
    // to register is still deleted here. The page below follows the same rule.
    table->Register(-1);
    if (table->Registered()) (void)table.release();

    auto page = std::make_unique<TOKWtesto>();
    page->SetKind(testoHtml);
    page->SetHypertext(OKWsetPreview.get());
    page->Release();
    page->InitNew();
    page->SetMainBlock(std::make_unique<TMemoryStream>(PreviewText()));
    page->Register(-1);
    const std::int32_t number = page->Registered() ? page->Index() : -1;
    if (page->Registered()) (void)page.release();
    Preview->SetMainPageNumber(number);
    QCoreApplication::processEvents();
    // Each rebuild ends with the focus on the list, so the arrow keys go on through the presets.
    PresetList->setFocus();
}

// The colour is edited in a copy, so a cancelled choice changes nothing. Choosing a main colour
// also switches back from image to color; the second colour leaves that choice alone.
void TFnewTab::BcoloreSfondoClick() {
    std::uint32_t color = mainColor_;
    if (!ChooseColor(color, this)) return;
    mainColor_ = color;
    PaintSwatch(SColSfondo2, color);
    RBcol->setChecked(true);
    PresetChanged();
}

void TFnewTab::BColore2Click() {
    std::uint32_t color = secondColor_;
    if (!ChooseColor(color, this)) return;
    secondColor_ = color;
    PaintSwatch(SColSfondo1, color);
    PresetChanged();
}

// Cancelling keeps the earlier image but still selects "image". The explicit PresetChanged is
// needed when RBimg was checked already, as no toggle is signalled then.
void TFnewTab::BVisImmagineClick() {
    if (TOKWoggetto* chosen = ChooseImage(image_.Get(), this)) image_.Set(chosen);
    RBimg->setChecked(true);
    PresetChanged();
}

// With no open hypertext the dialog stays open. With 5 rows and 2 columns the table is built 5 x
// 2, whatever the 3 x 3 sample shows.
void TFnewTab::BOkClick() {
    TOKWset* document = DialogHost().MainHypertext();
    if (!document) return;
    TNewTableLook look = Look();
    const int preset = Preset();
    // Only a preset that paints cells needs the image in the document.
    if (RBimg->isChecked() && image_.Get() && preset >= 1) look.ImageIndex = image_.Keep();
    ResultTable = BuildTable(*document, Erighe->Value(), Ecolonne->Value(), preset, look);
    accept();
}

}  // namespace tavora
