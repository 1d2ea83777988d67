/*
 * Drives a list of hypertext objects as a user would, with key presses, clicks and in-place
 * editors, and checks its rows, selection and callbacks. Each test fills the fixture's set, names
 * an object type unless it wants pages, and links the list, which loads the rows. After that the
 * set and the list have to stay in step: a deleted page or a destroyed set takes its rows away at
 * once, and a rename goes through the object, whose final name the row then shows.
 */
#include "document/widgets/uOKWListView.h"

#include "../DocumentTestKit.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"

#include "tests/ItemEditorKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

using testkit::TestEnv;

using testkit::Add;

QStringList Column(const QTreeWidget& list, int column = 0) {
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) out << list.topLevelItem(i)->text(column);
    return out;
}

// The first row with that caption, or null. Callers that dereference the result at once rely on
// having added an object of that name.
QTreeWidgetItem* Row(const QTreeWidget& list, const QString& caption) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == caption) return list.topLevelItem(i);
    return nullptr;
}

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed size and a visible widget give the column widths and item rectangles that the
        // tests measure and click on.
        list.resize(500, 300);
        list.show();
    }
    // Members are destroyed in reverse order: the list goes before the set it is linked to, and
    // the set before the environment it points at. Keep this order when adding members.
    Environment env = TestEnv();
    TOKWset set{&env};
    TOKWListView list;
};

// The blocks hold 500, 20 and 100 bytes and are added in that order, so Small, Mid, Big can only
// come from sorting by size. The released object must not get a row.
TEST_F(ListViewTest, ReloadListsLiveObjectsBySizeWithTheirColumns) {
    TOKWoggetto* big = Add(set, immagine, "Big");
    big->SetFileName("a.gif");
    big->SetMainBlock(std::make_unique<TMemoryStream>(std::string(500, 'x')));
    TOKWoggetto* small = Add(set, immagine, "Small");
    small->SetFileName("c.gif");
    small->SetMainBlock(std::make_unique<TMemoryStream>(std::string(20, 'x')));
    TOKWoggetto* mid = Add(set, immagine, "Mid");
    mid->SetFileName("B.gif");
    mid->SetMainBlock(std::make_unique<TMemoryStream>(std::string(100, 'x')));
    Add(set, immagine, "Gone")->Release();

    int reloads = 0;
    // Installed before linking, so that a reload caused by the link is counted. The check below
    // asks for at least one, so extra reloads do not fail it.
    list.OnReload = [&reloads](QObject*) { ++reloads; };
    list.SetObjects(immagine);
    list.SetLinkedOKWset(&set);
    EXPECT_GE(reloads, 1);
    EXPECT_EQ(Column(list), (QStringList{"Small", "Mid", "Big"}));
    EXPECT_EQ(Column(list, 2), (QStringList{"c.gif", "B.gif", "a.gif"}));
    EXPECT_EQ(list.headerItem()->text(1), "Size");
    EXPECT_EQ(TOKWListView::ItemId(Row(list, "Mid")), mid->GetId());

    // A click on "File name" sorts by archive file name, letter case ignored.
    QHeaderView* header = list.header();
    // The spot is worked out from the header because section widths vary with the font. The middle
    // of the section keeps the click clear of the edges, where a press would resize the column
    // instead.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    // The file names run a.gif, B.gif, c.gif. Compared by character code, the capital B would come
    // first and put Mid ahead of Big.
    EXPECT_EQ(Column(list), (QStringList{"Big", "Mid", "Small"}));

    list.SetLinkedOKWset(nullptr);
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

TEST_F(ListViewTest, TheTitleColumnWidensToShowLongTitlesWithinTheList) {
    // The width with no rows, which the long title has to exceed.
    const int heading = list.header()->sectionSize(0);
    const QString title = "A picture with a rather long title";
    Add(set, immagine, title.toStdString());
    list.SetObjects(immagine);
    list.SetLinkedOKWset(&set);
    const int wide = list.header()->sectionSize(0);
    EXPECT_GT(wide, heading);
    EXPECT_GE(wide, list.fontMetrics().horizontalAdvance(title));
    // The limit is two thirds of the viewport but not under 160: a viewport 480 wide allows 320,
    // while one of 210 would give 140 and so gets 160.
    EXPECT_LE(wide, std::max(160, list.viewport()->width() * 2 / 3));
    // A title longer than the list is cut at two thirds of it.
    Add(set, immagine, std::string(300, 'W'));
    // Three hundred wide letters overrun the limit, so after the reload the column must sit
    // exactly on it, not merely below it.
    list.Reload();
    EXPECT_EQ(list.header()->sectionSize(0), std::max(160, list.viewport()->width() * 2 / 3));
}

// A window that names its rows shows that heading whole, even over an
// empty list; a column the user made wider stays so.
TEST_F(ListViewTest, ANameHeadingShowsWhole) {
    list.SetNameHeading("Keywords of every page");
    EXPECT_EQ(list.NameHeading(), "Keywords of every page");
    EXPECT_GE(list.header()->sectionSize(0), list.header()->sectionSizeHint(0));
    // The next heading is set over a width chosen by hand and must leave it at 400: fitting a
    // heading may widen the column but not shrink it.
    list.header()->resizeSection(0, 400);
    list.SetNameHeading("Style name");
    EXPECT_EQ(list.header()->sectionSize(0), 400);
}

// Indexes count from 0, so the page added third shows 2. There is no SetObjects call here, because
// pages are what the list shows by default.
TEST_F(ListViewTest, PagesShowTheirIndexAndTheFirstPageIsLeftOutOfSelectedObjects) {
    std::vector<TOKWtesto*> pages;
    for (const char* title : {"Home", "Next", "Last"}) pages.push_back(Add<TOKWtesto>(set, testoHtml, title));
    list.SetLinkedOKWset(&set);
    EXPECT_EQ(Row(list, "Last")->text(3), "2");
    EXPECT_EQ(Row(list, "Last")->text(4), "000002");

    std::vector<TOKWoggetto*> all;
    // With false the first page is left out of the result, so three rows give two objects.
    // GetSelectedObjects below leaves it out in the same way, although its row is selected.
    list.SelectAll(all, false);
    EXPECT_EQ(all.size(), 2u);
    std::vector<TOKWoggetto*> selected;
    list.GetSelectedObjects(selected);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), pages[0]), 0);
    EXPECT_EQ(selected.size(), 2u);
    // Emptied first, so the count of 3 does not depend on whether SelectAll appends or replaces.
    all.clear();
    list.SelectAll(all, true);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(std::count(all.begin(), all.end(), pages[0]), 1);

    list.SelectObject(pages[2]->GetId());
    EXPECT_EQ(list.GetSelectedObject(), pages[2]);
    EXPECT_EQ(list.selectedItems().size(), 1);
}

// A page deleted while lists show it loses its row in each of them at once,
// selected or not; a list of other objects, or of another hypertext, keeps
// its rows. A hypertext destroyed before its list leaves the list empty.
TEST_F(ListViewTest, APageDeletedWhileListedLosesItsRowsAtOnce) {
    // Four lists take part: two on the pages of one set, one on its keywords, and one on a second
    // set whose pages have the same titles. A row taken out by title or index without regard to
    // set and type would show up in the last two.
    std::vector<TOKWtesto*> pages;
    for (const char* title : {"Home", "News", "Shop"}) pages.push_back(Add<TOKWtesto>(set, testoHtml, title));
    Add(set, keyword, "Word");
    TOKWListView second, words;
    second.SetLinkedOKWset(&set);
    words.SetObjects(keyword);
    words.SetLinkedOKWset(&set);
    // Declared before the set that points at it, so it is still there when that set is destroyed.
    Environment otherEnv = TestEnv();
    auto other = std::make_unique<TOKWset>(&otherEnv);
    for (const char* title : {"Home", "News", "Shop"}) Add<TOKWtesto>(*other, testoHtml, title);
    TOKWListView elsewhere;
    elsewhere.SetLinkedOKWset(other.get());
    list.SetLinkedOKWset(&set);
    // The page to be deleted is selected here but not in the second list, which covers both cases.
    list.SelectObject(pages[1]->GetId());
    ASSERT_EQ(list.GetSelectedObject(), pages[1]);

    // As deleting a page does: told first, while the page is whole.
    set.PageGoing(pages[1]->Index());
    pages[1]->Release();
    for (TOKWListView* shown : {&list, &second}) {
        EXPECT_EQ(Column(*shown), (QStringList{"Home", "Shop"}));
        std::vector<TOKWoggetto*> all;
        shown->SelectAll(all, true);
        // Only pointer values are compared, so the released page itself is not touched.
        EXPECT_EQ(std::count(all.begin(), all.end(), pages[1]), 0);
    }
    EXPECT_EQ(Column(words), (QStringList{"Word"}));
    EXPECT_EQ(elsewhere.topLevelItemCount(), 3);

    // The set goes while its list is still alive. The list has to drop the link along with the
    // rows, or a later question about the selection would follow a dead pointer.
    other.reset();
    EXPECT_EQ(elsewhere.topLevelItemCount(), 0);
    EXPECT_EQ(elsewhere.LinkedOKWset(), nullptr);
    EXPECT_EQ(elsewhere.GetSelectedObject(), nullptr);
}

// Names clash without regard to case: PEAR meets the existing Pear and becomes PEAR 1. The row
// must show the name the object settled on, not the text that was typed.
TEST_F(ListViewTest, RenamingInPlaceGoesThroughTheObjectAndCancellingKeepsTheName) {
    TOKWoggetto* apple = Add(set, keyword, "Apple");
    Add(set, keyword, "Pear");
    list.SetObjects(keyword);
    list.SetLinkedOKWset(&set);
    std::vector<std::string> events;
    list.OnEditStart = [&events](QObject*) { events.push_back("start"); };
    list.OnEditStop = [&events](QObject*) { events.push_back("stop"); };

    QTreeWidgetItem* row = Row(list, "Apple");
    list.setCurrentItem(row);
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_TRUE(list.IsEditing());
    ASSERT_TRUE(testkit::TypeIntoOpenEditor(list, "PEAR"));
    EXPECT_EQ(apple->GetName(), "PEAR 1");
    EXPECT_EQ(row->text(0), "PEAR 1");
    EXPECT_EQ(events, (std::vector<std::string>{"start", "stop"}));

    list.editItem(row, 0);
    ASSERT_TRUE(testkit::TypeIntoOpenEditor(list, "pear 1"));  // only the case differs: taken as typed
    EXPECT_EQ(apple->GetName(), "pear 1");

    list.editItem(row, 0);
    auto* editor = testkit::OpenItemEditor(list);
    ASSERT_NE(editor, nullptr);
    editor->setText("Banana");
    // Closes the editor without taking its text. Pending events are run before the checks, so a
    // commit that was only postponed would be noticed too.
    list.StopEditing(false);
    QApplication::processEvents();
    EXPECT_EQ(apple->GetName(), "pear 1");
    EXPECT_EQ(row->text(0), "pear 1");
    EXPECT_FALSE(list.IsEditing());
    // Two entries come from the F2 edit, and two more are expected from the next two edits
    // together.
    EXPECT_EQ(events.size(), 4u);

    list.SetReadOnly(true);
    QTest::keyClick(&list, Qt::Key_F2);
    EXPECT_FALSE(list.IsEditing());
}

TEST_F(ListViewTest, DeleteAsksTheOwnerAndRightClickSelects) {
    for (const char* name : {"one", "two", "three"}) Add(set, keyword, name);
    list.SetObjects(keyword);
    list.SetLinkedOKWset(&set);

    bool allow = false;
    QTreeWidgetItem* asked = nullptr;
    int afterDel = 0;
    // The handler answers through del: while it is false the row stays and OnAfterDel is not
    // called. allow is captured by reference, so the same handler first refuses and later agrees.
    list.OnDel = [&](QObject*, QTreeWidgetItem* item, bool& del) {
        asked = item;
        del = allow;
    };
    list.OnAfterDel = [&afterDel](QObject*) { ++afterDel; };

    QTreeWidgetItem* two = Row(list, "two");
    list.setCurrentItem(two);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(asked, two);
    EXPECT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(afterDel, 0);
    allow = true;
    QTest::keyClick(&list, Qt::Key_Delete, Qt::ControlModifier);  // with a modifier: not a deletion
    EXPECT_EQ(list.topLevelItemCount(), 3);
    // This press removes the row, so two and asked must not be dereferenced from here on.
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(Column(list), (QStringList{"one", "three"}));
    EXPECT_EQ(afterDel, 1);

    int clicks = 0;
    list.OnClick = [&clicks](QObject*) { ++clicks; };
    QTreeWidgetItem* three = Row(list, "three");
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, list.visualItemRect(three).center());
    EXPECT_EQ(list.SelectedItem(), three);
    EXPECT_EQ(clicks, 1);
    // With this off, a right press neither moves the selection nor calls OnClick, so three stays
    // selected and the count stays at 1.
    list.RightMouseSelect = false;
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, list.visualItemRect(Row(list, "one")).center());
    EXPECT_EQ(list.SelectedItem(), three);
    EXPECT_EQ(clicks, 1);
}

// The next match after the selected row, round to the start and to the
// selected row itself: searching for what is selected keeps it, and a search
// that finds nothing changes nothing.
TEST_F(ListViewTest, FindingTheNextItemWrapsRoundToTheSelectedOne) {
    for (const char* name : {"Alpha", "beta", "Gamma", "alphabet"}) Add(set, keyword, name);
    list.SetObjects(keyword);
    list.SetLinkedOKWset(&set);
    // Sorting by caption fixes the order that the searches below step through.
    list.SortByColumn(0);
    ASSERT_EQ(Column(list), (QStringList{"Alpha", "alphabet", "beta", "Gamma"}));

    // No row has been chosen yet, so the first match from the top is taken. The next search starts
    // after it and reaches alphabet, since the text need only be part of a caption.
    SelectNextListItem(list, "ALPHA");
    EXPECT_EQ(list.SelectedItem(), Row(list, "Alpha"));
    SelectNextListItem(list, "alpha");
    EXPECT_EQ(list.SelectedItem(), Row(list, "alphabet"));
    SelectNextListItem(list, "alpha");  // round to the first again
    EXPECT_EQ(list.SelectedItem(), Row(list, "Alpha"));
    list.setCurrentItem(Row(list, "Gamma"));
    SelectNextListItem(list, "beta");  // only an earlier item has it
    EXPECT_EQ(list.SelectedItem(), Row(list, "beta"));
    SelectNextListItem(list, "BETA");  // only the selected one has it
    EXPECT_EQ(list.SelectedItem(), Row(list, "beta"));
    EXPECT_EQ(list.selectedItems().size(), 1);
    SelectNextListItem(list, "delta");
    EXPECT_EQ(list.SelectedItem(), Row(list, "beta"));
    EXPECT_EQ(list.selectedItems().size(), 1);
}

}  // namespace
}  // namespace tavora

// Qt needs a QApplication to exist before the first widget is constructed; a core application
// object is not enough.
TAVORA_TEST_APPLICATION(QApplication);
