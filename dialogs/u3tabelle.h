// What the table properties window does to a table object without a window:
// the cell background block kept whole, and a background code spread over
// the cells that an "Apply to:" pattern selects.
#pragma once

#include <cstdint>

namespace tavora {

class TOKWoggetto;

inline constexpr int TableApplyCount = 8;
// The texts of "Apply to:", 0 "DON'T APPLY" to 7 "Column with alternate rows 1";
// nullptr outside 0..7.
const char* TableApplyText(int pattern);

// Whether the pattern, used on the cell at (row, col), reaches the cell (r, c).
bool TablePatternHits(int pattern, int row, int col, int r, int c);

// Gives the table a cell block of rows x columns codes: none at all becomes
// every cell -1, and a shorter one (a damaged document) is extended with -1,
// so that no cell of the table lies past the block.
void EnsureCellBlock(TOKWoggetto& table);

// Writes code into the cells the pattern selects for the cell at (row, col);
// the block is made whole first. Cells outside the table are ignored.
void ApplyCellPattern(TOKWoggetto& table, int pattern, int row, int col, std::int32_t code);

// The code of the cell (r, c) in the block, -1 when the block has none.
std::int32_t CellCode(const TOKWoggetto& table, int r, int c);

}  // namespace tavora
