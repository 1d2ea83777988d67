/*
 * Builds a table object in a style preset and computes the background codes of its cells.
 * BuildTable clamps the size, fills the record of a fresh object and, for presets other than 0,
 * asks PresetCellCode about every cell and writes the answers row by row into the main block. The
 * preset number ties the parts together: the text list, the switch and the stored style share it,
 * so a reordering must touch them all.
 */
#include "dialogs/u3newTab.h"

#include <algorithm>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"

namespace tavora {

namespace {

namespace tb = rec::table;

// Writes the low byte first whatever the host's byte order: 0x00FFC0A0 becomes A0 C0 FF 00, and -1
// four FF bytes.
void AppendI32(std::string& bytes, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

}  // namespace

const char* NewTablePresetText(int preset) {
    static const char* const texts[NewTablePresetCount] = {"Simple",
                                                           "Alternate rows",
                                                           "Alternate color rows",
                                                           "Alternate columns",
                                                           "Alternate color columns",
                                                           "First column",
                                                           "Last column",
                                                           "First row and column",
                                                           "First row and last column",
                                                           "Last row and column",
                                                           "Last row and first column",
                                                           "List"};
    return preset >= 0 && preset < NewTablePresetCount ? texts[preset] : nullptr;
}

// The mask keeps the index out of the top byte, which marks the code as a picture: index 5 gives
// 0x03000005.
std::int32_t ImageBackgroundCode(std::int32_t imageIndex) {
    return rec::table::BackgroundPicture |
           static_cast<std::int32_t>(static_cast<std::uint32_t>(imageIndex) & 0xFFFFFFu);
}

// Clearing the top byte keeps a colour from reading as -1 or as a picture code.
std::int32_t ColorBackgroundCode(std::uint32_t color) { return static_cast<std::int32_t>(color & 0xFFFFFFu); }

// Rows and columns count from 0, so the alternating presets fill the first one. Preset 0 and
// unknown numbers give no background.
std::int32_t PresetCellCode(int preset, int rows, int columns, int r, int c, std::int32_t fill, std::int32_t second) {
    const std::int32_t none = NoBackground;
    const bool lastRow = r == rows - 1, lastCol = c == columns - 1;
    switch (preset) {
        case 1: return r % 2 == 0 ? fill : none;
        case 2: return r % 2 == 0 ? fill : second;
        case 3: return c % 2 == 0 ? fill : none;
        case 4: return c % 2 == 0 ? fill : second;
        case 5: return c == 0 ? fill : none;
        case 6: return lastCol ? fill : none;
        case 7: return r == 0 || c == 0 ? fill : none;
        case 8: return r == 0 || lastCol ? fill : none;
        case 9: return lastRow || lastCol ? fill : none;
        case 10: return lastRow || c == 0 ? fill : none;
        // The last column wins over the row stripes; in a table of one column every cell takes the
        // second colour.
        case 11: return lastCol ? second : (r % 2 == 0 ? fill : none);
        default: return none;
    }
}

std::unique_ptr<TOKWoggetto> BuildTable(TOKWset& document, int rows, int columns, int preset,
                                        const TNewTableLook& look) {
    // The limits also make both counts fit the single bytes they are stored in below.
    rows = std::clamp(rows, 1, NewTableMaxRows);
    columns = std::clamp(columns, 1, NewTableMaxColumns);
    if (preset < 0 || preset >= NewTablePresetCount) preset = 0;

    // Free defaults of the kind, then the in-use state of a new object.
    std::unique_ptr<TOKWoggetto> table = document.NewObjectOfKind(tabellaHtml);
    TObjectRecord& r = table->Rec();
    // Integer division drops the remainder: 3 columns get 33 each, and the table width is stored
    // as 99, not 100, so that it equals the sum of the shares.
    const int share = 100 / columns;
    // Runs over all column slots of the record, not just those in use, so none keeps an older
    // width.
    for (int i = 0; i < tb::MaxColumns; ++i) {
        r.SetByte(tb::WidthModesOffset + i, 0);
        r.SetAt<std::int16_t>(tb::ColumnWidthsOffset + 2 * i, static_cast<std::int16_t>(share));
    }
    r.Set<tb::WidthInPercent>(1);
    r.Set<tb::PresetStyle>(static_cast<std::uint8_t>(preset));
    r.Set<tb::WidthPercent>(static_cast<std::uint8_t>(share * columns));
    r.Set<tb::Border>(look.Border ? 1 : 0);
    r.Set<tb::Rows>(static_cast<std::uint8_t>(rows));
    r.Set<tb::Columns>(static_cast<std::uint8_t>(columns));
    // The plain preset ends here: it keeps the default spacing and gets no cell block.
    if (preset == 0) return table;

    r.Set<tb::Spacing>(0);
    const std::int32_t fill =
        look.ImageIndex >= 0 ? ImageBackgroundCode(look.ImageIndex) : ColorBackgroundCode(look.MainColor);
    const std::int32_t second = ColorBackgroundCode(look.SecondColor);
    std::string cells;
    cells.reserve(static_cast<std::size_t>(rows * columns * 4));
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            AppendI32(cells, PresetCellCode(preset, rows, columns, row, col, fill, second));
    auto block = std::make_unique<TMemoryStream>(std::move(cells));
    // Leaves the position behind the last code, as if the block had just been written.
    block->Seek(0, SeekOrigin::End);
    table->SetMainBlock(std::move(block));
    return table;
}

}  // namespace tavora
