/*
 * Turns text between the forms that pages, ids, addresses and streams need: a one-line form,
 * filtered names, HTML entities, colours, hexadecimal numbers, and URL or form encoding. Text is
 * handled byte by byte, and the filters return a new string. The entity decoders meet in
 * DecodeEntityCore, which limits how far the text is read and leaves the parsing to
 * DecodeEntityFrom; the encoders work on their own. Results also depend on two pieces of shared
 * state: LiteralHighCharacters when encoding, and the open document's code page when a code point
 * becomes a byte.
 */
#include "foundation/u3Utils.h"

#include "foundation/CodePage.h"
#include "platform/Streams.h"

#include <QCoreApplication>
#include <nettle/md5.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

namespace tavora {

// Entries 0 to 7 are the markup names in two spellings. From entry 8 on, the names stand for bytes
// 160 to 255 in order, so byte c is at c - 160 + 8: 233 gives entry 81, "eacute". Inserting or
// moving a name would shift the codes of those after it.
const std::array<std::string_view, 104> EntityNames{
    "quot",
    "amp",
    "lt",
    "gt",
    "QUOT",
    "AMP",
    "LT",
    "GT",
    // 160..175
    "nbsp",
    "iexcl",
    "cent",
    "pound",
    "curren",
    "yen",
    "brvbar",
    "sect",
    "uml",
    "copy",
    "ordf",
    "laquo",
    "not",
    "shy",
    "reg",
    "hibar",
    // 176..191
    "deg",
    "plusmn",
    "sup2",
    "sup3",
    "acute",
    "micro",
    "para",
    "middot",
    "cedil",
    "sup1",
    "ordm",
    "raquo",
    "frac14",
    "frac12",
    "frac34",
    "iquest",
    // 192..207
    "Agrave",
    "Aacute",
    "Acirc",
    "Atilde",
    "Auml",
    "Aring",
    "AElig",
    "Ccedil",
    "Egrave",
    "Eacute",
    "Ecirc",
    "Euml",
    "Igrave",
    "Iacute",
    "Icirc",
    "Iuml",
    // 208..223
    "ETH",
    "Ntilde",
    "Ograve",
    "Oacute",
    "Ocirc",
    "Otilde",
    "Ouml",
    "times",
    "Oslash",
    "Ugrave",
    "Uacute",
    "Ucirc",
    "Uuml",
    "Yacute",
    "THORN",
    "szlig",
    // 224..239
    "agrave",
    "aacute",
    "acirc",
    "atilde",
    "auml",
    "aring",
    "aelig",
    "ccedil",
    "egrave",
    "eacute",
    "ecirc",
    "euml",
    "igrave",
    "iacute",
    "icirc",
    "iuml",
    // 240..255
    "eth",
    "ntilde",
    "ograve",
    "oacute",
    "ocirc",
    "otilde",
    "ouml",
    "divide",
    "oslash",
    "ugrave",
    "uacute",
    "ucirc",
    "uuml",
    "yacute",
    "thorn",
    "yuml",
};

// When true, EncodeEntity writes bytes 160 to 251 as they are instead of as named entities.
bool LiteralHighCharacters = false;

namespace {

constexpr char LowerHex[] = "0123456789abcdef";
constexpr char UpperHex[] = "0123456789ABCDEF";

// char may be signed, so shifts, table indexes and range tests use this value; byte 0xE9 could
// otherwise be negative.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsAsciiLetterOrDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The hexadecimal digits are lower case: a line feed becomes %0a.
void AppendPercentHex(std::string& out, char c) {
    out += '%';
    out += LowerHex[U(c) >> 4];
    out += LowerHex[U(c) & 0x0F];
}

// Characters of the entity at p: 0 at or beyond stop (when there is one).
// Callers index forward one character at a time and stop at the first zero,
// so a zero-terminated buffer is never read past its terminator either.
struct EntityCursor {
    const char* p;
    const char* stop;  // nullptr: the buffer's terminating zero ends it
    char At(std::ptrdiff_t i) const { return stop && p + i >= stop ? '\0' : p[i]; }
};

// Decodes the entity at p and moves p past it; at the end of the text it returns zero and p stays.
// length starts at 1, so p still steps over one character if DecodeEntityFrom leaves it alone.
char DecodeEntityCore(const char*& p, const char* stop) {
    const EntityCursor e{p, stop};
    if (e.At(0) == '\0') return '\0';
    std::ptrdiff_t length = 1;
    const char result = DecodeEntityFrom([&e](std::ptrdiff_t i) { return e.At(i); }, length);
    p += length;
    return result;
}

// Covers characters that reach a title through DecodeEntityCore, so a decoded "<" becomes "["
// there just as in DecodeRange's own branches.
char TitleSafe(char c) {
    switch (c) {
        case '&': return '+';
        case '<': return '[';
        case '>': return ']';
        default: return c;
    }
}

// Copies plain stretches whole and decodes at each ampersand. The amp, gt and lt entities are
// recognised by their first two letters in either case and skip a fixed length, 5 for "&amp;" and
// 4 for "&lt;"; other names and numbers go to DecodeEntityCore. A null, empty or reversed range
// gives an empty string.
std::string DecodeRange(const char* start, const char* stop, bool title) {
    std::string out;
    if (!start || !stop || stop <= start) return out;
    out.reserve(static_cast<std::size_t>(stop - start));
    const char* p = start;
    while (p < stop) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(stop - p)));
        if (!amp) {
            out.append(p, stop);
            break;
        }
        out.append(p, amp);
        p = amp;
        const std::ptrdiff_t left = stop - p;
        auto at = [&](std::ptrdiff_t i) { return i < left ? p[i] : '\0'; };
        // Limited to what is left: "&lt" at the very end has 3 characters, and a full step of 4
        // would take p beyond stop.
        auto skip = [&](std::ptrdiff_t n) { p += std::min(n, left); };
        const char c1 = at(1);
        const char c2 = at(2);
        if (c1 == '&') {
            out += title ? '+' : '&';
            skip(3);
        } else if ((c1 == 'a' || c1 == 'A') && (c2 == 'm' || c2 == 'M')) {
            out += title ? '+' : '&';
            skip(5);
        } else if ((c1 == 'g' || c1 == 'G') && (c2 == 't' || c2 == 'T')) {
            out += title ? ']' : '>';
            skip(4);
        } else if ((c1 == 'l' || c1 == 'L') && (c2 == 't' || c2 == 'T')) {
            out += title ? '[' : '<';
            skip(4);
        } else {
            const char c = DecodeEntityCore(p, stop);
            out += title ? TitleSafe(c) : c;
        }
    }
    return out;
}

}  // namespace

// ---- One-line form ----

std::string EscapeMultiline(std::string_view text) {
    // CR LF, a lone CR and a lone LF each become one "§!". A section sign or apostrophe is doubled
    // so that UnescapeMultiline can tell it from a mark: "a§", a line end and "b" give "a§§§!b".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\xA7!";
            // Takes the LF of a CR LF pair along, or the pair would count as two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\xA7!";
        } else if (c == SectionSign) {
            out += "\xA7\xA7";
        } else if (c == '\'') {
            out += "''";
        } else {
            out += c;
        }
    }
    return out;
}

// Reads the marks back from left to right. Each "§!" returns as CR LF, so a lone CR or LF that
// went through EscapeMultiline comes back as the pair. A single apostrophe is accepted like a
// doubled one.
std::string UnescapeMultiline(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\'') {
            out += '\'';
            if (next == '\'') ++i;
        } else if (c == SectionSign) {
            if (next == '!') {
                out += "\r\n";
                ++i;
            } else if (next == SectionSign) {
                out += SectionSign;
                ++i;
            }
            // Any other "§" is dropped; the next character is read normally.
        } else {
            out += c;
        }
    }
    return out;
}

// ---- Character filters ----

std::string CompactText(std::string_view text) {
    // Drops blanks at both ends, shrinks inner runs to one blank and replaces five special
    // characters: "  a  b=c " gives "a b_c".
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case ' ':
                // The loop above stopped at a non-blank, so a blank found here has i of at least 1
                // and text[i - 1] exists.
                if (text[i - 1] != ' ') out += c;
                break;
            case '&':
            case '<':
            case '=':
            case '>':
            case '?': out += '_'; break;
            default: out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// CR, LF and blanks go in any mix, while a tab stops the trimming; a text made only of those three
// becomes empty.
std::string TrimTrailingBreaks(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    return std::string(text.substr(0, n));
}

std::string TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Past this test a non-blank exists, so the backward search succeeds too and the length is at
    // least 1.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string DoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out;
}

// Byte 127 and the high bytes stay; through U the latter compare as 128 and up, not as negative
// numbers.
std::string DropControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (U(c) >= 32) out += c;
    return out;
}

// A tab shows as \x09 and byte 127 as \x7F. A backslash already in the text is not doubled, so the
// result cannot always be turned back.
std::string ShowControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (U(c) < 32 || U(c) == 127) {
            out += "\\x";
            out += UpperHex[U(c) >> 4];
            out += UpperHex[U(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces one byte by one byte, so the length stays the same. The straight quotes become the
// cp1252 closing quotes 0x94 and 0x92.
std::string AttributeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char b = U(c);
        if (c == '"')
            out += '\x94';
        else if (c == '\'')
            out += '\x92';
        else if (b < 32 || b == 127 || c == '<' || c == '>' || c == '#' || c == '$' || c == '%' || c == '&')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// Code point 180 is the acute accent, so decoding the entity gives a look-alike and not the
// apostrophe again.
std::string ApostropheToEntity(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\'')
            out += "&#180;";
        else
            out += c;
    }
    return out;
}

// Letters here are the ASCII ones; an accented letter is a high byte and becomes a blank. The
// length does not change.
std::string LettersDigitsBlank(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (!IsAsciiLetterOrDigit(c)) c = ' ';
    return out;
}

std::string LettersDigitsUnderscore(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (!IsAsciiLetterOrDigit(c)) c = '_';
    return out;
}

std::string BlankMailSpecials(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (std::string_view("(),:;<>@|").find(c) != std::string_view::npos) c = ' ';
    return out;
}

std::string UnderscoreUnsafe(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const unsigned char b = U(c);
        // The bytes left out are the control characters, the blank, "<", "=", ">", "?" and 127.
        const bool kept = (b >= 33 && b <= 59) || (b >= 64 && b <= 126) || b >= 128;
        if (!kept) c = '_';
    }
    return out;
}

// Removes the text up to the first closing brace: "{12}name" gives "name". Without a brace in
// front, or with none closing it, the text comes back whole.
std::string StripBracePrefix(std::string_view text) {
    if (text.empty() || text[0] != '{') return std::string(text);
    const std::size_t close = text.find('}');
    if (close == std::string_view::npos) return std::string(text);
    return std::string(text.substr(close + 1));
}

std::string BackslashesToSlashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string SlashesToBackslashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// An empty text stays empty, since a lone backslash would name a root folder.
std::string AddTrailingBackslash(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out.back() != '\\') out += '\\';
    return out;
}

// Counts backslashes from the end and cuts just after the fourth. With a trailing backslash that
// is three folders up: "C:\a\b\c\d\" gives "C:\a\". A path with fewer than four comes back
// unchanged.
std::string FolderThreeLevelsUp(std::string_view path) {
    int seen = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '\\' && ++seen == 4) return std::string(path.substr(0, i));
    }
    return std::string(path);
}

// A text longer than n keeps its first 3 characters and its last n - 4 around the dots, so n = 10
// gives 3 + 3 + 6 = 12 characters.
std::string ShortenMiddle(std::string_view text, int n) {
    if (n < 0) n = 0;
    if (text.size() <= static_cast<std::size_t>(n)) return std::string(text);
    // For n below 4 the tail would have a negative length: it is left out.
    const std::size_t tail = n > 4 ? static_cast<std::size_t>(n - 4) : 0;
    std::string out(text.substr(0, 3));
    out += "...";
    out += text.substr(text.size() - tail);
    return out;
}

// Searches the old text only and goes on behind each match, so a replacement that contains the
// searched text is not replaced again.
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
    // An empty search text would match everywhere without moving the scan on.
    if (find.empty()) return;
    std::size_t pos = text.find(find);
    if (pos == std::string::npos) return;
    std::string out;
    std::size_t from = 0;
    while (pos != std::string::npos) {
        out.append(text, from, pos - from);
        out += replacement;
        from = pos + find.size();
        pos = text.find(find, from);
    }
    out.append(text, from, std::string::npos);
    // text changes only after the last search, so find and replacement may be views into it.
    text = std::move(out);
}

// ---- Tests ----

bool IsNotNumber(std::string_view text) {
    // This tests characters only: a minus sign passes at any position, and the size of the number
    // is not checked.
    if (text.empty()) return true;
    return std::any_of(text.begin(), text.end(), [](char c) { return !IsDigit(c) && c != '-'; });
}

bool HasNonHexAfterFirst(std::string_view text) {
    // The first character, such as the "#" of a colour, is not looked at, so a shorter text has
    // nothing to report.
    if (text.size() < 2) return false;
    return std::any_of(text.begin() + 1, text.end(), [](char c) { return !IsHexDigit(c); });
}

bool IsValidEmail(std::string_view text) {
    if (text.size() < 8) return false;
    if (text.find(' ') != std::string_view::npos) return false;
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || at < 1) return false;
    const std::string_view domain = text.substr(at + 1);
    const std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos || dot < 2) return false;
    if (domain.find("..") != std::string_view::npos) return false;
    return text.back() != '.';
}

bool IsNotIdentifier(std::string_view text) {
    // An empty text is not reported, so a caller that needs a name must test for that itself.
    if (text.empty()) return false;
    if (IsDigit(text[0])) return true;
    return std::any_of(text.begin(), text.end(), [](char c) { return !IsAsciiLetterOrDigit(c) && c != '_'; });
}

bool FontNeedsReplacement(std::string_view) { return false; }

// Uses the part from the last dot, unless a separator or colon follows it, and compares it in
// upper case, so table entries must be upper case with their dot. "C:\a.b\song.mid" gives ".MID",
// entry 1 of MediaExtensions.
int MediaTypeIndex(std::string_view fileName, std::span<const std::string_view> table) {
    std::string ext;
    const std::size_t dot = fileName.find_last_of(".\\/:");
    if (dot != std::string_view::npos && fileName[dot] == '.') {
        ext = fileName.substr(dot);
        for (char& c : ext)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The search stops before entry 7, so a match cannot be confused with 7, the answer for no
    // match.
    const std::size_t count = std::min<std::size_t>(7, table.size());
    for (std::size_t i = 0; i < count; ++i)
        if (table[i] == ext) return static_cast<int>(i);
    return 7;
}

// ---- Numbers, hexadecimal text and colours ----

int HexDigitValue(char c) {
    // Any other character counts as 0, so the parsers built on this never report bad digits; a
    // caller that cares must test the text first.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

char HexDigitChar(int value) { return value >= 0 && value <= 15 ? UpperHex[value] : '0'; }

namespace {
std::uint32_t HexByte(char high, char low) {
    return static_cast<std::uint32_t>(HexDigitValue(high) * 16 + HexDigitValue(low));
}
// Red takes the lowest byte and blue the third, the order TMyFont's Color uses and the reverse of
// the HTML text.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }
}  // namespace

std::uint32_t HtmlColorToColor(std::string_view text) {
    // The first character is skipped without a look: "#FF8000" gives 0x000080FF. A text too short
    // for six digits behind it gives 0, black.
    if (text.size() < 7) return 0;
    return Rgb(HexByte(text[1], text[2]), HexByte(text[3], text[4]), HexByte(text[5], text[6]));
}

std::uint32_t HexColorToColor(std::string_view text) {
    // Missing digits are zeros on the right, so "FF" reads as FF0000, pure red.
    char d[6] = {'0', '0', '0', '0', '0', '0'};
    for (std::size_t i = 0; i < 6 && i < text.size(); ++i) d[i] = text[i];
    return Rgb(HexByte(d[0], d[1]), HexByte(d[2], d[3]), HexByte(d[4], d[5]));
}

std::string ColorToHex(std::uint32_t color) {
    // Writes red first, so 0x000080FF gives "FF8000"; the top byte of the colour is ignored.
    std::string out(6, '0');
    const std::uint32_t parts[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = UpperHex[parts[i] >> 4];
        out[2 * i + 1] = UpperHex[parts[i] & 0x0F];
    }
    return out;
}

// Keeps digits and minus signs and parses what remains, so "12 px" gives 12 and "1.5" gives 15.
int DigitsToInt(std::string_view text, int def) {
    std::string kept;
    for (char c : text)
        if (IsDigit(c) || c == '-') kept += c;
    int value = 0;
    const char* end = kept.data() + kept.size();
    const auto [ptr, ec] = std::from_chars(kept.data(), end, value);
    // A minus sign further in, as in "1-2", stops the parser before end, and a number too large
    // for int sets ec; both give def.
    if (kept.empty() || ec != std::errc() || ptr != end) return def;
    return value;
}

std::string IntToHexLower(std::uint32_t value, int n) {
    // Between 1 and 8 digits are written and higher ones are cut off: 0x1234 with n = 2 gives
    // "34".
    n = std::clamp(n, 1, 8);
    std::string out(static_cast<std::size_t>(n), '0');
    for (int i = n - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = LowerHex[value & 0x0F];
    return out;
}

std::uint32_t ParseHex8(const char* p) {
    // Reads eight digits after an optional "$". A text that ends early is filled with zeros on the
    // right, so "12" gives 0x12000000.
    if (!p) return 0;
    if (*p == '$') ++p;
    std::uint32_t value = 0;
    // Once the terminating zero is met, p is not read again; without this a short buffer would be
    // read past its end.
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        if (!ended && p[i] == '\0') ended = true;
        value = value << 4 | static_cast<std::uint32_t>(ended ? 0 : HexDigitValue(p[i]));
    }
    return value;
}

// The top byte and the low 24 bits are the two parts PutHex8 joins again: "03000010" gives 3 and
// 16.
std::uint32_t SplitHex8(const char* p, std::uint8_t& top, std::uint32_t& low24) {
    const std::uint32_t value = ParseHex8(p);
    top = static_cast<std::uint8_t>(value >> 24);
    low24 = value & 0xFFFFFF;
    return value;
}

void PutHex8(char* buffer, std::uint8_t top, std::uint32_t value) {
    if (!buffer) return;
    // The first character is tested before anything is written, so the buffer must already hold
    // something there. Exactly eight digits follow, with no terminating zero, and the caller
    // provides the room.
    if (*buffer == '$') ++buffer;
    // The mask keeps high bits of value from spilling into top.
    std::uint32_t v = static_cast<std::uint32_t>(top) << 24 | (value & 0xFFFFFF);
    for (int i = 7; i >= 0; --i, v >>= 4) buffer[i] = LowerHex[v & 0x0F];
}

// Stops after length characters, sign included, or at a terminating zero: "-125" with length 3
// gives -12.
int ParseIntN(const char* p, int length) {
    if (!p || length <= 0) return 0;
    int i = 0;
    const bool negative = p[0] == '-';
    if (negative) i = 1;
    // Unsigned arithmetic: untested characters and long runs wrap instead of
    // overflowing.
    std::uint32_t value = 0;
    for (; i < length && p[i] != '\0'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(U(p[i])) - static_cast<std::uint32_t>('0');
    return static_cast<int>(negative ? 0u - value : value);
}

// ---- Scans ----

const char* StrScanChar(const char* p, char c) {
    // Looking for the zero character itself gives nullptr, because the loop ends before comparing
    // it.
    if (!p) return nullptr;
    for (; *p != '\0'; ++p)
        if (*p == c) return p;
    return nullptr;
}

const char* StrScanBounded(const char* p, char c, int n) {
    // There are three outcomes: a pointer to c, nullptr when the text ends first, and p + n when n
    // characters hold neither. A result that is not null may therefore point at something else
    // than c.
    if (!p || n <= 0) return nullptr;
    for (int i = 0; i < n; ++i) {
        if (p[i] == '\0') return nullptr;
        if (p[i] == c) return p + i;
    }
    return p + n;
}

const char* StrPosBounded(const char* p, std::string_view sub, int n) {
    // n limits where a match may start, not where it ends: "cd" in "abcd" is found with n = 3,
    // since it starts at position 2.
    if (n <= 0) return nullptr;
    if (sub.empty()) return p;
    if (!p) return nullptr;
    // Every start position is tried in turn, so an occurrence that overlaps a
    // partial match is still found.
    for (; n > 0; --n, ++p) {
        if (*p == '\0') return nullptr;
        // The comparison also stops at the text's terminating zero, which matters when sub
        // contains a zero itself.
        std::size_t j = 0;
        while (j < sub.size() && p[j] != '\0' && p[j] == sub[j]) ++j;
        if (j == sub.size()) return p;
    }
    return nullptr;
}

// Bytes compare as unsigned, so 0x80 sorts after 0x7F. With n of zero or less the result is 0 and
// neither pointer is read.
int CompareBytes(const void* a, const void* b, int n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (int i = 0; i < n; ++i) {
        if (x[i] < y[i]) return -1;
        if (x[i] > y[i]) return 1;
    }
    return 0;
}

// ---- Style bits ----

std::uint8_t StyleBits(std::uint8_t style) { return style & 0x0F; }

// The low four bits come from source and the high four stay as in target: 0x03 into 0xF4 gives
// 0xF3.
std::uint8_t MergeStyleBits(std::uint8_t source, std::uint8_t target) {
    return static_cast<std::uint8_t>((target & 0xF0) | (source & 0x0F));
}

// A set bit marks a style only one side has: 1 against 3 leaves 2.
std::uint8_t DiffStyleBits(std::uint8_t a, std::uint8_t b) { return (a ^ b) & 0x0F; }

// Each word keeps its trailing blank, so 3 gives "Italic Bold "; other bits add nothing.
std::string StyleBitsName(std::uint8_t style) {
    std::string out;
    if (style & 2) out += "Italic ";
    if (style & 1) out += "Bold ";
    return out;
}

// ---- Streams ----

std::string StreamToString(TStream* stream) {
    if (!stream) return {};
    // Reads from the start wherever the stream stood, and does not restore the caller's position.
    stream->SetPosition(0);
    std::string out(static_cast<std::size_t>(std::max<std::int64_t>(0, stream->Size())), '\0');
    const std::int64_t n = stream->Read(out.data(), static_cast<std::int64_t>(out.size()));
    // A short read cuts the string to what arrived, and a negative count leaves it empty.
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, n)));
    return out;
}

std::string StreamTextPreview(TStream* stream) {
    // Expects a 32-bit length with the low byte first, that many bytes, and then the text, of
    // which up to 400 characters are returned: with a length of 10 the text starts at 14. When the
    // header does not fit the stream, its raw beginning is returned behind "(bug)".
    if (!stream) return {};
    constexpr std::int64_t Limit = 400;
    const std::int64_t size = stream->Size();
    stream->SetPosition(0);
    unsigned char head[4];
    if (stream->ReadExact(head, 4)) {
        const std::int32_t length = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
            static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24);
        // A negative length is as damaged as one past the end.
        if (length >= 0 && length < size) {
            stream->SetPosition(4 + static_cast<std::int64_t>(length));
            std::string out(static_cast<std::size_t>(Limit), '\0');
            out.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream->Read(out.data(), Limit))));
            return out;
        }
    }
    stream->SetPosition(0);
    const std::int64_t want = std::min(Limit, size);
    std::string out(static_cast<std::size_t>(std::max<std::int64_t>(0, want)), '\0');
    // At most the stream's own size is asked for, so failing here means the bytes could not be
    // read at all.
    if (!stream->ReadExact(out.data(), static_cast<std::int64_t>(out.size()))) return "bugST1";
    return "(bug)" + out;
}

// The decoded string is complete before Assign replaces the bytes it was read from.
void DecodeStreamInPlace(TMemoryStream& stream) { stream.Assign(DecodeEntitiesStream(stream)); }

void EncodeStreamInPlace(TMemoryStream& stream) {
    // Builds the result apart, because entities are longer than the characters they replace.
    // Control characters and high bytes stay, unlike in EncodeEntity.
    std::string out;
    out.reserve(stream.Bytes().size());
    for (char c : stream.Bytes()) {
        if (c == '&')
            out += "&#38;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    stream.Assign(std::move(out));
}

// ---- HTML entities ----

// Old pages wrote their cp1252 bytes 128..159 as numbers, so those stay bytes.
char EntityCodePointToByte(std::uint32_t cp) {
    // Zero, surrogates and numbers past the Unicode range stand for no usable character.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return '?';
    // Must come before the code page lookup, where these numbers are control characters: 150 stays
    // byte 150, the en dash of cp1252.
    if (cp >= 128 && cp <= 159) return static_cast<char>(cp);
    unsigned char b = 0;
    if (!UnicodeToByte(static_cast<char32_t>(cp), OpenDocumentCodePage(), b)) return '?';
    return static_cast<char>(b);
}

// With no stop given, the terminating zero is the only limit, so p must point into a
// zero-terminated text.
char DecodeEntityAt(const char*& p) { return p ? DecodeEntityCore(p, nullptr) : '\0'; }

char DecodeEntityAt(const char*& p, const char* stop) {
    if (!p || (stop && p >= stop)) return '\0';
    return DecodeEntityCore(p, stop);
}

// Sends each ampersand through DecodeEntityCore and so has none of the two-letter shortcuts of
// DecodeRange; the two can differ on incomplete entities.
std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* stop = p + text.size();
    while (p < stop) {
        if (*p == '&')
            out += DecodeEntityCore(p, stop);
        else
            out += *p++;
    }
    return out;
}

std::string DecodeEntitiesRange(const char* start, const char* stop) { return DecodeRange(start, stop, false); }

std::string DecodeEntitiesStream(const TMemoryStream& stream) {
    const std::string& bytes = stream.Bytes();
    return DecodeRange(bytes.data(), bytes.data() + bytes.size(), false);
}

std::string DecodeEntitiesForTitle(std::string_view text) {
    // The flag makes decoded markup characters harmless to look at as plain text: "a &lt; b" gives
    // "a [ b".
    return DecodeRange(text.data(), text.data() + text.size(), true);
}

std::string EncodeEntity(unsigned char c) {
    switch (c) {
        case '&': return "&#38;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: break;
    }
    // Tabs and line ends vanish here with the other control characters, so a caller that wants to
    // keep them must handle them first.
    if (c >= 1 && c <= 31) return {};
    if (c >= 160 && c <= 251 && !LiteralHighCharacters) {
        std::string out = "&";
        // The names for byte 160 and up start at entry 8, so 192 takes entry 40 and becomes
        // "&Agrave;".
        out += EntityNames[static_cast<std::size_t>(c - 160 + 8)];
        out += ';';
        return out;
    }
    return std::string(1, static_cast<char>(c));
}

// A tab becomes eight blanks whatever its column. Only the three markup characters go to
// EncodeEntity, which would drop line ends.
std::string EncodeHtmlTabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "        ";
        else if (c == '&' || c == '<' || c == '>')
            out += EncodeEntity(U(c));
        else
            out += c;
    }
    return out;
}

// An ampersand that already begins an entity is encoded too: "&lt;" becomes "&#38;lt;", so a text
// should pass through once.
std::string EncodeAmpersands(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&#38;";
        else
            out += c;
    }
    return out;
}

// ---- URL and form encoding ----

std::string UrlEncode(std::string_view text) {
    // Slashes, colons and question marks are escaped as well, which suits one part of an address
    // and not a whole one: "a b/c" gives "a%20b%2fc".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsAsciiLetterOrDigit(c) || std::string_view("!$'()*-.@_").find(c) != std::string_view::npos)
            out += c;
        else
            AppendPercentHex(out, c);
    }
    return out;
}

// Escapes the characters that would split a list of name=value pairs; blanks and high bytes stay.
// "a=1&b" gives "a%3d1%26b".
std::string EncodeFormValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // "%" too, or a typed "%0d" would read back as an escaped line end.
        if (c == '\r' || c == '\n' || c == '&' || c == '=' || c == '%')
            AppendPercentHex(out, c);
        else
            out += c;
    }
    return out;
}

// ---- Digest ----

std::string DigestLetters(std::string_view text, int n) {
    // Writes the first n bytes of the MD5 digest as two letters from A to P each, low half first:
    // 0x3C gives "MD". n is held between 0 and 16.
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    n = std::clamp(n, 0, static_cast<int>(MD5_DIGEST_SIZE));
    std::string out;
    out.reserve(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A zero byte counts as 1 and gives "BA", so the pair "AA" never appears.
        const std::uint8_t b = digest[i] == 0 ? 1 : digest[i];
        out += static_cast<char>('A' + (b & 0x0F));
        out += static_cast<char>('A' + (b >> 4));
    }
    return out;
}

// ---- Resources and waiting ----

// The system keeps no fixed pool of graphics resources to run out of; report
// the value that never trips the guard.
int FreeGdiResources() { return 75; }

// The answer is the same for any limit, so the caller's work is never stopped.
bool LowResourcesStopAt(bool, int) { return false; }

bool LowResourcesStop(bool ask) { return LowResourcesStopAt(ask, 5); }

// Handles pending Qt events after each pause, so windows keep reacting during a long wait. Event
// handlers can therefore run inside this call and change what the caller was working on. Without
// an application object it only sleeps, and a negative ms counts as 0.
void SleepPumping(int count, int ms) {
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, ms)));
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
}

}  // namespace tavora
