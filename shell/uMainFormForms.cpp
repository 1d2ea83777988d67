// The form commands: a form start marker at the caret, a form element or a
// form button with a form start put at the top of the page when none stands
// before the caret.
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include "dialogs/widgets/u3bottoni.h"
#include "platform/TextBytes.h"
#include "shell/uFlagScope.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/u3moduliDF.h"
#include "dialogs/widgets/u3moduliF.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/u3Utils.h"
#include "platform/Messages.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// One constant serves both the property set on the actions and the SetFeatureBuilt call, so the
// two strings cannot drift apart.
constexpr const char* fForms = "forms";

constexpr const char* FormStartQuestion =
    "Can insert \"form start\" marker at top of page?\rThis is needed in Internet, where each form needs one \"form "
    "start\" marker.";

constexpr const char* FormButtonNotice =
    "Please notice that you are going to insert a FORM button. To insert normal navigation buttons you usually just "
    "insert the IMAGE of a button (with Insert >Image) - then you can edit the image with a click of the right mouse "
    "button.";

// The font part of a text plug-in's arguments, from the caret's font and the
// box's background.
std::string FontParams(TOKWTextAttributes& attributes, const TOKWboxView* box) {
    // The result opens with a closing quote and ends with a space, so it is a fragment to be
    // joined after an open quoted value, not a complete argument list. With no box the background
    // falls back to white: a bold, upright Arial of size 3 gives /Ifont="Arial" /Isize=3, then the
    // text colour, /Ibg=#FFFFFF /Ib=1 /Ii=0.
    const TFontStyles style = attributes.GetStyle();
    return "\" /Ifont=\"" + attributes.GetName() + "\" /Isize=" + std::to_string(attributes.GetSize()) + " /Icolor=#" +
           ColorToHex(attributes.GetColor()) + " /Ibg=#" +
           (box ? ColorToHex(box->BackgroundColor) : std::string("FFFFFF")) + " /Ib=" + ((style & fsBold) ? "1" : "0") +
           " /Ii=" + ((style & fsItalic) ? "1" : "0") + " ";
}

}  // namespace

void TMainForm::ConnectFormCommands() {
    // Two action names may lead to the same method, as the element and button commands each have a
    // second entry.
    const struct {
        const char* name;
        void (TMainForm::*run)();
    } commands[] = {
        {"InsertFormStart", &TMainForm::Marcatorediiniziomodulo1Click},
        {"InsertFormElement", &TMainForm::InputsButtonClick},
        {"InputsButton", &TMainForm::InputsButtonClick},
        {"InsertFormButton", &TMainForm::ButtonButtonClick},
        {"ButtonButton", &TMainForm::ButtonButtonClick},
    };
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        // An action that is not found is skipped, and the rest of the table is still connected.
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fForms));
        // The method pointer is copied because the table is local to this function, while the
        // lambda lives on with the connection.
        const auto run = c.run;
        connect(action, &QAction::triggered, this, [this, run] { RunCommand([this, run] { (this->*run)(); }); });
    }
    // The dynamic element only marks the window busy for its dialog.
    if (QAction* action = Action("InsertFormDynamic")) {
        action->setProperty("tavoraFeature", FromUtf8(fForms));
        // Connected directly and not through RunCommand, since the method clears Ready by itself.
        connect(action, &QAction::triggered, this, &TMainForm::Elementodinamicodimodulo1Click);
    }
    SetFeatureBuilt(fForms);
}

// The caller owns the returned marker. Null means help mode, a cancelled window or an accepted
// window that made no marker.
TOKWoggetto* TMainForm::NewFormStart() {
    if (HelpMode) return nullptr;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TFinizioForm dialog(this, frameSet ? frameSet->Measurer() : nullptr);
    dialog.Marker = nullptr;
    TOKWoggetto* marker = RunModal(dialog) == QDialog::Accepted ? dialog.Marker : nullptr;
    // A marker made before the window was cancelled reaches no caller, so it is deleted here;
    // deleting null does nothing.
    if (!marker) delete dialog.Marker;
    return marker;
}

void TMainForm::Marcatorediiniziomodulo1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    // The modal window runs its own event loop, in which the box could be destroyed; QPointer then
    // turns null instead of dangling.
    QPointer<TOKWboxView> box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    std::unique_ptr<TOKWoggetto> marker(NewFormStart());
    TOKWTextAttributes* attributes = box ? box->GetTextAttributes() : nullptr;
    // Ownership passes on only when there is a place to insert; otherwise the unique_ptr deletes
    // the marker.
    if (marker && attributes) attributes->InsertObject(marker.release(), true);
    frameSet->FocusFrameSet();
}

namespace {

// The road of the form element and button commands: the form start question
// when none stands before the caret, the window that makes the object, the
// object at the caret and the new form start at the top of the box.
void InsertFormObject(TMainForm& form, const std::function<TOKWoggetto*(TOKWTextAttributes&, TOKWboxView*)>& make) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    TOKWTextAttributes* attributes = frameSet ? frameSet->GetTextAttributes() : nullptr;
    if (!attributes) return;
    QPointer<TOKWboxView> box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    std::unique_ptr<TOKWoggetto> start;
    // Answering anything but yes, or cancelling the marker window, ends the command before the
    // object's own window opens, with the page unchanged.
    if (attributes->NoFormStartBefore()) {
        if (AskYesNo(FormStartQuestion) != idYes) return;
        start.reset(form.NewFormStart());
        if (!start) return;
    }
    // The new form start is only held at this point. If this window is cancelled, the unique_ptr
    // drops it and no lone marker is left on the page.
    std::unique_ptr<TOKWoggetto> object(make(*attributes, box));
    // The windows took the focus; the box of the command gets both objects.
    TOKWTextAttributes* target = box ? box->GetTextAttributes() : nullptr;
    if (!object || !target) {
        frameSet->FocusFrameSet();
        return;
    }
    // The raw pointer is kept because RevealObject needs it after ownership has gone to the text.
    TOKWoggetto* placed = object.release();
    target->InsertObject(placed, true);
    if (!start) {
        frameSet->FocusFrameSet();
        return;
    }
    // The object must go in first: this call moves the caret to the top, and an object inserted
    // afterwards would land there and not where the user stood.
    box->FocusAtStart();
    if (TOKWTextAttributes* top = box->GetTextAttributes()) top->InsertObject(start.release(), false);
    box->RevealObject(placed);
}

}  // namespace

void TMainForm::InputsButtonClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    InsertFormObject(*this, [this](TOKWTextAttributes&, TOKWboxView*) -> TOKWoggetto* {
        TOKWCustomFrameSet* frameSet = FrameSet();
        TFmoduli dialog(this, frameSet ? frameSet->Measurer() : nullptr);
        dialog.Element = nullptr;
        if (RunModal(dialog) == QDialog::Accepted) return dialog.Element;
        delete dialog.Element;
        return nullptr;
    });
}

void TMainForm::ButtonButtonClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    // Checked here as well as in InsertFormObject, so that the notice is neither shown nor marked
    // as seen when there is no text to insert into.
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    // Any stored text silences the notice for good, even if the user then cancels the button
    // window.
    if (ReadOptionString("firsttimebutton").empty()) {
        ShowInfo(FormButtonNotice);
        WriteOptionString("firsttimebutton", "no");
    }
    InsertFormObject(*this, [this](TOKWTextAttributes& attributes, TOKWboxView* box) -> TOKWoggetto* {
        TOKWCustomFrameSet* frameSet = FrameSet();
        TFbottoni dialog(this, frameSet ? frameSet->Measurer() : nullptr);
        dialog.Button = nullptr;
        // The selection and font are read before the window runs, while the attributes still
        // describe the caret of the command.
        dialog.SelectedText = attributes.GetSelectedText();
        dialog.FontParams = FontParams(attributes, box);
        if (RunModal(dialog) == QDialog::Accepted) return dialog.Button;
        delete dialog.Button;
        return nullptr;
    });
}

void TMainForm::Elementodinamicodimodulo1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    // Set before InsertFormObject so that Ready stays false through the form start question and
    // the marker window too, not just the element's window.
    TFlagScope restore(Ready, false);
    InsertFormObject(*this, [this](TOKWTextAttributes&, TOKWboxView*) -> TOKWoggetto* {
        TOKWCustomFrameSet* frameSet = FrameSet();
        TFdin dialog(this, frameSet ? frameSet->Measurer() : nullptr);
        dialog.Element = nullptr;
        if (RunModal(dialog) == QDialog::Accepted) return dialog.Element;
        delete dialog.Element;
        return nullptr;
    });
}

}  // namespace tavora
