// New tables and the cell patterns of the table properties, checked against
// bytes written by an independent writer (golden/tables/make_goldens.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs/u3newTab.h"
#include "dialogs/u3tabelle.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"

namespace tavora {
namespace {

std::string Golden(const std::string& name) {
    // A file that can't be opened reads as an empty string; for the records, the size check of 158
    // catches that.
    std::ifstream in(std::string(TAVORA_TEST_DATA) + "/../golden/tables/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The record bytes a new table sets, in the writer's order.
std::string BuilderFields(const TOKWoggetto& table) {
    const auto* b = reinterpret_cast<const char*>(table.Rec().data());
    // The four pieces are bytes 5 to 55, 66, 89 to 94 and 97 to 196 of the record: 51 + 1 + 6 +
    // 100 = 158, the size of a golden record. Bytes in between are not compared.
    std::string out(b + 5, 51);
    out.append(b + 66, 1);
    out.append(b + 89, 6);
    out.append(b + 97, 100);
    return out;
}

TEST(NewTable, BuildsRecordAndCellsAsTheIndependentWriter) {
    TOKWset set;
    set.NewDocument();
    const struct {
        const char* golden;
        int rows, cols, preset;
        std::int32_t image;
        bool border;
    } cases[] = {
        {"list_4x3", 4, 3, 11, -1, false},
        {"alternate_rows_2x7", 2, 7, 1, -1, true},
        {"simple_2x2", 2, 2, 0, 5, false},  // an image changes nothing without a block
        {"first_column_image_3x2", 3, 2, 5, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        TNewTableLook look;
        look.ImageIndex = c.image;
        look.Border = c.border;
        auto table = BuildTable(set, c.rows, c.cols, c.preset, look);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->Kind(), tabellaHtml);
        // A new table already knows its hypertext but isn't registered in it yet.
        EXPECT_FALSE(table->Registered());
        EXPECT_EQ(table->Hypertext(), &set);
        const std::string rec = Golden(std::string(c.golden) + ".rec");
        ASSERT_EQ(rec.size(), 158u);
        EXPECT_EQ(BuilderFields(*table), rec);
        const std::string cells = Golden(std::string(c.golden) + ".cells");
        // An empty golden file means that the preset colours no cells, and then the table must
        // have no block at all rather than an empty one.
        if (cells.empty()) {
            EXPECT_FALSE(table->HasMainBlock());
        } else {
            ASSERT_TRUE(table->MainBlock());
            EXPECT_EQ(table->MainBlock()->Bytes(), cells);
            EXPECT_EQ(table->MainBlock()->Position(), std::int64_t(cells.size()));
        }
    }
}

TEST(NewTable, SizeIsClampedToWhatTheRecordHolds) {
    TOKWset set;
    set.NewDocument();
    // 500 x 80 is cut to 200 x 50, and the block follows the cut size at four bytes a cell: 40,000
    // bytes.
    auto big = BuildTable(set, 500, 80, 1, {});
    EXPECT_EQ(big->Rec().Get<rec::table::Rows>(), 200);
    EXPECT_EQ(big->Rec().Get<rec::table::Columns>(), 50);
    EXPECT_EQ(big->MainBlock()->Size(), 200 * 50 * 4);
    // The lower end: no rows become one, and an unknown preset falls back to 0.
    auto none = BuildTable(set, 0, 0, 99, {});
    EXPECT_EQ(none->Rec().Get<rec::table::Rows>(), 1);
    EXPECT_EQ(none->Rec().Get<rec::table::PresetStyle>(), 0);
}

TEST(TableCells, ApplyPatternsOnAFiveColumnTable) {
    TOKWset set;
    set.NewDocument();
    const struct {
        // Patterns 4 to 7 go by every other column or row. From column 2, pattern 4 hits columns
        // 0, 2 and 4, and pattern 6 hits 1 and 3; patterns 5 and 7 do the same with rows.
        int pattern;
        std::vector<std::pair<int, int>> hit;  // on the cell (2, 2) of 4 x 5
    } cases[] = {
        {0, {}},
        {1, {{2, 2}}},
        {2, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {3, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {4, {{2, 0}, {2, 2}, {2, 4}}},
        {5, {{0, 2}, {2, 2}}},
        {6, {{2, 1}, {2, 3}}},
        {7, {{1, 2}, {3, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TableApplyText(c.pattern));
        // Preset 0 leaves the table without a block, so applying a pattern must create one for all
        // 20 cells, with -1 in those not hit. Even pattern 0, which hits nothing, creates it.
        auto table = BuildTable(set, 4, 5, 0, {});  // no block yet
        ApplyCellPattern(*table, c.pattern, 2, 2, 0x123456);
        ASSERT_TRUE(table->MainBlock());
        EXPECT_EQ(table->MainBlock()->Size(), 4 * 5 * 4);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 5; ++col) {
                const bool hit = std::find(c.hit.begin(), c.hit.end(), std::pair{r, col}) != c.hit.end();
                EXPECT_EQ(CellCode(*table, r, col), hit ? 0x123456 : -1) << r << "," << col;
            }
    }
}

TEST(TableCells, ADamagedShortBlockIsExtendedNeverWrittenPast) {
    TOKWset set;
    set.NewDocument();
    auto table = BuildTable(set, 3, 3, 1, {});
    // Five whole codes and half of a sixth.
    table->MainBlock()->Bytes().resize(22);
    ApplyCellPattern(*table, 2, 2, 0, 0x00FF00);
    EXPECT_EQ(table->MainBlock()->Size(), 36);
    EXPECT_EQ(CellCode(*table, 0, 0), 0xFFC0A0);  // kept
    // The two bytes left of this code must not be read as part of a colour, so the cell counts as
    // unset.
    EXPECT_EQ(CellCode(*table, 1, 2), -1);        // the cut code
    for (int c = 0; c < 3; ++c) EXPECT_EQ(CellCode(*table, 2, c), 0x00FF00);
    // Column 7 is outside the table, though 7 x 4 is still inside the block, where cell (2, 1)
    // lies. The column itself has to be checked, not just the offset.
    EXPECT_EQ(CellCode(*table, 0, 7), -1);
}

}  // namespace
}  // namespace tavora
