/*
 * Checks how paragraph and run formatting resolve against a style object. Setting a value that
 * differs from the style's raises that attribute's Override flag, setting the style's own value
 * lowers it, and a getter without a flag reads the style as it is at that moment. Two tables of
 * setter and getter pairs put the attributes through this cycle; the other tests cover lengths in
 * units, a change of style, copies between paragraphs, runs and plain fonts, and refused classes.
 * Paragraphs and runs refer to the style by pointer, so the fixture owns the styles and outlives
 * the objects made in each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/uOKWParaStyle.h"
#include "foundation/u3Units.h"

using namespace tavora;
namespace st = rec::style;

namespace {

// A style whose attributes all hold different values, so a getter or setter
// wired to the wrong field answers something visibly wrong.
std::unique_ptr<TOKWoggetto> MakeStyle() {
    auto s = std::make_unique<TOKWoggetto>();
    s->SetKind(stileParagrafo);
    TObjectRecord& r = s->Rec();
    r.SetStr<st::Name>("Body");
    r.SetStr<st::FontName>("Arial");
    r.Set<st::Size>(12);
    r.Set<st::Color>(0x112233);
    r.Set<st::StyleBits>(fsBold);
    r.Set<st::LinkSize>(11);
    r.Set<st::LinkColor>(0x445566);
    r.Set<st::LinkStyle>(fsUnderline);
    // These lengths are pixel counts whatever unit a paragraph shows them in: the 40 of SpaceAfter
    // reads as 40/96 once a paragraph is set to inches.
    r.Set<st::LeftIndent>(10);
    r.Set<st::RightIndent>(20);
    r.Set<st::SpaceBefore>(30);
    r.Set<st::SpaceAfter>(40);
    r.Set<st::LineHeight>(50);
    r.Set<st::FirstIndent>(60);
    r.Set<st::Unit>(umPixel);
    r.Set<st::Alignment>(2);
    r.Set<st::Numbering>(6);
    r.Set<st::AttributeP>(7);
    r.Set<st::Position>(1);
    return s;
}

struct ParaStyleTest : ::testing::Test {
    // Read when the fixture is constructed, before SetUp overwrites the global, so TearDown can
    // put the real value back for other tests.
    int savedPpi = ScreenPixelsPerInch;
    std::unique_ptr<TOKWoggetto> style = MakeStyle();
    // Starts with the same values as style, so a test that must tell the two apart by value has to
    // change fields of this one first.
    std::unique_ptr<TOKWoggetto> other = MakeStyle();
    void SetUp() override { ScreenPixelsPerInch = 96; }
    void TearDown() override { ScreenPixelsPerInch = savedPpi; }
};

// Counts the paragraph's own flags only; those of its running font, p.Font, are separate. A count
// of exactly one shows that a setter touched no other attribute.
int CountFlags(const TOKWParaStyle& p) {
    int n = 0;
    for (bool f : p.Override) n += f;
    return n;
}

}  // namespace

TEST_F(ParaStyleTest, EveryParagraphAttributeFollowsTheStyleUntilOverridden) {
    using P = TOKWParaStyle;
    struct Row {
        TParaAttr flag;
        // Values travel as 64-bit integers so that one table can hold colours, sizes, style sets
        // and enums; each lambda casts back to the type its setter takes.
        std::function<void(P&, std::int64_t)> set;
        std::function<std::int64_t(const P&)> get;
        // The two must differ, or setting ownValue would raise no flag.
        std::int64_t styleValue, ownValue;
    };
    // The font name is a string and does not fit these columns, so
    // FontNamesCompareInTheirLetterCase covers it. Some own values are chosen wide or negative,
    // such as 300, 70000 and -15, so that a field too narrow or unsigned would show up.
    const Row rows[] = {
        {paColor, [](P& p, auto v) { p.SetColor(TColor(v)); }, [](const P& p) { return p.GetColor(); }, 0x112233,
         0xABCDEF},
        {paSize, [](P& p, auto v) { p.SetSize(std::int32_t(v)); }, [](const P& p) { return p.GetSize(); }, 12, 300},
        {paStyle, [](P& p, auto v) { p.SetStyle(TFontStyles(v)); }, [](const P& p) { return p.GetStyle(); }, fsBold,
         fsItalic},
        {paPosition, [](P& p, auto v) { p.SetPosition(std::uint8_t(v)); }, [](const P& p) { return p.GetPosition(); },
         1, 2},
        {paAttributeP, [](P& p, auto v) { p.SetAttributeP(std::uint8_t(v)); },
         [](const P& p) { return p.GetAttributeP(); }, 7, 8},
        {paAlignment, [](P& p, auto v) { p.SetAlignment(std::uint8_t(v)); },
         [](const P& p) { return p.GetAlignment(); }, 2, 3},
        {paNumbering, [](P& p, auto v) { p.SetNumbering(std::uint8_t(v)); },
         [](const P& p) { return p.GetNumbering(); }, 6, 10},
        {paUnit, [](P& p, auto v) { p.SetUnit(TUnitOfMeasure(v)); }, [](const P& p) { return p.GetUnit(); }, umPixel,
         umInches},
        {paLineHeight, [](P& p, auto v) { p.SetLineHeightPx(std::int32_t(v)); },
         [](const P& p) { return p.GetLineHeightPx(); }, 50, 51},
        {paFirstIndent, [](P& p, auto v) { p.SetFirstIndentPx(std::int32_t(v)); },
         [](const P& p) { return p.GetFirstIndentPx(); }, 60, -15},
        {paLeftIndent, [](P& p, auto v) { p.SetLeftIndentPx(std::int32_t(v)); },
         [](const P& p) { return p.GetLeftIndentPx(); }, 10, 70000},
        {paRightIndent, [](P& p, auto v) { p.SetRightIndentPx(std::int32_t(v)); },
         [](const P& p) { return p.GetRightIndentPx(); }, 20, 21},
        {paSpaceBefore, [](P& p, auto v) { p.SetSpaceBeforePx(std::int32_t(v)); },
         [](const P& p) { return p.GetSpaceBeforePx(); }, 30, 31},
        {paSpaceAfter, [](P& p, auto v) { p.SetSpaceAfterPx(std::int32_t(v)); },
         [](const P& p) { return p.GetSpaceAfterPx(); }, 40, 41},
        {paLinkStyle, [](P& p, auto v) { p.SetLinkStyle(TFontStyles(v)); }, [](const P& p) { return p.GetLinkStyle(); },
         fsUnderline, fsStrikeOut},
        {paLinkColor, [](P& p, auto v) { p.SetLinkColor(TColor(v)); }, [](const P& p) { return p.GetLinkColor(); },
         0x445566, 0x0000FF},
        {paLinkSize, [](P& p, auto v) { p.SetLinkSize(std::int32_t(v)); }, [](const P& p) { return p.GetLinkSize(); },
         11, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.flag));
        // A new paragraph for each row, so flags from an earlier row cannot hide in the count.
        TOKWParaStyle p;
        p.SetStyleObject(style.get());
        EXPECT_EQ(row.get(p), row.styleValue);
        row.set(p, row.ownValue);
        EXPECT_TRUE(p.Override[row.flag]);
        EXPECT_EQ(CountFlags(p), 1);
        EXPECT_EQ(row.get(p), row.ownValue);
        // Going back to the style's value removes the override instead of storing an equal copy.
        // For the colour row: 0xABCDEF raises the flag, then 0x112233 lowers it again.
        row.set(p, row.styleValue);
        EXPECT_EQ(CountFlags(p), 0);
        EXPECT_EQ(row.get(p), row.styleValue);
    }
}

TEST_F(ParaStyleTest, SizeEqualToTheStyleFollowsLaterStyleChanges) {
    TOKWParaStyle p;
    p.SetStyleObject(style.get());
    p.SetSize(14);
    EXPECT_TRUE(p.Override[paSize]);
    EXPECT_EQ(p.GetSize(), 14);
    p.SetSize(12);
    EXPECT_FALSE(p.Override[paSize]);
    // Had SetSize(12) kept its flag, the paragraph would still answer 12 here and miss the style's
    // new 16.
    style->Rec().Set<st::Size>(16);
    EXPECT_EQ(p.GetSize(), 16);
}

TEST_F(ParaStyleTest, FontNamesCompareInTheirLetterCase) {
    TOKWParaStyle p;
    TOKWFontStyle run;
    p.SetStyleObject(style.get());
    // A run takes its style by plain assignment, while a paragraph goes through SetStyleObject,
    // which also hands the style to its running font.
    run.StyleObj = style.get();
    EXPECT_EQ(p.GetName(), "Arial");
    // Differs from the style's "Arial" in case alone, which is enough to count as an override.
    p.SetName("arial");
    run.SetName("ARIAL");
    EXPECT_TRUE(p.Override[paName]);
    EXPECT_TRUE(run.Override[faName]);
    EXPECT_EQ(p.GetName(), "arial");
    EXPECT_EQ(run.GetName(), "ARIAL");
    p.SetName("Arial");
    run.SetName("Arial");
    EXPECT_FALSE(p.Override[paName]);
    EXPECT_FALSE(run.Override[faName]);
}

TEST_F(ParaStyleTest, EveryRunAttributeFollowsTheStyleUntilOverridden) {
    using F = TOKWFontStyle;
    struct Row {
        TFontAttr flag;
        std::function<void(F&, std::int64_t)> set;
        std::function<std::int64_t(const F&)> get;
        std::int64_t styleValue, ownValue;
    };
    // The own position is 0, which must count as a real value and not as unset. The own style
    // contains the style's bold bit, so the sets have to be compared whole.
    const Row rows[] = {
        {faColor, [](F& f, auto v) { f.SetColor(TColor(v)); }, [](const F& f) { return f.GetColor(); }, 0x112233,
         0xABCDEF},
        {faSize, [](F& f, auto v) { f.SetSize(std::int32_t(v)); }, [](const F& f) { return f.GetSize(); }, 12, 9},
        {faStyle, [](F& f, auto v) { f.SetStyle(TFontStyles(v)); }, [](const F& f) { return f.GetStyle(); }, fsBold,
         fsBold | fsItalic},
        {faPosition, [](F& f, auto v) { f.SetPosition(std::uint8_t(v)); }, [](const F& f) { return f.GetPosition(); },
         1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.flag));
        TOKWFontStyle run;
        run.StyleObj = style.get();
        EXPECT_EQ(row.get(run), row.styleValue);
        row.set(run, row.ownValue);
        // Comparing the whole array checks that this flag is up and that the others, the name's
        // included, are down.
        std::array<bool, FontAttrCount> only{};
        only[row.flag] = true;
        EXPECT_EQ(run.Override, only);
        EXPECT_EQ(row.get(run), row.ownValue);
        row.set(run, row.styleValue);
        EXPECT_FALSE(run.Override[row.flag]);
        EXPECT_EQ(row.get(run), row.styleValue);
    }
}

TEST_F(ParaStyleTest, LengthsInTheUnitGoToTheNearestPixel) {
    using P = TOKWParaStyle;
    struct Row {
        // Takes a length in the paragraph's current unit, while px below reads the stored whole
        // pixels.
        std::function<void(P&, float)> set;
        std::function<float(const P&)> get;
        std::function<std::int32_t(const P&)> px;
        float value;
        std::int32_t pixels;  // 1 cm = 37.795 px at 96 ppi
    };
    // Nearest means nearest for negative lengths too: -1 cm is -37.8 px and becomes -38, 0.1 cm is
    // 3.78 px and becomes 4, and 3 cm is 113.39 px and becomes 113. None of the results equals the
    // style's own length, so each one raises its flag.
    const Row rows[] = {
        {&P::SetLeftIndent, &P::GetLeftIndent, &P::GetLeftIndentPx, 1.0f, 38},
        {&P::SetRightIndent, &P::GetRightIndent, &P::GetRightIndentPx, 0.5f, 19},
        {&P::SetFirstIndent, &P::GetFirstIndent, &P::GetFirstIndentPx, -1.0f, -38},
        {&P::SetSpaceBefore, &P::GetSpaceBefore, &P::GetSpaceBeforePx, 2.0f, 76},
        {&P::SetSpaceAfter, &P::GetSpaceAfter, &P::GetSpaceAfterPx, 0.1f, 4},
        {&P::SetLineHeight, &P::GetLineHeight, &P::GetLineHeightPx, 3.0f, 113},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        TOKWParaStyle p;
        p.SetStyleObject(style.get());
        // Must come before the length, which is converted with the unit in force at that moment.
        // Under the style's pixel unit, 1.0 would mean one pixel.
        p.SetUnit(umCentimetres);
        row.set(p, row.value);
        EXPECT_EQ(row.px(p), row.pixels);
        // The getter converts the rounded pixels back, not the number that was set: 1 cm is kept
        // as 38 px and reads as about 1.005 cm.
        EXPECT_FLOAT_EQ(row.get(p), ConvertUnit(umPixel, umCentimetres, float(row.pixels)));
        EXPECT_EQ(CountFlags(p), 2);  // the unit and this length
    }
    // Lengths the style holds are shown in the paragraph's unit too.
    TOKWParaStyle p;
    p.SetStyleObject(style.get());
    p.SetUnit(umInches);
    EXPECT_FLOAT_EQ(p.GetSpaceAfter(), 40.0f / 96);
}

TEST_F(ParaStyleTest, AnotherStyleKeepsOverridesUntilTheyAreCleared) {
    // Only the colour and the left indent are made different, as these are the two attributes read
    // again after the overrides are cleared.
    other->Rec().Set<st::Color>(0x00FF00);
    other->Rec().Set<st::LeftIndent>(99);
    TOKWParaStyle p;
    p.SetStyleObject(style.get());
    p.SetColor(0x0000FF);
    p.SetLeftIndentPx(5);
    // The running font is a run style with flags of its own, so this override is independent of
    // the paragraph's colour set above.
    p.Font.SetColor(0xFF0000);

    p.SetStyleObject(other.get());
    // Changing the paragraph's style moves the running font to it as well, while the overrides of
    // both stay.
    EXPECT_EQ(p.Font.StyleObj, other.get());
    EXPECT_EQ(p.GetColor(), 0x0000FFu);
    EXPECT_EQ(p.GetLeftIndentPx(), 5);
    EXPECT_EQ(p.Font.GetColor(), 0xFF0000u);

    p.ClearOverrides();
    EXPECT_EQ(CountFlags(p), 0);
    EXPECT_EQ(p.GetColor(), 0x00FF00u);
    EXPECT_EQ(p.GetLeftIndentPx(), 99);
    EXPECT_EQ(p.Font.GetColor(), 0xFF0000u);  // the running font keeps its own
}

TEST_F(ParaStyleTest, RunFromAWindowSystemFontKeepsItsPosition) {
    TOKWFontStyle run;
    run.StyleObj = style.get();
    // Set before Assign and different from the style's 1, so a position that was reset or taken
    // from the style would be noticed.
    run.SetPosition(2);
    TFont font;
    font.Name = "Times New Roman";
    font.Size = 12;  // the style's: no override
    font.Style = fsItalic;
    font.Color = 0x0000FF;
    run.Assign(font);
    EXPECT_EQ(run.GetPosition(), 2);
    EXPECT_EQ(run.GetName(), "Times New Roman");
    EXPECT_EQ(run.GetStyle(), fsItalic);
    EXPECT_EQ(run.GetColor(), 0x0000FFu);
    EXPECT_EQ(run.GetSize(), 12);
    // Assign compares each value with the style as the setters do, so the equal size 12 leaves no
    // flag and keeps following the style.
    EXPECT_FALSE(run.Override[faSize]);

    TMyFont my;
    // A TMyFont has a position, so assigning one replaces the run's 2, even with 0.
    my.Position = 0;
    run.Assign(my);
    EXPECT_EQ(run.GetPosition(), 0);
}

TEST_F(ParaStyleTest, ParagraphAssignCopiesEveryAttribute) {
    TOKWParaStyle src;
    src.SetStyleObject(style.get());
    src.SetColor(0x0000FF);
    src.SetName("Verdana");
    src.SetStyle(fsBold | fsUnderline);
    src.SetPosition(2);
    src.SetAlignment(3);
    src.SetAttributeP(1);
    src.SetNumbering(10);
    src.SetUnit(umCentimetres);
    src.SetFirstIndentPx(-37);
    src.SetLeftIndentPx(38);
    src.SetRightIndentPx(101);
    src.SetSpaceBeforePx(7);
    // Zero is an override like any other here; it must not fall back to the style's 50.
    src.SetLineHeightPx(0);
    src.SetLinkColor(0x00FF00);
    src.SetLinkSize(-1);
    // Size, space after and link style follow the style.

    TOKWParaStyle dst;
    dst.SetStyleObject(other.get());
    // The source has no override for size or space after. Assign must drop these two, so that 40
    // and 3 give way to the style's 12 and 40.
    dst.SetSize(40);
    dst.SetSpaceAfterPx(3);
    dst.Assign(src);

    // Both styles hold equal values, so only the pointer shows that the target left its old style.
    EXPECT_EQ(dst.StyleObj, style.get());
    EXPECT_EQ(dst.Font.StyleObj, style.get());
    // The flags are copied along with the values, so an attribute that followed the style in the
    // source still follows it in the copy.
    EXPECT_EQ(dst.Override, src.Override);
    EXPECT_EQ(dst.GetColor(), src.GetColor());
    EXPECT_EQ(dst.GetName(), "Verdana");
    EXPECT_EQ(dst.GetSize(), 12);
    EXPECT_EQ(dst.GetStyle(), fsBold | fsUnderline);
    EXPECT_EQ(dst.GetPosition(), 2);
    EXPECT_EQ(dst.GetAlignment(), 3);
    EXPECT_EQ(dst.GetAttributeP(), 1);
    EXPECT_EQ(dst.GetNumbering(), 10);
    EXPECT_EQ(dst.GetUnit(), umCentimetres);
    EXPECT_EQ(dst.GetFirstIndentPx(), -37);
    EXPECT_EQ(dst.GetLeftIndentPx(), 38);
    EXPECT_EQ(dst.GetRightIndentPx(), 101);
    EXPECT_EQ(dst.GetSpaceBeforePx(), 7);
    EXPECT_EQ(dst.GetSpaceAfterPx(), 40);
    EXPECT_EQ(dst.GetLineHeightPx(), 0);
    EXPECT_EQ(dst.GetLinkColor(), 0x00FF00u);
    EXPECT_EQ(dst.GetLinkSize(), -1);
    EXPECT_EQ(dst.GetLinkStyle(), fsUnderline);
    // The running font becomes the paragraph's own font.
    EXPECT_EQ(dst.Font.GetName(), "Verdana");
    EXPECT_EQ(dst.Font.GetColor(), 0x0000FFu);
    EXPECT_EQ(dst.Font.GetPosition(), 2);
}

TEST_F(ParaStyleTest, AssignToFontsTakesTheEffectiveValues) {
    TOKWParaStyle p;
    p.SetStyleObject(style.get());
    p.SetColor(0x0000FF);
    TMyFont my;
    // Writes resolved values: the colour is the paragraph's own, and the rest comes from the
    // style.
    p.AssignTo(my);
    EXPECT_EQ(my.Name, "Arial");
    EXPECT_EQ(my.Style, fsBold);
    EXPECT_EQ(my.Color, 0x0000FFu);
    EXPECT_EQ(my.Size, 12);
    EXPECT_EQ(my.Position, 1);

    TOKWFontStyle run;
    // A run can be assigned from a paragraph and takes over its style pointer along with the font
    // values.
    run.Assign(p);
    EXPECT_EQ(run.StyleObj, style.get());
    // Differs from the paragraph's 1, so the last check proves that AssignTo reads the run's own
    // position.
    run.SetPosition(2);
    TFont font;
    run.AssignTo(font);
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 12);
    EXPECT_EQ(font.Style, fsBold);
    EXPECT_EQ(font.Color, 0x0000FFu);
    TMyFont fromRun;
    run.AssignTo(fromRun);
    EXPECT_EQ(fromRun.Position, 2);
}

TEST_F(ParaStyleTest, UnrelatedClassesAreRefused) {
    // The least a TPersistent needs here, and neither a font nor a formatting class.
    struct Unrelated : TPersistent {
        const char* ClassName() const override { return "TUnrelated"; }
    } unrelated;
    TOKWParaStyle p;
    TOKWFontStyle run;
    // Refusal is tested in both directions, copying out to an unknown class and copying in from
    // one.
    EXPECT_THROW(p.AssignTo(unrelated), EConvertError);
    EXPECT_THROW(run.AssignTo(unrelated), EConvertError);
    EXPECT_THROW(p.Assign(unrelated), EConvertError);
    // A style object is no source for Assign either; a run is tied to it through StyleObj.
    EXPECT_THROW(run.Assign(*style), EConvertError);
}

// Uses no fixture, so the pixels per inch are whatever the process has. That does not matter,
// since the unit stays at pixels.
TEST(ParaStyleWithoutStyle, KeepsWhatIsSet) {
    TOKWParaStyle p;
    EXPECT_EQ(p.GetSize(), 10);
    EXPECT_EQ(p.GetLinkSize(), -1);
    EXPECT_EQ(p.GetUnit(), umPixel);
    // Equals the default, yet raises the flag: without a style there is nothing to compare with,
    // so whatever is set counts as an override.
    p.SetSize(10);
    p.SetName("");
    EXPECT_TRUE(p.Override[paSize]);
    EXPECT_TRUE(p.Override[paName]);
    EXPECT_EQ(p.GetSize(), 10);
    // In the default pixel unit the number is taken over as it is, so 12.0 is stored as 12.
    p.SetLeftIndent(12.0f);
    EXPECT_EQ(p.GetLeftIndentPx(), 12);
}
