// Click zones of a page image: the 16-byte entries of the image record's
// 30-entry table, the body of the "Ondix30 zone" clipboard format, and the
// scaling that follows a resize of the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"

namespace tavora {

// One click zone: its link and its rectangle in the image's pixels.
struct TZoneEntry {
    // Object id of a registered link, local id (top byte 0x6F) of a link of
    // the page text, 0 without link; -1 marks an empty entry.
    std::int32_t Link = 0;
    std::int16_t Left = 0, Top = 0, Width = 30, Height = 30;
    // ZoneFirstPageMark when Link is the id 0 of the first page, else 0.
    std::int32_t Mark = 0;
    bool Empty() const { return Link == -1; }
    bool HasLink() const { return Link > 0 || (Link == 0 && Mark == ZoneFirstPageMark); }
    bool operator==(const TZoneEntry&) const = default;
};

inline constexpr int MaxZones = rec::zone::Count;
// The clipboard body starts with this marker, then one entry.
inline constexpr std::int32_t ZoneClipMarker = 2;
inline constexpr std::size_t ZoneClipBytes = 4 + rec::zone::Bytes;

// Entry `slot` (0..29) of a page image record; an empty entry for a slot
// outside the table.
TZoneEntry ReadZoneEntry(const TObjectRecord& record, int slot);
// Writes the entry at `slot`; nothing outside the table.
void WriteZoneEntry(TObjectRecord& record, int slot, const TZoneEntry& entry);
// An empty entry: -1 and twelve zero bytes.
void ClearZoneEntry(TObjectRecord& record, int slot);

// The 16 bytes of an entry, little-endian, and back (nullopt when fewer
// than 16 bytes are given).
std::string EncodeZoneEntry(const TZoneEntry& entry);
std::optional<TZoneEntry> DecodeZoneEntry(std::string_view bytes);

// The clipboard body: i32 2, then the entry.
std::string EncodeZoneClip(const TZoneEntry& entry);
// Reads a clipboard body from another program or an older copy: nullopt
// unless it holds the marker and a whole entry. Extra bytes are ignored.
std::optional<TZoneEntry> DecodeZoneClip(std::string_view body);

// A zone after its image went from oldWidth x oldHeight to newWidth x
// newHeight: left and width scale with the width, top and height with the
// height (factors in thousandths, truncated). An old size of 0 leaves that
// axis as it is.
TZoneEntry ScaleZone(const TZoneEntry& zone, int oldWidth, int oldHeight, int newWidth, int newHeight);

// Where a new zone goes for the last mouse point (x, y) over an image of
// width x height: (0, 0) when the mouse is not over it (x below 0); a
// coordinate past the image's edge becomes that edge - 10.
void NewZoneOrigin(int x, int y, int width, int height, int& left, int& top);

}  // namespace tavora
