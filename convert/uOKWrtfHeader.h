// The header of one RTF document: the "{\rtf1" signature, the font table,
// the colour table and the style sheet. Font names and colours are kept for
// the body reader; every style-sheet entry becomes a paragraph style of the
// target hypertext, an equal existing style being reused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/uOKWrtfReader.h"
#include "foundation/TextConvert.h"

namespace tavora {

class TOKWset;
class TOKWoggetto;

// Destinations whose text is never page text: skipped whole wherever they
// stand (the header tables among them are read where the reader knows them).
bool IsRtfSkippedDestination(std::string_view word);
// "heading N" (N 1 to 9), letter case ignored.
bool IsHeadingName(std::string_view name);

class TRtfHeader {
public:
    explicit TRtfHeader(TOKWset& set) : set_(set) {}

    // True when the data begins with "{\rtf1"; the position is left where
    // the body begins: past the document's words and groups that show no
    // text (font, colour and style tables, info, themes, list tables ...).
    bool ReadHeader(TRtfCursor& c);
    // Just inside a group's opening brace: reads or skips the group when it
    // is a header table or a destination that shows no text, and answers
    // true with the position past its closing brace; false, the position
    // unchanged, for any other group. Used by the body wherever such a
    // group stands.
    bool ReadHeaderGroup(TRtfCursor& c);
    // The first font of that number; "Arial" when there is none.
    std::string FontName(std::int32_t number) const;
    // The code page of the "\'hh" bytes in that font: its \cpgN, else the
    // one of its \fcharsetN; 0 when it names neither (or the ANSI, default
    // or symbol set), which leaves the document's \ansicpgN.
    int FontCodePage(std::int32_t number) const;
    // The converter for a code page our tables lack, opened once per import;
    // nullptr when the system does not know it either.
    TCharsetDecoder* Decoder(int codePage);
    // The colour-table entry; 0 past the table.
    std::uint32_t ColorAt(std::int32_t index) const;
    // The style index mapped to the first entry of that RTF number; 0 when unmapped.
    std::int32_t MapStyle(std::int32_t rtfNumber) const;
    // A style-sheet entry's words on a style record.
    void ApplyStyleWords(TObjectRecord& style, const TRtfWords& words) const;
    // Registers the style (or the equal one already there, freeing `style`)
    // and maps the RTF number to it. Afterwards `style` is the registered one.
    void RegisterStyle(TOKWoggetto*& style, const std::string& name, std::int32_t rtfNumber);

    // The paragraph numbering (0 none, 6 numbered, 10 bullet) of level
    // `level` of the list that \lsN names; 0 for an unknown list.
    std::uint8_t ListNumbering(std::int32_t ls, std::int32_t level) const;

    TOKWset& Set() const { return set_; }
    const std::vector<std::uint32_t>& Colors() const { return colors_; }
    std::int32_t DefaultFont = 0;
    // \ansicpgN (0 when not given) and \ucN of the document words.
    int SourceCodePage = 0;
    int UnicodeSkip = 1;

private:
    void TakeDocumentWords(const TRtfWords& words);
    void ReadStyleSheet(TRtfCursor& c);
    void ReadFontTable(TRtfCursor& c);
    bool ReadColorTable(TRtfCursor& c);
    void ReadListTable(TRtfCursor& c);
    void ReadListOverrides(TRtfCursor& c);

    TOKWset& set_;
    std::vector<std::pair<std::int32_t, std::string>> fonts_;
    std::vector<std::pair<std::int32_t, int>> fontCodePages_;
    std::map<int, std::unique_ptr<TCharsetDecoder>> decoders_;
    std::vector<std::int32_t> styleNumbers_;
    std::vector<std::int32_t> styleIndices_;
    std::vector<std::uint32_t> colors_;
    struct TList {
        std::int32_t id = 0;
        std::vector<std::int32_t> formats;  // \levelnfc of each level
    };
    std::vector<TList> lists_;
    std::vector<std::pair<std::int32_t, std::int32_t>> overrides_;  // ls, list id
};

// One formatting word applied to a state's attribute bytes (the body) or to
// a style record (the style sheet, `styleSheet` set). The words of page
// structure (s, pard, par, cells ...) are not handled here.
void ApplyFormatWord(TObjectRecord& r, const TRtfWord& word, const TRtfHeader& header, bool styleSheet);

}  // namespace tavora
