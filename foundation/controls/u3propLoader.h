// Custom property blocks: the stored properties of custom-component
// prototypes (names and kinds) and of their instances (names and values).
//
// Both blocks share one layout and run to the end of their stream:
//   i32 little-endian N = twice the number of properties,
//   then text lines, each ending in CR LF, two lines per property:
//     definition block: the name as typed, the kind number in decimal;
//     value block:      the lower-cased name, the value.
// A block is outside input (documents, clipboard, undo copies): readers take
// min(N, lines present) lines in pairs and ignore an odd last line; a stream
// with fewer than 4 bytes left is not a block and changes nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavora {

class TStream;

// Property kinds as the definition block stores them. 0 is what a kind line
// that is no number reads as; it has no editor and shows its value as text.
// A number outside the list is kept as read and written back the same.
enum TPropKind : int {
    pkUnknown = 0,
    pkString = 1,
    pkNumber = 2,
    pkColor = 3,  // "#RRGGBB"
    pkFontName = 4,
    pkFontStyle = 5,
    pkPage = 6,         // object id in decimal
    pkImage = 7,        // object id in decimal
    pkArchiveFile = 8,  // object id in decimal
    pkExternalFile = 9,
};

// True for 1..9; any other number is treated as kind 0 where it matters.
bool IsKnownPropKind(TPropKind kind);
// The text the grid shows for a kind ("String" ... "External file or http://");
// "" for any other number.
std::string PropKindText(TPropKind kind);

struct TProp {
    TPropKind Kind = pkUnknown;
    std::string Name;  // as the user typed it
    std::string Value;
};

// Names are compared with only the letters A to Z folded.
std::string LowerPropName(std::string_view name);

using TPropLines = std::vector<std::pair<std::string, std::string>>;

// The line pairs of a block at the stream's position (the stream is read to
// its end). False, and nothing read, when fewer than 4 bytes are left.
bool ReadCustomPropertyBlock(TStream& stream, TPropLines& pairs);
// Writes N and the pairs. A line break inside a name or a value would turn
// one line into two and shift every later pair, so each break (CR LF, CR or
// LF) is written as one blank.
void WriteCustomPropertyBlock(TStream& stream, const TPropLines& pairs);
// The text with its line breaks made blanks, as it is stored.
std::string OneLinePropText(std::string_view text);

// The properties of a component read from its blocks, in block order.
class TRvPropLoader {
public:
    struct Entry {
        std::string lowerName;
        std::unique_ptr<TProp> prop;
    };

    // Replaces the list by the definitions of the block; a stream with fewer
    // than 4 bytes left changes nothing.
    void LoadDefinitions(TStream& stream);
    // Sets the values of properties already listed; pairs naming no listed
    // property are skipped. Fewer than 4 bytes left: nothing changes.
    void LoadValues(TStream& stream);
    // The property of that name, case ignored; nullptr when there is none.
    TProp* FindProp(std::string_view name) const;

    int Count() const { return static_cast<int>(entries_.size()); }
    const TProp& Prop(int index) const { return *entries_.at(index).prop; }
    const std::vector<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace tavora
