/*
 * Treats a table's main block as a row-by-row array of 4-byte codes, low byte first, with -1 for a
 * cell that has none. Cell (r, c) starts at byte (r * columns + c) * 4. ApplyCellPattern has
 * EnsureCellBlock complete the block before it writes, while CellCode only reads and never grows
 * it.
 */
#include "dialogs/u3tabelle.h"

#include <memory>
#include <string>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"

namespace tavora {

namespace {

namespace tb = rec::table;

// The caller must make sure that four bytes exist at this offset. The value 258 is stored as 02 01
// 00 00.
void PutI32(std::string& bytes, std::size_t at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

const char* TableApplyText(int pattern) {
    static const char* const texts[TableApplyCount] = {"DON'T APPLY",
                                                       "Cell",
                                                       "Row",
                                                       "Column",
                                                       "Row with alternate cols",
                                                       "Column with alternate rows",
                                                       "Row with alternate cols 1",
                                                       "Column with alternate rows 1"};
    return pattern >= 0 && pattern < TableApplyCount ? texts[pattern] : nullptr;
}

// Alternation counts from row or column 0 of the table, not from the chosen cell: pattern 4 used
// on (2, 3) hits (2, 0) and (2, 2) but not (2, 3) itself.
bool TablePatternHits(int pattern, int row, int col, int r, int c) {
    switch (pattern) {
        case 1: return r == row && c == col;
        case 2: return r == row;
        case 3: return c == col;
        case 4: return r == row && c % 2 == 0;
        case 5: return c == col && r % 2 == 0;
        case 6: return r == row && c % 2 == 1;
        case 7: return c == col && r % 2 == 1;
        default: return false;
    }
}

void EnsureCellBlock(TOKWoggetto& table) {
    const TObjectRecord& r = table.Rec();
    const std::int64_t wanted = std::int64_t(r.Get<tb::Rows>()) * r.Get<tb::Columns>() * 4;
    // A stored block is loaded before its absence is judged; without this, a fresh block of -1
    // would take the place of the stored codes.
    if (!table.MainBlock() && table.HasMainBlock()) table.LoadMainBlock();
    TMemoryStream* block = table.MainBlock();
    if (!block) {
        table.SetMainBlock(std::make_unique<TMemoryStream>(std::string(std::size_t(wanted), '\xFF')));
        return;
    }
    std::string& bytes = block->Bytes();
    // A block cut inside a code loses that code too: it starts from -1.
    bytes.resize(bytes.size() / 4 * 4);
    // Only grows: a 2 x 2 table with 10 bytes is cut to 8, then filled to 16, while a longer block
    // keeps its surplus codes.
    if (std::int64_t(bytes.size()) < wanted) bytes.resize(std::size_t(wanted), '\xFF');
}

void ApplyCellPattern(TOKWoggetto& table, int pattern, int row, int col, std::int32_t code) {
    EnsureCellBlock(table);
    const int rows = table.Rec().Get<tb::Rows>(), cols = table.Rec().Get<tb::Columns>();
    // Taken after EnsureCellBlock, which may install a new block.
    std::string& bytes = table.MainBlock()->Bytes();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (TablePatternHits(pattern, row, col, r, c)) PutI32(bytes, std::size_t(r * cols + c) * 4, code);
}

std::int32_t CellCode(const TOKWoggetto& table, int r, int c) {
    const TMemoryStream* block = table.MainBlock();
    const int cols = table.Rec().Get<tb::Columns>();
    if (!block || r < 0 || c < 0 || c >= cols) return -1;
    const std::size_t at = std::size_t(r * cols + c) * 4;
    const std::string& bytes = block->Bytes();
    // This also catches a row past the end, which has no test of its own above.
    if (at + 4 > bytes.size()) return -1;
    std::uint32_t u = 0;
    // The cast to an unsigned byte stops a negative char from spreading its sign into the higher
    // bytes.
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

}  // namespace tavora
