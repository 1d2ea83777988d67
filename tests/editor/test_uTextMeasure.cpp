// The Qt measurer against Qt's own extents, and the fixed-width stand-in.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

#include "editor/uTextMeasure.h"
#include "foundation/CodePage.h"
#include "tests/editor/EditorTestKit.h"

using namespace tavora;

namespace {

// Fields not set here, CodePage among them, keep the TFontKey defaults. The western case further
// down relies on that default reading 0xC6 as Latin AE.
TFontKey Key(TFontStyles style = 0, int size = 12) {
    TFontKey k;
    k.Name = "DejaVu Sans";
    k.Size = size;
    k.Style = style;
    return k;
}

TEST(QtMeasurer, PairAdvanceIsThePairExtentMinusThePrevious) {
    testkit::EnsureGuiApp();
    TQtTextMeasurer m;
    const TFontId id = m.FontId(Key());
    QFontMetricsF fm(ToQFont(Key()));
    for (const char* pair : {"AV", "To", "ab", "W.", "\xe9t"}) {
        // Going through unsigned char keeps 0xE9 at 233; where plain char is signed it would turn
        // negative before reaching Advance.
        const unsigned char a = static_cast<unsigned char>(pair[0]), b = static_cast<unsigned char>(pair[1]);
        const int single = int(std::lround(fm.horizontalAdvance(ToUnicode(std::string(1, pair[0])))));
        // Both extents are rounded before subtracting, so a pair's advances add up to its rounded
        // width. With extents 8.4 and 16.6 the second advance is 17 - 8 = 9, while rounding the
        // difference 8.2 would give 8.
        const int both = int(std::lround(fm.horizontalAdvance(ToUnicode(pair))));
        EXPECT_EQ(m.Advance(id, NoPreviousChar, a), single) << pair;
        EXPECT_EQ(m.Advance(id, a, b), both - single) << pair;
        EXPECT_EQ(m.Advance(id, a, b), both - single) << "cached answer is the same";
    }
    EXPECT_EQ(m.TextWidth(id, "Hello"), int(std::lround(fm.horizontalAdvance(QStringLiteral("Hello")))));
}

TEST(QtMeasurer, OneIdPerFontAndMetricsFollowTheFont) {
    testkit::EnsureGuiApp();
    TQtTextMeasurer m;
    const TFontId plain = m.FontId(Key());
    EXPECT_EQ(m.FontId(Key()), plain);
    const TFontId bold = m.FontId(Key(fsBold));
    EXPECT_NE(bold, plain);
    EXPECT_EQ(m.KeyOf(bold).Style, fsBold);
    EXPECT_GT(m.TextWidth(bold, "MMMM"), m.TextWidth(plain, "MMMM"));
    const TFontMetrics small = m.Metrics(plain);
    const TFontMetrics big = m.Metrics(m.FontId(Key(0, 24)));
    EXPECT_GT(small.Ascent, 0);
    EXPECT_GT(small.Height, small.Ascent);
    // Twice the size should give about twice the height; asking only for more than one and a half
    // times leaves room for rounding in the font's metrics.
    EXPECT_GT(big.Height, small.Height * 3 / 2);
}

TEST(QtMeasurer, BytesAreReadInTheFontsCodePage) {
    testkit::EnsureGuiApp();
    TQtTextMeasurer m;
    TFontKey western = Key(), cyrillic = Key();
    cyrillic.CodePage = 1251;
    // 0xC6 is a Latin AE in 1252 and a Cyrillic Zhe in 1251.
    QFontMetricsF fm(ToQFont(western));
    EXPECT_EQ(m.Advance(m.FontId(western), NoPreviousChar, 0xC6),
              int(std::lround(fm.horizontalAdvance(QString(QChar(0x00C6))))));
    EXPECT_EQ(m.Advance(m.FontId(cyrillic), NoPreviousChar, 0xC6),
              int(std::lround(fm.horizontalAdvance(QString(QChar(0x0416))))));
}

TEST(FixedMeasurer, WidthsFollowSizeStyleAndOverrides) {
    TFixedTextMeasurer m;
    const TFontId a = m.FontId(Key(0, 10));
    const TFontId b = m.FontId(Key(fsBold, 10));
    // At size 10 a plain character is 10 wide whatever precedes it, and bold adds 1.
    EXPECT_EQ(m.Advance(a, 'x', 'y'), 10);
    EXPECT_EQ(m.Advance(b, NoPreviousChar, 'y'), 11);
    EXPECT_EQ(m.Metrics(a).Height, 20);
    EXPECT_EQ(m.Metrics(a).Ascent, 16);
    // The override reaches a font id handed out earlier: 10 + 40 + 10 = 60.
    m.SetCharWidth('W', 40);
    EXPECT_EQ(m.TextWidth(a, "aWb"), 60);
}

}  // namespace
