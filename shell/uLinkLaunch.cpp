/*
 * Carries out a link that points at a program, a file or a web address. LinkPlaceOf describes
 * where the hypertext lies, DecideLink turns the link text and that place into a request, and
 * LaunchLinkText refuses it, asks about it or goes straight on, then branches on how the request
 * is to be run. OpenFileWithDesktop and ShowShellError form a pair: the first reduces an opening
 * to a numeric code, the second turns the code into a message and stays silent above 32. The
 * chooser for the copy's destination is the one piece of state held here.
 */
#include "shell/uLinkLaunch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "document/uDocText.h"
#include "document/uOKWlinks.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "platform/TextBytes.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Made on first use and empty until SetLinkSaveChooser fills it; LaunchLinkText takes an empty
// chooser as the sign to show the file dialog.
TLinkSaveChooser& SaveChooser() {
    static TLinkSaveChooser chooser;
    return chooser;
}

// Cuts at either kind of slash, so "C:\docs\a.txt" and "/docs/a.txt" both give "a.txt"; a path
// that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Looks for the marker anywhere in the text and in any letter case, so "CDDrive:" counts too.
bool NeedsCdFolder(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("cddrive:") != std::string::npos;
}

// Writes the parameter file (mode 0600) in the hypertext's temporary folder;
// its path, or "" after telling the user.
std::string WriteParameterFile(const TLaunchRequest& request, TOKWoggetto* link, TOKWset* set,
                               TOKWCustomFrameSet* page) {
    // The temporary name comes from the hypertext, so without a set the path stays empty and the
    // launch ends with the error below.
    const std::string path = set ? set->UniqueTempFileName(request.ParameterFile) : std::string();
    if (path.empty()) {
        ShowError("Error in file opening: " + FileNameText(request.ParameterFile));
        return {};
    }
    // Stays empty when the page or link that should fill it is null; the file is then still
    // written, with no content.
    TMemoryStream content;
    if (request.DumpPage) {
        if (page) page->SaveTextToStream(content);
    } else if (link) {
        link->WriteAttributes(content);
    }
    if (WriteFileAtomically(path, content.Bytes(), 0600) != TAtomicWrite::Written) {
        ShowError("Error in file opening: " + FileNameText(path));
        return {};
    }
    return path;
}

}  // namespace

TLinkPlace LinkPlaceOf(const TOKWset* set) {
    TLinkPlace place;
    // "Untitled" stands for a hypertext without a file, which leaves both the document and its
    // folder empty.
    if (set && !set->OKWFileName.empty() && set->OKWFileName != "Untitled") {
        place.Document = set->OKWFileName;
        const QFileInfo info(FromFileName(set->OKWFileName));
        // A relative file name gives no folder, since it would depend on the current directory.
        if (info.isAbsolute()) place.HypertextFolder = ToFileName(info.absolutePath());
    }
    std::string cd = ReadRegString(CdDriveKey, CdDriveValue);
    if (cd == "notfound") cd.clear();
    std::replace(cd.begin(), cd.end(), '\\', '/');
    if (!cd.empty() && !QFileInfo(FromFileName(cd)).isDir()) {
        // Clearing the stored value as well spares later calls the same stale folder;
        // LaunchLinkText can then ask for a new one.
        WriteRegString(CdDriveKey, CdDriveValue, "");
        cd.clear();
    }
    place.CdFolder = cd;
    return place;
}

void SetLinkSaveChooser(TLinkSaveChooser chooser) { SaveChooser() = std::move(chooser); }

bool LaunchLinkText(const std::string& linkText, TOKWoggetto* link, TOKWset* set, TOKWCustomFrameSet* page) {
    // The link is document text, in the hypertext's code page; the folders
    // and the programs it names are the file system's. The policy decides
    // on the file system's spelling, so that what it names is what is
    // looked up, started and opened.
    const std::string text = ToFileName(ShownText(set, linkText));
    TLinkPlace place = LinkPlaceOf(set);
    if (place.CdFolder.empty() && set && NeedsCdFolder(text)) {
        // Asks for the CD folder (and stores it) once, then decides again.
        std::string resolved;
        set->ResolveCdDrive("cddrive:", true, resolved);
        // The place is read again because the folder just chosen reaches it only through the
        // stored option.
        place = LinkPlaceOf(set);
    }
    const TLaunchRequest request = DecideLink(text, place);
    if (request.Verdict == TLinkVerdict::Refuse) {
        ShowWarning(FileNameText(request.Reason));
        return false;
    }
    // Approval is recorded only after a yes, so a declined link asks again next time.
    if (request.Verdict == TLinkVerdict::Ask && !LinkApproved(request)) {
        if (AskYesNo(FileNameText(request.Question())) != idYes) return false;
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
            // A web address goes to the desktop as it stands; OpenFileWithDesktop would look for
            // it on the disk and answer 2.
            if (request.Kind == TLinkKind::Web || IsWebAddress(request.Target)) {
                if (!OpenWithDesktop(FromFileName(request.Target))) {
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
            for (const std::string& a : request.Arguments) arguments << FromFileName(a);
            if (!request.ParameterFile.empty()) {
                const std::string file = WriteParameterFile(request, link, set, page);
                if (file.empty()) return false;
                // The parameter file is the last argument, after those the request brought.
                arguments << FromFileName(file);
            }
            if (!LaunchDetached(FromFileName(request.Target), arguments)) {
                ShowError("Error in file opening: " + FileNameText(request.Target));
                return false;
            }
            if (request.ShowLoading) ShowInfo("Loading in progress");
            return true;
        }
        case TLaunchHow::Copy: {
            std::string destination = BaseName(request.Target);
            bool chosen = false;
            if (SaveChooser()) {
                // The chooser receives the proposed name and overwrites it with the destination.
                chosen = SaveChooser()(destination);
            } else {
                const QString name = QFileDialog::getSaveFileName(nullptr, QString(), FromFileName(destination),
                                                                  QStringLiteral("(*.*)"));
                chosen = !name.isEmpty();
                destination = ToFileName(name);
            }
            if (!chosen || destination.empty()) return false;
            // A file the user made read-only is not copied over, as no writer replaces one.
            int refused = ReadOnlyFileError(destination);
            // Cleared so that an older error is not reported as this copy's; a failure that sets
            // no errno is told as EIO.
            errno = 0;
            if (!refused && !CopyFileReplacing(request.Target, destination)) refused = errno ? errno : EIO;
            if (refused) {
                ShowError("Error writing file " + FileNameText(destination) + ": " + std::strerror(refused));
                return false;
            }
            // A copy a document asked for never becomes a program.
            struct stat st {};
            // Only the execute bits go: mode 0755 becomes 0644, and 0600 stays as it is.
            if (::stat(destination.c_str(), &st) == 0) ::chmod(destination.c_str(), st.st_mode & ~mode_t(0111));
            return true;
        }
        // Neither of these starts or copies anything here, so the answer is false.
        case TLaunchHow::Hypertext:
        case TLaunchHow::None: break;
    }
    return false;
}

// The checks run before the desktop is called, so a missing file (2) and an unreadable one (5) are
// told apart from a missing viewer (31). Success is 33, the first value above the limit of 32 that
// callers test.
int OpenFileWithDesktop(const std::string& path) {
    if (path.empty()) return 2;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? 5 : 2;
    if (::access(path.c_str(), R_OK) != 0) return 5;
    if (!OpenWithDesktop(FromFileName(path))) return 31;
    return 33;
}

void ShowShellError(int code, const std::string& fileName) {
    const std::string name = FileNameText(BaseName(fileName));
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
        // Success codes such as 33 end here without a message.
        default: break;
    }
}

}  // namespace tavora
