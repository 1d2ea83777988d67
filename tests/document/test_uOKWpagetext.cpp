/*
 * Checks what a page object makes of its stored text: the plain copy, term search, word counts,
 * titles, keyword slots, browse order, style renumbering and the replacing of link aliases. The
 * fixture holds one hypertext set in code page 1252, and its helpers build pages from tagged
 * strings closed by a zero byte. Tables of cases run through one loop, with a trace that names the
 * failing row. Search and word count are also compared with the plain copy on 600 generated texts,
 * so the plain copy serves as the reference for both. Messages go to a recording responder, which
 * the fixture installs before each test and removes after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/uOKWpagetext.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

// Keeps each request for later checks and gives the default answer for its kind, so a message
// raised by the code under test is answered at once.
struct RecordingResponder : IMessageResponder {
    int Answer(const MessageRequest& request) override {
        seen.push_back(request);
        return DefaultAnswer(request.kind);
    }
    std::vector<MessageRequest> seen;
};

// Packs each value as four bytes in the machine's own order, so {0, 9} gives eight bytes. The
// append takes an explicit length because the bytes may be zero.
std::string I32s(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (std::int32_t v : values) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }
    return out;
}

// Closes a text with the zero byte that ends page text. The string is built by count, since
// appending the literal "\0" would add nothing.
std::string Z(const std::string& text) { return text + std::string(1, '\0'); }
// Builds the tag from the object's id, so expected texts follow whatever id registration gave the
// object.
std::string Ref(const TOKWoggetto* object) { return MakeRefTag(static_cast<std::uint32_t>(object->GetId())); }

// The members are built in the order they are declared: env must come before set, which is given
// its address, and outlives it on destruction.
class PageTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.codePage = 1252;
        SetMessageResponder(&responder);
    }
    // The responder is a member of the fixture, so the pointer to it must be withdrawn before the
    // fixture goes.
    void TearDown() override { SetMessageResponder(nullptr); }

    // Makes an object of the given kind and enters it in the set. Kind and hypertext are in place
    // before Release and InitNew run, and Register comes last. Registering with -1 lets tests
    // count on the order of creation: the third page made gets index 2.
    template <typename T = TOKWoggetto>
    T* Add(TOggettiHel kind, const std::string& name = {}) {
        auto* object = new T;
        object->SetKind(kind);
        object->SetHypertext(&set);
        object->Release();
        object->InitNew();
        if (!name.empty()) object->SetName(name);
        object->Register(-1);
        return object;
    }
    // The default title matters to the title test: it is one that TitleFromText may replace,
    // unlike a title such as "My page".
    TOKWtesto* AddPage(const std::string& text, const std::string& title = "Untitled 1") {
        auto* page = Add<TOKWtesto>(testoHtml, title);
        page->SetMainBlock(std::make_unique<TMemoryStream>(Z(text)));
        return page;
    }
    // Stores the bytes as they are, with no zero added, so a caller can also give a block that is
    // wholly empty.
    static void SetText(TOKWtesto* page, const std::string& bytes) {
        page->SetMainBlock(std::make_unique<TMemoryStream>(bytes));
    }

    RecordingResponder responder;
    Environment env;
    TOKWset set{&env};
};

// The plain text is a page without its markup: a paragraph head becomes CR LF, while run heads and
// reference tags leave nothing behind.
TEST_F(PageTextTest, PlainText) {
    struct Case {
        const char* what;
        std::string text;
        int flags;
        std::string expected;
    };
    // In the first row the paragraph head gives CR LF, "Ab" is lower-cased, the run head vanishes
    // and "c" follows directly, which makes "\r\nabc". In the code page row, 0xC0 and 0x8A become
    // 0xE0 and 0x9A, the small letters of code page 1252.
    const Case cases[] = {
        {"paragraph head and run head", "<Z S0 >Ab<Y c000000 >C", 0, "\r\nabc"},
        {"capitals kept", "<Z S0 >Ab<Y c000000 >C", TOKWtesto::PlainKeepCase, "\r\nAbC"},
        {"entities decoded after lower-casing", "<Z S0 >x &lt;&amp;&gt; &Eacute;", 0, "\r\nx <&> \xE9"},
        {"code page capitals", "<Z S0 >\xC0\x8A", 0, "\r\n\xE0\x9A"},
        {"legacy block skipped", "<Z S0 >a<D>hidden<d>b<F x>gone<f>c", 0, "\r\nabc"},
        {"legacy block never closed", "<Z S0 >a<R>rest", 0, "\r\na"},
        {"blanked run heads and controls", "<Z S0 >a\x03\x03\x03\tb", 0, "\r\nab"},
        {"reference tags drop out", "<Z S0 >see <$00000002>here<%>", 0, "\r\nsee here"},
        {"tag left open at the end", "<Z S0 >ab<Y c00", 0, "\r\nab"},
        {"two paragraphs", "<Z S0 >one<Z S1 >two", 0, "\r\none\r\ntwo"},
    };
    // One page serves all rows; each row replaces its main block.
    TOKWtesto* page = AddPage("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetText(page, Z(c.text));
        EXPECT_EQ(page->GetPlainText(c.flags), c.expected);
    }

    // The older tag set has no paragraph heads and no legacy blocks.
    SetText(page, Z("<Z S0 >a<D>b<d>"));
    // Under version 1 the same kind of text gives "ab": the head adds no CR LF and the "b" between
    // the D tags is kept.
    page->Rec().Set<rec::page::TextVersion>(1);
    EXPECT_EQ(page->GetPlainText(0), "ab");

    // A page with no main block at all must give an empty text as well, not just one whose block
    // holds a lone zero.
    page->DropMainBlock();
    EXPECT_EQ(page->GetPlainText(0), "");
}

// MatchTerms takes two alternatives of two terms each. An alternative holds when its terms are all
// found, and the result is the first term of the one that holds, in the case it was searched in,
// or an empty string.
TEST_F(PageTextTest, MatchingTerms) {
    // The plain text searched here is "\r\nthe quick brownfox", because the run head before "fox"
    // adds no blank.
    TOKWtesto* page = AddPage("<Z S0 >The Quick brown<Y y1 >fox");
    struct Case {
        const char* a1;
        const char* a2;
        const char* b1;
        const char* b2;
        int flags;
        const char* expected;
    };
    // In the second row "quick" is found but "cat" is not, so the first alternative fails and
    // "fox" from the second is returned. With the case kept, "QUICK" is not in the text and
    // "Quick" is, so again the second alternative answers.
    const Case cases[] = {
        {"quick", "", "", "", 0, "quick"},
        {"quick", "cat", "fox", "", 0, "fox"},
        {"", "brown", "", "", 0, "brown"},   // a lone second term moves up
        {"", "", "fox", "brown", 0, "fox"},  // an empty first alternative gives way
        {"", "", "", "dog", 0, ""},
        {"", "", "", "fox", 0, ""},        // a lone last term is never a first term
        {"", "cat", "", "fox", 0, "fox"},  // ... unless the first alternative holds one
        {"", "", "dog", "fox", 0, ""},     // the second alternative needs both
        {"QUICK", "", "", "", 0, "quick"},
        {"QUICK", "", "Quick", "", TOKWtesto::PlainKeepCase, "Quick"},
        {"brownfox", "", "", "", 0, "brownfox"},  // runs join across a run head
        {"fox", "", "the", "", 0, "fox"},         // the first alternative wins, met later in the text
        {"fox", "the", "quick", "", 0, "fox"},    // ... its second term met before its first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a1) + "/" + c.a2 + "/" + c.b1 + "/" + c.b2);
        EXPECT_EQ(page->MatchTerms(c.a1, c.a2, c.b1, c.b2, c.flags), c.expected);
    }
}

// The search as it was: the page's whole plain text made, then looked through.
bool FoundInPlainCopy(TOKWtesto& page, const std::string& term, int flags) {
    // The plain copy is lower-cased unless the case is kept, so the term must be treated the same
    // way, in the code page that SetUp gives the environment.
    const std::string sought = (flags & TOKWtesto::PlainKeepCase) ? term : LowerCodePage(term, 1252);
    // An empty term needs its own test: find would report it at position 0, while MatchTerms
    // reports nothing for it.
    return !sought.empty() && page.GetPlainText(flags).find(sought) != std::string::npos;
}
// MatchTerms returns the term it found, so a result that is not empty means found. The three other
// terms stay empty to leave a single plain search.
bool Found(TOKWtesto& page, const std::string& term, int flags) {
    return !page.MatchTerms(term, "", "", "", flags).empty();
}

// The search and the word count read the page text where it lies; they must
// find and count what the plain copy of the page holds.
TEST_F(PageTextTest, TermsFoundInTheTextAsItLies) {
    constexpr int Keep = TOKWtesto::PlainKeepCase;
    struct Case {
        const char* what;
        std::string text;
        std::string term;
        int flags;
        bool found;
    };
    // The rows with a zero byte inside give their length, 15, because a string made from the bare
    // literal would stop at that zero. The literal after "\x03\x03" is split because the "e" that
    // follows is a hex digit and would be read into the escape.
    const Case cases[] = {
        {"word at the page's start", "quetzal<Z S0 >x", "quetzal", 0, true},
        {"word at the page's end", "<Z S0 >x QuetZal", "quetzal", 0, true},
        {"bold run inside a word", "<Z S0 >quet<B>zal</B>", "quetzal", 0, true},
        {"link inside a word", "<Z S0 >ab<$00000002>cd<%>", "abcd", 0, true},
        {"table cells run together", "<Z S0 ><$FF000001>one<T>two<T>", "onetwo", 0, true},
        {"cell paragraphs do not", "<Z S0 ><$FF000001><Z S0 >one<T><Z S0 >two<T>", "onetwo", 0, false},
        {"paragraphs part words", "<Z S0 >one<Z S0 >two", "onetwo", 0, false},
        {"... by CR LF", "<Z S0 >one<Z S0 >two", "one\r\ntwo", 0, true},
        {"blanked run heads inside a word",
         "<Z S0 >qu\x03\x03"
         "etzal",
         "quetzal", 0, true},
        {"entity cut by a run head", "<Z S0 >caf&eac<Y y1 >ute; au lait", "caf\xE9 au", 0, true},
        {"entity cut by a paragraph head", "<Z S0 >caf&eac<Z S0 >ute;", "caf\xE9", 0, false},
        {"entity in a word", "<Z S0 >R&amp;D", "r&d", 0, true},
        {"an entity's name is not text", "<Z S0 >R&amp;D", "amp", 0, false},
        {"capital found by its small letter", "<Z S0 >\xC9T\xC9", "\xE9t\xE9", 0, true},
        {"... and by itself", "<Z S0 >\xE9t\xE9", "\xC9T\xC9", 0, true},
        {"... not when the case is kept", "<Z S0 >\xC9T\xC9", "\xE9t\xE9", Keep, false},
        {"named capital entity lower-cased", "<Z S0 >&Eacute;t\xE9", "\xE9T\xC9", 0, true},
        {"... kept", "<Z S0 >&Eacute;t\xE9", "\xC9t\xE9", Keep, true},
        {"legacy block hides a word", "<Z S0 >a<D>quetzal<d>b", "quetzal", 0, false},
        {"... and joins what stands around it", "<Z S0 >a<D>quetzal<d>b", "ab", 0, true},
        {"the zero byte ends the text", std::string("<Z S0 >quet\0zal", 15), "quetzal", 0, false},
        {"... also inside a tag", std::string("<Z S0 >ab<B\0>cd", 15), "abcd", 0, false},
        {"a tag left open ends the text", "<Z S0 >ab<Y quetzal", "quetzal", 0, false},
        {"a tag's attributes are not text", "<Z S0 F\"Quetzal\" >x", "quetzal", 0, false},
    };
    // Both ways are held against the expected value as well as, in effect, each other; comparing
    // just the two would let a mistake they share go by.
    TOKWtesto* page = AddPage("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetText(page, Z(c.text));
        EXPECT_EQ(FoundInPlainCopy(*page, c.term, c.flags), c.found);
        EXPECT_EQ(Found(*page, c.term, c.flags), c.found);
    }
}

TEST_F(PageTextTest, SearchAndWordCountAgreeWithThePlainCopy) {
    // Pages put together from pieces that tags, entities and controls cut
    // or join; every piece of their plain text is looked for, and their
    // words counted, both ways.
    const std::vector<std::string> pieces = {"<Z S0 >",
                                             "<Z S1 c00FF00 >",
                                             "<Y y1 >",
                                             "<B>",
                                             "</B>",
                                             "<$00000002>",
                                             "<%>",
                                             "<$FF000001>",
                                             "<T>",
                                             "<@>",
                                             "<D>x<d>",
                                             "<F",
                                             "<R>",
                                             ">",
                                             "<",
                                             "&amp;",
                                             "&AMP;",
                                             "&lt;",
                                             "&Eacute;",
                                             "&eacute;",
                                             "&#201;",
                                             "&#x41;",
                                             "&#65",
                                             "&#",
                                             "&",
                                             "&&",
                                             "&&x",
                                             "&am",
                                             "p;",
                                             "ute;",
                                             "&eac",
                                             "&nbsp;",
                                             "&notin;",
                                             "&#9999999999;",
                                             ";",
                                             "\x03",
                                             "\t",
                                             "\r\n",
                                             std::string(1, '\0'),
                                             "\xC9",
                                             "\xE9",
                                             "\x8A",
                                             "\x9F",
                                             "\xFF",
                                             "a",
                                             "B",
                                             "q",
                                             "Quet",
                                             "zal",
                                             "quetzal",
                                             " ",
                                             "-",
                                             "12",
                                             "3",
                                             "x1",
                                             "2024",
                                             "lorem ipsum dolor sit amet consectetur adipiscing",
                                             "Sed do eiusmod tempor, incididunt ut labore.",
                                             "caf\xE9 cr\xE8me br\xFBl\xE9"
                                             "e \x9F"
                                             "a"};
    // A fixed seed makes the same texts on each run, so a failure can be repeated.
    std::mt19937 random(81);
    TOKWtesto* page = AddPage("");
    // Each round builds one text and puts it through the search in both case modes and through the
    // word count with four flag values.
    for (int n = 0; n < 600; ++n) {
        std::string text;
        // Takes 0 to 23 pieces. With none the text is empty, and a zero byte among the pieces ends
        // the text early, so what comes after it must be ignored by both ways.
        for (int k = int(random() % 24); k > 0; --k) text += pieces[random() % pieces.size()];
        SetText(page, Z(text));
        // One text in ten, from n = 9 on, is read under the older tag set, where heads and legacy
        // blocks are treated differently.
        page->Rec().Set<rec::page::TextVersion>(n % 10 == 9 ? 1 : 2);
        // The text is printed with its control bytes escaped, so a failing one can be copied from
        // the log.
        SCOPED_TRACE(::testing::PrintToString(text));
        for (const int flags : {0, TOKWtesto::PlainKeepCase}) {
            const std::string plain = page->GetPlainText(flags);
            // The whole plain text is itself a term, the longest match possible. The fixed terms
            // add ones that may be absent, among them "amp", which must not be found merely
            // because an entity is spelled with it.
            std::vector<std::string> terms = {plain, "quetzal", "&", "amp", "\xE9", "A"};
            // Adds each run of one to four bytes of the plain text, as far as it fits. A plain
            // text of five bytes gives 5 + 4 + 3 + 2 = 14 terms.
            for (std::size_t at = 0; at < plain.size(); ++at)
                for (std::size_t length = 1; length <= 4 && at + length <= plain.size(); ++length)
                    terms.push_back(plain.substr(at, length));
            for (const std::string& term : terms)
                ASSERT_EQ(Found(*page, term, flags), FoundInPlainCopy(*page, term, flags))
                    << ::testing::PrintToString(term) << " flags " << flags;
        }
        // The flags here belong to the word count. The reference is the lower-cased plain copy,
        // made with flags 0 each time.
        for (int flags = 0; flags < 4; ++flags) {
            // The counters start from zero in each round because CountWords adds to what it is
            // given.
            int lines = 0, characters = 0, plainLines = 0, plainCharacters = 0;
            ASSERT_EQ(page->CountWords(flags, lines, characters),
                      CountWords(page->GetPlainText(0), flags, plainLines, plainCharacters));
            ASSERT_EQ(lines, plainLines);
            ASSERT_EQ(characters, plainCharacters);
        }
    }
}

TEST(CountWordsTest, WordsLinesAndCharacters) {
    struct Case {
        const char* text;
        int flags;
        int words, lines, characters;
    };
    // In "12 ab 3c" the words are "ab" and "3c", since a run of digits alone is no word unless
    // CountDigitWords is set. The characters are the six letters and digits; CountAllChars adds
    // the two blanks and makes eight. Lines count the line feeds, so "one\r\ntwo\nthree" has two.
    const Case cases[] = {
        {"12 ab 3c", 0, 2, 0, 6},
        {"12 ab 3c", CountDigitWords, 3, 0, 6},
        {"12 ab 3c", CountAllChars, 2, 0, 8},
        {"one\r\ntwo\nthree", 0, 3, 2, 11},
        {"\xE9t\xE9 caf\xE9", 0, 2, 0, 7},  // bytes from 192 up are letters
        {"a-b,c", 0, 3, 0, 3},
        {"", 0, 0, 0, 0},
        {"2024", 0, 0, 0, 4},
        {"a\x80"
         "b\xBF"
         "c\xC0\xFF",
         0, 3, 0, 5},                            // 128..191 separate, 192..255 letters
        {"a\r\nb\r\n", CountAllChars, 2, 2, 2},  // CR and LF are never characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int lines = 0, characters = 0;
        EXPECT_EQ(CountWords(c.text, c.flags, lines, characters), c.words);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(characters, c.characters);
    }
    // From 5 and 10, the one line feed in "a\nb" gives 6 lines and its two letters give 12
    // characters.
    int lines = 5, characters = 10;  // counts are added to
    CountWords("a\nb", 0, lines, characters);
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(characters, 12);
}

// The words are "hello", "world" and "more": "2024" is digits alone and the decoded "&" is no
// letter. The two lines come from the CR LF of the two paragraph heads.
TEST_F(PageTextTest, CountingTheWordsOfAPage) {
    TOKWtesto* page = AddPage("<Z S0 >Hello world<Z S1 >2024 &amp; more");
    int lines = 0, characters = 0;
    EXPECT_EQ(page->CountWords(0, lines, characters), 3);
    EXPECT_EQ(lines, 2);
    // A released page has no words to count, although the object itself is still there to be
    // asked.
    page->Release();
    EXPECT_EQ(page->CountWords(0, lines, characters), 0);

    // Long runs of letters are counted sixteen bytes at a time: a word of
    // digits that ends just before such a block is still no word.
    TOKWtesto* runs = AddPage("<Z S0 >abcdefghijklm 12 abcdefghijklmno pq");
    for (const int flags : {0, CountDigitWords}) {
        // Cleared for each flag, since the counts are added up. The runs hold 13 + 2 + 15 + 2 = 32
        // letters and digits whatever the flag; the flag only decides whether "12" makes a fourth
        // word.
        lines = characters = 0;
        EXPECT_EQ(runs->CountWords(flags, lines, characters), flags ? 4 : 3);
        EXPECT_EQ(characters, 32);
    }
}

// TitleFromText gives a page still called "Untitled ..." a name taken from its first paragraphs,
// and leaves the name alone when there is nothing to take or the title is another one.
TEST_F(PageTextTest, TitleFromText) {
    // Fifty characters are long enough to need no second paragraph and stay below the limit of 71
    // tested at the end.
    const std::string long50(50, 'x');
    struct Case {
        const char* what;
        std::string title;
        std::string text;
        std::string expected;
    };
    // "Hi" is too short to stand alone, so the next paragraph is joined to it by a blank, and
    // "rest" is no longer needed. Three blanks cut "Title   and more" to "Title", but in "A
    // bcdef" the cut would leave a single letter, so the text stays whole. Characters that mean
    // markup are exchanged: "&" for "+", "<" and ">" for square brackets, and the straight quote
    // for byte 0x94.
    const Case cases[] = {
        {"continuation dropped", "Untitled 4", "<Z S0 >(...continue)<Z S1 >Big heading<Z S0 >body text", "Big heading"},
        {"short paragraphs joined", "Untitled 4", "<Z S0 >Hi<Z S0 >there my friend<Z S0 >rest", "Hi there my friend"},
        {"long text taken whole", "Untitled 4", "<Z S0 >" + long50 + "<Z S0 >", long50},
        {"cut before three blanks", "Untitled 4", "<Z S0 >Title   and more<Z S0 >", "Title"},
        {"three blanks too early", "Untitled 4", "<Z S0 >A   bcdef<Z S0 >", "A   bcdef"},
        {"leading blanks", "Untitled 4", "<Z S0 >   Spaced title here", "Spaced title here"},
        {"markup from entities", "Untitled 4", "<Z S0 >Tom &amp; &lt;Jerry&gt;<Z S0 >", "Tom + [Jerry]"},
        {"quotes made safe", "Untitled 4", "<Z S0 >Say \"hi\" now<Z S0 >", "Say \x94hi\x94 now"},
        {"nothing to take", "Untitled 4", "<Z S0 ><Z S0 >", "Untitled 4"},
        {"title chosen by the user", "My page", "<Z S0 >Some heading<Z S0 >", "My page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TOKWtesto* page = AddPage(c.text, c.title);
        page->TitleFromText();
        EXPECT_EQ(page->GetName(), c.expected);
    }
    // One paragraph of 100 letters is cut to 71, the longest title taken from text.
    TOKWtesto* page = AddPage("<Z S0 >" + std::string(100, 'y'));
    page->TitleFromText();
    EXPECT_EQ(page->GetName(), std::string(71, 'y'));
}

TEST_F(PageTextTest, NavigationParagraph) {
    AddPage("<Z S0 >first");
    AddPage("<Z S0 >second");
    TOKWtesto* page = AddPage("<Z S0 >body");
    // The tags expected below are worked out from this index: 1 for the page before and 3 for the
    // page after.
    ASSERT_EQ(page->Index(), 2);
    // The paragraph goes before the closing zero and is followed by a fresh paragraph head. The
    // argument 0x10 becomes the target of the contents link. The next link names index 3 although
    // the set has no page there yet.
    page->AppendNavigation(0x10);
    EXPECT_EQ(page->MainBlock()->Bytes(),
              Z("<Z S0 >body<Z S0 ><$00000001>&lt;&lt;<%> <$00000003>&gt;&gt;<%> <$00000010>(Contents)<%><Z S0 >"));

    // The cast holds because pages of this kind are created as TOKWtesto by AddPage.
    TOKWtesto* first = static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, 0));
    first->AppendNavigation(0);
    EXPECT_EQ(first->MainBlock()->Bytes(), Z("<Z S0 >first"));  // the first page gets none
}

// A page has 20 keyword slots. SetKeywords looks each name up, makes the keywords that are
// missing, reports those it made and writes the indices into the slots.
TEST_F(PageTextTest, Keywords) {
    TOKWoggetto* known = Add(keyword, "known");
    TOKWtesto* page = AddPage("<Z S0 >");
    std::vector<std::string> names{"known"};
    // With "known" in front this makes 21 names, one more than the page has slots for.
    for (int i = 1; i <= 20; ++i) names.push_back("kw" + std::to_string(i));
    std::vector<std::pair<std::string, int>> made;
    page->SetKeywords(names, &made, false);

    ASSERT_EQ(made.size(), 20u);  // "known" was found, not made
    // The index is 1 because "known" already holds 0 among the keywords.
    EXPECT_EQ(made.front(), (std::pair<std::string, int>("kw1", 1)));
    // Reads slot i straight from the page record, where the slots lie one after another, four
    // bytes each.
    const auto slot = [&](int i) {
        return page->Rec().At<std::int32_t>(rec::page::KeywordsOffset + 4 * std::size_t(i));
    };
    EXPECT_EQ(slot(0), known->Index());
    // Slot 0 went to "known", so kw1 to kw19 fill slots 1 to 19.
    EXPECT_EQ(set.GetObjectAt(keyword, slot(19))->GetName(), "kw19");
    // The 21st name gets its keyword but no slot on the page.
    EXPECT_TRUE(set.NameExists("kw20", keyword));
    for (int i = 0; i < 20; ++i) EXPECT_NE(set.GetObjectAt(keyword, slot(i))->GetName(), "kw20");

    // Keeping the existing ones: used slots move to the front, new ones follow.
    TOKWtesto* other = AddPage("<Z S0 >");
    // A slot holding -1 is free. All are freed first, then two are filled with gaps around them,
    // so the closing up can be seen.
    for (int i = 0; i < 20; ++i) other->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * std::size_t(i), -1);
    other->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * 2, 7);
    other->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * 5, 9);
    // The 7 in slot 2 and the 9 in slot 5 move to slots 0 and 1 in their old order, "known" takes
    // slot 2, and slot 5 is free again. The null pointer is for a caller that does not want the
    // list of keywords made.
    other->SetKeywords({"known"}, nullptr, true);
    const auto otherSlot = [&](int i) {
        return other->Rec().At<std::int32_t>(rec::page::KeywordsOffset + 4 * std::size_t(i));
    };
    EXPECT_EQ(otherSlot(0), 7);
    EXPECT_EQ(otherSlot(1), 9);
    EXPECT_EQ(otherSlot(2), known->Index());
    EXPECT_EQ(otherSlot(5), -1);
}

// Neighbours are found by browse number within a group, not by page index. A page with no
// neighbour on the side asked for gets its own index back.
TEST_F(PageTextTest, BrowseSequenceNeighbours) {
    // Adds a page with its place in the browse order; a number of -1 leaves it unnumbered.
    const auto numbered = [&](int group, int number) {
        TOKWtesto* p = AddPage("<Z S0 >");
        p->Rec().Set<rec::page::BrowseGroup>(static_cast<std::int16_t>(group));
        p->Rec().Set<rec::page::BrowseNumber>(static_cast<std::int16_t>(number));
        return p;
    };
    TOKWtesto* seven = numbered(1, 7);
    TOKWtesto* unnumbered = numbered(1, -1);
    TOKWtesto* one = numbered(1, 1);
    TOKWtesto* threeA = numbered(1, 3);
    TOKWtesto* threeB = numbered(1, 3);
    TOKWtesto* elsewhere = numbered(2, 2);
    TOKWtesto* freed = numbered(1, 2);
    freed->Release();
    // Group and number are written again after the release, so the page would fit between 1 and 3
    // and can be passed over just because it is free.
    freed->Rec().Set<rec::page::BrowseGroup>(1);
    freed->Rec().Set<rec::page::BrowseNumber>(2);

    struct Case {
        const char* what;
        std::int32_t got, expected;
    };
    // Of the two pages numbered 3, the one added first is the neighbour from either side, from 7
    // going back and from 1 going on. From the second of them, next leads to 7 and not to its
    // twin.
    const Case cases[] = {
        {"previous of 7", seven->GetPrevPage(), threeA->Index()},
        {"next of 1", one->GetNextPage(), threeA->Index()},
        {"next of 3", threeB->GetNextPage(), seven->Index()},
        {"previous of 3 skips the free page", threeA->GetPrevPage(), one->Index()},
        {"next of the last", seven->GetNextPage(), seven->Index()},
        {"previous of the first", one->GetPrevPage(), one->Index()},
        {"unnumbered", unnumbered->GetNextPage(), unnumbered->Index()},
        {"alone in its group", elsewhere->GetPrevPage(), elsewhere->Index()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(PageTextTest, RenumberingAStyle) {
    // A page that is changed takes this counter as its change stamp, so 42 on the page later shows
    // that it was marked.
    set.Header().SetI32(hdr::SaveCounter, 42);
    TOKWtesto* page = AddPage("<Z S1 >a<Z S10 >b<Z S1 c00FF00 >c<Z S0 f0 ><$ff000001>");
    page->SetChangeStamp(3);
    // The result is 1 although two heads change, so it does not count heads. S10 must stay as it
    // is: the whole number is compared, not its first digit.
    EXPECT_EQ(RenumberStyle(*page, 1, 2), 1);
    EXPECT_EQ(page->MainBlock()->Bytes(), Z("<Z S2 >a<Z S10 >b<Z S2 c00FF00 >c<Z S0 f0 ><$ff000001>"));
    EXPECT_EQ(page->GetChangeStamp(), 42);

    // The stamp is set back to 3 because no head uses style 5: nothing changes, and the page must
    // not be marked as changed.
    page->SetChangeStamp(3);
    EXPECT_FALSE(page->RenumberStyle(5, 6));
    EXPECT_EQ(page->GetChangeStamp(), 3);

    // A style number of 13 digits is reported once and left in place, and the heads after it are
    // still renumbered.
    TOKWtesto* damaged = AddPage("<Z S1234567890123 >x<Z S1 >y");
    EXPECT_TRUE(damaged->RenumberStyle(1, 3));
    EXPECT_EQ(damaged->MainBlock()->Bytes(), Z("<Z S1234567890123 >x<Z S3 >y"));
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].text, "Truncated line!");
}

// A link with the AutoImport action holds a file name and stands in for the page imported from
// that file. ResolvePageAliases puts the page itself wherever such a link is referred to.
TEST_F(PageTextTest, AutoImportLinksLeadToTheirPages) {
    TOKWtesto* intro = AddPage("<Z S0 >intro");
    // The page's second block carries the name of its source file after two numbers; the 9 equals
    // the length of "intro.htm", which has no closing zero.
    intro->SetSecondBlock(std::make_unique<TMemoryStream>(I32s({0, 9}) + "intro.htm"));

    TOKWoggetto* alias = Add(speclink);
    alias->Rec().Set<rec::slink::Action>(status::slink::AutoImport);
    // The name is in capitals on purpose: the page must be found whatever the case of the letters.
    alias->SetMainBlock(std::make_unique<TMemoryStream>(Z("INTRO.HTM")));
    TOKWoggetto* dangling = Add(speclink);
    dangling->Rec().Set<rec::slink::Action>(status::slink::AutoImport);
    dangling->SetMainBlock(std::make_unique<TMemoryStream>(Z("missing.htm")));
    EXPECT_EQ(alias->GetAutoImportTarget(), intro);
    // A link whose file belongs to no page gives itself back, so callers need no test for null.
    EXPECT_EQ(dangling->GetAutoImportTarget(), dangling);

    TOKWoggetto* button = Add(bottoneCGI);
    button->Rec().Set<rec::button::Link>(alias->GetId());
    TOKWoggetto* jump = Add(speclink);
    // An id of a link that does not exist must be cleared to -1, not kept.
    jump->Rec().Set<rec::slink::Target>(MakeObjectId(internetLink, 99));  // names nothing
    TOKWoggetto* zoned = Add(immagineNew);
    // The first zone leads to the alias and the second already to the page, so one must change and
    // the other stay. Zones lie rec::zone::Bytes apart in the record.
    zoned->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset, alias->GetId());
    zoned->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes, intro->GetId());

    // Refers to the alias in the text itself and also to the button, the jump and the zoned image,
    // whose own records hold links that have to be followed up.
    TOKWtesto* page = AddPage("<Z S0 >" + Ref(alias) + "go<%>" + Ref(dangling) + "stay<%>" + Ref(button) + Ref(jump) +
                              "j<%>" + Ref(zoned));
    TOKWtesto* empty = AddPage("");
    // This block lacks even the closing zero; the same call must turn it into a page with one
    // empty paragraph.
    SetText(empty, "");

    set.ResolvePageAliases();

    // In the text just the alias gives way to the page's tag. The tags of the button, jump and
    // zoned image stay, because for those the change is made inside their records.
    EXPECT_EQ(page->MainBlock()->Bytes(), Z("<Z S0 >" + Ref(intro) + "go<%>" + Ref(dangling) + "stay<%>" + Ref(button) +
                                            Ref(jump) + "j<%>" + Ref(zoned)));
    EXPECT_EQ(button->Rec().Get<rec::button::Link>(), intro->GetId());
    EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), -1);
    EXPECT_EQ(zoned->Rec().At<std::int32_t>(rec::pimg::ZonesOffset), intro->GetId());
    EXPECT_EQ(zoned->Rec().At<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes), intro->GetId());
    EXPECT_EQ(empty->MainBlock()->Bytes(), Z("<Z S0 >"));
}

}  // namespace
}  // namespace tavora
