#include "convert/uOKWrtfReader.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

constexpr bool IsLetter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
constexpr bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }

// Words that ReadRtfText turns into text; a run of control words stops
// before them (each recognised by its leading letters).
constexpr std::string_view TextWords[] = {"bullet",  "chatn",     "chftn",  "emdash",    "endash", "emspace",
                                          "enspace", "ldblquote", "lquote", "rdblquote", "rquote", "tab"};

struct TSpecial {
    std::string_view word;
    std::string_view text;
};
constexpr TSpecial SpecialWords[] = {
    {"bullet", "\x95"},    {"emdash", "\x97"}, {"endash", "\x96"},    {"emspace", " "},   {"enspace", " "},
    {"ldblquote", "\x93"}, {"lquote", "\x91"}, {"rdblquote", "\x94"}, {"rquote", "\x92"}, {"tab", "      "},
};

// The scanning loops below index the bytes directly and look each byte up
// in one table: they run once per byte of a document, and going through
// Peek and a chain of comparisons cost several tests per byte.
enum : std::uint8_t {
    LetterByte = 1,
    GroupByte = 4,       // a backslash or a brace: what a skipped group looks for
    TextStopByte = 8,    // where a run of plain text ends: those, controls and the page text's own characters
    TextWordStart = 16,  // the first letter of one of TextWords
    HighByte = 32,       // 0x80 and above
    LineBreakByte = 64   // CR, LF
};
constexpr auto ByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int ch = 0; ch < 256; ++ch) {
        std::uint8_t k = 0;
        if (IsLetter(ch)) k |= LetterByte;
        if (ch == '\\' || ch == '{' || ch == '}') k |= GroupByte | TextStopByte;
        if (ch < 0x20 || ch == '&' || ch == '<' || ch == '>') k |= TextStopByte;
        for (const std::string_view w : TextWords)
            if (w.front() == ch) k |= TextWordStart;
        if (ch >= 0x80) k |= HighByte;
        if (ch == '\r' || ch == '\n') k |= LineBreakByte;
        classes[std::size_t(ch)] = k;
    }
    return classes;
}();

bool HasClass(char ch, std::uint8_t k) { return (ByteClasses[static_cast<unsigned char>(ch)] & k) != 0; }

// The end of the run of bytes from `at` of one of the classes `keep`.
std::size_t RunEnd(std::string_view data, std::size_t at, std::uint8_t keep) {
    while (at < data.size() && HasClass(data[at], keep)) ++at;
    return at;
}
// The end of the run of bytes from `at` of none of the classes `stop`.
std::size_t RunEndBefore(std::string_view data, std::size_t at, std::uint8_t stop) {
    while (at < data.size() && !HasClass(data[at], stop)) ++at;
    return at;
}

// Letters at the position, the cursor moved past all of them.
std::string_view Letters(TRtfCursor& c) {
    const std::size_t start = std::min(c.pos, c.data.size());
    c.pos = RunEnd(c.data, start, LetterByte);
    return c.data.substr(start, c.pos - start);
}

}  // namespace

// Whatever follows the digits ends the parameter, a minus sign too:
// "\u8211-2024" is the character, then "-" and "2024".
std::int32_t ReadRtfParameter(TRtfCursor& c) {
    std::size_t at = std::min(c.pos, c.data.size());
    const bool negative = at + 1 < c.data.size() && c.data[at] == '-' && IsDigit(c.data[at + 1]);
    if (negative) ++at;
    const std::size_t digits = at;
    std::int64_t v = 0;
    for (; at < c.data.size() && IsDigit(c.data[at]); ++at)
        v = std::min<std::int64_t>(v * 10 + (c.data[at] - '0'), std::int64_t(1) << 32);
    if (at == digits) return RtfNoValue;
    c.pos = at;
    if (negative) v = -v;
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

namespace {

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

}  // namespace

int RtfTwipsToPx(std::int64_t twips) {
    twips = std::clamp<std::int64_t>(twips, -1'000'000'000, 1'000'000'000);
    const double px = double(ConvertUnit(umPoints, umPixel, float(double(twips) * 0.05)));
    return int(std::clamp(std::nearbyint(px), -32768.0, 32767.0));
}

void SkipLineBreaks(TRtfCursor& c) {
    if (c.pos < c.data.size()) c.pos = RunEnd(c.data, c.pos, LineBreakByte);
}

void SkipBreaksAndBlank(TRtfCursor& c) {
    SkipLineBreaks(c);
    if (c.Peek() == ' ') c.Skip();
    SkipLineBreaks(c);
}

namespace {

// \uN: a character for the text reader.
bool AtUnicode(const TRtfCursor& c) {
    return c.Peek() == '\\' && c.Peek(1) == 'u' && (IsDigit(c.Peek(2)) || (c.Peek(2) == '-' && IsDigit(c.Peek(3))));
}

// One document byte as page text: the page text's own characters escaped,
// control bytes dropped.
void AppendByte(std::string& text, unsigned char byte) {
    if (byte == '&')
        text += "&#38;";
    else if (byte == '<')
        text += "&lt;";
    else if (byte == '>')
        text += "&gt;";
    else if (byte >= 0x20)
        text.push_back(char(byte));
}

void AppendCodePoint(std::string& text, char32_t cp, const TRtfTextCodes& codes) {
    unsigned char byte = 0;
    if (cp < 0x80) {
        AppendByte(text, static_cast<unsigned char>(cp));
    } else if (UnicodeToByte(cp, codes.codePage, byte)) {
        AppendByte(text, byte);
    } else {
        text.push_back('?');
        if (codes.unmapped) ++*codes.unmapped;
    }
}

// Whether a byte starts a two-byte character of a double-byte code page.
bool IsLeadByte(unsigned char b, int codePage) {
    switch (codePage) {
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950: return b >= 0x81 && b <= 0xFE;
        case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
        default: return false;
    }
}

// The bytes of a text run that are in the source's code page rather than
// the document's: one byte a character, or a lead byte and the one after it.
class TSourceBytes {
public:
    TSourceBytes(std::string& text, const TRtfTextCodes& codes) : text_(text), codes_(codes) {}
    ~TSourceBytes() { EndCharacter(); }
    bool WaitsForSecondByte() const { return lead_ >= 0; }
    void Put(unsigned char byte) {
        if (lead_ >= 0) {
            const char pair[2] = {char(lead_), char(byte)};
            lead_ = -1;
            Decode(std::string_view(pair, 2));
        } else if (!codes_.decoder) {
            AppendCodePoint(text_, ByteToUnicode(byte, codes_.sourceCodePage), codes_);
        } else if (IsLeadByte(byte, codes_.sourceCodePage)) {
            lead_ = byte;
        } else {
            const char one = char(byte);
            Decode(std::string_view(&one, 1));
        }
    }
    // A lead byte that no second byte followed is no character.
    void EndCharacter() {
        if (lead_ < 0) return;
        lead_ = -1;
        AppendCodePoint(text_, 0xFFFD, codes_);
    }

private:
    void Decode(std::string_view bytes) {
        int invalid = 0;
        const QString decoded = codes_.decoder->Decode(bytes, invalid);
        for (const char32_t cp : decoded.toUcs4()) AppendCodePoint(text_, cp, codes_);
    }
    std::string& text_;
    const TRtfTextCodes& codes_;
    int lead_ = -1;
};

// Passes over the fallback of a \uN: `n` characters, a "\'hh", a control
// symbol or a control word each counting one; never past a brace.
void SkipFallback(TRtfCursor& c, int n) {
    while (n > 0 && !c.AtEnd()) {
        const int ch = c.Peek();
        if (ch == '{' || ch == '}') return;
        if (ch == '\r' || ch == '\n') {
            c.Skip();
            continue;
        }
        if (ch == '\\') {
            const int next = c.Peek(1);
            if (next == '\'') {
                c.Skip(4);
            } else if (IsLetter(next)) {
                c.Skip();
                Letters(c);
                ReadRtfParameter(c);
                if (c.Peek() == ' ') c.Skip();
            } else {
                c.Skip(2);
            }
        } else {
            c.Skip();
        }
        --n;
    }
}

// A \uN at the position (with a low surrogate \uN after a high one), its
// fallback passed over.
char32_t ReadUnicode(TRtfCursor& c, int skip) {
    c.Skip(2);
    std::int32_t v = ReadRtfParameter(c);
    if (c.Peek() == ' ') c.Skip();
    SkipFallback(c, skip);
    char32_t cp = char32_t(std::uint16_t(v < 0 ? v + 65536 : v));
    if (v < -32768 || v > 65535) return U'?';
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        TRtfCursor look = c;
        SkipLineBreaks(look);
        if (AtUnicode(look)) {
            look.Skip(2);
            std::int32_t low = ReadRtfParameter(look);
            if (low < 0) low += 65536;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                if (look.Peek() == ' ') look.Skip();
                SkipFallback(look, skip);
                c = look;
                return 0x10000 + ((cp - 0xD800) << 10) + char32_t(low - 0xDC00);
            }
        }
        return U'?';
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) return U'?';
    return cp;
}

}  // namespace

void ReadControlWords(TRtfCursor& c, TRtfWords& list) {
    // Room for a usual run at once: a new list grown a word at a time was
    // allocated over and over (each table of the header, each picture and
    // each reader has lists of its own).
    if (list.capacity() < 16) list.reserve(16);
    while (true) {
        SkipLineBreaks(c);
        // A backslash before a line end ends the paragraph, as \par does.
        if (c.Peek() == '\\' && (c.Peek(1) == '\r' || c.Peek(1) == '\n')) {
            c.Skip(2);
            list.push_back({"par", RtfNoValue});
            continue;
        }
        if (c.Peek() != '\\' || !IsLetter(c.Peek(1)) || AtUnicode(c)) return;
        const std::string_view rest = c.data.substr(c.pos + 1, 10);
        // Only the words with the same first letter are compared.
        if (HasClass(rest.front(), TextWordStart))
            for (const std::string_view w : TextWords)
                if (w.front() == rest.front() && rest.starts_with(w)) return;
        c.Skip();
        const std::string_view name = Letters(c).substr(0, 32);
        const std::int32_t value = ReadRtfParameter(c);
        // Only a blank right after the word is its delimiter: a line end is
        // no text, and a blank after one is the text's own.
        if (c.Peek() == ' ') c.Skip();
        list.push_back({name, value});
        if (name == std::string_view("sect")) return;
    }
}

void ReadRtfText(TRtfCursor& c, int& footnote, std::string& text, const TRtfTextCodes& codes) {
    const bool recode = codes.sourceCodePage != codes.codePage &&
                        (IsSupportedCodePage(codes.sourceCodePage) || codes.decoder != nullptr);
    TSourceBytes source(text, codes);
    while (!c.AtEnd()) {
        // Plain bytes go over in one piece, unless the byte before began a
        // character they end.
        const std::size_t start = c.pos;
        if (!source.WaitsForSecondByte()) {
            c.pos = RunEndBefore(c.data, start, std::uint8_t(recode ? TextStopByte | HighByte : TextStopByte));
            if (c.pos > start) text.append(c.data.substr(start, c.pos - start));
        }
        const int ch = c.Peek();
        if (ch < 0 || ch == '{' || ch == '}') return;
        if (ch != '\\') {
            c.Skip();
            if (source.WaitsForSecondByte() && ch >= 0x20)
                source.Put(static_cast<unsigned char>(ch));
            else if (ch == '\t')
                text.push_back(' ');
            else if (ch >= 0x80)
                source.Put(static_cast<unsigned char>(ch));
            else if (ch != '\r' && ch != '\n')
                AppendByte(text, static_cast<unsigned char>(ch));  // other controls give nothing
            continue;
        }
        // A backslash.
        const int next = c.Peek(1);
        if (next < 0) {
            c.Skip();  // a lone backslash at the very end
            return;
        }
        if (next == '\'') {
            const int hi = c.Peek(2), lo = c.Peek(3);
            c.Skip(4);
            const auto byte = static_cast<unsigned char>(HexDigitValue(hi) * 16 + HexDigitValue(lo));
            if (recode && (byte >= 0x80 || source.WaitsForSecondByte()))
                source.Put(byte);
            else
                AppendByte(text, byte);
            continue;
        }
        source.EndCharacter();
        if (next == 'u' && AtUnicode(c)) {
            AppendCodePoint(text, ReadUnicode(c, std::max(codes.skip, 0)), codes);
            continue;
        }
        if (next == '-' || next == '_' || next == '|' || next == '~') {
            text.push_back(' ');
            c.Skip(2);
            continue;
        }
        if (next == '\\' || next == '{' || next == '}') {
            text.push_back(char(next));
            c.Skip(2);
            continue;
        }
        if (!IsLetter(next)) return;
        TRtfCursor look = c;
        look.Skip();
        const std::string_view name = Letters(look);
        std::string_view replacement;
        bool known = false;
        for (const TSpecial& s : SpecialWords)
            if (name == s.word) {
                replacement = s.text;
                known = true;
            }
        const bool chftn = name.starts_with("chftn"), chatn = name.starts_with("chatn");
        if (!known && !chftn && !chatn) return;
        ReadRtfParameter(look);
        if (look.Peek() == ' ') look.Skip();
        c = look;
        if (known)
            text.append(replacement);
        else if (chftn)
            text += std::to_string(footnote < std::numeric_limits<int>::max() ? footnote++ : footnote);
    }
}

std::int32_t ControlValue(std::string_view name, const TRtfWords& list) {
    for (const TRtfWord& w : list)
        if (SameWord(w.name, name)) return w.value;
    return RtfAbsent;
}

void SkipGroup(TRtfCursor& c, int depth) {
    while (!c.AtEnd()) {
        // Text, digits and the letters of words go by in one step.
        c.pos = RunEndBefore(c.data, c.pos, GroupByte);
        if (c.AtEnd()) return;
        const int ch = c.Peek();
        if (ch == '\\') {
            const int next = c.Peek(1);
            if (next == '\\' || next == '{' || next == '}') {
                c.Skip(2);
                continue;
            }
            if (next == 'b' && c.Peek(2) == 'i' && c.Peek(3) == 'n' && !IsLetter(c.Peek(4))) {
                c.Skip(4);
                std::int64_t n = ReadRtfParameter(c);
                if (n == RtfNoValue || n < 0) n = 0;
                if (c.Peek() == ' ') c.Skip();
                c.Skip(std::size_t(n));  // at most what remains
                continue;
            }
            c.Skip();
            continue;
        }
        c.Skip();
        if (ch == '{') {
            ++depth;
        } else if (ch == '}') {
            if (--depth <= 0) return;
        }
    }
}

int HexDigitValue(int ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0;
}

namespace {
constexpr bool IsHex(int ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
}  // namespace

// The value of each byte as a hexadecimal digit, -1 for the others.
constexpr auto HexValues = [] {
    std::array<std::int8_t, 256> values{};
    for (int ch = 0; ch < 256; ++ch)
        values[std::size_t(ch)] = std::int8_t(!IsHex(ch) ? -1 : ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10);
    return values;
}();

void HexToBinary(TRtfCursor& c, std::string& dest) {
    const std::string_view data = c.data;
    // Room for the data up to the group's end: room for the rest of the
    // file, for each picture, was a mapping of its own made and dropped.
    const std::size_t from = std::min(c.pos, data.size());
    const std::size_t end = data.find('}', from);
    dest.reserve(dest.size() + ((end == std::string_view::npos ? data.size() : end) - from) / 2);
    while (true) {
        // Pairs with nothing between them, most of a picture's data, go by a
        // line at a time.
        std::size_t k = std::min(c.pos, data.size());
        while (k + 1 < data.size()) {
            const int hi = HexValues[static_cast<unsigned char>(data[k])];
            const int lo = HexValues[static_cast<unsigned char>(data[k + 1])];
            if ((hi | lo) < 0) break;
            dest.push_back(char(hi * 16 + lo));
            k += 2;
        }
        c.pos = k;
        // Line ends in picture data are no data, whatever they are (CR, LF,
        // CR LF), also between a byte's two digits.
        SkipLineBreaks(c);
        const int hi = c.Peek();
        if (!IsHex(hi)) return;
        const std::size_t at = c.pos;
        c.Skip();
        SkipLineBreaks(c);
        const int lo = c.Peek();
        if (!IsHex(lo)) {
            c.pos = at;  // a lone digit is not data
            return;
        }
        c.Skip();
        dest.push_back(char(HexDigitValue(hi) * 16 + HexDigitValue(lo)));
    }
}

void SplitToList(std::string_view text, std::vector<std::string>& list, std::string_view separators, bool lowerCase) {
    list.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) < '!') ++i;
        const std::size_t start = i;
        while (i < text.size() && separators.find(text[i]) == std::string_view::npos) ++i;
        std::string item(text.substr(start, i - start));
        if (i < text.size()) ++i;
        const std::size_t lead = item.find_first_not_of(' ');
        item.erase(0, lead == std::string::npos ? item.size() : lead);
        if (lowerCase)
            for (char& ch : item)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
        if (!item.empty()) list.push_back(std::move(item));
    }
}

// ---- states ---------------------------------------------------------------------

void TRtfState::Reset() {
    attrs.Fill(0);
    attrs.SetStr<rec::style::FontName>("Arial");
    attrs.Set<rec::style::Size>(10);
    attrs.Set<rec::style::Color>(0);
    attrs.Set<rec::style::StyleBits>(0);
    attrs.Set<rec::style::Position>(0);
    attrs.Set<rec::style::Alignment>(0);
    attrs.Set<rec::style::Numbering>(0);
    attrs.Set<rec::style::AttributeP>(0);
    attrs.Set<rec::style::LineHeight>(-32000);
    attrs.Set<rec::style::LeftIndent>(10);
    attrs.Set<rec::style::RightIndent>(10);
    attrs.Set<rec::style::SpaceBefore>(0);
    attrs.Set<rec::style::SpaceAfter>(0);
    attrs.Set<rec::style::FirstIndent>(0);
    attrs.Set<rec::style::Unit>(umMillimeters);
    attrs.Set<rec::style::LinkSize>(-1);
    attrs.Set<rec::style::LinkColor>(0xFF0000);
    attrs.Set<rec::style::LinkStyle>(4);
    styleNumber = 0;
    styleObject = nullptr;
    hidden = false;
    unicodeSkip = 1;
    font = -1;
    tableLevel = 0;
    list = 0;
    listLevel = 0;
    outlineLevel = -1;
}

void TRtfState::TakeStyle(const TObjectRecord& style) { std::memcpy(attrs.data(), style.data(), RtfStateBytes); }

void TRtfStateList::Push() {
    ++depth_;
    if (!changed_ && !stack_.empty()) {
        ++stack_.back().groups;
        return;
    }
    // Room for the usual nesting at the first group: a state is large, and
    // growing the stack one step at a time copied it over and over. Made
    // only then: the readers of headers, footers and footnotes and a
    // document without groups in its body never need it.
    if (stack_.capacity() == 0) stack_.reserve(4);
    stack_.push_back({current_, 1});
    changed_ = false;
}

bool TRtfStateList::Pop() {
    if (stack_.empty()) {
        current_.Reset();
        changed_ = true;
        return false;
    }
    --depth_;
    TLevel& top = stack_.back();
    if (--top.groups > 0) {
        // The enclosing groups saved the same state: it stays saved.
        if (changed_) current_ = top.state;
        changed_ = false;
        return true;
    }
    current_ = std::move(top.state);
    stack_.pop_back();
    changed_ = true;
    return true;
}

}  // namespace tavora
