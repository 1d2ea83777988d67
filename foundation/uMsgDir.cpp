/*
 * Puts message boxes, text conversion, file helpers, icon numbers, special folders and shortcuts
 * behind plain functions on std::string. Questions and notices end in one call to the current
 * message responder, whose answer comes back as the button chosen. Path functions first turn
 * backslashes into "/", and folder listings are sorted, so a mask that fits several files picks
 * the same one each time. Icon numbers are kept for the run in a map by extension and in one
 * variable for folders. Shortcuts are symbolic links, placed in the folder GetShellFolder gives
 * unless the caller names another.
 */
#include "foundation/uMsgDir.h"

#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/uMessageText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Environment.h"

namespace tavora {

namespace fs = std::filesystem;

// ---- Message boxes -------------------------------------------------------

std::string QuestionCaption;

namespace {

// The unicode flag covers caption and text together: set, both must be UTF-8; unset, both are in
// the open document's code page.
int Ask(MessageKind kind, std::string caption, const std::string& text, int defaultButton = 0, bool unicode = false) {
    return CurrentMessageResponder()->Answer(MessageRequest{kind, std::move(caption), text, defaultButton, unicode});
}

}  // namespace

void ShowInfo(const std::string& text) {
    // An information box must never take its caller down with it.
    try {
        Ask(MessageKind::Info, "Information", text);
    } catch (...) {
    }
}
// Unlike in ShowInfo, an exception thrown by the responder reaches the caller here.
void ShowWarning(const std::string& text) { Ask(MessageKind::Warning, "Warning!", text); }
void ShowError(const std::string& text) { Ask(MessageKind::Error, "Error!", text); }

std::string FileNameText(std::string_view path) { return FromUnicode(FromFileName(path), OpenDocumentCodePage(), '?'); }
QString MessageText(std::string_view bytes) { return OpenDocumentText(bytes); }
std::string MessageBytes(const QString& text, int* unmapped) {
    int missing = 0;
    std::string bytes = FromUnicode(text, OpenDocumentCodePage(), '?', missing);
    // Added to the caller's count, not stored over it, so one counter can run through several
    // calls; the caller must set it to a start value first.
    if (unmapped) *unmapped += missing;
    return bytes;
}
QString LocalText(std::string_view bytes) { return ToUnicode(bytes, CurrentEnvironment().codePage); }
std::string LocalBytes(const QString& text) { return FromUnicode(text, CurrentEnvironment().codePage); }
std::string FileNameUnicode(std::string_view path) { return FromFileName(path).toUtf8().toStdString(); }
void ShowWarningUnicode(const std::string& text, const std::string& details) {
    // The caption is ASCII, the same in UTF-8.
    MessageRequest request{MessageKind::Warning, "Warning!", text, 0, true};
    // Ask has no parameter for the details, so the request is built and sent here.
    request.details = details;
    CurrentMessageResponder()->Answer(request);
}
int AskYesNoUnicode(const std::string& text, int defaultButton) {
    // QuestionCaption is kept in the document's code page and has to become UTF-8, since the flag
    // at the end declares the caption as UTF-8 too. A default of idYes is handed on as 0, the
    // value Ask uses when no default is given.
    return Ask(MessageKind::YesNo, ToUnicode(QuestionCaption, OpenDocumentCodePage()).toUtf8().toStdString(), text,
               defaultButton == idYes ? 0 : defaultButton, true);
}
int AskYesNoCancelUnicode(const std::string& text, int defaultButton) {
    return Ask(MessageKind::YesNoCancel, ToUnicode(QuestionCaption, OpenDocumentCodePage()).toUtf8().toStdString(),
               text, defaultButton == idYes ? 0 : defaultButton, true);
}
void ShowMessage(const std::string& text) { Ask(MessageKind::Plain, "", text); }
int AskYesNo(const std::string& text, int defaultButton) {
    return Ask(MessageKind::YesNo, QuestionCaption, text, defaultButton == idYes ? 0 : defaultButton);
}
int AskYesNoCancel(const std::string& text, int defaultButton) {
    return Ask(MessageKind::YesNoCancel, QuestionCaption, text, defaultButton == idYes ? 0 : defaultButton);
}
int AskYesNoAll(const std::string& text) { return Ask(MessageKind::YesNoAll, "", text); }

// ---- Files and folders ---------------------------------------------------

namespace {

std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// An empty folder becomes "/", the root of the file system, so callers must rule out "" before
// they come here.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Changes A to Z only, whatever the locale, so the bytes of multi-byte letters pass through
// unharmed and accented capitals stay different from their small forms.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

// Works on bytes, so "?" stands for one byte, not for one letter of several bytes. Example:
// "abcbd" against "a*bd" first tries the star as empty and matches "b", fails on "c" against "d",
// goes back and lets the star grow until it covers "bc", then matches "bd".
bool MatchFrom(const std::string& name, std::size_t n, const std::string& mask, std::size_t m) {
    // Iterative "*" matching with one backtrack point: linear in practice.
    std::size_t starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            // The star is first taken as matching nothing; its place is remembered for a later
            // retry.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (starMask != std::string::npos) {
            // Mismatch after a star: let the star swallow one more byte and try the rest of the
            // mask again from there.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up, so what is left of the mask may only have been stars.
    return m == mask.size();
}

// Entry names of a folder in name order; empty when it cannot be read.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code forms keep an unreadable folder from throwing. An error halfway ends the loop
    // and leaves the names read so far.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The system lists entries in no fixed order; FirstFileMatching and FileSizeOf rely on this
    // sort for a repeatable first match. It goes by byte value, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

bool HasMask(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

}  // namespace

void DeleteFolderTree(const std::string& path) {
    if (path.empty()) return;
    RemoveTree(NativePath(path));
}

void DeleteFolderFiles(const std::string& path) {
    // Without this test WithSlash would make "/" of an empty path and the loop would delete files
    // in the root folder.
    if (path.empty()) return;
    const std::string folder = WithSlash(NativePath(path));
    for (const std::string& name : NamesIn(folder)) {
        std::error_code ec;
        const std::string entry = folder + name;
        // The status is that of the entry itself, not of what it links to: a link to a folder is
        // removed as a link and its target stays. Real subfolders are kept, and a file that cannot
        // be removed is passed over silently.
        if (fs::symlink_status(entry, ec).type() != fs::file_type::directory && !ec) fs::remove(entry, ec);
    }
}

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    // Example: "readme" fails against "readme.*" here for want of a dot, then matches the
    // shortened mask "readme" below. In the same way "*.*" shrinks to "*" and fits every name.
    if (MatchFrom(name, 0, mask, 0)) return true;
    // "name.*" also stands for "name" without any extension.
    return mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
           MatchFrom(name, 0, mask.substr(0, mask.size() - 2), 0);
}

std::string FirstFileMatching(const std::string& folder, const std::string& mask) {
    if (folder.empty()) return {};
    const std::string dir = WithSlash(NativePath(folder));
    for (const std::string& name : NamesIn(dir)) {
        if (!MatchesFileMask(name, mask)) continue;
        std::error_code ec;
        // Links are followed here, so a link to a folder is skipped like a folder.
        if (!fs::is_directory(dir + name, ec)) return dir + name;
    }
    return {};
}

bool CopyFileOverwrite(const std::string& source, const std::string& destination) {
    return CopyFileReplacing(NativePath(source), NativePath(destination));
}

// Gives 0 for a missing file, a folder or a failed read as well as for an empty file, so 0 does
// not prove that the file exists.
std::int64_t FileSizeOf(const std::string& path) {
    std::string p = NativePath(path);
    if (p.empty()) return 0;
    const std::size_t slash = p.rfind('/');
    // The folder keeps its slash, so its length is also where the name starts: "a/b*.txt" splits
    // into "a/" and "b*.txt". Only this last part may hold wildcards. Without a slash the folder
    // is "" and NamesIn reads the current one.
    const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    const std::string name = p.substr(folder.size());
    if (HasMask(name)) {
        p.clear();
        for (const std::string& entry : NamesIn(folder))
            if (MatchesFileMask(entry, name)) {
                p = folder + entry;
                break;
            }
        if (p.empty()) return 0;
    }
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return 0;
    const std::uintmax_t size = fs::file_size(p, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

std::string JoinParams(int firstIndex) {
    if (firstIndex < 0) return {};
    std::string text = ParamStr(firstIndex);
    if (firstIndex < ParamCount()) {
        for (int i = firstIndex + 1; i <= ParamCount(); ++i) {
            const std::string param = ParamStr(i);
            // An empty parameter ends the text, and those after it are left out. Parameters are
            // joined by single spaces without quotes, so one that contains spaces cannot be told
            // apart afterwards.
            if (param.empty()) break;
            text += ' ';
            text += param;
        }
    }
    return text;
}

// ---- Icons ---------------------------------------------------------------

std::map<std::string, int> FileIconCache;
// Counts the icon requests that the stored values could not answer, for files and folders
// together.
int ShellIconLookups = 0;

namespace {

// Marks the folder icon as not yet fetched; it must stay outside the range of real icon indexes,
// or the lookup would be repeated on each call.
constexpr int FolderIconNotAsked = -123456;
int folderIcon = FolderIconNotAsked;

// The extension of a file name with its dot; "" when it has none.
std::string ExtensionOf(const std::string& fileName) {
    // Separators are searched along with the dot, so a dot in a folder name does not count:
    // "a.b/c" stops at "/" and has no extension, while "a.b/c.txt" gives ".txt".
    const std::size_t at = fileName.find_last_of(".\\/:");
    if (at == std::string::npos || fileName[at] != '.') return {};
    return fileName.substr(at);
}

}  // namespace

int FolderIconIndex() {
    if (folderIcon == FolderIconNotAsked) {
        // The temporary folder serves as the sample because GetTempFolder creates it when it is
        // missing.
        folderIcon = IconIndexForFolder(FromFileName(GetTempFolder()));
        ++ShellIconLookups;
    }
    return folderIcon;
}

int FileIconIndex(const std::string& fileName) {
    const std::string name = LowerAscii(fileName);
    const std::string ext = ExtensionOf(name);
    // These names get the default icon before the map is consulted, so an icon registered for
    // ".exe" has no effect here.
    if (name.empty() || ext.empty() || ext == ".exe") return DefaultIconIndex;
    if (auto found = FileIconCache.find(ext); found != FileIconCache.end()) return found->second;
    // Decided by the extension alone: no file is needed, read or written.
    const int index = IconIndexForExtension(QStringLiteral("file") + FromFileName(ext));
    ++ShellIconLookups;
    FileIconCache.emplace(ext, index);
    return index;
}

void RegisterExtensionIcon(const std::string& fileName, int index) {
    const std::string ext = ExtensionOf(LowerAscii(fileName));
    // An entry already present is kept, so an icon must be registered before FileIconIndex first
    // looks up that extension.
    if (!ext.empty()) FileIconCache.emplace(ext, index);
}

// ---- Special folders -----------------------------------------------------

std::string GetTempFolder() {
    const QString temp = TempPath();
    if (temp.isEmpty()) return {};
    const std::string path = WithSlash(ToFileName(temp));
    if (!QFileInfo(temp).isDir()) QDir().mkpath(temp);
    // Checked again after the attempt to create it. The path is returned even when that failed and
    // the error was shown, so a result that is not empty does not prove the folder exists.
    if (!QFileInfo(temp).isDir())
        ShowError("The system can not create a temporary folder (" + FileNameText(path) +
                  "). Please correct and/or increase the powers of your MSWindows user.");
    return path;
}

std::string GetWindowsFolder() { return {}; }

std::string GetStartMenuProgramsFolder() {
    const std::string folder = GetShellFolder(TShellFolder::Programs);
    return folder.empty() ? folder : WithSlash(folder);
}

std::string GetShellFolder(TShellFolder kind) {
    // Stays empty for kinds without a counterpart; CreateShortcut and ResolveShortcut then give
    // up.
    QString folder;
    switch (kind) {
        case TShellFolder::Desktop: folder = UserFolderPath(UserFolder::Desktop); break;
        case TShellFolder::StartMenu:
        case TShellFolder::Programs: folder = UserFolderPath(UserFolder::Applications); break;
        case TShellFolder::Documents: folder = UserFolderPath(UserFolder::Documents); break;
        case TShellFolder::Startup: folder = UserFolderPath(UserFolder::Autostart); break;
        case TShellFolder::ProgramsRoot: folder = QStringLiteral("/opt"); break;
        default: break;  // quick launch, send-to, favourites and any other number: no counterpart
    }
    return ToFileName(folder);
}

// ---- Shortcuts -----------------------------------------------------------

namespace {

// A link's file name: the Windows ".lnk" of the shortcut's name dropped.
std::string LinkFileName(std::string name) {
    // Any case of the ending is dropped: "Editor.LNK" becomes "Editor". A name that is nothing but
    // ".lnk" is left whole, since dropping it would leave no name.
    if (name.size() > 4 && LowerAscii(name.substr(name.size() - 4)) == ".lnk") name.resize(name.size() - 4);
    return name;
}

}  // namespace

bool CreateShortcut(const std::string& target, const std::string& name, TShellFolder folderKind,
                    const std::string& folder) {
    const std::string linkName = LinkFileName(NativePath(name));
    if (target.empty() || linkName.empty()) return false;
    // A folder given by the caller wins; folderKind counts only when it is empty.
    const std::string dir = folder.empty() ? GetShellFolder(folderKind) : NativePath(folder);
    if (dir.empty()) return false;
    return MakeSymbolicLink(NativePath(target), WithSlash(dir) + linkName);
}

std::string ResolveShortcut(const std::string& linkPath, TShellFolder folderKind) {
    // The name goes through the same steps as in CreateShortcut, so a shortcut is found again with
    // or without ".lnk".
    std::string path = LinkFileName(NativePath(linkPath));
    if (path.empty()) return {};
    // Only a bare name is looked up in the folder of folderKind; a name with a slash is used as
    // the path it is.
    if (path.find('/') == std::string::npos) {
        const std::string dir = GetShellFolder(folderKind);
        if (dir.empty()) return {};
        path = WithSlash(dir) + path;
    }
    return ReadSymbolicLink(path);
}

}  // namespace tavora
