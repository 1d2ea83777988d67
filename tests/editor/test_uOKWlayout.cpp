// Paragraph layout with a fixed-width font (10 px a character, lines 20 px,
// ascent 16) and the box's re-layout, bounds and scroll ranges. Line dumps are
// the golden form: first character, count, used width, height, top, ascent,
// start x and alignment offset of each line.
#include <gtest/gtest.h>

#include <functional>

#include "tests/editor/EditorTestKit.h"

using namespace tavora;
using namespace tavora::testkit;

namespace {

// One row of the table. The build step fills the kit before the layout runs, and the dump is
// compared as one whole string, so a change in any printed field of any line fails the case.
struct LayoutCase {
    const char* name;
    int width;
    std::function<void(BoxKit&)> build;
    const char* dump;
    int contentWidth;  // -1: not checked
};

// googletest finds this overload by argument type and prints the case name on failure; without it
// the message would show the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, LinesMatchTheGoldenDump) {
    const LayoutCase& c = GetParam();
    BoxKit kit(c.width);
    // 'W' gets 150 px so that a single character can be wider than a 100 px page. It is set before
    // the build and the layout, so both work with the final width.
    kit.fixed.SetCharWidth('W', 150);
    c.build(kit);
    kit.Layout();
    EXPECT_EQ(DumpLines(*kit.box), c.dump);
    // The content width is the widest line when text overflows the page, otherwise the page width:
    // 170 for a 17-character word on a 100 px page, but 70 for lines of 60 and 50 px on a 70 px
    // page.
    if (c.contentWidth >= 0) {
        EXPECT_EQ(kit.box->ContentWidth, c.contentWidth);
    }
}

// Hands back the same paragraph so that it can wrap a call to Add. The cases below use 1 for
// right, 2 for centre and 3 for justified.
TOKWparag& WithAlign(TOKWparag& p, std::uint8_t a) {
    p.Style.SetAlignment(a);
    return p;
}

// Paragraph tops start at 8 and bottoms are inclusive: one 20 px line gives 8 + 20 - 1 = 27, two
// give 47. Breaking at 70 px: "ab cd " takes 60, the next character would reach 70 and leave
// nothing, so the first line has six characters. Centring "abc" in 35 px leaves 5, and 5 / 2
// rounds down to 2; right alignment takes the full 5. When the text is wider than the page the
// remainder would be negative, and the offset stays 0.
const LayoutCase kCases[] = {
    {"EmptyParagraphHasOneLineOfTheFontHeight", 100, [](BoxKit& k) { k.Add(); },
     "P0 top=8 bottom=27\n"
     "  L first=0 count=0 used=0 height=20 top=0 ascent=16 x=0 align=0\n",
     100},
    {"OverflowingWordStaysOnItsLineAndWidensTheContent", 100, [](BoxKit& k) { k.Add("abcdefghijklmnop qr"); },
     "P0 top=8 bottom=47\n"
     "  L first=0 count=17 used=170 height=20 top=0 ascent=16 x=0 align=0\n"
     "  L first=17 count=2 used=20 height=20 top=20 ascent=16 x=0 align=0\n",
     170},
    {"LoneWideCharacterTakesItsOwnLine", 100, [](BoxKit& k) { k.Add("Wab"); },
     "P0 top=8 bottom=47\n"
     "  L first=0 count=1 used=150 height=20 top=0 ascent=16 x=0 align=0\n"
     "  L first=1 count=2 used=20 height=20 top=20 ascent=16 x=0 align=0\n",
     150},
    {"WordsBreakAfterTheLastBlankThatFits", 70, [](BoxKit& k) { k.Add("ab cd ef gh"); },
     // A character fits only while some width remains after it.
     "P0 top=8 bottom=47\n"
     "  L first=0 count=6 used=60 height=20 top=0 ascent=16 x=0 align=0\n"
     "  L first=6 count=5 used=50 height=20 top=20 ascent=16 x=0 align=0\n",
     70},
    {"JustifyFillsEveryLineButTheLast", 127, [](BoxKit& k) { WithAlign(k.Add("ab cd ef gh ijk"), 3); },
     "P0 top=8 bottom=47\n"
     "  L first=0 count=12 used=127 height=20 top=0 ascent=16 x=0 align=0\n"
     "  L first=12 count=3 used=30 height=20 top=20 ascent=16 x=0 align=0\n",
     -1},
    {"JustifyLeavesALineWithoutBlanksAlone", 100, [](BoxKit& k) { WithAlign(k.Add("abcdefghijklmno xy"), 3); },
     "P0 top=8 bottom=47\n"
     "  L first=0 count=16 used=160 height=20 top=0 ascent=16 x=0 align=0\n"
     "  L first=16 count=2 used=20 height=20 top=20 ascent=16 x=0 align=0\n",
     160},
    {"CentreWithFiveRemainingPixelsOffsetsTwo", 35, [](BoxKit& k) { WithAlign(k.Add("abc"), 2); },
     "P0 top=8 bottom=27\n"
     "  L first=0 count=3 used=30 height=20 top=0 ascent=16 x=0 align=2\n",
     -1},
    {"RightAlignmentOffsetsByTheRemainder", 35, [](BoxKit& k) { WithAlign(k.Add("abc"), 1); },
     "P0 top=8 bottom=27\n"
     "  L first=0 count=3 used=30 height=20 top=0 ascent=16 x=0 align=5\n",
     -1},
    {"CentredOverflowNeverOffsetsNegative", 25, [](BoxKit& k) { WithAlign(k.Add("abc"), 2); },
     "P0 top=8 bottom=27\n"
     "  L first=0 count=3 used=30 height=20 top=0 ascent=16 x=0 align=0\n",
     30},
    {"RightAlignedOverflowNeverOffsetsNegative", 25, [](BoxKit& k) { WithAlign(k.Add("abc"), 1); },
     "P0 top=8 bottom=27\n"
     "  L first=0 count=3 used=30 height=20 top=0 ascent=16 x=0 align=0\n",
     30},
    {"FixedLineHeightReplacesTheMeasuredOne", 50,
     [](BoxKit& k) {
         // At 50 px "abc " takes 40 and the "d" would use up the rest, so there are two lines.
         // Each is 30 px high, which gives a bottom of 8 + 60 - 1 = 67, while the ascent stays at
         // the measured 16.
         TOKWparag& p = k.Add("abc def");
         p.Style.SetLineHeightPx(30);
     },
     "P0 top=8 bottom=67\n"
     "  L first=0 count=4 used=40 height=30 top=0 ascent=16 x=0 align=0\n"
     "  L first=4 count=3 used=30 height=30 top=30 ascent=16 x=0 align=0\n",
     -1},
    {"IndentsAndSpacesPlaceLinesAndParagraphs", 100,
     [](BoxKit& k) {
         // The indents leave 100 - 20 - 10 = 70 px, and the first line loses another 30. Its 40 px
         // hold "ab " only, starting at x = 20 + 30 = 50; the second line has the full 70 px and
         // takes "cd ef". The height is 4 + 2 * 20 + 6 = 50, so the bottom is 49 and the next
         // paragraph starts at 50.
         TOKWparag& p = k.Add("ab cd ef");
         p.Style.SetLeftIndentPx(20);
         p.Style.SetRightIndentPx(10);
         p.Style.SetFirstIndentPx(30);
         p.Style.SetSpaceBeforePx(4);
         p.Style.SetSpaceAfterPx(6);
         k.Add("x");
     },
     // A space before makes the first top 0; the next paragraph starts right below the space after.
     "P0 top=0 bottom=49\n"
     "  L first=0 count=3 used=30 height=20 top=0 ascent=16 x=50 align=0\n"
     "  L first=3 count=5 used=50 height=20 top=20 ascent=16 x=20 align=0\n"
     "P1 top=50 bottom=69\n"
     "  L first=0 count=1 used=10 height=20 top=0 ascent=16 x=0 align=0\n",
     -1},
    {"HangingIndentOfANumberedParagraphCountsAsZero", 60,
     [](BoxKit& k) {
         // Both lines start at x = 20 and have 60 - 20 = 40 px, so the text wraps after "ab ". If
         // the -20 were applied, the first line would start at 0 with 60 px, and the 50 px of text
         // would fit on one line.
         TOKWparag& p = k.Add("ab cd");
         p.Style.SetNumbering(6);
         p.Style.SetLeftIndentPx(20);
         p.Style.SetFirstIndentPx(-20);
     },
     "P0 top=8 bottom=47\n"
     "  L first=0 count=3 used=30 height=20 top=0 ascent=16 x=20 align=0\n"
     "  L first=3 count=2 used=20 height=20 top=20 ascent=16 x=20 align=0\n",
     -1},
    {"LargerRunRaisesTheLine", 200,
     [](BoxKit& k) {
         // The two small characters take 10 px each and the large one 20, hence 40 used. The line
         // takes the largest ascent, 32, and the largest descent, 40 - 32 = 8, which add up to 40.
         TOKWparag& p = k.Add("ab");
         const TMyFont big = Font("", 20);
         BoxKit::Append(p, "C", &big);
     },
     // Size 20: 40 px high, ascent 32; the size-10 characters hang from the same baseline.
     "P0 top=8 bottom=47\n"
     "  L first=0 count=3 used=40 height=40 top=0 ascent=32 x=0 align=0\n",
     -1},
    {"SubscriptAndSuperscriptAddHalfAFontHeight", 200,
     [](BoxKit& k) {
         // Position 1 lowers a character and 2 raises it, each by half of the 20 px font height.
         // The line therefore needs 16 + 10 = 26 above the baseline and 4 + 10 = 14 below it, 40
         // in all.
         TOKWparag& p = k.Add("a");
         TMyFont sub = Font();
         sub.Position = 1;
         BoxKit::Append(p, "b", &sub);
         TMyFont sup = Font();
         sup.Position = 2;
         BoxKit::Append(p, "c", &sup);
     },
     // Superscript ascent 16 + 10; subscript reaches 10 below the plain descent.
     "P0 top=8 bottom=47\n"
     "  L first=0 count=3 used=30 height=40 top=0 ascent=26 x=0 align=0\n",
     -1},
};

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first line holds 12 characters, 120 px of the 127, and the blanks at 2, 5 and 8 share the 7
// px left over. Any pixel that does not divide evenly goes to the earlier blanks.
TEST(Layout, JustifiedBlanksShareTheRestInOrder) {
    BoxKit kit(127);
    TOKWparag& p = WithAlign(kit.Add("ab cd ef gh ijk"), 3);
    kit.Layout();
    // 7 pixels over 3 blanks: 3, 2, 2; the trailing blank and the last line get nothing.
    EXPECT_EQ(p.Chars[2].DrawWidth, 13);
    EXPECT_EQ(p.Chars[5].DrawWidth, 12);
    EXPECT_EQ(p.Chars[8].DrawWidth, 12);
    EXPECT_EQ(p.Chars[11].DrawWidth, 10);
    // The spread goes into DrawWidth alone. Width keeps the measured value, so a later layout can
    // start from it again.
    for (int i : {2, 5, 8, 11}) EXPECT_EQ(p.Chars[std::size_t(i)].Width, 10);
    // Laying out again at another width does not keep the old spread.
    kit.page.clientWidth = 600;
    // At 600 px the 150 px of text fit on one line, which is also the last line and so is not
    // justified.
    kit.Layout();
    EXPECT_EQ(p.Lines.size(), 1u);
    EXPECT_EQ(p.Chars[2].DrawWidth, 10);
}

// The used width is 2 * 10 + 40 + 10 = 70. The object reaches 15 px above and 15 below the
// baseline; the text needs 16 above and 4 below. The line takes the larger of each, 16 + 15 = 31,
// and the bottom is 8 + 31 - 1 = 38.
TEST(Layout, MiddleAlignedObjectStandsWithItsMiddleOnTheBaseline) {
    BoxKit kit(200);
    TOKWparag& p = kit.Add("ab");
    FakeInline& image = kit.AppendObject(p, multiMedia, 40, 30);
    BoxKit::Append(p, "c");
    kit.Layout();
    // Ascent of the object = half its height; the line grows below the baseline for it.
    EXPECT_EQ(DumpLines(p),
              "P0 top=8 bottom=38\n"
              "  L first=0 count=4 used=70 height=31 top=0 ascent=16 x=0 align=0\n");
    EXPECT_EQ(p.Chars[2].Ascent, 15);
    EXPECT_EQ(image.available, 200);
    EXPECT_EQ(image.left, -20000) << "layout parks the object until it is painted";
    EXPECT_TRUE(p.Objects[0]->PlacementPending);

    // Layout fixes the line but not the object's place on the page; painting does that, so the box
    // is rendered once into an image before the position is checked.
    QImage img(200, 60, QImage::Format_RGB32);
    QPainter painter(&img);
    kit.box->SetBoundsRaw(0, 0, 200, 60);
    kit.box->render(painter, QRect(0, 0, 200, 60));
    painter.end();
    const int baseline = p.ContentTop() + p.Lines[0].Ascent;
    // Two characters of 10 px stand before the object.
    EXPECT_EQ(image.left, 20);
    EXPECT_EQ(image.top + 15, baseline);
    EXPECT_FALSE(p.Objects[0]->PlacementPending);
}

TEST(Layout, TopAndBottomAlignedObjects) {
    BoxKit kit(200);
    TOKWparag& p = kit.Add("a");
    kit.AppendObject(p, shortObj, 10, 30);  // bottom: stands on the baseline
    kit.Layout();
    // The object stands on the baseline with its full 30 px above it, so it outdoes the text's
    // ascent of 16 and sets that of the line.
    EXPECT_EQ(p.Chars[1].Ascent, 30);
    EXPECT_EQ(p.Lines[0].Ascent, 30);
    EXPECT_EQ(p.Lines[0].Height, 34);  // 30 above the baseline + the 4 px descent of the text
}

// The fourth paragraph has no numbering. It ends the run of 1, 2, 3 and holds 1 itself, and the
// numbered paragraph after it starts again at 1.
TEST(Relayout, NumberingRestartsAfterAPlainParagraph) {
    BoxKit kit(200);
    for (int n : {6, 6, 6, 0, 6, 6}) kit.Add("x").Style.SetNumbering(std::uint8_t(n));
    kit.box->Renumber();
    std::vector<int> numbers;
    for (auto& p : kit.box->Paragraphs) numbers.push_back(p->ListNumber);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 1, 1, 2}));
}

TEST(Relayout, PageBodyIsNeverNarrowerThanTwentyPixels) {
    BoxKit kit(10);
    kit.page.pageWidth = 10;
    kit.Add();
    // The client width and the page width are both 10 and the box is asked to be 5 wide, so the 20
    // can only come from the lower limit. The height of 100 is kept because the single line needs
    // less.
    kit.box->SetBounds(0, 0, 5, 100);
    EXPECT_EQ(kit.box->Width(), 20);
    EXPECT_EQ(kit.box->Height(), 100);
}

// At 60 px the lines are "ab ", "cd " and "ef gh": after "ab cd" the next blank would reach
// exactly 60 and does not fit, so the break falls after the earlier blank.
TEST(Relayout, WideningThePageRebreaksAndKeepsTheDistanceFromTheEnd) {
    BoxKit kit(60);
    for (int i = 0; i < 3; ++i) kit.Add("ab cd ef gh");
    kit.box->SetBounds(0, 0, 60, 10);
    ASSERT_EQ(kit.box->Paragraphs[0]->Lines.size(), 3u);
    EXPECT_EQ(kit.page.vRange, 8 + 3 * 60);
    kit.page.vPos = 150;  // 38 above the end
    // The text wraps to the page's client width, so this is changed together with the bounds of
    // the box.
    kit.page.clientWidth = 600;
    kit.box->SetBounds(0, 0, 600, 10);
    EXPECT_EQ(kit.box->Paragraphs[0]->Lines.size(), 1u);
    EXPECT_EQ(kit.page.vRange, 8 + 3 * 20);
    // The distance from the end was 188 - 150 = 38. The new range is 8 + 60 = 68, and 68 - 38 =
    // 30.
    EXPECT_EQ(kit.page.vPos, 30);
    EXPECT_EQ(kit.box->Width(), 600);
}

TEST(Relayout, TallTextKeepsItsWholeScrollRange) {
    BoxKit kit(200);
    for (int i = 0; i < 40; ++i) kit.Add("x").Style.SetLineHeightPx(1000);
    kit.box->SetBounds(0, 0, 200, 10);
    // No cap at 32600: the last paragraph must stay reachable.
    EXPECT_EQ(kit.page.vRange, 8 + 40 * 1000);
    EXPECT_EQ(kit.box->Height(), 8 + 40 * 1000);
}

TEST(Relayout, TypingMovesTheParagraphsBelowAndTheRange) {
    BoxKit kit(50);
    TOKWparag& a = kit.Add("abc");
    TOKWparag& b = kit.Add("def");
    kit.box->SetBounds(0, 0, 50, 10);
    ASSERT_EQ(b.Top, 28);
    // Drops the area gathered by the first layout, so that the rectangle taken below comes from
    // the typing alone.
    kit.box->TakeInvalid();
    a.InsertText(3, " xyz");
    // Only the first paragraph is in the range to lay out; the second is moved down by the 20 px
    // the first has grown, without being named here.
    kit.box->LayoutParagraphs(0, 0);
    EXPECT_EQ(a.Lines.size(), 2u);
    EXPECT_EQ(b.Top, 48);
    EXPECT_EQ(b.Bottom, 67);
    EXPECT_EQ(kit.page.vRange, 68);
    const QRect dirty = kit.box->TakeInvalid();
    // The repaint has to reach from the top of the typed paragraph at 8 to the new bottom at 67,
    // because the paragraph below has moved as well.
    EXPECT_TRUE(dirty.contains(QRect(0, 8, 50, 60)))
        << dirty.x() << "," << dirty.y() << " " << dirty.width() << "x" << dirty.height();
}

TEST(Relayout, LineBreakInACellGrowsTheCellAndTheTableParagraph) {
    BoxKit kit(600);
    kit.Add("before");
    TOKWparag& tp = kit.Add();
    FakeTable& table = kit.AppendTable(tp, 1, 2, 50, "ab");
    kit.Add("after");
    kit.Layout();
    TOKWbox& cell = *table.cells[0];
    EXPECT_EQ(cell.Height(), 20);  // a cell's text starts at its padding (0), not at the page margin
    // The starting values are remembered and only the growth is compared, so the test does not
    // depend on how much height the table adds around its cells.
    const std::int32_t afterTop = kit.box->Paragraphs[2]->Top;
    const std::int32_t tableHeight = tp.Lines[0].Height;

    cell.Paragraphs[0]->InsertText(2, " cdef");  // "ab cdef" wraps in 50 px
    // Only the cell is laid out. Its growth from 20 to 40 has to travel up to the table's
    // paragraph and on to the paragraph after it in the outer box.
    cell.LayoutParagraphs(0, 0);
    EXPECT_EQ(cell.Paragraphs[0]->Lines.size(), 2u);
    EXPECT_EQ(cell.Height(), 40);
    EXPECT_EQ(tp.Lines[0].Height, tableHeight + 20);
    EXPECT_EQ(kit.box->Paragraphs[2]->Top, afterTop + 20);
}

TEST(Relayout, LockedBoxPaintsNothingAndLockReleaseRearmsTheSpellCheckOnce) {
    BoxKit kit(100);
    kit.Add("x");
    kit.Layout();
    kit.box->SetBoundsRaw(0, 0, 100, 40);
    kit.box->Loaded = true;
    kit.page.spellCancels = 0;
    {
        QImage img(100, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        kit.box->BeginUpdate();
        QPainter painter(&img);
        kit.box->render(painter, QRect(0, 0, 100, 40));
        painter.end();
        kit.box->EndUpdate();
        // This pixel lies right of the single 10 px character and below its line, so it would show
        // a background painted by the box.
        EXPECT_EQ(img.pixel(50, 30), QColor(Qt::white).rgb());
    }
    // Taken after the first lock has been released, since that release may already have started a
    // check.
    const int before = kit.page.spellStarts;
    kit.box->BeginUpdate();
    kit.box->BeginUpdate();
    kit.box->EndUpdate();
    // The inner release leaves the box locked, so nothing may start until the outer one.
    EXPECT_EQ(kit.page.spellStarts, before);
    kit.box->EndUpdate();
    EXPECT_EQ(kit.page.spellStarts, before + 1);
    // Three locks were taken since the counter was cleared, but one was nested; each outermost
    // lock cancels the check once.
    EXPECT_EQ(kit.page.spellCancels, 2);
}

TEST(Relayout, RereadParagraphsKeepsTextRunsAndPlace) {
    BoxKit kit(100);
    kit.Add("first");
    TOKWparag& p = kit.Add("ab ");
    const TMyFont bold = Font("", 10, fsBold);
    BoxKit::Append(p, "cd", &bold);
    kit.Layout();
    // Copied as values because rereading puts a new paragraph object in the list, and the old
    // reference must not be read afterwards. The comparison of addresses below does not touch the
    // old object.
    const std::int32_t top = p.Top, bottom = p.Bottom;
    kit.box->RereadParagraphs(1, 5);  // clamped to the list
    const TOKWparag& q = *kit.box->Paragraphs[1];
    EXPECT_NE(&q, &p);
    EXPECT_EQ(q.Text, "ab cd");
    EXPECT_EQ(q.Top, top);
    EXPECT_EQ(q.Bottom, bottom);
    EXPECT_EQ(q.FontAt(3).Style, fsBold);
    EXPECT_EQ(q.Chars[3].Width, 11) << "measured again as it was read";
    EXPECT_EQ(kit.box->Paragraphs[0]->Text, "first");
}

}  // namespace
