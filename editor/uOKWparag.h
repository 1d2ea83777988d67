// Paragraphs of a text box: characters with their measured metrics and the
// run, object and link in effect, font runs, inline objects, the paragraph's
// attributes and the lines into which layout broke it; and the text positions
// that carets, selections and hit tests use.
//
// Geometry: a paragraph's content starts at Top + space before; a line's
// baseline lies at content top + line Top + line Ascent; a character is drawn
// with its top at baseline - its Ascent; the x of character i on a line is
// StartX + AlignOffset + the DrawWidth of the line's characters before i.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWoggetto.h"
#include "editor/uOKWParaStyle.h"
#include "editor/uOKWcharRecs.h"
#include "editor/uOKWspellMarks.h"
#include "editor/uTextMeasure.h"
#include "foundation/u3MyFont.h"
#include "platform/Streams.h"
#include "platform/VclFont.h"

class QPainter;

namespace tavora {

class TOKWbox;
class TOKWparag;
class ITableCells;
enum TTaggedMode : std::uint8_t;

// Paragraph kinds.
inline constexpr std::uint8_t pkBody = 0;
inline constexpr std::uint8_t pkHeader = 1;
inline constexpr std::uint8_t pkFooter = 2;

// Which paragraphs of a box a hit test searches, or a walk enters the tables
// of: the body ones (header and footer left out) or all of them. None
// searches nothing, so a hit test with it finds no position.
enum class TParRange : std::uint8_t { Body = 0, None = 1, All = 5 };

class TOKWline : public TPersistent {
public:
    TOKWline() = default;
    // All fields 0, StartX = the paragraph's left indent.
    explicit TOKWline(TOKWparag* parag);
    const char* ClassName() const override { return "TOKWline"; }

    TOKWparag* Parag = nullptr;    // not owned
    std::int32_t First = 0;        // index of the first character
    std::int32_t Count = 0;        // characters on the line
    std::int32_t Ascent = 0;       // largest character ascent: baseline below the line's top
    std::int32_t Height = 0;       // measured, or the paragraph's fixed line height
    std::int32_t Top = 0;          // relative to the paragraph's content top
    std::int32_t AlignOffset = 0;  // added to the left by right or centre alignment
    std::int32_t StartX = 0;       // left indent (+ first-line indent on the first line, + cell padding)
    std::int32_t UsedWidth = 0;    // width of the characters (justified: the full available width)
};

// A line as the last layout placed it, in box coordinates, with the key of
// what it shows (characters, fonts, widths, marks, placement): a re-layout
// repaints only the lines that moved or show something else.
struct TLaidLine {
    std::int32_t Top = 0;
    std::int32_t Height = 0;
    std::uint64_t Key = 0;
};

// A place in the text of a box. Copied by value.
struct TTextPos {
    TOKWparag* Parag = nullptr;   // nullptr when not resolved
    std::int32_t ParaIndex = -1;  // -1 = no position
    std::int32_t LineIndex = 0;
    std::int32_t CharIndex = 0;  // before this character; the text length = after the last
    std::int32_t Top = 0;        // top of the line, box coordinates
    std::int32_t Height = -1;    // line height; -1 = not placed (no caret shown)
    std::int32_t X = 0;          // left edge of the character, box coordinates
    std::int32_t RightX = 0;     // right edge, set by hit testing
};

// A change of a paragraph's characters made in place: the characters
// before From are as they were, those from End on (new numbering) are the
// old ones moved by Delta; only records in [From, End) were written or
// measured again. Layout then breaks again only the lines the change can
// reach. KeysKept is false when something the old lines showed beyond the
// change is gone too (the spell marks): their paint keys are computed again.
struct TParaEdit {
    std::int32_t From = 0;
    std::int32_t End = 0;
    std::int32_t Delta = 0;
    bool KeysKept = true;
};

// What a layout after an in-place change did to the paragraph's lines, for
// the repaint: lines [From, From + Fresh) were laid out anew in the place
// of the old lines Replaced (as they were painted); the lines after them
// are the old ones moved down by Moved, showing what they showed when
// TailSame. A full layout reports From 0 and every line fresh.
struct TLayoutChange {
    std::size_t From = 0;
    std::size_t Fresh = 0;
    std::vector<TLaidLine> Replaced;
    std::int32_t Moved = 0;
    bool TailSame = true;
};

// (paragraph index, character index): how commands name a position.
struct TParaCharPos {
    std::int32_t Para = 0;
    std::int32_t Char = 0;
    bool operator==(const TParaCharPos&) const = default;
};

// Id translation lists of the tagged-text reader (position i of the first
// list maps to position i of the second).
using TIdMap = std::vector<std::int32_t>;

class TOKWparag : public TPersistent {
public:
    // Body kind, list number 1, empty text, lists and spell marker, top and bottom 0.
    explicit TOKWparag(TOKWbox* box);
    // Frees records, runs and lines, and the inline objects the paragraph owns.
    ~TOKWparag() override;
    TOKWparag(const TOKWparag&) = delete;
    TOKWparag& operator=(const TOKWparag&) = delete;
    const char* ClassName() const override { return "TOKWparag"; }

    // ---- data ----
    std::uint8_t Kind = pkBody;
    TOKWbox* Box = nullptr;                            // not owned
    std::int32_t LayoutWidth = 0;                      // the box's layout width at the last layout
    std::int32_t Top = 0;                              // first pixel row, space before included
    std::int32_t Bottom = 0;                           // last pixel row, space after included
    std::int32_t FontHeight = 0;                       // line height of an empty paragraph
    std::int32_t ListNumber = 1;                       // number shown before a numbered paragraph
    TSpellMarks SpellMarker;                           // misspelt characters; empty = not checked
    std::string Text;                                  // one byte per character; an inline object takes a blank
    TOKWParaStyle Style;                               // attributes and running font
    TCharRecs Chars;                                   // Text.size() + 1 records
    std::vector<std::unique_ptr<TOKWFontStyle>> Runs;  // entries may be null
    std::vector<TOKWoggetto*> Objects;                 // inline objects in the order met; entries may be null
    std::vector<TOKWline> Lines;

    // Inline objects the paragraph owns (objects not registered in the
    // hypertext that nobody else keeps); freed with the paragraph. Objects
    // that stand in Objects without being adopted belong to the page (its
    // control registry finds them again when the text is re-read).
    void AdoptObject(std::unique_ptr<TOKWoggetto> object);
    // Construction leaves Chars and Lines empty (the reader appends the end
    // record and the first line). For a paragraph built without the reader:
    // the end record and one line, measured in the paragraph font.
    void InitEmpty();

    // ---- tagged text (written with the tagged-text reader and writer) ----
    void WriteTagged(TStream& stream, TTaggedMode mode);
    void WriteTaggedRange(TStream& stream, TTaggedMode mode, int fromChar, int toChar);
    bool ReadTagged(TStream& stream, TTaggedMode mode);
    bool ReadTaggedMapped(TStream& stream, TTaggedMode mode, const TIdMap* map1, const TIdMap* map2, const TIdMap* map3,
                          const TIdMap* map4);

    // ---- layout and painting ----
    // Lays the paragraph out with its top at `top`; returns the next paragraph's top.
    std::int32_t Layout(std::int32_t top);
    // The same after an in-place change of the characters: the lines before
    // the change and those after it that break as before are kept (moved
    // with the text), the rest is broken again. Falls back to Layout(top)
    // whenever the old lines cannot be trusted (another width or top, inline
    // objects, lines that do not cover the text). `change`, when given,
    // learns which lines were laid out anew.
    std::int32_t Layout(std::int32_t top, const TParaEdit& edit, TLayoutChange* change = nullptr);
    // Paints the paragraph; `index` is its place in the box's list.
    void Paint(QPainter& painter, int index);
    // The same for the lines that meet `clip` (box coordinates): a long
    // paragraph repaints only what is on screen.
    void Paint(QPainter& painter, int index, const QRect& clip);

    // ---- small operations ----
    // Appends an empty line starting at left indent + first-line indent.
    TOKWline& AddLine();
    // Metrics of the paragraph font; FontHeight takes their height.
    TFontMetrics GetFontMetrics();
    // Width (and font height) of `ch` measured after `previous` in `font`;
    // `ch` then becomes the previous character.
    TSizeI MeasureChar(TFontId font, unsigned char ch, int& previous);
    std::int32_t FirstLineWidth() const;
    std::int32_t LeftIndent() const;   // + the box's cell padding in a table cell
    std::int32_t RightIndent() const;  // + the box's cell padding in a table cell
    std::int32_t FirstIndent() const;  // 0 when numbered/bulleted with a negative indent
    // Top of the first paragraph of a box (cell: space before + padding; page:
    // 0 with a space before, else the site's global margin).
    std::int32_t FirstTop() const;
    bool HasObjectAt(int index) const;
    // The inline object at a character, or nullptr.
    TOKWoggetto* ObjectAt(int index) const;
    // Link id at index (-1: none, start/stop untouched); start = first record
    // of that id scanning back, stop = first index after it (or the last record).
    std::int32_t LinkRangeAt(int index, int& start, int& stop) const;
    // The table when the first character is a blank holding a table object.
    ITableCells* TableOf() const;
    TOKWoggetto* TableObjectOf() const;
    void CollectObjectIds(std::vector<std::int32_t>& list, int fromChar, int toChar) const;
    void RemoveObjectIds(std::vector<std::int32_t>& list) const;
    void CollectObjectsAndLinks(std::vector<TOKWoggetto*>& objects, std::vector<TOKWoggetto*>& pictures,
                                std::vector<TOKWoggetto*>& links, int fromChar, int toChar) const;
    void CollectStyles(std::vector<TOKWoggetto*>& list) const;
    // (lower-case name, object) pairs, in text order.
    void CollectNamedObjects(std::vector<std::pair<std::string, TOKWoggetto*>>& names) const;
    // Moves top and bottom and marks every inline object for re-placing.
    void ShiftBy(std::int32_t delta);
    // Invalidates (0, Top) .. (box width, Bottom + 1); what the lines showed
    // is forgotten, so the next layout repaints them all.
    void Invalidate();
    // The lines of the last layout (empty: not known, all to be repainted).
    // A re-read of the paragraph hands them on to its fresh copy.
    std::vector<TLaidLine> LaidLines;
    // The key of what a line shows (TLaidLine::Key); lines holding an
    // object get a key of their own at every layout, so they are always
    // repainted (the paint places the object's control).
    std::uint64_t LineKey(const TOKWline& line) const;
    // The same with the run in effect at the line's first character known.
    std::uint64_t LineKey(const TOKWline& line, std::int32_t runAtFirst) const;
    // Whether the paint of the paragraph is the paint of its lines: no
    // numbering label and no header or footer hatch around them.
    bool PaintsByLines() const;

    // ---- fonts ----
    // Content top: Top + space before.
    std::int32_t ContentTop() const;
    // The paragraph's own font (style values in effect).
    TMyFont ParagraphFont() const;
    // The font of a run record with the paragraph's values where it does not override.
    TMyFont RunFont(const TOKWFontStyle& run) const;
    // The font text is drawn in: `base` (paragraph or run font), inside a link
    // with the link colour, style bits toggled by the link style and the link
    // size when one is set (a set link size also replaces the run's face).
    TMyFont DisplayFont(const TMyFont& base, bool inLink) const;
    // Same; `runStarted` is not needed and ignored.
    TMyFont DisplayFont(const TMyFont& base, bool inLink, bool runStarted) const { return DisplayFont(base, inLink); }
    // Index of the run in effect at a character (-1 = the paragraph font).
    std::int32_t RunIndexAt(int index) const;
    // The display font in effect at a character.
    TMyFont FontAt(int index) const;
    // Height/ascent/width of one character in a font, sub- and superscript included.
    void MeasureInto(TCharRec& rec, const TMyFont& font, unsigned char ch, int& previous);

    // ---- editing helpers of the model ----
    // Measures records [from, to) and the end record again the way reading
    // the paragraph back from tagged text would: each character in the font
    // and link in effect there, after the character before it unless a run
    // or an inline object starts at the character or before it.
    void MeasureAgain(int from, int to);
    // Inserts bytes before `at` in the font, run and link in effect there
    // (a run starting at `at` stays with the character it started on); the
    // character after the insertion is measured again. Clears the spell marker.
    void InsertText(int at, std::string_view bytes);
    // Removes [from, to); a run starting inside moves to `from`.
    void DeleteText(int from, int to);

private:
    std::vector<std::unique_ptr<TOKWoggetto>> owned_;
    // Chars made one longer than Text (missing records appended, extra ones dropped).
    void NormaliseRecords();
    friend class TOKWbox;
};

// A text position on a line as layout and hit testing compute it.
std::int32_t CharX(const TOKWline& line, const TOKWparag& parag, int charIndex);

}  // namespace tavora
