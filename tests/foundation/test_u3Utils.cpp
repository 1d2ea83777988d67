/*
 * Tests the text helpers of u3Utils: escapes, filters, number and colour parsing, bounded scans,
 * entities, URL encoding and streams, mostly as tables of input and expected output. The entity
 * tests depend on two global settings, LiteralHighCharacters and the source of the open document's
 * code page, so they share a fixture that resets both. Many inputs are malformed or cut short on
 * purpose, to fix what comes back and how far a function may read.
 */
#include "foundation/u3Utils.h"

#include "foundation/CodePage.h"
#include "foundation/u3Const.h"
#include "platform/Streams.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace tavora;

namespace {

// Restores the entity globals whatever a test sets them to.
class EntityGlobals : public ::testing::Test {
protected:
    // Runs after a failed test too, so a code page or literal mode chosen by one test does not
    // reach the next.
    void TearDown() override {
        LiteralHighCharacters = false;
        SetOpenDocumentCodePageSource({});
    }
};

struct Case {
    std::string in;
    std::string out;
};

// Decodes the one entity at the start of the text. DecodeEntityAt moves p past what it took, so
// rest receives the part left unread.
std::string Decode1(const std::string& text, std::string* rest = nullptr) {
    const char* p = text.c_str();
    const char c = DecodeEntityAt(p);
    if (rest) *rest = p;
    return std::string(1, c);
}

}  // namespace

// The escaped form is a single line: a break becomes "§!", "§" is doubled and so is an apostrophe.
// CR, LF and CR LF all come back as CR LF, so the original kind of break is lost. "\n\r" counts as
// two breaks, because only CR followed by LF makes a pair.
TEST(u3Utils, EscapeMultilineRoundTripsToCrLf) {
    const struct {
        std::string source, escaped, restored;
    } cases[] = {
        {"a\rb", "a\xA7!b", "a\r\nb"},          {"a\nb", "a\xA7!b", "a\r\nb"},      {"a\r\nb", "a\xA7!b", "a\r\nb"},
        {"\r\n\r\n", "\xA7!\xA7!", "\r\n\r\n"}, {"\n\r", "\xA7!\xA7!", "\r\n\r\n"}, {"x\xA7y", "x\xA7\xA7y", "x\xA7y"},
        {"\xA7!", "\xA7\xA7!", "\xA7!"},        {"it's", "it''s", "it's"},          {"''", "''''", "''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeMultiline(c.source), c.escaped) << c.source;
        EXPECT_EQ(UnescapeMultiline(c.escaped), c.restored) << c.source;
    }
}

// Marks that EscapeMultiline would not write are still accepted, with nothing reported.
TEST(u3Utils, UnescapeMultilineLoneMarks) {
    EXPECT_EQ(UnescapeMultiline("it's"), "it's");    // a lone apostrophe stays
    EXPECT_EQ(UnescapeMultiline("a\xA7xb"), "axb");  // unknown escape: "§" dropped
    EXPECT_EQ(UnescapeMultiline("a\xA7''"), "a'");   // ...and the next character read normally
    EXPECT_EQ(UnescapeMultiline("end\xA7"), "end");
}

TEST(u3Utils, CharacterFilters) {
    using Fn = std::function<std::string(std::string_view)>;
    const struct {
        const char* name;
        // Gives functions of the same shape one type, so a single loop can run them all.
        Fn fn;
        // AttributeText replaces character for character: the 17 bytes stay 17, with typographic
        // quotes for plain ones and blanks for markup signs. ShowControlChars leaves a backslash
        // already in the text alone, so its output cannot always be turned back.
        // FolderThreeLevelsUp returns a path with too few levels unchanged.
        std::string in, out;
    } cases[] = {
        {"CompactText", CompactText, "  a   b&c<d=e>f?g  ", "a b_c_d_e_f_g"},
        {"CompactText", CompactText, "   ", ""},
        {"TrimTrailingBreaks", TrimTrailingBreaks, " a \r\n \n\r", " a"},
        {"TrimBlanks", TrimBlanks, "  a b\t ", "a b\t"},
        {"DoubleQuotes", DoubleQuotes, "say \"hi\"", "say \"\"hi\"\""},
        {"DropControlChars", DropControlChars, std::string("a\tb\x1f\xA0", 5), "ab\xA0"},
        {"ShowControlChars", ShowControlChars, std::string("a\rb\n\x7f\xA0\\x", 8), "a\\x0Db\\x0A\\x7F\xA0\\x"},
        {"AttributeText", AttributeText, std::string("\"it's\" <b>#$%&\x7f\x01\xE9", 17),
         "\x94it\x92s\x94  b       \xE9"},
        {"ApostropheToEntity", ApostropheToEntity, "l'a", "l&#180;a"},
        {"LettersDigitsBlank", LettersDigitsBlank, "a-b_9\xE9Z", "a b 9 Z"},
        {"LettersDigitsUnderscore", LettersDigitsUnderscore, "a-b 9\xE9Z", "a_b_9_Z"},
        {"BlankMailSpecials", BlankMailSpecials, "(a),b:c;<d>@e|f.g", " a  b c  d  e f.g"},
        {"UnderscoreUnsafe", UnderscoreUnsafe, "a b<=>?;@~\x7f\x80\t", "a_b____;@~_\x80_"},
        {"StripBracePrefix", StripBracePrefix, "{x}rest", "rest"},
        {"StripBracePrefix", StripBracePrefix, "{no close", "{no close"},
        {"StripBracePrefix", StripBracePrefix, "a{x}b", "a{x}b"},
        {"BackslashesToSlashes", BackslashesToSlashes, "a\\b\\c", "a/b/c"},
        {"SlashesToBackslashes", SlashesToBackslashes, "a/b/c", "a\\b\\c"},
        {"AddTrailingBackslash", AddTrailingBackslash, "C:\\a", "C:\\a\\"},
        {"AddTrailingBackslash", AddTrailingBackslash, "C:\\a\\", "C:\\a\\"},
        {"AddTrailingBackslash", AddTrailingBackslash, "", ""},
        {"FolderThreeLevelsUp", FolderThreeLevelsUp, "C:\\a\\b\\c\\d\\", "C:\\a\\"},
        {"FolderThreeLevelsUp", FolderThreeLevelsUp, "C:\\a\\b\\", "C:\\a\\b\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name << " of \"" << c.in << '"';
}

// A shortened text has 3 characters in front, 3 dots and n - 4 at the end: for n = 10 that is 3 +
// 3 + 6 = 12.
TEST(u3Utils, ShortenMiddleGivesNPlusTwo) {
    const std::string twenty = "abcdefghijklmnopqrst";
    EXPECT_EQ(ShortenMiddle(twenty, 10), "abc...opqrst");
    EXPECT_EQ(ShortenMiddle(twenty, 10).size(), 12u);
    // A text of exactly n characters is not shortened.
    EXPECT_EQ(ShortenMiddle(twenty, 20), twenty);
    EXPECT_EQ(ShortenMiddle(twenty, 2), "abc...");  // no negative tail
}

TEST(u3Utils, ReplaceAllSinglePass) {
    const struct {
        // An empty find text changes nothing. Text already put in is not searched again, so "a" to
        // "aa" stops after one replacement.
        std::string text, find, repl, out;
    } cases[] = {
        {"a", "a", "aa", "aa"},                                  // replacement holding find terminates
        {"xax", "a", "bab", "xbabx"}, {"aaa", "aa", "b", "ba"},  // non-overlapping, left to right
        {"a.b.c", ".", "", "abc"},    {"abc", "", "x", "abc"},  {"abc", "z", "x", "abc"},
    };
    for (const auto& c : cases) {
        std::string t = c.text;
        ReplaceAll(t, c.find, c.repl);
        EXPECT_EQ(t, c.out) << c.text << " / " << c.find;
    }
}

TEST(u3Utils, TextTests) {
    // These tests are phrased in the negative, so true means unsuitable. Empty text is not a
    // number.
    EXPECT_TRUE(IsNotNumber(""));
    EXPECT_TRUE(IsNotNumber("12a"));
    EXPECT_FALSE(IsNotNumber("-12"));

    // The first character is skipped unseen, so "#" alone has nothing to object to.
    EXPECT_FALSE(HasNonHexAfterFirst("#"));
    EXPECT_FALSE(HasNonHexAfterFirst("#a0B9fF"));
    EXPECT_TRUE(HasNonHexAfterFirst("#a0B9fG"));

    // Empty text is not objected to here, so a caller that needs a name must test for that itself.
    EXPECT_FALSE(IsNotIdentifier(""));
    EXPECT_FALSE(IsNotIdentifier("_a9"));
    EXPECT_TRUE(IsNotIdentifier("9a"));
    EXPECT_TRUE(IsNotIdentifier("a-b"));

    EXPECT_FALSE(FontNeedsReplacement("Symbol"));
}

TEST(u3Utils, IsValidEmail) {
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"jo@ab.it", true},           {"john@example.com", true},  {"j@ab.it", false},  // 7 characters
        {"@abcd.com", false},                                                           // "@" first
        {"jo hn@ab.it", false},                                                         // blank
        {"john@a.com", false},    // "." at position 2 of the domain
        {"john@ab..com", false},  // two dots after "@"
        {"john@example.com.", false}, {"john.example.com", false}, {"john@examplecom", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.address), c.valid) << c.address;
}

TEST(u3Utils, MediaTypeIndex) {
    // The result is an index into the table passed in, found without regard to case.
    EXPECT_EQ(MediaTypeIndex("C:\\snd\\tune.mp3", MediaExtensions), 2);
    EXPECT_EQ(MediaTypeIndex("x.Wav", MediaExtensions), 0);
    EXPECT_EQ(MediaTypeIndex("clip.mpa", MediaExtensions), 5);
    // The dot belongs to the folder, so there is no extension. 7 is the answer for this and for an
    // extension not in the table.
    EXPECT_EQ(MediaTypeIndex("a.b\\noext", MediaExtensions), 7);
    EXPECT_EQ(MediaTypeIndex("x.???", MediaExtensions), 6);
    EXPECT_EQ(MediaTypeIndex("x.ogg", MediaExtensions), 7);
}

TEST(u3Utils, HexAndColours) {
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // A character that is no hex digit counts as 0, so the result alone does not tell it from '0'.
    EXPECT_EQ(HexDigitValue('g'), 0);
    EXPECT_EQ(HexDigitChar(11), 'B');
    EXPECT_EQ(HexDigitChar(16), '0');

    EXPECT_EQ(HtmlColorToColor("#FF0000"), 0x000000FFu);
    // Red goes into the lowest byte and blue into the third, so the pairs appear reversed: 10 20
    // 30 becomes 0x302010.
    EXPECT_EQ(HtmlColorToColor("#102030"), 0x00302010u);
    // One digit short gives 0, the same value as black.
    EXPECT_EQ(HtmlColorToColor("#10203"), 0u);
    EXPECT_EQ(HexColorToColor("a0b0c0"), 0x00C0B0A0u);
    EXPECT_EQ(HexColorToColor("ff"), 0x000000FFu);  // short input reads no further
    EXPECT_EQ(ColorToHex(0x000000FF), "FF0000");
    EXPECT_EQ(ColorToHex(0x00C0B0A0), "A0B0C0");

    // Characters other than digits and "-" are dropped before the number is read, so "x1y2" gives
    // 12. The second argument comes back when no valid number is left: a "-" between digits spoils
    // it, and so does a number too large.
    EXPECT_EQ(DigitsToInt("x1y2", 7), 12);
    EXPECT_EQ(DigitsToInt("-40px", 7), -40);
    EXPECT_EQ(DigitsToInt("none", 7), 7);
    EXPECT_EQ(DigitsToInt("1-2", 7), 7);
    EXPECT_EQ(DigitsToInt("99999999999", 7), 7);

    EXPECT_EQ(IntToHexLower(0x1234, 6), "001234");
    // With fewer places than digits the low ones are kept; with more, zeros are put in front.
    EXPECT_EQ(IntToHexLower(0xABCDEF, 4), "cdef");
    EXPECT_EQ(IntToHexLower(0xDEADBEEF, 8), "deadbeef");
}

TEST(u3Utils, Hex8Ids) {
    // A leading "$" is skipped and either case is read.
    EXPECT_EQ(ParseHex8("$6f00012a"), 0x6F00012Au);
    // The two letters z are no hex digits and count as 0 in their places.
    EXPECT_EQ(ParseHex8("FF0000zz"), 0xFF000000u);
    // Digits are placed from the top: two digits fill the highest byte and the other six places
    // stay 0.
    EXPECT_EQ(ParseHex8("12"), 0x12000000u);  // stops at the terminator
    std::uint8_t top = 0;
    std::uint32_t low = 0;
    // The same id in two parts: the highest byte goes to top and the other 24 bits to low.
    EXPECT_EQ(SplitHex8("ff000102", top, low), 0xFF000102u);
    EXPECT_EQ(top, 0xFF);
    EXPECT_EQ(low, 0x102u);

    char buf[] = "$xxxxxxxx>";
    // Only the lower 24 bits of the last argument are used: AB is dropped and 123456 written. The
    // ">" survives, so no terminator is added after the digits.
    PutHex8(buf, 0x6F, 0xAB123456);
    EXPECT_STREQ(buf, "$6f123456>");
    PutHex8(nullptr, 1, 2);  // no buffer: nothing

    EXPECT_EQ(ParseIntN("1234", 3), 123);
    // The sign is one of the three characters allowed, so two digits are read.
    EXPECT_EQ(ParseIntN("-42x", 3), -42);
    EXPECT_EQ(ParseIntN("-", 1), 0);
    EXPECT_EQ(ParseIntN("7", 0), 0);
}

TEST(u3Utils, BoundedScans) {
    const char* s = "ab<cd";
    EXPECT_EQ(StrScanChar(s, '<'), s + 2);
    EXPECT_EQ(StrScanChar(s, '>'), nullptr);
    EXPECT_EQ(StrScanChar(nullptr, '<'), nullptr);

    EXPECT_EQ(StrScanBounded(s, '<', 3), s + 2);
    EXPECT_EQ(StrScanBounded(s, '<', 2), s + 2);  // n characters passed: p + n, not nil
    // The result points at '<', not at 'c'. When n characters pass without a match and without the
    // terminator, p + n is returned, so a caller must look at the character there before taking it
    // as found.
    EXPECT_EQ(StrScanBounded(s, 'c', 2), s + 2);
    EXPECT_EQ(StrScanBounded(s, 'z', 9), nullptr);  // terminator first
    EXPECT_EQ(StrScanBounded(s, '<', 0), nullptr);
    EXPECT_EQ(StrScanBounded(nullptr, '<', 3), nullptr);

    const char* t = "aaab";
    EXPECT_EQ(StrPosBounded(t, "aab", 4), t + 1);  // overlaps a partial match
    // The bound counts starting places, not characters: with 2 the match may start at 0 or 1, and
    // here it runs on to offset 3.
    EXPECT_EQ(StrPosBounded(t, "aab", 2), t + 1);
    EXPECT_EQ(StrPosBounded(t, "aab", 1), nullptr);  // only the start is tried
    // Empty text is found at once, but only if there is at least one place to try.
    EXPECT_EQ(StrPosBounded(t, "", 3), t);
    EXPECT_EQ(StrPosBounded(t, "", 0), nullptr);
    EXPECT_EQ(StrPosBounded(t, "abc", 9), nullptr);  // terminator inside a partial match
    EXPECT_EQ(StrPosBounded(t, "x", 99), nullptr);

    // Bytes are compared as unsigned: 0x80 comes after 0x7F, though it would be negative as a
    // signed char.
    EXPECT_EQ(CompareBytes("ab\x80", "ab\x7f", 3), 1);
    EXPECT_EQ(CompareBytes("ab\x7f", "ab\x80", 3), -1);
    // The difference lies beyond the two bytes compared.
    EXPECT_EQ(CompareBytes("abX", "abY", 2), 0);
}

TEST(u3Utils, StyleBits) {
    EXPECT_EQ(StyleBits(0xF5), 0x05);
    // The low four bits come from the first argument and the rest from the second: 3 from 0x13 and
    // A0 from 0xA4.
    EXPECT_EQ(MergeStyleBits(0x13, 0xA4), 0xA3);
    // Shows the style bits that differ, leaving out the upper half: 3 xor 6 is 5.
    EXPECT_EQ(DiffStyleBits(0x13, 0xA6), 0x05);
    // Each name brings its own blank, so the text ends in one.
    EXPECT_EQ(StyleBitsName(3), "Italic Bold ");
    EXPECT_EQ(StyleBitsName(4), "");
}

TEST(u3Utils, Streams) {
    EXPECT_EQ(StreamToString(nullptr), "");
    TMemoryStream whole(std::string("a\0b", 3));
    // Set away from the start to show that the whole stream is read all the same.
    whole.SetPosition(2);
    EXPECT_EQ(StreamToString(&whole), std::string("a\0b", 3));

    EXPECT_EQ(StreamTextPreview(nullptr), "");
    // The first four bytes are a count, lowest byte first, of bytes to skip after them. Here 2
    // skips "xy" and leaves "hello".
    TMemoryStream block(std::string("\x02\0\0\0xyhello", 11));
    EXPECT_EQ(StreamTextPreview(&block), "hello");
    // Nothing to skip, and a text of 500 characters is cut to 400.
    TMemoryStream longText(std::string("\0\0\0\0", 4) + std::string(500, 'q'));
    EXPECT_EQ(StreamTextPreview(&longText), std::string(400, 'q'));
    // The count says 64 but 3 bytes follow. The preview is then "(bug)" with the whole stream
    // behind it: 5 + 7 = 12 bytes.
    TMemoryStream damaged(std::string("\x40\0\0\0abc", 7));
    EXPECT_EQ(StreamTextPreview(&damaged), std::string("(bug)\x40\0\0\0abc", 12));
    // All bits set reads as a negative count; it must be refused as well, not used as an offset.
    TMemoryStream negative(
        std::string("\xff\xff\xff\xff"
                    "abc",
                    7));
    EXPECT_EQ(StreamTextPreview(&negative).substr(0, 5), "(bug)");

    TMemoryStream enc(std::string("a<b>&c"));
    // Encoding starts from the beginning whatever the position, and leaves the stream at 0. The
    // decoding below does the same from position 5.
    enc.SetPosition(3);
    EncodeStreamInPlace(enc);
    EXPECT_EQ(enc.Bytes(), "a&lt;b&gt;&#38;c");
    EXPECT_EQ(enc.Position(), 0);
    enc.SetPosition(5);
    DecodeStreamInPlace(enc);
    EXPECT_EQ(enc.Bytes(), "a<b>&c");
    EXPECT_EQ(enc.Position(), 0);
}

TEST_F(EntityGlobals, DecodeEntityAt) {
    const struct {
        // ch is the character decoded and rest what is still unread. The closing semicolon is
        // optional: it is taken when it is there, as in "&#65;", and not missed when it isn't.
        std::string in, ch, rest;
    } cases[] = {
        {"&#38;x", "&", "x"},
        {"&lt;x", "<", "x"},
        {"&gt;x", ">", "x"},
        {"&quot;", "\"", ""},
        {"&AMP;", "&", ""},
        {"&eacute;!", "\xE9", "!"},
        {"&hibar;", "\xAF", ""},
        {"&yuml", "\xFF", ""},
        {"&notin;", "\xAC", "in;"},  // a name may go on: "not" wins
        {"&ab;", " ", "ab;"},        // unknown name: a blank, only the "&" taken
        {"&", " ", ""},
        {"&&x;y", "&", "y"},  // the character after "&&" goes with it
        {"&&", "&", ""},      // ...but never the terminator
        {"&#8217;s", "\x92", "s"},
        {"&#x2019;s", "\x92", "s"},
        {"&#X2019s", "\x92", "s"},
        {"&#233;", "\xE9", ""},
        {"&#65", "A", ""},
        {"&#150;", "\x96", ""},  // 128..159 stay bytes
        {"&#0;", "?", ""},
        {"&#xD800;", "?", ""},                 // surrogate
        {"&#x110000;", "?", ""},               // beyond Unicode
        {"&#99999999999999999999;", "?", ""},  // saturates, every digit taken
        {"&#x4E2D;", "?", ""},                 // not in the code page
        {"&#;", "A", ""},
        {"&#abc", "A", "abc"},
        {"&#xyz", "A", "xyz"},
    };
    for (const auto& c : cases) {
        std::string rest;
        EXPECT_EQ(Decode1(c.in, &rest), c.ch) << c.in;
        EXPECT_EQ(rest, c.rest) << c.in;
    }
}

TEST_F(EntityGlobals, NumericEntitiesUseTheDocumentCodePage) {
    // The same numeric entity may give another byte, or none, depending on this source. 1078 is
    // U+0436, which 1251 holds as E6.
    SetOpenDocumentCodePageSource([] { return 1251; });
    EXPECT_EQ(Decode1("&#1078;"), "\xE6");  // Cyrillic zhe
    EXPECT_EQ(Decode1("&#8217;"), "\x92");
    SetOpenDocumentCodePageSource([] { return 1250; });
    EXPECT_EQ(Decode1("&#x159;"), "\xF8");  // r with caron
}

TEST_F(EntityGlobals, DecodeEntitiesRangeAndText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"1&ab2", "1 ab2"},  // blank for the "&", letters kept, on to the end
        {"a&amp;b&AMP;c&gt;d&LT;e&&;f", "a&b&c>d<e&f"},
        {"&eacute;&#8217;&x", "\xE9\x92 x"},
        {"no entity", "no entity"},
        {"&Gx", " Gx"},
    };
    for (const auto& c : cases) {
        // The table is run over a range in memory and over a stream; both must give the same text.
        EXPECT_EQ(DecodeEntitiesRange(c.in.data(), c.in.data() + c.in.size()), c.out) << c.in;
        TMemoryStream s(c.in);
        EXPECT_EQ(DecodeEntitiesStream(s), c.out) << c.in;
    }
    EXPECT_EQ(DecodeEntities("&notx &#38;&lt;&gt;&#x2019;"), "\xACx &<>\x92");
    // Two null pointers are an empty range.
    EXPECT_EQ(DecodeEntitiesRange(nullptr, nullptr), "");
}

// Cuts a longer text in the middle of its entities, to show that the end given counts and not the
// terminator or a semicolon further on.
TEST_F(EntityGlobals, DecodersStayInsideTheirRange) {
    // Every cut leaves a valid continuation behind stop that must not be read.
    const std::string buffer = "x&#8217;&eacute;&amp;a&&b";
    const char* b = buffer.data();
    // from is the first byte and to the one after the last. Bytes 0 to 3 are "x&#8", so the number
    // is 8 and not 8217; bytes 8 to 11 are "&eac", too short for a name, so the "&" becomes a
    // blank and the letters stay.
    const struct {
        std::size_t from, to;
        std::string out;
    } cases[] = {
        {0, 4, "x\x08"},  // "&#8" only
        {8, 12, " eac"},  // name cut short: no match
        {16, 18, " a"},   // "&a" at the end
        {16, 19, "&"},    // "&am": the skip stops at the end
        {21, 24, "a&"},   // "&&" at the end
        {0, buffer.size(), "x\x92\xE9&a&"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeEntitiesRange(b + c.from, b + c.to), c.out) << c.from << ".." << c.to;

    EXPECT_EQ(DecodeEntities(std::string_view("&eacute;", 4)), " eac");
    // The view ends after "&#x20", which is 32, a blank.
    EXPECT_EQ(DecodeEntities(std::string_view("&#x2019;", 5)), " ");  // "&#x20"
    const char* p = b + 1;
    // From offset 1 up to 5 there is "&#82", and 82 is 'R'. The pointer stops exactly at the end
    // given.
    EXPECT_EQ(DecodeEntityAt(p, b + 5), 'R');  // "&#82"
    EXPECT_EQ(p, b + 5);
}

TEST_F(EntityGlobals, DecodeEntitiesForTitleLeavesNoMarkup) {
    // After decoding, "&" becomes "+", and "<" and ">" become square brackets, whether written by
    // name or by number. Other characters come through as they are.
    EXPECT_EQ(DecodeEntitiesForTitle("a&amp;b&lt;c&gt;d&#60;&#38;&quot;&aacute;&laquo;"), "a+b[c]d[+\"\xE1\xAB");
    // The character after "&&" is taken with it, as in DecodeEntityAt, so the "y" is gone.
    EXPECT_EQ(DecodeEntitiesForTitle("x&&yz"), "x+z");
}

TEST_F(EntityGlobals, EncodeEntity) {
    EXPECT_EQ(EncodeEntity('&'), "&#38;");
    EXPECT_EQ(EncodeEntity('<'), "&lt;");
    EXPECT_EQ(EncodeEntity('>'), "&gt;");
    // A tab yields nothing, while character 0 below is passed on as itself.
    EXPECT_EQ(EncodeEntity('\t'), "");
    EXPECT_EQ(EncodeEntity(0), std::string(1, '\0'));
    EXPECT_EQ(EncodeEntity(160), "&nbsp;");
    EXPECT_EQ(EncodeEntity(175), "&hibar;");
    // 251 is still written by name and 252 as the bare byte, although the decoder knows names up
    // to 255.
    EXPECT_EQ(EncodeEntity(251), "&ucirc;");
    EXPECT_EQ(EncodeEntity(252), "\xFC");
    EXPECT_EQ(EncodeEntity(150), "\x96");
    // Turns the names of high characters off; markup characters are still encoded.
    LiteralHighCharacters = true;
    EXPECT_EQ(EncodeEntity(251), "\xFB");
    EXPECT_EQ(EncodeEntity('<'), "&lt;");
}

TEST_F(EntityGlobals, EveryEncodedCharacterDecodesBack) {
    ASSERT_EQ(EntityNames.size(), 104u);
    // Starts at 32, since a control character such as the tab has an empty encoding and could not
    // come back.
    for (int c = 32; c < 256; ++c) {
        const std::string enc = EncodeEntity(static_cast<unsigned char>(c));
        EXPECT_EQ(DecodeEntities(enc), std::string(1, static_cast<char>(c))) << c << " " << enc;
    }
    // From entry 8 on, the table follows the characters from 160: entry 8 is 160 and entry 103 is
    // 255. Adding or moving a name would shift every one after it.
    for (std::size_t k = 8; k < EntityNames.size(); ++k)
        EXPECT_EQ(DecodeEntities("&" + std::string(EntityNames[k]) + ";"),
                  std::string(1, static_cast<char>(160 + k - 8)))
            << EntityNames[k];
}

TEST(u3Utils, HtmlTabsAndAmpersands) {
    // The tab becomes a run of blanks, and the high byte stays as it is instead of getting a name.
    EXPECT_EQ(EncodeHtmlTabs("a\t<&>\xE9"), "a        &lt;&#38;&gt;\xE9");
    EXPECT_EQ(EncodeAmpersands("a&<b"), "a&#38;<b");
}

TEST(u3Utils, UrlAndFormEncoding) {
    EXPECT_EQ(UrlEncode(" "), "%20");
    // Hex digits are written in lower case.
    EXPECT_EQ(UrlEncode("\xE9"), "%e9");
    EXPECT_EQ(UrlEncode("aZ9!$'()*-.@_"), "aZ9!$'()*-.@_");
    EXPECT_EQ(UrlEncode("a/b?c=\n"), "a%2fb%3fc%3d%0a");
    // Blanks stay here, unlike in UrlEncode; the signs that separate fields, line breaks and "%"
    // are encoded.
    EXPECT_EQ(EncodeFormValue("a=b&c\r\nd e%"), "a%3db%26c%0d%0ad e%25");
    // The percent sign itself is encoded, so a literal "%0d" cannot be mistaken for an encoded
    // line break.
    EXPECT_EQ(EncodeFormValue("%0d"), "%250d");
}

// Each digest byte gives two letters, 'A' plus the half-byte value, and the second argument counts
// bytes. D4 gives 4 = E and D = N, then 1D gives D = N and 1 = B, hence "ENNB". In the second case
// 00 is read as 01 and gives "BA".
TEST(u3Utils, DigestLetters) {
    // MD5("") = d41d8cd9...: low nibble first.
    EXPECT_EQ(DigestLetters("", 2), "ENNB");
    // MD5("168") = 006f52e9...: the zero byte is taken as 1.
    EXPECT_EQ(DigestLetters("168", 4), "BAPGCFJO");
    const std::string all = DigestLetters("168", 16);
    ASSERT_EQ(all.size(), 32u);
    // The pair "AA" would stand for a zero byte, which must not occur.
    for (std::size_t i = 0; i < all.size(); i += 2) EXPECT_NE(all.substr(i, 2), "AA") << i;
    for (char c : all) EXPECT_TRUE(c >= 'A' && c <= 'P');
    EXPECT_EQ(DigestLetters("168", 0), "");
}

TEST(u3Utils, ResourcesNeverRunLow) {
    // The figure is a constant, and even a limit of 100, which is above it, does not lead to a
    // stop.
    EXPECT_EQ(FreeGdiResources(), 75);
    EXPECT_FALSE(LowResourcesStop(true));
    EXPECT_FALSE(LowResourcesStopAt(false, 100));
}

TEST(u3Utils, SleepPumpingServesTheEventQueue) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are declared before own and outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Run alone, this file has no application; after another file of the same
    // test program, there may be one already.
    std::unique_ptr<QCoreApplication> own;
    if (!QCoreApplication::instance()) {
        SleepPumping(1, 0);  // no application: just sleeps
        own = std::make_unique<QCoreApplication>(argc, argv);
    }
    bool ran = false;
    // A queued call runs only when events are processed. A direct one would set ran at once and
    // say nothing about SleepPumping.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    SleepPumping(1, 0);
    EXPECT_TRUE(ran);
}
