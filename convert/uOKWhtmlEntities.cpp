/*
 * Turns the character references of HTML text into bytes of a code page. DecodeHtmlReferences
 * copies plain stretches through and hands each "&" to ReadHtmlReference, which passes "&#" forms
 * to Numeric and looks other names up in a sorted table. CodePointToPage then makes one byte of
 * each character found. A result of length 0 means that no reference starts there, and the "&"
 * stays text. Nothing is kept between calls; lost characters are added to the caller's count,
 * which is not reset here.
 */
#include "convert/uOKWhtmlEntities.h"

#include <algorithm>
#include <iterator>

#include "foundation/CodePage.h"

namespace tavora {

namespace {

struct TNamedReference {
    std::string_view name;
    char32_t first, second;
};

// FindName searches this by halves, so the entries must be sorted by name in byte order. A name
// that needs its ";" is stored with it, a bare form without it.
constexpr TNamedReference NamedReferences[] = {
#include "convert/uOKWhtmlEntityTable.inc"
};

constexpr std::size_t LongestName = 32;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const TNamedReference* FindName(std::string_view name) {
    const auto it = std::lower_bound(std::begin(NamedReferences), std::end(NamedReferences), name,
                                     [](const TNamedReference& r, std::string_view n) { return r.name < n; });
    return it != std::end(NamedReferences) && it->name == name ? it : nullptr;
}

// What the bytes 128..159 mean in a numeric reference: the characters
// Windows-1252 has there (pages wrote "&#151;" for a dash).
constexpr char16_t Windows1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Here pos is the "&" of "&#"; the length returned counts from there and takes in a ";" if one
// follows.
THtmlReference Numeric(std::string_view text, std::size_t pos) {
    std::size_t i = pos + 2;
    unsigned base = 10;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    const std::size_t digitsStart = i;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) break;
        // Holding the value at 0x110000, one past the last code point, keeps a long row of digits
        // from wrapping round to a valid character.
        value = std::min<std::uint32_t>(value * base + static_cast<std::uint32_t>(d), 0x110000);
    }
    if (i == digitsStart) return {};  // "&#" alone is text
    if (i < text.size() && text[i] == ';') ++i;
    char32_t cp = value;
    // For "&#151;" the value is 0x97, entry 23 of the table, which is U+2014, and the length is 6.
    if (cp == 0 || cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    else if (cp >= 0x80 && cp <= 0x9F)
        cp = Windows1252High[cp - 0x80];
    return {cp, 0, i - pos};
}

}  // namespace

THtmlReference ReadHtmlReference(std::string_view text, std::size_t pos, bool inAttribute) {
    if (pos >= text.size() || text[pos] != '&') return {};
    if (pos + 1 < text.size() && text[pos + 1] == '#') return Numeric(text, pos);
    // The longest name of the table that the text starts with.
    const std::size_t start = pos + 1;
    std::size_t run = 0;
    while (start + run < text.size() && run < LongestName && IsAsciiAlnum(text[start + run])) ++run;
    if (run == 0) return {};
    const bool semicolon = start + run < text.size() && text[start + run] == ';';
    if (semicolon) {
        if (const TNamedReference* r = FindName(text.substr(start, run + 1))) return {r->first, r->second, run + 2};
    }
    // Bare forms are tried from the whole run downwards: "&copy2" fails as "copy2", matches "copy"
    // and returns length 5, so the "2" stays text.
    for (std::size_t n = run; n >= 2; --n) {
        const TNamedReference* r = FindName(text.substr(start, n));
        if (!r) continue;
        const char next = start + n < text.size() ? text[start + n] : '\0';
        // The longest bare name decides; no shorter one is tried after it is refused.
        if (inAttribute && (next == '=' || IsAsciiAlnum(next))) return {};
        return {r->first, r->second, n + 1};
    }
    return {};
}

char CodePointToPage(char32_t codePoint, int codePage, int& unmapped) {
    if (codePoint < 0x80) return static_cast<char>(codePoint);
    unsigned char byte = 0;
    if (UnicodeToByte(codePoint, codePage, byte)) return static_cast<char>(byte);
    ++unmapped;
    return '?';
}

std::string DecodeHtmlReferences(std::string_view text, int codePage, int& unmapped, bool inAttribute) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const THtmlReference r = ReadHtmlReference(text, amp, inAttribute);
        if (r.length == 0) {
            // Only the "&" is passed over, so a reference right behind it is still read: "&&lt;"
            // gives "&<".
            out += '&';
            i = amp + 1;
            continue;
        }
        out += CodePointToPage(r.first, codePage, unmapped);
        if (r.second) out += CodePointToPage(r.second, codePage, unmapped);
        i = amp + r.length;
    }
    return out;
}

}  // namespace tavora
