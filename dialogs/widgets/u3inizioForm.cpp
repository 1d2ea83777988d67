/*
 * Edits the action, encoding and extra HTML of a form start marker. The constructor builds one
 * sheet per action, and the two program sheets share one layout. Shown() reads Marker to pick and
 * fill a sheet, so the opener sets Marker before showing the window. BOkClick() goes the other
 * way: the sheet on top decides the method written into the marker's record, and the HTML tab is
 * stored whatever the method is. Nothing is written to the marker before OK.
 */
#include "dialogs/widgets/u3inizioForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace fr = rec::form;

// The limit counts characters typed into the box, not bytes in the document's code page.
// BOkClick() therefore still calls FormTextsFit() before it stores anything.
constexpr int TextLimit = 79;

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(TextLimit);
    return edit;
}

QLabel* Note(QWidget* parent, const char* text) {
    auto* label = new QLabel(FromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

// The tab widget takes the sheet over when it is added. The returned pointer is kept by the
// caller, because Shown() and BOkClick() tell the actions apart by comparing sheet pointers, not
// tab positions.
QWidget* Sheet(QTabWidget* tabs, const char* name, const char* caption) {
    auto* sheet = new QWidget(tabs);
    sheet->setObjectName(name);
    tabs->addTab(sheet, FromUtf8(caption));
    return sheet;
}

}  // namespace

TFinizioForm::TFinizioForm(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "FinizioForm") {
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    auto* properties = new QWidget(Tabs);
    properties->setObjectName("TSproprieta");
    auto* props = new QVBoxLayout(properties);
    props->addWidget(Note(properties,
                          "Choose the action for the marker (you can insert more than one marker per page: this is "
                          "needed if you want to insert more than one form on same page; If you have only a form (even "
                          "with more form elements) you need one form start marker only: form buttons will send data "
                          "from marker to page end):"));
    ActionTabs = new QTabWidget(properties);
    ActionTabs->setObjectName("ActionTabs");
    props->addWidget(ActionTabs, 1);

    TSmail = Sheet(ActionTabs, "TSmail", "Send by e-mail");
    Email = Edit(TSmail, "Email");
    auto* mail = new QFormLayout(TSmail);
    mail->addRow(QStringLiteral("E-mail address:"), Email);

    // The three control pointers are taken by reference so that one layout fills either the POST
    // members or the GET members. The sheets keep separate boxes, so text typed on one does not
    // appear on the other.
    const auto programSheet = [](QWidget* sheet, QLineEdit*& path, QCheckBox*& flag, QLineEdit*& value,
                                 const char* pathName, const char* flagName, const char* valueName) {
        path = Edit(sheet, pathName);
        flag = new QCheckBox(QStringLiteral("ENCTYPE"), sheet);
        flag->setObjectName(flagName);
        value = Edit(sheet, valueName);
        auto* form = new QFormLayout(sheet);
        form->addRow(QStringLiteral("Program path and name (on server):"), path);
        form->addRow(flag, value);
    };
    TSpost = Sheet(ActionTabs, "TSpost", "Start a program, with \"Post\" method");
    programSheet(TSpost, Eazione, CBputEncType, Eenctype, "Eazione", "CBputEncType", "Eenctype");
    TSget = Sheet(ActionTabs, "TSget", "Start a program, with \"Get\" method");
    programSheet(TSget, EazioneG, CBputEncTypeG, EencTypeG, "EazioneG", "CBputEncTypeG", "EencTypeG");

    TSautopass = Sheet(ActionTabs, "TSautopass", "Jump to page");
    (new QVBoxLayout(TSautopass))
        ->addWidget(Note(TSautopass,
                         "With this kind of form, when you press a button you will jump to page defined in the button. "
                         "Is a way to set a page jump."));

    TSsave = Sheet(ActionTabs, "TSsave", "Save to file");
    auto* save = new QFormLayout(TSsave);
    save->addRow(Note(TSsave,
                      "If you select this option the form content will be saved to a file. A dialog window will ask "
                      "the file name to the user. This option is available on CD/ebook only."));
    Esave = Edit(TSsave, "Esave");
    save->addRow(QStringLiteral("Remark for user:"), Esave);

    Tabs->addTab(properties, QStringLiteral("Properties"));
    CodePanel = AddFormHtmlTab(
        Tabs, measurer, "You can insert HTML parameters. They will be inserted in <FORM> tag, without any check.",
        "*.mod_txt;");
    layout->addWidget(Tabs, 1);

    // PropOkCancel() creates both buttons and sets BOk and BCancel, so the connections have to
    // come after it.
    layout->addLayout(PropOkCancel(this, BOk, BCancel));
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
    RestoreFormPlace(*this, "FinizioForm");
}

TFinizioForm::~TFinizioForm() = default;

void TFinizioForm::Shown() {
    // "Save to file" is offered only to a marker that already saves.
    ActionTabs->setTabVisible(ActionTabs->indexOf(TSsave), false);
    Tabs->setCurrentIndex(0);
    if (!Marker) {
        setWindowTitle(QStringLiteral("Insert form start marker"));
        ActionTabs->setCurrentWidget(TSmail);
        CodePanel->LoadFromStream(nullptr);
        return;
    }
    setWindowTitle(QStringLiteral("Form start marker properties"));
    // The form fields are read from a marker of kind inizioForm alone. With another kind the
    // method returns here and the sheets stay as they were.
    if (Marker->Kind() != inizioForm) return;
    CodePanel->LoadFromStream(Marker->SecondBlock());
    const TObjectRecord& r = Marker->Rec();
    const std::string action = Marker->FormAction();
    // Fills the boxes of the sheet that matches the stored method. The encoding text is shown even
    // when its box is unchecked, because text and flag are stored separately.
    const auto program = [&](QWidget* sheet, QLineEdit* path, QCheckBox* flag, QLineEdit* value) {
        ActionTabs->setCurrentWidget(sheet);
        SetFormText(*path, action);
        SetFormText(*value, Marker->FormEncoding());
        flag->setChecked(r.Get<fr::HasEncoding>() != 0);
    };
    switch (r.Get<fr::Method>()) {
        case status::form::Get: program(TSget, EazioneG, CBputEncTypeG, EencTypeG); break;
        case status::form::Post: program(TSpost, Eazione, CBputEncType, Eenctype); break;
        case status::form::NoAction: ActionTabs->setCurrentWidget(TSautopass); break;
        case status::form::Mail:
            ActionTabs->setCurrentWidget(TSmail);
            SetFormText(*Email, action);
            break;
        case status::form::Save:
            // The tab was hidden at the top of this method, so it has to be made visible again
            // before it is selected.
            ActionTabs->setTabVisible(ActionTabs->indexOf(TSsave), true);
            ActionTabs->setCurrentWidget(TSsave);
            SetFormText(*Esave, action);
            break;
        default: break;
    }
}

// Stores the window in the marker. The texts are checked first, so a refusal leaves the window
// open with no new marker made and an existing one untouched.
void TFinizioForm::BOkClick() {
    if (!FormTextsFit(*this)) return;
    QWidget* active = ActionTabs->currentWidget();
    // Has to be noted before Marker is assigned on the next line. Afterwards a new marker could
    // not be told from an existing one, and the refresh at the end would run for both.
    const bool existed = Marker != nullptr;
    if (!Marker) Marker = NewFormObject(inizioForm);
    TObjectRecord& r = Marker->Rec();
    // Shared by GET and POST, which differ in the method value and in the boxes read. The encoding
    // text is stored even when the flag is 0.
    const auto program = [&](std::uint8_t method, QLineEdit* path, QCheckBox* flag, QLineEdit* value) {
        r.Set<fr::Method>(method);
        Marker->SetFormValues(FormText(*path), FormText(*value));
        r.Set<fr::HasEncoding>(flag->isChecked() ? 1 : 0);
    };
    if (active == TSmail) {
        r.Set<fr::Method>(status::form::Mail);
        // SetFormValues() takes the action and the encoding together. The mail and save sheets
        // have no encoding box, so the marker's own encoding is passed back to keep it.
        Marker->SetFormValues(FormText(*Email), Marker->FormEncoding());
    } else if (active == TSsave) {
        r.Set<fr::Method>(status::form::Save);
        Marker->SetFormValues(FormText(*Esave), Marker->FormEncoding());
    } else if (active == TSget) {
        program(status::form::Get, EazioneG, CBputEncTypeG, EencTypeG);
    } else if (active == TSpost) {
        program(status::form::Post, Eazione, CBputEncType, Eenctype);
    } else if (active == TSautopass) {
        r.Set<fr::Method>(status::form::NoAction);
        // A page jump has neither a destination nor an encoding here. Both texts and the flag are
        // emptied, so values from an earlier method do not stay in the record.
        Marker->SetFormValues("", "");
        r.Set<fr::HasEncoding>(0);
    }
    StoreFormHtml(*CodePanel, *Marker);
    // A new marker is skipped because the opener has yet to insert it, so there is nothing on a
    // page to redraw.
    if (existed) RefreshFormVisual(*Marker, false);
    accept();
}

}  // namespace tavora
