// Commands that need the document on disk ask to save it first: each answer,
// a cancelled save dialog and a save that fails, with nothing typed lost.
// And "Reload pa&ge", which reader mode offers and a timed page uses.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <cerrno>
#include <string>
#include <vector>

#include "document/uOKWfile.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uMsgDir.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

constexpr const char* kQuestion = "You must save the file locally first.";
constexpr const char* kUntitled = "To go on, you need first to save file locally, as .OKW.";

using TSaveLocally = TMainForm::TSaveLocally;

class MainFormSaveLocally : public testkit::MainWindowFixture {
protected:
    void TearDown() override {
        SetDocumentWriteSeam(nullptr);
        MainWindowFixture::TearDown();
    }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }
    std::string BodyText() {
        TOKWboxView* body = Body();
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : std::string("<no page>");
    }
    void Type(const char* text) {
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, text);
    }
    // A fresh run with a new hypertext: saved as doc.okw when `named`, with
    // "more" typed after that when `modified`.
    void Prepare(bool named, bool modified) {
        Start({"tavora"});
        form->ShowErrorList = [this](const std::vector<std::string>& lines) { errorLists.push_back(lines); };
        form->Action("FileNew")->trigger();
        if (named) {
            Type("saved ");
            saveAs = Path("doc.okw");
            QFile::remove(QString::fromStdString(saveAs));
            form->Action("FileSaveAs")->trigger();
            ASSERT_EQ(form->FileName, saveAs);
        }
        if (modified) Type("more");
        responder.messages.clear();
    }
    std::vector<std::vector<std::string>> errorLists;
};

TEST_F(MainFormSaveLocally, EachAnswerAndEachOutcomeOfTheSave) {
    // A path below a plain file cannot be written.
    QFile plain(QString::fromStdString(Path("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* name;
        TSaveLocally need;
        bool named, modified;
        std::vector<int> answers;
        std::string saveAs;  // the save dialog's answer ("" cancels it)
        bool writeFails;
        bool goOn;
        const char* message;  // the first message, "" for none
        bool saved;           // the edits reached the disk
    };
    const std::string chosen = Path("chosen.okw");
    const std::string unwritable = Path("plain.txt") + "/doc.okw";
    const Case cases[] = {
        {"named, unchanged", TSaveLocally::Required, true, false, {}, "", false, true, "", true},
        {"named, Yes", TSaveLocally::Required, true, true, {idYes}, "", false, true, kQuestion, true},
        {"named, No", TSaveLocally::Required, true, true, {idNo}, "", false, true, kQuestion, false},
        // Escape (the box closed) is Cancel: the command ends.
        {"named, box closed", TSaveLocally::Required, true, true, {idCancel}, "", false, false, kQuestion, false},
        {"named, Yes, save fails", TSaveLocally::Required, true, true, {idYes}, "", true, false, kQuestion, false},
        {"untitled, saved", TSaveLocally::Required, false, true, {}, chosen, false, true, kUntitled, true},
        {"untitled, unchanged", TSaveLocally::Required, false, false, {}, chosen, false, true, kUntitled, true},
        {"untitled, dialog cancelled", TSaveLocally::Required, false, true, {}, "", false, false, kUntitled, false},
        {"untitled, save fails", TSaveLocally::Required, false, true, {}, unwritable, false, false, kUntitled, false},
        // The export works from memory: No ends it, a failed save does not.
        {"export, unchanged", TSaveLocally::Offered, false, false, {}, "", false, true, "", false},
        {"export, No", TSaveLocally::Offered, true, true, {idNo}, "", false, false, kQuestion, false},
        {"export, Yes", TSaveLocally::Offered, true, true, {idYes}, "", false, true, kQuestion, true},
        {"export, Yes, save fails", TSaveLocally::Offered, true, true, {idYes}, "", true, true, kQuestion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(chosen));
        Prepare(c.named, c.modified);
        if (HasFatalFailure()) return;
        const std::string text = BodyText();
        responder.answers = c.answers;
        saveAs = c.saveAs;
        if (c.writeFails)
            SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
                errno = ENOSPC;
                return -1;
            });
        form->Ready = true;
        EXPECT_EQ(form->EnsureSavedLocally(c.need), c.goOn);
        SetDocumentWriteSeam(nullptr);
        EXPECT_TRUE(form->Ready);
        EXPECT_EQ(responder.messages.empty() ? std::string() : responder.messages.front(), c.message);
        // Nothing typed is lost, saved or not.
        EXPECT_EQ(BodyText(), text);
        if (c.modified) EXPECT_EQ(form->IsModified(), !c.saved);
        if (!c.named && c.saved) EXPECT_EQ(form->FileName, chosen);
        if (!c.named && !c.saved) EXPECT_EQ(form->FileName, "Untitled");
    }
    // A help reader never asks.
    Prepare(false, true);
    form->HelpMode = true;
    EXPECT_TRUE(form->EnsureSavedLocally());
    EXPECT_TRUE(responder.messages.empty());
    form->HelpMode = false;
}

TEST_F(MainFormSaveLocally, TheExportCommandAsksThroughTheSameQuestionAndAnEndedOneChangesNothing) {
    for (const int answer : {idNo, idCancel}) {
        SCOPED_TRACE(answer);
        Prepare(true, true);
        if (HasFatalFailure()) return;
        const std::int32_t caret = Body()->Caret.CharIndex;
        ASSERT_GT(caret, 0);
        responder.answers = {answer};
        form->Action("FileExport")->trigger();
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.front(), kQuestion);
        EXPECT_TRUE(form->IsModified());
        EXPECT_TRUE(form->Ready);
        EXPECT_TRUE(form->CommandReady);
        // The page was not closed behind the question: the caret stays and
        // the typing can still be undone.
        EXPECT_EQ(Body()->Caret.CharIndex, caret);
        const std::string typed = BodyText();
        form->UndoButtonClick();
        EXPECT_NE(BodyText(), typed);
    }
}

TEST_F(MainFormSaveLocally, ASavedDocumentIsNotAskedAboutAgain) {
    // Saved with Ctrl+S and unchanged since: the commands that need the
    // file on disk go on without a question.
    Prepare(true, false);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(form->IsModified());
    form->Ready = true;
    EXPECT_TRUE(form->EnsureSavedLocally());
    EXPECT_TRUE(responder.messages.empty());
    Type("more");
    responder.answers = {idYes};
    EXPECT_TRUE(form->EnsureSavedLocally());
    EXPECT_EQ(responder.messages.size(), 1u);
    responder.messages.clear();
    // Asked once: right after the save nothing is asked.
    EXPECT_TRUE(form->EnsureSavedLocally());
    EXPECT_TRUE(form->EnsureSavedLocally(TSaveLocally::Offered));
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(MainFormSaveLocally, ReaderModeOffersReloadPageAndATimedPageReloadsOnTheWayThere) {
    form->Action("FileNew")->trigger();
    Type("work");
    QAction* reload = form->Action("Ricaricapagina1");
    ASSERT_NE(reload, nullptr);
    EXPECT_FALSE(reload->isVisible());
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    int shown = 0;
    auto changed = std::move(frameSet->OnPageChanged);
    frameSet->OnPageChanged = [&shown, changed](TOKWCustomFrameSet& sender) {
        ++shown;
        if (changed) changed(sender);
    };
    const std::int32_t page = frameSet->MainPageNumber();

    // Reader mode on a plain page: no reload on the way.
    form->Action("EditButton")->trigger();
    ASSERT_TRUE(frameSet->IsReadOnly());
    EXPECT_TRUE(reload->isVisible());
    EXPECT_EQ(shown, 0);
    reload->trigger();
    EXPECT_EQ(shown, 2);  // left, and shown again
    EXPECT_EQ(frameSet->MainPageNumber(), page);
    EXPECT_EQ(BodyText(), "work");
    EXPECT_TRUE(form->Ready);

    // A page with a timed follow-up starts its timer anew in reader mode.
    form->Action("EditButton")->trigger();
    ASSERT_FALSE(frameSet->IsReadOnly());
    EXPECT_FALSE(reload->isVisible());
    TOKWpage* shownPage = dynamic_cast<TOKWpage*>(Body()->Page);
    ASSERT_NE(shownPage, nullptr);
    TOKWtesto* text = shownPage->WorkText ? shownPage->WorkText : shownPage->DocText;
    ASSERT_NE(text, nullptr);
    text->Rec().Set<rec::page::SlidePage>(page);
    shown = 0;
    form->Action("EditButton")->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(BodyText(), "work");
    EXPECT_FALSE(form->ZoneAdded);
    frameSet->OnPageChanged = changed;
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
