// The spell-check dialog driven through the checker's events, with the fake
// engine: what it shows for each problem, what each button changes, and how
// a run ends.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpellerDialog.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Counts how often the watched widget gets a show event, which also catches a dialog that appears
// and vanishes again before a test could look at isVisible.
class ShowCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        // False lets the event go on to the widget, so watching does not change what the dialog
        // does.
        return false;
    }
    int shows = 0;
};

class SpellerDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it picked over the X's in this string, so the string must be
        // writable and is read back afterwards. Each test thus gets a folder of its own for user
        // dictionaries.
        std::string tmpl = (fs::temp_directory_path() / "tavora-dialog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        checker_.UserDictionaryFolder = dir_.string();
        // The words listed are the ones the engine knows; "wrold" and "teh" are left out, so they
        // count as unknown. Suggestions go in before the move, after which this pointer is empty.
        auto engine = std::make_unique<TFakeSpellEngine>(QStringList{"hello", "world", "would", "the", "cat", "good"});
        engine->SetSuggestions("wrold", {"world", "would"});
        engine->SetSuggestions("teh", {"the"});
        checker_.OpenWith(std::move(engine));
        // Not modal, so that CheckWithDialog returns with the dialog still open and a test can
        // press its buttons.
        checker_.ModalDialog = false;
        checker_.ShowProgressWin = false;
        // Hands out the paragraphs in order with their start positions. Past the last one it gives
        // an empty text and 0, and the tests expect the run to end there.
        checker_.OnGetPar = [this](void*, std::string& text, int& start) {
            text = next_ < paragraphs_.size() ? paragraphs_[next_].first : std::string();
            start = next_ < paragraphs_.size() ? paragraphs_[next_].second : 0;
            ++next_;
        };
        // The handlers write one line of text in the order they are called. "mis 1@6+5;" is status
        // 1 at position 6, length 5; "change 6+5=world/0;" replaces those five characters by
        // "world", with the kind of change as a number.
        checker_.OnMisspelling = [this](void*, int status, int position, int length) {
            log_ << "mis " << status << "@" << position << "+" << length << ";";
        };
        checker_.OnChangeText = [this](void*, int position, int length, const std::string& word, TSpellChange kind) {
            log_ << "change " << position << "+" << length << "=" << word << "/" << int(kind) << ";";
        };
        checker_.OnEnd = [this](void*) { log_ << "end;"; };
        checker_.OnResume = [this](void*) { log_ << "resume;"; };
        RegisterSpellerDialog();
    }
    // The runner and the factory are set through free functions and outlive the fixture. The modal
    // test's runner refers to that test's local variables, so it must be gone before another test
    // runs.
    void TearDown() override {
        SetModalRunner({});
        SetSpellerDialogFactory(nullptr);
        fs::remove_all(dir_);
    }

    // Starts a run over the paragraphs (text, start position).
    TRvSpellerDialog& Run(std::vector<std::pair<std::string, int>> paragraphs) {
        // Rewinds the paragraphs but leaves the log as it is; a test that runs twice clears the
        // log itself if it wants the second run alone. The dialog is reused from run to run.
        paragraphs_ = std::move(paragraphs);
        next_ = 0;
        checker_.CheckWithDialog();  // makes the dialog on first use
        return *dialog();
    }
    // Usable once a run has made the dialog. The cast is unchecked and relies on the factory
    // registered in SetUp.
    TRvSpellerDialog* dialog() const { return static_cast<TRvSpellerDialog*>(checker_.Dialog()); }
    std::string Log() const { return log_.str(); }
    // Asks whether the widget would show if its window did, so a button hidden on purpose is told
    // apart from one in a hidden dialog.
    static bool Shown(QWidget* w) { return w->isVisibleTo(w->window()); }

    fs::path dir_;
    TRvSpellChecker checker_;
    std::vector<std::pair<std::string, int>> paragraphs_;
    std::size_t next_ = 0;
    std::ostringstream log_;
};

TEST_F(SpellerDialog, ShowsAnUnknownWordAndChangesIt) {
    TRvSpellerDialog& d = Run({{"hello wrold", 0}, {"good", 0}});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowTitle().toStdString(), checker_.DialogCaption());
    EXPECT_EQ(d.InfoMsg->text(), "Unknown word:");
    EXPECT_EQ(d.LineText(), "hello wrold");
    EXPECT_EQ(d.EditedWord(), "wrold");
    // Asserted, since without entries the next line would follow a null current item.
    ASSERT_EQ(d.Variants->count(), 2);
    EXPECT_EQ(d.Variants->currentItem()->text(), "world");
    EXPECT_EQ(d.LabelReplace->text(), "Replace word in red, or choose a suggestion:");
    for (QPushButton* b : {d.ChangeButton, d.ChangeAllButton, d.SkipButton, d.SkipAllButton, d.AddButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(Shown(d.DelButton));
    EXPECT_FALSE(Shown(d.CancelEdit));
    EXPECT_FALSE(Shown(d.BSalta));  // only for a run page by page

    // Nothing was typed or picked, so the first suggestion, already selected, is used. "good" is
    // known, and the run ends by itself: the dialog hides and UserStopped stays false.
    QTest::mouseClick(d.ChangeButton, Qt::LeftButton);
    EXPECT_EQ(Log(), "mis 1@6+5;change 6+5=world/0;end;");
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(checker_.UserStopped);
}

// The texts are compared with their & marks, so the shortcut letters are checked as well, also on
// buttons that this run keeps hidden.
TEST_F(SpellerDialog, ButtonTexts) {
    TRvSpellerDialog& d = Run({{"wrold", 0}});
    const std::pair<QPushButton*, const char*> buttons[] = {
        {d.ChangeButton, "&Change"},    {d.ChangeAllButton, "Change &All"},
        {d.SkipButton, "Ski&p"},        {d.SkipAllButton, "S&kip All"},
        {d.AddButton, "A&dd"},          {d.CancelButton, "C&lose"},
        {d.CancelEdit, "Cancel edi&t"}, {d.DelButton, "D&elete"},
        {d.Bresume, "&Resume"},         {d.StartButton, "Sta&rt"},
        {d.BSalta, "&Skip page"},
    };
    for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), text);
    EXPECT_EQ(d.LabelChecking->text(), "Checking...");
}

TEST_F(SpellerDialog, AReplacementToApplyAtOnceDoesNotShowTheDialog) {
    TRvSpellerDialog& d = Run({{"teh", 0}});
    QTest::mouseClick(d.ChangeAllButton, Qt::LeftButton);  // "teh" -> "the" from now on
    EXPECT_EQ(Log(), "mis 1@0+3;change 0+3=the/1;end;");
    log_.str("");

    // Counting starts after the first run, which had to show the dialog. In the second, "teh" at
    // position 4 is replaced without a misspelling being reported.
    ShowCounter counter;
    d.installEventFilter(&counter);
    Run({{"the teh cat", 0}});
    EXPECT_EQ(Log(), "change 4+3=the/0;end;");
    EXPECT_EQ(counter.shows, 0);
    d.removeEventFilter(&counter);
}

TEST_F(SpellerDialog, DeletesARepeatedWordWithTheBlankBeforeIt) {
    checker_.SetOptions(checker_.Options() | SpellOptionBit(spoFindRepeatWord));
    TRvSpellerDialog& d = Run({{"the the cat", 0}});
    EXPECT_EQ(d.InfoMsg->text(), "Repeated word:");
    EXPECT_TRUE(Shown(d.DelButton));
    EXPECT_FALSE(Shown(d.ChangeButton));
    EXPECT_FALSE(d.AddButton->isEnabled());
    // The second "the" is at 4 with length 3, but the deletion covers 3+4, so the blank before it
    // goes too and "the cat" is left.
    QTest::mouseClick(d.DelButton, Qt::LeftButton);
    EXPECT_EQ(Log(), "mis 11@4+3;change 3+4=/0;end;");
}

TEST_F(SpellerDialog, AStartPositionSkipsTheTextBeforeIt) {
    Run({{"wrold wrold", 5}});
    EXPECT_EQ(Log(), "mis 1@6+5;");  // positions still count from the paragraph start
    // The five skipped characters become blanks. With the text's own blank that makes six, and the
    // second word still starts at 6.
    EXPECT_EQ(checker_.BufferText(), "      wrold");
}

TEST_F(SpellerDialog, TypingOverTheRedWord) {
    TRvSpellerDialog& d = Run({{"hello wrold", 0}});
    // The key lands at the end of the red word. Editing turns off the buttons for changing
    // everywhere and for adding, while Change stays on.
    QTest::keyClick(d.Misspelling, Qt::Key_X);
    EXPECT_TRUE(d.InEditMode());
    EXPECT_EQ(d.EditedWord(), "wroldx");
    EXPECT_TRUE(Shown(d.CancelEdit));
    EXPECT_TRUE(d.ChangeButton->isEnabled());
    EXPECT_FALSE(d.ChangeAllButton->isEnabled());
    EXPECT_FALSE(d.AddButton->isEnabled());

    // The rest of the line refuses changes.
    QTextCursor cursor = d.Misspelling->textCursor();
    cursor.setPosition(0);
    d.Misspelling->setTextCursor(cursor);
    QTest::keyClick(d.Misspelling, Qt::Key_Z);
    EXPECT_EQ(d.LineText(), "hello wroldx");

    // Cancelling the edit brings the word and the buttons back.
    QTest::mouseClick(d.CancelEdit, Qt::LeftButton);
    EXPECT_FALSE(d.InEditMode());
    EXPECT_EQ(d.LineText(), "hello wrold");
    EXPECT_TRUE(d.ChangeAllButton->isEnabled());
    EXPECT_FALSE(Shown(d.CancelEdit));

    // A suggestion clicked in edit mode replaces the edited word.
    QTest::keyClick(d.Misspelling, Qt::Key_Y);
    d.Variants->setCurrentRow(1);
    // Selecting a row by code does not send the click signal, so it is sent by hand.
    emit d.Variants->itemClicked(d.Variants->item(1));
    EXPECT_EQ(d.EditedWord(), "would");
    QTest::mouseClick(d.ChangeButton, Qt::LeftButton);
    // The change still covers the five characters of the word in the text, whatever length was
    // typed over it in the dialog.
    EXPECT_EQ(Log(), "mis 1@6+5;change 6+5=would/0;end;");
}

TEST_F(SpellerDialog, CloseStopsTheRun) {
    TRvSpellerDialog& d = Run({{"wrold", 0}, {"wrold", 0}});
    // The second "wrold" is not reported any more, but the end still is, and UserStopped tells
    // this end from a normal one. The next run sets it back to false.
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
    EXPECT_TRUE(checker_.UserStopped);
    EXPECT_EQ(Log(), "mis 1@0+5;end;");
    EXPECT_FALSE(d.isVisible());
    // The next run starts afresh.
    log_.str("");
    Run({{"wrold", 0}});
    EXPECT_FALSE(checker_.UserStopped);
    QTest::mouseClick(d.SkipButton, Qt::LeftButton);
    EXPECT_EQ(Log(), "mis 1@0+5;end;");
}

TEST_F(SpellerDialog, ADeactivatedModelessDialogWaitsForResume) {
    TRvSpellerDialog& d = Run({{"hello wrold", 0}});
    // Called directly, so the test does not depend on a window manager taking the focus away.
    d.Deactivated();
    for (QPushButton* b : {d.DelButton, d.ChangeButton, d.ChangeAllButton, d.SkipButton, d.SkipAllButton, d.AddButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Shown(d.Bresume));
    EXPECT_EQ(d.Variants->count(), 0);
    EXPECT_EQ(d.LineText(), "");

    QTest::mouseClick(d.Bresume, Qt::LeftButton);
    EXPECT_FALSE(Shown(d.Bresume));
    EXPECT_TRUE(d.SkipButton->isEnabled());
    EXPECT_EQ(d.LineText(), "hello wrold");
    // Resuming reports the same word at the same place again, which fills the emptied dialog. No
    // end is logged, as the run is still waiting for an answer.
    EXPECT_EQ(Log(), "mis 1@6+5;resume;mis 1@6+5;");
}

TEST_F(SpellerDialog, AModalRunWithProgressEndsBeforeCheckWithDialogReturns) {
    checker_.ModalDialog = true;
    checker_.ShowProgressWin = true;
    checker_.ShowSkipPage = true;
    int runs = 0;
    bool skipPageShown = false;
    // Takes the place of the dialog's own modal loop: it shows the dialog, lets the check start,
    // answers it and returns the result. CheckWithDialog returns after that, so the whole run is
    // over when Run comes back.
    SetModalRunner([&](QDialog& dialog) {
        ++runs;
        auto& d = static_cast<TRvSpellerDialog&>(dialog);
        d.show();
        QApplication::processEvents();  // the check starts once the dialog is up
        skipPageShown = Shown(d.BSalta);
        EXPECT_EQ(d.InfoMsg->text(), "Unknown word:");
        QTest::mouseClick(d.SkipAllButton, Qt::LeftButton);  // and the second one too
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    Run({{"wrold good wrold", 0}, {"wrold", 0}});
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(skipPageShown);
    // One report for three occurrences in two paragraphs: Skip All covers the later ones too.
    EXPECT_EQ(Log(), "mis 1@0+5;end;");
}

TEST_F(SpellerDialog, ANewRunShowsItsOwnLineOnScreen) {
    // Each run opens on the progress strip and grows at its first problem;
    // the line box must show the new run's line, not what the last run left.
    checker_.ShowProgressWin = true;
    // Counts the pixels in which the line box on the screen differs from a fresh drawing of it.
    // The fresh one is converted to the screen image's format, since raw pixel values are
    // compared, and the box's place is mapped into the dialog because the grab starts at the
    // dialog's corner.
    const auto onScreen = [](TRvSpellerDialog& d) {
        QApplication::processEvents();
        QWidget* box = d.Misspelling->viewport();
        const QImage screen = d.screen()->grabWindow(d.winId()).toImage();
        const QImage fresh = box->grab().toImage().convertToFormat(screen.format());
        const QPoint at = box->mapTo(&d, QPoint(0, 0));
        const QImage shown = screen.copy(QRect(at, fresh.size()));
        int differ = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) differ += shown.pixel(x, y) != fresh.pixel(x, y);
        return differ;
    };
    // A long first line, so that remains of it behind the short "teh" would differ in far more
    // pixels than a caret does.
    TRvSpellerDialog& d = Run({{"the cat the cat the cat the cat the cat the cat the cat wrold", 0}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_LT(onScreen(d), 40);  // a caret at most
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
    Run({{"teh", 0}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.LineText(), "teh");
    EXPECT_LT(onScreen(d), 40);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
