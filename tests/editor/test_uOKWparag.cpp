// The small paragraph operations: records, indents, links, table paragraphs,
// fonts in effect, and inserting and deleting characters in the model.
#include <gtest/gtest.h>

#include "document/uOKWundo.h"
#include "tests/editor/EditorTestKit.h"

using namespace tavora;
using namespace tavora::testkit;

namespace {

TEST(Paragraph, EmptyParagraphHasTheEndRecordAndOneLine) {
    BoxKit kit(100);
    TOKWparag& p = kit.Add();
    EXPECT_TRUE(p.Text.empty());
    // The one record is the end record behind the last character, so Chars holds one entry more
    // than Text has characters: 1 for the empty text here, 6 for "abcdX" in the insertion test
    // below.
    EXPECT_EQ(p.Chars.size(), 1u);
    EXPECT_EQ(p.Lines.size(), 1u);
    EXPECT_EQ(p.ListNumber, 1);
    EXPECT_EQ(p.Kind, pkBody);
    kit.Layout();
    EXPECT_EQ(p.Lines.size(), 1u);
    EXPECT_EQ(p.Lines[0].Height, 20);
}

TEST(Paragraph, TableParagraphUntilABlankIsTypedBeforeTheTable) {
    BoxKit kit(300);
    TOKWparag& p = kit.Add();
    FakeTable& t = kit.AppendTable(p, 1, 1, 40);
    EXPECT_EQ(p.TableOf(), &t);
    EXPECT_TRUE(kit.box->IsTableParagraph(0));
    EXPECT_EQ(kit.box->IndexOfTableParagraph(t.TableObject()), 0);
    EXPECT_FALSE(kit.box->IsTableParagraph(1));
    // The blank goes in at 0 and pushes the table's character from 0 to 1. A paragraph counts as a
    // table paragraph only while the table's character stands first, so TableOf answers null
    // although the table is still in the paragraph.
    p.InsertText(0, " ");
    EXPECT_EQ(p.TableOf(), nullptr);
    EXPECT_FALSE(kit.box->IsTableParagraph(0));
    EXPECT_EQ(p.ObjectAt(1), t.TableObject()) << "the object moved with its character";
}

TEST(Paragraph, IndentsAndFirstTop) {
    BoxKit kit(200);
    TOKWparag& p = kit.Add("x");
    p.Style.SetLeftIndentPx(30);
    p.Style.SetRightIndentPx(10);
    p.Style.SetFirstIndentPx(-20);
    p.LayoutWidth = 200;
    EXPECT_EQ(p.FirstIndent(), -20);
    // 200 less the indents 30 and 10 is 160, and the first line starts 20 further left, which
    // gives 180.
    EXPECT_EQ(p.FirstLineWidth(), 180);
    p.Style.SetNumbering(10);  // a hanging indent of a list paragraph holds the label
    EXPECT_EQ(p.FirstIndent(), 0);
    EXPECT_EQ(p.FirstLineWidth(), 160);
    // The hanging indent of -20 no longer moves the text, so the line starts at the left indent of
    // 30 itself.
    EXPECT_EQ(p.AddLine().StartX, 30);

    // With no space before in the style the top falls back to the default margin; a space before
    // of 5 turns that margin off. Inside a cell the result is padding plus space before, 4 + 5 =
    // 9.
    EXPECT_EQ(p.FirstTop(), DefaultGlobalMargin);
    p.Style.SetSpaceBeforePx(5);
    EXPECT_EQ(p.FirstTop(), 0);

    TOKWoggetto table;
    table.SetKind(tabellaHtml);
    kit.box->TableObject = &table;  // now a cell: padding counts on both sides
    kit.box->CellPadding = 4;
    EXPECT_EQ(p.LeftIndent(), 34);
    EXPECT_EQ(p.RightIndent(), 14);
    EXPECT_EQ(p.FirstTop(), 9);
    // The table is a local that dies before the kit does, so the box must not keep pointing at it.
    kit.box->TableObject = nullptr;
}

TEST(Paragraph, LinkRangeAt) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("go ");
    BoxKit::Append(p, "there", nullptr, 0x6F000002);
    BoxKit::Append(p, " now");
    // The value -7 is one the method would not produce, so the checks after a miss prove that both
    // outputs were left alone.
    int start = -7, stop = -7;
    EXPECT_EQ(p.LinkRangeAt(1, start, stop), -1);
    EXPECT_EQ(start, -7);
    EXPECT_EQ(stop, -7);
    EXPECT_EQ(p.LinkRangeAt(5, start, stop), 0x6F000002);
    // "go " takes the characters 0 to 2 and "there" the next five, so the range is [3, 8) with the
    // stop behind the last link character.
    EXPECT_EQ(start, 3);
    EXPECT_EQ(stop, 8);
    EXPECT_EQ(p.LinkRangeAt(99, start, stop), -1);
}

TEST(Paragraph, FontsInEffectFollowRunsAndLinks) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("ab");
    p.Style.SetLinkColor(0x00FF0000);
    p.Style.SetLinkStyle(fsUnderline);
    const TMyFont bold = Font("", 10, fsBold, 0x000000FF);
    BoxKit::Append(p, "cd", &bold);
    BoxKit::Append(p, "ef", nullptr, 3);
    EXPECT_EQ(p.FontAt(0).Style, 0);
    EXPECT_EQ(p.FontAt(2).Style, fsBold);
    EXPECT_EQ(p.FontAt(3).Color, 0x000000FFu);
    // The link text was appended without a font, so it goes on in the bold run before it. The
    // style is the run's bold with the link's underline added, and the link colour takes the place
    // of the run's colour.
    const TMyFont linked = p.FontAt(4);
    EXPECT_EQ(linked.Style, fsBold | fsUnderline) << "the link style is toggled onto the run's";
    EXPECT_EQ(linked.Color, 0x00FF0000u);
    EXPECT_EQ(p.Chars[2].Width, 11);  // the fixed font makes bold one pixel wider
    p.Style.SetLinkSize(20);
    EXPECT_EQ(p.FontAt(4).Size, 20);
    EXPECT_EQ(p.FontAt(4).Style, fsUnderline) << "a link size of its own drops the run's format";
}

TEST(Paragraph, InsertAndDeleteKeepRecordsRunsAndMeasures) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("ab");
    const TMyFont bold = Font("", 10, fsBold);
    BoxKit::Append(p, "cd", &bold);
    p.SpellMarker.assign(4);
    p.SpellMarker.mark(2, 2);
    // Inserted text takes the format of the character before it. The insertion also drops the
    // spelling marks, because their positions belong to the old text.
    p.InsertText(4, "X");  // after the bold run: bold
    EXPECT_EQ(p.Text, "abcdX");
    EXPECT_EQ(p.Chars.size(), 6u);
    EXPECT_EQ(p.Chars[4].Width, 11);
    EXPECT_TRUE(p.SpellMarker.empty());
    p.InsertText(2, "Y");  // before the run start: the plain text before it
    EXPECT_EQ(p.Text, "abYcdX");
    EXPECT_EQ(p.Chars[2].Width, 10);
    EXPECT_EQ(p.Chars[2].RunIndex, -1);
    EXPECT_EQ(p.Chars[3].RunIndex, 0) << "the run stays with the character it started on";
    // The range is [2, 4), so "abYcdX" loses "Y" and "c". The run's index sat on "c" and has to
    // move to "d", or the rest of the run would turn plain.
    p.DeleteText(2, 4);  // "Y" and the run's first character
    EXPECT_EQ(p.Text, "abdX");
    EXPECT_EQ(p.Chars[2].RunIndex, 0) << "the run now starts at the next character";
    EXPECT_EQ(p.FontAt(3).Style, fsBold);
    // Both ends are cut to the text, so -5 to 99 empties it and leaves just the end record.
    p.DeleteText(-5, 99);
    EXPECT_EQ(p.Text, "");
    EXPECT_EQ(p.Chars.size(), 1u);
}

TEST(Paragraph, TextInsertedInsideALinkJoinsIt) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("a");
    BoxKit::Append(p, "bc", nullptr, 9);
    BoxKit::Append(p, "d");
    p.InsertText(2, "x");
    EXPECT_EQ(p.Chars[2].LinkId, 9);
    p.InsertText(4, "y");  // right after the link: no link
    EXPECT_EQ(p.Text, "abxcyd");
    EXPECT_EQ(p.Chars[4].LinkId, -1);
}

TEST(Paragraph, ShiftMarksObjectsForPlacing) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("a");
    FakeInline& c = kit.AppendObject(p, multiMedia, 10, 10);
    kit.Layout();
    // The flag and the left position are set to the values of a placed control, so that what
    // ShiftBy does to them can be seen: it asks for a new placing and parks the control far
    // outside the view.
    p.Objects[0]->PlacementPending = false;
    c.left = 5;
    const std::int32_t top = p.Top, bottom = p.Bottom;
    p.ShiftBy(12);
    EXPECT_EQ(p.Top, top + 12);
    EXPECT_EQ(p.Bottom, bottom + 12);
    EXPECT_TRUE(p.Objects[0]->PlacementPending);
    EXPECT_EQ(c.left, -20000);
}

TEST(Paragraph, ObjectByUndoIndexAnswersObjectsNotBoxes) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add();
    FakeInline& c = kit.AppendObject(p, multiMedia, 10, 10);
    FakeTable& t = kit.AppendTable(p, 1, 1, 20);
    TOKWundoIndiciList& reg = kit.page.undoIndices;
    const std::int32_t ci = reg.Add(static_cast<TObjectControl*>(&c));
    const std::int32_t ti = reg.Add(static_cast<TObjectControl*>(&t));
    // Boxes share this register with the controls of objects, so a lookup can hit an entry that
    // has no object behind it and must then answer null, as it does for the unknown index 99.
    const std::int32_t bi = kit.box->GetUndoIndex();
    EXPECT_EQ(ObjectByUndoIndex(reg, ci), p.Objects[0]);
    EXPECT_EQ(ObjectByUndoIndex(reg, ti), t.TableObject());
    EXPECT_EQ(ObjectByUndoIndex(reg, bi), nullptr);
    EXPECT_EQ(ObjectByUndoIndex(reg, 99), nullptr);
    EXPECT_EQ(kit.box->GetUndoIndex(), bi) << "registered once";
}

TEST(Paragraph, ObjectIdsAndStylesReachIntoTableCells) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("a");
    kit.AppendObject(p, multiMedia, 10, 10).index = 7;
    FakeTable& t = kit.AppendTable(p, 1, 2, 40, "x");
    kit.AppendObject(*t.CellAt(0, 1)->Paragraphs[0], multiMedia, 5, 5).index = 9;
    kit.AppendObject(p, multiMedia, 10, 10).index = 11;

    std::vector<std::int32_t> ids;
    // The characters are "a", the first object, the table and the last object, so [0, 3) stops
    // before the object with id 11. The table's own index was never set and comes out as -1,
    // followed by the 9 found in its cell.
    p.CollectObjectIds(ids, 0, 3);  // the last object lies outside the range
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, -1, 9}));
    ids = {1, 7, 9, 11, 12};
    p.RemoveObjectIds(ids);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 12}));

    TOKWoggetto style, cellStyle;
    p.Style.SetStyleObject(&style);
    t.CellAt(0, 0)->Paragraphs[0]->Style.SetStyleObject(&cellStyle);
    t.CellAt(0, 1)->Paragraphs[0]->Style.SetStyleObject(&style);
    std::vector<TOKWoggetto*> styles;
    p.CollectStyles(styles);
    // The style object is used by the paragraph and by the second cell but is listed once, in the
    // order in which the styles are met.
    EXPECT_EQ(styles, (std::vector<TOKWoggetto*>{&style, &cellStyle}));
}

}  // namespace
