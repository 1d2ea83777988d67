/*
 * Decides what a link in a hypertext may do and describes the outcome as a TLaunchRequest; nothing
 * is launched or copied here. DecideLink picks the branch by the link's prefix, and the branches
 * resolve names with ResolveInside, judge files with IsProgramContent and check program keys with
 * IsConfiguredProgramKey. A request comes back as open, ask or refused with a reason, and Question
 * words the text for the ask case. Answers can be remembered through ApproveLink and looked up
 * with LinkApproved; that set is the state the calls share, and a mutex guards it.
 */
#include "foundation/uLinkPolicy.h"

#include <QByteArray>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Sets no Verdict, so a refusal relies on the default verdict of TLaunchRequest. Changing that
// default would change every refusal made here.
TLaunchRequest Refused(TLinkKind kind, std::string reason, const TLinkPlace& place) {
    TLaunchRequest r;
    r.Kind = kind;
    r.Reason = std::move(reason);
    r.Document = place.Document;
    return r;
}

// The real path of an existing file or folder, symbolic links followed; ""
// when it does not exist.
std::string RealPath(const std::string& path) {
    // A NUL byte would end the path early in c_str(), and a shorter name than the one given would
    // be resolved.
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return {};
    return buffer;
}

// stat follows symbolic links, so a link to a regular file counts as one; folders, devices and
// missing files do not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular-file test is needed because X_OK also succeeds on folders that may be entered.
bool IsExecutableFile(const std::string& path) { return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0; }

// Counts bytes 0 to 31 and 127. Bytes from 128 up pass, so UTF-8 names are accepted.
bool HasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

// Exactly one of the two fields is filled; callers test path and pass error on to Refused.
struct TResolved {
    std::string path;   // real path, "" when refused
    std::string error;  // why it was refused
};

// A name from a link, "\" read as "/", resolved below the hypertext's folder
// or, after "cddrive:", below the CD folder. The file must exist and stay
// inside that folder once every link on the way is followed.
TResolved ResolveInside(std::string name, const TLinkPlace& place) {
    const std::string shown = name;
    std::string root = place.HypertextFolder;
    if (StartsWithNoCase(name, "cddrive:")) {
        // Takes off the 8 characters of "cddrive:" and any slashes after it. With the CD folder
        // /media/cd, "cddrive:\clips\a.avi" becomes "clips/a.avi" and then /media/cd/clips/a.avi.
        // Without the prefix, a leading slash is refused further down.
        name.erase(0, 8);
        root = place.CdFolder;
        if (root.empty()) return {{}, "No CD/DVD folder is set for: " + shown};
        while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || HasControlByte(name)) return {{}, "Not a file name: " + shown};
    if (name.front() == '/' || name.find(':') != std::string::npos)
        return {{}, "A link may not name a file by its absolute path: " + shown};
    if (root.empty()) return {{}, "Save the hypertext first; its folder holds the files its links name: " + shown};
    const std::string realRoot = RealPath(root);
    if (realRoot.empty()) return {{}, "Folder not found: " + root};
    // The root is resolved first so that both paths compared below are free of symbolic links;
    // otherwise a root reached through a link would never match its own files.
    const std::string real = RealPath(realRoot + "/" + name);
    if (real.empty()) return {{}, "Error in file opening: " + shown};
    // The closing "/" keeps a sibling from matching: with the root /data/doc, /data/doc2/x must
    // not pass. The root "/" already ends in one. A folder inside the root also passes, so callers
    // test for a regular file themselves.
    const std::string inside = realRoot == "/" ? realRoot : realRoot + "/";
    if (!StartsWith(real, inside)) return {{}, "The file lies outside the hypertext's folder: " + shown};
    return {real, {}};
}

// The extension of a link text, with its dot: what follows the last "." of
// its last path component ("" when none).
std::string LinkExtension(std::string_view text) {
    // The ":" is among the separators, so a caller may pass the whole link: "prog:list.txt" gives
    // ".txt". Case is kept, and "prog:list" gives "".
    const std::size_t cut = text.find_last_of("/\\:");
    const std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return {};
    return std::string(last.substr(dot));
}

// Splits at runs of spaces and tabs. Quotes have no special meaning, so an argument cannot contain
// a space.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            // The moved-from string has an unspecified value; clear() makes it empty for the next
            // word.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string ReadRegistry(const TLinkPlace& place, const std::string& path) {
    // A RegistryValue callback in the place, when set, takes over from the real registry access.
    if (place.RegistryValue) return place.RegistryValue(path);
    return AccessRegString(path, {}, true);
}

// "run:", "runm:", "save:": one file inside the folder.
TLaunchRequest DecideFileLink(TLinkKind kind, std::string target, const TLinkPlace& place) {
    TLaunchRequest r;
    r.Kind = kind;
    r.Document = place.Document;
    // "run:" and "runm:" also accept a web address, but with a question, while a bare one opens at
    // once. After "save:" an address goes on to ResolveInside, where its colon gets it refused.
    if (kind != TLinkKind::Save && IsWebAddress(target)) {
        r.Verdict = TLinkVerdict::Ask;
        r.How = TLaunchHow::Desktop;
        r.Target = MailtoWithoutAttachments(target);
        return r;
    }
    TResolved file = ResolveInside(target, place);
    if (file.path.empty()) return Refused(kind, file.error, place);
    if (!IsRegularFile(file.path)) return Refused(kind, "Not a file: " + target, place);
    r.Verdict = TLinkVerdict::Ask;
    r.Target = file.path;
    if (kind == TLinkKind::Save) {
        r.How = TLaunchHow::Copy;
    } else if (IsExecutableFile(file.path)) {
        // This test must come before IsProgramContent, which is also true for files with the
        // execute permission and would turn each program into a refusal. A script without that
        // permission reaches the refusal below.
        r.How = TLaunchHow::Program;
        r.ShowLoading = kind == TLinkKind::RunM;
    } else if (IsProgramContent(file.path, false)) {
        return Refused(kind, "This link names a program that is not marked as one: " + target, place);
    } else {
        r.How = TLaunchHow::Desktop;
        r.ShowLoading = kind == TLinkKind::RunM;
    }
    return r;
}

// Lower-case ASCII.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Empty parts are kept: "\a\b" gives "", "a" and "b", and an empty text gives one empty part.
// IsConfiguredProgramKey relies on this to compare the leading backslash too.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find(separator, start);
        parts.emplace_back(text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) return parts;
        start = cut + 1;
    }
}

// "prog:" and "dump:".
TLaunchRequest DecideProgramLink(TLinkKind kind, std::string_view text, const TLinkPlace& place) {
    // Both prefixes are 5 characters long; a prefix of another length would need its own cut.
    const std::string rest(text.substr(5));
    TLaunchRequest r;
    r.Kind = kind;
    r.Document = place.Document;
    if (text.find('\\') == std::string_view::npos) {
        // No program named: the desktop opens a parameter file by its type.
        r.ParameterFile = "params" + LinkExtension(text);
        if (HasControlByte(r.ParameterFile) || r.ParameterFile.find('/') != std::string::npos)
            return Refused(kind, "Not a file name: " + std::string(text), place);
        if (IsProgramContent(r.ParameterFile, true))
            return Refused(kind, "This link would open a program or a script: " + std::string(text), place);
        r.Verdict = TLinkVerdict::Ask;
        r.How = TLaunchHow::Desktop;
        return r;
    }
    const std::size_t question = rest.find('?');
    // Without a "?" the position is npos and the whole rest is the program. "prog:bin\view?-p 3"
    // gives the program "bin\view" and the arguments "-p" and "3".
    const std::string programPart = rest.substr(0, question);
    // A leading backslash marks a registry key, any other name a file below the hypertext's
    // folder. The key's value is a program set in the options, so it does not go through
    // ResolveInside.
    if (!rest.empty() && rest.front() == '\\') {
        if (!IsConfiguredProgramKey(programPart))
            return Refused(kind, "A link may only start a program set in the program options: " + programPart, place);
        r.Target = ReadRegistry(place, programPart);
        if (r.Target.empty() || r.Target == "notfound")
            return Refused(kind, "The registry key is empty! (" + rest + ")", place);
    } else {
        TResolved file = ResolveInside(programPart, place);
        if (file.path.empty()) return Refused(kind, file.error, place);
        if (!IsExecutableFile(file.path)) return Refused(kind, "Not a program: " + programPart, place);
        r.Target = file.path;
    }
    if (question != std::string::npos) r.Arguments = Words(std::string_view(rest).substr(question + 1));
    r.ParameterFile = "params.txt";
    r.DumpPage = kind == TLinkKind::Dump;
    r.Verdict = TLinkVerdict::Ask;
    r.How = TLaunchHow::Program;
    return r;
}

// Content types that run something when the desktop "opens" them.
const char* const ProgramTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-bat",
    "application/x-perl",
    "text/x-python",
    "text/x-python3",
    "application/x-ruby",
    "application/x-java-archive",
    "application/x-executable-script",
    "application/x-csh",
    "text/x-tcl",
    "application/javascript",
    "application/x-ms-shortcut",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/x-desktop-entry",
    "application/vnd.microsoft.portable-executable",
    "application/x-powershell",
    "text/x-ms-regedit",
    "application/x-mswinurl",
};

// Names that run something whatever the content database says.
const char* const ProgramExtensions[] = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr",      ".vbs",     ".vbe", ".js",  ".jse",
    ".wsf", ".wsh", ".ps1", ".msi", ".jar", ".sh",       ".bash",    ".csh", ".ksh", ".zsh",
    ".py",  ".pl",  ".rb",  ".run", ".bin", ".appimage", ".desktop", ".lnk", ".reg", ".url",
    ".hta", ".cpl", ".dll", ".so",  ".elf", ".out",      ".command", ".php",
};

}  // namespace

bool IsWebAddress(std::string_view text) {
    static const char* const schemes[] = {"http://", "https://", "ftp://", "mailto:"};
    if (HasControlByte(text)) return false;
    for (const char* scheme : schemes)
        if (StartsWithNoCase(text, scheme) && text.size() > std::char_traits<char>::length(scheme)) return true;
    return false;
}

// With byNameOnly the file is never opened, so the name need not exist. Otherwise the execute
// permission, the first bytes and the content type are checked as well, and one hit is enough.
bool IsProgramContent(const std::string& path, bool byNameOnly) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::size_t slash = lower.rfind('/');
    const std::string name = slash == std::string::npos ? lower : lower.substr(slash + 1);
    for (const char* ext : ProgramExtensions) {
        const std::size_t n = std::char_traits<char>::length(ext);
        if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0) return true;
    }
    const QString qpath = FromUtf8(std::string_view(path.data(), std::size_t(qsizetype(path.size()))));
    static std::mutex lock;
    std::lock_guard guard(lock);
    QMimeDatabase db;
    QMimeType type;
    if (byNameOnly) {
        type = db.mimeTypeForFile(qpath, QMimeDatabase::MatchExtension);
    } else {
        if (::access(path.c_str(), X_OK) == 0 && IsRegularFile(path)) return true;
        QFile file(qpath);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(4);
            // The ELF literal is split because "\x7fELF" would read the E as a third hex digit of
            // the escape.
            if (head.startsWith("#!") ||
                head.startsWith("\x7f"
                                "ELF") ||
                head.startsWith("MZ"))
                return true;
        }
        type = db.mimeTypeForFile(qpath);
    }
    // inherits() also matches types derived from a listed one, so subtypes need no entry of their
    // own.
    for (const char* name : ProgramTypes)
        if (type.inherits(FromUtf8(name))) return true;
    return false;
}

// Accepts three shapes below the program's root key, in any case: options\browserpath,
// browser\<digits>\apppath and ext\<name>\apppath. A trailing backslash adds an empty part and
// makes the key fail.
bool IsConfiguredProgramKey(std::string_view path) {
    if (HasControlByte(path)) return false;
    std::string root = ProgramKey("x");
    root.resize(root.size() - 3);  // "\SOFTWARE\...\TavoraE" without "\x\"
    const std::vector<std::string> have = SplitAt(Lower(path), '\\');
    const std::vector<std::string> want = SplitAt(Lower(root), '\\');
    // The size test keeps std::equal from reading past the end of have. Comparing whole parts
    // means a key such as "TavoraE2" does not count as "TavoraE".
    if (have.size() <= want.size() || !std::equal(want.begin(), want.end(), have.begin())) return false;
    const std::vector<std::string> rest(have.begin() + std::ptrdiff_t(want.size()), have.end());
    const auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The browser option, a browser of the preview list, the program of an
    // extension (Applications/Extensions of the program options).
    if (rest.size() == 2) return rest[0] == "options" && rest[1] == "browserpath";
    if (rest.size() != 3 || rest[2] != "apppath") return false;
    if (rest[0] == "browser") return digits(rest[1]);
    return rest[0] == "ext" && !rest[1].empty();
}

// Drops the "attach" and "attachment" fields of a mailto address; other addresses come back
// unchanged. "?subject=Hi&attach=a.txt" becomes "?subject=Hi", and when no field is left the "?"
// goes too.
std::string MailtoWithoutAttachments(std::string_view address) {
    if (!StartsWithNoCase(address, "mailto:")) return std::string(address);
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos) return std::string(address);
    std::string kept;
    for (const std::string& field : SplitAt(address.substr(question + 1), '&')) {
        const std::string name = field.substr(0, field.find('='));
        // Names are compared after percent-decoding, trimming and lower-casing, so "%61ttach" is
        // recognised as "attach". The fields that stay keep their original encoding.
        const std::string decoded = StdBytes(QByteArray::fromPercentEncoding(QtBytes(name)).trimmed().toLower());
        if (decoded == "attach" || decoded == "attachment") continue;
        kept += (kept.empty() ? "" : "&") + field;
    }
    return std::string(address.substr(0, question)) + (kept.empty() ? "" : "?" + kept);
}

namespace {

// Content types that run nothing when the desktop opens them.
const char* const PassiveTypes[] = {
    "text/plain",   "application/pdf",    "image/png",
    "image/jpeg",   "image/gif",          "image/bmp",
    "image/webp",   "image/tiff",         "image/vnd.microsoft.icon",
    "audio/mpeg",   "audio/x-wav",        "audio/vnd.wave",
    "audio/ogg",    "audio/x-vorbis+ogg", "audio/x-opus+ogg",
    "audio/flac",   "audio/x-flac",       "audio/mp4",
    "audio/x-m4a",  "audio/aac",          "audio/midi",
    "audio/x-aiff", "audio/webm",         "audio/basic",
    "video/mp4",    "video/mpeg",         "video/x-msvideo",
    "video/webm",   "video/quicktime",    "video/x-matroska",
    "video/ogg",    "video/x-theora+ogg", "video/x-ms-wmv",
    "video/x-flv",  "video/3gpp",         "video/mp2t",
};

// Compares the exact name or an alias and must not use inherits(): script types such as
// text/x-python derive from text/plain and would pass as plain text.
bool IsPassiveType(const QMimeType& type) {
    if (!type.isValid()) return false;
    for (const char* name : PassiveTypes) {
        const QString wanted = FromUtf8(name);
        if (type.name() == wanted || type.aliases().contains(wanted)) return true;
    }
    return false;
}

}  // namespace

// Name and content are judged separately and need not agree: a PNG image called a.pdf passes, as
// both types are listed. A text file without an extension does not, because its name gives no
// listed type.
bool OpensWithoutQuestion(const std::string& path) {
    if (path.empty() || !IsRegularFile(path) || IsProgramContent(path, false)) return false;
    const QString qpath = FromUtf8(std::string_view(path.data(), std::size_t(qsizetype(path.size()))));
    static std::mutex lock;
    std::lock_guard guard(lock);
    QMimeDatabase db;
    // The desktop picks the program by the name, a viewer may go by the
    // bytes: both have to be a kind that cannot run anything.
    return IsPassiveType(db.mimeTypeForFile(qpath, QMimeDatabase::MatchExtension)) &&
           IsPassiveType(db.mimeTypeForFile(qpath, QMimeDatabase::MatchContent));
}

TLaunchRequest DecideLink(std::string_view text, const TLinkPlace& place) {
    if (IsWebAddress(text)) {
        TLaunchRequest r;
        r.Verdict = TLinkVerdict::Open;
        r.Kind = TLinkKind::Web;
        r.How = TLaunchHow::Desktop;
        r.Target = MailtoWithoutAttachments(text);
        r.Document = place.Document;
        return r;
    }
    if (StartsWith(text, "ondix:")) {
        TLaunchRequest r;
        r.Verdict = TLinkVerdict::Open;
        r.Kind = TLinkKind::Hypertext;
        r.How = TLaunchHow::Hypertext;
        // The target keeps its "ondix:" prefix, unlike the targets of the prefixes handled below.
        r.Target = std::string(text);
        r.Document = place.Document;
        return r;
    }
    // "runm:" before "run:"; the prefixes are case-sensitive.
    if (StartsWith(text, "runm:")) return DecideFileLink(TLinkKind::RunM, std::string(text.substr(5)), place);
    if (StartsWith(text, "run:")) return DecideFileLink(TLinkKind::Run, std::string(text.substr(4)), place);
    if (StartsWith(text, "save:")) return DecideFileLink(TLinkKind::Save, std::string(text.substr(5)), place);
    if (StartsWith(text, "prog:")) return DecideProgramLink(TLinkKind::Prog, text, place);
    if (StartsWith(text, "dump:")) return DecideProgramLink(TLinkKind::Dump, text, place);
    // Anything else may be a document beside the hypertext, opened by the
    // desktop after the question when it is no program.
    const std::string name(text);
    // A colon is refused here, so "cddrive:" works only behind one of the prefixes above, as in
    // "run:cddrive:a.avi".
    if (name.empty() || name.find(':') != std::string::npos || name.front() == '/' || name.front() == '\\')
        return Refused(TLinkKind::Other, "This link cannot be opened: " + name, place);
    TResolved file = ResolveInside(name, place);
    if (file.path.empty()) return Refused(TLinkKind::Other, file.error, place);
    // A file with the execute permission is refused here, as IsProgramContent is true for it; the
    // same file behind "run:" would lead to a question.
    if (!IsRegularFile(file.path) || IsProgramContent(file.path, false))
        return Refused(TLinkKind::Other, "This link cannot be opened: " + name, place);
    TLaunchRequest r;
    r.Verdict = TLinkVerdict::Ask;
    r.Kind = TLinkKind::Other;
    r.How = TLaunchHow::Desktop;
    r.Target = file.path;
    r.Document = place.Document;
    return r;
}

// Lines are separated by "\r", which whoever shows the text has to handle. A program with the
// arguments "-p" and "3" and a parameter file shows "Arguments: -p 3 <link data file>", or "<page
// text file>" when DumpPage is set.
std::string TLaunchRequest::Question() const {
    std::string q;
    switch (How) {
        case TLaunchHow::Program:
            q = "This hypertext asks to run a program.\rProgram: " + Target;
            if (!Arguments.empty() || !ParameterFile.empty()) {
                q += "\rArguments:";
                for (const std::string& a : Arguments) q += " " + a;
                if (!ParameterFile.empty()) q += std::string(" <") + (DumpPage ? "page text" : "link data") + " file>";
            }
            break;
        case TLaunchHow::Copy: q = "This hypertext asks to save a copy of a file.\rFile: " + Target; break;
        case TLaunchHow::Desktop:
            // A desktop request with a parameter file has no Target, so the file name is shown in
            // its place.
            if (!ParameterFile.empty())
                q = "This hypertext asks to open its link data as \"" + ParameterFile +
                    "\" with the desktop's application for that type.";
            else
                q = "This hypertext asks to open:\r" + Target;
            break;
        default: q = "This hypertext asks to open a link."; break;
    }
    q += "\rHypertext: " + (Document.empty() ? std::string("Untitled") : Document) + "\r\rDo you want to go on?";
    return q;
}

namespace {
std::mutex approvalsLock;
// Hands out the set itself, so callers must hold approvalsLock for as long as they use it. The set
// lives in memory and ends with the program.
std::set<std::string>& Approvals() {
    static std::set<std::string> approvals;
    return approvals;
}
// Approval covers one exact request: another argument, target or document gives another key. The
// NUL after each argument keeps "ab" apart from "a" and "b". Kind and ShowLoading are left out, so
// approving a "run:" link also covers "runm:" for the same file and document.
std::string ApprovalKey(const TLaunchRequest& r) {
    std::string key = std::to_string(int(r.How)) + '\0' + r.Target + '\0' + r.ParameterFile + '\0';
    for (const std::string& a : r.Arguments) key += a + '\0';
    key += std::string(r.DumpPage ? "d" : "a") + '\0' + r.Document;
    return key;
}
}  // namespace

bool LinkApproved(const TLaunchRequest& request) {
    std::lock_guard guard(approvalsLock);
    return Approvals().count(ApprovalKey(request)) != 0;
}

void ApproveLink(const TLaunchRequest& request) {
    std::lock_guard guard(approvalsLock);
    Approvals().insert(ApprovalKey(request));
}

void ForgetLinkApprovals() {
    std::lock_guard guard(approvalsLock);
    Approvals().clear();
}

}  // namespace tavora
