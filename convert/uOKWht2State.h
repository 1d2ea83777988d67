// The formatting state both directions of HTML conversion keep: a copy of a
// paragraph style's attributes plus the run attributes in force, and a stack
// of such states. The page writer saves the state when a table starts and
// restores it when the table ends, and compares it with the next run so that
// only the tags that change are written; the HTML import pushes a state per
// element and pops back to the innermost open element of a level, so badly
// nested HTML still gives sensible formatting.
//
// Also here: the seven HTML font sizes and the emitters of the run and
// paragraph tags the page writer uses.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWrecord.h"
#include "foundation/u3MyFont.h"

namespace tavora {

class TOKWoggetto;
class THt2TabOKWoggetto;

// Bytes of a paragraph style record a state carries.
inline constexpr std::size_t StateStyleBytes = 100;
// Line height "not set".
inline constexpr std::int16_t LineHeightNotSet = -32000;

class THt2State {
public:
    // A state with paragraph style index 0 and every other member zero.
    THt2State() = default;

    // The first 100 bytes of a paragraph style record, in its own layout.
    std::array<std::uint8_t, StateStyleBytes> Style{};
    // Numbering (0 none, 6 decimal, 10 bullet) and the spare byte after it.
    std::uint8_t Numbering = 0;
    std::uint8_t NumberingSpare = 0;
    // 0 normal, 1 subscript, 2 superscript.
    std::uint8_t ScriptPosition = 0;
    // The page writer has an open font tag for the current run.
    bool FontOpen = false;
    // The style the import gives the current paragraph.
    std::int32_t StyleIndex = 0;
    // The import took the paragraph's style from a style-sheet class.
    bool ClassStyle = false;
    // The import's table object the state belongs to, or nullptr. Typed as
    // the import's own table, so the table tags of every row find their
    // counters without asking the object what it is.
    THt2TabOKWoggetto* CurrentTable = nullptr;

    // Face "Arial", 10 points, line height not set, left and right margins
    // 10, unit millimetres, link size -1, link colour $FF0000, link style
    // underline, everything else 0; the style index stays.
    void Reset();
    void Assign(const THt2State& source) { *this = source; }

    // Style members by the style record's field types.
    template <typename F>
    typename F::type Get() const {
        static_assert(F::offset + sizeof(typename F::type) <= StateStyleBytes);
        typename F::type v;
        std::memcpy(&v, Style.data() + F::offset, sizeof v);
        return v;
    }
    template <typename F>
    void Set(typename F::type v) {
        static_assert(F::offset + sizeof(typename F::type) <= StateStyleBytes);
        std::memcpy(Style.data() + F::offset, &v, sizeof v);
    }
    std::string FontFace() const { return std::string(FontFaceView()); }
    // The face as it stands in the state (valid while the state is).
    std::string_view FontFaceView() const;
    void SetFontFace(std::string_view face);
    // Copies the first 100 bytes of a style record.
    void TakeStyleRecord(const TObjectRecord& record);

    // The run attributes as a font (face, size, colour, style bits, position).
    TMyFont RunFont() const;
    void SetRunFont(const TMyFont& font);
};

// Levels of the import's stack.
enum : std::uint8_t { hlTable = 0, hlCell = 1, hlBlock = 2, hlInline = 3, hlScript = 4 };

class THt2StateList {
public:
    // A reset current state and empty lists.
    THt2StateList();
    ~THt2StateList();
    THt2StateList(const THt2StateList&) = delete;
    THt2StateList& operator=(const THt2StateList&) = delete;

    // The state in force; nullptr only after Clear.
    THt2State* Current() const { return current_.get(); }

    // Page writer: saves a copy of the current state ("bug!" first when
    // the list is used by levels).
    void Push();
    // Page writer: back to the last saved state (a reset one when none),
    // keeping the style bits and script position of the state it replaces;
    // its font tag counts as closed. True when a saved state existed.
    bool Pop();

    // Import: saves the current state with its level and goes on with a copy.
    void PushLevel(std::uint8_t level);
    // Import: closes the innermost open element of the level. False when
    // no table (0) or cell (1) is open; for the other levels, whether any
    // state was saved.
    bool PopLevel(std::uint8_t level);

    // Frees every state; no current state afterwards.
    void Clear();

    bool Leveled() const { return leveled_; }
    std::size_t SavedCount() const { return saved_.size(); }
    const THt2State& SavedAt(std::size_t i) const { return *saved_[i]; }
    THt2State& SavedAt(std::size_t i) { return *saved_[i]; }
    std::uint8_t LevelAt(std::size_t i) const { return levels_[i]; }

private:
    void CutBackTo(std::size_t i);
    void CloseBlockAt(std::size_t i);
    void CloseInlineAt(std::size_t i);
    void CloseScriptAt(std::size_t i);
    void RemoveAt(std::size_t i);

    bool leveled_ = false;
    std::vector<std::unique_ptr<THt2State>> saved_;
    std::vector<std::uint8_t> levels_;
    std::unique_ptr<THt2State> current_;
};

// ---- HTML font sizes ---------------------------------------------------------

// Point sizes of the HTML sizes 1 to 7.
inline constexpr std::array<int, 7> HtmlFontSizes{8, 10, 12, 14, 19, 27, 34};

// The largest table size below points; points itself when none is smaller.
int SmallerHtmlFontSize(int points);
// The relative size of a font tag: up to 8 "-2", 10 "-1", 12 "+0", 14 "+1",
// 19 "+2", 27 "+3", above "+4".
std::string HtmlFontSizeText(int points);
// The points of a size attribute: "" 12; "+n"/"-n" is 3 + n; otherwise n
// (3 when unreadable); sizes 1..7 from the table, anything else 12.
int HtmlFontSizePoints(std::string_view text);
// "1" 27, "2" 19, "3" 14, "4" 12, "5" 10, "6" 8, anything else 12.
int HeadingFontSize(char digit);
// False only for 12 points, colour 0 and face "Arial" (any case).
bool IsNonDefaultFont(const TMyFont& font);

// ---- tags ----------------------------------------------------------------------

// The opening font tag of a run over its paragraph's base font: a style
// attribute with what differs, and for old browsers size, color and face
// attributes; "" when nothing needs saying. Faces are document text and are
// encoded for the attribute they stand in.
std::string RunFontTag(const TMyFont& baseFont, const TMyFont& runFont, bool oldBrowsers);

// What opens a bulleted paragraph's item inside its div: a list of one item
// that takes no room of its own (ParagraphCloseTags closes both).
inline constexpr std::string_view BulletListOpen = "<ul style=\"margin:0;padding:0;list-style-position:inside\"><li>";

// The CSS text-decoration value of style bits: "underline", "line-through",
// both, or "none".
std::string TextDecoration(std::uint8_t style);
// "</sub>"/"</sup>", "</i>", "</b>", then "</font>" when a font tag is open
// (unless keepFont).
std::string RunCloseTags(const THt2State& state, bool keepFont);
// "</li></ul>" after a bulleted paragraph, then "</div>" CR LF.
std::string ParagraphCloseTags(const THt2State& state);

}  // namespace tavora
