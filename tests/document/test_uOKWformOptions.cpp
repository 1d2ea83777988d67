// The option block of lists: what an editor of the block and a page read of
// it, and that writing and reading give the same options back.
#include <gtest/gtest.h>

#include "document/uOKWformOptions.h"

namespace tavora {
namespace {

TEST(FormOptions, ReadingStopsAtTheFirstFieldWithoutItsEnd) {
    const struct {
        std::string block;
        std::vector<TOptionRow> rows;  // as an editor shows them
        std::size_t complete;          // whole options
    } cases[] = {
        {"", {}, 0},
        {"no end", {}, 0},
        {"A\na\nX\n", {{"A", "a", "X"}}, 1},
        {"A\na\nX\nB\n", {{"A", "a", "X"}, {"B", "", ""}}, 1},
        {"A\na\nX\nB\nb\nrest", {{"A", "a", "X"}, {"B", "b", ""}}, 1},
        {std::string("\n\n\n\r\n\0\n", 7), {{"", "", ""}, {"\r", std::string(1, '\0'), ""}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(ReadFormOptions(c.block), c.rows);
        EXPECT_EQ(CompleteFormOptions(c.block).size(), c.complete);
    }
}

TEST(FormOptions, WrittenBlocksReadBack) {
    const std::vector<TOptionRow> rows = {{"Apple", "a", "X"}, {"", "", ""}, {"Pear", "", "y"}};
    const std::string block = WriteFormOptions(rows);
    EXPECT_EQ(block, "Apple\na\nX\n\n\n\nPear\n\ny\n");
    EXPECT_EQ(ReadFormOptions(block), rows);
    EXPECT_EQ(CompleteFormOptions(block), rows);
    // A field cannot carry an LF: it ends there.
    EXPECT_EQ(WriteFormOptions({{"two\nlines", "v", ""}}), "two\nv\n\n");
}

}  // namespace
}  // namespace tavora
