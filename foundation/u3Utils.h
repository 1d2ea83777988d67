// Free routines on 8-bit text (the document's Windows code page) shared by the
// document model, the editor, the converters and the dialogs: one-line escaping
// of multi-line settings, character filters, hexadecimal and colour
// conversions, bounded scans over zero-terminated buffers for the tag parsers,
// HTML entity decoding and encoding, URL encoding, the password letter digest
// and the low-resources guard.
//
// Text routines return a new string. The scans take pointers into
// zero-terminated buffers and return nullptr where nothing is found.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavora {

class TStream;
class TMemoryStream;

// ---- Entity tables and state ----

// 0..7: the double quote, ampersand, less-than and greater-than, twice (lower
// then upper case); 8..103: the characters 160..255 in code order.
extern const std::array<std::string_view, 104> EntityNames;

// True when the site declares a character set of its own: characters 160..251
// are then written as themselves instead of as named entities. False at start.
extern bool LiteralHighCharacters;

// The section sign, escape character of the one-line form.
inline constexpr char SectionSign = '\xA7';

// ---- One-line form of multi-line texts ----

// Every line break (CR LF, CR or LF) becomes "§!", "§" becomes "§§", an
// apostrophe becomes two.
std::string EscapeMultiline(std::string_view text);
// The reverse; line breaks come back as CR LF. A "§" before any other
// character is dropped.
std::string UnescapeMultiline(std::string_view text);

// ---- Character filters ----

// Runs of blanks collapse to one, blanks at both ends go, and "&<=>?" become "_".
std::string CompactText(std::string_view text);
std::string TrimTrailingBreaks(std::string_view text);
// Only code 32 counts as a blank.
std::string TrimBlanks(std::string_view text);
std::string DoubleQuotes(std::string_view text);
std::string DropControlChars(std::string_view text);
// Each control character and 127 written as "\xHH" (a CR as "\x0D"): a name
// told in a message stays on its own line and shows what it holds.
std::string ShowControlChars(std::string_view text);
// Safe inside a quoted HTML attribute: quotes become the typographic ones of
// the code page (148, 146); "<", ">", 127, controls and "#$%&" become blanks.
std::string AttributeText(std::string_view text);
std::string ApostropheToEntity(std::string_view text);
std::string LettersDigitsBlank(std::string_view text);
std::string LettersDigitsUnderscore(std::string_view text);
std::string BlankMailSpecials(std::string_view text);
// Blank, "<", "=", ">", "?", 127 and controls become "_".
std::string UnderscoreUnsafe(std::string_view text);
// "{...}rest" gives "rest"; without a closing brace the text stays whole.
std::string StripBracePrefix(std::string_view text);
std::string BackslashesToSlashes(std::string_view text);
std::string SlashesToBackslashes(std::string_view text);
std::string AddTrailingBackslash(std::string_view text);
// Cut after the fourth "\" from the end: "C:\a\b\c\d\" gives "C:\a\".
std::string FolderThreeLevelsUp(std::string_view path);
// A text longer than n: its first 3 characters, "..." and its last n - 4
// characters (n + 2 in all).
std::string ShortenMiddle(std::string_view text, int n);
// Replaces every occurrence of find, left to right, in one pass; the
// replacement may contain find. Nothing for an empty find.
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

// ---- Tests ----

bool IsNotNumber(std::string_view text);
// The colour check of the HTML import ("#" and six digits).
bool HasNonHexAfterFirst(std::string_view text);
bool IsValidEmail(std::string_view text);
// Anchor names: letters, digits and "_", not starting with a digit.
bool IsNotIdentifier(std::string_view text);
// Whether a font must be printed and measured as "Arial"; never.
bool FontNeedsReplacement(std::string_view fontName);
// Index 0..6 of the upper-cased extension among the first seven entries of
// table (MediaExtensions); 7 when absent.
int MediaTypeIndex(std::string_view fileName, std::span<const std::string_view> table);

// ---- Numbers, hexadecimal text and colours ----
// Colours are 0x00BBGGRR; their text form is RRGGBB.

int HexDigitValue(char c);
char HexDigitChar(int value);
// "#RRGGBB": the first character is not tested; shorter texts give 0.
std::uint32_t HtmlColorToColor(std::string_view text);
// "RRGGBB"; missing or non-hexadecimal characters count 0.
std::uint32_t HexColorToColor(std::string_view text);
std::string ColorToHex(std::uint32_t color);
// The digits and "-" of the text read as a decimal integer; def when that fails.
int DigitsToInt(std::string_view text, int def);
// Exactly n (1..8) lower-case hexadecimal digits.
std::string IntToHexLower(std::uint32_t value, int n);
// Eight hexadecimal characters (after an optional "$"); other characters, and
// those from the terminating zero on, count 0.
std::uint32_t ParseHex8(const char* p);
// The same value, also split into its top byte (an object id's kind) and its
// low 24 bits (the index).
std::uint32_t SplitHex8(const char* p, std::uint8_t& top, std::uint32_t& low24);
// Overwrites eight characters (after a leading "$") with the lower-case
// hexadecimal of top << 24 | (value & 0xFFFFFF). Nothing for no buffer.
void PutHex8(char* buffer, std::uint8_t top, std::uint32_t value);
// length characters, an optional "-" first, as a decimal number; the
// characters are not tested. 0 when no digit is left. Stops at a zero.
int ParseIntN(const char* p, int length);

// ---- Scans over zero-terminated buffers ----

const char* StrScanChar(const char* p, char c);
// The first c among the next n characters; p + n when none of them is c;
// nullptr for n <= 0, no p, or the terminating zero first.
const char* StrScanBounded(const char* p, char c, int n);
// The first occurrence of sub starting at one of the next n positions; p for
// an empty sub; nullptr for n <= 0, or when the positions or the buffer run out.
const char* StrPosBounded(const char* p, std::string_view sub, int n);
// -1, 0 or 1 comparing n bytes as unsigned.
int CompareBytes(const void* a, const void* b, int n);

// ---- Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out ----

std::uint8_t StyleBits(std::uint8_t style);
// target with its four low bits replaced by those of source.
std::uint8_t MergeStyleBits(std::uint8_t source, std::uint8_t target);
std::uint8_t DiffStyleBits(std::uint8_t a, std::uint8_t b);
std::string StyleBitsName(std::uint8_t style);

// ---- Streams ----

// The whole stream from position 0; "" for no stream.
std::string StreamToString(TStream* stream);
// Up to 400 bytes of the text behind a stream's leading block (i32 length,
// then the block); "(bug)" and the first bytes when the length is damaged.
std::string StreamTextPreview(TStream* stream);
// Replace the content by its entity-decoded / entity-encoded text; position 0.
void DecodeStreamInPlace(TMemoryStream& stream);
void EncodeStreamInPlace(TMemoryStream& stream);

// ---- HTML entities ----

// p points at an "&": one character, and p moves past the entity. The first
// form reads up to the terminating zero, the second also stops at stop.
char DecodeEntityAt(const char*& p);
char DecodeEntityAt(const char*& p, const char* stop);
// A numeric entity's code point as a byte of the open document's code page
// (OpenDocumentCodePage); "?" where the page has none.
char EntityCodePointToByte(std::uint32_t codePoint);
// The rule of DecodeEntityAt over any source of characters, for readers
// that decode text which is not in one buffer: at(i) answers the i-th
// character from the "&" ('\0' at the end of the text). Returns the
// character and sets `length` to the characters the entity takes (at least
// one). Beyond its first eight characters `at` is asked in rising order only.
template <typename At>
char DecodeEntityFrom(const At& at, std::ptrdiff_t& length) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto hexDigit = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    char result = ' ';
    std::ptrdiff_t i = 1;
    if (at(1) == '#') {
        i = 2;
        unsigned base = 10;
        if ((at(2) == 'x' || at(2) == 'X') && hexDigit(at(3))) {
            base = 16;
            i = 3;
        }
        std::uint32_t value = 0;
        bool any = false;
        for (char c = at(i); base == 16 ? hexDigit(c) : digit(c); c = at(++i)) {
            // Saturate just above the Unicode range: a long run of digits
            // still decodes as one (invalid) character.
            value = std::min<std::uint32_t>(value * base + static_cast<std::uint32_t>(HexDigitValue(c)), 0x110000);
            any = true;
        }
        result = any ? EntityCodePointToByte(value) : 'A';
    } else if (at(1) == '&') {
        // The character after "&&" is taken with it, unless the text ends there.
        result = '&';
        i = at(2) != '\0' ? 3 : 2;
    } else {
        for (std::size_t k = 0; k < EntityNames.size(); ++k) {
            const std::string_view name = EntityNames[k];
            std::size_t j = 0;
            while (j < name.size() && at(static_cast<std::ptrdiff_t>(1 + j)) == name[j]) ++j;
            if (j == name.size()) {
                static constexpr char markup[4] = {'"', '&', '<', '>'};
                result = k < 8 ? markup[k % 4] : static_cast<char>(160 + (k - 8));
                i = static_cast<std::ptrdiff_t>(1 + name.size());
                break;
            }
        }
    }
    if (at(i) == ';') ++i;
    length = i;
    return result;
}
std::string DecodeEntities(std::string_view text);
// The bytes from start up to stop.
std::string DecodeEntitiesRange(const char* start, const char* stop);
std::string DecodeEntitiesStream(const TMemoryStream& stream);
// Like DecodeEntitiesRange, but the markup characters that entities give become
// "+" (for "&"), "[" (for "<") and "]" (for ">"): object descriptions.
std::string DecodeEntitiesForTitle(std::string_view text);
std::string EncodeEntity(unsigned char c);
std::string EncodeHtmlTabs(std::string_view text);
std::string EncodeAmpersands(std::string_view text);

// ---- URL and form encoding ----

std::string UrlEncode(std::string_view text);
// A form value on one line of a mailed form: CR, LF, "&", "=" and "%" as
// "%" and two hexadecimal digits, so that the receiver can undo it exactly.
std::string EncodeFormValue(std::string_view text);

// ---- Digest ----

// 2n letters "A".."P" from the first n (0..16) bytes of the MD5 digest of
// text, zero bytes taken as 1: low four bits first, then high four bits.
std::string DigestLetters(std::string_view text, int n);

// ---- Resources and waiting ----

// Percentage of free graphics resources; this system does not count them.
int FreeGdiResources();
// True when a heavy command must be abandoned for lack of system resources.
bool LowResourcesStopAt(bool ask, int threshold);
bool LowResourcesStop(bool ask);
// count times: sleep ms milliseconds, then serve the event queue.
void SleepPumping(int count, int ms);

}  // namespace tavora
