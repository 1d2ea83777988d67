/*
 * Checks how TMyFont hands its fields to a TFont, to another TMyFont and to a class it does not
 * know.
 */
#include <gtest/gtest.h>

#include "foundation/u3MyFont.h"

using namespace tavora;

TEST(TMyFont, FreshDescriptionGivesDefaultsToAFont) {
    TMyFont f;
    TFont font;
    font.Name = "Arial";
    font.Size = 33;
    font.Style = fsBold;
    font.Color = 0xFF;
    // The font's own values are all overwritten, not merged: size 33 becomes 10.
    f.AssignTo(font);
    EXPECT_EQ(font.Name, "");
    EXPECT_EQ(font.Size, 10);
    EXPECT_EQ(font.Style, 0);
    EXPECT_EQ(font.Color, 0u);
}

TEST(TMyFont, PositionSurvivesOnlyBetweenDescriptions) {
    TMyFont sup;
    sup.Name = "Times New Roman";
    sup.Style = fsItalic | fsUnderline;
    sup.Color = 0x00112233;
    sup.Size = 14;
    sup.Position = 2;

    TMyFont copy;
    // Going through the base reference makes AssignTo find out the real class at run time.
    TPersistent& asPersistent = copy;
    sup.AssignTo(asPersistent);
    EXPECT_EQ(copy, sup);

    TFont font;
    sup.AssignTo(static_cast<TPersistent&>(font));
    TMyFont back;  // callers copy the fields themselves
    back.Name = font.Name;
    back.Size = font.Size;
    back.Style = font.Style;
    back.Color = font.Color;
    EXPECT_EQ(back.Name, sup.Name);
    // TFont carries no position, so the 2 is lost on the way through it.
    EXPECT_EQ(back.Position, 0);
}

TEST(TMyFont, AssigningToAnUnrelatedClassFailsAndChangesNothing) {
    struct Other : TPersistent {
        int value = 7;
        const char* ClassName() const override { return "TOther"; }
    } other;
    TMyFont f;
    f.Size = 99;
    // The target has no font fields; the call throws and leaves its value alone.
    EXPECT_THROW(f.AssignTo(static_cast<TPersistent&>(other)), EConvertError);
    EXPECT_EQ(other.value, 7);
}
