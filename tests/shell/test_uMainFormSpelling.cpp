// Spelling through the main window with the real Hunspell engine and
// Debian's en_US dictionary (hunspell-en-us, installed by
// tools/install-deps.sh): the page and hypertext checks with their dialog,
// the background marks, and what the user is told without a dictionary.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/RvSpellEngine.h"
#include "foundation/RvSpellers.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpellerDialog.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

constexpr const char* kSystemDictionaries = "/usr/share/hunspell";
constexpr const char* kNothingFound = "The spell check is complete: no misspelled words were found.";
constexpr const char* kNothingAfterCaret =
    "The spell check is complete: no misspelled words were found after the caret. The text before the caret was not "
    "checked.";
constexpr const char* kGoOnFromStart =
    "The spell check has reached the end of the page. Do you want to continue checking from the start of the page?";

// One problem the dialog showed: the page, the word in red, the page's
// selection at that moment and the suggestions offered.
struct Shown {
    std::int32_t page;
    std::string word;
    std::string selected;
    QStringList suggestions;
};

class MainFormSpelling : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(QString(kSystemDictionaries) + "/en_US.dic"))
            << "the en_US dictionary is missing: tools/install-deps.sh installs hunspell-en-us";
        SetDictionaryFolders({kSystemDictionaries, "/usr/share/myspell/dicts"});
        SetClock(&clock);
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        form->Action("FileNew")->trigger();
        ASSERT_TRUE(form->Speller.IsOpen());
        ASSERT_NE(Body(), nullptr);
        Body()->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
        SetClock(nullptr);
        SetDictionaryFolders({kSystemDictionaries, "/usr/share/myspell/dicts"});
        SpellerFolder.clear();
    }
    TOKWCustomFrameSet* FrameSet() { return form->FrameSet(); }
    TOKWboxView* Body() { return FrameSet() ? FrameSet()->GetMainPageBox() : nullptr; }
    TOKWparag& FirstParagraph() { return *Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]; }
    void Type(const char* text) {
        Body()->setFocus();
        QTest::keyClicks(Body(), text);
        QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
    }
    // The spell dialog took the activation; shortcuts reach the main window
    // only while it is active again.
    void PressInPage(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Body()->setFocus();
        QTest::keyClick(Body(), key, modifiers);
    }
    std::string Selected() {
        TParaCharPos start, end;
        Body()->GetSelStart(start);
        Body()->GetSelEnd(end);
        if (start.Para != end.Para || start.Para < 0 || start.Para >= std::int32_t(Body()->Paragraphs.size()))
            return {};
        return Body()->Paragraphs[std::size_t(start.Para)]->Text.substr(std::size_t(start.Char),
                                                                        std::size_t(end.Char - start.Char));
    }
    // The characters the background check marked in the first paragraph.
    std::string Marked() {
        const TOKWparag& p = FirstParagraph();
        std::string marked;
        for (std::size_t i = 0; i < p.SpellMarker.size() && i < p.Text.size(); ++i)
            marked += p.SpellMarker[i] == '!' ? p.Text[i] : ' ';
        return QString::fromStdString(marked).simplified().toStdString();
    }
    // Lets the background check run (it waits 2 s after the last edit, then
    // takes a paragraph every 100 ms) until the paragraph was checked.
    void RunBackgroundCheck() {
        for (int step = 0; step < 100 && FirstParagraph().SpellMarker.empty(); ++step) {
            clock.Advance(100);
            QApplication::processEvents();
        }
        for (int step = 0; step < 10; ++step) clock.Advance(100);
    }
    // Answers every spell dialog: records each problem and presses `button`
    // ("SkipButton", "CancelButton" or "BSalta") on it.
    void AnswerDialogs(const char* button) {
        SetModalRunner([this, button](QDialog& dialog) {
            auto* d = dynamic_cast<TRvSpellerDialog*>(&dialog);
            if (!d) return int(QDialog::Rejected);
            ++dialogRuns;
            d->show();
            // The check starts once the dialog is up.
            testkit::WaitUntil([d] { return !d->isVisible() || d->PanelChecking->isHidden(); });
            for (int guard = 0; d->isVisible() && guard < 20; ++guard) {
                Shown s{FrameSet()->MainPageNumber(), d->EditedWord(), Selected(), {}};
                for (int i = 0; i < d->Variants->count(); ++i) s.suggestions << d->Variants->item(i)->text();
                shown.push_back(s);
                QPushButton* b = d->findChild<QPushButton*>(button);
                if (!b)
                    b = std::string(button) == "SkipButton" ? d->SkipButton
                        : std::string(button) == "BSalta"   ? d->BSalta
                                                            : d->CancelButton;
                QTest::mouseClick(b, Qt::LeftButton);
            }
            return d->result();
        });
    }
    int Told(const std::string& text) const {
        return int(std::count(responder.messages.begin(), responder.messages.end(), text));
    }

    ManualClock clock;
    std::vector<Shown> shown;
    int dialogRuns = 0;
};

TEST_F(MainFormSpelling, F7ShowsEachMisspelledWordWithSuggestionsOrSaysThereIsNone) {
    struct Case {
        const char* text;
        int caret;                                                  // characters from the start
        std::vector<std::pair<std::string, std::string>> problems;  // word, a suggestion offered
    } cases[] = {
        {"This sentense has a mistaek in it.", 0, {{"sentense", "sentence"}, {"mistaek", "mistake"}}},
        {"This sentense has a mistaek in it.", 14, {{"mistaek", "mistake"}}},  // from the caret on
        {"This sentence has no mistake in it.", 0, {}},
    };
    AnswerDialogs("SkipButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.caret));
        PressInPage(Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(Body(), Qt::Key_Delete);
        Type(c.text);
        for (int i = 0; i < c.caret; ++i) QTest::keyClick(Body(), Qt::Key_Right);
        shown.clear();
        responder.messages.clear();
        PressInPage(Qt::Key_F7);
        ASSERT_EQ(shown.size(), c.problems.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].word, c.problems[i].first);
            EXPECT_EQ(shown[i].selected, c.problems[i].first);  // the word is selected in the page
            EXPECT_TRUE(shown[i].suggestions.contains(QString::fromStdString(c.problems[i].second)))
                << shown[i].suggestions.join(",").toStdString();
        }
        EXPECT_EQ(Told(kNothingFound), c.problems.empty() ? 1 : 0);
    }
}

// F7 checks from the caret to the end of the page, then offers the text
// before the caret; it never says the page is right when that text was not
// checked. A check going on from the start stops before the word it began at.
TEST_F(MainFormSpelling, F7FromTheCaretOffersTheTextBeforeItAndNeverSaysItIsRightUnchecked) {
    struct Case {
        const char* text;
        int caret;   // characters from the start
        int answer;  // to the question; 0: no question
        std::vector<std::string> shown;
        const char* told;  // the closing message, or nullptr
    } cases[] = {
        {"Thsi sentense is fine.", 22, idNo, {}, kNothingAfterCaret},
        {"Thsi sentense is fine.", 22, idCancel, {}, kNothingAfterCaret},  // the box closed
        {"Thsi sentense is fine.", 22, idYes, {"Thsi", "sentense"}, nullptr},
        {"This sentense has a mistaek in it.", 14, idYes, {"mistaek", "sentense"}, nullptr},
        {"This sentense has a mistaek in it.", 14, idNo, {"mistaek"}, nullptr},
        {"A mistaek here.", 5, idYes, {"mistaek"}, nullptr},  // the word under the caret once
        {"This sentence is right.", 23, idYes, {}, kNothingFound},
        {"Thsi is wrong.", 2, 0, {"Thsi"}, nullptr},  // within the first word: the whole page
    };
    AnswerDialogs("SkipButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.caret) + " answered " +
                     std::to_string(c.answer));
        PressInPage(Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(Body(), Qt::Key_Delete);
        Type(c.text);
        for (int i = 0; i < c.caret; ++i) QTest::keyClick(Body(), Qt::Key_Right);
        shown.clear();
        responder.messages.clear();
        responder.answers.clear();
        if (c.answer) responder.answers.push_back(c.answer);
        PressInPage(Qt::Key_F7);
        std::vector<std::string> words;
        for (const Shown& s : shown) words.push_back(s.word);
        EXPECT_EQ(words, c.shown);
        EXPECT_EQ(Told(kGoOnFromStart), c.answer ? 1 : 0);
        for (const char* text : {kNothingFound, kNothingAfterCaret})
            EXPECT_EQ(Told(text), c.told && std::string(c.told) == text ? 1 : 0) << text;
        EXPECT_EQ(FirstParagraph().Text, c.text) << "skipping changes nothing";
    }
}

// The footer lines a page shows are another page's text: a change made in
// them would reach neither page. F7 passes over them, as the search does;
// nothing is offered, no step is recorded, and the caret stays in the page's
// own text, where the keys typed next arrive.
TEST_F(MainFormSpelling, F7PassesOverTheFooterLinesOfAnotherPage) {
    TOKWset& set = form->mainOKWset();
    auto* footer = new TOKWtesto;
    footer->SetKind(testoHtml);
    footer->SetHypertext(&set);
    footer->Release();
    footer->InitNew();
    footer->SetName("Footer");
    footer->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >Made by teh team") + '\0'));
    footer->Register(-1);
    Type("A right sentence.");
    SetModalRunner([footer](QDialog& d) {
        if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
            chooser->ChosenObject = footer;
            return int(QDialog::Accepted);
        }
        auto* dialog = dynamic_cast<TFpropTesto*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->BheadClick(true);
        dialog->BOkClick();
        return d.result();
    });
    form->Action("FormatHeaderFooter")->trigger();
    SetModalRunner({});
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(Body()->Paragraphs.back()->Text, "Made by teh team");
    ASSERT_GT(std::int32_t(Body()->Paragraphs.size()) - 1, Body()->LastBodyIndex());
    set.UndoList().Clear();

    for (const bool fromEnd : {true, false}) {
        SCOPED_TRACE(fromEnd ? "from the end" : "from the start");
        AnswerDialogs("ChangeButton");
        shown.clear();
        responder.messages.clear();
        responder.answers = {idYes};
        PressInPage(Qt::Key_Home, Qt::ControlModifier);
        if (fromEnd) QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
        PressInPage(Qt::Key_F7);
        SetModalRunner({});
        EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().word);
        EXPECT_EQ(Told(kNothingFound), 1);
        EXPECT_TRUE(set.UndoList().UndoCaptions().empty());
        EXPECT_EQ(Body()->Paragraphs.back()->Text, "Made by teh team");
        EXPECT_GE(Body()->Caret.ParaIndex, Body()->FirstBodyIndex());
        EXPECT_LE(Body()->Caret.ParaIndex, Body()->LastBodyIndex());
    }
    // The keys reach the page's own text.
    PressInPage(Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Body(), "!");
    EXPECT_EQ(FirstParagraph().Text, "A right sentence.!");
    form->CommitPage();
    ASSERT_TRUE(footer->LoadMainBlock());
    ASSERT_NE(footer->MainBlock(), nullptr);
    EXPECT_NE(footer->MainBlock()->Bytes().find("teh"), std::string::npos);
}

// The spell-check window opens again at the place it was left at (moved
// through the window system, as a drag of its title bar moves it), and
// keeps that place where the program's forms keep theirs.
TEST_F(MainFormSpelling, TheSpellCheckWindowKeepsThePlaceItWasLeftAt) {
    Type("This sentense is wrong.");
    std::vector<QPoint> opened;
    QPoint left, leftClient;
    SetModalRunner([&opened, &left, &leftClient](QDialog& dialog) {
        auto* d = dynamic_cast<TRvSpellerDialog*>(&dialog);
        if (!d) return int(QDialog::Rejected);
        d->show();
        testkit::WaitUntil([d] { return !d->isVisible() || d->PanelChecking->isHidden(); });
        opened.push_back(d->pos());
        if (opened.size() == 1 && d->windowHandle()) {
            d->windowHandle()->setPosition(opened[0] + QPoint(70, 90));
            QApplication::processEvents();
            left = d->pos();
            leftClient = d->geometry().topLeft();
        }
        QTest::mouseClick(d->CancelButton, Qt::LeftButton);
        return d->result();
    });
    for (int run = 0; run < 2; ++run) {
        PressInPage(Qt::Key_Home, Qt::ControlModifier);
        PressInPage(Qt::Key_F7);
    }
    SetModalRunner({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(left, opened[0]);
    EXPECT_EQ(opened[1], left);
    // Kept as the corner of its client area, as the other windows keep theirs.
    EXPECT_EQ(ReadProgramString("forms\\RvSpellerDialog", "Left"), std::to_string(leftClient.x()));
    EXPECT_EQ(ReadProgramString("forms\\RvSpellerDialog", "Top"), std::to_string(leftClient.y()));
}

// A place kept and given back is the same place: the spell-check window,
// opened and closed in one run of the program after another, neither moves
// nor changes the numbers it keeps.
TEST_F(MainFormSpelling, TheSpellCheckWindowKeepsItsPlaceFromOneRunToTheNext) {
    WriteProgramString("forms\\RvSpellerDialog", "Left", "130");
    WriteProgramString("forms\\RvSpellerDialog", "Top", "281");
    std::vector<QPoint> opened;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Each run of the program makes its own; with nothing to check it
        // closes again by itself.
        TRvSpellerDialog dialog(form->Speller);
        dialog.show();
        opened.push_back(dialog.geometry().topLeft());
        QApplication::processEvents();
        dialog.hide();
        QApplication::processEvents();
        EXPECT_EQ(ReadProgramString("forms\\RvSpellerDialog", "Left"), "130");
        EXPECT_EQ(ReadProgramString("forms\\RvSpellerDialog", "Top"), "281");
    }
    EXPECT_EQ(opened, std::vector<QPoint>(3, QPoint(130, 281)));
}

TEST_F(MainFormSpelling, CtrlF7GoesThroughEveryPageUntilTheUserCloses) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t first = testkit::AddPage(set, "<Z S0 >A wrold here.")->Index();
    testkit::AddPage(set, "<Z S0 >Nothing wrong here.");
    const std::int32_t last = testkit::AddPage(set, "<Z S0 >A mistaek here. Anothr one.")->Index();
    const std::int32_t before = FrameSet()->MainPageNumber();
    struct Case {
        const char* button;
        std::vector<std::pair<std::int32_t, std::string>> seen;
    } cases[] = {
        {"SkipButton", {{first, "wrold"}, {last, "mistaek"}, {last, "Anothr"}}},
        {"BSalta", {{first, "wrold"}, {last, "mistaek"}}},  // "Skip page" goes on with the next page
        {"CancelButton", {{first, "wrold"}}},               // "Close" ends the whole check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        AnswerDialogs(c.button);
        shown.clear();
        responder.messages.clear();
        PressInPage(Qt::Key_F7, Qt::ControlModifier);
        std::vector<std::pair<std::int32_t, std::string>> seen;
        for (const Shown& s : shown) seen.emplace_back(s.page, s.word);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(Told(kNothingFound), 0);
        EXPECT_EQ(FrameSet()->MainPageNumber(), before);
    }
}

// Every change of a check through the pages is kept or freed together: at a
// small undo depth, undoing to the end gives a text the page had.
TEST_F(MainFormSpelling, CtrlF7ChangesStayOneCommandAtASmallUndoDepth) {
    const std::string typed = "Teh wrold has mistaek and anothr.";
    Type(typed.c_str());
    form->mainOKWset().UndoList().SetDepth(2);
    int changes = 0;
    SetModalRunner([&](QDialog& dialog) {
        auto* d = dynamic_cast<TRvSpellerDialog*>(&dialog);
        if (!d) return int(QDialog::Rejected);
        d->show();
        testkit::WaitUntil([d] { return !d->isVisible() || d->PanelChecking->isHidden(); });
        for (int guard = 0; d->isVisible() && guard < 20; ++guard) {
            if (d->Variants->count() > 0 && d->ChangeButton->isEnabled()) {
                d->Variants->setCurrentRow(0);
                QTest::mouseClick(d->ChangeButton, Qt::LeftButton);
                ++changes;
            } else {
                QTest::mouseClick(d->SkipButton, Qt::LeftButton);
            }
        }
        return d->result();
    });
    PressInPage(Qt::Key_F7, Qt::ControlModifier);
    ASSERT_EQ(changes, 4);
    ASSERT_NE(FirstParagraph().Text, typed);
    TOKWundoList& undo = form->mainOKWset().UndoList();
    for (int guard = 0; undo.CanUndo() && guard < 20; ++guard) form->UndoButtonClick();
    EXPECT_TRUE(FirstParagraph().Text == typed || FirstParagraph().Text.empty()) << FirstParagraph().Text;
}

TEST_F(MainFormSpelling, TheBackgroundCheckMarksMisspelledWordsTypedAndOnAPageShown) {
    // Typed.
    Type("This sentence has a mistaek in it.");
    RunBackgroundCheck();
    EXPECT_EQ(Marked(), "mistaek");

    // On a page shown.
    TOKWset& set = form->mainOKWset();
    const std::int32_t page = testkit::AddPage(set, "<Z S0 >Anothr page here.")->Index();
    FrameSet()->SetMainPageNumber(page);
    ASSERT_EQ(FrameSet()->MainPageNumber(), page);
    Body()->setFocus();
    RunBackgroundCheck();
    EXPECT_EQ(Marked(), "Anothr");

    // Switched off in the options: nothing new is marked.
    WriteProgramString("orto", "auto", "0");
    form->ApplyOptions();
    Type("Wrod ");
    clock.Advance(5000);
    EXPECT_TRUE(FirstParagraph().SpellMarker.empty());
}

TEST_F(MainFormSpelling, WithoutADictionaryTheCommandsSayWhatIsMissingAndHowToInstallIt) {
    QTemporaryDir empty;
    SetDictionaryFolders({empty.path().toStdString()});
    form->Speller.Close();
    form->InitSpellChecker();
    form->UpdateSpellItems();
    ASSERT_FALSE(form->Speller.IsOpen());
    struct Case {
        const char* action;
        const char* disabled;  // "SpellDisable"
        std::vector<std::string> told;
    } cases[] = {
        {"PageSpellCheck", "0", {"English", "en_US.aff", "sudo apt-get install hunspell-en-us"}},
        {"HypertextSpellCheck", "0", {"English", "en_US.aff", "sudo apt-get install hunspell-en-us"}},
        {"PageSpellCheck", "1", {"switched off", "Program options"}},
    };
    AnswerDialogs("CancelButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.disabled);
        WriteOptionString("SpellDisable", c.disabled);
        responder.messages.clear();
        QAction* action = form->Action(c.action);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        ASSERT_EQ(responder.messages.size(), 1u);
        for (const std::string& part : c.told) EXPECT_NE(responder.messages[0].find(part), std::string::npos) << part;
    }
    EXPECT_EQ(dialogRuns, 0);
}

// The hypertext is switched to Central European while its page is open: the
// page's bytes reach the speller, the marks, the dialog and its suggestions
// as code page 1250 from then on, and a change writes the word back in it.
TEST_F(MainFormSpelling, ACentralEuropeanPageIsCheckedShownAndChangedInItsCodePage) {
    auto engine = std::make_unique<TFakeSpellEngine>(
        QStringList{QString::fromUtf8("p\u0159\u00edjemn\u00e9"), QString::fromUtf8("\u010desk\u00fd"),
                    QString::fromUtf8("\u0159eka"), QString::fromUtf8("d\u016fm")});
    engine->SetSuggestions(QStringLiteral("Cesky"), {QString::fromUtf8("\u010cesk\u00fd")});
    form->Speller.Close();
    form->Speller.OpenWith(std::move(engine));
    form->mainOKWset().SetFontCharSet(238);

    const QString typed = QString::fromUtf8("P\u0159\u00edjemn\u00e9 \u010cesk\u00fd Cesky \u0159eka d\u016fm.");
    Body()->setFocus();
    QInputMethodEvent composed;
    composed.setCommitString(typed);
    QApplication::sendEvent(Body(), &composed);
    const std::string bytes = "P\xF8\xEDjemn\xE9 \xC8\x65sk\xFD Cesky \xF8\x65ka d\xF9m.";
    ASSERT_EQ(FirstParagraph().Text, bytes);
    RunBackgroundCheck();
    EXPECT_EQ(Marked(), "Cesky");

    QString context;
    SetModalRunner([&](QDialog& dialog) {
        auto* d = dynamic_cast<TRvSpellerDialog*>(&dialog);
        if (!d) return int(QDialog::Rejected);
        ++dialogRuns;
        d->show();
        testkit::WaitUntil([d] { return !d->isVisible() || d->PanelChecking->isHidden(); });
        for (int guard = 0; d->isVisible() && guard < 20; ++guard) {
            Shown s{FrameSet()->MainPageNumber(), d->EditedWord(), Selected(), {}};
            for (int i = 0; i < d->Variants->count(); ++i) s.suggestions << d->Variants->item(i)->text();
            shown.push_back(s);
            context = d->Misspelling->toPlainText();
            QTest::mouseClick(s.suggestions.isEmpty() ? d->SkipButton : d->ChangeButton, Qt::LeftButton);
        }
        return d->result();
    });
    QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
    PressInPage(Qt::Key_F7);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].word, "Cesky");
    EXPECT_EQ(shown[0].suggestions, QStringList{QString::fromUtf8("\u010cesk\u00fd")});
    EXPECT_TRUE(context.contains(QString::fromUtf8("P\u0159\u00edjemn\u00e9 \u010cesk\u00fd")))
        << context.toStdString();
    EXPECT_EQ(FirstParagraph().Text, "P\xF8\xEDjemn\xE9 \xC8\x65sk\xFD \xC8\x65sk\xFD \xF8\x65ka d\xF9m.");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
