// The page's background spell check, text search and dialog handlers on the
// box model, with the fake speller engine and the fake clock.
#include "EditorTestKit.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWpageSpell.h"
#include "foundation/RvSpellThread.h"
#include "foundation/RvSpellers.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// A page that hands its boxes' requests to its spell state, as the page view does.
class SpellPage : public TTextPage {
public:
    // The lambda reads body at each call instead of copying it, so a body set or cleared after
    // construction is seen by the spell state.
    SpellPage() : spell([this] { return body; }, settings) {}
    void CancelSpellCheck() override {
        TTextPage::CancelSpellCheck();
        spell.CancelSpellCheck();
    }
    void StartSpellTimer(TSpellCheckMode mode) override {
        TTextPage::StartSpellTimer(mode);
        spell.StartSpellTimer(mode);
    }
    TOKWbox* body = nullptr;
    TSpellPageSettings settings;
    // Declared after body and settings, which it works with, so it is built after them and
    // destroyed before them.
    TOKWpageSpell spell;
};

class PageSpell : public ::testing::Test {
public:
    // Puts a spelling page behind the kit's box. The manual clock goes in first so that timers
    // started later run on it, and time passes only when a test advances it.
    PageSpell() : frameSet(set) {
        SetClock(&clock);
        std::string tmpl = (fs::temp_directory_path() / "tavora-pagespell-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so it needs writable data. Each
        // test gets its own folder, and the user dictionary is kept there.
        EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        checker.UserDictionaryFolder = dir.string();
        auto fake =
            std::make_unique<TFakeSpellEngine>(QStringList{"good", "fine", "bad", "here", "spelling", "first", "last",
                                                           "cell", "word", "a", "header", "footer", "hello", "world"});
        // The plain pointer is taken before ownership moves to the checker. It lets tests read
        // which words were asked for, and is valid only as long as the checker keeps this engine.
        engine = fake.get();
        checker.OpenWith(std::move(fake));
        page.settings.checker = &checker;
        page.workingText = &text;
        frameSet.AddPage(page);
        // From here on the box sends its cancel and timer requests to the spelling page instead of
        // the kit's own page.
        kit.box->Page = &page;
        kit.box->Hypertext = &set;
        kit.box->Loaded = true;
        page.body = kit.box.get();
    }
    ~PageSpell() override {
        // The box goes first, while the page, the set and the manual clock it may still use are in
        // place. Only then are the clock and the folder taken away.
        kit.box.reset();
        SetClock(nullptr);
        fs::remove_all(dir);
    }

    TOKWbox& Box() { return *kit.box; }
    TOKWparag& Para(std::size_t i) { return *kit.box->Paragraphs.at(i); }
    TOKWpageSpell& Spell() { return page.spell; }
    // Every paragraph's marker, "|" between them.
    static std::string Markers(const TOKWbox& box) {
        // A paragraph that has not been checked has an empty marker, while a checked one has a
        // blank for each good character and "!" for each misspelt one. The tests rely on that
        // difference.
        std::string s;
        for (std::size_t i = 0; i < box.Paragraphs.size(); ++i)
            s += (i ? "|" : "") + box.Paragraphs[i]->SpellMarker.ToString();
        return s;
    }
    std::string Markers() { return Markers(Box()); }
    // Runs a started check to its end.
    void RunOut() { clock.Advance(10000); }
    // Replaces [from, to) of a paragraph as the user would.
    void Replace(std::int32_t para, std::int32_t from, std::int32_t to, const std::string& text) {
        // Goes through the selection and the text attributes rather than changing Text directly,
        // so the box cancels a running check and arms a new one as it does for typing.
        Box().SetSelection({para, from}, {para, to});
        Box().GetTextAttributes()->ReplaceSelection(text);
    }

    ManualClock clock;
    fs::path dir;
    TOKWset set;
    TOKWtesto text;
    TRvSpellChecker checker;
    TFakeSpellEngine* engine = nullptr;
    SpellPage page;
    TUndoFrameSet frameSet;
    testkit::BoxKit kit;
};

// ------------------------------------------------------------ background

TEST_F(PageSpell, ChecksTheWholePageTwoSecondsAfterTheLastEdit) {
    kit.Add("good wrod");
    kit.Add("fine");
    kit.Add("bad speling here");
    kit.Layout();
    Box().BeginUpdate();
    Box().EndUpdate();  // arms a check of changed paragraphs
    // The first wait stops 1 ms short of the delay. The second lock and release start the delay
    // anew, so another wait of the same length still starts nothing, and one more millisecond
    // does.
    clock.Advance(TOKWpageSpell::SpellDelayMs - 1);
    Box().BeginUpdate();
    Box().EndUpdate();  // re-arms: the delay starts again
    clock.Advance(TOKWpageSpell::SpellDelayMs - 1);
    EXPECT_EQ(Spell().SpellThread(), nullptr);
    clock.Advance(1);
    EXPECT_NE(Spell().SpellThread(), nullptr);
    RunOut();
    // "wrod" covers characters 5 to 8 of the first paragraph, so its marker is five blanks and
    // four marks. Good paragraphs get blanks, not an empty marker.
    EXPECT_EQ(Markers(), "     !!!!|    |    !!!!!!!     ");
    EXPECT_EQ(Spell().SpellThread(), nullptr);
    EXPECT_TRUE(Spell().SpellFinishedFlag());
}

TEST_F(PageSpell, AfterAnEditOnlyTheEditedParagraphIsCheckedAgain) {
    kit.Add("good wrod");
    kit.Add("fine");
    kit.Add("bad speling here");
    kit.Layout();
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    RunOut();
    // Forgets the words of the first full check, so that the list below shows only what the edit
    // caused to be checked.
    engine->Checked.clear();
    const TSpellMarks first = Para(0).SpellMarker;

    // Characters 4 up to 11 are "speling". The edit empties the marker of the whole paragraph, so
    // all three of its words are checked again and not just the new one.
    Replace(2, 4, 11, "spelling");
    EXPECT_TRUE(Para(2).SpellMarker.empty());
    clock.Advance(TOKWpageSpell::SpellDelayMs);
    RunOut();
    EXPECT_EQ(engine->Checked, (QStringList{"bad", "spelling", "here"}));
    EXPECT_TRUE(Para(0).SpellMarker == first);
    EXPECT_EQ(Para(2).SpellMarker.ToString(), std::string(Para(2).Text.size(), ' '));
}

TEST_F(PageSpell, HeaderFooterAndTableCellsAreChecked) {
    kit.Add("hedaer").Kind = pkHeader;
    kit.Add("first");
    TOKWparag& holder = kit.Add();
    testkit::FakeTable& table = kit.AppendTable(holder, 1, 2, 100, "cel");
    kit.Add("last");
    kit.Add("foter").Kind = pkFooter;
    // The box finds header and footer by these counts, so they have to agree with the kinds given
    // to the first and last paragraph.
    Box().HeaderCount = 1;
    Box().FooterCount = 1;
    kit.Layout();
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    RunOut();
    // The cells come before the table's own paragraph.
    EXPECT_EQ(engine->Checked, (QStringList{"hedaer", "first", "cel", "cel", "last", "foter"}));
    // The table's paragraph holds one character, the object itself, which is marked with a single
    // blank as correct.
    EXPECT_EQ(Markers(), "!!!!!!|     | |    |!!!!!");
    EXPECT_EQ(Markers(*table.cells[0]), "!!!");
    EXPECT_EQ(Markers(*table.cells[1]), "!!!");
}

TEST_F(PageSpell, AnEditDuringACheckDiscardsWhatTheCheckHadNotDone) {
    kit.Add("wrod one");
    kit.Add("wrod two");
    kit.Add("wrod three");
    kit.Layout();
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    // One step checks one paragraph. Advancing by the start delay and a single step therefore
    // stops the walk between the first and the second.
    clock.Advance(TRvSpellThread::StartDelayMs + TRvSpellThread::StepMs);  // the first paragraph only
    EXPECT_EQ(Para(0).SpellMarker.ToString(), "!!!! !!!");
    EXPECT_TRUE(Para(1).SpellMarker.empty());

    // The third paragraph has not been reached yet. The second must remain unmarked too, because
    // the later check of changed paragraphs finds its work by the empty markers.
    Replace(2, 0, 4, "word");  // cancels the running check
    EXPECT_EQ(Spell().SpellThread(), nullptr);
    EXPECT_TRUE(Spell().SpellFinishedFlag());
    EXPECT_TRUE(Para(1).SpellMarker.empty());

    clock.Advance(TOKWpageSpell::SpellDelayMs);
    RunOut();  // the check of changed paragraphs picks up what is left
    // "one", "two" and "three" are not in the small word list either, so they are marked along
    // with "wrod"; the replaced "word" is not.
    EXPECT_EQ(Markers(), "!!!! !!!|!!!! !!!|     !!!!!");
}

TEST_F(PageSpell, AReportNoLongerFittingItsParagraphIsDropped) {
    kit.Add("wrod");
    kit.Layout();
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    TRvSpellThread* thread = Spell().SpellThread();
    ASSERT_NE(thread, nullptr);
    // The test takes the place of the thread and makes its two calls by hand: first one to fetch a
    // paragraph, then one to report a misspelling in it. This makes it possible to change the text
    // between them.
    auto& info = *static_cast<TParInfoForThread*>(thread->Info());
    std::string_view handed;
    Spell().SpellNextParagraph(*thread, handed, info);
    ASSERT_EQ(handed, "wrod");

    // The new text is as long as the old one, so position 0 and length 4 still fit. Only comparing
    // the content shows that the report is out of date.
    Para(0).Text = "xyzw";  // changed behind the walk's back
    Spell().SpellMisspelled(4, 0, info);
    EXPECT_TRUE(Para(0).SpellMarker.Runs().empty());

    Para(0).Text = "wrod";
    // The arguments are length, then position. Four characters from position 2 would end at 6,
    // past the paragraph's 4, so the report is dropped although the text is right again.
    Spell().SpellMisspelled(4, 2, info);  // beyond the end
    EXPECT_TRUE(Para(0).SpellMarker.Runs().empty());
    // The same report with a fitting position is accepted, which shows that the two refusals above
    // were due to the text and the range.
    Spell().SpellMisspelled(4, 0, info);
    EXPECT_EQ(Para(0).SpellMarker.ToString(), "!!!!");
}

TEST_F(PageSpell, ALongParagraphIsMarkedAsAWholeCheckMarksItWithoutACopy) {
    std::string line;
    while (line.size() < 2 * TRvSpellChecker::PieceSize) line += "good wrod fine here ";
    line += "speling";
    kit.Add(line);
    kit.Layout();
    std::string expected(line.size(), ' ');
    // The expected marks come from checking the whole text in one call, so the background check
    // has to find the same words wherever the text is cut into pieces.
    for (const TSpellProblem& p : checker.CheckText(line)) expected.replace(p.position, p.length, p.length, '!');

    Spell().RunSpellCheck(TSpellCheckMode::Every);
    RunOut();
    EXPECT_TRUE(Para(0).SpellMarker.ToString() == expected);
    // The last 12 characters are "here " and "speling", which gives five blanks and seven marks.
    EXPECT_EQ(Para(0).SpellMarker.ToString().substr(line.size() - 12), "     !!!!!!!");
    // A piece may run a little past PieceSize, but by less than 64 characters, so a long paragraph
    // does not reach the engine as a whole.
    EXPECT_LT(checker.LargestPiece(), TRvSpellChecker::PieceSize + 64);

    // The text handed to the check is the paragraph's own.
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    TRvSpellThread* thread = Spell().SpellThread();
    ASSERT_NE(thread, nullptr);
    std::string_view handed;
    Spell().SpellNextParagraph(*thread, handed, *static_cast<TParInfoForThread*>(thread->Info()));
    // Equal addresses prove that the view points into the paragraph. Equal content alone would
    // also hold for a copy.
    EXPECT_EQ(handed.data(), Para(0).Text.data());
    EXPECT_EQ(handed.size(), line.size());
}

TEST_F(PageSpell, ALongCheckedParagraphHoldsItsMarksAsRuns) {
    // A long line with a few misspelt words: the marks are one run per word,
    // nothing kept per character, and each word's edges read back as marked.
    std::string line;
    std::vector<std::size_t> bad;
    // Each block fills the line up to at least the next 100000 characters and then adds one
    // misspelt word, whose start is remembered before it is appended.
    for (int block = 0; block < 3; ++block) {
        while (line.size() < std::size_t(block + 1) * 100000) line += "good fine here ";
        bad.push_back(line.size());
        line += "wrod ";
    }
    kit.Add(line);
    kit.Layout();

    Spell().RunSpellCheck(TSpellCheckMode::Every);
    RunOut();
    const TSpellMarks& marks = Para(0).SpellMarker;
    EXPECT_EQ(marks.size(), line.size());
    ASSERT_EQ(marks.Runs().size(), bad.size());
    // The limit is on reserved memory, not on the number of entries: three runs may not hold room
    // for more than eight in a text of over 300000 characters.
    EXPECT_LE(marks.Runs().capacity(), 8u);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        // A run is a start and an exclusive end, so a four-letter word starting at n is the run
        // from n to n + 4. Character n + 4 is already a blank, which the lines below check.
        EXPECT_EQ(marks.Runs()[i], (TSpellMarks::TRun{bad[i], bad[i] + 4}));
        EXPECT_EQ(marks[bad[i] - 1], ' ');
        EXPECT_EQ(marks[bad[i]], '!');
        EXPECT_EQ(marks[bad[i] + 3], '!');
        EXPECT_EQ(marks[bad[i] + 4], ' ');
    }
}

TEST_F(PageSpell, StopEndsTheCheckAtOnce) {
    kit.Add("wrod one");
    kit.Add("wrod two");
    kit.Layout();
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    // Lets the first paragraph be checked, so the stop comes in the middle of a check and the
    // second paragraph is still open.
    clock.Advance(TRvSpellThread::StartDelayMs + TRvSpellThread::StepMs);
    Spell().StopSpellCheck();
    EXPECT_EQ(Spell().SpellThread(), nullptr);
    EXPECT_TRUE(Spell().SpellFinishedFlag());
    EXPECT_EQ(Spell().SpellTimerMode(), std::nullopt);
    // A copy, because the engine's own list would go on growing with any word checked later and
    // the comparison would prove nothing.
    const QStringList checked = engine->Checked;
    RunOut();
    EXPECT_EQ(engine->Checked, checked);
    EXPECT_TRUE(Para(1).SpellMarker.empty());
}

TEST_F(PageSpell, ACheckStartsOnlyWhenTheFramesetAllowsIt) {
    kit.Add("wrod");
    kit.Layout();
    struct Case {
        const char* name;
        std::function<void(PageSpell&)> set;
    };
    // Each case takes away one condition for a check while the others stay fulfilled, so a failure
    // points to the condition that was not looked at.
    const Case cases[] = {
        {"automatic checking off", [](PageSpell& t) { t.page.settings.autoSpellCheck = false; }},
        {"read-only", [](PageSpell& t) { t.page.settings.readOnly = true; }},
        {"no checker", [](PageSpell& t) { t.page.settings.checker = nullptr; }},
        {"closed checker", [](PageSpell& t) { t.checker.Close(); }},
        {"no body", [](PageSpell& t) { t.page.body = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*this);
        Spell().RunSpellCheck(TSpellCheckMode::Every);
        EXPECT_EQ(Spell().SpellThread(), nullptr);
        RunOut();
        EXPECT_TRUE(Para(0).SpellMarker.empty());
        // Puts everything back for the next case. The fresh settings have no checker, so it is set
        // again, and a checker that was closed gets a new engine. The fixture's engine pointer is
        // not updated, so it must not be used in this test.
        page.settings = TSpellPageSettings{};
        page.settings.checker = &checker;
        page.body = kit.box.get();
        if (!checker.IsOpen()) checker.OpenWith(std::make_unique<TFakeSpellEngine>(QStringList{"word"}));
    }
}

TEST_F(PageSpell, SwitchingToPreviewEndsTheCheckWithoutMarkingAnything) {
    kit.Add("wrod");
    kit.Add("wrod");
    kit.Layout();
    page.settings.switchingToPreview = true;
    Spell().RunSpellCheck(TSpellCheckMode::Every);
    RunOut();
    EXPECT_EQ(Spell().SpellThread(), nullptr);
    // Two empty markers with the separator between them. Blanks in their place would mean the
    // paragraphs counted as checked and would be passed over later.
    EXPECT_EQ(Markers(), "|");  // not marked as checked either
}

// ------------------------------------------------------------ search

TEST(FindInTextTest, WholeWordAndCase) {
    // The accented letters below are single bytes, so the code page has to be set before their
    // case and their being letters can be judged.
    CurrentEnvironment().codePage = 1252;
    const TRvSearchTypes whole = SearchBit(stWholeWord), matchCase = SearchBit(stMatchCase);
    struct Case {
        const char* text;
        const char* what;
        int from;
        TRvSearchTypes options;
        int found;
    };
    // Positions count from 1 and 0 means not found, for the start as well as the result. In
    // "concatenate cat." the letters "cat" stand at 4 inside the long word and at 13 on their own.
    // The accented byte is a literal of its own because the "c" and "a" after it are hex digits
    // and would be read into the escape.
    const Case cases[] = {
        {"concatenate cat.", "cat", 1, whole, 13},  // the word standing alone
        {"concatenate cat.", "cat", 1, 0, 4},       // inside the longer word
        {"\xE9"
         "cat cat",
         "cat", 1, whole, 6},  // an accented letter is no separator
        {"\xE9"
         "cat",
         "cat", 1, whole, 0},
        {"the CAT", "cat", 1, 0, 5},  // case folded
        {"the CAT", "cat", 1, matchCase, 0},
        {"\xC9T\xC9", "\xE9t\xE9", 1, 0, 1},  // accented capitals of the code page
        {"cat cat", "cat", 2, 0, 5},          // from the second character on
        {"cat", "", 1, 0, 0},
        {"ca", "cat", 1, 0, 0},
        {"(cat)", "cat", 1, whole, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.what);
        EXPECT_EQ(FindInText(c.text, c.what, c.from, c.options), c.found);
    }
}

TEST_F(PageSpell, SearchFromASelectionGoesOnIntoLaterCells) {
    kit.Add("alpha x");
    TOKWparag& holder = kit.Add();
    testkit::FakeTable& table = kit.AppendTable(holder, 1, 2, 100, "one x");
    kit.Add("x last");
    kit.Layout();
    TOKWbox& first = *table.cells[0];
    TOKWbox& second = *table.cells[1];

    ASSERT_TRUE(Spell().PrepareSearch());
    // The search goes on behind the selection, so the selected "x" is not found a second time. The
    // next hit is at character 4 of the second cell, and the focus moves to that cell.
    Spell().StartAtPosition(first, {0, 4}, {0, 5});  // "x" of the first cell selected
    EXPECT_TRUE(Spell().FindNext("x"));
    EXPECT_TRUE(second.HasSelection);
    EXPECT_EQ(second.SelStartPos().CharIndex, 4);
    EXPECT_EQ(second.SelEndPos().CharIndex, 5);
    EXPECT_EQ(page.settings.focused, &second);

    // A new walk is prepared and started in the second cell. It leaves the table, finds nothing in
    // the table's own paragraph and goes on to the outer box, which gets the focus.
    Spell().PrepareSearch();
    Spell().StartAtPosition(second, {0, 4}, {0, 5});
    EXPECT_TRUE(Spell().FindNext("x"));
    EXPECT_EQ(page.settings.focused, &Box());
    EXPECT_EQ(Box().SelStartPos().ParaIndex, 2);
    EXPECT_EQ(Box().SelStartPos().CharIndex, 0);
}

// From a position inside a paragraph that holds a table, the table's cells
// (which the walk gives first) are searched whole and the paragraph's own text
// from the position on: the word before the position is not found again.
TEST_F(PageSpell, SearchFromInsideAParagraphHoldingATableKeepsItsStart) {
    TOKWparag& holder = kit.Add("x cd ");
    // The cell holds no "x", so the one at character 5 of the last paragraph is the first that may
    // be found. A hit in paragraph 0 would mean the starting position had been lost in the cell.
    kit.AppendTable(holder, 1, 1, 100, "q");
    kit.Add("last x");
    kit.Layout();
    ASSERT_TRUE(Spell().PrepareSearch());
    Spell().StartAtPosition(Box(), {0, 1}, {0, 1});  // after the first "x"
    EXPECT_TRUE(Spell().FindNext("x"));
    EXPECT_EQ(Box().SelStartPos().ParaIndex, 1);
    EXPECT_EQ(Box().SelStartPos().CharIndex, 5);
}

TEST_F(PageSpell, SearchSkipsHeaderAndFooterAndLeavesTheCaretWhenNothingIsFound) {
    kit.Add("needle").Kind = pkHeader;
    kit.Add("body one");
    kit.Add("body two");
    kit.Add("needle").Kind = pkFooter;
    Box().HeaderCount = 1;
    Box().FooterCount = 1;
    kit.Layout();
    Spell().PrepareSearch();
    EXPECT_FALSE(Spell().FindNext("needle"));
    EXPECT_FALSE(Box().HasSelection);
    // At the start of the last paragraph searched (the footer is skipped).
    EXPECT_EQ(Box().Caret.ParaIndex, 2);
    EXPECT_EQ(Box().Caret.CharIndex, 0);
    // A search that finds nothing ends the walk, so PrepareSearch is called again before each
    // further search.
    EXPECT_FALSE(Spell().WalkActive());

    // The options are read from the page's settings, so the same word fails with matching case and
    // is found once the bit is cleared.
    page.settings.searchOptions = SearchBit(stMatchCase);
    Spell().PrepareSearch();
    EXPECT_FALSE(Spell().FindNext("BODY"));
    page.settings.searchOptions = 0;
    Spell().PrepareSearch();
    EXPECT_TRUE(Spell().FindNext("BODY"));
    EXPECT_EQ(Box().SelStartPos().ParaIndex, 1);
}

// ------------------------------------------------------------ dialog

// The header and footer lines are another page's text, shown on this one:
// the dialog passes over them (with a table they hold), as the search does,
// since a change made there would reach neither page. A check from the
// body's first word checks the whole page's own text.
TEST_F(PageSpell, TheDialogWalkVisitsThePagesOwnTextOnly) {
    kit.Add("header").Kind = pkHeader;
    kit.Add("first");
    TOKWparag& holder = kit.Add();
    kit.AppendTable(holder, 1, 2, 100, "cell");
    kit.Add("last");
    kit.Add("footer").Kind = pkFooter;
    Box().HeaderCount = 1;
    Box().FooterCount = 1;
    kit.Layout();
    Spell().PrepareSpellDialog();
    std::vector<std::string> texts;
    for (;;) {
        std::string text;
        int start = 0;
        // The test calls the checker's event as the dialog would. An empty text is the sign that
        // no paragraph is left, so it ends the loop.
        checker.OnGetPar(nullptr, text, start);
        if (text.empty()) break;
        texts.push_back(text);
    }
    // The table's paragraph holds only the object and is handed over as one blank. An empty string
    // there would look like the end of the walk, and "last" would be missed.
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "cell", "cell", " ", "last"}));
    // The start of the page reaches up to the first word of the body: the header counts, and so
    // does character 3 inside "first", but not the paragraph after it.
    EXPECT_TRUE(Spell().IsPageStart(Box(), {0, 2}));
    EXPECT_TRUE(Spell().IsPageStart(Box(), {1, 3}));
    EXPECT_FALSE(Spell().IsPageStart(Box(), {2, 0}));
}

TEST_F(PageSpell, TheDialogStartsAtTheWordUnderTheCaret) {
    kit.Add("first");
    kit.Add("hello wrold again");
    kit.Layout();
    Spell().PrepareSpellDialog();
    // Character 8 is in the middle of "wrold", which starts at 6. The walk has to go back to the
    // beginning of the word, or only its second half would be checked.
    Spell().StartAtPosition(Box(), {1, 8}, {1, 8});
    std::string text;
    int start = 0;
    checker.OnGetPar(nullptr, text, start);
    EXPECT_EQ(text, "hello wrold again");
    EXPECT_EQ(start, 5);  // one less than the start of "wrold"
    // The paragraph with the caret was the last one, and the walk does not go round to "first".
    checker.OnGetPar(nullptr, text, start);
    EXPECT_EQ(text, "");
}

TEST_F(PageSpell, AReplacementFromTheDialogIsOneUndoStep) {
    kit.Add("a wrod here");
    kit.Layout();
    Spell().PrepareSpellDialog();
    std::string text;
    int start = 0;
    checker.OnGetPar(nullptr, text, start);
    // What the dialog does with the paragraph.
    checker.SetBuffer(text);
    ASSERT_EQ(checker.CheckBuffer(), spsUnknownWord);
    // Reports the error as the dialog would, with its position and length in the paragraph. "wrod"
    // starts at 2 and is 4 long, so the highlight runs from 2 to 6.
    checker.OnMisspelling(nullptr, spsUnknownWord, int(checker.ErrorPosition()), int(checker.ErrorLength()));
    EXPECT_EQ(Spell().HighlightedBox(), &Box());
    EXPECT_EQ(Box().SelStartPos().CharIndex, 2);
    EXPECT_EQ(Box().SelEndPos().CharIndex, 6);

    // Empties the list first, so the caption found below can only come from the replacement.
    set.UndoList().Clear();
    // The checker does not change the paragraph itself; it raises its change event, and the page
    // replaces the selected word. One undo step has to bring back the old text.
    checker.ChangeWord("word");
    EXPECT_EQ(Para(0).Text, "a word here");
    EXPECT_FALSE(Box().HasSelection);
    EXPECT_EQ(set.UndoList().UndoCaptions(), (std::vector<std::string>{"Replace selection with: word"}));
    set.UndoList().UndoStep();
    EXPECT_EQ(Para(0).Text, "a wrod here");

    // The end of the dialog has to drop both the highlight and the walk, or later calls would
    // still refer to this box.
    checker.OnEnd(nullptr);
    EXPECT_EQ(Spell().HighlightedBox(), nullptr);
    EXPECT_FALSE(Spell().WalkActive());
}

TEST_F(PageSpell, DialogEventsOutliveNoPage) {
    kit.Add("wrod");
    kit.Layout();
    {
        // This page lives only inside the block, while the checker whose events it hooked lives
        // on. Its destructor has to leave those events harmless.
        SpellPage other;
        other.settings.checker = &checker;
        other.body = kit.box.get();
        other.spell.PrepareSpellDialog();
    }
    // Starts with some text, so the check shows that the call empties it and does not merely leave
    // it alone.
    std::string text = "x";
    int start = 0;
    checker.OnGetPar(nullptr, text, start);  // the page is gone: nothing
    EXPECT_EQ(text, "");
    // The box and its paragraph still exist, so a handler left over from the page could change
    // them; the text has to stay as it was.
    checker.OnChangeText(nullptr, 0, 4, "word", TSpellChange::One);
    EXPECT_EQ(Para(0).Text, "wrod");
}

}  // namespace
}  // namespace tavora
