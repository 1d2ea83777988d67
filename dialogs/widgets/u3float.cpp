/*
 * Edits an independent frame, written as an IFRAME, or makes a new one. Shown fills the controls
 * from FloatObject's record, or with defaults when there is no object, and BOkClick checks them
 * and writes them back, so Cancel leaves the object as it was. The target page is not held in a
 * field of its own: PagePreview carries it, browsing and Back change it there, and OK stores
 * whatever page the preview then shows. OwnPage is the page the frame may not show, and
 * MarginColor holds the colour between the picker and the record.
 */
#include "dialogs/widgets/u3float.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWstatus.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uMsgDir.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Record fields of a floating frame besides those the form fields share.
constexpr std::size_t ScrollingOffset = 97, MarginHeightOffset = 98, MarginWidthOffset = 99, MarginColorOffset = 100,
                      OwnPageOffset = 104;

// False for a null set, for an index without a page and for a page marked free. It is asked before
// a stored or guessed index reaches the preview.
bool LivePage(TOKWset* set, std::int32_t index) {
    TOKWoggetto* page = set ? set->GetObjectAt(testoHtml, index) : nullptr;
    return page && !page->IsFree();
}

}  // namespace

TFFloat::TFFloat(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "FFloat") {
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    TSfloat = new QWidget(Tabs);
    TSfloat->setObjectName("TSfloat");
    auto* grid = new QGridLayout(TSfloat);
    auto* top = new QHBoxLayout;
    BscegliPag = new QPushButton(QStringLiteral("browse page..."), TSfloat);
    BscegliPag->setObjectName("BscegliPag");
    // In a dialog a push button is otherwise auto-default and could take the Enter key meant for
    // OK.
    BscegliPag->setAutoDefault(false);
    BBack = new QToolButton(TSfloat);
    BBack->setObjectName("BBack");
    BBack->setText(QStringLiteral("<"));
    BBack->setToolTip(QStringLiteral("Back"));
    top->addWidget(BscegliPag);
    top->addWidget(BBack);
    top->addStretch(1);
    grid->addLayout(top, 0, 0, 1, 2);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Size (X,Y):"), TSfloat), 0, 0);
    // The limits are those of a signed 16-bit number, the type BOkClick casts the sizes to, so the
    // cast loses nothing.
    EditX = PropSpinBox(TSfloat, "EditX", -32768, 32767, 70);
    EditY = PropSpinBox(TSfloat, "EditY", -32768, 32767, 70);
    CBpercent = PropCheck(TSfloat, "CBpercent", "Percent");
    fields->addWidget(EditX, 0, 1);
    fields->addWidget(EditY, 0, 2);
    fields->addWidget(CBpercent, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Margins:"), TSfloat), 1, 0);
    // Each margin is stored in one byte of the record, and 0 to 100 fits there.
    EditMH = PropSpinBox(TSfloat, "EditMH", 0, 100, 2);
    EditMW = PropSpinBox(TSfloat, "EditMW", 0, 100, 2);
    fields->addWidget(EditMH, 1, 1);
    fields->addWidget(EditMW, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Margin color:"), TSfloat), 2, 0);
    BBorderCol = new QPushButton(TSfloat);
    BBorderCol->setObjectName("BBorderCol");
    BBorderCol->setToolTip(QStringLiteral("Text color (2.0)"));
    BBorderCol->setAutoDefault(false);
    BBorderCol->setFixedSize(40, 22);
    fields->addWidget(BBorderCol, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("Name:"), TSfloat), 3, 0);
    Ename = new QLineEdit(TSfloat);
    Ename->setObjectName("Ename");
    fields->addWidget(Ename, 3, 1, 1, 3);
    CBuseframeset = PropCheck(TSfloat, "CBuseframeset", "show frames");
    CBscroll = PropCheck(TSfloat, "CBscroll", "Scrolling");
    fields->addWidget(CBuseframeset, 4, 1, 1, 2);
    fields->addWidget(CBscroll, 5, 1, 1, 2);
    fields->setRowStretch(6, 1);
    grid->addLayout(fields, 1, 0);
    PagePreview = new TOKWCustomFrameSet(TSfloat, measurer);
    PagePreview->setObjectName("PagePreview");
    PagePreview->SetLinkedOKWset(DialogHost().MainHypertext());
    PagePreview->SetReadOnly(true);
    // A preview: the page it shows takes no focus from the name field, so a
    // name typed at once goes there and Enter reaches Ok.
    PagePreview->NoFocus = true;
    PagePreview->SetSaveOnExit(false);
    PagePreview->SetAutoJump(true);
    PagePreview->SetShowNested(false);
    PagePreview->setMinimumSize(320, 240);
    grid->addWidget(PagePreview, 1, 1);
    grid->setColumnStretch(1, 1);
    Tabs->addTab(TSfloat, QStringLiteral("Parameters:"));
    TShtml = AddCodeTab(Tabs, measurer, "Html", CodePanel);
    layout->addWidget(Tabs, 1);
    layout->addLayout(PropOkCancel(this, BOk, BCancel));

    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BscegliPag, &QPushButton::clicked, this, [this] { BscegliPagClick(); });
    connect(BBack, &QToolButton::clicked, this, [this] { BBackClick(); });
    connect(BBorderCol, &QPushButton::clicked, this, [this] { BBorderColClick(); });
    connect(CBpercent, &QCheckBox::clicked, this, [this] { CBpercentClick(); });
    connect(CBscroll, &QCheckBox::clicked, this, [this] { CBpercentClick(); });
    // clicked, unlike toggled, is not sent when the code sets the box. That is why Shown calls
    // SetShowNested itself after setChecked.
    connect(CBuseframeset, &QCheckBox::clicked, this, [this] { CBuseframesetClick(); });

    CodePanel->SetCaptionText(
        "You can insert HTML parameters. They will be inserted in <IFRAME> tag, without any check.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());
    CodePanel->Confirm = true;
    CodePanel->SetMask("*.flo_txt;");
    CodePanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    resize(760, 520);
    // Comes after resize, so that a restored place wins over the default size of 760 by 520.
    RestoreFormPlace(*this, "FFloat");
}

// The preview is emptied while the dialog and its other widgets still exist, before Qt starts
// deleting the children.
TFFloat::~TFFloat() { PagePreview->Clear(); }

void TFFloat::ShowColor() {
    // Red is in the lowest byte and blue in the third: 0xFF8040 gives red 64, green 128 and blue
    // 255.
    const int r = MarginColor & 0xFF, g = (MarginColor >> 8) & 0xFF, b = (MarginColor >> 16) & 0xFF;
    BBorderCol->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);").arg(r).arg(g).arg(b));
}

void TFFloat::Shown() {
    Tabs->setCurrentWidget(TSfloat);
    TOKWset* set = DialogHost().MainHypertext();
    if (FloatObject && FloatObject->Kind() == inputStat) {
        setWindowTitle(QStringLiteral("Independent frame properties"));
        const TObjectRecord& r = FloatObject->Rec();
        Ename->setText(ShownText(DialogHost().MainHypertext(), r.GetStr<rec::field::Name>()));
        CBpercent->setChecked(r.Get<rec::field::FrameInPercent>() != 0);
        CBuseframeset->setChecked(r.Get<rec::field::FrameShowFrameset>() != 0);
        // The preview gets its frame mode before a page is put in it.
        PagePreview->SetShowNested(CBuseframeset->isChecked());
        EditX->setValue(r.Get<rec::field::FrameWidth>());
        EditY->setValue(r.Get<rec::field::FrameHeight>());
        // This and the other fields read by offset use the same constants as BOkClick; a changed
        // offset must hold for both directions and for frames already stored.
        EditMH->setValue(r.Byte(MarginHeightOffset));
        EditMW->setValue(r.Byte(MarginWidthOffset));
        CBscroll->setChecked(r.Byte(ScrollingOffset) != 0);
        MarginColor = r.At<std::uint32_t>(MarginColorOffset);
        // A negative OwnPage means the opener gave none, so the one saved with the frame is used.
        // A value from the opener is kept.
        if (OwnPage < 0) OwnPage = r.At<std::int32_t>(OwnPageOffset);
        const std::int32_t page = r.Get<rec::field::FramePage>();
        // If the target page has been deleted since, the preview is not moved to it.
        if (LivePage(set, page)) PagePreview->SetMainPageNumber(page);
        // The second block holds the extra HTML parameters typed on the other tab.
        CodePanel->LoadFromStream(FloatObject->SecondBlock());
    } else {
        setWindowTitle(QStringLiteral("Insert independent frame"));
        if (OwnPage < 0) OwnPage = 0;
        CBpercent->setChecked(true);
        CBuseframeset->setChecked(false);
        PagePreview->SetShowNested(false);
        // The first page the frame may show; the preview never makes one.
        std::int32_t first = OwnPage == 0 ? 1 : 0;
        if (!LivePage(set, first)) {
            first = -1;
            for (std::int32_t i = 0; set && i < set->Count(testoHtml); ++i)
                if (i != OwnPage && LivePage(set, i)) {
                    first = i;
                    break;
                }
        }
        // When no other page is live, first stays -1 and the preview gets no page.
        if (first >= 0) PagePreview->SetMainPageNumber(first);
        CodePanel->LoadFromStream(nullptr);
    }
    ShowColor();
    Ename->setFocus();
}

void TFFloat::BscegliPagClick() {
    TOKWset* set = DialogHost().MainHypertext();
    TFCollega dialog(this);
    dialog.Mode = TCollegaMode::ChoosePage;
    dialog.OnLink = nullptr;
    // The chooser starts at the page stored in the frame, not at the one the preview may have
    // moved to; for a new frame there is no start object.
    dialog.StartObject =
        FloatObject && set ? set->GetObjectAt(testoHtml, FloatObject->Rec().Get<rec::field::FramePage>()) : nullptr;
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ChosenObject) return;
    // Only a page can fill a frame, so any other kind of object is ignored. The choice goes to the
    // preview alone and reaches the record with OK.
    if (dialog.ChosenObject->Kind() == testoHtml) PagePreview->SetMainPageNumber(dialog.ChosenObject->Index());
}

void TFFloat::BBackClick() { PagePreview->ShowPreviousPage(); }

void TFFloat::BBorderColClick() {
    // The picker works on a copy, so cancelling it leaves MarginColor as it was.
    std::uint32_t color = MarginColor;
    if (!ChooseColor(color, this)) return;
    MarginColor = color;
    ShowColor();
}

void TFFloat::CBpercentClick() {
    // Sizes are cut only when percent is on: a width of 640 becomes 100. Turning it off again does
    // not bring 640 back.
    if (!CBpercent->isChecked()) return;
    if (EditX->value() > 100) EditX->setValue(100);
    if (EditY->value() > 100) EditY->setValue(100);
}

void TFFloat::CBuseframesetClick() { PagePreview->SetShowNested(CBuseframeset->isChecked()); }

void TFFloat::BOkClick() {
    const std::int32_t page = PagePreview->MainPageNumber();
    // A page shown inside itself would nest without end. This test and the name test come before
    // anything is created or changed, so a refusal leaves the frame untouched and the dialog open.
    if (page == OwnPage) {
        ShowWarning("Can't insert page in self.");
        return;
    }
    // A name the hypertext cannot hold stops the confirmation, named.
    std::string name;
    if (!AcceptFieldText(DialogHost().MainHypertext(), Ename->text(), "Name", name)) {
        Ename->setFocus();
        return;
    }
    // An existing frame is backed up before the first write to it, so the backup holds its old
    // values; a new one has no earlier state.
    if (!FloatObject)
        FloatObject = NewFormObject(inputStat);
    else
        BackupFormVisual(*FloatObject);
    StoreFormHtml(*CodePanel, *FloatObject);
    TObjectRecord& r = FloatObject->Rec();
    FloatObject->SetStatus(status::field::Floating);
    r.Set<rec::field::FrameInPercent>(CBpercent->isChecked() ? 1 : 0);
    r.Set<rec::field::FrameWidth>(static_cast<std::int16_t>(EditX->value()));
    r.Set<rec::field::FrameHeight>(static_cast<std::int16_t>(EditY->value()));
    r.Set<rec::field::FrameFollowLinks>(0);
    r.SetStr<rec::field::Name>(name);
    r.SetByte(MarginHeightOffset, static_cast<std::uint8_t>(EditMH->value()));
    r.SetByte(MarginWidthOffset, static_cast<std::uint8_t>(EditMW->value()));
    r.Set<rec::field::FramePage>(page);
    r.SetByte(ScrollingOffset, CBscroll->isChecked() ? 1 : 0);
    // Saved with the frame so that Shown can find it at a later edit when the opener gives no
    // page.
    r.SetAt<std::int32_t>(OwnPageOffset, OwnPage);
    r.SetAt<std::uint32_t>(MarginColorOffset, MarginColor);
    r.Set<rec::field::FrameShowFrameset>(CBuseframeset->isChecked() ? 1 : 0);
    // Clears the 60 bytes from 117 to 176; 177 is the end and is not touched. The fields written
    // by offset above finish at byte 107, so they survive, but a field placed in this range would
    // be wiped at each OK.
    std::memset(r.data() + 117, 0, 177 - 117);
    // The cast gives null when the object has no visual of this type, and the refresh is skipped.
    // Otherwise the visual must reread the record before it is laid out, as the size may have
    // changed.
    if (auto* visual = dynamic_cast<TZadVisual*>(FloatObject->Visual())) {
        visual->RefreshFromObject();
        visual->Relayout(true);
    }
    accept();
}

}  // namespace tavora
