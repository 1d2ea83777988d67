#include "convert/uOKWhtmlSource.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The charset a META tag names in the lower-cased head, or "".
std::string MetaCharset(std::string_view head) {
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string_view::npos) {
        const std::size_t close = head.find('>', at);
        const std::string_view tag = head.substr(at, close == std::string_view::npos ? head.size() - at : close - at);
        at += 5;
        const std::size_t name = tag.find("charset");
        if (name == std::string_view::npos) continue;
        std::size_t p = name + 7;
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\r' || tag[p] == '\n')) ++p;
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '"' || tag[p] == '\'')) ++p;
        std::string value;
        while (p < tag.size()) {
            const char c = tag[p++];
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')
                value += c;
            else
                break;
        }
        if (!value.empty()) return value;
    }
    return {};
}

int EncodingOfName(const std::string& name) {
    if (name == "utf-8" || name == "utf8") return heUtf8;
    if (name == "utf-16le" || name == "utf-16") return heUtf16LE;
    if (name == "utf-16be") return heUtf16BE;
    // The other sets of two or four bytes a character: a META that can be
    // read as ASCII is no part of a page in them.
    for (const char* wide : {"utf-16", "utf-32", "ucs-2", "ucs-4", "ucs2", "ucs4", "unicode"})
        if (name.rfind(wide, 0) == 0) return heUtf16LE;
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii" || name == "l1") return 1252;
    for (const char* prefix : {"windows-", "cp", "x-cp"}) {
        const std::string p = prefix;
        if (name.size() == p.size() + 4 && name.compare(0, p.size(), p) == 0) {
            const std::string digits = name.substr(p.size());
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const int cp = std::stoi(digits);
                if (IsSupportedCodePage(cp)) return cp;
            }
        }
    }
    return name.empty() ? heNone : heNamed;
}

QString FromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// What a source that declares nothing is read as.
int Sniffed(std::string_view raw) {
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && IsValidUtf8(raw) ? heUtf8 : heNone;
}

// The source's text after the mark; false when it is in the document's code
// page as it stands (declared nothing, or a set the system does not know,
// named then in `unknown`).
bool SourceText(std::string_view raw, int codePage, QString& text, int& invalid, std::string* unknown) {
    std::size_t bom = 0;
    std::string name;
    int enc = DetectHtmlEncoding(raw, bom, &name);
    const std::string_view body = raw.substr(bom);
    if (enc == heNamed) {
        if (FromCharset(body, name, text, invalid)) return true;
        if (unknown) *unknown = name;
        enc = Sniffed(body);
    }
    switch (enc) {
        case heNone: return false;
        case heUtf8: text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())); return true;
        case heUtf16LE: text = FromUtf16(body, false); return true;
        case heUtf16BE: text = FromUtf16(body, true); return true;
        default:
            if (enc == codePage) return false;
            text = ToUnicode(body, enc);
            return true;
    }
}

}  // namespace

int DetectHtmlEncoding(std::string_view raw, std::size_t& bomBytes, std::string* charset) {
    bomBytes = 0;
    if (charset) charset->clear();
    if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") {
        bomBytes = 3;
        return heUtf8;
    }
    if (raw.size() >= 2 && raw.substr(0, 2) == "\xFF\xFE") {
        bomBytes = 2;
        return heUtf16LE;
    }
    if (raw.size() >= 2 && raw.substr(0, 2) == "\xFE\xFF") {
        bomBytes = 2;
        return heUtf16BE;
    }
    std::string head(raw.substr(0, 1024));
    std::transform(head.begin(), head.end(), head.begin(), LowerAscii);
    const std::string name = MetaCharset(head);
    const int enc = EncodingOfName(name);
    // A page that calls itself UTF-16 but was read as bytes holds no such META.
    if (enc == heNamed && charset) *charset = name;
    if (enc != heNone) return enc == heUtf16LE || enc == heUtf16BE ? heNone : enc;
    return Sniffed(raw);
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3, cp = c & 0x07;
        else
            return false;
        if (i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string HtmlSourceToCodePage(std::string_view raw, int codePage) {
    int unmapped = 0;
    return HtmlSourceToCodePage(raw, codePage, unmapped);
}

std::string HtmlSourceToCodePage(std::string_view raw, int codePage, int& unmapped, std::string* unknownCharset) {
    QString text;
    int invalid = 0;
    if (!SourceText(raw, codePage, text, invalid, unknownCharset)) {
        std::size_t bom = 0;
        DetectHtmlEncoding(raw, bom);
        return std::string(raw.substr(bom));
    }
    // The sequences that were no character came as U+FFFD, which no code
    // page holds: each is one "?" counted below.
    int lost = 0;
    std::string out = FromUnicode(text, codePage, '?', lost);
    unmapped += lost;
    return out;
}

std::string HtmlSourceToCodePage(std::string&& raw, int codePage, int& unmapped, std::string* unknownCharset) {
    std::size_t bom = 0;
    const int enc = DetectHtmlEncoding(raw, bom);
    if (enc != heNone && enc != codePage)
        return HtmlSourceToCodePage(std::string_view(raw), codePage, unmapped, unknownCharset);
    std::string body = std::move(raw);
    body.erase(0, bom);
    return body;
}

std::string HtmlSourceToUtf8(std::string_view raw) {
    QString text;
    int invalid = 0;
    // A source in the code page named 0 is never one to convert here.
    if (!SourceText(raw, 0, text, invalid, nullptr)) {
        std::size_t bom = 0;
        DetectHtmlEncoding(raw, bom);
        return std::string(raw.substr(bom));
    }
    return text.toUtf8().toStdString();
}

std::string PercentDecode(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = LowerAscii(c);
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Nearly every name has no escape at all.
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            const char c = static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            if (c != '\0') out += c;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool HasUrlScheme(std::string_view value) {
    if (value.size() >= 2 && (value[0] == '/' || value[0] == '\\') && (value[1] == '/' || value[1] == '\\'))
        return true;
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = value[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

std::string CanonicalFolder(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path canon = fs::canonical(path, ec);
    if (ec || !fs::is_directory(canon, ec)) return {};
    return canon.string();
}

bool PathInside(const std::string& root, const std::string& path) {
    if (root.empty() || path.empty()) return false;
    if (path == root) return true;
    // The root and a "/" after it, unless the root ends with one; compared
    // in place, as every link of a page asks.
    if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
    return root.back() == '/' || (path.size() > root.size() && path[root.size()] == '/');
}

std::string FindFileCaseless(const std::string& path) {
    std::error_code ec;
    if (path.empty()) return {};
    if (fs::exists(path, ec)) return path;
    const fs::path p(path);
    const std::string name = p.filename().string();
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const fs::directory_entry& entry : it) {
        if (SameIgnoringCase(entry.path().filename().string(), name))
            return (folder / entry.path().filename()).string();
    }
    return {};
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ConfinedSourcePath(const std::string& root, const std::string& folder, std::string_view value) {
    TSourcePaths once;
    return once.Resolve(root, folder, value);
}

const std::string& TSourcePaths::CanonicalRoot(const std::string& root) {
    auto it = roots_.find(root);
    if (it == roots_.end()) it = roots_.emplace(root, CanonicalFolder(root)).first;
    return it->second;
}

TSourcePaths::TFolder& TSourcePaths::Folder(const std::string& path) {
    auto it = folders_.find(path);
    if (it != folders_.end()) return it->second;
    TFolder folder;
    std::error_code ec;
    // A folder that does not exist has its existing part resolved.
    const fs::path canon = fs::weakly_canonical(path, ec);
    if (!ec) {
        folder.canonical = canon.string();
        folder.isDirectory = fs::is_directory(canon, ec);
    }
    return folders_.emplace(path, std::move(folder)).first->second;
}

void TSourcePaths::List(TFolder& folder) {
    folder.listed = true;
    if (!folder.isDirectory) return;
    std::error_code ec;
    fs::directory_iterator it(folder.canonical, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        std::string name = entry.path().filename().string();
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
        std::error_code linkError;
        folder.names.emplace(name, entry.is_symlink(linkError));
        folder.caseless.emplace(std::move(lower), std::move(name));
    }
}

std::string TSourcePaths::Resolve(const std::string& root, const std::string& folder, std::string_view value) {
    if (value.empty() || HasUrlScheme(value)) return {};
    // The part of a reference after "#" or "?" names no file.
    std::string_view local = value.substr(0, std::min(value.find('#'), value.find('?')));
    std::string v = PercentDecode(local);
    std::replace(v.begin(), v.end(), '\\', '/');
    if (v.empty() || HasUrlScheme(v) || v[0] == '/') return {};
    if (v.size() >= 2 && v[1] == ':' && ((v[0] >= 'a' && v[0] <= 'z') || (v[0] >= 'A' && v[0] <= 'Z'))) return {};
    const std::string base = folder.empty() ? std::string(".") : folder;
    const std::string& canonRoot = CanonicalRoot(root.empty() ? base : root);
    if (canonRoot.empty()) return {};
    // A plain relative name (no "." or ".." steps, no empty ones), as
    // nearly every link is, is split without the path machinery.
    bool plain = v.back() != '/';
    for (std::size_t at = 0; plain && at <= v.size();) {
        const std::size_t slash = std::min(v.find('/', at), v.size());
        const std::string_view step(v.data() + at, slash - at);
        plain = !step.empty() && step != "." && step != "..";
        at = slash + 1;
    }
    std::string parentPath, name;
    if (plain) {
        const std::size_t slash = v.rfind('/');
        parentPath = base;
        if (slash != std::string::npos) {
            if (parentPath.back() != '/') parentPath += '/';
            parentPath.append(v, 0, slash);
        } else if (parentPath.size() > 1 && parentPath.back() == '/') {
            parentPath.pop_back();
        }
        name = slash == std::string::npos ? v : v.substr(slash + 1);
    } else {
        std::error_code ec;
        const fs::path joined = fs::absolute((fs::path(base) / v).lexically_normal(), ec);
        if (ec) return {};
        name = joined.filename().string();
        if (name.empty() || !joined.has_parent_path()) {
            // A folder named with a closing "/": resolved the long way.
            const fs::path canon = fs::weakly_canonical(joined, ec);
            if (ec || !PathInside(canonRoot, canon.string())) return {};
            return canon.string();
        }
        parentPath = joined.parent_path().string();
    }
    TFolder& parent = Folder(parentPath);
    if (parent.canonical.empty()) return {};
    const auto inside = [&](const std::string& entry, bool link) -> std::string {
        std::string path = parent.canonical;
        if (path.empty() || path.back() != '/') path += '/';
        path += entry;
        if (link) {
            // Where a symbolic link leads is what has to lie inside the root.
            std::error_code linkError;
            const fs::path target = fs::weakly_canonical(path, linkError);
            if (linkError) return {};
            path = target.string();
        }
        return PathInside(canonRoot, path) ? path : std::string();
    };
    if (!parent.listed) List(parent);
    if (const auto exact = parent.names.find(name); exact != parent.names.end())
        return inside(exact->first, exact->second);
    // Not there: the name as written must lie inside the root, and then is
    // looked up ignoring case.
    const std::string missing = inside(name, false);
    if (missing.empty()) return {};
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    if (const auto other = parent.caseless.find(lower); other != parent.caseless.end())
        return inside(other->second, parent.names[other->second]);
    return missing;
}

}  // namespace tavora
