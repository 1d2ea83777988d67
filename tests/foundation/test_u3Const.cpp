/*
 * Pins ordinals, sizes and table entries that matter by number or exact spelling, so that
 * reordering a kind or tidying a table fails here.
 */
#include <gtest/gtest.h>

#include "foundation/u3Const.h"

using namespace tavora;

// Kind ordinals are stored in document files and object ids.
TEST(ObjectKinds, OrdinalsAreTheStoredOnes) {
    EXPECT_EQ(testoHtml, 0);
    EXPECT_EQ(keyword, 4);
    EXPECT_EQ(tabellaHtml, 8);
    EXPECT_EQ(dbloc, 13);
    EXPECT_EQ(immagineNew, 16);
    EXPECT_EQ(multiMedia, 24);
    EXPECT_EQ(none, 25);
    EXPECT_EQ(testoHtmlRtf, 26);
    EXPECT_EQ(KindCount, 27);
    // The size is fixed at one byte as well as the values.
    EXPECT_EQ(sizeof(TOggettiHel), 1u);
    EXPECT_TRUE(KindHoldsObjects(multiMedia));
    for (auto k : {spazio4, spazio5, none, testoHtmlRtf}) EXPECT_FALSE(KindHoldsObjects(k)) << int(k);
}

TEST(SharedTables, EntriesThatCarryMeaningInTheirSpelling) {
    // The trailing blank belongs to the entry; trimming the names would break this.
    for (auto name : LinkTargetNames) EXPECT_EQ(name.back(), ' ') << name;
    // Only codes 1 and 2 name a method; the other codes tested give an empty text.
    for (int code : {0, 3, 4, 5}) EXPECT_EQ(FormMethodNames[code], "");
    EXPECT_EQ(FormMethodNames[1], "GET");
    EXPECT_EQ(FormMethodNames[2], "POST");
    for (auto n : ObjectAlignNames) EXPECT_LE(n.size(), AlignNameCapacity);
    for (auto n : VerticalAlignNames) EXPECT_LE(n.size(), AlignNameCapacity);
    for (auto n : MediaExtensions) EXPECT_LE(n.size(), MediaExtensionCapacity);
    EXPECT_EQ(CssUnitNames[umPixel], "px");
    EXPECT_EQ(ImageReferenceTexts[16], "in local DB object");
    EXPECT_EQ(LinkActionTexts[6], " ");
}
