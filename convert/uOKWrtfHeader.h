// The header of one RTF document: the "{\rtf1" signature, the font table,
// the colour table and the style sheet. Font names and colours are kept for
// the body reader; every style-sheet entry becomes a paragraph style of the
// target hypertext, an equal existing style being reused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/uOKWrtfReader.h"

namespace tavora {

class TOKWset;
class TOKWoggetto;

// Header groups read before the body; later ones are the body's.
inline constexpr int RtfHeaderGroups = 7;

class TRtfHeader {
public:
    explicit TRtfHeader(TOKWset& set) : set_(set) {}

    // True when the data begins with "{\rtf1"; the position is left where
    // the body begins.
    bool ReadHeader(TRtfCursor& c);
    // The first font of that number; "Arial" when there is none.
    std::string FontName(std::int32_t number) const;
    // The colour-table entry; 0 past the table.
    std::uint32_t ColorAt(std::int32_t index) const;
    // The style index mapped to the first entry of that RTF number; 0 when unmapped.
    std::int32_t MapStyle(std::int32_t rtfNumber) const;
    // A style-sheet entry's words on a style record.
    void ApplyStyleWords(TObjectRecord& style, const TRtfWords& words) const;
    // Registers the style (or the equal one already there, freeing `style`)
    // and maps the RTF number to it. Afterwards `style` is the registered one.
    void RegisterStyle(TOKWoggetto*& style, const std::string& name, std::int32_t rtfNumber);

    TOKWset& Set() const { return set_; }
    const std::vector<std::uint32_t>& Colors() const { return colors_; }
    std::int32_t DefaultFont = 0;

private:
    // False when the group opened with no header word (nothing read).
    bool ReadHeaderGroups(TRtfCursor& c);
    void ReadStyleSheet(TRtfCursor& c);
    void ReadFontTable(TRtfCursor& c);
    bool ReadColorTable(TRtfCursor& c);

    TOKWset& set_;
    std::vector<std::pair<std::int32_t, std::string>> fonts_;
    std::vector<std::int32_t> styleNumbers_;
    std::vector<std::int32_t> styleIndices_;
    std::vector<std::uint32_t> colors_;
};

// One formatting word applied to a state's attribute bytes (the body) or to
// a style record (the style sheet, `styleSheet` set). The words of page
// structure (s, pard, par, cells ...) are not handled here.
void ApplyFormatWord(TObjectRecord& r, const TRtfWord& word, const TRtfHeader& header, bool styleSheet);

}  // namespace tavora
