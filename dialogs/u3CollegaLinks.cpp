/*
 * Works out what the link dialog shows and writes, without touching a window. One function turns a
 * mode into a plain layout record; the others build link text, classify files and look for folders
 * on disk. Link building runs in one direction: paths are brought to forward slashes, split into
 * folders, compared, and joined again with backslashes behind the ondix prefix. Nothing is kept
 * between calls, so they can come in any order, but the answers that test the disk hold only for
 * that moment.
 */
#include "dialogs/u3CollegaLinks.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "document/uOKWset.h"
#include "foundation/uDataFolders.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

// Empty parts are dropped, so a leading, trailing or doubled slash adds no folder: "/a//b" gives
// "a" and "b". An absolute and a relative path can therefore yield the same list.
std::vector<std::string> Folders(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The result has no trailing slash. It is empty both for a bare name and for a file directly under
// the root.
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool IsUntitled(const std::string& documentFile) { return documentFile.empty() || documentFile == "Untitled"; }

}  // namespace

TCollegaModeLayout CollegaModeLayout(TCollegaMode mode, std::uint8_t startTab) {
    using enum TCollegaMode;
    // A mode value without a name is in none of these lists, so a plain test gives false for it
    // and a negated one gives true.
    const auto is = [mode](std::initializer_list<TCollegaMode> modes) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    TCollegaModeLayout l;
    l.caption = "Link to...";
    l.anchorBox = is({NewSpecialLink, EditLink, ChooseAnchor});
    l.topLine = !is({ChooseAnchor, ChoosePage, GoToPage});
    l.linkText = is({LinkSelection, NewSpecialLink, EditLink, ChooseAnchor, PickReference, ChoosePage, GoToPage,
                     ChooseWindowTarget});
    l.makesPages = is({NewPage, PastePage, PasteTemplate});
    l.pasteMode = is({PastePage, PasteTemplate});
    // Modes that make pages start from no existing link target, so the two flags are always
    // opposites.
    l.takesStartObject = !l.makesPages;
    switch (mode) {
        case LinkSelection:
        case NewSpecialLink:
            l.tabs = {{ctPage, "Hypertext page"},
                      {ctOther, "Other hypertext page"},
                      {ctInternet, "Internet address - run program"},
                      {ctFile, "Included file"},
                      {ctTemplate, "From template"},
                      {ctCopyPage, "New page by copying existing one"},
                      {ctCopyOther, "New page by copying from other hypertext"},
                      {ctHtml, "New page by copying Html page"},
                      {ctEmpty, "New empty page"}};
            // The choice falls back to the page tab for 0 and for any unknown number; 1 and 3
            // share the Internet tab.
            l.activeTab = startTab == 2 ? ctFile : (startTab == 1 || startTab == 3) ? ctInternet : ctPage;
            l.notJumpButton = true;
            break;
        case EditLink:
            l.tabs = {{ctPage, "Hypertext page"},
                      {ctOther, "Another hypertext page"},
                      {ctInternet, "Internet address - run program"},
                      {ctFile, "Included file"}};
            break;
        case ChooseWindowTarget:
            l.tabs = {{ctPage, "Hypertext page"},
                      {ctOther, "Another hypertext page"},
                      {ctInternet, "Internet address - run program"}};
            break;
        case PickReference:
            l.tabs = {
                {ctPage, "Hypertext page"}, {ctInternet, "Internet address - run program"}, {ctFile, "Included file"}};
            break;
        case GoToPage:
            l.caption = "Show...";
            l.pictures = TCollegaPictures::New;
            l.tabs = {{ctPage, "Hypertext page"}};
            break;
        case NewPage:
            l.caption = "New...";
            l.pictures = TCollegaPictures::New;
            l.tabs = {{ctTemplate, "From template"},
                      {ctCopyPage, "From existing one"},
                      {ctCopyOther, "From other hypertext"},
                      {ctHtml, "New page by copying Html page"},
                      {ctEmpty, "New empty page"}};
            // The default active tab, ctPage, is not among this mode's tabs, so one that is shown
            // must be set here. The paste and file modes below do the same.
            l.activeTab = ctEmpty;
            break;
        case PastePage:
        case PasteTemplate:
            l.caption = "Paste...";
            l.pictures = TCollegaPictures::Paste;
            l.tabs = {{ctTemplate, "From template"},
                      {ctCopyPage, "From existing one"},
                      {ctCopyOther, "From other hypertext"},
                      {ctHtml, "From Html file"}};
            l.activeTab = mode == PasteTemplate ? ctTemplate : ctCopyPage;
            break;
        case ChooseFile:
            l.caption = "Choose file...";
            l.tabs = {{ctFile, "Included file"}};
            l.activeTab = ctFile;
            break;
        default:  // ChooseAnchor, ChoosePage and the values without a name
            l.tabs = {{ctPage, "Hypertext page"}};
            if (mode != ChooseAnchor) l.anchorBox = false;
            // Needed for values without a name: they are missing from the exclusion list above,
            // which left this flag true.
            l.topLine = false;
            break;
    }
    return l;
}

// Only folders are compared, never the file names. From "/a/b/d.okw" to "/a/c/t.okw" one folder is
// shared, "b" costs one step up and "c" is appended, giving "..\c\t.okw". Two files in the same
// folder give just the target's name.
std::string RelativeHypertextPath(const std::string& documentFile, const std::string& target) {
    const std::string doc = Slashes(documentFile), file = Slashes(target);
    const std::vector<std::string> from = Folders(FolderPart(doc)), to = Folders(FolderPart(file));
    std::size_t shared = 0;
    while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
    std::string path;
    for (std::size_t i = shared; i < from.size(); ++i) path += "..\\";
    for (std::size_t i = shared; i < to.size(); ++i) path += to[i] + "\\";
    return path + NamePart(file);
}

std::string BuildHypertextLinkText(const std::string& documentFile, const std::string& target, std::int32_t pageId) {
    std::string path;
    if (IsUntitled(documentFile)) {
        path = target;
        std::replace(path.begin(), path.end(), '/', '\\');
    } else {
        path = RelativeHypertextPath(documentFile, target);
    }
    return "ondix://" + path + "|" + std::to_string(pageId);
}

bool IsHypertextFile(const std::string& path) {
    // The length test must come first: on a shorter path the unsigned subtraction would wrap and
    // substr would throw.
    if (path.size() < 4 || UpperAZ(path.substr(path.size() - 4)) != ".OKW") return false;
    // With an error code the check answers false for an unreadable path instead of throwing. A
    // folder whose name ends in the extension is refused too.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsOtherHypertext(const std::string& path, const std::string& documentFile) {
    // The paths are compared as text, not resolved on disk, so both must be spelled with the same
    // separators and folders to count as one file.
    return IsHypertextFile(path) && LowerAZ(path) != LowerAZ(documentFile);
}

const char* AddressKindName(TAddressKind kind) {
    // The order must follow TAddressKind, whose value is the index; a value beyond the table gives
    // an empty string. The prefixes below follow the same rule.
    static const char* const names[AddressKindCount] = {"HTTP address", "E-mail address", "FTP address",
                                                        "Run (prog:)",  "Run (run:)",     "Save as (save:)"};
    return int(kind) < AddressKindCount ? names[int(kind)] : "";
}

const char* AddressPrefix(TAddressKind kind) {
    static const char* const prefixes[AddressKindCount] = {"http://", "mailto:", "ftp://", "prog:", "run:", "save:"};
    return int(kind) < AddressKindCount ? prefixes[int(kind)] : "";
}

std::string MailAddressName(const std::string& name) {
    // An existing prefix is returned in its own letter case, so "MAILTO:x" stays as it is. An
    // empty name becomes the bare prefix.
    if (name.size() >= 7 && LowerAZ(name.substr(0, 7)) == "mailto:") return name;
    return "mailto:" + name;
}

std::string TemplatesFolder() {
    // The first existing folder wins, so the order DataFolders returns decides the precedence.
    for (const std::string& folder : DataFolders("Templates")) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) return folder;
    }
    return std::string();
}

std::string MarkerSourceFile(const std::string& htmlFile, const std::string& markerFile) {
    if (markerFile.empty()) return std::string();
    // Backslashes are converted first so that the name can be cut from a marker written with
    // either separator: "C:\old\site.okw" beside "/www/p.html" is tried as "/www/site.okw".
    const std::string name = NamePart(Slashes(markerFile));
    const std::string folder = FolderPart(Slashes(htmlFile));
    if (!name.empty()) {
        const std::string beside = (folder.empty() ? std::string() : folder + "/") + name;
        std::error_code ec;
        if (fs::is_regular_file(beside, ec)) return beside;
    }
    // This fallback is not checked for existence, so the caller must be ready for a path that
    // leads nowhere. Its separators come back as forward slashes.
    return Slashes(markerFile);
}

}  // namespace tavora
