// The search commands on the main window: Ctrl+F, F3 and F4 across pages,
// the keyword commands, F4 on the Replace tab in reader mode, replace all
// through the hypertext with one step undone, the help-mode search box and
// the link diagram.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "dialogs/widgets/u3ricerca.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

// Drives the main window's search commands against a small hypertext built anew for each test,
// then checks what the user would see and what the document holds. The fixture adds three pages,
// two of them with the word "amber", and shows the first. Tests send keys or trigger actions on
// the form, let the event queue run, and read the result back through small helpers. Selection and
// page text come from the editor, while stored text comes from the document, so an edit must be
// committed before the stored text reflects it.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormSearch : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        TOKWset& set = form->mainOKWset();
        pages.push_back(testkit::AddPage(set, "<Z S0 >one amber two amber"));  // 1
        pages.push_back(testkit::AddPage(set, "<Z S0 >plain"));                // 2
        pages.push_back(testkit::AddPage(set, "<Z S0 >more amber here"));      // 3
        // The page numbers are what the tests compare later; the pointers in pages can go stale
        // once a commit swaps the object in a slot.
        for (int i = 0; i < 3; ++i) index[i] = pages[std::size_t(i)]->Index();
        form->FrameSet()->SetMainPageNumber(index[0]);
        Settle();
    }
    // Several rounds, because handling one event may queue another. It doesn't wait for threads or
    // timers, so a test with background work must join that first.
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Shortcuts reach the form only while it is the active window, and an opened search window
    // takes that away, so the form is activated before each key. A failed ASSERT here leaves only
    // this helper; the calling test goes on.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key(key), modifiers);
        Settle();
    }
    // Gives the start offset and the selected text, as in "4:amber", so two equal words on a page
    // can be told apart. The result is empty when no box is active or nothing is selected. Start
    // and end must lie in one paragraph, since the length is the difference of their character
    // offsets.
    std::string Selected() {
        TOKWboxView* box = form->FrameSet()->GetActiveBox();
        if (!box || !box->HasSelection) return "";
        TParaCharPos s, e;
        box->GetSelStart(s);
        box->GetSelEnd(e);
        return std::to_string(s.Char) + ":" + box->Paragraphs[s.Para]->Text.substr(s.Char, e.Char - s.Char);
    }
    // Reads only the first body paragraph of the page in the editor, including edits that are not
    // committed yet.
    std::string Shown() {
        TOKWboxView* body = form->FrameSet()->GetMainPageBox();
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : std::string("<no page>");
    }
    // The plain text the hypertext holds for a page (a commit puts a new
    // object into the page's slot, so pages are named by index).
    std::string Stored(std::int32_t page) {
        auto* text = dynamic_cast<TOKWtesto*>(form->mainOKWset().GetObjectAt(testoHtml, page));
        std::string plain = text ? text->GetPlainText(TOKWtesto::PlainKeepCase) : "<none>";
        while (!plain.empty() && (plain.front() == '\r' || plain.front() == '\n')) plain.erase(0, 1);
        return plain;
    }
    std::vector<TOKWtesto*> pages;
    std::int32_t index[3] = {};
};

TEST_F(MainFormSearch, CtrlFThenF3AndF4WalkThePageAndTheHypertext) {
    Key(Qt::Key_F, Qt::ControlModifier);
    TFcerca* search = form->SearchWindow();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSparola);
    search->Eterm1->setCurrentText("amber");

    Key(Qt::Key_F3);
    EXPECT_EQ(Selected(), "4:amber");
    Key(Qt::Key_F3);
    EXPECT_EQ(Selected(), "14:amber");
    // The second "amber" starts at 14 and is the last on the page, so this press finds nothing
    // more and F3 reports the end of the page instead of moving on.
    Key(Qt::Key_F3);
    EXPECT_EQ(form->statusBar()->currentMessage(), searchtext::PageSearchComplete);
    // F4 continues past the page: page two has no match and is skipped, so the third page opens
    // with its word at 5.
    Key(Qt::Key_F4);
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), index[2]);
    EXPECT_EQ(Selected(), "5:amber");
    Key(Qt::Key_F4);
    // With no match left, the hypertext search ends with 0 as the main page number, not on the
    // last hit.
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), 0);
    EXPECT_EQ(form->statusBar()->currentMessage(), searchtext::HypertextSearchComplete);
    EXPECT_TRUE(form->Ready);
}

// The search window, moved through the window system (as a drag of its
// title bar moves it) and closed, opens again where it was left, not where
// it was first placed.
TEST_F(MainFormSearch, TheSearchWindowOpensAgainWhereItWasLeft) {
    Key(Qt::Key_F, Qt::ControlModifier);
    TFcerca* search = form->SearchWindow();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->isVisible());
    ASSERT_NE(search->windowHandle(), nullptr);
    // The offset keeps the target away from the first placement, so a window that merely returns
    // to its default position fails the test.
    const QPoint left = search->geometry().topLeft() + QPoint(70, 90);
    search->windowHandle()->setPosition(left);
    QApplication::processEvents();
    ASSERT_EQ(search->geometry().topLeft(), left);
    search->close();
    QApplication::processEvents();
    ASSERT_FALSE(search->isVisible());
    Key(Qt::Key_F, Qt::ControlModifier);
    // Closing only hides the window: the same object comes back.
    ASSERT_EQ(form->SearchWindow(), search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->geometry().topLeft(), left);
}

TEST_F(MainFormSearch, KeywordCommandsAndRepeatKeysBeforeASearch) {
    // F3 before any search opens the window on the Word tab.
    Key(Qt::Key_F3);
    ASSERT_NE(form->SearchWindow(), nullptr);
    TFcerca* search = form->SearchWindow();
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSparola);

    struct Case {
        const char* action;
        bool keywords;
        QWidget* tab;
    };
    const Case cases[] = {
        {"CercaKeyButton", false, search->TSparola},  // the tool button without keywords
        {"SearchKeyword", false, search->TSkey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each case starts from the Replace tab, so a command that leaves the tab alone can't
        // pass.
        search->Tabs->setCurrentWidget(search->TSsost);
        form->Action(c.action)->trigger();
        EXPECT_EQ(search->Tabs->currentWidget(), c.tab);
    }
    // The same button now picks the keyword tab, because the set holds a keyword when it is
    // triggered.
    testkit::Add<TOKWoggetto>(form->mainOKWset(), keyword, "gem");
    form->Action("CercaKeyButton")->trigger();
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSkey);
    // A reader window or special link asks for the keyword search.
    search->Tabs->setCurrentWidget(search->TSparola);
    ASSERT_TRUE(form->KeywordSearch);
    form->KeywordSearch(form->FrameSet());
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSkey);

    // F4 on the Replace tab in reader mode moves the window to the Word tab.
    search->Tabs->setCurrentWidget(search->TSsost);
    form->FrameSet()->SetReadOnly(true);
    form->Action("SearchAgainHypertext")->trigger();
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSparola);
}

TEST_F(MainFormSearch, ReplaceAllThroughTheHypertextAndUndoOneStep) {
    form->Action("SearchReplace")->trigger();
    TFcerca* search = form->SearchWindow();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSsost);
    search->EsostSrc->setCurrentText("amber");
    search->EsostDest->setCurrentText("jade");
    search->RGparti->SetItemIndex(0);
    search->BSostTutteOndixtestoClick();
    // Two matches on the first page, none on the second and one on the third make 3.
    EXPECT_EQ(form->statusBar()->currentMessage(), "Hypertext replace complete: 3 replacements.");
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), index[2]);
    EXPECT_EQ(Shown(), "more jade here");
    form->UndoButtonClick();
    Settle();
    EXPECT_EQ(Shown(), "more amber here") << "one replacement is one undo step";
    // The undo changed only the page in the editor; the commit writes it to the document before
    // the stored texts are read. The first page keeps both replacements.
    form->CommitPage();
    EXPECT_EQ(Stored(index[0]), "one jade two jade");
    EXPECT_EQ(Stored(index[1]), "plain");
    EXPECT_EQ(Stored(index[2]), "more amber here");
    EXPECT_TRUE(form->IsModified());
}

// The word F3 finds is typed over as a selection, in an undo step of its
// own, also right after typing elsewhere on the page; undoing every step
// gives the page back.
TEST_F(MainFormSearch, TypingOverTheWordF3FoundReplacesItAndUndoesToTheStart) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t page = testkit::AddPage(set, "<Z S0 >Alpha beta gamma<Z S0 >Second line here")->Index();
    form->FrameSet()->SetMainPageNumber(page);
    Settle();
    // Clears earlier steps so that the undo loop below covers only the typing.
    set.UndoList().Clear();
    auto paragraphs = [this] {
        TOKWboxView* body = form->FrameSet()->GetMainPageBox();
        std::string text;
        for (std::size_t k = std::size_t(body->FirstBodyIndex()); k < body->Paragraphs.size(); ++k)
            text += body->Paragraphs[k]->Text + "|";
        return text;
    };
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->FocusAtStart();
    // Five steps right put the caret just after "Alpha", so "ab" gives "Alphaab".
    for (int i = 0; i < 5; ++i) QTest::keyClick(body, Qt::Key_Right);
    QTest::keyClicks(body, "ab");
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(form->SearchWindow(), nullptr);
    form->SearchWindow()->Eterm1->setCurrentText("line");
    Key(Qt::Key_F3);
    ASSERT_EQ(Selected(), "7:line");
    // X replaces the selected "line" and Y follows it. The keys go straight to the box, which
    // leaves the found selection in place.
    QTest::keyClicks(form->FrameSet()->GetMainPageBox(), "XY");
    EXPECT_EQ(paragraphs(), "Alphaab beta gamma|Second XY here|");
    // The limit of 10 ends the loop even if CanUndo stays true.
    for (int step = 0; step < 10 && set.UndoList().CanUndo(); ++step) {
        form->UndoButtonClick();
        Settle();
    }
    EXPECT_EQ(paragraphs(), "Alpha beta gamma|Second line here|");
}

TEST_F(MainFormSearch, HelpSearchFindsInThePageBeforeMovingOn) {
    ASSERT_TRUE(form->HelpSearch);
    form->FrameSet()->SetMainPageNumber(index[0]);
    EXPECT_TRUE(form->HelpSearchEnter("amber"));
    EXPECT_EQ(Selected(), "4:amber");
    EXPECT_TRUE(form->HelpSearchEnter("amber"));
    EXPECT_EQ(Selected(), "14:amber");
    // Both words of the first page are used up, so the third call moves on to page three.
    EXPECT_TRUE(form->HelpSearchEnter("amber"));
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), index[2]);
    EXPECT_FALSE(form->HelpSearchEnter("nowhere")) << "nothing left: the key is not used";
}

TEST_F(MainFormSearch, LinkDiagramListsTheReferringPagesAndGoesWhenClosed) {
    TOKWset& set = form->mainOKWset();
    // The tag carries an object id made from type and index, so each of the six new pages links to
    // page two.
    const std::string ref = MakeRefTag(static_cast<std::uint32_t>(MakeObjectId(testoHtml, index[1])));
    for (int i = 0; i < 6; ++i) testkit::AddPage(set, "<Z S0 >to " + ref)->SetName("From " + std::to_string(i));
    form->FrameSet()->SetMainPageNumber(index[1]);
    Settle();
    form->Action("HypertextLinkDiagram")->trigger();
    TFricerca* explorer = form->LinkExplorer();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->Tabs->currentWidget(), explorer->TSdiag);
    // The workers must finish, and queued events run, before the list is counted.
    explorer->JoinWorkers();
    Settle();
    EXPECT_EQ(explorer->OKWListViewDa->topLevelItemCount(), 6);
    EXPECT_FALSE(form->SearchRunning());
    explorer->close();
    Settle();
    // The explorer pointer must not be used after this point; the next command makes a new window.
    EXPECT_EQ(form->LinkExplorer(), nullptr) << "the closed explorer was freed";
    form->Action("HypertextSearch")->trigger();
    ASSERT_NE(form->LinkExplorer(), nullptr);
    EXPECT_EQ(form->LinkExplorer()->Tabs->currentWidget(), form->LinkExplorer()->TScerca);
}

}  // namespace
}  // namespace tavora
