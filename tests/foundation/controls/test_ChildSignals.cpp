// A window's children go silently once the window's own destructor has run:
// a list that clears itself as it is deleted must not call a handler of the
// window, which by then is only its QWidget part. While the window lives,
// the same handlers are called as before.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

#include <gtest/gtest.h>

#include "foundation/controls/ChildSignals.h"
#include "foundation/controls/KeptDialog.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// What the handlers saw: calls while the window was whole, and calls after
// its destructor had finished.
struct Calls {
    int whole = 0;
    int late = 0;
};

// A list that clears itself as it goes, moving the current row.
class ClearingList : public QListWidget {
public:
    using QListWidget::QListWidget;
    ~ClearingList() override { clear(); }
};

// Fills a window with the list, a current row and a handler connected with
// the window as context, the way the program's windows connect theirs.
template <class Window>
ClearingList* AddWatchedList(Window* window, Calls& calls, const bool& gone) {
    auto* list = new ClearingList(window);
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    list->setCurrentRow(1);
    QObject::connect(list, &QListWidget::currentItemChanged, window, [&calls, &gone] {
        if (gone)
            ++calls.late;
        else
            ++calls.whole;
    });
    return list;
}

class KeptWindow : public TKeptDialog {
public:
    KeptWindow(Calls& calls, bool& gone) : TKeptDialog(nullptr, "ChildSignalsTest"), gone_(gone) {
        List = AddWatchedList(this, calls, gone);
    }
    ~KeptWindow() override { gone_ = true; }
    ClearingList* List;

private:
    bool& gone_;
};

class MainWindow : public QMainWindow {
    TChildSignalsEnd childSignalsEnd_{this};

public:
    MainWindow(Calls& calls, bool& gone) : gone_(gone) { List = AddWatchedList(this, calls, gone); }
    ~MainWindow() override { gone_ = true; }
    ClearingList* List;

private:
    bool& gone_;
};

template <class Window>
void ExpectSilentEnd() {
    Calls calls;
    bool gone = false;
    auto* window = new Window(calls, gone);
    // While the window lives its handler is called.
    window->List->setCurrentRow(0);
    EXPECT_EQ(calls.whole, 1);
    // A window of this kind without the guard would see the list's clear.
    delete window;
    EXPECT_TRUE(gone);
    EXPECT_EQ(calls.late, 0);
}

TEST(ChildSignals, ChildrenOfAWindowBeingDestroyedReachNoHandler) {
    ExpectSilentEnd<KeptWindow>();
    ExpectSilentEnd<MainWindow>();
}

TEST(ChildSignals, AListDeletedOnItsOwnStillSignalsItsWindow) {
    // Only the window's end silences its children: a child deleted while the
    // window stays is heard as before.
    Calls calls;
    bool gone = false;
    KeptWindow window(calls, gone);
    delete window.List;
    EXPECT_EQ(calls.whole, 1);
    EXPECT_EQ(calls.late, 0);
}

}  // namespace
}  // namespace tavora
