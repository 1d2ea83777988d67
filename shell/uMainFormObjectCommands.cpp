// The commands that act on one selected page object rather than on text:
// picture zoom, click areas and stacking order, saving a picture's data,
// table selection, rows and columns, the object menus' properties, a form
// button's link, the related page of a pop-up and the floating frames.
//
// The object is the editor's active control, or the control the last pop-up
// menu was opened on (PopupControl), each command judging it as its kind
// needs.
#include <QAction>
#include <QDialog>
#include <cerrno>
#include <cstring>

#include "document/uOKWoggetto.h"
#include "platform/TextBytes.h"
#include "shell/uFlagScope.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWbutton.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uSafePath.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* fObject = "object";

// The names of the four row and column commands, tool button first.
constexpr const char* RowColumnCommands[] = {"AddCol",   "TableAddColumn", "AddRow",      "TableAddRow",
                                             "CancRiga", "TableDeleteRow", "CancColonna", "TableDeleteColumn"};

// The page object a control stands for: a page object itself, or the inner
// control (edit, list, button, player ...) of one. Text boxes, pages and
// anything outside a page object stand for none.
TOKWoggetto* ObjectOfControl(QObject* control) {
    if (auto* visual = dynamic_cast<TZadVisual*>(control)) return visual->Object();
    if (!control || dynamic_cast<TDragCustomControl*>(control) || dynamic_cast<TOKWpage*>(control)) return nullptr;
    for (QObject* o = control->parent(); o; o = o->parent()) {
        if (auto* visual = dynamic_cast<TZadVisual*>(o)) return visual->Object();
        if (dynamic_cast<TDragCustomControl*>(o) || dynamic_cast<TOKWpage*>(o)) return nullptr;
    }
    return nullptr;
}

// The floating frame a control belongs to: itself, or the frame whose page
// holds it.
TZadFloating* FloatingOf(QObject* control) {
    for (QObject* o = control; o; o = o->parent())
        if (auto* floating = qobject_cast<TZadFloating*>(o)) return floating;
    return nullptr;
}

}  // namespace

void TMainForm::ConnectObjectCommands() {
    auto bind = [this](const char* name, std::function<void()> handler) {
        QAction* action = Action(name);
        if (!action) return;
        action->setProperty("tavoraFeature", FromUtf8(fObject));
        connect(action, &QAction::triggered, this, handler);
    };
    bind("ImageZoom100", [this] { Img100percClick(); });
    bind("ImageZoom50", [this] { Img50percClick(); });
    bind("ImageAddZone", [this] { AddClickZoneClick(); });
    bind("AddClickZone", [this] { AddClickZoneClick(); });
    bind("CancelClickZone", [this] { CancelClickZoneClick(); });
    bind("SecondoPiano", [this] { SecondoPianoClick(); });
    bind("PrimoPiano", [this] { PrimoPianoClick(); });
    bind("TableSelect", [this] { Selezionatabella1Click(); });
    for (const char* name : {"AddCol", "TableAddColumn"}) bind(name, [this, name] { TableRowColumnClick(name, 0); });
    for (const char* name : {"AddRow", "TableAddRow"}) bind(name, [this, name] { TableRowColumnClick(name, 1); });
    for (const char* name : {"CancColonna", "TableDeleteColumn"})
        bind(name, [this, name] { TableRowColumnClick(name, 2); });
    for (const char* name : {"CancRiga", "TableDeleteRow"}) bind(name, [this, name] { TableRowColumnClick(name, 3); });
    // "&Object > &Properties..." and "&Button > &Properties...": the object
    // of the pop-up, else the active one.
    for (const char* name : {"ObjectProperties", "ButtonProperties"})
        bind(name, [this] {
            if (HelpMode) return;
            ObjectPropertiesDispatch(PopupObject());
        });
    bind("ButtonFollowLink", [this] { SeguicollegamentoBtnClick(); });
    for (const char* name : {"FloatingEdit", "FloatingEditButton"}) bind(name, [this] { EditaFloatingClick(); });
    for (const char* name : {"FloatingPrevious", "PrecFloating"}) bind(name, [this] { PrecedenteFloatClick(); });
    SetFeatureBuilt(fObject);
}

// ---- pictures -----------------------------------------------------------------

TZadImage* TMainForm::ActivePicture() const {
    TOKWCustomFrameSet* frameSet = FrameSet();
    return frameSet ? qobject_cast<TZadImage*>(frameSet->ActiveControl()) : nullptr;
}

void TMainForm::ImageZoomClick(int percent) {
    if (HelpMode) return;
    // A click area selected is not its picture: nothing is resized.
    if (TZadImage* picture = ActivePicture()) SetImageZoom(*picture, percent);
}

void TMainForm::Img100percClick() { ImageZoomClick(100); }
void TMainForm::Img50percClick() { ImageZoomClick(50); }

void TMainForm::AddClickZoneClick() {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    QObject* active = frameSet ? frameSet->ActiveControl() : nullptr;
    TZadImage* picture = qobject_cast<TZadImage*>(active);
    if (auto* zone = qobject_cast<TZadZona*>(active)) picture = zone->Image();
    if (!picture) return;
    TFlagScope restore(Ready, false);
    picture->AddZone();
    ZoneAdded = true;
}

void TMainForm::CancelClickZoneClick() {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    auto* zone = frameSet ? qobject_cast<TZadZona*>(frameSet->ActiveControl()) : nullptr;
    if (zone && zone->Image()) zone->Image()->DeleteSelectedZone();
}

void TMainForm::ZOrderClick(bool toFront) {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    QObject* active = frameSet ? frameSet->ActiveControl() : nullptr;
    if (auto* zone = qobject_cast<TZadZona*>(active)) {
        toFront ? zone->MoveToFront() : zone->MoveToBack();
        return;
    }
    // Only a picture placed freely on the page has a stacking order; one
    // standing in the text keeps its place there.
    auto* picture = qobject_cast<TZadImage*>(active);
    if (!picture || !picture->Free) return;
    toFront ? picture->MoveToFront() : picture->MoveToBack();
}

void TMainForm::SecondoPianoClick() { ZOrderClick(false); }
void TMainForm::PrimoPianoClick() { ZOrderClick(true); }

void TMainForm::Saveas1Click() {
    TOKWoggetto* pageImage = PictureTarget();
    TOKWoggetto* picture = pageImage ? pageImage->GetImage() : nullptr;
    if (!picture) return;
    TFlagScope restore(Ready, false);
    const std::string name = SafeFileName(picture->GetFileName());
    TRvSaveDialog dialog;
    dialog.OwnerControl = this;
    dialog.FileName = name;
    // A file of that name is the user's: replacing it is asked first.
    dialog.Options |= Opt(ofOverwritePrompt);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) dialog.DefaultExt = name.substr(dot + 1);
    if (dialog.Execute() && !picture->SaveDataToFile(dialog.FileName)) {
        const int error = errno;
        ShowError("The picture could not be saved as \"" + FileNameText(dialog.FileName) +
                  "\": " + std::strerror(error) + ".");
    }
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

// ---- tables -------------------------------------------------------------------

void TMainForm::Selezionatabella1Click() {
    TZadTable* table = nullptr;
    TOKWbox* cell = nullptr;
    if (!CurrentTable(table, cell)) return;
    SelectObjectInBox(table);
}

void TMainForm::EnableRowColumnCommands(bool on) {
    for (const char* name : RowColumnCommands) EnableBuilt(name, on);
}

void TMainForm::TableRowColumnClick(const char* commandName, int operation) {
    if (HelpMode) return;
    const bool wasReady = Ready;
    Ready = false;
    // The command's own button is off while it runs and comes back as it was.
    QAction* own = Action(commandName);
    const bool ownEnabled = own && own->isEnabled();
    if (own) own->setEnabled(false);
    struct Restore {
        TMainForm& form;
        QAction* own;
        bool ownEnabled, wasReady;
        ~Restore() {
            if (own) own->setEnabled(ownEnabled);
            form.Ready = wasReady;
        }
    } restore{*this, own, ownEnabled, wasReady};
    TZadTable* table = nullptr;
    TOKWbox* cell = nullptr;
    // A whole table has no cell to count from.
    if (!CurrentTable(table, cell) || !cell) return;
    switch (operation) {
        case 0: table->AddColumnAt(cell); break;
        case 1: table->AddRowAt(cell); break;
        case 2: table->DeleteColumnAt(cell); break;
        case 3: table->DeleteRowAt(cell); break;
        default: break;
    }
}

// ---- page objects ---------------------------------------------------------------

TOKWoggetto* TMainForm::PopupObject() {
    QObject* control = PopupControl.data();
    PopupControl = nullptr;
    if (control) return ObjectOfControl(control);
    TOKWCustomFrameSet* frameSet = FrameSet();
    auto* visual = frameSet ? dynamic_cast<TZadVisual*>(frameSet->ActiveControl()) : nullptr;
    return visual ? visual->Object() : nullptr;
}

void TMainForm::SeguicollegamentoBtnClick() {
    TOKWoggetto* object = PopupObject();
    if (!object || object->Kind() != bottoneCGI) return;
    auto* button = dynamic_cast<TZadButton*>(dynamic_cast<QObject*>(object->Visual()));
    if (!button) return;
    TFlagScope restore(Ready, false);
    button->FollowLink();
}

void TMainForm::Vaiapaginariferita1Click(TOKWoggetto* link) {
    if (HelpMode || !link) return;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) EditorDoLink(*frameSet, nullptr, link);
}

// ---- floating frames --------------------------------------------------------------

TZadFloating* TMainForm::FloatingTarget() {
    TZadFloating* floating = FloatingOf(PopupControl.data());
    PopupControl = nullptr;
    if (!floating)
        if (TOKWCustomFrameSet* frameSet = FrameSet())
            floating = qobject_cast<TZadFloating*>(frameSet->ActiveControl());
    return floating;
}

void TMainForm::PrecedenteFloatClick() {
    TZadFloating* floating = FloatingTarget();
    if (!floating) return;
    // A floating frame hands the links clicked in it to the page around it,
    // so the page it showed before is the one its record names.
    floating->ShowPage();
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

void TMainForm::EditaFloatingClick() {
    if (HelpMode) return;
    TZadFloating* floating = FloatingTarget();
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!floating || !frameSet) return;
    const std::int32_t number = floating->PageNumber();
    TOKWoggetto* page = number >= 0 ? mainOKWset().GetObjectAt(testoHtml, number) : nullptr;
    if (page && !page->IsFree()) frameSet->JumpToPage(page->GetId());
}

}  // namespace tavora
