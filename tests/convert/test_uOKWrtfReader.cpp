/*
 * Feeds short RTF snippets to the reader's building blocks and checks both the result and where
 * the cursor stopped. The scanning tests cover control words, text, skipped groups and hex data;
 * these share a cursor, so the place where one routine stops is where the next would start. The
 * state tests push and pop formatting as braces open and close. The format test joins the steps: a
 * header supplies fonts and colours, a run of words is read, and each word is applied in turn to a
 * fresh state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/uOKWconv.h"
#include "convert/uOKWrtfHeader.h"
#include "convert/uOKWrtfReader.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora {
namespace {

// The pixel values expected below depend on this density. At 96 pixels an inch and 1440 twips an
// inch, 15 twips make one pixel, so the 240 twips of sl-240 become 16 pixels.
struct RtfReaderTest : ::testing::Test {
    void SetUp() override { ScreenPixelsPerInch = 96; }
};

// The words of a run and where reading stopped.
std::string Words(const std::string& rtf, std::size_t* stop = nullptr) {
    // Flattens a run into one string for comparison: a word without a number gives "b;", one with
    // a number gives "i=0;". This keeps a missing number distinct from an explicit zero.
    TRtfCursor c(rtf);
    TRtfWords words;
    ReadControlWords(c, words);
    std::string out;
    for (const TRtfWord& w : words)
        out += std::string(w.name) + (w.value == RtfNoValue ? std::string() : "=" + std::to_string(w.value)) + ";";
    if (stop) *stop = c.pos;
    return out;
}

// The stop is an offset into the input and includes a delimiting blank that was consumed. In the
// first case b takes 2 characters, i0 takes 3 and the blank 1, so reading stops at 6, on the t of
// text.
TEST_F(RtfReaderTest, ControlWordRuns) {
    struct Case {
        std::string rtf, words;
        std::size_t stop;
    } cases[] = {
        {"\\b\\i0 text", "b;i=0;", 6},
        {"\\fs24\r\n\\cf2 x", "fs=24;cf=2;", 12},  // line ends between words
        // Only a blank right after a word is its delimiter: after a line end
        // it is text.
        {"\\fs24\r\n \\cf2 x", "fs=24;", 7},
        {"\\loch\n and", "loch;", 6},
        {"\\li-360\\fi-\\ri0 ", "li=-360;fi;", 10},  // a minus without digits ends the word
        {"\\li-360\\ri0 ", "li=-360;ri=0;", 12},
        {"\\sect\\sectd x", "sect;", 5},     // the run ends after sect
        {"\\page\\par x", "page;par;", 10},  // but not after page
        {"\\par\\'e9", "par;", 4},           // stops at a symbol
        {"\\par\\tab x", "par;", 4},         // and at the words the text reader takes
        {"\\par\\emdash", "par;", 4},
        {"\\chftn x", "", 0},
        {"\\fs99999999999", "fs=2147483647;", 14},  // parameters saturate
        {"\\dn-99999999999", "dn=-2147483648;", 15},
        {"plain", "", 0},
    };
    for (const Case& c : cases) {
        std::size_t stop = 0;
        EXPECT_EQ(Words(c.rtf, &stop), c.words) << c.rtf;
        EXPECT_EQ(stop, c.stop) << c.rtf;
    }
}

// The expected text is markup in a single-byte encoding: ampersands and angle brackets come out
// escaped, even when written as hex (3c gives &lt;), and dashes and quotes become one byte each.
// Line ends in the source vanish. The rest shows that reading stops, without consuming anything,
// at a brace, at a formatting word such as b, or at the starred symbol.
TEST_F(RtfReaderTest, TextRuns) {
    struct Case {
        std::string rtf, text, rest;
    } cases[] = {
        {"a & <b>\r\nc{x", "a &#38; &lt;b&gt;c", "{x"},
        {"\\emdash\\endash\\tab x", "\x97\x96      x", ""},
        {"x\\~y\\-z\\_w\\|v", "x y z w v", ""},
        {"\\\\\\{\\}", "\\{}", ""},
        {"caf\\'e9\\'3c", "caf\xe9&lt;", ""},
        {"a\\chatn b", "ab", ""},
        {"\\bullet \\lquote q\\rquote", "\x95\x91q\x92", ""},
        {"a\\b b", "a", "\\b b"},
        {"a\\*b", "a", "\\*b"},
        // A minus after a \\u number is its fallback character, not its own.
        {"1990\\u8211-2024.",
         "1990\x96"
         "2024.",
         ""},
        {"em\\u8212- dash", "em\x97 dash", ""},
        {"\\u8212- Jackie", "\x97 Jackie", ""},
        {"\\u-3913 ?x", "?x", ""},
        {"end\\", "end", ""},
    };
    for (const Case& c : cases) {
        TRtfCursor cur(c.rtf);
        int footnote = 1;
        std::string text;
        ReadRtfText(cur, footnote, text);
        EXPECT_EQ(text, c.text) << c.rtf;
        EXPECT_EQ(std::string(c.rtf.substr(cur.pos)), c.rest) << c.rtf;
    }
    // chftn prints the counter and advances it.
    TRtfCursor cur(std::string_view("\\chftn a\\chftn"));
    // The counter is passed by reference and carries on between marks: 3 is printed and becomes 4,
    // the letter follows, then 4 is printed and 5 is left for the next note.
    int footnote = 3;
    std::string text;
    ReadRtfText(cur, footnote, text);
    EXPECT_EQ(text, "3a4");
    EXPECT_EQ(footnote, 5);
}

// Two sentinels are kept apart: a word present without a number, and a word not in the run. A
// toggle without a number means on, and -5 yields -1, which is neither on nor off; the format
// table below shows b-5 leaving bold as it was.
TEST_F(RtfReaderTest, ValuesAndToggles) {
    TRtfWords words{{"B", 0}, {"b", 1}, {"i", RtfNoValue}};
    EXPECT_EQ(ControlValue("b", words), 0);  // the first, case ignored
    EXPECT_EQ(ControlValue("I", words), RtfNoValue);
    EXPECT_EQ(ControlValue("ul", words), RtfAbsent);
    EXPECT_TRUE(RtfPresent(RtfNoValue));
    EXPECT_FALSE(RtfHasNumber(RtfNoValue));
    EXPECT_FALSE(RtfPresent(RtfAbsent));
    EXPECT_EQ(RtfToggle(0), 0);
    EXPECT_EQ(RtfToggle(1), 1);
    EXPECT_EQ(RtfToggle(RtfNoValue), 1);
    EXPECT_EQ(RtfToggle(-5), -1);
}

// The depth is the number of groups already open at the cursor. With 0 the text begins with its
// own brace; with 1 the cursor is already inside, and the first unmatched closing brace ends the
// skip. In the bin3 case the three braces after the blank are data, x is passed over, and the next
// brace closes the group, leaving y.
TEST_F(RtfReaderTest, SkipGroup) {
    struct Case {
        std::string rtf;
        int depth;
        std::string rest;
    } cases[] = {
        {"{a{b}c}d", 0, "d"},       {"a\\}b}c", 1, "c"},  // an escaped brace is text
        {"a\\\\}b", 1, "b"},                              // a backslash escapes nothing after itself
        {"{\\bin3 }}}x}y", 0, "y"},                       // the data after bin is skipped, braces too
        {"{\\bin99 }x", 0, ""},                           // counts past the data skip what remains
        {"{\\bin-5 }x", 0, "x"},    {"{never closed", 0, ""},
    };
    for (const Case& c : cases) {
        TRtfCursor cur(c.rtf);
        SkipGroup(cur, c.depth);
        EXPECT_EQ(std::string(c.rtf.substr(cur.pos)), c.rest) << c.rtf;
    }
}

// A byte is stored once both its digits are found, and line ends may fall between pairs or inside
// one. An incomplete pair is not consumed: "0g" gives no bytes and leaves the cursor on the 0.
TEST_F(RtfReaderTest, HexData) {
    struct Case {
        std::string rtf, bytes, rest;
    } cases[] = {
        {"0aFf\r\n10}", std::string("\x0a\xff\x10", 3), "}"},
        {"0a\nff\n}", "\x0a\xff", "}"},  // LF alone as well
        {"0\na\r1\r\n2}", "\x0a\x12", "}"},
        {"0\r\na1}", "\x0a", "1}"},  // CR LF even between two digits
        {"0g", "", "0g"},
        {"0a1", "\x0a", "1"},                                        // a lone digit after pairs
        {"0a\r0B\r\r\n0c 1", std::string("\x0a\x0b\x0c", 3), " 1"},  // CR alone too
    };
    for (const Case& c : cases) {
        TRtfCursor cur(c.rtf);
        std::string bytes;
        HexToBinary(cur, bytes);
        EXPECT_EQ(bytes, c.bytes) << c.rtf;
        // substr throws when its start lies past the end, so the position is clamped first.
        EXPECT_EQ(std::string(c.rtf.substr(std::min(cur.pos, c.rtf.size()))), c.rest) << c.rtf;
    }
    EXPECT_EQ(HexDigitValue('c'), 12);
    EXPECT_EQ(HexDigitValue('C'), 12);
    // A character that is not a digit also gives 0, so this value alone cannot tell x from 0.
    EXPECT_EQ(HexDigitValue('x'), 0);
}

// A pushed state can be changed without touching the one beneath: 20 is set, 30 replaces it inside
// the group, and the pop brings 20 back. A pop with nothing pushed returns false and resets to the
// defaults checked at the end.
TEST_F(RtfReaderTest, StatesPushAndPop) {
    TRtfStateList states;
    states.Current().attrs.Set<rec::style::Size>(20);
    states.Push();
    states.Current().attrs.Set<rec::style::Size>(30);
    EXPECT_EQ(states.Depth(), 1);
    EXPECT_TRUE(states.Pop());
    EXPECT_EQ(states.Current().attrs.Get<rec::style::Size>(), 20);
    EXPECT_FALSE(states.Pop());  // nothing pushed: a fresh state
    EXPECT_EQ(states.Current().attrs.Get<rec::style::Size>(), 10);
    EXPECT_EQ(states.Current().attrs.GetStr<rec::style::FontName>(), "Arial");
    EXPECT_EQ(states.Current().attrs.Get<rec::style::LineHeight>(), -32000);
}

// Nested groups with and without changes between their braces: "{" opens a
// group, "}" closes one, a digit sets the size. Each step is checked against
// a stack that saves a full copy for every group.
TEST_F(RtfReaderTest, NestedGroupsGetBackTheirStates) {
    // The scripts include balanced braces, groups left open at the end, and more closing braces
    // than opening ones, which must reset the state rather than fail.
    for (const char* script : {"{{{1}}}2}", "1{{2{{}3}}4}5}", "{1{{{2}3}}}{{4}}", "{{{}}}{{", "7{{{8}}{9}}}}"}) {
        SCOPED_TRACE(script);
        TRtfStateList states;
        std::vector<int> saved;
        int size = states.Current().attrs.Get<rec::style::Size>();
        for (const char* at = script; *at; ++at) {
            if (*at == '{') {
                states.Push();
                saved.push_back(size);
            } else if (*at == '}') {
                // Pop is compared before the model's own stack shrinks, since its result must say
                // whether a group was open at that moment.
                EXPECT_EQ(states.Pop(), !saved.empty());
                // 10 is the size of a fresh state, which a surplus closing brace brings back.
                size = saved.empty() ? 10 : saved.back();
                if (!saved.empty()) saved.pop_back();
            } else {
                size = (*at - '0') * 10;
                states.Current().attrs.Set<rec::style::Size>(size);
            }
            ASSERT_EQ(states.Depth(), int(saved.size())) << at - script;
            EXPECT_EQ(states.Current().attrs.Get<rec::style::Size>(), size) << at - script;
            // The parent is the state saved by the innermost open group, so it holds the size from
            // just before that brace; outside all groups there is none.
            if (saved.empty())
                EXPECT_EQ(states.Parent(), nullptr);
            else
                EXPECT_EQ(states.Parent()->attrs.Get<rec::style::Size>(), saved.back()) << at - script;
        }
    }
}

// The words of the control-word table applied to a fresh state.
TEST_F(RtfReaderTest, FormatWords) {
    // The set holds on to the environment and the header is built on the set, so they are declared
    // in this order and destroyed in reverse.
    Environment env = testkit::TestEnv();
    TOKWset set(&env);
    TRtfHeader header(set);
    // The tables define font 1 and colours 0 and 1, the first colour entry being empty. This makes
    // cf9 and f7 references past the tables, which fall back to 0 and Arial.
    TRtfCursor c(std::string_view("{\\rtf1{\\fonttbl{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}}"));
    ASSERT_TRUE(header.ReadHeader(c));
    const auto apply = [&](const std::string& rtf) {
        TRtfState state;
        TRtfCursor cur(rtf);
        TRtfWords words;
        ReadControlWords(cur, words);
        // Words are applied in their written order, so a later one overrides an earlier one: b
        // followed by b0 ends with bold off.
        for (const TRtfWord& w : words) ApplyFormatWord(state.attrs, w, header, false);
        return state.attrs;
    };
    const int twips360 = RtfTwipsToPx(360);
    // Style bits add up: bold is 1, and italic, underline and strike together make 14. Font sizes
    // are in half points, so fs24 gives 12. Position is 1 for lowered, 2 for raised and 0 for
    // neither, and a negative up counts as lowered. A positive sl keeps the default line height,
    // while a negative one sets pixels. The right indent has the minimum indent added to it.
    struct Case {
        std::string rtf;
        std::function<int(const TObjectRecord&)> field;
        int expected;
    } cases[] = {
        {"\\b", [](auto& r) { return r.template Get<rec::style::StyleBits>(); }, 1},
        {"\\b\\b0", [](auto& r) { return r.template Get<rec::style::StyleBits>(); }, 0},
        {"\\b\\b-5", [](auto& r) { return r.template Get<rec::style::StyleBits>(); }, 1},
        {"\\i\\ul\\strike", [](auto& r) { return r.template Get<rec::style::StyleBits>(); }, 14},
        {"\\uldb\\ulnone", [](auto& r) { return r.template Get<rec::style::StyleBits>(); }, 0},
        {"\\dn6", [](auto& r) { return r.template Get<rec::style::Position>(); }, 1},
        {"\\up6", [](auto& r) { return r.template Get<rec::style::Position>(); }, 2},
        {"\\up-6", [](auto& r) { return r.template Get<rec::style::Position>(); }, 1},
        {"\\up6\\dn0", [](auto& r) { return r.template Get<rec::style::Position>(); }, 0},
        {"\\super\\up20000", [](auto& r) { return r.template Get<rec::style::Position>(); }, 2},
        {"\\qc", [](auto& r) { return r.template Get<rec::style::Alignment>(); }, 2},
        {"\\qj", [](auto& r) { return r.template Get<rec::style::Alignment>(); }, 3},
        {"\\sl240", [](auto& r) { return r.template Get<rec::style::LineHeight>(); }, -32000},
        {"\\sl-240", [](auto& r) { return r.template Get<rec::style::LineHeight>(); }, -16},
        {"\\ri0", [](auto& r) { return r.template Get<rec::style::RightIndent>(); }, MinIndentPx()},
        {"\\ri30", [](auto& r) { return r.template Get<rec::style::RightIndent>(); }, 2 + MinIndentPx()},
        {"\\li360\\fi-360", [](auto& r) { return r.template Get<rec::style::LeftIndent>(); }, twips360},
        {"\\li360\\fi-360", [](auto& r) { return r.template Get<rec::style::FirstIndent>(); }, -twips360},
        {"\\fs24", [](auto& r) { return r.template Get<rec::style::Size>(); }, 12},
        {"\\fs24\\b\\plain",
         [](auto& r) { return r.template Get<rec::style::Size>() * 100 + r.template Get<rec::style::StyleBits>(); },
         1000},
        {"\\cf1", [](auto& r) { return int(r.template Get<rec::style::Color>()); }, 0xFF},
        {"\\cf9", [](auto& r) { return int(r.template Get<rec::style::Color>()); }, 0},
        {"\\sb-100\\sa200",
         [](auto& r) {
             // Both spacings are packed into one number. Conversion rounds to the nearest pixel:
             // -100 twips are -6.67 and give -7, 200 are 13.33 and give 13.
             return r.template Get<rec::style::SpaceBefore>() * 1000 + r.template Get<rec::style::SpaceAfter>();
         },
         -7 * 1000 + 13},
    };
    for (const Case& k : cases) EXPECT_EQ(k.field(apply(k.rtf)), k.expected) << k.rtf;
    EXPECT_EQ(apply("\\f1").GetStr<rec::style::FontName>(), "Courier New");
    EXPECT_EQ(apply("\\f7").GetStr<rec::style::FontName>(), "Arial");
}

TEST_F(RtfReaderTest, SplitToList) {
    std::vector<std::string> list;
    // Either character of the third argument separates items. Leading blanks and tabs are dropped,
    // the empty item between the two semicolons disappears, and the blank after Three is kept.
    SplitToList("  One, two;;\tThree ", list, ",;", true);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two", "three "}));
}

}  // namespace
}  // namespace tavora
