/*
 * Edits the HTML export options held by a converter, in a dialog with a single tab. The converter
 * is the working copy: FillControls reads its fields into the controls, and Ok writes the controls
 * back and has the converter store them. Switching between the global place and the open hypertext
 * records the choice, reloads the converter and fills the controls again. While the dialog is
 * being shown, filling_ keeps the first setting of the place buttons from counting as such a
 * switch.
 */
#include "convert/widgets/u3opzExpF.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uDocText.h"
#include "foundation/u3Const.h"
#include "foundation/uRegOptions.h"
#include "foundation/controls/uDialogControls.h"
#include "platform/TextBytes.h"

namespace tavora {

TFopzExp::TFopzExp(QWidget* parent, TOKWtoHtml& converter, TOKWset* set)
    : TKeptDialog(parent, "FopzExp"), converter_(converter), set_(set) {
    setWindowTitle("Options");
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget;
    page->setObjectName("TSEsport");
    tabs->addTab(page, "HTML export");

    RBsetGlobal = new QRadioButton("global", page);
    RBsetGlobal->setObjectName("RBsetGlobal");
    RBsetCurrent = new QRadioButton("current OKW file", page);
    RBsetCurrent->setObjectName("RBsetCurrent");
    RBsetCurrent->setEnabled(set_ != nullptr);
    CBdir = PropCheck(page, "CBdir", "Images in a different dir");
    CBnomi = PropCheck(page, "CBnomi", "use original names");
    CBhtm = PropCheck(page, "CBhtm", "file html / no auto");
    // The box is display only. FillControls puts ExpOrigHtml into it and Ok reads the same state
    // back, so the option passes through a confirmation unchanged.
    CBhtm->setEnabled(false);
    CBmeta = PropCheck(page, "CBmeta", "Meta title");
    CBkey = PropCheck(page, "CBkey", "Meta keywords");
    CBExpCompatibleOB = PropCheck(page, "CBExpCompatibleOB", "Compatible with NS2, NS3, IE2");
    CBaltExp = PropCheck(page, "CBaltExp", "autom. generation of map area's \"alt\"");
    auto* extensions = new QGroupBox("Extension for pages:", page);
    extensions->setObjectName("RGext");
    RGext = new QButtonGroup(this);
    auto* extLayout = new QVBoxLayout(extensions);
    for (std::size_t i = 0; i < PageExtensions.size(); ++i) {
        auto* item = new QRadioButton(
            FromUtf8(std::string_view(PageExtensions[i].data(), std::size_t(PageExtensions[i].size()))), extensions);
        // The button id is the index in PageExtensions and also the value of ExpTipoExt, so
        // reordering that table changes what an already stored number selects.
        RGext->addButton(item, static_cast<int>(i));
        extLayout->addWidget(item);
    }
    Eimages = new QLineEdit("images", page);
    Eimages->setObjectName("Eimages");
    Edomain = new QLineEdit(page);
    Edomain->setObjectName("Edomain");
    auto* domainLabel = new QLabel("Domain:", page);
    domainLabel->setObjectName("LabelDomain");
    domainLabel->setBuddy(Edomain);

    auto* places = new QHBoxLayout;
    places->addWidget(RBsetGlobal);
    places->addWidget(RBsetCurrent);
    places->addStretch(1);
    auto* checks = new QVBoxLayout;
    for (QCheckBox* box : {CBdir, CBnomi, CBhtm, CBmeta, CBkey, CBExpCompatibleOB, CBaltExp}) checks->addWidget(box);
    checks->addWidget(Eimages);
    checks->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(checks, 1);
    middle->addWidget(extensions);
    auto* domain = new QHBoxLayout;
    domain->addWidget(domainLabel);
    domain->addWidget(Edomain, 1);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(places);
    pageLayout->addLayout(middle);
    pageLayout->addLayout(domain);

    QHBoxLayout* buttons = PropOkCancel(this, BOk, BCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    connect(BOk, &QPushButton::clicked, this, &TFopzExp::Ok);
    // Cancel closes with 2, which is not zero either: a caller has to compare the result with 1,
    // the value Ok gives.
    connect(BCancel, &QPushButton::clicked, this, [this] { done(2); });
    // One click toggles both buttons, one off and one on. Reacting to the one that goes on makes
    // PlaceChanged run once per switch.
    for (QRadioButton* button : {RBsetGlobal, RBsetCurrent})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on) PlaceChanged();
        });
    RestoreFormPlace(*this, "FopzExp");
}

// Selects the current file's place when the hypertext has a non-empty expOrigName of its own or
// when the program's expGlobal is "0"; without a hypertext the place is global. The options are
// not loaded here: the controls show the converter as it stands.
void TFopzExp::Shown() {
    filling_ = true;
    const bool current =
        set_ && (!set_->GetSiteOption("expOrigName").empty() || ReadProgramString("htmlexp", "expGlobal") == "0");
    (current ? RBsetCurrent : RBsetGlobal)->setChecked(true);
    filling_ = false;
    FillControls();
}

void TFopzExp::FillControls() {
    CBdir->setChecked(converter_.ExpSepImage);
    CBnomi->setChecked(converter_.ExpOrigName);
    CBhtm->setChecked(converter_.ExpOrigHtml);
    CBmeta->setChecked(converter_.ExpMetaTitle);
    CBkey->setChecked(converter_.ExpMetaKey);
    CBExpCompatibleOB->setChecked(converter_.ExpCompatibleOB);
    CBaltExp->setChecked(converter_.ExpAlt);
    // An ExpTipoExt without a button gives a null pointer and leaves the selection alone.
    if (QAbstractButton* item = RGext->button(converter_.ExpTipoExt)) item->setChecked(true);
    // The default goes into the converter itself, not just into the edit, so it remains there
    // after a cancel too.
    if (converter_.ExpImages.empty()) converter_.ExpImages = "images";
    Eimages->setText(ShownText(set_, converter_.ExpImages));
    // No address is proposed: the search page must search the site's own
    // domain, never one the user did not give.
    Edomain->setText(ShownText(set_, converter_.ExpDomain == "tobeconfigured" ? std::string() : converter_.ExpDomain));
    Edomain->setPlaceholderText("www.example.com");
}

// Edits not yet confirmed are lost in a switch, because FillControls overwrites the controls with
// what was loaded. Without a hypertext nothing is loaded and the converter's values are shown
// again.
void TFopzExp::PlaceChanged() {
    if (filling_) return;
    const bool global = RBsetGlobal->isChecked();
    WriteProgramString("htmlexp", "expGlobal", global ? "1" : "0");
    if (set_) converter_.LoadExportOptions(*set_, global ? TOptionsPlace::Global : TOptionsPlace::Current);
    FillControls();
}

void TFopzExp::Ok() {
    // Texts the hypertext cannot hold stop the confirmation, named.
    std::string images, domain;
    // Both texts go into local variables first, so a refusal of either one leaves all the
    // converter's fields as they were and the dialog open with the focus on the refused field.
    if (!AcceptFieldText(set_, Eimages->text(), "Images folder", images)) {
        Eimages->setFocus();
        return;
    }
    if (!AcceptFieldText(set_, Edomain->text(), "Domain", domain)) {
        Edomain->setFocus();
        return;
    }
    converter_.ExpSepImage = CBdir->isChecked();
    converter_.ExpOrigName = CBnomi->isChecked();
    converter_.ExpOrigHtml = CBhtm->isChecked();
    converter_.ExpMetaTitle = CBmeta->isChecked();
    converter_.ExpMetaKey = CBkey->isChecked();
    converter_.ExpCompatibleOB = CBExpCompatibleOB->isChecked();
    converter_.ExpAlt = CBaltExp->isChecked();
    // checkedId() is -1 while no extension is selected; the converter then keeps the value it had.
    if (RGext->checkedId() >= 0) converter_.ExpTipoExt = RGext->checkedId();
    converter_.ExpImages = images;
    converter_.ExpDomain = domain;
    // With no hypertext to store into, the global place is used whatever the buttons say. The
    // fields above must be set before this call, which stores the converter's values.
    converter_.StoreExportOptions(set_, RBsetGlobal->isChecked() || !set_);
    converter_.ClearNameTable();
    done(1);
}

}  // namespace tavora
