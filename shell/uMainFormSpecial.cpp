// The main window's commands that insert special objects (annotations,
// window commands), multimedia, generic objects and custom components,
// floating frames, and that open the custom-component library.
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>

#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3customCF.h"
#include "dialogs/widgets/u3float.h"
#include "dialogs/widgets/u3multimedia.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "document/uOKWtesto.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// Connects the menu and toolbar actions for special objects to handlers that follow one pattern:
// stop in help mode or when LowResourcesStop says so, remember the active text box, run a modal
// dialog, and pass the object it made to InsertMadeObject. ConnectSpecialObjectCommands has to run
// first; it tags the actions with a feature name, routes them through RunCommand and then reports
// the feature as built. FloatingProperties differs in that it edits an existing object in place.
// Handlers that got as far as their window give the focus back to the frame set, if there is one.
constexpr const char* fSpecial = "specialobjects";
constexpr const char* fMultimedia = "multimedia";
constexpr const char* fCustom = "customcomponents";
constexpr const char* fFloating = "floatingframes";

}  // namespace

void TMainForm::ConnectSpecialObjectCommands() {
    // A name without an action is skipped, so the remaining bindings still take effect. The
    // handler is captured by value because the connection outlives this call. EnableBuilt later
    // reads the tavoraFeature property to decide whether the action may be enabled.
    auto bind = [this](const char* name, const char* feature, std::function<void()> handler) {
        QAction* action = Action(name);
        if (!action) return;
        action->setProperty("tavoraFeature", FromUtf8(feature));
        connect(action, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
    };
    // The number ends up in the dialog's StartTab: 1 opens it for annotations, 2 for window
    // commands.
    bind("InsertAnnotations", fSpecial, [this] { InMezzoAlTestoClick(1); });
    bind("InsertWindows", fSpecial, [this] { InMezzoAlTestoClick(2); });
    SetFeatureBuilt(fSpecial);

    bind("InsertMultimedia", fMultimedia, [this] { InsertMultimediaClick(TFmultimedia::shMedia); });
    bind("AniButton", fMultimedia, [this] { InsertMultimediaClick(TFmultimedia::shMedia); });
    bind("InsertEmbed", fMultimedia, [this] { InsertMultimediaClick(TFmultimedia::shGeneric); });
    SetFeatureBuilt(fMultimedia);

    bind("InsertCustom", fCustom, [this] { InsertMultimediaClick(TFmultimedia::shCustom, -1); });
    bind("CustomButton", fCustom, [this] { InsertMultimediaClick(TFmultimedia::shCustom, -1); });
    bind("ToolsCustomPrototypes", fCustom, [this] { CustomPrototypesClick(); });
    // This entry is created here rather than found through Action(), so it cannot go through bind
    // and gets its feature property and RunCommand wrapper by hand. The menu is its parent and
    // deletes it.
    if (PopupMenuCus) {
        // The library's rapid-access components above the separator, then "&Insert...".
        auto* insert = new QAction(QStringLiteral("&Insert..."), PopupMenuCus);
        insert->setObjectName("CustomInsert");
        insert->setProperty("tavoraFeature", FromUtf8(fCustom));
        PopupMenuCus->addAction(insert);
        connect(insert, &QAction::triggered, this,
                [this] { RunCommand([this] { InsertMultimediaClick(TFmultimedia::shCustom, -1); }); });
    }
    SetFeatureBuilt(fCustom);

    bind("InsertFloating", fFloating, [this] { FloatingButtonClick(); });
    bind("FloatingButton", fFloating, [this] { FloatingButtonClick(); });
    bind("FloatingProperties", fFloating, [this] { ProprietaFloatingClick(); });
    bind("FloatProp", fFloating, [this] { ProprietaFloatingClick(); });
    SetFeatureBuilt(fFloating);
}

// Takes charge of an object a dialog has made. It goes into the text of the box, or is deleted
// when the box is null or has no text attributes, so callers must not touch it afterwards. A null
// object is ignored.
void TMainForm::InsertMadeObject(TOKWboxView* box, TOKWoggetto* object) {
    if (!object) return;
    TOKWTextAttributes* attributes = box ? box->GetTextAttributes() : nullptr;
    if (attributes)
        attributes->InsertObject(object, true);
    else
        delete object;
}

void TMainForm::InMezzoAlTestoClick(int tag) {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    // The text box of the command; the dialog takes the focus away from it.
    QPointer<TOKWboxView> box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    TFcommenti dialog(this, frameSet->Measurer());
    dialog.SpecialObject = nullptr;
    dialog.StartTab = tag;
    // The QPointer becomes null if the box is destroyed while the dialog runs; InsertMadeObject
    // then deletes the object instead of writing to a dead box.
    if (RunModal(dialog) == QDialog::Accepted) InsertMadeObject(box, dialog.SpecialObject);
    frameSet->FocusFrameSet();
}

void TMainForm::InsertMultimediaClick(int sheet, std::int32_t prototype) {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    QPointer<TOKWboxView> box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    // Kept outside the block below because the result is still needed after the dialog has been
    // destroyed. The dialog has to be gone before another insert command opens a window of its
    // own.
    int result = QDialog::Rejected;
    {
        TFmultimedia dialog(this, frameSet->Measurer());
        dialog.MediaObject = nullptr;
        dialog.StartSheet = sheet;
        dialog.PreselectPrototype = prototype;
        result = RunModal(dialog);
        // Only Accepted delivers an object. The two hand-over results insert nothing here and are
        // dealt with after the block.
        if (result == QDialog::Accepted) InsertMadeObject(box, dialog.MediaObject);
    }
    frameSet->FocusFrameSet();
    // The dialog hands a GIF over to Insert image and a Flash movie to Insert Flash.
    if (result == TFmultimedia::ResultInsertImage) {
        ImageButtonClick();
    } else if (result == TFmultimedia::ResultInsertFlash) {
        // Goes through the action instead of a direct call, so the hand-over quietly ends when
        // InsertFlash is missing or disabled.
        if (QAction* flash = Action("InsertFlash"); flash && flash->isEnabled()) flash->trigger();
    }
}

void TMainForm::FloatingButtonClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    QPointer<TOKWboxView> box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    TFFloat dialog(this, frameSet->Measurer());
    dialog.FloatObject = nullptr;
    // The frame may not show the page it is put in.
    auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
    // The page of the remembered box decides. DocText comes first and WorkText stands in when the
    // page has none; without a page box the text of the active page is used.
    TOKWtesto* text = page ? (page->DocText ? page->DocText : page->WorkText) : CurrentPageText();
    // Only a registered text passes on its index; otherwise OwnPage keeps the value the dialog
    // gave it.
    if (text && text->Registered()) dialog.OwnPage = text->Index();
    if (RunModal(dialog) == QDialog::Accepted) InsertMadeObject(box, dialog.FloatObject);
    frameSet->FocusFrameSet();
}

void TMainForm::ProprietaFloatingClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TZadFloating* floating = FloatingTarget();
    if (!floating || !floating->Object()) return;
    TFFloat dialog(this, frameSet ? frameSet->Measurer() : nullptr);
    // The dialog works on the object the frame already holds, so nothing is inserted and nothing
    // is freed here.
    dialog.FloatObject = floating->Object();
    if (TOKWpage* page = floating->Page()) {
        TOKWtesto* text = page->DocText ? page->DocText : page->WorkText;
        if (text && text->Registered()) dialog.OwnPage = text->Index();
    }
    if (RunModal(dialog) == QDialog::Accepted) {
        // Page and frame set are marked separately because ShowModifiedPanels and RefreshModified
        // look at both.
        if (TOKWpage* page = floating->Page()) page->MarkModified();
        if (frameSet) frameSet->MarkModified();
    }
    if (frameSet) frameSet->FocusFrameSet();
}

void TMainForm::CustomPrototypesClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    // The library opens without a frame set too; it is then given a null measurer.
    RunCustomLibrary(this, frameSet ? frameSet->Measurer() : nullptr);
    if (frameSet) frameSet->FocusFrameSet();
}

}  // namespace tavora
