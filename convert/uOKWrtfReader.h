// The lowest layer of the RTF import: control words, text runs and groups
// read from RTF held whole in memory, and the stack of formatting states of
// the open groups. The header and body readers are built on it. It is not a
// general RTF parser: it knows the words the import uses, gives every other
// word no effect and skips whole destinations nobody reads.
//
// RTF is outside input: everything reads through one bounded cursor, numbers
// saturate at 32 bits and counts never reach past the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWrecord.h"

namespace tavora {

class TCharsetDecoder;
class TOKWoggetto;

// A control word written without a parameter.
inline constexpr std::int32_t RtfNoValue = -1000000;
// What ControlValue answers for a word that is not in the list.
inline constexpr std::int32_t RtfAbsent = -12345678;

// Groups nested deeper than this are skipped whole.
inline constexpr int RtfMaxDepth = 200;

// The reading position over the RTF bytes.
struct TRtfCursor {
    std::string_view data;
    std::size_t pos = 0;

    TRtfCursor() = default;
    explicit TRtfCursor(std::string_view bytes, std::size_t at = 0) : data(bytes), pos(at) {}
    bool AtEnd() const { return pos >= data.size(); }
    std::size_t Left() const { return pos < data.size() ? data.size() - pos : 0; }
    // The byte k places ahead, -1 past the end.
    int Peek(std::size_t k = 0) const { return pos + k < data.size() ? static_cast<unsigned char>(data[pos + k]) : -1; }
    // Moves on by n bytes, never past the end.
    void Skip(std::size_t n = 1) { pos = n < Left() ? pos + n : data.size(); }
    void Back(std::size_t n = 1) { pos = n < pos ? pos - n : 0; }
    bool LooksAt(std::string_view what) const { return data.substr(std::min(pos, data.size())).starts_with(what); }
};

struct TRtfWord {
    // The name where it stands in the RTF, which is held whole in memory while
    // any list of its words is read: a copy of each name cost an allocation
    // check for every word of a document.
    std::string_view name;
    std::int32_t value = RtfNoValue;
};
using TRtfWords = std::vector<TRtfWord>;

// The value conventions every reader follows.
inline bool RtfPresent(std::int32_t v) { return v >= RtfNoValue; }
inline bool RtfHasNumber(std::int32_t v) { return v >= RtfNoValue + 1; }
// A toggle: 1 on, 0 off, -1 unchanged.
inline int RtfToggle(std::int32_t v) {
    if (v == RtfNoValue || v >= 1) return 1;
    if (v == 0) return 0;
    return -1;
}

// A control word's parameter at the position: an optional minus and digits
// (saturated at 32 bits), the position moved past them; RtfNoValue, the
// position unchanged, without digits.
std::int32_t ReadRtfParameter(TRtfCursor& c);
// Appends the run of control words at the position.
void ReadControlWords(TRtfCursor& c, TRtfWords& list);
// How a text run turns characters into document bytes: \uN gives the
// character in the document's code page (then `skip` fallback characters are
// passed over), "\'hh" is a byte of the source's code page (a lead byte and
// the byte after it one character of a double-byte code page). Characters the
// document's code page cannot hold become "?" and are counted.
struct TRtfTextCodes {
    int skip = 1;               // \ucN in force
    int codePage = 1252;        // the document's
    int sourceCodePage = 1252;  // the font's, else \ansicpgN of the RTF
    // The converter for a source code page our tables lack (nullptr: the
    // bytes are taken as they are).
    TCharsetDecoder* decoder = nullptr;
    int* unmapped = nullptr;
};

// Appends a text run to `text` (tagged-text escapes for "&", "<", ">");
// chftn prints `footnote` and advances it. Control bytes give nothing.
void ReadRtfText(TRtfCursor& c, int& footnote, std::string& text, const TRtfTextCodes& codes = {});
// Value of the first word of that name (case ignored); RtfAbsent when none.
std::int32_t ControlValue(std::string_view name, const TRtfWords& list);
// Past the end of the group enclosing the position; depth = groups already
// open (1 just inside an opening brace, 0 at one).
void SkipGroup(TRtfCursor& c, int depth);
inline void SkipNextGroup(TRtfCursor& c) { SkipGroup(c, 0); }
void SkipLineBreaks(TRtfCursor& c);
// Breaks, at most one blank, breaks again.
void SkipBreaksAndBlank(TRtfCursor& c);
int HexDigitValue(int ch);
// Decodes hexadecimal digit pairs (line ends skipped, even inside a pair)
// and appends them; stops at the first other byte.
void HexToBinary(TRtfCursor& c, std::string& dest);
// Items between separators, leading blanks and controls dropped.
void SplitToList(std::string_view text, std::vector<std::string>& list, std::string_view separators, bool lowerCase);

// A length in twips as screen pixels, saturated to the record's 16 bits.
int RtfTwipsToPx(std::int64_t twips);

// The formatting of one group: the attribute bytes of a paragraph-style
// record (font, size, colour, style bits, link attributes, indents,
// spacing, line height, unit, alignment, numbering, attribute P, position)
// so that applying a style is a copy, plus the RTF style number and the
// style object it maps to.
struct TRtfState {
    TObjectRecord attrs;
    std::int32_t styleNumber = 0;
    TOKWoggetto* styleObject = nullptr;
    // Hidden text (\v) is not shown.
    bool hidden = false;
    // Fallback characters after \uN (\ucN).
    int unicodeSkip = 1;
    // The font (\fN) whose character set the "\'hh" bytes are in; -1 the
    // document's default font.
    std::int32_t font = -1;
    // Table nesting of the paragraph: 0 outside tables, else \itap (1 with
    // \intbl alone). A paragraph property, so it ends with its group.
    int tableLevel = 0;
    // The list (\lsN) and its level; the outline level (-1 none).
    std::int32_t list = 0, listLevel = 0, outlineLevel = -1;

    TRtfState() { Reset(); }
    void Reset();
    // Takes bytes 0..102 of a style record.
    void TakeStyle(const TObjectRecord& style);
};
// The style bytes a state carries and a head compares.
inline constexpr std::size_t RtfStateBytes = 103;

class TRtfStateList {
public:
    TRtfStateList() = default;
    // Taken for writing: the next group saves a copy of its own.
    TRtfState& Current() {
        changed_ = true;
        return current_;
    }
    const TRtfState& Current() const { return current_; }
    // Saves the state for the group that opens. Groups opened one in another
    // with nothing set between them ("{{{") share one saved copy: a file of
    // deeply nested groups copied the large state at every brace.
    void Push();
    // The state of the enclosing group; nullptr at the outermost level.
    const TRtfState* Parent() const { return stack_.empty() ? nullptr : &stack_.back().state; }
    // False, with a fresh state, when nothing was pushed.
    bool Pop();
    int Depth() const { return depth_; }
    void Clear() {
        stack_.clear();
        depth_ = 0;
        changed_ = true;
        current_.Reset();
    }

private:
    struct TLevel {
        TRtfState state;
        int groups;  // the open groups that saved this state
    };
    TRtfState current_;
    std::vector<TLevel> stack_;
    int depth_ = 0;
    // False while the current state is still the innermost saved one.
    bool changed_ = true;
};

}  // namespace tavora
