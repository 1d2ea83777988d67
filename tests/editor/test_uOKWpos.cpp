// Hit testing, placing positions and caret moves, with the cell-crossing
// codes and moves into, between and out of table cells.
#include <gtest/gtest.h>

#include <functional>

#include "tests/editor/EditorTestKit.h"

using namespace tavora;
using namespace tavora::testkit;

namespace {

TTextPos At(TOKWbox& box, int para, int ch) { return box.ResolvePos(TParaCharPos{para, ch}); }

TEST(HitTest, ClickRightOfALineEnd) {
    BoxKit kit(50);
    TOKWparag& p = kit.Add("abc def");  // "abc " / "def"
    kit.Layout();
    ASSERT_EQ(p.Lines.size(), 2u);
    TTextPos pos;
    // Not the last line: before the line's last character (the blank).
    kit.box->PosFromPoint(TParRange::Body, 500, 8 + 5, pos);
    EXPECT_EQ(pos.ParaIndex, 0);
    EXPECT_EQ(pos.LineIndex, 0);
    EXPECT_EQ(pos.CharIndex, 3);
    EXPECT_EQ(pos.X, 30);
    EXPECT_EQ(pos.RightX, 40);
    EXPECT_EQ(pos.Top, 8);
    EXPECT_EQ(pos.Height, 20);
    // The paragraph's last line: the end of the paragraph is reachable.
    kit.box->PosFromPoint(TParRange::Body, 500, 8 + 25, pos);
    EXPECT_EQ(pos.LineIndex, 1);
    EXPECT_EQ(pos.CharIndex, 7);
    EXPECT_EQ(pos.X, 30);
    EXPECT_EQ(pos.Top, 28);
}

TEST(HitTest, PointsInsideAboveAndBelowTheText) {
    BoxKit kit(200);
    kit.Add("abc");
    kit.Add("defgh").Style.SetAlignment(2);  // centred: 150 remaining, offset 75
    kit.Layout();
    TTextPos pos;
    kit.box->PosFromPoint(TParRange::Body, 15, 10, pos);
    EXPECT_EQ(pos.CharIndex, 1);
    EXPECT_EQ(pos.X, 10);
    EXPECT_TRUE(kit.box->IsOverChar(15, 10, pos));
    EXPECT_FALSE(kit.box->IsOverChar(25, 10, pos));
    kit.box->PosFromPoint(TParRange::Body, 99, 35, pos);  // second paragraph, 24 px into the centred text
    EXPECT_EQ(pos.ParaIndex, 1);
    EXPECT_EQ(pos.CharIndex, 2);
    EXPECT_EQ(pos.X, 95);
    kit.box->PosFromPoint(TParRange::Body, 0, -50, pos);  // above: the first paragraph
    EXPECT_EQ(pos.ParaIndex, 0);
    kit.box->PosFromPoint(TParRange::Body, 0, 5000, pos);  // below: the last
    EXPECT_EQ(pos.ParaIndex, 1);
    EXPECT_EQ(pos.CharIndex, 0);
    kit.box->PosFromPoint(TParRange::None, 0, 10, pos);  // searches nothing: no position
    EXPECT_EQ(pos.ParaIndex, -1);
}

TEST(HitTest, HeaderAndFooterAreOnlySearchedOverAllParagraphs) {
    BoxKit kit(200);
    kit.Add("head").Kind = pkHeader;
    kit.Add("body");
    kit.Add("foot").Kind = pkFooter;
    kit.box->HeaderCount = 1;
    kit.box->FooterCount = 1;
    kit.Layout();
    TTextPos pos;
    kit.box->PosFromPoint(TParRange::Body, 5, 10, pos);
    EXPECT_EQ(pos.ParaIndex, 1);
    kit.box->PosFromPoint(TParRange::All, 5, 10, pos);
    EXPECT_EQ(pos.ParaIndex, 0);
    kit.box->PosFromPoint(TParRange::Body, 5, 55, pos);
    EXPECT_EQ(pos.ParaIndex, 1);
}

TEST(Positions, ResolvePlacesOnTheLastLineStartingAtOrBeforeTheCharacter) {
    BoxKit kit(50);
    kit.Add("abc def");
    kit.Layout();
    TTextPos p = At(*kit.box, 0, 4);  // the line break position is the start of line 2
    EXPECT_EQ(p.LineIndex, 1);
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Top, 28);
    TTextPos bad = At(*kit.box, 0, 8);
    EXPECT_EQ(bad.Height, -1);
    EXPECT_EQ(bad.Parag, nullptr);
    EXPECT_EQ(At(*kit.box, 3, 0).Height, -1);
}

TEST(CaretMoves, CharacterAndLineMoves) {
    BoxKit kit(50);
    kit.Add("abc def");
    kit.Add("xy");
    kit.Layout();
    TOKWbox& b = *kit.box;
    TTextPos p;
    b.LineEnd(At(b, 0, 1), p);  // end of line 1 stays on line 1, after the blank
    EXPECT_EQ(p.CharIndex, 4);
    EXPECT_EQ(p.LineIndex, 0);
    EXPECT_EQ(p.X, 40);
    TTextPos q;
    b.CharRight(p, q);  // steps onto the next line
    EXPECT_EQ(q.CharIndex, 5);
    EXPECT_EQ(q.LineIndex, 1);
    b.CharLeft(At(b, 0, 4), q);  // back over the line break
    EXPECT_EQ(q.CharIndex, 3);
    EXPECT_EQ(q.LineIndex, 0);
    b.LineStart(At(b, 0, 6), q);
    EXPECT_EQ(q.CharIndex, 4);
    b.LineDown(At(b, 0, 2), q);  // x 20 on "def"
    EXPECT_EQ(q.LineIndex, 1);
    EXPECT_EQ(q.CharIndex, 6);
    b.LineDown(q, p);  // into the next paragraph at the same x ("xy" is shorter: its end)
    EXPECT_EQ(p.ParaIndex, 1);
    EXPECT_EQ(p.CharIndex, 2);
    b.LineUp(p, q);
    EXPECT_EQ(q.ParaIndex, 0);
    EXPECT_EQ(q.LineIndex, 1);
    EXPECT_EQ(q.CharIndex, 6);
    b.CharRight(At(b, 0, 7), q);  // paragraph end: the next paragraph's start
    EXPECT_EQ(q.ParaIndex, 1);
    EXPECT_EQ(q.CharIndex, 0);
    b.ParagraphUp(At(b, 1, 1), q);
    EXPECT_EQ(q.ParaIndex, 0);
    EXPECT_EQ(q.CharIndex, 0);
    EXPECT_EQ(b.CellCrossing, ccNone);
}

TEST(CaretMoves, WordSeparatorsIncludeTypographicQuotesButNotNumberAmpersandOrAt) {
    BoxKit kit(600);
    kit.Add("a \x93word\x94 #x&y@z");
    kit.Layout();
    TOKWbox& b = *kit.box;
    std::vector<int> right;
    TTextPos p = At(b, 0, 0), q;
    for (int i = 0; i < 3; ++i) {
        b.WordRight(p, false, q);
        right.push_back(q.CharIndex);
        p = q;
    }
    EXPECT_EQ(right, (std::vector<int>{3, 9, 15}));
    std::vector<int> left;
    for (int i = 0; i < 3; ++i) {
        b.WordLeft(p, false, q);
        left.push_back(q.CharIndex);
        p = q;
    }
    EXPECT_EQ(left, (std::vector<int>{9, 3, 0}));

    for (int c = 0; c < 256; ++c) {
        const bool expected = (c >= 32 && c <= 34) || (c >= 39 && c <= 47) || (c >= 58 && c <= 63) ||
                              (c >= 123 && c <= 126) || c == 147 || c == 148;
        EXPECT_EQ(IsWordSeparator(static_cast<unsigned char>(c)), expected) << c;
    }
}

TEST(CaretMoves, WordMovesCrossParagraphs) {
    BoxKit kit(600);
    kit.Add("one two");
    kit.Add("  three");
    kit.Layout();
    TOKWbox& b = *kit.box;
    TTextPos q;
    b.WordLeft(At(b, 1, 0), false, q);  // Ctrl+Left at a paragraph start: the previous paragraph's end
    EXPECT_EQ(q.ParaIndex, 0);
    EXPECT_EQ(q.CharIndex, 7);
    b.WordLeft(At(b, 1, 2), false, q);  // only separators before: the same
    EXPECT_EQ(q.ParaIndex, 0);
    b.WordRight(At(b, 0, 7), false, q);
    EXPECT_EQ(q.ParaIndex, 1);
    EXPECT_EQ(q.CharIndex, 0);
    b.WordLeft(At(b, 0, 6), true, q);  // whole: the start of the word the position is in
    EXPECT_EQ(q.CharIndex, 4);
    b.WordLeft(At(b, 0, 4), true, q);
    EXPECT_EQ(q.CharIndex, 4);
    b.WordLeft(At(b, 0, 0), false, q);
    EXPECT_EQ(b.CellCrossing, ccLeftOut);
}

// "ab" / a 2 x 2 table / "cd": every crossing code from the box around the table.
struct CrossingCase {
    const char* name;
    std::function<void(TOKWbox&, const TTextPos&, TTextPos&)> move;
    int para, ch;
    std::uint8_t code;
    int newPara;
    bool crossesTable;
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.name; }

class Crossing : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(Crossing, CodeAndTarget) {
    const CrossingCase& c = GetParam();
    BoxKit kit(600);
    kit.Add("ab");
    TOKWparag& tp = kit.Add();
    kit.AppendTable(tp, 2, 2, 50, "x");
    kit.Add("cd");
    kit.Layout();
    TTextPos q;
    c.move(*kit.box, At(*kit.box, c.para, c.ch), q);
    EXPECT_EQ(kit.box->CellCrossing, c.code);
    EXPECT_EQ(q.ParaIndex, c.newPara);
    if (c.crossesTable) {
        EXPECT_EQ(kit.box->CrossParag, &tp);
    }
}

using M = TOKWbox;
const CrossingCase kCrossings[] = {
    {"LeftOutOfTheBodyStart", [](M& b, auto& p, auto& q) { b.CharLeft(p, q); }, 0, 0, ccLeftOut, 0, false},
    {"RightOutOfTheBodyEnd", [](M& b, auto& p, auto& q) { b.CharRight(p, q); }, 2, 2, ccRightOut, 2, false},
    {"UpOutOfTheFirstLine", [](M& b, auto& p, auto& q) { b.LineUp(p, q); }, 0, 1, ccUpOut, 0, false},
    {"DownOutOfTheLastLine", [](M& b, auto& p, auto& q) { b.LineDown(p, q); }, 2, 1, ccDownOut, 2, false},
    {"LeftIntoTheTable", [](M& b, auto& p, auto& q) { b.CharLeft(p, q); }, 2, 0, ccEnterLeft, 1, true},
    {"RightIntoTheTable", [](M& b, auto& p, auto& q) { b.CharRight(p, q); }, 0, 2, ccEnterRight, 1, true},
    {"UpIntoTheTable", [](M& b, auto& p, auto& q) { b.LineUp(p, q); }, 2, 0, ccEnterUp, 1, true},
    {"DownIntoTheTable", [](M& b, auto& p, auto& q) { b.LineDown(p, q); }, 0, 0, ccEnterDown, 1, true},
    {"ParagraphUpOutOfTheFirst", [](M& b, auto& p, auto& q) { b.ParagraphUp(p, q); }, 0, 1, ccUpOut, 0, false},
    {"ParagraphDownOutOfTheLast", [](M& b, auto& p, auto& q) { b.ParagraphDown(p, q); }, 2, 0, ccDownOut, 2, false},
    {"WordRightOutOfTheLast", [](M& b, auto& p, auto& q) { b.WordRight(p, false, q); }, 2, 2, ccRightOut, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Codes, Crossing, ::testing::ValuesIn(kCrossings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cells, EnteringMovingBetweenAndLeavingCells) {
    BoxKit kit(600);
    kit.Add("ab");
    TOKWparag& tp = kit.Add();
    FakeTable& t = kit.AppendTable(tp, 2, 2, 50, "xyz");
    kit.Add("cd");
    kit.Layout();
    TOKWbox& b = *kit.box;
    TOKWbox* c00 = t.CellAt(0, 0);
    TOKWbox* c01 = t.CellAt(0, 1);
    TOKWbox* c10 = t.CellAt(1, 0);
    TOKWbox* c11 = t.CellAt(1, 1);

    b.CrossParag = &tp;
    TCellMove m = b.CrossCell(ccEnterLeft);  // from the right: the last cell, at its end
    EXPECT_EQ(m.Box, c11);
    EXPECT_EQ(m.Pos.CharIndex, 3);
    m = b.CrossCell(ccEnterUp);  // from below: the first cell of the last row, at its end
    EXPECT_EQ(m.Box, c10);
    EXPECT_EQ(m.Pos.CharIndex, 3);
    for (std::uint8_t code : {ccEnterRight, ccEnterDown}) {
        m = b.CrossCell(code);
        EXPECT_EQ(m.Box, c00);
        EXPECT_EQ(m.Pos.CharIndex, 0);
    }

    struct Step {
        TOKWbox* from;
        std::uint8_t code;
        TOKWbox* to;
        int para, ch;
    };
    const Step steps[] = {
        {c00, ccRightOut, c01, 0, 0},  // neighbour: at its start
        {c01, ccRightOut, c10, 0, 0},  // wraps to the next row
        {c10, ccLeftOut, c01, 0, 3},   // neighbour to the left: at its end
        {c10, ccUpOut, c00, 0, 3},    {c00, ccDownOut, c10, 0, 0},
        {c11, ccRightOut, &b, 2, 0},                               // last cell: out to the paragraph after the table
        {c10, ccDownOut, &b, 2, 0},   {c00, ccLeftOut, &b, 0, 2},  // first cell: the end of the paragraph before
        {c01, ccUpOut, &b, 0, 0},                                  // top row: the start of the paragraph before
    };
    for (const Step& s : steps) {
        const TCellMove r = s.from->CrossCell(s.code);
        EXPECT_EQ(r.Box, s.to) << int(s.code);
        EXPECT_EQ(r.Pos.ParaIndex, s.para) << int(s.code);
        EXPECT_EQ(r.Pos.CharIndex, s.ch) << int(s.code);
    }

    // Moves inside a cell report the crossing that sends the caret out.
    TTextPos q;
    c01->LineDown(c01->ResolvePos(TParaCharPos{0, 1}), q);
    EXPECT_EQ(c01->CellCrossing, ccDownOut);
}

TEST(Cells, LeavingIntoAnotherTableEntersIt) {
    BoxKit kit(600);
    TOKWparag& first = kit.Add();
    FakeTable& a = kit.AppendTable(first, 1, 2, 50, "a");
    TOKWparag& second = kit.Add();
    FakeTable& b = kit.AppendTable(second, 2, 1, 50, "b");
    kit.Layout();
    TCellMove m = a.CellAt(0, 1)->CrossCell(ccRightOut);
    EXPECT_EQ(m.Code, ccEnterRight);
    EXPECT_EQ(m.Box, b.CellAt(0, 0));
    m = b.CellAt(0, 0)->CrossCell(ccUpOut);
    EXPECT_EQ(m.Code, ccEnterUp);
    EXPECT_EQ(m.Box, a.CellAt(0, 0));  // the first cell of the last row
    // The first body paragraph has nothing before it: the caret stays at the table's start.
    m = a.CellAt(0, 0)->CrossCell(ccLeftOut);
    EXPECT_EQ(m.Box, kit.box.get());
    EXPECT_EQ(m.Pos.ParaIndex, 0);
    EXPECT_EQ(m.Pos.CharIndex, 0);
}

TEST(Positions, LinkAtPositionAndSelectionOrder) {
    BoxKit kit(600);
    TOKWparag& p = kit.Add("see ");
    BoxKit::Append(p, "here", nullptr, 0x00000005);
    kit.Layout();
    TOKWbox& b = *kit.box;
    EXPECT_EQ(b.LinkAtPos(At(b, 0, 1)), -1);
    EXPECT_EQ(b.LinkAtPos(At(b, 0, 5)), 5);
    EXPECT_EQ(b.LinkAtPos(At(b, 0, 8)), 5);  // at the end: the last character's link
    b.IsTable = true;
    EXPECT_EQ(b.LinkAtPos(At(b, 0, 5)), -1);
    b.IsTable = false;

    b.SetSelection({0, 6}, {0, 2});  // backwards: stored in text order
    EXPECT_TRUE(b.HasSelection);
    EXPECT_EQ(b.SelStartPos().CharIndex, 2);
    EXPECT_EQ(b.SelEndPos().CharIndex, 6);
    EXPECT_EQ(b.Caret.CharIndex, 6);
    EXPECT_TRUE(b.IsInSelection(At(b, 0, 6)));
    EXPECT_FALSE(b.IsInSelection(At(b, 0, 7)));
    b.SetSelection({0, 3}, {0, 3});
    EXPECT_FALSE(b.HasSelection);
    EXPECT_EQ(b.Caret.CharIndex, 3);
}

}  // namespace
