#include "shell/uLinkLaunch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "document/uOKWlinks.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/CodePage.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

TLinkSaveChooser& SaveChooser() {
    static TLinkSaveChooser chooser;
    return chooser;
}

QString FromBytes(const std::string& path) { return QString::fromLocal8Bit(path.data(), qsizetype(path.size())); }

std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool NeedsCdFolder(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("cddrive:") != std::string::npos;
}

// Writes the parameter file (mode 0600) in the hypertext's temporary folder;
// its path, or "" after telling the user.
std::string WriteParameterFile(const TLaunchRequest& request, TOKWoggetto* link, TOKWset* set,
                               TOKWCustomFrameSet* page) {
    const std::string path = set ? set->UniqueTempFileName(request.ParameterFile) : std::string();
    if (path.empty()) {
        ShowError("Error in file opening: " + request.ParameterFile);
        return {};
    }
    TMemoryStream content;
    if (request.DumpPage) {
        if (page) page->SaveTextToStream(content);
    } else if (link) {
        link->WriteAttributes(content);
    }
    if (WriteFileAtomically(path, content.Bytes(), 0600) != TAtomicWrite::Written) {
        ShowError("Error in file opening: " + path);
        return {};
    }
    return path;
}

}  // namespace

TLinkPlace LinkPlaceOf(const TOKWset* set) {
    TLinkPlace place;
    if (set && !set->OKWFileName.empty() && set->OKWFileName != "Untitled") {
        place.Document = set->OKWFileName;
        const QFileInfo info(FromBytes(set->OKWFileName));
        if (info.isAbsolute()) place.HypertextFolder = info.absolutePath().toLocal8Bit().toStdString();
    }
    std::string cd = ReadRegString(CdDriveKey, CdDriveValue);
    if (cd == "notfound") cd.clear();
    std::replace(cd.begin(), cd.end(), '\\', '/');
    if (!cd.empty() && !QFileInfo(FromBytes(cd)).isDir()) {
        WriteRegString(CdDriveKey, CdDriveValue, "");
        cd.clear();
    }
    place.CdFolder = cd;
    return place;
}

void SetLinkSaveChooser(TLinkSaveChooser chooser) { SaveChooser() = std::move(chooser); }

bool LaunchLinkText(const std::string& text, TOKWoggetto* link, TOKWset* set, TOKWCustomFrameSet* page) {
    TLinkPlace place = LinkPlaceOf(set);
    if (place.CdFolder.empty() && set && NeedsCdFolder(text)) {
        // Asks for the CD folder (and stores it) once, then decides again.
        std::string resolved;
        set->ResolveCdDrive("cddrive:", true, resolved);
        place = LinkPlaceOf(set);
    }
    const TLaunchRequest request = DecideLink(text, place);
    if (request.Verdict == TLinkVerdict::Refuse) {
        ShowWarning(request.Reason);
        return false;
    }
    if (request.Verdict == TLinkVerdict::Ask && !LinkApproved(request)) {
        if (AskYesNo(request.Question()) != idYes) return false;
        ApproveLink(request);
    }
    switch (request.How) {
        case TLaunchHow::Desktop: {
            if (!request.ParameterFile.empty()) {
                const std::string file = WriteParameterFile(request, link, set, page);
                if (file.empty()) return false;
                ShowShellError(OpenFileWithDesktop(file), file);
                return true;
            }
            if (request.Kind == TLinkKind::Web || IsWebAddress(request.Target)) {
                if (!OpenWithDesktop(ToUnicode(request.Target, 1252))) {
                    ShowShellError(31, request.Target);
                    return false;
                }
                return true;
            }
            const int code = OpenFileWithDesktop(request.Target);
            ShowShellError(code, request.Target);
            if (code > 32 && request.ShowLoading) ShowInfo("Loading in progress");
            return code > 32;
        }
        case TLaunchHow::Program: {
            QStringList arguments;
            for (const std::string& a : request.Arguments) arguments << ToUnicode(a, 1252);
            if (!request.ParameterFile.empty()) {
                const std::string file = WriteParameterFile(request, link, set, page);
                if (file.empty()) return false;
                arguments << FromBytes(file);
            }
            if (!LaunchDetached(FromBytes(request.Target), arguments)) {
                ShowError("Error in file opening: " + request.Target);
                return false;
            }
            if (request.ShowLoading) ShowInfo("Loading in progress");
            return true;
        }
        case TLaunchHow::Copy: {
            std::string destination = BaseName(request.Target);
            bool chosen = false;
            if (SaveChooser()) {
                chosen = SaveChooser()(destination);
            } else {
                const QString name =
                    QFileDialog::getSaveFileName(nullptr, QString(), FromBytes(destination), QStringLiteral("(*.*)"));
                chosen = !name.isEmpty();
                destination = name.toLocal8Bit().toStdString();
            }
            if (!chosen || destination.empty()) return false;
            if (!CopyFileReplacing(request.Target, destination)) {
                ShowError("Error in file opening: " + destination);
                return false;
            }
            // A copy a document asked for never becomes a program.
            struct stat st {};
            if (::stat(destination.c_str(), &st) == 0) ::chmod(destination.c_str(), st.st_mode & ~mode_t(0111));
            return true;
        }
        case TLaunchHow::Hypertext:
        case TLaunchHow::None: break;
    }
    return false;
}

int OpenFileWithDesktop(const std::string& path) {
    if (path.empty()) return 2;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? 5 : 2;
    if (::access(path.c_str(), R_OK) != 0) return 5;
    if (!OpenWithDesktop(FromBytes(path))) return 31;
    return 33;
}

void ShowShellError(int code, const std::string& fileName) {
    const std::string name = BaseName(fileName);
    switch (code) {
        case 2:
        case 3: ShowError("Error in file opening: " + name); break;
        case 5: ShowError("Access Denied: " + name); break;
        case 8:
        case 11:
        case 26:
        case 28:
        case 29:
        case 30:
        case 32: ShowError(std::to_string(code) + " Error on " + name); break;
        case 27:
        case 31: ShowError("It seems the viewer for the file is not present. File: " + name); break;
        default: break;
    }
}

}  // namespace tavora
