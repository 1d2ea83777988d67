// The compact character records: every record reads back as written
// whatever the widths its fields needed, through inserts, erases and
// copies; and a long line of text costs a few bytes per character.
#include <gtest/gtest.h>

#include <limits>

#include "editor/uOKWcharRecs.h"

using namespace tavora;

namespace {

TCharRec Rec(std::int32_t width, std::int32_t extra = 0, std::int32_t height = 16, std::int32_t ascent = 12,
             std::int32_t run = -1, std::int32_t obj = -1, std::int32_t link = -1) {
    return TCharRec{width, width + extra, height, ascent, run, obj, link};
}

TEST(CharRecs, EveryValueReadsBackAsWrittenWhenTheStorageWidens) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // Each case is written between records that fit in a byte, so the ones
    // before and after must survive the widening it causes.
    const TCharRec cases[] = {
        Rec(0),
        Rec(127),
        Rec(128),
        Rec(-128),
        Rec(-129),
        Rec(32767),
        Rec(32768),
        Rec(-32769),
        Rec(hi),
        Rec(lo),
        Rec(7, 300),
        Rec(7, -5),
        Rec(7, 0, 40000, -3),
        Rec(5, 0, 16, 12, 70000),
        Rec(5, 0, 16, 12, -1, 3),
        Rec(5, 0, 16, 12, -1, -1, 0x6F000002),
    };
    for (const TCharRec& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.Width << " draw " << c.DrawWidth << " height " << c.Height
                                          << " run " << c.RunIndex << " link " << c.LinkId);
        TCharRecs recs;
        recs.push_back(Rec(9));
        recs.push_back(Rec(10));
        recs.insert(1, c);  // in the middle
        recs.push_back(c);  // and at the end
        ASSERT_EQ(recs.size(), 4u);
        EXPECT_EQ(recs[0], Rec(9));
        EXPECT_EQ(recs[1], c);
        EXPECT_EQ(recs[2], Rec(10));
        EXPECT_EQ(recs[3], c);
        recs.Set(0, c);
        EXPECT_EQ(recs[0], c);
        EXPECT_EQ(recs.DrawWidthAt(0), c.DrawWidth);
        EXPECT_EQ(recs.RunIndexAt(0), c.RunIndex);
        EXPECT_EQ(recs.LinkIdAt(0), c.LinkId);
        recs.erase(0, 2);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[0], Rec(10));
        EXPECT_EQ(recs[1], c);
    }
}

TEST(CharRecs, FieldSettersCopiesAndEditsKeepTheOtherFields) {
    TCharRecs recs;
    for (int i = 0; i < 10; ++i) recs.push_back(Rec(i, 0, 16, 12, -1, -1, i < 5 ? 4 : -1));
    recs.SetRunIndex(3, 2);
    recs.SetLinkId(7, 9);
    recs.SetDrawWidth(8, 20);
    EXPECT_EQ(recs[3], Rec(3, 0, 16, 12, 2, -1, 4));
    EXPECT_EQ(recs[7], Rec(7, 0, 16, 12, -1, -1, 9));
    EXPECT_EQ(recs[8], Rec(8, 12));
    EXPECT_EQ(recs[4], Rec(4, 0, 16, 12, -1, -1, 4));

    TCharRecs copy = recs;
    EXPECT_TRUE(copy == recs);
    copy.SetLinkId(0, -1);
    EXPECT_FALSE(copy == recs);

    // A part of itself, as a paragraph split takes its tail.
    copy = recs;
    copy.assign(copy, 6, 10);
    ASSERT_EQ(copy.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(copy[i], recs[6 + i]) << i;

    copy.insert(2, std::vector<TCharRec>{Rec(200), Rec(1, 0, 30, 25)});
    EXPECT_EQ(copy[1], recs[7]);
    EXPECT_EQ(copy[2], Rec(200));
    EXPECT_EQ(copy[3], Rec(1, 0, 30, 25));
    EXPECT_EQ(copy[4], recs[8]);
    copy.insert(0, 3, Rec(-2));
    EXPECT_EQ(copy.size(), 9u);
    EXPECT_EQ(copy[2], Rec(-2));
    EXPECT_EQ(copy[3], recs[6]);
    copy.resize(2);
    EXPECT_EQ(copy.size(), 2u);
    copy.resize(4, Rec(1));
    EXPECT_EQ(copy[3], Rec(1));
    copy.assign(2, Rec(5));
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.back(), Rec(5));
}

}  // namespace
