/*
 * Runs an external program on a work file and brings what it leaves back into the hypertext.
 * BokClick writes the file through PrepareWorkFile and launches the program; the end event reaches
 * ProgramEnded, which either imports at once or starts watching the file for a late save. Apply,
 * the watcher and the end event all finish in ImportResult, which picks the link or the image
 * import by Kind and closes the dialog. The steps share idle_, cancelled_, waitThread_ and
 * workFile_, so their order of change matters. Kind and its inputs must be set before the window
 * is first shown, because FormShow reads Kind only then.
 */
#include "dialogs/widgets/u3editImgF.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3imgFromClip.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uDialogControls.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWpicture.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace fs = std::filesystem;

// The function is kept in a local static and returned by reference, so the setter and
// BopzioniClick work on the same one, built at first use whatever the order of static
// initialisation.
std::function<void(QWidget*)>& OptionsOpener() {
    static std::function<void(QWidget*)> opener;
    return opener;
}

TFeditImg::TBitmapConverter& BitmapConverter() {
    static TFeditImg::TBitmapConverter converter;
    return converter;
}

// The error_code form makes a failed query answer false instead of throwing. A directory also
// counts as not existing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, just like an empty file, so callers test FileExists first where the difference matters.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Only the last extension changes: "plugin.gif" with ".bmp" becomes "plugin.bmp" in the same
// folder, which is how the companion files of a work file are found.
std::string WithExtension(const std::string& path, const std::string& ext) {
    return fs::path(path).replace_extension(ext).string();
}

// The extension of an image's picture when its archived name has none.
std::string PictureExtension(TOKWoggetto& image) {
    // An image without a picture, or with a kind not listed here, ends at ".gif".
    if (TOKWpicture* p = image.GetPicture()) switch (p->Kind()) {
            case TGraphicKind::Jpeg: return ".jpg";
            case TGraphicKind::Metafile: return p->IsEnhancedMetafile() ? ".emf" : ".wmf";
            case TGraphicKind::Bitmap: return ".bmp";
            default: break;
        }
    return ".gif";
}

// Differs from QDialog's Rejected (0) and Accepted (1), so an opener can tell this ending from
// both.
constexpr int ModalAbort = 3;

}  // namespace

void TFeditImg::SetOptionsOpener(std::function<void(QWidget*)> opener) { OptionsOpener() = std::move(opener); }
// Setting an empty converter brings back the built-in window that ImportImage uses when none is
// installed.
void TFeditImg::SetBitmapConverter(TBitmapConverter converter) { BitmapConverter() = std::move(converter); }

TFeditImg::TFeditImg(QWidget* parent) : QDialog(parent), countdown_(this, 300) {
    setObjectName(QStringLiteral("FeditImg"));
    setWindowTitle(QStringLiteral("Image edit"));
    RGedit_ = new QGroupBox(QStringLiteral("Edit:"), this);
    RGedit_->setObjectName(QStringLiteral("RGedit"));
    RBthis_ = new QRadioButton(QStringLiteral("this image"), RGedit_);
    RBthis_->setObjectName(QStringLiteral("RBthis"));
    RBall_ = new QRadioButton(QStringLiteral("this image each time it appears in the hypertext"), RGedit_);
    RBall_->setObjectName(QStringLiteral("RBall"));
    // The wider choice is the default; PrepareWorkFile moves it to "this image" when the image is
    // not registered.
    RBall_->setChecked(true);
    auto* group = new QVBoxLayout(RGedit_);
    group->addWidget(RBthis_);
    group->addWidget(RBall_);

    Preview_ = new QLabel(this);
    Preview_->setObjectName(QStringLiteral("Preview"));
    Preview_->setFixedSize(105, 105);
    // The picture is stretched to the fixed square, so its proportions are not kept in the
    // preview.
    Preview_->setScaledContents(true);
    LStato_ = new QLabel(this);
    LStato_->setObjectName(QStringLiteral("LStato"));

    auto* buttons = new QVBoxLayout;
    // Bok_ and Bannulla_ are null until this call fills them, so it must come before the connects
    // below.
    PropOkCancel(this, buttons, Bok_, Bannulla_, "&Cancel", "Bok", "Bannulla");
    Bopzioni_ = new QPushButton(QStringLiteral("&Options..."), this);
    Bopzioni_->setObjectName(QStringLiteral("Bopzioni"));
    BApplica_ = new QPushButton(QStringLiteral("A&pply"), this);
    BApplica_->setObjectName(QStringLiteral("BApplica"));
    buttons->addWidget(Bopzioni_);
    buttons->addWidget(BApplica_);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(RGedit_);
    left->addWidget(LStato_);
    left->addWidget(Preview_);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left);
    main->addLayout(buttons);

    connect(Bok_, &QPushButton::clicked, this, &TFeditImg::BokClick);
    connect(Bannulla_, &QPushButton::clicked, this, &TFeditImg::BannullaClick);
    connect(BApplica_, &QPushButton::clicked, this, &TFeditImg::BApplicaClick);
    connect(Bopzioni_, &QPushButton::clicked, this, &TFeditImg::BopzioniClick);
}

TFeditImg::~TFeditImg() {
    // The end event must never reach a window that is gone.
    StopProcessWait(process_, waitThread_);
}

// Gives the link away only if this window made it and LinkObject still points to it. The move
// empties ownedLink_, so a second call returns null, while LinkObject keeps pointing to the object
// the caller now owns.
std::unique_ptr<TOKWoggetto> TFeditImg::TakeLinkObject() {
    if (ownedLink_ && ownedLink_.get() == LinkObject) return std::move(ownedLink_);
    return nullptr;
}

int TFeditImg::EditChoice() const { return RBthis_->isChecked() ? 0 : 1; }
// Any value other than 0 selects "each time it appears". The two buttons share a parent, so
// checking one clears the other.
void TFeditImg::SetEditChoice(int choice) { (choice == 0 ? RBthis_ : RBall_)->setChecked(true); }

void TFeditImg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Together with shown_ this keeps FormShow from resetting the state of a run in progress.
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    FormShow();
}

void TFeditImg::FormShow() {
    ResultObject = nullptr;
    BApplica_->setEnabled(false);
    workFile_.clear();
    cancelled_ = false;
    idle_ = true;
    waitThread_ = nullptr;
    process_ = TProcessInfo();
    switch (Kind) {
        case TExternalRunKind::EditImage: countdown_.Arm(); break;
        case TExternalRunKind::ImagePlugin:
            Bopzioni_->hide();
            countdown_.Arm();
            break;
        default:
            Bopzioni_->hide();
            RGedit_->hide();
            setWindowTitle(FromUtf8(Kind == TExternalRunKind::TextPlugin   ? "Graphic text editing with plugin"
                                    : Kind == TExternalRunKind::LinkPlugin ? "Link plugin"
                                                                           : "Object insertion with plugin"));
            if (Kind == TExternalRunKind::LinkPlugin) runningCaption_ = "Link plugin (running)";
            // The delay lets the window appear before the program starts. With this as the context
            // object, the call is dropped if the window is destroyed first.
            QTimer::singleShot(200, this, &TFeditImg::AutoStart);
            break;
    }
}

void TFeditImg::AutoStart() {
    // During the delay the user may have cancelled, closed the window or started the run by hand;
    // each of these makes the automatic start wrong.
    if (idle_ && !cancelled_ && isVisible()) BokClick();
}

// Apply is the opposite of the other controls: it has a meaning only while a program is running or
// its save is awaited.
void TFeditImg::SetIdleControls(bool idle) {
    Bok_->setEnabled(idle);
    Bopzioni_->setEnabled(idle);
    RGedit_->setEnabled(idle);
    BApplica_->setEnabled(!idle);
}

// Sets workFile_ and writtenStamp_ for the run. False means that nothing may be started, and
// BokClick then gives the controls back.
bool TFeditImg::PrepareWorkFile() {
    TOKWset* main = DialogHost().MainHypertext();
    if (Kind == TExternalRunKind::EditImage || Kind == TExternalRunKind::ImagePlugin) {
        if (!Image) return false;
        // Choosing every appearance holds only for a registered image. The radio button itself is
        // changed, because ImportImage reads the choice again when the program has finished.
        if (EditChoice() == 1 && !Image->Registered()) SetEditChoice(0);
        TOKWset* set = Image->Hypertext() ? Image->Hypertext() : main;
        if (!set) return false;
        Image->ExtractFile();
        // Only the last part of the stored name is used: "pics\a.gif" becomes "pics/a.gif" and
        // then "a.gif". Without the slash conversion, a system that does not treat the backslash
        // as a separator would keep the whole string.
        std::string name = fs::path(BackslashesToSlashes(Image->GetFileName())).filename().string();
        // A nameless JPEG becomes "image.jpg". The extension matters because EditImage opens the
        // file with the application for its type.
        if (name.empty()) name = "image" + PictureExtension(*Image);
        workFile_ = set->UniqueTempFileName(name);
        if (workFile_.empty() || !Image->SaveDataToFile(workFile_)) {
            ShowError("Error saving: " + FileNameText(workFile_));
            workFile_.clear();
            return false;
        }
        // Taken after the save, so that ProgramEnded can tell an untouched file from an edited
        // one.
        writtenStamp_ = WorkFileStamp();
        return true;
    }
    if (!main) return false;
    if (Kind == TExternalRunKind::LinkPlugin) {
        workFile_ = main->UniqueTempFileName("pluglink.txt");
        if (workFile_.empty()) return false;
        // Only an existing link with a main block has text to hand over; for a new link nothing is
        // written here.
        if (LinkObject && LinkObject->LoadMainBlock() && LinkObject->MainBlock()) {
            const TLinkPluginText text = TLinkPluginText::Parse(LinkObject->MainBlock()->Bytes());
            if (WriteFileAtomically(workFile_, text.CodeText(), 0600) != TAtomicWrite::Written)
                ShowError("Error saving: " + FileNameText(workFile_));
            const std::string heads = text.HeadText();
            // The head text travels in a second file of the same base name, for example
            // "pluglink.psc" beside "pluglink.txt". ImportLink builds the name the same way, so
            // the two must stay in step.
            const std::string psc = WithExtension(workFile_, ".psc");
            if (!heads.empty() && WriteFileAtomically(psc, heads, 0600) != TAtomicWrite::Written)
                ShowError("Error saving: " + FileNameText(psc));
        }
        writtenStamp_ = WorkFileStamp();
        return true;
    }
    // The plug-in makes the picture itself.
    workFile_ = main->UniqueTempFileName("plugin.gif");
    // No stamp is needed: ProgramEnded compares it only for the two kinds that edit an existing
    // image.
    writtenStamp_.clear();
    return !workFile_.empty();
}

// The stamp is the full content, not a time, so saving the file again without a change does not
// count as an edit. A missing file gives the same empty stamp as an empty one.
std::string TFeditImg::WorkFileStamp() const {
    if (!FileExists(workFile_)) return {};
    return ReadWholeFile(workFile_);
}

void TFeditImg::BokClick() {
    if (!idle_) return;
    // The controls are locked before the file is prepared, so a second press cannot start another
    // run.
    SetIdleControls(false);
    cancelled_ = false;
    // SetIdleControls(false) has just enabled Apply, but no program is running yet; it comes back
    // on once the launch succeeds.
    BApplica_->setEnabled(false);
    if (!PrepareWorkFile()) {
        SetIdleControls(true);
        return;
    }
    idle_ = false;
    // The guarded pointer turns null when the window is destroyed, so an end event that arrives
    // late does nothing.
    QPointer<TFeditImg> self(this);
    exitStatus_ = -1;
    auto onEnd = [self](TProcDoneThread* thread) {
        if (!self) return;
        self->exitStatus_ = thread ? thread->ExitCode() : -1;
        self->ProgramEnded();
    };
    if (Kind == TExternalRunKind::EditImage)
        waitThread_ = OpenWithApplication(workFile_, process_, onEnd);
    else
        waitThread_ = RunApplication(ProgramPath, Parameters, ExtraArguments, workFile_, process_, onEnd);
    // A null thread means the program did not start, so the window returns to its idle state and
    // OK can be pressed again.
    if (waitThread_) {
        LStato_->setText(FromUtf8(runningCaption_.empty() ? std::string("Editing image...") : runningCaption_));
        if (Kind != TExternalRunKind::EditImage) LStato_->repaint();
        BApplica_->setEnabled(true);
    } else {
        idle_ = true;
        ProgramNotStartedHint(workFile_);
        SetIdleControls(true);
    }
}

void TFeditImg::ProgramNotStartedHint(const std::string&) {
    ShowInfo("You may have to define the editor in Windows, or in TAVORA by using \"Tools >Program options...\"");
}

void TFeditImg::ProgramEnded() {
    // The run is over, so the thread and process are forgotten; a later StopProcessWait then has
    // no finished run to act on.
    waitThread_ = nullptr;
    process_ = TProcessInfo();
    if (cancelled_) {
        done(ModalAbort);
        return;
    }
    // A single-instance editor hands the file to its running copy and returns
    // at once: the picture is not saved yet, so keep waiting for it.
    if ((Kind == TExternalRunKind::EditImage || Kind == TExternalRunKind::ImagePlugin) && FileExists(workFile_) &&
        WorkFileStamp() == writtenStamp_) {
        // idle_ stays false during this wait. Apply therefore still works and takes the file as it
        // is, and Cancel still ends the wait.
        LStato_->setText(QStringLiteral("Waiting for the picture to be saved..."));
        WatchWorkFile();
        return;
    }
    ImportResult();
}

void TFeditImg::WatchWorkFile() {
    if (watcher_) return;
    watcher_ = new QFileSystemWatcher(this);
    const QString file = FromFileName(workFile_);
    watcher_->addPath(file);
    // Many editors save by replacing the file, and Qt stops watching a path once it is removed or
    // renamed. The folder watch still reports the new file.
    watcher_->addPath(QFileInfo(file).absolutePath());
    auto* settle = new QTimer(watcher_);
    settle->setSingleShot(true);
    settle->setInterval(500);
    // Each change restarts the 500 ms: changes at 0, 200 and 400 ms lead to one check at 900 ms,
    // when a save made in several writes has probably settled.
    auto changed = [settle] { settle->start(); };
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle, changed);
    connect(settle, &QTimer::timeout, this, [this] {
        if (idle_ || cancelled_) return;
        // The folder also reports changes to other files, and a file being replaced may be absent
        // for a moment. In both cases the wait simply goes on.
        if (!FileExists(workFile_) || WorkFileStamp() == writtenStamp_) return;
        // Stopped before the import, so that one more save cannot set off a second one.
        StopWatching();
        ImportResult();
    });
}

void TFeditImg::StopWatching() {
    if (!watcher_) return;
    // This can run inside the timeout of the settle timer, a child of the watcher. Deleting at
    // once would destroy the timer while its signal is still being delivered.
    watcher_->deleteLater();
    watcher_ = nullptr;
}

void TFeditImg::BApplicaClick() {
    if (idle_) return;
    // The wait is ended before importing, otherwise the program's end would import the file again.
    // The content is not compared with the stamp, so even an unchanged file is taken.
    StopProcessWait(process_, waitThread_);
    StopWatching();
    idle_ = true;
    ImportResult();
}

void TFeditImg::BannullaClick() { reject(); }

void TFeditImg::reject() {
    if (!idle_) {
        // Set before the wait is taken down, because ImportResult and the settle timer both give
        // up when they see it. Escape comes this way too, as QDialog turns it into reject().
        cancelled_ = true;
        StopProcessWait(process_, waitThread_);
        StopWatching();
        SetIdleControls(true);
        idle_ = true;
    }
    QDialog::reject();
}

void TFeditImg::closeEvent(QCloseEvent* event) {
    // If the wait cannot be stopped the window stays open. Otherwise QDialog's handler calls
    // reject() on a visible dialog, which sets cancelled_ and removes the watcher.
    if (!idle_ && !StopProcessWait(process_, waitThread_)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFeditImg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        DialogHost().ShowDialogHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFeditImg::BopzioniClick() {
    if (OptionsOpener()) OptionsOpener()(this);
}

void TFeditImg::ImportResult() {
    if (cancelled_) return;
    const bool produced = Kind == TExternalRunKind::LinkPlugin ? ImportLink() : ImportImage();
    ++imports_;
    idle_ = true;
    SetIdleControls(true);
    // A text, object or link plug-in that left nothing is reported, with
    // its exit status: the command did not do what was asked.
    if (!produced && (Kind == TExternalRunKind::TextPlugin || Kind == TExternalRunKind::ObjectPlugin ||
                      Kind == TExternalRunKind::LinkPlugin)) {
        // An exit status of 2 gives "The plug-in produced nothing (exit status 2)."; at -1 the
        // status is left out.
        ShowWarning("The plug-in produced nothing" +
                    (exitStatus_ >= 0 ? " (exit status " + std::to_string(exitStatus_) + ")." : std::string(".")));
        done(QDialog::Rejected);
        return;
    }
    // The image kinds and ObjectPluginHandBack end here even without a result, so after a
    // hand-back run the opener must check ResultObject for null.
    done(QDialog::Accepted);
}

bool TFeditImg::ImportLink() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return false;
    const std::string psc = WithExtension(workFile_, ".psc");
    const std::string code = FileExists(workFile_) ? ReadWholeFile(workFile_) : std::string();
    const std::string heads = FileExists(psc) ? ReadWholeFile(psc) : std::string();
    // Both files are removed only after their text has been read into memory.
    TOKWset::RemoveProgramTempFile(workFile_);
    TOKWset::RemoveProgramTempFile(psc);
    // Either text alone is enough for a link; only when both are empty did the plug-in leave
    // nothing.
    if (code.empty() && heads.empty()) return false;
    if (!LinkObject) {
        // ownedLink_ keeps the new link, so it is destroyed with the window unless TakeLinkObject
        // is called; LinkObject is only a view of it.
        ownedLink_ = main->NewObjectOfKind(speclink);
        ownedLink_->Rec().Set<rec::slink::Anchor>(-1);
        LinkObject = ownedLink_.get();
    }
    LinkObject->LoadMainBlock();
    // The new block joins the plug-in's name with both texts; PrepareWorkFile takes it apart with
    // TLinkPluginText::Parse at the next edit.
    LinkObject->SetMainBlock(std::make_unique<TMemoryStream>(LinkPluginText(PluginName, code, heads)));
    LinkObject->Rec().Set<rec::slink::Action>(status::slink::Plugin);
    return true;
}

bool TFeditImg::ImportImage() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return false;
    // A plug-in that could only leave a bitmap: convert it first.
    const std::string bitmap = WithExtension(workFile_, ".bmp");
    // The bitmap counts only when the expected file is missing: no "plugin.gif", but a
    // "plugin.bmp". For a work file that is itself a ".bmp" both names are equal and this never
    // holds.
    if (!FileExists(workFile_) && FileExists(bitmap)) {
        std::string converted;
        if (BitmapConverter()) {
            if (!BitmapConverter()(bitmap, converted, this)) return false;
        } else {
            TFimgFromClip window(this);
            window.InputFile = bitmap;
            if (RunModal(window) != QDialog::Accepted || window.InputFile.empty()) return false;
            converted = window.InputFile;
        }
        TOKWset::RemoveProgramTempFile(bitmap);
        if (converted != workFile_) TOKWset::RemoveProgramTempFile(workFile_);
        // From here on workFile_ names the converted picture, which the rest of the import reads.
        workFile_ = converted;
    }
    if (!FileExists(workFile_)) return false;
    TOKWpicture picture;
    picture.SetImageNameL(workFile_);
    // A file that exists but yields no picture counts as no result.
    if (picture.Empty()) return false;
    Preview_->setPixmap(QPixmap::fromImage(picture.Image()));
    const bool transparent = picture.Gif() && picture.Gif()->IsTransparent();
    // An edited picture keeps its name; the work file's may be a made-up one.
    const bool edited = (Kind == TExternalRunKind::EditImage || Kind == TExternalRunKind::ImagePlugin) && Image;
    TOKWoggetto* image = main->NewImageObject(workFile_, transparent, picture.Width(), picture.Height(),
                                              edited ? Image->GetFileName() : std::string());
    if (!image) return false;
    // Owns the image only while it is unregistered, so the early returns below free it. An image
    // that came back already registered is not this function's to delete.
    std::unique_ptr<TOKWoggetto> unregistered(image->Registered() ? nullptr : image);
    TOKWCustomFrameSet* editor = DialogHost().Editor();

    if (Kind == TExternalRunKind::EditImage || Kind == TExternalRunKind::ImagePlugin) {
        if (EditChoice() == 0) {
            if (!PageImage) return false;
            auto* visual = dynamic_cast<TZadVisual*>(PageImage->Visual());
            // The backup is made before the record changes, so that it holds the old picture.
            if (visual) visual->CreateBackup();
            // Registering comes first, so the index written to the record next belongs to an image
            // the hypertext already holds.
            if (unregistered) unregistered.release()->Register(-1);
            PageImage->Rec().Set<rec::pimg::MainPicture>(image->Index());
            PageImage->ReleasePicture();
            if (visual) {
                visual->RefreshFromObject();
                visual->update();
            }
        } else if (Image) {
            // Image itself stays and only its content is replaced, so whatever refers to it shows
            // the new picture. The pages are then laid out again, as the size may differ.
            Image->ReplaceContent(unregistered ? unregistered.release() : image);
            if (editor) RelayoutFramePages(editor);
        }
        return true;
    }
    if (Kind == TExternalRunKind::ObjectPluginHandBack || (Kind == TExternalRunKind::TextPlugin && HandBackImage)) {
        if (unregistered) unregistered.release()->Register(-1);
        ResultObject = image;
        return true;
    }
    // A text or object plug-in: at the caret of the current text box.
    TOKWTextAttributes* attributes = editor ? editor->GetTextAttributes() : nullptr;
    // Without a text box there is no caret to insert at, so the image goes back to the opener.
    if (!attributes) {
        if (unregistered) unregistered.release()->Register(-1);
        ResultObject = image;
        return true;
    }
    if (unregistered) unregistered.release()->Register(-1);
    std::unique_ptr<TOKWoggetto> pageImage = main->AddImmagineNew(image);
    if (!pageImage) return false;
    // The page image is released to the text attributes, so this function must not use it
    // afterwards.
    attributes->InsertObject(pageImage.release(), true);
    return true;
}

}  // namespace tavora
