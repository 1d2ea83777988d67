// The page shown and the editing history as the user moves around: the
// page-number box follows every change of page so that "Page +1" and
// "Page -1" step from the page shown; the undo drop-down comes back after
// new edits; and the frames view keeps the undo steps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "document/widgets/uUndoBox.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uTB97ext.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormNavigation : public testkit::MainWindowFixture {
protected:
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string BodyText() {
        TOKWboxView* body = Body();
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : std::string("<no page>");
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void Type(const char* text) {
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, text);
    }
};

// Pages 0 to 4; whatever shows a page, the box holds its number and the
// steps go from there.
TEST_F(MainFormNavigation, PageStepsStartFromThePageShownHoweverItCame) {
    TOKWset& set = form->mainOKWset();
    for (int i = 1; i <= 4; ++i) testkit::AddPage(set, "<Z S0 >Page " + std::to_string(i));
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    TRvSpinEdit* box = form->PageNumberBox();
    struct Case {
        const char* name;
        std::function<void()> go;
        std::int32_t shown;
    };
    const std::vector<Case> cases = {
        {"link to page 3", [&] { frameSet->JumpToPage(3); }, 3},
        {"cover", [&] { form->Action("CoverButton")->trigger(); }, 0},
        {"link to page 2, then back",
         [&] {
             frameSet->JumpToPage(2);
             Settle();
             frameSet->JumpToPage(4);
             Settle();
             frameSet->GoBack();
         },
         2},
        {"page shown by the editor", [&] { frameSet->SetMainPageNumber(4); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetValue(1);  // whatever the box held before
        c.go();
        Settle();  // links are followed from the queue
        ASSERT_EQ(frameSet->MainPageNumber(), c.shown);
        EXPECT_EQ(box->Value(), c.shown);
        form->Action("PageMinus")->trigger();
        EXPECT_EQ(frameSet->MainPageNumber(), std::max(c.shown - 1, 0));
        form->Action("PagePlus")->trigger();
        EXPECT_EQ(frameSet->MainPageNumber(), c.shown == 0 ? 1 : c.shown);
        EXPECT_EQ(box->Value(), frameSet->MainPageNumber());
    }

    // On the last page "Page +1" is refused (the box turns red past the
    // table); "Page -1" then still goes one page back.
    frameSet->SetMainPageNumber(4);
    form->Action("PagePlus")->trigger();
    EXPECT_EQ(frameSet->MainPageNumber(), 4);
    EXPECT_EQ(box->Value(), 5);
    form->Action("PageMinus")->trigger();
    EXPECT_EQ(frameSet->MainPageNumber(), 3);
    EXPECT_EQ(box->Value(), 3);
}

// Once the drop-down has been used (a step picked, or Escape), new edits
// enable its button again.
TEST_F(MainFormNavigation, TheUndoDropDownComesBackAfterNewEdits) {
    QWidget* dropButton = form->Toolbar("ToolbarEdit")->widgetForAction(form->Action("UndoDrop"));
    ASSERT_NE(dropButton, nullptr);
    struct Case {
        const char* name;
        Qt::Key key;
    };
    // The box the program shows (its entry point installs it).
    InstallUndoDropDown([](void*) {});
    int shown = 0;
    for (const Case& c : {Case{"Escape", Qt::Key_Escape}, Case{"a step picked", Qt::Key_Return}}) {
        SCOPED_TRACE(c.name);
        Type("ab");
        Type("x");
        QTest::keyClick(Body(), Qt::Key_Backspace);  // a step of its own
        ASSERT_TRUE(dropButton->isEnabled());
        TUndoBox::OnShown = [&shown, key = c.key](TUndoBox& list) {
            ++shown;
            QTest::keyClick(&list, key);
        };
        form->UndoDropClick();
        TUndoBox::OnShown = nullptr;
        ASSERT_EQ(shown, c.key == Qt::Key_Escape ? 1 : 2);
        ASSERT_TRUE(form->mainOKWset().UndoList().CanUndo());
        Type("cd");
        EXPECT_TRUE(form->Action("UndoDrop")->isEnabled());
        EXPECT_TRUE(dropButton->isEnabled());
    }
    TOKWundoList::SetDropDownHandler({});
}

// "Show frames" on a page without frames changes nothing that undo needs.
TEST_F(MainFormNavigation, ShowFramesKeepsTheUndoSteps) {
    for (const char* control : {"HypertextShowFrames", "NestedButton"}) {
        SCOPED_TRACE(control);
        form->Action("FileNew")->trigger();
        Type("kept");
        ASSERT_TRUE(form->mainOKWset().UndoList().CanUndo());
        form->Action(control)->trigger();
        EXPECT_TRUE(form->Action("UndoButton")->isEnabled());
        form->Action(control)->trigger();
        EXPECT_EQ(BodyText(), "kept");
        ASSERT_TRUE(form->mainOKWset().UndoList().CanUndo());
        form->Action("UndoButton")->trigger();
        EXPECT_EQ(BodyText(), "");
        responder.answers = {idNo};  // the next New asks
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
