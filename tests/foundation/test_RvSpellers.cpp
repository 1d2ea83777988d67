/*
 * Exercises TRvSpellChecker against a fake engine with a short word list, and the search for
 * dictionary files in folders. The fixture points the user dictionary at a fresh temporary folder,
 * records text changes and messages, and puts the global settings back afterwards. Buffer tests
 * follow one cycle: SetBuffer, then CheckBuffer up to the next problem, then one action such as
 * ChangeAll or SkipWord, after which the next CheckBuffer goes on from TextPointer. Text tests
 * call CheckText or ForEachProblem and compare the problems found as one summary string.
 */
#include "foundation/RvSpellers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Messages.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Answers each message with idOK and keeps its text, so a test can check what was shown and also
// that nothing was.
class RecordingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
    std::vector<std::string> texts;
};

// One call of OnChangeText. The position and length describe the text as it was before that
// change, and an empty word is a deletion: {7, 4, ""} takes " cat" off the end of "sat cat cat".
struct Change {
    int position, length;
    std::string word;
    TSpellChange kind;
    bool operator==(const Change&) const = default;
};

// Writes each problem as status@position+length, with =replacement where there is one, separated
// by blanks. In the expected strings 1 is an unknown word, 2 a change to apply at once, 3 a
// recorded change to offer, and 11 a repeated word. "2@4+3=the" thus asks to replace three bytes
// at offset 4 with "the".
std::string Summary(const std::vector<TSpellProblem>& problems) {
    std::ostringstream out;
    for (const TSpellProblem& p : problems) {
        // The stream position is 0 until the first problem is written, so the blank stands between
        // entries and not before the first.
        out << (out.tellp() > 0 ? " " : "") << p.status << "@" << p.position << "+" << p.length;
        if (!p.replacement.empty()) out << "=" << p.replacement;
    }
    return out.str();
}

// Binary mode keeps line ends and high bytes exactly as stored. A file that cannot be opened reads
// as an empty string, so a comparison with expected content fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The content is no real dictionary. The lookup tests need the files to exist, and the one that
// opens a checker on them replaces EngineFactory first.
void Touch(const fs::path& path) { std::ofstream(path) << "x\n"; }

// Fixture with a closed checker. A test opens it through OpenFake, or through Open with an engine
// factory of its own.
class SpellerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's in place, so the template has to be a
        // modifiable string that is copied to dir_ afterwards.
        std::string tmpl = (fs::temp_directory_path() / "tavora-spell-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // Keeps custom.dic in this test's own folder; words added by one test would otherwise be
        // known to the next.
        checker_.UserDictionaryFolder = dir_.string();
        // The first argument is ignored. Calls are kept in order, so a test can compare the full
        // history of changes in one step.
        checker_.OnChangeText = [this](void*, int position, int length, const std::string& word, TSpellChange kind) {
            changes_.push_back({position, length, word, kind});
        };
        SetMessageResponder(&responder_);
    }
    // These settings belong to the process, not to the fixture. Left in place, the responder would
    // be a pointer to a destroyed member, and a dialog factory would refer to locals of a test
    // body that has ended.
    void TearDown() override {
        SetMessageResponder(nullptr);
        SetSpellerDialogFactory(nullptr);
        // LookupTest narrows the system folders to one inside dir_, which is about to be removed.
        SetDictionaryFolders({"/usr/share/hunspell", "/usr/share/myspell/dicts"});
        SpellerFolder.clear();
        fs::remove_all(dir_);
    }

    // Opens the checker on a fake engine that knows the given words. The checker takes ownership;
    // the returned pointer is for setting suggestions and must not be used once that engine is
    // closed or replaced.
    TFakeSpellEngine* OpenFake(const QStringList& words) {
        auto engine = std::make_unique<TFakeSpellEngine>(words);
        // Taken before the move, which leaves the unique_ptr empty.
        TFakeSpellEngine* raw = engine.get();
        checker_.OpenWith(std::move(engine));
        return raw;
    }

    fs::path dir_;
    TRvSpellChecker checker_;
    RecordingResponder responder_;
    std::vector<Change> changes_;
};

// "don't" is listed and "cat's" is not, so the apostrophe cases show that such a word is looked up
// whole instead of being cut at the mark.
const QStringList kWords{"the", "cat", "sat", "on", "mat", "don't", "and"};

// Runs one text per case under varied options. The defaults do not report repeated words, so those
// cases add spoFindRepeatWord; the others take one or two ignore options away.
TEST_F(SpellerTest, StatusesAndIgnoreOptions) {
    const TSpellOptions def = DefaultSpellOptions;
    const TSpellOptions repeat = def | SpellOptionBit(spoFindRepeatWord);
    const TSpellOptions noCaps = def & ~SpellOptionBit(spoIgnoreAllCaps);
    const TSpellOptions noCapsNoRoman = noCaps & ~SpellOptionBit(spoIgnoreRomanNumerals);
    struct Case {
        TSpellOptions options;
        std::string text;
        // Summary format, with offsets in bytes. In "The  the cat" the second word starts at 5
        // after two blanks and repeats the first despite its capital, while a comma between the
        // two stops the repetition. "IIII" is no well-formed numeral and "MiX" mixes cases, so
        // both are reported even with Roman numerals ignored. "c", soft hyphen, "ax" spans 4
        // bytes, hence 1@0+4.
        std::string expected;
    } cases[] = {
        {def, "the cat sat on the mat.", ""},
        {def, "teh cat", "1@0+3"},
        {def, "the the cat", ""},
        {repeat, "the the cat", "11@4+3"},
        {repeat, "The  the cat", "11@5+3"},
        {repeat, "the, the cat", ""},
        {repeat, "the cat\tcat", "11@8+3"},
        {def, "NASA cat", ""},
        {noCaps, "NASA cat", "1@0+4"},
        {def, "abc123 cat", ""},
        {def & ~SpellOptionBit(spoIgnoreMixedDigits), "abc123 cat", "1@0+6"},
        {def, "2024, 3.5 and 1-2", ""},
        {noCaps, "the XIV cat xiv mcmxcix", ""},
        {noCaps, "the IIII cat MiX", "1@4+4 1@13+3"},
        {noCapsNoRoman, "the XIV cat", "1@4+3"},
        // A soft hyphen inside a word is not part of it for the dictionary,
        // but it is part of the span reported.
        {def,
         "c\xAD"
         "at sat",
         ""},
        {def,
         "c\xAD"
         "ax sat",
         "1@0+4"},
        // The typographic apostrophe of the code page reads as a plain one.
        {def, "don\x92t cat", ""},
        {def, "cat's", "1@0+5"},
    };
    for (const Case& c : cases) {
        // Closing drops the session's lists, so each case starts from the same state.
        checker_.Close();
        OpenFake(kWords);
        checker_.SetOptions(c.options);
        EXPECT_EQ(Summary(checker_.CheckText(c.text)), c.expected) << c.text;
    }
}

// Follows the three kinds of change through one buffer. In "teh cat teh mat tac" the words start
// at 0, 4, 8, 12 and 16, and each replacement has the length of the word it replaces, so these
// offsets hold to the end.
TEST_F(SpellerTest, ChangeListsReplaceAtOnceOrOfferFirst) {
    OpenFake(kWords);
    checker_.SetBuffer("teh cat teh mat tac");
    EXPECT_EQ(checker_.CheckBuffer(), spsUnknownWord);
    EXPECT_EQ(checker_.ErrorWord(), "teh");
    checker_.ChangeAll("the");
    // The pointer stands just past the replacement written at 0..2, so "the" is not checked again.
    EXPECT_EQ(checker_.TextPointer(), 3u);

    // Later occurrences come back as status 2 with the replacement to apply.
    EXPECT_EQ(checker_.CheckBuffer(), spsChangeAlways);
    EXPECT_EQ(checker_.ErrorPosition(), 8u);
    EXPECT_EQ(checker_.Replacement(), "the");
    checker_.ChangeWord(checker_.Replacement());
    EXPECT_EQ(checker_.TextPointer(), 11u);  // past it, not checked again

    EXPECT_EQ(checker_.CheckBuffer(), spsUnknownWord);
    EXPECT_EQ(checker_.ErrorWord(), "tac");
    checker_.ChangeAndRecord("cat");
    EXPECT_EQ(checker_.TextPointer(), 16u);  // the replacement is checked again
    EXPECT_EQ(checker_.CheckBuffer(), spsOk);
    EXPECT_EQ(checker_.BufferText(), "the cat the mat cat");
    // ChangeAll reports its own replacement as All. The later "teh" was replaced by ChangeWord and
    // is reported as One, as is the recorded change.
    EXPECT_EQ(changes_, (std::vector<Change>{{0, 3, "the", TSpellChange::All},
                                             {8, 3, "the", TSpellChange::One},
                                             {16, 3, "cat", TSpellChange::One}}));

    // What the lists hold reaches every later check; a recorded change is
    // offered first.
    EXPECT_EQ(Summary(checker_.CheckText("tac teh")), "3@0+3=cat 2@4+3=the");
    // An entry in a change list does not make the misspelt word correct.
    EXPECT_FALSE(checker_.IsCorrect("teh"));

    // A change to the word itself is not recorded: it would come back for ever.
    checker_.SetBuffer("zzz");
    ASSERT_EQ(checker_.CheckBuffer(), spsUnknownWord);
    checker_.ChangeAll("zzz");
    // Status 1 and not 2: no replacement of "zzz" by itself was kept.
    EXPECT_EQ(Summary(checker_.CheckText("zzz")), "1@0+3");

    // Closing ends the session's lists.
    checker_.Close();
    OpenFake(kWords);
    EXPECT_EQ(Summary(checker_.CheckText("tac teh")), "1@0+3 1@4+3");
}

// Deleting only the repeated word would leave two blanks in a row, so the blank before it goes
// too.
TEST_F(SpellerTest, DeleteRepeatedWordTakesTheBlankBeforeIt) {
    OpenFake(kWords);
    checker_.SetOptions(DefaultSpellOptions | SpellOptionBit(spoFindRepeatWord));
    checker_.SetBuffer("the the cat");
    ASSERT_EQ(checker_.CheckBuffer(), spsRepeatedWord);
    EXPECT_EQ(checker_.ErrorPosition(), 4u);
    EXPECT_EQ(checker_.ErrorLength(), 3u);
    // The word is at 4..6 and the blank at 3, so four bytes are removed from offset 3.
    checker_.DeleteWord();
    EXPECT_EQ(checker_.BufferText(), "the cat");
    EXPECT_EQ(checker_.CheckBuffer(), spsOk);

    // At the end of the text the pointer stays inside it.
    checker_.SetBuffer("sat cat cat");
    ASSERT_EQ(checker_.CheckBuffer(), spsRepeatedWord);
    checker_.DeleteWord();
    EXPECT_EQ(checker_.BufferText(), "sat cat");
    // The deleted word started at 8 and the text is now 7 bytes long; a pointer left at the old
    // place would lie past the end.
    EXPECT_LE(checker_.TextPointer(), checker_.BufferText().size());
    EXPECT_EQ(checker_.CheckBuffer(), spsOk);
    // Each entry starts one byte before the reported word and is one byte longer: 4+3 becomes {3,
    // 4} and 8+3 becomes {7, 4}.
    EXPECT_EQ(changes_, (std::vector<Change>{{3, 4, "", TSpellChange::One}, {7, 4, "", TSpellChange::One}}));
}

// Walks "zork and zork, Zork blorp", whose unknown words start at 0, 9, 15 and 20, using a
// different way past each obstacle.
TEST_F(SpellerTest, SkipIgnoreAndUserDictionary) {
    OpenFake(kWords);
    ASSERT_EQ(checker_.CustomDictionaryPath(), (dir_ / "custom.dic").string());
    checker_.SetBuffer("zork and zork, Zork blorp");
    ASSERT_EQ(checker_.CheckBuffer(), spsUnknownWord);
    // Passes this occurrence only; the next check stops at the same word at offset 9.
    checker_.SkipWord();
    ASSERT_EQ(checker_.CheckBuffer(), spsUnknownWord);
    EXPECT_EQ(checker_.ErrorPosition(), 9u);
    // Ignoring a word changes which words are accepted, so the generation has to rise. The test
    // asks for a rise, not for a certain step.
    const auto before = checker_.Generation();
    checker_.SkipWordAll();
    EXPECT_GT(checker_.Generation(), before);
    ASSERT_EQ(checker_.CheckBuffer(), spsUnknownWord);  // "Zork" is ignored with it
    EXPECT_EQ(checker_.ErrorWord(), "blorp");
    checker_.AddWord();
    // The pointer stays at the start of "blorp". The next check reads the word again and accepts
    // it, now that the dictionary holds it.
    EXPECT_EQ(checker_.TextPointer(), 20u);
    EXPECT_EQ(checker_.CheckBuffer(), spsOk);
    EXPECT_TRUE(changes_.empty());

    checker_.AddToUserDictionary("Tavora");
    checker_.AddToUserDictionary("na\xEFve");  // stored as UTF-8, whatever the document's code page
    // Words are stored one per line in the order added. The byte EF of the document becomes the
    // two bytes C3 AF.
    EXPECT_EQ(ReadFile(dir_ / "custom.dic"), "blorp\nTavora\nna\xC3\xAFve\n");
    EXPECT_TRUE(responder_.texts.empty());

    // A new session reads the file again; the ignore list is gone.
    checker_.Close();
    OpenFake(kWords);
    // With all-capital words ignored, "BLORP" and "TAVORA" would pass without the user dictionary
    // being asked.
    checker_.SetOptions(DefaultSpellOptions & ~SpellOptionBit(spoIgnoreAllCaps));
    // A lower-case entry also accepts the word capitalised or in capitals. An entry with a capital
    // accepts its own form and all capitals, but not lower case: "TAVORA" passes and "tavora"
    // fails. The last case needs the upper case of a letter beyond ASCII.
    struct Case {
        const char* word;
        bool correct;
    } cases[] = {{"blorp", true},  {"Blorp", true},   {"BLORP", true}, {"Tavora", true},
                 {"TAVORA", true}, {"tavora", false}, {"zork", false}, {"NA\xCFVE", true}};
    for (const Case& c : cases) EXPECT_EQ(checker_.IsCorrect(c.word), c.correct) << c.word;

    // Words another window added meanwhile are kept when this one saves.
    std::ofstream(dir_ / "custom.dic", std::ios::app) << "frob\n";
    checker_.AddToUserDictionary("quux");
    // "frob" stands before "quux", so the file's present content was taken in before the new word
    // was added and saved.
    EXPECT_EQ(ReadFile(dir_ / "custom.dic"), "blorp\nTavora\nna\xC3\xAFve\nfrob\nquux\n");
    EXPECT_TRUE(checker_.IsCorrect("frob"));
}

TEST_F(SpellerTest, SuggestionsFromEngineAndUserDictionary) {
    TFakeSpellEngine* engine = OpenFake(kWords);
    // Neither "Tiara", which differs from "tiara" only in case, nor the entry with a letter the
    // code page lacks appears in the list expected below.
    engine->SetSuggestions("tavra", {"tiara", "Tiara",
                                     "\xC4\xB3"
                                     "ra" /* not in 1252 */});
    engine->SetSuggestions("Tavra", {});
    // "tavora" is close enough to "tavra" to be suggested; "zebra" is there to show that distant
    // words are not.
    checker_.AddToUserDictionary("tavora");
    checker_.AddToUserDictionary("zebra");

    // An open checker replaces what the list held. A closed one leaves the list alone, as
    // ClosedCheckerAndLanguageChanges shows.
    std::vector<std::string> list{"stale"};
    checker_.GetSuggestions("tavra", list);
    EXPECT_EQ(list, (std::vector<std::string>{"tiara", "tavora"}));
    checker_.GetSuggestions("Tavra", list);
    // The engine has nothing for "Tavra", so this comes from the user dictionary's "tavora", with
    // the capital of the word asked about.
    EXPECT_EQ(list, (std::vector<std::string>{"Tavora"}));

    checker_.SetOptions(DefaultSpellOptions & ~SpellOptionBit(spoSuggestFromUserDict));
    checker_.GetSuggestions("tavra", list);
    EXPECT_EQ(list, (std::vector<std::string>{"tiara"}));
}

TEST_F(SpellerTest, DocumentCodePageReachesTheEngineAsUnicode) {
    OpenFake({QString::fromUtf8("łódź")});
    checker_.CodePage = 1250;
    EXPECT_TRUE(checker_.IsCorrect("\xB3\xF3\x64\x9F"));  // "łódź" in 1250
    // Positions count bytes of the document's text. The first word takes 4 bytes in 1250, though 7
    // in UTF-8, so "lodz" is at 5.
    EXPECT_EQ(Summary(checker_.CheckText("\xB3\xF3\x64\x9F lodz")), "1@5+4");
}

// A checker without a code page of its own reads text in the open
// document's, asked at each use: a character set chosen for the document
// holds for the next check and the next suggestions.
TEST_F(SpellerTest, WithoutACodePageOfItsOwnTheOpenDocumentsHoldsAtEachUse) {
    TFakeSpellEngine* engine =
        OpenFake({QString::fromUtf8("\u010desk\u00fd"), QString::fromUtf8("\u0436\u0443\u043a")});
    engine->SetSuggestions(QStringLiteral("Cesky"), {QString::fromUtf8("\u010cesk\u00fd")});
    int codePage = 1250;
    // The source holds a reference to the local, so assigning codePage below is enough to change
    // the answer, with no call to the checker.
    SetOpenDocumentCodePageSource([&codePage] { return codePage; });
    EXPECT_TRUE(checker_.IsCorrect("\xC8\x65sk\xFD"));  // "Český" in 1250
    std::vector<std::string> list;
    checker_.GetSuggestions("Cesky", list);
    // The engine answers in Unicode; the suggestion is handed back in the document's own bytes.
    EXPECT_EQ(list, std::vector<std::string>{"\xC8\x65sk\xFD"});
    EXPECT_EQ(Summary(checker_.CheckText("\xC8\x65sk\xFD Cesky")), "1@6+5");
    codePage = 1251;
    EXPECT_TRUE(checker_.IsCorrect("\xE6\xF3\xEA"));  // "жук" in 1251
    EXPECT_FALSE(checker_.IsCorrect("\xC8\x65sk\xFD"));
    // The source refers to a local of this test, so it has to go before the test returns; TearDown
    // does not reset it.
    SetOpenDocumentCodePageSource({});
}

TEST_F(SpellerTest, PiecesFindWhatTheWholeTextFinds) {
    // Every piece size from one byte up puts a cut before, inside and after
    // each word: the problems must be those of one search through it all.
    struct Case {
        int codePage;
        std::string text;
    } cases[] = {
        {DefaultCodePage, "wrod the cat sat on the mat"},  // misspelt at the start
        {DefaultCodePage, "the cat sat on the mat wrod"},  // at the end
        {DefaultCodePage, "the cat sat xyzzy on the mat"},
        {DefaultCodePage, "the the cat  cat,cat cat\t\tcat.  mat mat"},  // repeated words
        {DefaultCodePage,
         "don't cat's c\xAD"
         "ax sat--on --- mat"},  // joiners, soft hyphen
        {DefaultCodePage, "   ...   wrod   "},
        {1250, "\xB3\xF3\x64\x9F lodz \xB3\xF3\x64\x9F \xB3\xF3\x64\x9F w\xB3\xF3\x64"},  // "łódź" in 1250
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        checker_.Close();
        // The Polish word is added to the list for the 1250 case, whose text repeats it.
        QStringList words = kWords;
        words << QString::fromUtf8("łódź");
        OpenFake(words);
        checker_.CodePage = c.codePage;
        // Looking for repeats makes the cuts harder: the previous word has to be remembered when
        // the next one lies in another piece.
        checker_.SetOptions(DefaultSpellOptions | SpellOptionBit(spoFindRepeatWord));
        const std::string whole = Summary(checker_.CheckText(c.text));
        // Two empty summaries would be equal and prove nothing, so each text must hold at least
        // one problem.
        ASSERT_FALSE(whole.empty());
        for (std::size_t size = 1; size <= c.text.size(); ++size) {
            SCOPED_TRACE(size);
            std::vector<TSpellProblem> found;
            checker_.ForEachProblem(
                c.text,
                [&](const TSpellProblem& p) {
                    found.push_back(p);
                    // Returning true asks for the next problem.
                    return true;
                },
                size);
            EXPECT_EQ(Summary(found), whole);
        }
    }
}

TEST_F(SpellerTest, ALongTextIsConvertedAPieceAtATime) {
    OpenFake(kWords);
    // The repeated sentence is 25 bytes long with one misspelling in it, so word boundaries fall
    // at varying places relative to the cuts. "xyzzy" puts a further problem at the very end.
    std::string text;
    while (text.size() < 3 * TRvSpellChecker::PieceSize) text += "the cat sat on wrod mat. ";
    text += "xyzzy";
    const std::vector<TSpellProblem> whole = checker_.CheckText(text);
    std::vector<TSpellProblem> found;
    checker_.ForEachProblem(text, [&](const TSpellProblem& p) {
        found.push_back(p);
        return true;
    });
    EXPECT_EQ(Summary(found), Summary(whole));
    // The lower bound shows that the default size was really used. The upper one lets a piece run
    // a little past PieceSize, by fewer than 64, and rules out converting the whole text at once.
    EXPECT_GT(checker_.LargestPiece(), TRvSpellChecker::PieceSize / 2);
    EXPECT_LT(checker_.LargestPiece(), TRvSpellChecker::PieceSize + 64);

    // The report that says stop is the last.
    int reports = 0;
    // The callback returns true for reports 1 and 2 and false for the third. Many more problems
    // follow, so a count of 3 shows that the search stopped.
    checker_.ForEachProblem(text, [&](const TSpellProblem&) { return ++reports < 3; });
    EXPECT_EQ(reports, 3);
}

// Without an engine no word counts as wrong, and a suggestion list is left as it was. The language
// can be set only in this state.
TEST_F(SpellerTest, ClosedCheckerAndLanguageChanges) {
    EXPECT_TRUE(checker_.IsCorrect("zork"));
    EXPECT_TRUE(checker_.CheckText("zork").empty());
    checker_.SetBuffer("zork");
    EXPECT_EQ(checker_.CheckBuffer(), spsOk);
    std::vector<std::string> list{"kept"};
    checker_.GetSuggestions("zork", list);
    EXPECT_EQ(list, std::vector<std::string>{"kept"});

    EXPECT_EQ(checker_.Language(), 1033);
    checker_.SetLanguage(12345);  // not a locale
    // An unknown id is ignored and the former language stays.
    EXPECT_EQ(checker_.Language(), 1033);
    checker_.SetLanguage(1040);
    EXPECT_EQ(checker_.Language(), 1040);
    OpenFake(kWords);
    checker_.SetLanguage(1036);  // only while closed
    EXPECT_EQ(checker_.Language(), 1040);
    checker_.SetUseMS(false);  // closes
    EXPECT_FALSE(checker_.IsOpen());
}

// Stands in for the real dialog: counts the checks started and keeps the last caption and charset.
// A charset of -1 means that none was set.
class FakeDialog : public ISpellerDialog {
public:
    void StartCheck() override { ++starts; }
    void SetCaption(const std::string& c) override { caption = c; }
    void SetSuggestionCharset(int c) override { charset = c; }
    int starts = 0;
    std::string caption;
    int charset = -1;
};

TEST_F(SpellerTest, DialogMadeOnceAndToldOfLanguageChanges) {
    int made = 0;
    FakeDialog* dialog = nullptr;
    SetSpellerDialogFactory([&](TRvSpellChecker&) {
        ++made;
        auto d = std::make_unique<FakeDialog>();
        // The checker receives ownership on return; this pointer lets the test look into the
        // dialog afterwards.
        dialog = d.get();
        return d;
    });
    checker_.CheckWithDialog();  // closed: nothing
    EXPECT_EQ(made, 0);
    OpenFake(kWords);
    // Set beforehand to show that starting a check clears it.
    checker_.UserStopped = true;
    checker_.CheckWithDialog();
    checker_.CheckWithDialog();
    EXPECT_FALSE(checker_.UserStopped);
    ASSERT_EQ(made, 1);
    // The second check started the same dialog again instead of making another.
    EXPECT_EQ(dialog->starts, 2);
    EXPECT_EQ(checker_.DialogCaption(), "Spell check English (United States)");

    checker_.Close();
    checker_.SetLanguage(1049);
    // The dialog outlives Close: a language chosen while the checker is closed still reaches it.
    EXPECT_EQ(dialog->caption, "Spell check Russian (Russia)");
    EXPECT_EQ(dialog->charset, 204);
}

// Dictionary lookup over a folder of the option's and a system folder.
class LookupTest : public SpellerTest {
protected:
    void SetUp() override {
        // Must come first: it creates dir_, under which both folders are made.
        SpellerTest::SetUp();
        local_ = dir_ / "local";
        system_ = dir_ / "system";
        fs::create_directories(local_);
        fs::create_directories(system_);
        // Replaces the usual system folders, so that dictionaries installed on the machine cannot
        // change the results. The base class puts them back.
        SetDictionaryFolders({system_.string()});
    }
    // A dictionary is a pair of files; both must be there for it to be found.
    void Add(const fs::path& folder, const std::string& name) {
        Touch(folder / (name + ".aff"));
        Touch(folder / (name + ".dic"));
    }
    fs::path local_, system_;
};

TEST_F(LookupTest, OwnDictionaryFirstThenPrimaryLanguage) {
    Add(local_, "es_ES");
    Add(local_, "en_US");
    Add(system_, "en_US");
    // A folder bearing the name of the .aff file. The .dic beside it is real, so finding Italian
    // (1040) below would mean that mere existence was tested.
    fs::create_directories(system_ / "it_IT.aff");  // not a file
    Touch(system_ / "it_IT.dic");
    // Given with a trailing slash; the paths expected below have a single separator.
    SpellerFolder = local_.string() + "/";

    std::string aff, dic;
    ASSERT_TRUE(FindSpellEngine(aff, dic, 2058));  // Spanish (Mexico) uses Spanish (Spain)
    EXPECT_EQ(dic, (local_ / "es_ES.dic").string());
    ASSERT_TRUE(FindSpellEngine(aff, dic, 3082));
    EXPECT_EQ(aff, (local_ / "es_ES.aff").string());
    ASSERT_TRUE(FindSpellEngine(aff, dic, 1033));  // the option's folder before the system's
    EXPECT_EQ(dic, (local_ / "en_US.dic").string());
    EXPECT_FALSE(FindSpellEngine(aff, dic, 1040));

    // A language's own dictionary wins over its primary language's.
    Add(system_, "es_MX");
    ASSERT_TRUE(FindSpellEngine(aff, dic, 2058));
    // The language comes before the folder: es_MX in the system folder beats es_ES in the option's
    // folder, though that folder is otherwise searched first.
    EXPECT_EQ(dic, (system_ / "es_MX.dic").string());

    std::vector<TSpellerLanguage> list;
    // en_US is in both folders and counts once, and the broken it_IT pair does not count, which
    // leaves en_US, es_MX and es_ES.
    EXPECT_EQ(ListSpellerLanguages(list, lnAbbreviated), 3);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].lcid, 1033);
    EXPECT_EQ(list[0].name, "ENU");
    EXPECT_EQ(list[1].lcid, 2058);
    EXPECT_EQ(list[2].lcid, 1034);  // from the option's folder, after the system's
}

TEST_F(LookupTest, OpenLoadsTheFoundFilesOrTellsWhatIsMissing) {
    Add(local_, "es_ES");
    SpellerFolder = local_.string();
    std::vector<std::string> loaded;
    // Notes the two paths in place of loading them, so the placeholder files are enough.
    checker_.EngineFactory = [&](const std::string& aff, const std::string& dic) -> std::unique_ptr<ISpellEngine> {
        loaded = {aff, dic};
        return std::make_unique<TFakeSpellEngine>();
    };
    checker_.SetLanguage(2058);
    checker_.Open();
    EXPECT_TRUE(checker_.IsOpen());
    EXPECT_EQ(loaded, (std::vector<std::string>{(local_ / "es_ES.aff").string(), (local_ / "es_ES.dic").string()}));

    // An engine that refuses the dictionary leaves the checker closed, quietly.
    checker_.Close();
    checker_.EngineFactory = [](const std::string&, const std::string&) { return nullptr; };
    checker_.Open();
    EXPECT_FALSE(checker_.IsOpen());
    EXPECT_TRUE(responder_.texts.empty());

    // The table of the option's folder was made before the file went away.
    fs::remove(local_ / "es_ES.dic");
    // The table still lists the dictionary, so Open gets as far as the missing file. It then shows
    // the message and throws, unlike the quiet refusal by the engine above.
    EXPECT_THROW(checker_.Open(), ESpellError);
    EXPECT_FALSE(checker_.IsOpen());
    EXPECT_EQ(responder_.texts,
              std::vector<std::string>{"Error loading spell file " + (local_ / "es_ES.dic").string()});
}

// The pairs are added out of order to show that the table is arranged by language, not by when the
// files were made.
TEST_F(LookupTest, LocalTableFollowsTheLanguageTable) {
    Add(local_, "it_IT");
    Add(local_, "en_US");
    Add(local_, "nb");
    Add(local_, "no");
    SpellerFolder = local_.string();
    ScanLocalLexicons();
    // Four pairs give three entries: "nb" and "no" both serve 1044, and "nb" is the one used.
    ASSERT_EQ(LocalLexicons().size(), 3u);
    EXPECT_EQ(LocalLexicons()[0].lcid, 1033);
    EXPECT_EQ(LocalLexicons()[1].lcid, 1040);
    EXPECT_EQ(LocalLexicons()[2].lcid, 1044);
    EXPECT_EQ(LocalLexicons()[2].dicPath, (local_ / "nb.dic").string());
    // Every language with dictionary names is one the locale table knows.
    for (TLanguage id = 1; id < 20000; ++id) {
        // Ids without dictionary names are passed over; the others must be valid, or a dictionary
        // would be tied to a language that the locale table cannot describe.
        if (!DictionaryNames(id).empty()) {
            EXPECT_TRUE(IsValidLanguage(id)) << id;
        }
    }
}

}  // namespace
}  // namespace tavora
