// What the HTML import does to a file before it reads a single tag: the
// source is brought into the document's code page, and every file the page
// names (pictures, style sheets, linked pages) is looked up inside the
// folders the import may read.
//
// Pages come from anywhere (a download folder, a mail attachment); the paths
// they name are outside input. A page may only make the import read files
// below the folder the user chose, and below the folders the user allowed
// besides: each path is followed step by step as the kernel follows it
// (".." from the real folder reached, a symbolic link's target from the
// folder the link lies in), and the check applies to the real file reached.
// Addresses with a scheme and drive letters name no file here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavora {

// Files larger than this are not read by the import (treated as missing).
inline constexpr std::uintmax_t MaxHtmlImportBytes = 16u * 1024u * 1024u;

// The encoding of a source, found as browsers find it: a UTF-8 or UTF-16
// byte-order mark first; else the first META (outside comments, up to the
// body) whose label the encoding standard's table knows ("latin1", "koi8_r",
// "korean" ...; a META naming UTF-16 reads as UTF-8); else the encoding of an
// XML declaration at the very start; else UTF-8 when the bytes are valid
// UTF-8 and not all ASCII (pages often declare nothing; text in a
// single-byte code page is almost never valid UTF-8), or the document's
// code page. Codes: 0 none (the document's code page applies), 1 UTF-8,
// 2 UTF-16LE, 3 UTF-16BE, 4 another set (its name in the table, as
// "KOI8-R", "Shift_JIS", in `name`), or a Windows code page 1250..1258.
enum : int { heNone = 0, heUtf8 = 1, heUtf16LE = 2, heUtf16BE = 3, heNamed = 4 };
enum class THtmlCharsetSource : std::uint8_t { Mark, Meta, XmlDeclaration, Ascii, Guessed };
struct THtmlCharset {
    int encoding = heNone;
    std::string name;                                       // for heNamed
    std::size_t bomBytes = 0;                               // the mark's length
    THtmlCharsetSource source = THtmlCharsetSource::Ascii;  // Guessed: the page has
                                                            // bytes past ASCII and no
                                                            // declaration that was read
    std::string unknown;                                    // a label the page declares that no browser knows,
                                                            // or a set the system's converter cannot read
};
THtmlCharset FindHtmlCharset(std::string_view raw);
// The same, as a code with the mark's length and the name of a set.
int DetectHtmlEncoding(std::string_view raw, std::size_t& bomBytes, std::string* charset = nullptr);

// The source in the document's code page: unchanged when it declares
// nothing or that same code page; otherwise converted (through our code-page
// tables, and the system's converter for the character sets they do not
// cover), characters the page cannot hold and byte sequences that are no
// character of the source's set becoming "?" and added to unmapped. The
// mark is dropped. How the set was found goes to `found`: a set the system
// does not know is named there, and the source read as if it declared
// nothing.
//
// `lost`, when given, receives each character that became "?" with its
// offset in the result, so that the names of files (which the file system
// spells in Unicode) can still be read as the page wrote them.
struct THtmlLostChar {
    std::size_t offset = 0;
    char32_t codePoint = 0;
};
std::string HtmlSourceToCodePage(std::string_view raw, int codePage, int& unmapped, THtmlCharset* found = nullptr,
                                 std::vector<THtmlLostChar>* lost = nullptr);
std::string HtmlSourceToCodePage(std::string_view raw, int codePage);
// As above, taking over the bytes when they are already in the code page.
std::string HtmlSourceToCodePage(std::string&& raw, int codePage, int& unmapped, THtmlCharset* found = nullptr,
                                 std::vector<THtmlLostChar>* lost = nullptr);
// The source in UTF-8, as file names are spelled, when it declares or marks
// an encoding (a source that declares nothing is returned as it is).
std::string HtmlSourceToUtf8(std::string_view raw);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// "%41" sequences decoded (both hexadecimal digits required; "%" otherwise
// kept). Decoded zero bytes are dropped.
std::string PercentDecode(std::string_view text);

// True when a link or source value names an address rather than a file: a
// scheme ("http:", "mailto:" ...; two or more letters, digits, "+", "-" or
// "." before the first ":"), or a network path ("//host/...").
bool HasUrlScheme(std::string_view value);

// The canonical form of an existing folder (symbolic links and ".."
// resolved); "" when it does not exist.
std::string CanonicalFolder(const std::string& path);

// Whether `path` (canonical) lies inside the canonical folder `root`.
bool PathInside(const std::string& root, const std::string& path);

// A file as the import looks it up: the exact path when it exists, else the
// one entry of its folder whose name matches ignoring case (ASCII letters);
// "" when neither exists.
std::string FindFileCaseless(const std::string& path);

// Why a value from the source gives no file to read.
enum class TSourceRefusal : std::uint8_t {
    None,     // usable (the file may still not exist)
    NoFile,   // empty, an address (a scheme, a network path) or a drive letter
    Missing,  // a folder on the way does not exist, or links go round in a loop
    Outside,  // the real file lies outside the folders the import may read
};

// A value from the source as a file.
struct TSourceFile {
    // The real path (no symbolic link, "." or ".." in it); "" when refused.
    std::string path;
    // Outside: the real path the value leads to, which an allowed folder
    // would let through.
    std::string real;
    TSourceRefusal refusal = TSourceRefusal::NoFile;
    // Whether the file (path, or real for Outside) exists.
    bool exists = false;
    // Whether what exists there is a folder, which no page can use as a
    // picture or a style sheet.
    bool folder = false;
};

// The path a "file:" address of this computer names ("/" first), as it
// stands; any other value (another host's address too) unchanged.
std::string_view FileUrlPath(std::string_view value);

// A value from the source (href, src, a style sheet's name) as a path below
// `folder` (the folder of the file being read; "/"-ended or not), confined to
// `root`: percent-decoded, "\" taken as "/", then followed step by step from
// the real folder as the kernel follows it. "" when the value is empty, names
// an address or a drive letter, cannot be followed, or lands outside root.
// The file need not exist; when it does not, its name is still looked up
// ignoring case.
std::string ConfinedSourcePath(const std::string& root, const std::string& folder, std::string_view value);

// ConfinedSourcePath for one import: each root and folder is made canonical
// once, and each folder a page names is listed once, so that the cost of a
// link does not grow with the size of its folder. Folders are taken as they
// were when first asked about; a cache lives as long as one import.
class TSourcePaths {
public:
    std::string Resolve(const std::string& root, const std::string& folder, std::string_view value);
    // As Resolve, a file inside any of `allowed` (folders) counting as one
    // inside root, and with the reason of a refusal.
    TSourceFile Find(const std::string& root, const std::vector<std::string>& allowed, const std::string& folder,
                     std::string_view value);

private:
    struct TEntry {
        bool link = false, folder = false;
    };
    struct TFolder {
        bool listed = false, readable = false;
        // Names as the folder spells them, and by their lower-cased form the
        // first of them in listing order.
        std::unordered_map<std::string, TEntry> names;
        std::unordered_map<std::string, std::string> caseless;
    };
    const std::string& Canonical(const std::string& folder);
    TFolder& Listed(const std::string& realFolder);
    // The entry `name` of a real folder (with caseless, the one whose name
    // matches ignoring case when none matches exactly); false when none.
    bool Entry(const std::string& realFolder, std::string& name, bool caseless, TEntry& entry);
    // The real path `rel` leads to from the real folder `from`; false when a
    // step cannot be taken. exists: whether its last step names an entry.
    // folder: whether what it reached is a folder.
    bool Walk(const std::string& from, std::string_view rel, bool caselessLast, int& links, std::string& out,
              bool& exists, bool& folder);

    std::unordered_map<std::string, std::string> canonical_;
    std::unordered_map<std::string, TFolder> folders_;
};

// A file a page names that the import left out of the page it made.
enum class TLeftOutReason : std::uint8_t {
    NoFile,       // an address or another system's drive, not a file here
    Missing,      // no such file
    Outside,      // outside the folders the import may read (the user may allow its folder)
    NotAPicture,  // there, but no picture the document can hold
    Folder,       // a folder, which no picture is
};
struct TLeftOutFile {
    std::string page;   // the imported file that names it, as the import's list names it
    std::string value;  // as the page wrote it (UTF-8)
    std::string real;   // Outside: the real path it leads to
    TLeftOutReason reason = TLeftOutReason::Missing;
    bool styleSheet = false;
};

// The message that names the files an import left out, one line each
// (those alike on several pages as one line), and why; empty for none. The
// text names the first LeftOutFilesNamed of them and says how many more;
// the details (when there are more) list every one of them. In UTF-8, so
// that each name shows all its letters (FileNameUnicode).
inline constexpr std::size_t LeftOutFilesNamed = 10;
struct TLeftOutMessage {
    std::string text, details;
};
TLeftOutMessage LeftOutFilesMessage(const std::vector<TLeftOutFile>& files);

// The folder part of a path, "/"-ended ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tavora
