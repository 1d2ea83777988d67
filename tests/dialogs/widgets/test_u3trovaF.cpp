// The search window over a small hypertext shown in an editor: the page
// search and its round again, the hypertext search from the page shown, the
// whole-word rule, the replace commands with every answer, read-only
// targets, and a raw-HTML panel searched with and without a continuation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3multimedia.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "dialogs/widgets/u3wrapper.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "document/uOKWundo.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TextToolsKit.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class Search : public testkit::TextToolsFixture {
protected:
    // Pages 0 to 4; the word "alpha" sits on 0, 2 and 4, inside a longer
    // word on 3. The editor commits a page it leaves, which puts a new
    // object in the page's slot: pages are named by index.
    void SetUp() override {
        TextToolsFixture::SetUp();
        SetText(0, "alpha beta alpha");
        SetText(1, "nothing here");
        testkit::AddPage(set, "<Z S0 >beta alpha");
        testkit::AddPage(set, "<Z S0 >pineapple");
        testkit::AddPage(set, "<Z S0 >last alpha");
        ShowInEditor(first);
        editor->SetSaveOnExit(true);
        window = std::make_unique<TFcerca>();
        window->show();
    }
    void TearDown() override {
        window.reset();
        TextToolsFixture::TearDown();
    }
    TOKWtesto* Page(int index) { return dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, index)); }
    void SetText(int index, const std::string& text) {
        Page(index)->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >" + text + std::string(1, '\0')));
    }
    // New text for a page, shown in the editor afterwards.
    void Rewrite(int index, const std::string& text) {
        editor->SetMainPageNumber(index == 1 ? 0 : 1);
        SetText(index, text);
        editor->SetMainPageNumber(index);
    }
    // The first paragraph of the page the editor shows.
    std::string Shown() {
        TOKWboxView* box = editor->GetMainPageBox();
        return box ? box->Paragraphs[std::size_t(box->FirstBodyIndex())]->Text : std::string("<none>");
    }
    std::string Selected() {
        TOKWboxView* box = editor->GetActiveBox();
        if (!box || !box->HasSelection) return "";
        TParaCharPos s, e;
        box->GetSelStart(s);
        box->GetSelEnd(e);
        if (s.Para != e.Para) return "<multi>";
        return std::to_string(s.Char) + ":" + box->Paragraphs[s.Para]->Text.substr(s.Char, e.Char - s.Char);
    }
    void Word(const char* word) {
        window->Tabs->setCurrentWidget(window->TSparola);
        window->Eterm1->setCurrentText(word);
    }
    void Replace(const char* word, const char* with) {
        window->Tabs->setCurrentWidget(window->TSsost);
        window->EsostSrc->setCurrentText(word);
        window->EsostDest->setCurrentText(with);
    }
    // The text of a page as the hypertext holds it (the editor has left it).
    std::string Stored(int index) {
        std::string text = Page(index)->GetPlainText(TOKWtesto::PlainKeepCase);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.erase(0, 1);
        return text;
    }

    std::unique_ptr<TFcerca> window;
};

TEST_F(Search, PageSearchRunsToCompleteAndStartsAgainAtTheTop) {
    Word("alpha");
    window->BCNellaPaginaClick();
    EXPECT_EQ(Selected(), "0:alpha");
    EXPECT_EQ(window->BCNellaPagina->text(), searchtext::ContinueInPage);
    window->KeyF3();
    EXPECT_EQ(Selected(), "11:alpha");
    window->KeyF3();
    EXPECT_EQ(window->BCNellaPagina->text(), searchtext::PageSearchComplete);
    EXPECT_EQ(host.StatusTexts.back(), searchtext::PageSearchComplete);
    EXPECT_EQ(Selected(), "");
    window->KeyF3();
    EXPECT_EQ(Selected(), "0:alpha") << "the round starts again at the top";
    EXPECT_TRUE(host.ReadyFlag);
    EXPECT_EQ(window->Eterm1->count(), 1) << "the word went into the history once";
}

TEST_F(Search, HypertextSearchGoesOnFromThePageShownAndEndsOnPageZero) {
    Word("alpha");
    window->BContinuaNellOndixtestoClick();
    EXPECT_EQ(editor->MainPageNumber(), 2);
    EXPECT_EQ(Selected(), "5:alpha");
    window->KeyF4();
    EXPECT_EQ(editor->MainPageNumber(), 4) << "page 3 holds the word only inside a longer one";
    window->KeyF4();
    EXPECT_EQ(editor->MainPageNumber(), 0);
    EXPECT_EQ(host.StatusTexts.back(), searchtext::HypertextSearchComplete);
    window->KeyF4();
    EXPECT_EQ(editor->MainPageNumber(), 2) << "the next round starts after page 0";
    EXPECT_EQ(window->BCNellaPagina->text(), searchtext::SearchInPage);

    // The "and" and "or" terms choose the pages; the term met is selected.
    window->BcancelClick();
    editor->SetMainPageNumber(0);
    window->Eterm3->setCurrentText("nothing");  // moves into the empty first term
    EXPECT_EQ(window->Eterm1->currentText(), "nothing");
    EXPECT_EQ(window->Eterm3->currentText(), "");
    window->Eterm2->setCurrentText("here");
    window->BContinuaNellOndixtestoClick();
    EXPECT_EQ(editor->MainPageNumber(), 1);
    EXPECT_EQ(Selected(), "0:nothing");
}

TEST_F(Search, WholeWordFindsThePageButSelectsNothingInIt) {
    window->CBcomp1->setChecked(true);
    EXPECT_TRUE(window->CBcomp->isChecked()) << "the two whole-word boxes are one choice";
    Word("apple");
    window->BContinuaNellOndixtestoClick();
    EXPECT_EQ(editor->MainPageNumber(), 3);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(host.NestedOff, 1);
    window->BCNellaPaginaClick();
    EXPECT_EQ(window->BCNellaPagina->text(), searchtext::PageSearchComplete);
}

TEST_F(Search, ReplaceOnceAsksWhenToldAndEachAnswerDoesWhatItSays) {
    Replace("alpha", "omega");
    window->BsostClick();
    EXPECT_EQ(Shown(), "omega beta alpha") << "unconfirmed";
    window->CBconferma->setChecked(true);
    responder.answers = {idNo};
    window->BsostClick();
    EXPECT_EQ(Shown(), "omega beta alpha");
    EXPECT_EQ(responder.messages.back(), "Replace alpha (-> omega) ?");
    editor->GoToTextStart();
    responder.answers = {idYes};
    window->BsostClick();
    EXPECT_EQ(Shown(), "omega beta omega");
    window->BsostClick();  // nothing more: the default answer is never asked for
    EXPECT_EQ(host.StatusTexts.back(), searchtext::PageReplaceComplete);
    EXPECT_TRUE(window->Bsost->isEnabled());
}

TEST_F(Search, ReplaceAllInPageWithYesNoAndCancel) {
    Rewrite(0, "a1 a2 a3 a4");
    Replace("a", "aa");  // the replacement holds the word: the walk still ends
    window->CBconfT->setChecked(true);

    responder.answers = {idCancel};
    window->BsostTutteClick();
    EXPECT_EQ(Shown(), "a1 a2 a3 a4") << "Cancel at the first question changes nothing";
    EXPECT_TRUE(host.StatusTexts.empty() || host.StatusTexts.back() != searchtext::PageReplaceComplete);

    editor->GoToTextStart();
    responder.answers = {idYes, idNo, idYes, idCancel};
    window->BsostTutteClick();
    EXPECT_EQ(Shown(), "aa1 a2 aa3 a4");
    EXPECT_NE(host.StatusTexts.back(), searchtext::PageReplaceComplete);

    editor->GoToTextStart();
    window->CBconfT->setChecked(false);
    window->BsostTutteClick();
    EXPECT_EQ(Shown(), "aaaa1 aa2 aaaa3 aa4");
    EXPECT_EQ(host.StatusTexts.back(), searchtext::PageReplaceComplete);
}

// Each search of a Replace all starts where the last place ended, so the
// text a replacement put in is never searched again: an empty replacement
// removes touching places, one holding the word is made once per place.
TEST_F(Search, ReplaceAllInPageGoesOnFromTheEndOfEachPlace) {
    const struct {
        const char* text;
        const char* word;
        const char* with;
        std::vector<int> answers;  // confirm on when given
        const char* after;
    } cases[] = {
        {"xxx abc", "x", "", {}, " abc"},
        {"abcabc tail", "abc", "", {}, " tail"},
        {"a**b", "*", "", {}, "ab"},
        {"lig lig", "lig", "ligx", {}, "ligx ligx"},
        {"aaa", "a", "aa", {}, "aaaaaa"},
        {"xxx", "x", "", {idYes, idNo, idYes}, "x"},
        {"lig lig", "lig", "ligx", {idNo, idNo}, "lig lig"},
        {"lig lig", "lig", "ligx", {idYes, idYes}, "ligx ligx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.word + " -> " + c.with);
        Rewrite(0, c.text);
        set.UndoList().Clear();
        editor->GoToTextStart();
        Replace(c.word, c.with);
        window->CBconfT->setChecked(!c.answers.empty());
        responder.answers.assign(c.answers.begin(), c.answers.end());
        responder.answers.push_back(idCancel);  // one question too many ends the run
        responder.messages.clear();
        window->BsostTutteClick();
        EXPECT_EQ(Shown(), c.after);
        if (!c.answers.empty()) EXPECT_EQ(responder.messages.size(), c.answers.size());
        // Declined places lie after the page start: the page is complete.
        EXPECT_EQ(host.StatusTexts.back(), searchtext::PageReplaceComplete);
        // One step per replacement, and undoing them all gives the text back.
        while (set.UndoList().CanUndo()) set.UndoList().Undo();
        EXPECT_EQ(Shown(), c.text);
    }
}

// Asking nothing, Replace all replaces the places of a paragraph in one sweep
// over it: the paragraph, its character records and its lines come out as
// replacing place after place (with a Yes to each) leaves them, for longer,
// shorter and empty replacements, touching places and whole words told by
// what the replacements before them left, letter case, runs of their own
// inside a place (replaced one at a time) and a paragraph long enough to
// wrap; the same count is reported and one Undo gives the text back.
TEST_F(Search, ReplaceAllInOneSweepLeavesEachParagraphAsPlaceByPlaceDoes) {
    std::string wrapped;
    for (int i = 0; i < 300; ++i) wrapped += "ab ";
    const struct {
        std::string text;  // stored page text after the paragraph tag
        const char* word;
        const char* with;
        bool wholeWord, anyCase;
        int firstSweep;  // places the first sweep replaces
    } cases[] = {
        {"ab ab ab ab", "ab", "xyzw", false, true, 4},
        {"ab ab ab ab", "ab", "a", false, true, 4},
        {"ab ab ab ab", "ab", "", false, true, 4},
        {"ababab x abab", "ab", "", false, true, 5},
        {"ababab x abab", "ab", "xab", false, true, 5},
        {"ab,ab ab-abab ab ab.", "ab", "", true, true, 5},
        {"ab,ab ab-abab ab ab.", "ab", "x", true, true, 5},
        {"ab ab-ab", "ab", "-", true, true, 3},
        {"Ab aB AB ab", "ab", "xyz", false, true, 4},
        {"Ab aB AB ab", "ab", "xyz", false, false, 1},
        {"ab <Y y1 >ab<Y > ab ab", "ab", "xyzw", false, true, 4},
        // Removed, the place where a run begins would take the run along.
        {"ab <Y y1 >ab<Y > ab ab", "ab", "", false, true, 1},
        {wrapped, "ab", "xyzw", false, true, 300},
        {wrapped, "ab", "a", false, true, 300},
    };
    struct TResult {
        std::string text;
        std::vector<TCharRec> chars;
        std::vector<std::pair<int, int>> lines;
        std::string selected, status;
        bool operator==(const TResult&) const = default;
    };
    const auto run = [&](const auto& c, bool ask) {
        Rewrite(0, c.text);
        const std::string before = Shown();
        set.UndoList().Clear();
        editor->GoToTextStart();
        Replace(c.word, c.with);
        window->CBcomp->setChecked(c.wholeWord);
        window->CBcaps->setChecked(c.anyCase);
        window->CBconfT->setChecked(ask);
        responder.answers.assign(2000, idYes);
        window->BsostTutteClick();
        TResult result;
        TOKWboxView* box = editor->GetMainPageBox();
        const TOKWparag& p = *box->Paragraphs[std::size_t(box->FirstBodyIndex())];
        result.text = p.Text;
        for (std::size_t i = 0; i < p.Chars.size(); ++i) result.chars.push_back(p.Chars[i]);
        for (const TOKWline& line : p.Lines) result.lines.emplace_back(line.First, line.Count);
        result.selected = Selected();
        result.status = host.StatusTexts.empty() ? "" : host.StatusTexts.back();
        set.UndoList().Undo();
        EXPECT_EQ(Shown(), before) << "one Undo gives the paragraph back";
        return result;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + " / " + c.word + " -> " + c.with);
        // The sweep from the first place found takes every place it can.
        Rewrite(0, c.text);
        editor->GoToTextStart();
        editor->Search = (c.wholeWord ? SearchBit(stWholeWord) : 0) | (c.anyCase ? 0 : SearchBit(stMatchCase));
        ASSERT_TRUE(editor->FindNext(c.word));
        EXPECT_EQ(editor->GetTextAttributes()->ReplaceSelectionAndFollowing(c.word, c.with, editor->Search),
                  c.firstSweep);
        const TResult oneByOne = run(c, true);
        const TResult swept = run(c, false);
        EXPECT_EQ(swept.text, oneByOne.text);
        EXPECT_EQ(swept.selected, oneByOne.selected);
        EXPECT_EQ(swept.status, oneByOne.status);
        EXPECT_EQ(swept.lines, oneByOne.lines);
        EXPECT_TRUE(swept.chars == oneByOne.chars);
    }
}

// A Replace all keeps what each paragraph it changed stood in, once, however
// many places the paragraph holds, and counts as one command against the
// depth: with the depth at 2 and two steps before it, it stays whole, and
// one Undo gives back every paragraph.
TEST_F(Search, ReplaceAllKeepsEachParagraphOnceAndCountsAsOneCommand) {
    editor->SetMainPageNumber(1);
    Page(0)->SetMainBlock(std::make_unique<TMemoryStream>(
        std::string("<Z S0 >ab ab ab ab<Z S0 >none here<Z S0 >ab <Y y1 >ab<Y > ab") + '\0'));
    editor->SetMainPageNumber(0);
    TOKWboxView* box = editor->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    const auto texts = [box] {
        std::string all;
        for (std::int32_t k = box->FirstBodyIndex(); k <= box->LastBodyIndex(); ++k)
            all += box->Paragraphs[std::size_t(k)]->Text + "|";
        return all;
    };
    TOKWundoList& undo = set.UndoList();
    undo.Clear();
    undo.SetDepth(2);
    // Two steps of their own before it.
    for (const auto& [word, with] : {std::pair{"none", "zero"}, std::pair{"zero", "nil"}}) {
        editor->GoToTextStart();
        Replace(word, with);
        window->BsostClick();
    }
    ASSERT_EQ(undo.UndoCount(), 2);
    const std::string before = texts();
    editor->GoToTextStart();
    Replace("ab", "cd");
    window->BsostTutteClick();
    EXPECT_EQ(texts(), "cd cd cd cd|nil here|cd cd cd|");
    EXPECT_EQ(undo.UndoCount(), 4) << "one step for each paragraph changed, on top of the two before";
    EXPECT_EQ(undo.CommandCount(), 3u);
    undo.Undo();
    EXPECT_EQ(texts(), before) << "one Undo takes the whole command back";
    EXPECT_EQ(undo.UndoCount(), 2);
}

// From the caret the places before it are not reached: the status says they
// are still there instead of calling the page complete.
TEST_F(Search, ReplaceAllFromTheCaretSaysThePlacesBeforeItAreLeft) {
    Rewrite(0, "lig lig lig");
    editor->GoToTextStart();
    TOKWboxView* box = editor->GetMainPageBox();
    const std::int32_t para = box->FirstBodyIndex();
    box->SetSelection({para, 3}, {para, 3});
    Replace("lig", "ligx");
    window->BsostTutteClick();
    EXPECT_EQ(Shown(), "lig ligx ligx");
    EXPECT_EQ(host.StatusTexts.back(), searchtext::PageReplaceBeforeCaretLeft("lig", 2));
    // Nothing after the caret: the caret goes to the page start, from where
    // the next run reaches every place.
    Rewrite(0, "lig lig");
    box = editor->GetMainPageBox();
    box->SetSelection({box->FirstBodyIndex(), 7}, {box->FirstBodyIndex(), 7});
    window->BsostTutteClick();
    EXPECT_EQ(Shown(), "lig lig");
    EXPECT_EQ(host.StatusTexts.back(), searchtext::PageReplaceNoneAfterCaret);
    window->BsostTutteClick();
    EXPECT_EQ(Shown(), "ligx ligx");
    EXPECT_EQ(host.StatusTexts.back(), searchtext::PageReplaceComplete);
}

// Through the hypertext: every place of every page, touching ones too, with
// the window told of one page change (the page the run ends on).
TEST_F(Search, ReplaceAllInTheHypertextRemovesTouchingPlacesOnEveryPage) {
    SetText(4, "yay");
    Rewrite(0, "yyy second yy");
    int changes = 0, selections = 0;
    editor->OnPageChanged = [&changes](TOKWCustomFrameSet&) { ++changes; };
    // The tool bars follow the control active at the end, once.
    editor->OnSelectionChange = [&](TOKWCustomFrameSet&, QObject* control) {
        ++selections;
        EXPECT_EQ(control, editor->ActiveControl());
        EXPECT_EQ(changes, 1) << "after the page change";
    };
    Replace("y", "");
    window->RGparti->SetItemIndex(0);
    window->BSostTutteOndixtestoClick();
    EXPECT_EQ(host.StatusTexts.back(), "Hypertext replace complete: 7 replacements.");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selections, 1);
    editor->OnPageChanged = nullptr;
    editor->OnSelectionChange = nullptr;
    EXPECT_EQ(editor->MainPageNumber(), 4);
    EXPECT_EQ(Shown(), "a");
    editor->SetMainPageNumber(1);
    EXPECT_EQ(Stored(0), " second ");
}

// Stop (the progress window's button) ends the run after the page it is
// on; what was replaced stays and the status says where it stopped.
TEST_F(Search, StoppedHypertextReplaceKeepsWhatItDidAndSaysSo) {
    struct Stopper : testkit::Answers {
        TFcerca* window = nullptr;
        int Answer(const MessageRequest& request) override {
            if (window) window->StopRun();
            return testkit::Answers::Answer(request);
        }
    } stopper;
    stopper.window = window.get();
    SetMessageResponder(&stopper);
    Replace("alpha", "omega");
    window->RGparti->SetItemIndex(0);
    window->CBconfT->setChecked(true);
    stopper.answers = {idYes, idYes};
    window->BSostTutteOndixtestoClick();
    EXPECT_EQ(host.StatusTexts.back(), searchtext::HypertextReplaceStoppedReport(2, 0, 0));
    EXPECT_EQ(editor->MainPageNumber(), 0);
    EXPECT_EQ(Shown(), "omega beta omega");
    editor->SetMainPageNumber(1);
    EXPECT_EQ(Stored(2), "beta alpha");
    SetMessageResponder(&responder);
}

TEST_F(Search, ReplaceAllInTheHypertextChangesEveryPageOnceWithOneUndoStepEach) {
    Replace("alpha", "omega");
    window->RGparti->SetItemIndex(0);  // from page 0
    editor->SetMainPageNumber(1);
    window->BSostTutteOndixtestoClick();
    EXPECT_EQ(host.StatusTexts.back(), "Hypertext replace complete: 4 replacements.");
    EXPECT_EQ(editor->MainPageNumber(), 4);
    EXPECT_EQ(Shown(), "last omega");
    editor->SetMainPageNumber(1);  // the last page goes back into the hypertext
    EXPECT_EQ(Stored(0), "omega beta omega");
    EXPECT_EQ(Stored(2), "beta omega");
    EXPECT_EQ(Stored(3), "pineapple");
    EXPECT_EQ(Stored(4), "last omega");

    // A Cancel in the middle ends the whole run on the page it is on.
    SetText(0, "alpha alpha");
    SetText(2, "alpha");
    editor->SetMainPageNumber(0);
    window->CBconfT->setChecked(true);
    responder.answers = {idYes, idCancel};
    window->BSostTutteOndixtestoClick();
    EXPECT_EQ(editor->MainPageNumber(), 0);
    EXPECT_EQ(Shown(), "omega alpha");
    EXPECT_EQ(responder.messages.back(), "Replace alpha? (-> omega) ?");
    EXPECT_EQ(host.StatusTexts.back(), "Hypertext replace cancelled on page 0: 1 replacement.");
}

TEST_F(Search, ReplaceAllFromThePresentPageSaysWhichPagesItLeftAlone) {
    Replace("alpha", "omega");
    window->RGparti->SetItemIndex(1);  // present page
    editor->SetMainPageNumber(2);
    editor->GoToTextStart();
    window->BSostTutteOndixtestoClick();
    EXPECT_EQ(host.StatusTexts.back(),
              "Hypertext replace complete: 2 replacements, pages 2 to the last; pages 0 to 1 not searched "
              "(Start from: Page 0).");
    editor->SetMainPageNumber(1);
    EXPECT_EQ(Stored(0), "alpha beta alpha");
    EXPECT_EQ(Stored(2), "beta omega");
    EXPECT_EQ(Stored(4), "last omega");
}

TEST_F(Search, ReadOnlyEditorHidesReplaceAndReplacesNothing) {
    window->Tabs->setCurrentWidget(window->TSsost);
    editor->SetReadOnly(true);
    window->Activated();
    EXPECT_FALSE(window->Tabs->isTabVisible(window->Tabs->indexOf(window->TSsost)));
    EXPECT_EQ(window->Tabs->currentWidget(), window->TSparola);
    window->EsostSrc->setCurrentText("alpha");
    window->EsostDest->setCurrentText("omega");
    window->BsostClick();
    window->BsostTutteClick();
    window->BSostTutteOndixtestoClick();
    EXPECT_EQ(Shown(), "alpha beta alpha");
    editor->SetReadOnly(false);
    window->Activated();
    EXPECT_TRUE(window->Tabs->isTabVisible(window->Tabs->indexOf(window->TSsost)));
}

TEST_F(Search, ChoicesAreKeptPerContext) {
    window->CBcaps->setChecked(true);
    window->CBconfT->setChecked(true);
    window->RGparti->SetItemIndex(0);
    window->SaveOptions();
    EXPECT_EQ(ReadProgramString("finds", "ignorecaps"), "1");
    EXPECT_EQ(ReadProgramString("finds", "startFrom"), "0");
    EXPECT_EQ(ReadProgramString("wfinds", "ignorecaps"), "");

    TFcerca again;
    again.show();
    EXPECT_TRUE(again.CBcaps1->isChecked());
    EXPECT_TRUE(again.CBconfT->isChecked());
    EXPECT_EQ(again.RGparti->ItemIndex(), 0);
    // Ignoring caps finds "Alpha" for "alpha"; matching case does not.
    Rewrite(0, "Alpha");
    again.Eterm1->setCurrentText("alpha");
    again.BCNellaPaginaClick();
    EXPECT_EQ(again.BCNellaPagina->text(), searchtext::ContinueInPage);
    again.CBcaps1->setChecked(false);
    editor->GoToTextStart();
    again.BCNellaPaginaClick();
    EXPECT_EQ(again.BCNellaPagina->text(), searchtext::PageSearchComplete);
}

// A panel whose owner has a list of codes and loads the next one on demand.
class PanelSearch : public testkit::TextToolsFixture {
protected:
    void SetUp() override {
        TextToolsFixture::SetUp();
        panel = std::make_unique<TWrapperPanel>();
        panel->resize(500, 300);
        panel->show();
        window = std::make_unique<TFcerca>();
        window->OwnerPanel = panel.get();
    }
    void TearDown() override {
        window.reset();
        panel.reset();
        TextToolsFixture::TearDown();
    }
    void Load(const std::string& code) {
        panel->ClearCode();
        panel->SetText(code);
        panel->EditorFrameSet()->GoToTextStart();
    }
    void Continue(QObject*, bool& done) {
        ++continued;
        if (next >= codes.size()) {
            done = true;
            return;
        }
        Load(codes[next++]);
    }
    std::string PanelSelection() {
        TOKWboxView* box = panel->EditorFrameSet()->GetActiveBox();
        if (!box || !box->HasSelection) return "";
        TParaCharPos s, e;
        box->GetSelStart(s);
        box->GetSelEnd(e);
        return box->Paragraphs[s.Para]->Text.substr(s.Char, e.Char - s.Char);
    }
    std::string Code() {
        std::string text;
        panel->GetText(text);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    std::unique_ptr<TWrapperPanel> panel;
    std::unique_ptr<TFcerca> window;
    std::vector<std::string> codes;
    std::size_t next = 0;
    int continued = 0;
};

TEST_F(PanelSearch, WithoutContinuationAllSearchesThePanelAndStops) {
    Load("<b>bold</b>");
    window->show();
    EXPECT_EQ(window->OptionsSection, "wfinds");
    EXPECT_FALSE(window->Tabs->isTabVisible(window->Tabs->indexOf(window->TSkey)));
    EXPECT_TRUE(window->BAllHtml->isVisibleTo(window.get()));
    EXPECT_FALSE(window->BContinuaNellOndixtesto->isVisibleTo(window.get()));
    window->Eterm1->setCurrentText("bold");
    window->BAllHtml->click();
    EXPECT_EQ(PanelSelection(), "bold");
    EXPECT_TRUE(window->BAllHtml->isEnabled());
    window->BAllHtml->click();  // nothing more in the panel: the search stops
    window->BAllHtml->click();
    EXPECT_TRUE(window->BAllHtml->isEnabled());
    EXPECT_TRUE(host.StatusTexts.empty()) << "a panel search never writes the main window's status bar";
}

TEST_F(PanelSearch, ContinuationWalksTheOwnersObjectsAndReplacesThroughThem) {
    codes = {"nothing", "one word here", "none", "word word"};
    window->OnContinue = [this](QObject* s, bool& done) { Continue(s, done); };
    Load("first");
    window->show();
    window->Eterm1->setCurrentText("word");
    window->BAllHtml->click();
    EXPECT_EQ(next, 2u) << "stops at the first object holding the word";

    window->Tabs->setCurrentWidget(window->TSsost);
    window->EsostSrc->setCurrentText("word");
    window->EsostDest->setCurrentText("term");
    window->BSostAllHtml->click();
    EXPECT_EQ(Code(), "term term") << "the last object holding the word was replaced throughout";
    EXPECT_EQ(next, codes.size());
}

// The windows that own a code panel open their own search window for it
// from the panel's button, and F3 on the panel's sheet does the same.
TEST_F(PanelSearch, OwnersOpenTheirSearchWindowForThePanel) {
    TFcommenti dialog;
    dialog.show();
    dialog.Tabs->setCurrentWidget(dialog.TShtml);  // a new object opens on another sheet
    TWrapperPanel* code = dialog.CodePanel;
    QPushButton* button = code->HostForm()->BScerca;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(code));
    EXPECT_EQ(dialog.findChild<TFcerca*>(), nullptr);
    button->click();
    TFcerca* search = dialog.findChild<TFcerca*>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->OwnerPanel, code);
    EXPECT_TRUE(search->isVisible());
    search->hide();
    QTest::keyClick(code->EditorFrameSet()->GetActiveBox(), Qt::Key_F3);
    EXPECT_TRUE(search->isVisible()) << "F3 on the Html sheet opens it again";
    EXPECT_EQ(dialog.findChildren<TFcerca*>().size(), 1) << "one search window per dialog";
}

TEST_F(PanelSearch, TheMultimediaGenericSheetSearchesItsPanelOnly) {
    TFmultimedia dialog;
    dialog.show();
    dialog.Tabs->setCurrentWidget(dialog.TSmulti);
    QTest::keyClick(&dialog, Qt::Key_F3);
    EXPECT_EQ(dialog.findChild<TFcerca*>(), nullptr) << "F3 on the media sheet is not the panel's";
    dialog.Tabs->setCurrentWidget(dialog.TShtml);
    TWrapperPanel* code = dialog.CodePanel;
    QTest::keyClick(code->EditorFrameSet()->GetActiveBox(), Qt::Key_F3);
    TFcerca* search = dialog.findChild<TFcerca*>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->OwnerPanel, code);
    EXPECT_TRUE(search->isVisible());
}

}  // namespace
}  // namespace tavora
