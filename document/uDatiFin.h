// The window-settings record: 22 bytes that say how a link or a special
// object opens its target page in a browser window of its own (position,
// size, screen position, bars, full screen). It is the whole main data block
// of the object that opens the window; the editor's window-settings panel
// writes it, the reader windows apply it and the HTML generator turns it into
// the features of the generated window-opening call.
//
// Layout, little-endian, no header, exactly one record per block:
//
//   offset width  field       meaning
//   0      int16  left        left edge in pixels; NotGiven = no position
//                             (top is then not used)
//   2      int16  top         top edge
//   4      int16  width       width in pixels; NotGiven = no size (height is
//                             then not used)
//   6      int16  height      height
//   8      int16  screenX     screen position; NotGiven = none (screenY is
//                             then not used)
//   10     int16  screenY
//   12     byte   reserved    written 0
//   13     byte   dependent   1 = dependent on its opener
//   14     byte   reserved    written 0
//   15     byte   fullscreen  1 = full screen
//   16     byte   location    1 = address bar
//   17     byte   menubar     1 = menu
//   18     byte   resizable   1 = resizable
//   19     byte   scrollbars  1 = scroll bars
//   20     byte   status      1 = status bar
//   21     byte   toolbar     1 = button tool bar
//
// The defaults (what an editor starts from, and what the panel shows for an
// object without a block) are a 400 x 300 window without position, screen
// position or bars. A reader that finds no block, or one too short to hold a
// record, applies no settings at all.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavora {

class TOKWoggetto;
class TStream;

struct TDatiFinRec {
    // The value of left, width and screenX that means "not given".
    static constexpr std::int16_t NotGiven = -20000;
    static constexpr std::size_t Size = 22;

    std::int16_t left = NotGiven;
    std::int16_t top = 0;
    std::int16_t width = 400;
    std::int16_t height = 300;
    std::int16_t screenX = NotGiven;
    std::int16_t screenY = 0;
    // Bytes 12 and 14: kept as read, always written 0.
    std::uint8_t reserved12 = 0;
    std::uint8_t dependent = 0;
    std::uint8_t reserved14 = 0;
    std::uint8_t fullscreen = 0;
    std::uint8_t location = 0;
    std::uint8_t menubar = 0;
    std::uint8_t resizable = 0;
    std::uint8_t scrollbars = 0;
    std::uint8_t status = 0;
    std::uint8_t toolbar = 0;

    bool HasPosition() const { return left != NotGiven; }
    bool HasSize() const { return width != NotGiven; }
    bool HasScreenPosition() const { return screenX != NotGiven; }

    // The 22 stored bytes; the reserved bytes are written 0.
    std::array<std::uint8_t, Size> Encode() const;
    std::string EncodeString() const;
    // A record from the first 22 bytes; bytes after them are ignored. False,
    // with `out` unchanged, when fewer than 22 bytes are given.
    static bool Decode(std::string_view bytes, TDatiFinRec& out);

    bool operator==(const TDatiFinRec&) const = default;
};

// Replaces the stream's content with the record (22 bytes, position at its
// end); the result is the stream's size.
std::int64_t WriteDatiFin(TStream& stream, const TDatiFinRec& record);
// Reads a record from the start of the stream, whatever its position; the
// position is left after what was read. False, with `out` unchanged, when the
// stream holds fewer than 22 bytes.
bool ReadDatiFin(TStream& stream, TDatiFinRec& out);

// The window settings an object keeps as its main data block (a main block
// still in the document file is loaded first). False, with `out` unchanged,
// when the object has no block or one too short for a record.
bool WindowSettingsOf(TOKWoggetto& object, TDatiFinRec& out);

}  // namespace tavora
