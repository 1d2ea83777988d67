// The object-properties command: the editor asks for the properties of an
// object (a double click on it), the window of its kind edits it.
#include <QDialog>

#include "dialogs/widgets/u3ancora.h"
#include "dialogs/widgets/u3bottoni.h"
#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3float.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/u3moduliDF.h"
#include "dialogs/widgets/u3moduliF.h"
#include "dialogs/widgets/u3multimedia.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "shell/uMainForm.h"
#include "shell/uObjectProperties.h"

namespace tavora {

namespace {

// An anchor: its number; the anchor on the page shows the new one.
void EditAnchor(TMainForm& form, TOKWoggetto& anchor) {
    TFancora window(&form);
    window.Eancora->SetValue(anchor.Rec().Get<rec::small::Reference>());
    if (RunModal(window) != QDialog::Accepted) return;
    const std::int32_t number = window.Eancora->Value();
    if (number == anchor.Rec().Get<rec::small::Reference>()) return;
    auto* visual = dynamic_cast<TZadVisual*>(anchor.Visual());
    if (visual) visual->CreateBackup();
    anchor.Rec().Set<rec::small::Reference>(number);
    if (visual) {
        visual->RefreshFromObject();
        visual->update();
        if (TOKWpage* page = visual->Page()) page->MarkModified();
    }
    if (TOKWCustomFrameSet* frameSet = form.FrameSet()) frameSet->MarkModified();
}

// Annotations, HTML or script, server programs and show-window objects:
// the special-objects dialog changes the object in place.
void EditSpecialObject(TMainForm& form, TOKWoggetto& object) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    TFcommenti window(&form, frameSet ? frameSet->Measurer() : nullptr);
    window.SpecialObject = &object;
    if (RunModal(window) != QDialog::Accepted) return;
    if (auto* visual = dynamic_cast<TZadVisual*>(object.Visual())) {
        visual->update();
        if (TOKWpage* page = visual->Page()) page->MarkModified();
    }
    if (frameSet) frameSet->MarkModified();
}

// Sounds, videos, generic objects and custom components: the multimedia
// dialog changes the object in place.
void EditMultimedia(TMainForm& form, TOKWoggetto& object) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    TFmultimedia window(&form, frameSet ? frameSet->Measurer() : nullptr);
    window.MediaObject = &object;
    if (RunModal(window) != QDialog::Accepted) return;
    if (auto* visual = dynamic_cast<TZadVisual*>(object.Visual()))
        if (TOKWpage* page = visual->Page()) page->MarkModified();
    if (frameSet) frameSet->MarkModified();
}

// A form-element object of element 18 is a floating frame: the floating-frame
// window edits it, never the form element window (whose OK would make it
// another element). The frame may not show the page it sits in.
void EditFloatingFrame(TMainForm& form, TOKWoggetto& frame) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    TFFloat window(&form, frameSet ? frameSet->Measurer() : nullptr);
    window.FloatObject = &frame;
    TOKWpage* page = nullptr;
    if (auto* visual = dynamic_cast<TZadVisual*>(frame.Visual())) page = visual->Page();
    if (page) {
        TOKWtesto* text = page->DocText ? page->DocText : page->WorkText;
        if (text && text->Registered()) window.OwnPage = text->Index();
    }
    if (RunModal(window) != QDialog::Accepted) return;
    if (page) page->MarkModified();
    if (frameSet) frameSet->MarkModified();
}

// A form window on the object; an edit confirmed marks the page and the
// editor changed.
template <typename Window, TOKWoggetto* Window::*Field>
void EditFormObject(TMainForm& form, TOKWoggetto& object) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    Window window(&form, frameSet ? frameSet->Measurer() : nullptr);
    window.*Field = &object;
    if (RunModal(window) != QDialog::Accepted) return;
    if (auto* visual = dynamic_cast<TZadVisual*>(object.Visual()))
        if (TOKWpage* page = visual->Page()) page->MarkModified();
    if (frameSet) frameSet->MarkModified();
}

// Local data-base components are not carried by this program.
void LocalDatabaseObject(TMainForm&, TOKWoggetto&) { ShowInfo("Local DB components unsupported in this release."); }

constexpr TObjectPropertiesRow Rows[] = {
    {shortObj, status::small::Anchor, &EditAnchor},
    {shortObj, status::small::Comment, &EditSpecialObject},
    {shortObj, status::small::HtmlCode, &EditSpecialObject},
    {shortObj, status::small::ProgramCode, &EditSpecialObject},
    {shortObj, status::small::Reference, &EditSpecialObject},
    {dbloc, -1, &LocalDatabaseObject},
    {multiMedia, -1, &EditMultimedia},
    {inputStat, status::field::Floating, &EditFloatingFrame},
    {inputStat, -1, &EditFormObject<TFmoduli, &TFmoduli::Element>},
    {inputDin, -1, &EditFormObject<TFdin, &TFdin::Element>},
    {bottoneCGI, -1, &EditFormObject<TFbottoni, &TFbottoni::Button>},
    {inizioForm, -1, &EditFormObject<TFinizioForm, &TFinizioForm::Marker>},
};

}  // namespace

std::span<const TObjectPropertiesRow> ObjectPropertiesRows() { return Rows; }

const TObjectPropertiesRow* ObjectPropertiesRowFor(const TOKWoggetto& object) {
    for (const TObjectPropertiesRow& row : Rows)
        if (row.kind == object.Kind() && (row.subtype < 0 || row.subtype == object.Status())) return &row;
    return nullptr;
}

void TMainForm::ConnectObjectProperties() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    frameSet->OnProperties = [this](TOKWCustomFrameSet& sender, TOKWoggetto* object) {
        if (HelpMode || sender.IsReadOnly()) return;
        ObjectPropertiesDispatch(object);
    };
}

void TMainForm::ObjectPropertiesDispatch(TOKWoggetto* object) {
    if (HelpMode || !object || LowResourcesStop(true)) return;
    const TObjectPropertiesRow* row = ObjectPropertiesRowFor(*object);
    if (!row) return;
    const bool wasReady = Ready;
    Ready = false;
    try {
        row->edit(*this, *object);
    } catch (...) {
        Ready = wasReady;
        throw;
    }
    Ready = wasReady;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

}  // namespace tavora
