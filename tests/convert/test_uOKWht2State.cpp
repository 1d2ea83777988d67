/*
 * Checks the formatting state used when converting to and from HTML: the font size tables, the
 * stack of saved states, and the tags written when a run or paragraph opens and closes. The stack
 * has two uses that must not be mixed: PushLevel and PopLevel follow nested elements by kind,
 * while Push and Pop work without levels. In both, saving keeps the state on the stack and goes on
 * with a copy as the current one. What a pop restores depends on the kind of element, and most of
 * the stack tests pin down which attributes return and which survive.
 */
#include <gtest/gtest.h>

#include "convert/uOKWht2State.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

namespace st = rec::style;

// Sizes fall into seven HTML steps with 12 points as the normal one, so the way there and back is
// not exact: 9 points become -1, which reads back as 10. Signed values count from step 3, so +4 is
// step 7 with 34 points, while -3 leaves the range and gives the normal 12. Going smaller stops at
// 8 points.
TEST(HtmlFontSizes, Tables) {
    const std::pair<int, const char*> text[] = {{8, "-2"},  {9, "-1"},  {10, "-1"}, {12, "+0"}, {13, "+1"},
                                                {19, "+2"}, {27, "+3"}, {34, "+4"}, {40, "+4"}};
    for (auto [points, expected] : text) EXPECT_EQ(HtmlFontSizeText(points), expected) << points;
    const std::pair<const char*, int> points[] = {{"+1", 14}, {"-1", 10}, {"7", 34},  {"9", 12},  {"x", 12},
                                                  {"", 12},   {"1", 8},   {"+4", 34}, {"-3", 12}, {"+x", 27}};
    for (auto [attribute, expected] : points) EXPECT_EQ(HtmlFontSizePoints(attribute), expected) << attribute;
    const std::pair<int, int> smaller[] = {{12, 10}, {8, 8}, {100, 34}, {9, 8}};
    for (auto [from, expected] : smaller) EXPECT_EQ(SmallerHtmlFontSize(from), expected) << from;
    EXPECT_EQ(HeadingFontSize('1'), 27);
    EXPECT_EQ(HeadingFontSize('6'), 8);
    // There are six heading levels; a digit beyond them gets the normal size.
    EXPECT_EQ(HeadingFontSize('7'), 12);
}

// Reset puts back the formatting, the numbering and the open font flag but leaves StyleIndex
// alone, so a caller who wants another style must set it separately.
TEST(Ht2State, ResetState) {
    THt2State s;
    s.StyleIndex = 5;
    s.Numbering = 6;
    s.FontOpen = true;
    s.Reset();
    EXPECT_EQ(s.FontFace(), "Arial");
    EXPECT_EQ(s.Get<st::Size>(), 10);
    EXPECT_EQ(s.Get<st::LineHeight>(), LineHeightNotSet);
    EXPECT_EQ(s.Get<st::LeftIndent>(), 10);
    EXPECT_EQ(s.Get<st::RightIndent>(), 10);
    EXPECT_EQ(s.Get<st::Unit>(), umMillimeters);
    EXPECT_EQ(s.Get<st::LinkSize>(), -1);
    // Colours keep red in the lowest byte, so this value is blue.
    EXPECT_EQ(s.Get<st::LinkColor>(), 0xFF0000u);
    EXPECT_EQ(s.Get<st::LinkStyle>(), fsUnderline);
    EXPECT_EQ(s.Numbering, 0);
    EXPECT_FALSE(s.FontOpen);
    EXPECT_EQ(s.StyleIndex, 5);
}

// Builds a leveled list from (level, face) steps: each step saves the
// current state with its level and then sets the face of the copy.
THt2StateList& Build(THt2StateList& list, std::initializer_list<std::pair<std::uint8_t, const char*>> steps) {
    for (auto [level, face] : steps) {
        // The level belongs to the state being saved, and the face set next changes only the copy.
        // The entry pushed for a table therefore holds the formatting from before that table.
        list.PushLevel(level);
        list.Current()->SetFontFace(face);
    }
    return list;
}

// The saved faces are Arial, t, c and t2 with b as the current one. Closing a table goes back to
// the nearest table entry and drops everything above it, here the open block too. A cell is looked
// for only as far as the nearest table, so an inner table cannot close a cell of the outer one.
TEST(Ht2StateList, PopLevelTableAndCell) {
    THt2StateList list;
    Build(list, {{hlTable, "t"}, {hlCell, "c"}, {hlTable, "t2"}, {hlBlock, "b"}});
    // A table opened after the last cell: no cell to close.
    EXPECT_FALSE(list.PopLevel(hlCell));
    EXPECT_EQ(list.SavedCount(), 4u);
    EXPECT_EQ(list.Current()->FontFace(), "b");
    // Closing the inner table gives the formatting from before it opened.
    EXPECT_TRUE(list.PopLevel(hlTable));
    EXPECT_EQ(list.SavedCount(), 2u);
    EXPECT_EQ(list.Current()->FontFace(), "c");
    EXPECT_TRUE(list.PopLevel(hlCell));
    EXPECT_EQ(list.Current()->FontFace(), "t");
    EXPECT_EQ(list.SavedCount(), 1u);
    EXPECT_TRUE(list.PopLevel(hlTable));
    EXPECT_FALSE(list.PopLevel(hlTable));
}

// Closing a block brings back the paragraph's attributes, here alignment 2, while face and bold
// carry on into the text that follows. A table or cell entry above the block stops the search, so
// a stray end tag inside a table cannot undo formatting outside it.
TEST(Ht2StateList, PopLevelBlockKeepsRunAttributes) {
    THt2StateList list;
    list.Current()->Set<st::Alignment>(2);
    Build(list, {{hlBlock, "Verdana"}});
    list.Current()->Set<st::StyleBits>(fsBold);
    list.Current()->Set<st::Alignment>(1);
    EXPECT_TRUE(list.PopLevel(hlBlock));
    EXPECT_EQ(list.SavedCount(), 0u);
    EXPECT_EQ(list.Current()->FontFace(), "Verdana");
    EXPECT_EQ(list.Current()->Get<st::StyleBits>(), fsBold);
    EXPECT_EQ(list.Current()->Get<st::Alignment>(), 2);
    // A table or cell before any block: nothing changes, but the answer is true.
    THt2StateList other;
    Build(other, {{hlBlock, "b"}, {hlTable, "t"}});
    EXPECT_TRUE(other.PopLevel(hlBlock));
    EXPECT_EQ(other.SavedCount(), 2u);
    EXPECT_EQ(other.Current()->FontFace(), "t");
    THt2StateList none;
    // With nothing saved the answer is false, unlike the case above where a table stopped the
    // search.
    EXPECT_FALSE(none.PopLevel(hlBlock));
}

// The mirror image of the block case: face, size and colour return to their saved values, while
// alignment and indent set inside the element stay, as they belong to the paragraph.
TEST(Ht2StateList, PopLevelInlineGivesBackTheRun) {
    THt2StateList list;
    list.Current()->Set<st::Size>(12);
    Build(list, {{hlInline, "Courier"}});
    list.Current()->Set<st::Size>(20);
    list.Current()->Set<st::Color>(0xFF);
    list.Current()->Set<st::Alignment>(3);
    list.Current()->Set<st::LeftIndent>(40);
    EXPECT_TRUE(list.PopLevel(hlInline));
    EXPECT_EQ(list.Current()->FontFace(), "Arial");
    EXPECT_EQ(list.Current()->Get<st::Size>(), 12);
    EXPECT_EQ(list.Current()->Get<st::Color>(), 0u);
    EXPECT_EQ(list.Current()->Get<st::Alignment>(), 3);
    EXPECT_EQ(list.Current()->Get<st::LeftIndent>(), 40);
    EXPECT_EQ(list.SavedCount(), 0u);
}

// Both cases end with nothing saved and the script position back at 0. In the second one the last
// saved state is the one with face s, stored when the block opened, so s and not Arial becomes
// current.
TEST(Ht2StateList, PopLevelScript) {
    THt2StateList list;
    Build(list, {{hlInline, "i"}, {hlScript, "s"}});
    list.Current()->ScriptPosition = 2;
    // The script element was the last one opened: the inline element under it goes too.
    EXPECT_TRUE(list.PopLevel(hlScript));
    EXPECT_EQ(list.SavedCount(), 0u);
    EXPECT_EQ(list.Current()->ScriptPosition, 0);
    EXPECT_EQ(list.Current()->FontFace(), "Arial");
    // Not the last: the last state replaces the current one.
    THt2StateList other;
    Build(other, {{hlScript, "s"}, {hlBlock, "b"}});
    other.Current()->ScriptPosition = 1;
    EXPECT_TRUE(other.PopLevel(hlScript));
    EXPECT_EQ(other.SavedCount(), 0u);
    EXPECT_EQ(other.Current()->FontFace(), "s");
    EXPECT_EQ(other.Current()->ScriptPosition, 0);
}

// Collects the messages and answers at once, so the test can count reports without a dialog
// waiting for a user.
class CountingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
    std::vector<std::string> texts;
};

TEST(Ht2StateList, PushAndPop) {
    THt2StateList list;
    list.Current()->Set<st::Alignment>(2);
    list.Push();
    // Reset puts the alignment back to its default, so the 2 found after the pop can only come
    // from the saved state.
    list.Current()->Reset();
    list.Current()->Set<st::StyleBits>(fsItalic);
    list.Current()->ScriptPosition = 1;
    list.Current()->FontOpen = true;
    // Without levels, a pop restores the alignment but carries the style bits and script position
    // over; the open font flag is cleared.
    EXPECT_TRUE(list.Pop());
    EXPECT_EQ(list.Current()->Get<st::Alignment>(), 2);
    EXPECT_EQ(list.Current()->Get<st::StyleBits>(), fsItalic);
    EXPECT_EQ(list.Current()->ScriptPosition, 1);
    EXPECT_FALSE(list.Current()->FontOpen);
    // An unmatched pop returns false and still leaves a usable current state.
    EXPECT_FALSE(list.Pop());
    EXPECT_EQ(list.Current()->FontFace(), "Arial");
    // Mixing the two uses is a bug the list reports and survives.
    CountingResponder responder;
    SetMessageResponder(&responder);
    list.PushLevel(hlBlock);
    list.Push();
    EXPECT_TRUE(list.Pop());
    // The responder is a local object, so it must be unregistered before it goes out of scope.
    SetMessageResponder(nullptr);
    EXPECT_EQ(responder.texts, (std::vector<std::string>{"bug!", "bug!"}));
    list.Clear();
    // After Clear there is no current state, so reading through Current is not allowed until one
    // exists again. Pop makes one, although it returns false.
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_FALSE(list.Pop());
    EXPECT_NE(list.Current(), nullptr);
}

// The colour is given with red in the lowest byte, so 0x0000FF is red and comes out as #FF0000.
TMyFont Font(const char* face, int size, std::uint32_t color, std::uint8_t style = 0) {
    TMyFont f;
    f.Name = face;
    f.Size = size;
    f.Color = color;
    f.Style = style;
    return f;
}

// The tag names only what differs from the base, and no difference means no tag. Bold switched on
// gives none, while switching it off needs an explicit normal weight. Underline and strike-out
// share one property, so both are written together, or none to cancel them. The old form adds
// attributes, and there the size appears even when equal to the base: 10 points give -1 in the
// last row. That row also shows the quote in the face name escaped for CSS inside the style but
// not in the face attribute.
TEST(RunFontTag, Rows) {
    struct Row {
        TMyFont base, run;
        bool old;
        std::string tag;
    };
    const Row rows[] = {
        {Font("Arial", 12, 0), Font("Arial", 12, 0), true, ""},
        {Font("Arial", 10, 0), Font("Verdana", 14, 0x0000FF), false,
         "<font style=\"color:#FF0000;font-family:'Verdana';font-size:14pt;\">"},
        {Font("Arial", 10, 0), Font("Verdana", 14, 0x0000FF), true,
         "<font style=\"color:#FF0000;font-family:'Verdana';font-size:14pt;\" size=\"+1\" color=\"#FF0000\" "
         "face=\"Verdana\">"},
        {Font("Arial", 10, 0, fsBold | fsItalic), Font("Arial", 10, 0), false,
         "<font style=\"font-weight:normal;font-style:normal;\">"},
        {Font("Arial", 10, 0), Font("Arial", 10, 0, fsUnderline), false, "<font style=\"text-decoration:underline;\">"},
        {Font("Arial", 10, 0, fsUnderline), Font("Arial", 10, 0, fsStrikeOut), false,
         "<font style=\"text-decoration:line-through;\">"},
        {Font("Arial", 10, 0, fsUnderline), Font("Arial", 10, 0), false, "<font style=\"text-decoration:none;\">"},
        {Font("Arial", 10, 0), Font("Arial", 10, 0, fsUnderline | fsStrikeOut), false,
         "<font style=\"text-decoration:underline line-through;\">"},
        {Font("Arial", 10, 0), Font("Arial", 10, 0, fsBold), false, ""},
        {Font("Arial", 10, 0), Font("a'b\"<", 10, 0), true,
         "<font style=\"font-family:'a\\'b&quot;&lt;';\" size=\"-1\" face=\"a'b&quot;&lt;\">"},
    };
    for (const Row& row : rows) EXPECT_EQ(RunFontTag(row.base, row.run, row.old), row.tag) << row.run.Name;
}

// Tags close in the reverse order of nesting: script, italic, bold, then the font. Passing true
// leaves the font element open for the caller.
TEST(CloseTags, RunAndParagraph) {
    THt2State s;
    s.Reset();
    EXPECT_EQ(RunCloseTags(s, false), "");
    EXPECT_EQ(ParagraphCloseTags(s), "</div>\r\n");
    s.ScriptPosition = 2;
    s.Set<st::StyleBits>(fsBold | fsItalic);
    s.FontOpen = true;
    // This numbering is a real HTML list, so the item and the list are closed before the
    // paragraph's div.
    s.Numbering = 10;
    EXPECT_EQ(RunCloseTags(s, false), "</sup></i></b></font>");
    EXPECT_EQ(RunCloseTags(s, true), "</sup></i></b>");
    EXPECT_EQ(ParagraphCloseTags(s), "</li></ul></div>\r\n");
    s.Numbering = 6;  // numbers are text: no item to close
    EXPECT_EQ(ParagraphCloseTags(s), "</div>\r\n");
}

}  // namespace
}  // namespace tavora
