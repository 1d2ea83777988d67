/*
 * Edits the record of one server-filled form element through a row of tabs, one for each kind of
 * element. Each showing runs FormShow, which reads Element: null sets the window up for a new
 * element, otherwise the record picks the tab, fills its fields and the tabs are locked. BOkClick
 * goes the other way, taking the kind from the current tab and writing the fields back, and
 * creates the element first when there is none. Element therefore has to be set before the window
 * is shown, and after OK it holds the result.
 */
#include "dialogs/widgets/u3moduliDF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "foundation/controls/KeptDialog.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace dr = rec::dyn;

// Zero-based row of the samples' "Second line (selected)". Both sample controls are put back to
// it, so their highlight keeps matching that caption.
constexpr int SampleSelected = 1;

QWidget* Sheet(QTabWidget* tabs, const char* name, const char* caption) {
    auto* sheet = new QWidget(tabs);
    sheet->setObjectName(name);
    tabs->addTab(sheet, FromUtf8(caption));
    return sheet;
}

QLabel* Note(QWidget* parent, const char* text) {
    auto* label = new QLabel(FromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TFdin::TFdin(QWidget* parent, ITextMeasurer* measurer) : QDialog(parent) {
    setObjectName("Fdin");
    auto* layout = new QVBoxLayout(this);
    MainTabs = new QTabWidget(this);
    MainTabs->setObjectName("MainTabs");
    auto* select = new QWidget(MainTabs);
    select->setObjectName("TSelementi");
    auto* selectLayout = new QVBoxLayout(select);
    Tabs = new QTabWidget(select);
    Tabs->setObjectName("Tabs");
    Tabs->setTabPosition(QTabWidget::South);

    TScasella = Sheet(Tabs, "TScasella", "Box");
    TSbox = Sheet(Tabs, "TSbox", "Text box");
    Erows = ByteSpin(TSbox, "Erows", 20);
    Ecols = ByteSpin(TSbox, "Ecols", 40);
    auto* box = new QFormLayout(TSbox);
    box->addRow(QStringLiteral("Rows:"), Erows);
    box->addRow(QStringLiteral("Columns:"), Ecols);
    box->addRow(Note(TSbox, "A text box will show, filled with source."));

    TSlista = Sheet(Tabs, "TSlista", "List");
    ElistRows = ByteSpin(TSlista, "ElistRows", 10);
    ElistTotRows = ByteSpin(TSlista, "ElistTotRows", 10);
    CBmulti = new QCheckBox(QStringLiteral("Enable multi select"), TSlista);
    CBmulti->setObjectName("CBmulti");
    SampleList = new QListWidget(TSlista);
    SampleList->setObjectName("SampleList");
    SampleList->addItems({QStringLiteral("First line"), QStringLiteral("Second line (selected)"),
                          QStringLiteral("Third line"), QStringLiteral("Fourth line")});
    SampleList->setMaximumHeight(90);
    auto* list = new QFormLayout(TSlista);
    list->addRow(QStringLiteral("Shown rows:"), ElistRows);
    list->addRow(QStringLiteral("Total rows:"), ElistTotRows);
    list->addRow(CBmulti);
    list->addRow(
        Note(TSlista, "A listbox will show, filled with source.It should contains an ASCII text like follows:"));
    list->addRow(SampleList);

    TScombo = Sheet(Tabs, "TScombo", "Combo box");
    EcomboTotRows = ByteSpin(TScombo, "EcomboTotRows", 6);
    SampleCombo = new QComboBox(TScombo);
    SampleCombo->setObjectName("SampleCombo");
    SampleCombo->addItems({QStringLiteral("First line"), QStringLiteral("Second line (selected)"),
                           QStringLiteral("Third line"), QStringLiteral("Fourth line")});
    SampleCombo->setCurrentIndex(SampleSelected);
    auto* combo = new QFormLayout(TScombo);
    combo->addRow(QStringLiteral("Total rows:"), EcomboTotRows);
    combo->addRow(
        Note(TScombo, "A combo box will show, filled with source.It should contains an ASCII text like follows:"));
    combo->addRow(SampleCombo);

    TSlistaViva = Sheet(Tabs, "TSlistaViva", "Live list");
    Eremarks = ByteSpin(TSlistaViva, "Eremarks", 1);
    Espacing = ByteSpin(TSlistaViva, "Espacing", 1);
    auto* live = new QFormLayout(TSlistaViva);
    live->addRow(QStringLiteral("Remarks row:"), Eremarks);
    live->addRow(QStringLiteral("Rows spacing:"), Espacing);
    live->addRow(Note(TSlistaViva, "First title\nits remark\nSecond title\nits remark"));

    TSlibero = Sheet(Tabs, "TSlibero", "Free output");
    (new QVBoxLayout(TSlibero))->addWidget(Note(TSlibero, "Selected source will be shown directly."));
    TSinvisibile = Sheet(Tabs, "TSinvisibile", "Invisible");
    TSradio = Sheet(Tabs, "TSradio", "Radio button");
    TScheck = Sheet(Tabs, "TScheck", "Check box");
    TSnonSupp = Sheet(Tabs, "TSnonSupp", "Not supported");
    // Ewidth only displays the width of an old edit box. It is made read-only below, and BOkClick
    // does not write it back.
    Ewidth = ByteSpin(TSnonSupp, "Ewidth", 0);
    auto* unsupported = new QFormLayout(TSnonSupp);
    unsupported->addRow(Note(TSnonSupp, "Not supported"));
    unsupported->addRow(QStringLiteral("Box width:"), Ewidth);
    Ewidth->setReadOnly(true);
    // These sheets are hidden, not removed: FormShow still makes TSnonSupp the current one for
    // elements that the visible tabs cannot express, and indexOf must go on finding it.
    for (QWidget* hidden : {TScasella, TSinvisibile, TSradio, TScheck, TSnonSupp})
        Tabs->setTabVisible(Tabs->indexOf(hidden), false);

    selectLayout->addWidget(Tabs, 1);
    auto* common = new QFormLayout;
    Ename = new QLineEdit(select);
    Ename->setObjectName("Ename");
    // The limit counts typed characters, not the bytes they take once converted. That is why
    // BOkClick still runs FormTextsFit before it stores anything.
    Ename->setMaxLength(79);
    EFile = new QLineEdit(select);
    EFile->setObjectName("EFile");
    EFile->setMaxLength(127);
    common->addRow(QStringLiteral("Identifier (for script/cgi):"), Ename);
    common->addRow(QStringLiteral("Name of file to read from server:"), EFile);
    selectLayout->addLayout(common);
    MainTabs->addTab(select, QStringLiteral("Select a form element:"));

    CodePanel = AddFormHtmlTab(
        MainTabs, measurer,
        "You can insert HTML parameters. They will be inserted in <INPUT> (or other) tag, without any check.",
        "*.mod_txt;");
    layout->addWidget(MainTabs, 1);

    // The samples only show what the server's file looks like.
    connect(SampleList, &QListWidget::itemClicked, this, [this] { SampleList->setCurrentRow(SampleSelected); });
    // The activated signal comes from the user's choice only, so setting the index here does not
    // call this handler again.
    connect(SampleCombo, &QComboBox::activated, this, [this] { SampleCombo->setCurrentIndex(SampleSelected); });

    layout->addLayout(PropOkCancel(this, BOk, BCancel));
    // OK is not wired to accept: BOkClick closes the window itself as its last step, and a text
    // that does not fit leaves it open with the input intact.
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 460);
    // Comes after the default resize, so that a remembered place can override that size. The
    // destructor stores under the same name, and the two must stay equal.
    RestoreFormPlace(*this, "Fdin");
}

// Stored on destruction rather than on closing, so a window shown several times saves its place
// once, at the end.
TFdin::~TFdin() { StoreFormPlace(*this, "Fdin"); }

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Loading the fields again then would throw away what the user has typed, so only shows
// made by the program reach FormShow.
void TFdin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// Brings the controls in line with Element. The tabs are unlocked first because an earlier showing
// may have left them locked, and they are locked again only after the element's own tab has been
// chosen.
void TFdin::FormShow() {
    SampleList->setCurrentRow(SampleSelected);
    MainTabs->setCurrentIndex(0);
    SetTabsLocked(*Tabs, false);
    if (!Element) {
        setWindowTitle(QStringLiteral("Insert server side form elements"));
        // A new element starts on the list. The null stream gives the HTML panel no parameters to
        // show, while the spins keep the values they already hold, at first those from the
        // constructor.
        Tabs->setCurrentWidget(TSlista);
        CodePanel->LoadFromStream(nullptr);
        return;
    }
    setWindowTitle(QStringLiteral("Server side form elements properties"));
    // Only a record of this kind has the fields read below. An element of another kind leaves the
    // controls untouched, yet its tabs are still locked.
    if (Element->Kind() == inputDin) {
        const TObjectRecord& r = Element->Rec();
        CodePanel->LoadFromStream(Element->SecondBlock());
        SetFormText(*Ename, r.GetStr<dr::Name>());
        SetFormText(*EFile, r.GetStr<dr::ServerFile>());
        switch (r.Get<dr::Element>()) {
            // The plain box has no visible tab here, so it is shown on "Not supported". Its width
            // sits in the ShownRows field, the same one that holds the number of shown rows for a
            // list.
            case status::dyn::Edit:
                Tabs->setCurrentWidget(TSnonSupp);
                Ewidth->SetValue(r.Get<dr::ShownRows>());
                break;
            case status::dyn::Memo:
                Tabs->setCurrentWidget(TSbox);
                Ecols->SetValue(r.Get<dr::Columns>());
                Erows->SetValue(r.Get<dr::Rows>());
                break;
            case status::dyn::List:
                Tabs->setCurrentWidget(TSlista);
                ElistRows->SetValue(r.Get<dr::ShownRows>());
                ElistTotRows->SetValue(r.Get<dr::Rows>());
                CBmulti->setChecked(r.Get<dr::Multiple>() != 0);
                break;
            case status::dyn::Combo:
                Tabs->setCurrentWidget(TScombo);
                EcomboTotRows->SetValue(r.Get<dr::Rows>());
                break;
            case status::dyn::LiveList:
                Tabs->setCurrentWidget(TSlistaViva);
                Espacing->SetValue(r.Get<dr::RowSpacing>());
                Eremarks->SetValue(r.Get<dr::RemarkRows>());
                break;
            case status::dyn::ServerHtml: Tabs->setCurrentWidget(TSlibero); break;
            // An element value unknown to this window also lands on "Not supported", where OK
            // changes the name, file and HTML but not the kind.
            default: Tabs->setCurrentWidget(TSnonSupp); break;
        }
    }
    // An existing element keeps its kind.
    SetTabsLocked(*Tabs, true);
}

// Writes the current tab into the record. The check comes before anything is created or backed up,
// so a refused OK leaves no trace; the backup of an existing element must in turn precede the
// first change to its record.
void TFdin::BOkClick() {
    if (!FormTextsFit(*this)) return;
    // Taken before Element is filled in below. Afterwards the pointer is set in both cases and
    // could no longer tell RefreshFormVisual whether the element is new.
    const bool existed = Element != nullptr;
    if (!Element)
        Element = NewFormObject(inputDin);
    else
        BackupFormVisual(*Element);
    TObjectRecord& r = Element->Rec();
    QWidget* active = Tabs->currentWidget();
    if (active == TScasella) {
        r.Set<dr::Element>(status::dyn::Edit);
    } else if (active == TSbox) {
        r.Set<dr::Element>(status::dyn::Memo);
        r.Set<dr::Columns>(ByteValue(*Ecols));
        r.Set<dr::Rows>(ByteValue(*Erows));
    } else if (active == TSlista) {
        r.Set<dr::Element>(status::dyn::List);
        r.Set<dr::Multiple>(CBmulti->isChecked() ? 1 : 0);
        r.Set<dr::ShownRows>(ByteValue(*ElistRows));
    } else if (active == TScombo) {
        r.Set<dr::Element>(status::dyn::Combo);
        // A drop-down list holds a single choice and its tab has no box for this, so the flag is
        // written as zero.
        r.Set<dr::Multiple>(0);
    } else if (active == TSlistaViva) {
        r.Set<dr::Element>(status::dyn::LiveList);
        r.Set<dr::RowSpacing>(ByteValue(*Espacing));
        r.Set<dr::RemarkRows>(ByteValue(*Eremarks));
    } else if (active == TSlibero) {
        r.Set<dr::Element>(status::dyn::ServerHtml);
    }  // on "Not supported" the element stays what it was
    StoreFormHtml(*CodePanel, *Element);
    // The file and the name lie outside the tabs, so they are stored for every kind, "Not
    // supported" included.
    r.SetStr<dr::ServerFile>(AttributeText(FormText(*EFile)));
    r.SetStr<dr::Name>(AttributeText(FormText(*Ename)));
    r.Set<dr::Reserved>(0);
    // Has to follow the last write to the record and the HTML block, so that the refresh sees the
    // finished element.
    RefreshFormVisual(*Element, existed);
    accept();
}

}  // namespace tavora
