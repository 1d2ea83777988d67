// The spelling marks of a paragraph: runs of marked characters, merged as
// they are marked, read back per character.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/uOKWspellMarks.h"

using namespace tavora;

namespace {

// Each case marks its runs in the listed order, then compares the result with a picture of the
// text, both as a whole and index by index.
TEST(SpellMarks, MarkingMergesRunsAndReadsBackPerCharacter) {
    using Mark = std::pair<std::size_t, std::size_t>;  // start, count
    // In `shown`, '!' is a marked character and a blank an unmarked one. Its length must equal
    // `size`, because the index loop takes its bounds from it.
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<Mark> marks;
        const char* shown;
        std::size_t runs;
    };
    // Runs that only touch must merge too. In "bridging three", {1, 7} covers 1 to 7, touches the
    // runs at 0 and 8 and swallows the one at 4, leaving one run from 0 to 9.
    const Case cases[] = {
        {"checked, nothing marked", 6, {}, "      ", 0},
        {"one word", 8, {{2, 3}}, "  !!!   ", 1},
        {"two apart", 8, {{0, 2}, {5, 2}}, "!!   !! ", 2},
        {"marked out of order", 8, {{5, 2}, {0, 2}}, "!!   !! ", 2},
        {"adjacent after", 8, {{1, 2}, {3, 2}}, " !!!!   ", 1},
        {"adjacent before", 8, {{3, 2}, {1, 2}}, " !!!!   ", 1},
        {"overlapping", 8, {{1, 3}, {2, 4}}, " !!!!!  ", 1},
        {"inside another", 8, {{1, 6}, {3, 1}}, " !!!!!! ", 1},
        {"bridging three", 10, {{0, 1}, {4, 1}, {8, 1}, {1, 7}}, "!!!!!!!!! ", 1},
        {"twice the same", 5, {{1, 2}, {1, 2}}, " !!  ", 1},
        {"beyond the end is dropped", 5, {{3, 10}, {7, 1}}, "   !!", 1},
        {"nothing counted", 5, {{2, 0}}, "     ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpellMarks m;
        m.assign(c.size);
        for (const Mark& k : c.marks) m.mark(k.first, k.second);
        // Empty means that no text was assigned, not that nothing is marked, so this holds for the
        // cases without marks as well.
        EXPECT_FALSE(m.empty());
        EXPECT_EQ(m.size(), c.size);
        EXPECT_EQ(m.ToString(), c.shown);
        EXPECT_EQ(m.Runs().size(), c.runs);
        const std::string shown = c.shown;
        // Goes one past the last character on purpose: that index must read as a blank and have no
        // run.
        for (std::size_t i = 0; i <= shown.size(); ++i) {
            const bool marked = i < shown.size() && shown[i] == '!';
            EXPECT_EQ(m[i], marked ? '!' : ' ') << "at " << i;
            // A walk from i starts at the run holding i, or else the next one.
            const std::size_t from = m.FirstRunAfter(i);
            // Has to stop the test on failure, since the next checks index Runs() with this value.
            ASSERT_LE(from, m.Runs().size());
            // With the check below, this pins the first run ending after i. For runs 0-2 and 5-7,
            // i = 2 gives 1 and i = 7 gives 2.
            EXPECT_TRUE(from == m.Runs().size() || m.Runs()[from].End > i) << "at " << i;
            EXPECT_TRUE(from == 0 || m.Runs()[from - 1].End <= i) << "at " << i;
            const TSpellMarks::TRun* run = m.RunAt(i);
            ASSERT_EQ(run != nullptr, marked) << "at " << i;
            if (run) {
                // The run is the whole word around i, edges included.
                EXPECT_EQ(run->Start,
                          shown.find_last_not_of('!', i) == std::string::npos ? 0 : shown.find_last_not_of('!', i) + 1);
                // End is exclusive. A run reaching the end of the text has no blank after it, so
                // find gives npos and min turns that into the size.
                EXPECT_EQ(run->End, std::min(shown.find(' ', i), shown.size()));
            }
        }
    }
}

TEST(SpellMarks, ClearAndAssignForgetTheMarks) {
    TSpellMarks m;
    EXPECT_TRUE(m.empty());
    m.mark(0, 3);  // nothing checked: nothing to mark
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m[0], ' ');

    m.assign(4);
    m.mark(1, 2);
    EXPECT_EQ(m.ToString(), " !! ");
    // A new assign drops the old marks even when the text grows.
    m.assign(6);
    EXPECT_EQ(m.ToString(), "      ");
    EXPECT_TRUE(m.Runs().empty());
    // Gives clear a run to remove.
    m.mark(0, 1);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.size(), 0u);
    EXPECT_TRUE(m.Runs().empty());
}

}  // namespace
