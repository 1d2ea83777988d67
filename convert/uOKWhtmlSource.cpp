#include "convert/uOKWhtmlSource.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/uMessageText.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsPrescanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One attribute of a tag as browsers read it before they know the page's
// set: the name lower-cased, the value as written (quotes taken off). False
// at the tag's end.
bool NextAttribute(std::string_view raw, std::size_t& p, std::string& name, std::string& value) {
    name.clear();
    value.clear();
    while (p < raw.size() && (IsPrescanSpace(raw[p]) || raw[p] == '/')) ++p;
    if (p >= raw.size() || raw[p] == '>') return false;
    for (;; ++p) {
        if (p >= raw.size()) return !name.empty();
        const char c = raw[p];
        if (c == '=' && !name.empty()) {
            ++p;
            break;
        }
        if (IsPrescanSpace(c)) {
            while (p < raw.size() && IsPrescanSpace(raw[p])) ++p;
            if (p >= raw.size() || raw[p] != '=') return true;
            ++p;
            break;
        }
        if (c == '/' || c == '>') return true;
        name += LowerAscii(c);
    }
    while (p < raw.size() && IsPrescanSpace(raw[p])) ++p;
    if (p >= raw.size()) return true;
    if (raw[p] == '"' || raw[p] == '\'') {
        const char quote = raw[p++];
        const std::size_t close = raw.find(quote, p);
        const std::size_t stop = close == std::string_view::npos ? raw.size() : close;
        value.assign(raw.substr(p, stop - p));
        p = close == std::string_view::npos ? raw.size() : close + 1;
        return true;
    }
    if (raw[p] == '>') return true;
    while (p < raw.size() && !IsPrescanSpace(raw[p]) && raw[p] != '>') value += raw[p++];
    return true;
}

// The set a "content" value names ("text/html; charset=koi8-r"), or "".
std::string ContentCharset(std::string_view content) {
    std::string lower(content);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    std::size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        std::size_t p = at + 7;
        while (p < lower.size() && IsPrescanSpace(lower[p])) ++p;
        if (p >= lower.size() || lower[p] != '=') {
            at = p;
            continue;
        }
        ++p;
        while (p < lower.size() && IsPrescanSpace(lower[p])) ++p;
        if (p >= lower.size()) return {};
        if (lower[p] == '"' || lower[p] == '\'') {
            const std::size_t close = content.find(content[p], p + 1);
            if (close == std::string_view::npos) return {};
            return std::string(content.substr(p + 1, close - p - 1));
        }
        std::size_t stop = p;
        while (stop < content.size() && !IsPrescanSpace(content[stop]) && content[stop] != ';') ++stop;
        return std::string(content.substr(p, stop - p));
    }
    return {};
}

// The set a META tag declares (its label as written), the scan standing
// after its name; "" when it declares none.
std::string MetaLabel(std::string_view raw, std::size_t& p) {
    bool gotPragma = false;
    int needPragma = -1;  // unknown, no, yes
    std::string charset;
    bool seenHttpEquiv = false, seenContent = false, seenCharset = false;
    std::string name, value;
    while (NextAttribute(raw, p, name, value)) {
        if (name == "http-equiv" && !seenHttpEquiv) {
            seenHttpEquiv = true;
            std::string lower = value;
            std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
            gotPragma = lower == "content-type";
        } else if (name == "content" && !seenContent) {
            seenContent = true;
            if (charset.empty()) {
                charset = ContentCharset(value);
                if (!charset.empty()) needPragma = 1;
            }
        } else if (name == "charset" && !seenCharset) {
            seenCharset = true;
            charset = value;
            needPragma = 0;
        }
    }
    if (needPragma < 0 || (needPragma == 1 && !gotPragma)) return {};
    return charset;
}

// What a declared label reads as: the encoding's name, with the two
// corrections browsers make to a declaration found in bytes (a page that
// can be scanned as ASCII is in no set of wide characters).
std::string DeclaredEncoding(std::string_view label) {
    std::string encoding = EncodingOfLabel(label);
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") encoding = "UTF-8";
    if (encoding == "x-user-defined") encoding = "windows-1252";
    return encoding;
}

struct TDeclared {
    std::string encoding;  // "" when the page declares none that is known
    std::string unknown;   // the first label outside the table
    THtmlCharsetSource source = THtmlCharsetSource::Guessed;
};

// The set the page's metas declare, as browsers scan for them before they
// read the page: comments and the insides of other tags are passed over,
// a meta whose label is not known does not count. The scan takes the first
// 1,024 bytes whatever tags they hold (a meta right after <body> counts, as
// in a browser's prescan), and goes on through the rest of the head (a long
// head is common, and browsers honour its metas); then the XML declaration
// is asked.
TDeclared Declared(std::string_view raw) {
    TDeclared found;
    std::size_t p = 0;
    const auto take = [&found](std::string_view label) {
        if (label.empty()) return false;
        // The sets browsers refuse to read ("iso-2022-kr" ...) are named as
        // labels no browser knows.
        const std::string encoding = DeclaredEncoding(label);
        if (!encoding.empty() && encoding != "replacement") {
            found.encoding = encoding;
            return true;
        }
        if (found.unknown.empty()) {
            // Said to the user: a label's letters only, never the page's markup.
            for (const char c : label.substr(0, 40)) {
                const bool plain = IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                   c == ':' || c == ' ';
                found.unknown += plain ? c : '?';
            }
        }
        return false;
    };
    bool inBody = false;
    while (p < raw.size() && !(inBody && p >= 1024)) {
        if (raw[p] != '<') {
            const std::size_t next = raw.find('<', p);
            if (next == std::string_view::npos) break;
            p = next;
            continue;
        }
        if (raw.compare(p, 4, "<!--") == 0) {
            // "<!-->" ends where it starts: the dashes may be the opening's.
            const std::size_t end = raw.find("-->", p + 2);
            p = end == std::string_view::npos ? raw.size() : end + 3;
            continue;
        }
        const bool closing = p + 1 < raw.size() && raw[p + 1] == '/';
        const std::size_t nameAt = p + (closing ? 2 : 1);
        if (nameAt < raw.size() && IsAsciiLetter(raw[nameAt])) {
            std::size_t q = nameAt;
            std::string tag;
            while (q < raw.size() && !IsPrescanSpace(raw[q]) && raw[q] != '>' && raw[q] != '/')
                tag += LowerAscii(raw[q++]);
            if (!closing && tag == "body") inBody = true;
            if (!closing && tag == "meta" && q < raw.size() && (IsPrescanSpace(raw[q]) || raw[q] == '/')) {
                if (take(MetaLabel(raw, q))) {
                    found.source = THtmlCharsetSource::Meta;
                    return found;
                }
            } else {
                std::string name, value;
                while (NextAttribute(raw, q, name, value)) {
                }
            }
            p = q + 1;
            continue;
        }
        if (p + 1 < raw.size() && (raw[p + 1] == '!' || raw[p + 1] == '/' || raw[p + 1] == '?')) {
            const std::size_t end = raw.find('>', p);
            p = end == std::string_view::npos ? raw.size() : end + 1;
            continue;
        }
        ++p;
    }
    // An XHTML page may name its set only in its XML declaration.
    if (raw.compare(0, 5, "<?xml") == 0 && raw.size() > 5 && IsPrescanSpace(raw[5])) {
        const std::size_t end = raw.find("?>");
        const std::string_view decl = raw.substr(0, std::min(end, std::size_t(1024)));
        std::size_t at = decl.find("encoding");
        if (at != std::string_view::npos) {
            at += 8;
            while (at < decl.size() && IsPrescanSpace(decl[at])) ++at;
            if (at < decl.size() && decl[at] == '=') {
                ++at;
                while (at < decl.size() && IsPrescanSpace(decl[at])) ++at;
                if (at < decl.size() && (decl[at] == '"' || decl[at] == '\'')) {
                    const std::size_t close = decl.find(decl[at], at + 1);
                    if (close != std::string_view::npos && take(decl.substr(at + 1, close - at - 1))) {
                        found.source = THtmlCharsetSource::XmlDeclaration;
                        return found;
                    }
                }
            }
        }
    }
    return found;
}

int EncodingOfName(const std::string& name) {
    if (name == "UTF-8") return heUtf8;
    if (name == "UTF-16LE") return heUtf16LE;
    if (name == "UTF-16BE") return heUtf16BE;
    if (name.size() == 12 && name.compare(0, 8, "windows-") == 0) {
        const std::string digits = name.substr(8);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int cp = std::stoi(digits);
            if (IsSupportedCodePage(cp)) return cp;
        }
    }
    return name.empty() ? heNone : heNamed;
}

QString FromUtf16(std::string_view bytes, bool bigEndian) {
    TUnicodeDecoder decoder(bigEndian ? TUnicodeDecoder::Encoding::Utf16BE : TUnicodeDecoder::Encoding::Utf16LE);
    return decoder.Decode(bytes);
}

// What a source that declares nothing is read as.
int Sniffed(std::string_view raw) {
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && IsValidUtf8(raw) ? heUtf8 : heNone;
}

// The source's text after the mark; false when it is in the document's code
// page as it stands (declared nothing, or a set the system does not know).
bool SourceText(std::string_view raw, int codePage, QString& text, int& invalid, THtmlCharset& found) {
    found = FindHtmlCharset(raw);
    int enc = found.encoding;
    const std::string_view body = raw.substr(found.bomBytes);
    if (enc == heNamed) {
        if (FromCharset(body, found.name, text, invalid)) return true;
        // Known to browsers, not to the system's converter: said as unknown.
        found.unknown = found.name;
        found.source = THtmlCharsetSource::Guessed;
        enc = found.encoding = Sniffed(body);
    }
    switch (enc) {
        case heNone: return false;
        case heUtf8:
            text = FromUtf8(std::string_view(body.data(), std::size_t(static_cast<qsizetype>(body.size()))));
            return true;
        case heUtf16LE: text = FromUtf16(body, false); return true;
        case heUtf16BE: text = FromUtf16(body, true); return true;
        default:
            if (enc == codePage) return false;
            text = ToUnicode(body, enc);
            return true;
    }
}

}  // namespace

THtmlCharset FindHtmlCharset(std::string_view raw) {
    THtmlCharset found;
    if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") {
        found.bomBytes = 3;
        found.encoding = heUtf8;
    } else if (raw.size() >= 2 && raw.substr(0, 2) == "\xFF\xFE") {
        found.bomBytes = 2;
        found.encoding = heUtf16LE;
    } else if (raw.size() >= 2 && raw.substr(0, 2) == "\xFE\xFF") {
        found.bomBytes = 2;
        found.encoding = heUtf16BE;
    }
    if (found.bomBytes) {
        found.source = THtmlCharsetSource::Mark;
        return found;
    }
    TDeclared declared = Declared(raw);
    found.unknown = std::move(declared.unknown);
    if (!declared.encoding.empty()) {
        found.source = declared.source;
        found.encoding = EncodingOfName(declared.encoding);
        if (found.encoding == heNamed) found.name = declared.encoding;
        return found;
    }
    found.encoding = Sniffed(raw);
    // Text of ASCII alone reads the same in every set a page may be in.
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    found.source = ascii ? THtmlCharsetSource::Ascii : THtmlCharsetSource::Guessed;
    return found;
}

int DetectHtmlEncoding(std::string_view raw, std::size_t& bomBytes, std::string* charset) {
    const THtmlCharset found = FindHtmlCharset(raw);
    bomBytes = found.bomBytes;
    if (charset) *charset = found.name;
    return found.encoding;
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

std::string HtmlSourceToCodePage(std::string_view raw, int codePage, int& unmapped, THtmlCharset* found,
                                 std::vector<THtmlLostChar>* lost) {
    QString text;
    int invalid = 0;
    THtmlCharset own;
    THtmlCharset& charset = found ? *found : own;
    if (lost) lost->clear();
    if (!SourceText(raw, codePage, text, invalid, charset)) return std::string(raw.substr(charset.bomBytes));
    // The sequences that were no character came as U+FFFD, which no code
    // page holds: each is one "?" counted below.
    int lostCount = 0;
    std::string out = FromUnicode(text, codePage, '?', lostCount);
    unmapped += lostCount;
    if (lost && lostCount > 0) {
        // Converted again character by character to learn where each lost
        // one stands; only pages that lost something pay for it.
        out.clear();
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString one = text.mid(i, n);
            int missed = 0;
            const std::string bytes = FromUnicode(one, codePage, '?', missed);
            if (missed > 0 && one[0] != QChar(0xFFFD)) {
                const char32_t codePoint =
                    n == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
                lost->push_back({out.size(), codePoint});
            }
            out += bytes;
            i += n;
        }
    }
    return out;
}

std::string HtmlSourceToCodePage(std::string&& raw, int codePage, int& unmapped, THtmlCharset* found,
                                 std::vector<THtmlLostChar>* lost) {
    THtmlCharset own;
    THtmlCharset& charset = found ? *found : own;
    if (lost) lost->clear();
    charset = FindHtmlCharset(raw);
    if (charset.encoding != heNone && charset.encoding != codePage)
        return HtmlSourceToCodePage(std::string_view(raw), codePage, unmapped, found, lost);
    std::string body = std::move(raw);
    body.erase(0, charset.bomBytes);
    return body;
}

std::string HtmlSourceToUtf8(std::string_view raw) {
    QString text;
    int invalid = 0;
    THtmlCharset found;
    // A source in the code page named 0 is never one to convert here.
    if (!SourceText(raw, 0, text, invalid, found)) return std::string(raw.substr(found.bomBytes));
    return ToUtf8(text);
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

TLeftOutMessage LeftOutFilesMessage(const std::vector<TLeftOutFile>& files) {
    if (files.empty()) return {};
    // One line for a file left out alike wherever it is named: a logo on
    // every page of a manual is one line, not a hundred.
    struct TLine {
        const TLeftOutFile* first;
        std::vector<std::string> pages;
    };
    std::vector<TLine> lines;
    for (const TLeftOutFile& file : files) {
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const TLine& line) {
            const TLeftOutFile& f = *line.first;
            return f.value == file.value && f.real == file.real && f.reason == file.reason &&
                   f.styleSheet == file.styleSheet;
        });
        if (same == lines.end())
            lines.push_back({&file, {file.page}});
        else if (std::find(same->pages.begin(), same->pages.end(), file.page) == same->pages.end())
            same->pages.push_back(file.page);
    }
    // The box names the first files; the list under its details names
    // them all, for the user to scroll through or copy.
    bool outside = false;
    const auto line = [&](const TLine& entry) {
        const TLeftOutFile& f = *entry.first;
        const std::string page = FileNameUnicode(f.page.substr(f.page.rfind('/') + 1));
        std::string text =
            std::string(f.styleSheet ? "the style sheet " : "the picture ") + FileNameUnicode(f.value) + " (" + page;
        if (entry.pages.size() > 1) text += " and " + std::to_string(entry.pages.size() - 1) + " more pages";
        text += "): ";
        switch (f.reason) {
            case TLeftOutReason::NoFile: text += "it is an address or a drive, no file of this computer."; break;
            case TLeftOutReason::Missing: text += "there is no such file."; break;
            case TLeftOutReason::Outside:
                text += "it is " + FileNameUnicode(f.real) + ", outside the folders the import may read.";
                outside = true;
                break;
            case TLeftOutReason::NotAPicture: text += "it cannot be read as a picture."; break;
            case TLeftOutReason::Folder: text += "it is a folder, not a picture."; break;
        }
        return text;
    };
    TLeftOutMessage message;
    message.text = "Files the imported pages name were left out of them:";
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string named = line(lines[k]);
        if (k < LeftOutFilesNamed) message.text += "\r" + named;
        if (lines.size() > LeftOutFilesNamed) message.details += (k ? "\r" : "") + named;
    }
    if (lines.size() > LeftOutFilesNamed)
        message.text += "\r" + std::to_string(lines.size() - LeftOutFilesNamed) +
                        " more files were left out: \"Show Details...\" lists all " + std::to_string(lines.size()) +
                        ".";
    if (outside)
        message.text +=
            "\rA page may name files outside its own folder only where you allow it: import the pages again and allow "
            "the folders the import names.";
    return message;
}

std::string ConfinedSourcePath(const std::string& root, const std::string& folder, std::string_view value) {
    TSourcePaths once;
    return once.Resolve(root, folder, value);
}

namespace {

// As many links as the kernel follows on one path before it gives up.
constexpr int MaxLinksFollowed = 40;

std::string ParentOf(const std::string& real) {
    const std::size_t slash = real.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : real.substr(0, slash);
}

std::string JoinReal(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

std::string_view FileUrlPath(std::string_view value) {
    const auto startsCaseless = [](std::string_view text, std::string_view word) {
        if (text.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (LowerAscii(text[i]) != word[i]) return false;
        return true;
    };
    if (!startsCaseless(value, "file:")) return value;
    std::string_view rest = value.substr(5);
    if (rest.substr(0, 2) != "//") return rest.substr(0, 1) == "/" ? rest : value;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return value;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !startsCaseless(host, "localhost")) return value;
    if (!host.empty() && host.size() != 9) return value;
    return rest.substr(slash);
}

const std::string& TSourcePaths::Canonical(const std::string& folder) {
    auto it = canonical_.find(folder);
    if (it == canonical_.end()) it = canonical_.emplace(folder, CanonicalFolder(folder)).first;
    return it->second;
}

TSourcePaths::TFolder& TSourcePaths::Listed(const std::string& realFolder) {
    TFolder& folder = folders_[realFolder];
    if (folder.listed) return folder;
    folder.listed = true;
    std::error_code ec;
    fs::directory_iterator it(realFolder, ec);
    if (ec) return folder;
    folder.readable = true;
    for (const fs::directory_entry& item : it) {
        std::string name = item.path().filename().string();
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
        std::error_code kindError;
        TEntry entry;
        entry.link = item.is_symlink(kindError);
        entry.folder = !entry.link && item.is_directory(kindError);
        folder.names.emplace(name, entry);
        folder.caseless.emplace(std::move(lower), std::move(name));
    }
    return folder;
}

bool TSourcePaths::Entry(const std::string& realFolder, std::string& name, bool caseless, TEntry& entry) {
    TFolder& folder = Listed(realFolder);
    if (!folder.readable) {
        // A folder that may be passed through but not listed: the name as
        // written, asked of the system.
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(JoinReal(realFolder, name), ec);
        if (ec || !fs::exists(status)) return false;
        entry.link = fs::is_symlink(status);
        entry.folder = fs::is_directory(status);
        return true;
    }
    if (const auto exact = folder.names.find(name); exact != folder.names.end()) {
        entry = exact->second;
        return true;
    }
    if (!caseless) return false;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    const auto other = folder.caseless.find(lower);
    if (other == folder.caseless.end()) return false;
    name = other->second;
    entry = folder.names[name];
    return true;
}

bool TSourcePaths::Walk(const std::string& from, std::string_view rel, bool caselessLast, int& links, std::string& out,
                        bool& exists, bool& folder) {
    std::string at = !rel.empty() && rel[0] == '/' ? std::string("/") : from;
    bool atFolder = true;  // where the walk starts is a folder
    std::vector<std::string_view> steps;
    for (std::size_t p = 0; p <= rel.size();) {
        const std::size_t slash = std::min(rel.find('/', p), rel.size());
        const std::string_view step = rel.substr(p, slash - p);
        if (!step.empty()) steps.push_back(step);
        p = slash + 1;
    }
    // A name followed by "/" must be a folder, as the kernel wants it
    // ("pic.gif/" and "pic.gif/." are no file): the "." that stands for
    // it after a trailing "/" leaves that name a step before the last.
    if (!steps.empty() && rel.back() == '/') steps.push_back(".");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        if (steps[i] == ".") continue;  // `at` is a folder here: only the last step may be a file
        if (steps[i] == "..") {
            // The real folder's parent: `at` holds no link.
            at = ParentOf(at);
            atFolder = true;
            continue;
        }
        std::string name(steps[i]);
        TEntry entry;
        if (!Entry(at, name, last && caselessLast, entry)) {
            if (!last) return false;
            out = JoinReal(at, name);
            exists = false;
            return true;
        }
        std::string path = JoinReal(at, name);
        if (entry.link) {
            // The target is taken from the folder the link lies in.
            if (++links > MaxLinksFollowed) return false;
            std::error_code ec;
            const std::string target = fs::read_symlink(path, ec).string();
            if (ec || target.empty()) return false;
            bool reached = false, targetFolder = false;
            if (!Walk(at, target, false, links, path, reached, targetFolder)) return false;
            if (!reached) {
                // A link to nothing: the file it names is missing.
                if (!last) return false;
                out = path;
                exists = false;
                return true;
            }
            std::error_code kindError;
            entry.folder = fs::is_directory(path, kindError);
        }
        if (!last && !entry.folder) return false;
        at = std::move(path);
        atFolder = entry.folder;
    }
    out = at;
    exists = true;
    folder = atFolder;
    return true;
}

std::string TSourcePaths::Resolve(const std::string& root, const std::string& folder, std::string_view value) {
    return Find(root, {}, folder, value).path;
}

TSourceFile TSourcePaths::Find(const std::string& root, const std::vector<std::string>& allowed,
                               const std::string& folder, std::string_view value) {
    TSourceFile file;
    // A "file:" address of this computer names a file like a path does
    // ("file:///home/a.gif", "file://localhost/home/a.gif", "file:/home/a.gif");
    // one of another host is an address still.
    value = FileUrlPath(value);
    if (value.empty() || HasUrlScheme(value)) return file;
    // The part of a reference after "#" or "?" names no file.
    std::string_view local = value.substr(0, std::min(value.find('#'), value.find('?')));
    std::string v = PercentDecode(local);
    std::replace(v.begin(), v.end(), '\\', '/');
    if (v.empty() || HasUrlScheme(v)) return file;
    const auto drive = [](std::string_view d) {
        return d.size() >= 2 && d[1] == ':' && ((d[0] >= 'a' && d[0] <= 'z') || (d[0] >= 'A' && d[0] <= 'Z'));
    };
    // "file:///C:/a.gif" names another system's drive as "C:/a.gif" does.
    if (drive(v) || (v.size() >= 3 && v[0] == '/' && drive(std::string_view(v).substr(1)))) return file;
    file.refusal = TSourceRefusal::Missing;
    const std::string base = folder.empty() ? std::string(".") : folder;
    const std::string canonRoot = Canonical(root.empty() ? base : root);
    const std::string& start = Canonical(base);
    if (canonRoot.empty() || start.empty()) return file;
    int links = 0;
    std::string real;
    bool exists = false, isFolder = false;
    if (!Walk(start, v, true, links, real, exists, isFolder)) return file;
    file.exists = exists;
    file.folder = isFolder;
    bool inside = PathInside(canonRoot, real);
    for (std::size_t k = 0; k < allowed.size() && !inside; ++k) inside = PathInside(Canonical(allowed[k]), real);
    if (!inside) {
        file.refusal = TSourceRefusal::Outside;
        file.real = std::move(real);
        return file;
    }
    file.refusal = TSourceRefusal::None;
    file.path = std::move(real);
    return file;
}

}  // namespace tavora
