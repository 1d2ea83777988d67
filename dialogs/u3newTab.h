// A new table from a size and a style preset: the record fields and the cell
// background block, without any window. The "New table" window previews and
// builds through BuildTable; the table properties window paints cells with
// the same codes.
//
// A background code is an int32: -1 for none (transparent), a colour
// 0x00BBGGRR, or 3 in the top byte with an image object's index in the low
// 24 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tavora {

class TOKWoggetto;
class TOKWset;

inline constexpr int NewTablePresetCount = 12;
inline constexpr int NewTableMaxRows = 200;
inline constexpr int NewTableMaxColumns = 50;
inline constexpr std::int32_t NoBackground = -1;

// The preset's text in the list, or nullptr outside 0..11.
const char* NewTablePresetText(int preset);

// The background code of an image by its index; of a colour (masked to 24 bits).
std::int32_t ImageBackgroundCode(std::int32_t imageIndex);
std::int32_t ColorBackgroundCode(std::uint32_t color);

// What the window passes besides the size and the preset.
struct TNewTableLook {
    std::uint32_t MainColor = 0xFFC0A0;    // red 160, green 192, blue 255
    std::uint32_t SecondColor = 0xFFF0E0;  // red 224, green 240, blue 255
    // An image to fill with instead of the main colour, -1 none.
    std::int32_t ImageIndex = -1;
    bool Border = false;
};

// The code of the cell at row r, column c under the preset; fill is the
// main fill code, second the second colour's.
std::int32_t PresetCellCode(int preset, int rows, int columns, int r, int c, std::int32_t fill, std::int32_t second);

// A new table object of the document (owned by the caller, not registered):
// rows 1..200 and columns 1..50 (clamped), preset 0..11 (others read as 0).
// Presets 1 to 11 get a cell block of rows x columns codes in row order.
std::unique_ptr<TOKWoggetto> BuildTable(TOKWset& document, int rows, int columns, int preset,
                                        const TNewTableLook& look);

}  // namespace tavora
