// The picture commands: inserting images, a picture from the clipboard or
// dropped on the editor, image properties and editing a picture with the
// user's image editor.
#include <QAction>
#include <QApplication>
#include <QDialog>

#include "dialogs/u3RunApp.h"
#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3gallery.h"
#include "dialogs/widgets/u3imgFromClip.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3propImmF.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "shell/uMainForm.h"

namespace tavora {

// Hooks the picture commands to their actions and runs the dialogs behind them, for pictures
// chosen, pasted, dropped or already on a page. Menu and button handlers go through RunCommand,
// while the frame set's clipboard callback and the drop handler run their dialogs directly. New
// pictures reach the page through the frame set's text attributes, or are handed back to the frame
// set for it to place. Commands on an existing picture first resolve it through PictureTarget and
// do nothing when that finds none. The handlers decline in HelpMode.
void TMainForm::ConnectImageCommands() {
    // The property windows' image buttons (table, page, new table, options)
    // choose through the insert image dialog in its album mode. Nothing of
    // the window is captured: the dialog finds the hypertext through the host.
    SetImageChooser([](TOKWoggetto* current, QWidget* parent) -> TOKWoggetto* {
        TFimmagini dialog(parent ? parent->window() : nullptr);
        dialog.Mode = TImmaginiMode::AlbumOnly;
        // -1 stands for no current image.
        dialog.CurrentImage = current ? current->GetId() : -1;
        // Null means no choice, whether the dialog was cancelled or accepted without a picture.
        return RunModal(dialog) == QDialog::Accepted ? dialog.ChosenImage : nullptr;
    });
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"Immagine1", [this] { RunCommand([this] { ImageButtonClick(); }); }},
        {"ImageButton", [this] { RunCommand([this] { ImageButtonClick(); }); }},
        {"ImageProperties", [this] { RunCommand([this] { ProprietImmag1Click(false); }); }},
        {"ImageProp", [this] { RunCommand([this] { ProprietImmag1Click(false); }); }},
        {"ImageEdit", [this] { RunCommand([this] { EditaImgClick(); }); }},
        {"BEditImage", [this] { RunCommand([this] { EditaImgClick(); }); }},
    };
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        // A name without an action is skipped, and the remaining entries are still connected.
        if (!action) continue;
        action->setProperty("tavoraFeature", QStringLiteral("images"));
        // The connection keeps its own copy of the function, so the local table may go away when
        // this method returns.
        connect(action, &QAction::triggered, this, c.run);
    }
    SetFeatureBuilt("images");
    // The number is the album tab to open on: HypertextAlbum starts on tab 0, the other two on tab
    // 3.
    const struct {
        const char* name;
        int tab;
    } album[] = {{"HypertextAlbum", 0}, {"FileAllPages", 3}, {"HypertextDeletePages", 3}};
    for (const auto& a : album) {
        QAction* action = Action(a.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", QStringLiteral("album"));
        // Copied so that the lambda holds the number itself and not a reference into the local
        // array.
        const int tab = a.tab;
        connect(action, &QAction::triggered, this,
                [this, tab] { RunCommand([this, tab] { OpenAlbum(tab, nullptr); }); });
    }
    SetFeatureBuilt("album");
    if (QAction* action = Action("InsertGallery")) {
        action->setProperty("tavoraFeature", QStringLiteral("gallery"));
        connect(action, &QAction::triggered, this, &TMainForm::Imagegalleryphotoalbum1Click);
    }
    SetFeatureBuilt("gallery");
    // The frame set must exist by now; the callback is not installed later from here.
    if (TOKWCustomFrameSet* frameSet = FrameSet())
        frameSet->OnImageFromClip = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto*& image,
                                           std::function<void()>& placed) { EditorImageFromClip(image, placed); };
    // An empty string reports a cancelled choice.
    SetApplicationChooser([this] {
        TRvOpenDialog dialog;
        dialog.Title = "Choose application:";
        dialog.OwnerControl = this;
        return dialog.Execute() ? dialog.FileName : std::string();
    });
}

// Connected without a RunCommand wrapper, so it makes its own after the guards. The focus returns
// to the editor whether the gallery was accepted or cancelled.
void TMainForm::Imagegalleryphotoalbum1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this] {
        // The album's pictures and pages go into the document's file.
        if (!EnsureSavedLocally()) return;
        TFgallery dialog(this);
        if (RunModal(dialog) == QDialog::Accepted) UpdateTextTools();
        if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
    });
}

// The page is committed before the album opens, and outside the try, so a failure there reaches
// the caller and no album appears. A null start, as the menu commands pass, names no object to
// begin at.
void TMainForm::OpenAlbum(int tab, TOKWoggetto* start) {
    if (HelpMode) return;
    CommitPage();
    TFalbum album(this);
    album.StartObject = start;
    album.SetTab(tab);
    try {
        RunModal(album);
    } catch (...) {
        // The album's own failures end it and nothing more.
    }
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

void TMainForm::ImageButtonClick() {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWTextAttributes* attributes = frameSet ? frameSet->GetTextAttributes() : nullptr;
    if (!attributes) return;
    // Read before the dialog and the insertions, so it describes the editor as the user left it.
    const bool hadActive = frameSet->ActiveControl() != nullptr;
    TFimmagini dialog(this);
    dialog.Mode = TImmaginiMode::SeveralPictures;
    if (RunModal(dialog) != QDialog::Accepted) return;
    int inserted = 0;
    for (TOKWoggetto* image : dialog.ChosenImages) {
        if (!image) continue;
        // The page image is owned here until release() hands it to InsertObject. A null result is
        // skipped and not counted.
        std::unique_ptr<TOKWoggetto> pageImage = mainOKWset_->AddImmagineNew(image);
        if (!pageImage) continue;
        attributes->InsertObject(pageImage.release(), true);
        ++inserted;
    }
    // Three chosen pictures of which one yields no page image give inserted = 2, and the message
    // appears if a control was active; a single picture is inserted silently.
    if (inserted > 1 && hadActive) ShowInfo("Ok");
    frameSet->FocusFrameSet();
}

// image works both ways: null on entry asks for a new picture and is filled only on confirmation,
// while a picture passed in is edited and stays the same object. After a cancel with null on entry
// it is still null. placed is set only for a new picture that was resampled, and captures copies
// because the properties window is gone by the time it runs.
void TMainForm::EditorImageFromClip(TOKWoggetto*& image, std::function<void()>& placed) {
    if (HelpMode) return;
    TFimgFromClip clip(this);
    if (RunModal(clip) != QDialog::Accepted || !clip.ResultImage) return;
    TFPropImm properties(this);
    properties.PageImage = image;
    properties.NewImage = clip.ResultImage;
    const bool confirmed = RunModal(properties) == QDialog::Accepted;
    if (!image && confirmed) {
        image = properties.PageImage;
        // The paste is one step; a resample in its window the next.
        if (image && properties.Resampled)
            placed = [image, record = *properties.Resampled] { TFPropImm::ApplyAsStep(*image, record); };
    }
    // Applies to a picture passed in as well, even when its properties were cancelled.
    if (image) image->SetFloating(false);
}

// Two dialogs in turn: the chooser turns the file into an image, then the properties window
// supplies the page image to insert. Cancelling either inserts nothing.
void TMainForm::DropPicture(const std::string& file) {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWTextAttributes* attributes = frameSet ? frameSet->GetTextAttributes() : nullptr;
    if (!attributes) return;
    activateWindow();
    TFimmagini chooser(this);
    chooser.Mode = TImmaginiMode::DroppedPicture;
    chooser.DroppedFile = file;
    if (RunModal(chooser) != QDialog::Accepted || !chooser.ChosenImage) return;
    TFPropImm properties(this);
    properties.Image = chooser.ChosenImage;
    if (RunModal(properties) == QDialog::Accepted && properties.PageImage) {
        properties.PageImage->SetFloating(false);
        // Insertion comes before the resample step. Here it can follow directly, whereas the
        // clipboard path must defer it until the frame set has placed the picture.
        attributes->InsertObject(properties.PageImage, true);
        // The drop is one step; a resample in its window the next.
        if (properties.Resampled) TFPropImm::ApplyAsStep(*properties.PageImage, *properties.Resampled);
    }
    frameSet->FocusFrameSet();
}

// The pop-up's control counts only when nothing is active: an active control that is neither a
// picture nor a zone gives null, even if the menu was opened on a picture.
TOKWoggetto* TMainForm::PictureTarget() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    QObject* active = frameSet ? frameSet->ActiveControl() : nullptr;
    // Nothing selected: the picture the pop-up menu was opened on.
    if (!active) active = PopupControl.data();
    // A zone stands for the picture it lies on, so a selected zone leads to that picture's object.
    if (auto* zone = qobject_cast<TZadZona*>(active)) active = zone->Image();
    auto* picture = qobject_cast<TZadImage*>(active);
    return picture ? picture->Object() : nullptr;
}

void TMainForm::ProprietImmag1Click(bool rollover) {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWoggetto* pageImage = PictureTarget();
    if (!pageImage) return;
    EditPictureProperties(pageImage, rollover);
}

// The dialog's result is not looked at: showing the picture, the focus and the copy and cut state
// are handled after a cancel too.
void TMainForm::EditPictureProperties(TOKWoggetto* pageImage, bool rollover) {
    if (HelpMode || LowResourcesStop(true) || !pageImage) return;
    TFPropImm dialog(this);
    dialog.PageImage = pageImage;
    dialog.StartOnRollover = rollover;
    RunModal(dialog);
    // The visual is cast to QObject first, as qobject_cast needs one; a picture with no visual, or
    // one of another class, passes through as null and is skipped.
    if (auto* visual = qobject_cast<TZadImage*>(dynamic_cast<QObject*>(pageImage->Visual()))) visual->show();
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
    EnableCopyCut(true);
}

void TMainForm::EditaImgClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWoggetto* pageImage = PictureTarget();
    if (!pageImage) return;
    TFeditImg dialog(this);
    dialog.Kind = TExternalRunKind::EditImage;
    dialog.PageImage = pageImage;
    // The dialog gets both the picture on the page and the image behind it, set before it runs.
    dialog.Image = pageImage->GetImage();
    RunModal(dialog);
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

}  // namespace tavora
