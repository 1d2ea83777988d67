/*
 * Decides what becomes of a file that a hypertext link points to, and carries it out. Run reads
 * the link's flag byte and, when that is 0, the setting kept for the file's extension; then it
 * opens the file, saves a copy, starts a chosen program or shows the window. The buttons lead to
 * the same click methods that Run calls directly, so these must also work while the window is
 * hidden. LinkObject is set from outside and has to stay alive while the window uses it.
 */
#include "shell/u3FilesF.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "platform/TextBytes.h"
#include "document/uDocText.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uLinkPolicy.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uSafePath.h"
#include "platform/Desktop.h"
#include "shell/uLinkLaunch.h"

namespace tavora {

namespace {

// The flag a file link keeps when its author chose "run this file without
// asking for user confirmation".
constexpr std::size_t RunWithoutAskingOffset = 84;

// Both separators count, because an archived name may have been written on another system:
// "docs\old/a.txt" gives "a.txt". A path that ends in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The dot is looked for in the base name only, so a dot in a folder name is not taken for one:
// "v1.2/README" gives "", "v1.2/Photo.JPG" gives ".jpg". The dot is part of the result.
std::string LowerExtension(const std::string& name) {
    const std::string base = BaseName(name);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = base.substr(dot);
    // The parameter is unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The embedded file on disk, once, without any execute bit.
std::string Extracted(TOKWoggetto& link) {
    const std::string file = link.ExtractFile();
    if (file.empty()) return file;
    struct stat st {};
    // chmod is called only when one of the three execute bits is set; the other permission bits
    // stay as they were. For example 0755 becomes 0644.
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 0111)) ::chmod(file.c_str(), st.st_mode & ~mode_t(0111));
    return file;
}

}  // namespace

TFFiles::TFFiles(QWidget* parent) : QDialog(parent) {
    setObjectName("FFiles");
    setWindowTitle("Link to file");
    auto* layout = new QVBoxLayout(this);
    auto* introLabel = new QLabel("The link you have followed points to file:", this);
    introLabel->setObjectName("LabelIntro");
    layout->addWidget(introLabel);
    LabelFile = new QLabel("...", this);
    LabelFile->setObjectName("LabelFile");
    layout->addWidget(LabelFile);
    auto* actionLabel = new QLabel("Choose action:", this);
    actionLabel->setObjectName("LabelAction");
    layout->addWidget(actionLabel);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(FromUtf8(text), this);
        b->setObjectName(FromUtf8(name));
        row->addWidget(b);
        return b;
    };
    Besegui = button("Besegui", "&Execute");
    Bsalva = button("Bsalva", "&Save...");
    Bavanzate = button("Bavanzate", "A&dvanced...");
    BCancel = button("BCancel", "&Cancel");
    // Enter saves a copy; executing takes a deliberate click or its shortcut key.
    Bsalva->setDefault(true);
    connect(Besegui, &QPushButton::clicked, this, &TFFiles::BeseguiClick);
    connect(Bsalva, &QPushButton::clicked, this, &TFFiles::BsalvaClick);
    connect(Bavanzate, &QPushButton::clicked, this, &TFFiles::BavanzateClick);
    connect(BCancel, &QPushButton::clicked, this, &TFFiles::BAnnullaClick);
}

TFFiles::~TFFiles() = default;

std::string TFFiles::ArchiveName() const { return LinkObject ? LinkObject->GetFileName() : std::string(); }

// The archived name is stored in the document, in its code page; the copy
// taken out of the archive is a local file name.
QString TFFiles::ArchiveText(const std::string& name) const {
    return ShownText(LinkObject ? LinkObject->Hypertext() : nullptr, name);
}

// Flag 1 opens the file at once if its kind allows it and asks otherwise; flag 0 leaves the choice
// to the extension's setting; with other values nothing happens. The label is filled before the
// window can show.
void TFFiles::Run() {
    if (!LinkObject) return;
    const std::string archive = ArchiveName();
    const std::string ext = LowerExtension(archive);
    LabelFile->setText(ArchiveText(BaseName(archive)));
    const std::uint8_t flag = LinkObject->Rec().Byte(RunWithoutAskingOffset);
    if (flag == 1) {
        // Without the question only for a kind of file that cannot run
        // anything (a picture, plain text, PDF, audio, video); the rest asks.
        const std::string file = Extracted(*LinkObject);
        if (!file.empty() && OpensWithoutQuestion(file)) {
            BeseguiClick();
            return;
        }
        RunModal(*this);
        return;
    }
    if (flag != 0) return;
    // An extension set to "ask", or to a value without a case of its own, ends in the default
    // branch and shows the window.
    switch (ExtensionAction(ext, extAsk)) {
        case extSave: BsalvaClick(); break;
        case extRunRegistered: BeseguiClick(); break;
        case extRunAppPath: {
            const std::string program = ExtensionAppPath(ext);
            const std::string file = Extracted(*LinkObject);
            // The file is passed as a separate argument, so blanks in its name need no quoting.
            // Without a program or an extracted file nothing is started.
            if (!program.empty() && !file.empty()) LaunchDetached(FromFileName(program), {FromFileName(file)});
            break;
        }
        default: RunModal(*this); break;
    }
}

// The test looks at the extracted file and not just at its extension, so a script under a harmless
// name is refused too. The window closes with Accepted after a refusal as well.
void TFFiles::BeseguiClick() {
    const std::string file = LinkObject ? Extracted(*LinkObject) : std::string();
    if (!file.empty() && IsProgramContent(file, false)) {
        ShowError("A program or script in a hypertext is not run. Save it to look at it first: " +
                  FileNameText(BaseName(file)));
    } else {
        ShowShellError(OpenFileWithDesktop(file), file);
    }
    done(QDialog::Accepted);
}

void TFFiles::BsalvaClick() {
    if (LinkObject) {
        // The proposed name comes from the document: cleaned as every such
        // name is before it names a file.
        std::string name = SafeFileName(ArchiveName());
        bool chosen = false;
        // ChooseSaveFile, when set, takes the place of the save dialog and may change the name in
        // place; its result says whether to go on.
        if (ChooseSaveFile) {
            chosen = ChooseSaveFile(name);
        } else {
            const QString picked =
                QFileDialog::getSaveFileName(this, QString(), ArchiveText(name), QStringLiteral("All files (*.*)"));
            chosen = !picked.isEmpty();
            name = ToFileName(picked);
        }
        if (chosen && !name.empty() && !LinkObject->SaveDataToFile(name)) {
            // errno is copied first, because the calls that build the message may overwrite it.
            const int error = errno;
            ShowError("Error writing file " + FileNameText(name) + ": " + std::strerror(error));
        }
    }
    done(QDialog::Accepted);
}

void TFFiles::BAnnullaClick() { done(QDialog::Rejected); }

void TFFiles::BavanzateClick() {
    if (OpenExtensionOptions) OpenExtensionOptions();
}

// The external file name, when the link has one, replaces the text that Run put in the label; the
// archived name is used only if the label is still empty. The window is raised once more after 600
// ms.
void TFFiles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (LinkObject && !LinkObject->ExternalFileName.empty())
        LabelFile->setText(FromFileName(BaseName(LinkObject->ExternalFileName)));
    if (LabelFile->text().isEmpty()) LabelFile->setText(ArchiveText(BaseName(ArchiveName())));
    front_ = CurrentClock().StartSingleShot(600, [this] {
        raise();
        activateWindow();
    });
}

void TFFiles::hideEvent(QHideEvent* event) {
    // The timer's callback holds a bare pointer to this window, so the timer is dropped before the
    // window goes: a hidden window must not be raised.
    front_.reset();
    QDialog::hideEvent(event);
}

}  // namespace tavora
