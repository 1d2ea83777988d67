/*
 * Drives the undo and redo drop-down with synthetic key and mouse events and checks which steps
 * get restored. Record fills the list with logging steps, and Run opens the box and acts on it
 * from the static OnShown hook, because ShowUndoDropDown returns only once the choice is made.
 * What happened is then read from the fixture: the captions in log, the controls in cleared and
 * the box's state in shown.
 */
#include "document/widgets/uUndoBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWundo.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// A step that records when it is restored and answers a fake control.
class LoggedBackup : public TOKWbackup {
public:
    LoggedBackup(std::string caption, std::vector<std::string>* log, void* answer)
        : TOKWbackup(bmUndo, std::move(caption)), log_(log), answer_(answer) {}
    void* Restore() override {
        log_->push_back(Caption);
        return answer_;
    }

private:
    // Borrowed from the fixture and used only in Restore, so the list may be destroyed after the
    // log it points to.
    std::vector<std::string>* log_;
    void* answer_;
};

class UndoBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 100);
        window.move(10, 10);
        button.setParent(&window);
        button.setGeometry(20, 20, 40, 24);
        window.show();
    }
    // The hook is static and the one Run installs captures the fixture, so it has to go before the
    // fixture does.
    void TearDown() override { TUndoBox::OnShown = nullptr; }

    // Steps "step 1" (oldest) .. "step n"; the box lists them newest first.
    void Record(int n, void* answer = nullptr) {
        // Set before the first push and above the largest count used here, 25.
        list.SetDepth(100);
        for (int i = 1; i <= n; ++i) {
            const std::string caption = "step " + std::to_string(i);
            // A null answer is replaced by &control, so Record cannot make steps that answer null.
            list.PushUndo(caption, std::make_unique<LoggedBackup>(caption, &log, answer ? answer : &control));
        }
    }
    // Shows the drop-down; `drive` acts on the shown box.
    void* Run(const std::function<void(TUndoBox&)>& drive, bool redo = false) {
        // Holds drive by reference, which is valid only while Run is on the stack. A test that
        // opens a box again afterwards installs its own hook first.
        TUndoBox::OnShown = [&](TUndoBox& box) {
            // Taken before drive runs, since drive closes the box. The values follow the field
            // order of Shown.
            shown = {box.count(),      box.height(),      box.pos(),
                     box.currentRow(), box.ChosenCount(), box.verticalScrollBar()->maximum() > 0};
            rowHeight = box.sizeHintForRow(0);
            drive(box);
        };
        return ShowUndoDropDown(list, redo, &button, [this](void* c) { cleared.push_back(c); });
    }

    struct Shown {
        int items = 0;
        int height = 0;
        QPoint at;
        int current = -1;
        int chosen = 0;
        bool scrolls = false;
    } shown;
    int rowHeight = 0;
    QWidget window;
    // Declared after window, so it is destroyed first and leaves its parent. The other way round,
    // the window would delete a member it does not own.
    QPushButton button{"Undo"};
    TOKWundoList list;
    std::vector<std::string> log;
    std::vector<void*> cleared;
    int control = 0;  // stands for a text box
};

TEST_F(UndoBoxTest, ManyStepsShowTenRowsTheFirstSelectedAndEscUndoesNothing) {
    Record(25);
    void* result = Run([](TUndoBox& box) { QTest::keyRelease(&box, Qt::Key_Escape); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(shown.items, 25);
    // Ten of the 25 rows are visible, plus 2 px: a row of 16 px would give 162.
    EXPECT_EQ(shown.height, rowHeight * 10 + 2);
    EXPECT_TRUE(shown.scrolls);
    EXPECT_EQ(shown.current, 0);
    EXPECT_EQ(shown.chosen, 1);
    EXPECT_EQ(shown.at, button.mapToGlobal(QPoint(0, button.height())));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.UndoCount(), 25);
    EXPECT_FALSE(list.Busy);
    EXPECT_FALSE(button.isEnabled());  // closing the box disables its button
}

TEST_F(UndoBoxTest, PressingOnTheThirdItemAndReleasingUndoesThreeStepsNewestFirst) {
    Record(5);
    void* result = Run([](TUndoBox& box) {
        const QPoint third = box.visualItemRect(box.item(2)).center();
        // Pressing row 1 chooses two steps, dragging to row 2 makes it three, and the release
        // confirms them.
        QTest::mousePress(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(box.item(1)).center());
        EXPECT_EQ(box.ChosenCount(), 2);
        QTest::mouseMove(box.viewport(), third);
        QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, third);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"step 5", "step 4", "step 3"}));
    EXPECT_EQ(result, &control);
    // Between two steps the box the step returned loses its selection, not after the last.
    EXPECT_EQ(cleared, (std::vector<void*>{&control, &control}));
    EXPECT_EQ(list.UndoCount(), 2);
}

TEST_F(UndoBoxTest, ArrowKeysMoveTheRunAndEnterConfirms) {
    Record(4, RestoredMarker());
    Run([](TUndoBox& box) {
        QTest::keyClick(&box, Qt::Key_Up);  // already at the first: nothing
        EXPECT_EQ(box.ChosenCount(), 1);
        // The count goes 1, 2, 3, 4, stays at 4, then Left takes it back to 3. Right acts like
        // Down and Left like Up.
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_Right);
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_Down);  // already at the last
        EXPECT_EQ(box.ChosenCount(), 4);
        QTest::keyClick(&box, Qt::Key_Left);
        EXPECT_EQ(box.ChosenCount(), 3);
        EXPECT_FALSE(box.item(3)->isSelected());
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"step 4", "step 3", "step 2"}));
    EXPECT_TRUE(cleared.empty());  // the restored marker is no text box
}

TEST_F(UndoBoxTest, ReleasingWithoutPressingCancelsAndAnEmptyListShowsNothing) {
    Record(3);
    Run([](TUndoBox& box) { QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, QPoint(5, 5)); });
    EXPECT_TRUE(log.empty());

    bool opened = false;
    // Replaces the hook left by Run, so a box opening by mistake would be noticed.
    TUndoBox::OnShown = [&opened](TUndoBox&) { opened = true; };
    EXPECT_EQ(ShowUndoDropDown(list, true, &button), nullptr);  // no redo steps
    EXPECT_FALSE(opened);
    EXPECT_EQ(ShowUndoDropDown(list, false, nullptr), nullptr);
    EXPECT_FALSE(list.Busy);
}

TEST_F(UndoBoxTest, RedoListAndThroughTheUndoListsOwnEntry) {
    Record(2);
    InstallUndoDropDown({});
    TUndoBox::OnShown = [](TUndoBox& box) { QTest::keyClick(&box, Qt::Key_Return); };
    EXPECT_EQ(list.ShowDropDown(false, &button), &control);
    EXPECT_EQ(log, (std::vector<std::string>{"step 2"}));

    // LoggedBackup adds no redo step when restored, so the redo list is filled by hand.
    list.PushRedo("again 1", std::make_unique<LoggedBackup>("again 1", &log, &control));
    list.PushRedo("again 2", std::make_unique<LoggedBackup>("again 2", &log, &control));
    TUndoBox::OnShown = [](TUndoBox& box) {
        EXPECT_EQ(box.item(0)->text(), "again 2");
        QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(box.item(0)).center());
    };
    EXPECT_EQ(list.ShowDropDown(true, &button), &control);
    EXPECT_EQ(log, (std::vector<std::string>{"step 2", "again 2"}));
    EXPECT_EQ(list.RedoCount(), 1);
    // The handler is static too and would otherwise stay installed for later tests.
    TOKWundoList::SetDropDownHandler({});
}

TEST_F(UndoBoxTest, ABoxThatWouldLeaveTheScreenAtTheBottomOpensAboveItsButton) {
    const QRect screen = button.screen()->geometry();
    // The button ends 44 px below the window's top, which leaves about 16 px under it, too little
    // for ten rows.
    window.move(screen.right() - 100, screen.bottom() - 60);
    QApplication::processEvents();
    Record(12);
    Run([](TUndoBox& box) { QTest::keyRelease(&box, Qt::Key_Escape); });
    const QPoint buttonTopLeft = button.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(shown.at.y(), buttonTopLeft.y() - shown.height);
    // The right edges of box and button line up here, while a box opening below lines up on the
    // left.
    EXPECT_EQ(shown.at.x(), buttonTopLeft.x() + button.width() - TUndoBox::BoxWidth);
}

}  // namespace
}  // namespace tavora

// Widgets need a QApplication; a QGuiApplication is not enough.
TAVORA_TEST_APPLICATION(QApplication);
