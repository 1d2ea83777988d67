/*
 * Checks the ordered tree of pages, chapters and prototypes: how it is built, stored, rearranged
 * and edited. The order lives as text lines in an object of the set, each line giving a level, a
 * code or object id, and a text, and the tree takes it in on reload. Tests either let the tree
 * build a default order or store their own lines first, then act through key presses, drag events
 * and direct calls. Moving and deleting nodes work only once the tree has been made editable.
 */
#include "document/widgets/uOKWorderedTree.h"

#include "../DocumentTestKit.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "platform/Streams.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

using testkit::TestEnv;

using testkit::Add;

std::string Id(const TOKWoggetto* o) { return std::to_string(o->GetId()); }

// The items as the user sees them: depth-indented captions.
QStringList Shown(const QTreeWidget& tree) {
    QStringList out;
    // A std::function, because the lambda has to call itself. Children are visited whether or not
    // their parent is expanded, so collapsed branches are listed too. A node at depth 1 gets one
    // leading space, as in " Home".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out << QString(depth, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

QTreeWidgetItem* Find(const QTreeWidget& tree, const QString& caption) {
    // The search is recursive because pages sit below the root. The first exact match wins, so
    // captions should be unique within a test.
    const auto found = tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

class OrderedTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before linking, since the root takes its caption from the last part of this path,
        // site.okw.
        set.OKWFileName = "/sites/site.okw";
        for (const char* title : {"Home", "About", "Contact"}) pages.push_back(Add<TOKWtesto>(set, testoHtml, title));
        tree.resize(300, 400);
        tree.show();
        tree.SetLinkedOKWset(&set);
    }
    void StoreLines(const std::string& lines) {
        // The order is replaced in the set, not in the tree, which is why the tree has to reload
        // afterwards.
        set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>(lines));
        tree.Reload();
        // Item by item, as the user would: object nodes refuse to open.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) tree.expandItem(*it);
    }
    // Drops what `data` carries at the middle of the item.
    void DropOn(QTreeWidgetItem* item, QMimeData* data) {
        const QPoint at = tree.visualItemRect(item).center();
        // Enter, move and drop go out in the order Qt delivers them in a real drag, so the tree
        // can accept or refuse at each stage.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &drop);
        // sendEvent returns only after the event is handled, so the data can be freed here. A drop
        // handler must not keep the pointer beyond its call.
        delete data;
    }
    QMimeData* OwnDrag() {
        auto* data = new QMimeData;
        // The payload is the address of the source tree written as a decimal number. The caller
        // owns the returned object and hands it to DropOn, which deletes it.
        data->setData(OrderTreeMimeType, QByteArray::number(reinterpret_cast<quintptr>(&tree)));
        return data;
    }

    // The set points at env and the tree is linked to the set, so this order destroys the tree
    // first and env last.
    Environment env = TestEnv();
    TOKWset set{&env};
    std::vector<TOKWoggetto*> pages;
    TOKWorderedTree tree;
};

// The digit after the a in a stored line is the level: a0 with -2 is the root, and the a1 lines
// name pages by id. The text stored for a page is x, yet the tree shows Home, so page captions
// come from the page itself.
TEST_F(OrderedTreeTest, AFreshTreeShowsTheRootAndEveryPageAndIsStoredAtOnce) {
    tree.Reload();
    EXPECT_EQ(Shown(tree), (QStringList{"site.okw", " Home", " About", " Contact"}));
    // Nothing here asks for a save, so the tree object and its lines must have been written by the
    // tree itself.
    ASSERT_NE(tree.Order().TreeObject(), nullptr);
    EXPECT_EQ(
        tree.Order().TreeObject()->MainBlock()->Bytes(),
        "a0,-2,site.okw\r\na1," + Id(pages[0]) + ",x\r\na1," + Id(pages[1]) + ",x\r\na1," + Id(pages[2]) + ",x\r\n");
    EXPECT_EQ(tree.SelectById(pages[1]->GetId()), pages[1]);
    EXPECT_EQ(tree.GetSelectedObject(), pages[1]);
    EXPECT_EQ(tree.SelectById(MakeObjectId(testoHtml, 77)), nullptr);
}

// MoveUp takes About past Home, giving About, Home, Contact, and MoveDown then takes Home past
// Contact. The last MoveDown is refused because Home already ends its row of siblings.
TEST_F(OrderedTreeTest, MovesOnlyWhenEditable) {
    tree.Reload();
    tree.setCurrentItem(Find(tree, "About"));
    EXPECT_FALSE(tree.MoveUp());
    tree.SetEditable(true);
    EXPECT_TRUE(tree.MoveUp());
    EXPECT_EQ(Shown(tree), (QStringList{"site.okw", " About", " Home", " Contact"}));
    EXPECT_EQ(tree.currentItem()->text(0), "About");  // the moved node stays selected
    tree.setCurrentItem(Find(tree, "Home"));
    EXPECT_TRUE(tree.MoveDown());
    EXPECT_EQ(Shown(tree), (QStringList{"site.okw", " About", " Contact", " Home"}));
    EXPECT_FALSE(tree.MoveDown());
}

// Lines with -3 are chapters. Chapter holds Home and Sub, About sits inside Sub, and Contact
// stands beside Chapter.
TEST_F(OrderedTreeTest, DragOntoADescendantIsRefusedAndOtherDropsMove) {
    StoreLines("a0,-2,R\r\na1,-3,Chapter\r\na2," + Id(pages[0]) + ",x\r\na2,-3,Sub\r\na3," + Id(pages[1]) +
               ",x\r\na1," + Id(pages[2]) + ",x\r\n");
    tree.SetEditable(true);
    const QStringList before = Shown(tree);
    ASSERT_EQ(before, (QStringList{"R", " Chapter", "  Home", "  Sub", "   About", " Contact"}));

    tree.setCurrentItem(Find(tree, "Chapter"));
    // About lies inside Chapter by way of Sub. Taking this drop would make Chapter its own
    // descendant and cut the whole branch off from the root.
    DropOn(Find(tree, "About"), OwnDrag());
    EXPECT_EQ(Shown(tree), before);
    DropOn(Find(tree, "Chapter"), OwnDrag());
    EXPECT_EQ(Shown(tree), before);

    tree.setCurrentItem(Find(tree, "Contact"));
    // A node dropped on a chapter becomes its first child, so Contact lands ahead of About.
    DropOn(Find(tree, "Sub"), OwnDrag());
    EXPECT_EQ(Shown(tree), (QStringList{"R", " Chapter", "  Home", "  Sub", "   Contact", "   About"}));

    // Drops from an object list are the owner's business.
    TOrderNode* target = nullptr;
    tree.OnDropFrom = [&target](QObject*, const QMimeData*, TOrderNode* node) { target = node; };
    auto* fromList = new QMimeData;
    fromList->setData(ObjectListMimeType, "1:" + QByteArray::number(pages[0]->GetId()));
    // The handler gets the node under the pointer, which is recognised by its object id.
    DropOn(Find(tree, "Home"), fromList);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->ObjectId(), pages[0]->GetId());

    // Not editable: nothing moves.
    tree.SetEditable(false);
    tree.setCurrentItem(Find(tree, "Contact"));
    const QStringList locked = Shown(tree);
    // If this drop were honoured, Contact would leave Sub for the root, so an unchanged listing
    // shows that the lock holds.
    DropOn(Find(tree, "R"), OwnDrag());
    EXPECT_EQ(Shown(tree), locked);
}

// A page node goes without a question and its page lives on in the set, while a prototype's node
// goes only if OnDel sets del.
TEST_F(OrderedTreeTest, DeleteKeyRemovesPageNodesAtOnceAndAsksForPrototypes) {
    tree.Reload();
    int afterDel = 0;
    tree.OnAfterDel = [&afterDel](QObject*) { ++afterDel; };
    tree.setCurrentItem(Find(tree, "About"));
    QTest::keyClick(&tree, Qt::Key_Delete);  // not editable
    EXPECT_EQ(Shown(tree).size(), 4);

    tree.SetEditable(true);
    QTest::keyClick(&tree, Qt::Key_Delete);
    EXPECT_EQ(Shown(tree), (QStringList{"site.okw", " Home", " Contact"}));
    EXPECT_EQ(afterDel, 1);
    EXPECT_FALSE(pages[1]->IsFree());  // it only left the order
    // The selection passes to the node that followed the deleted one.
    EXPECT_EQ(tree.currentItem()->text(0), "Contact");
    tree.setCurrentItem(Find(tree, "site.okw"));
    QTest::keyClick(&tree, Qt::Key_Delete);  // never the root
    EXPECT_EQ(Shown(tree).size(), 3);

    Add(set, custom, "Proto A");
    Add(set, custom, "Proto B");
    TOKWorderedTree protos;
    protos.SetObjects(custom);
    protos.SetLinkedOKWset(&set);
    protos.SetEditable(true);
    protos.Reload();
    bool allow = false;
    int asked = 0;
    protos.OnDel = [&](QObject*, TOrderNode* node, bool& del) {
        ++asked;
        EXPECT_EQ(node->caption, "Proto A");
        del = allow;
    };
    protos.setCurrentItem(Find(protos, "Proto A"));
    QTest::keyClick(&protos, Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
    // The refused press leaves the root and both prototypes, which makes 3.
    EXPECT_EQ(Shown(protos).size(), 3);
    allow = true;
    QTest::keyClick(&protos, Qt::Key_Delete);
    EXPECT_EQ(Shown(protos), (QStringList{"site.okw", " Proto B"}));
}

// The kind of node decides: a page opens no editor, a chapter stores the typed text in its node,
// and a prototype passes it on as the object's name.
TEST_F(OrderedTreeTest, CaptionsOpenForEditingByTheRules) {
    tree.Reload();
    tree.SetEditable(true);
    tree.setCurrentItem(Find(tree, "Home"));
    QTest::keyClick(&tree, Qt::Key_F2);  // pages are named in their properties
    EXPECT_FALSE(tree.IsEditing());

    tree.setCurrentItem(Find(tree, "site.okw"));
    // With the root selected, the chapter goes in as its first child, ahead of Home.
    TOrderNode* chapter = tree.AddChapter("New chapter", true);
    ASSERT_NE(chapter, nullptr);
    ASSERT_TRUE(tree.IsEditing());  // opened for editing at once
    auto* editor = tree.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Introduction");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view commits on its next turn
    EXPECT_EQ(chapter->caption, "Introduction");
    EXPECT_EQ(Shown(tree), (QStringList{"site.okw", " Introduction", " Home", " About", " Contact"}));
    EXPECT_EQ(tree.GetSelectedChapter(), "Introduction");

    // In a tree of prototypes a rename names the object.
    TOKWoggetto* proto = Add(set, custom, "Proto");
    TOKWorderedTree protos;
    protos.show();
    protos.SetObjects(custom);
    protos.SetLinkedOKWset(&set);
    protos.SetEditable(true);
    protos.Reload();
    int renamed = 0;
    protos.OnRenameItem = [&renamed](QObject*) { ++renamed; };
    protos.setCurrentItem(Find(protos, "Proto"));
    QTest::keyClick(&protos, Qt::Key_F2);
    auto* protoEditor = protos.findChild<QLineEdit*>();
    ASSERT_NE(protoEditor, nullptr);
    protoEditor->setText("Buy button");
    QTest::keyClick(protoEditor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(proto->GetName(), "Buy button");
    EXPECT_EQ(renamed, 1);
}

TEST_F(OrderedTreeTest, RightButtonSelectsAndObjectNodesNeverExpand) {
    // The third line puts a chapter at level 2, below a page. It is read in, but the page's node
    // does not open to show it.
    StoreLines("a0,-2,R\r\na1," + Id(pages[0]) + ",x\r\na2,-3,under a page\r\na1," + Id(pages[1]) + ",x\r\n");
    QTreeWidgetItem* home = Find(tree, "Home");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->isExpanded());
    tree.expandItem(home);
    EXPECT_FALSE(home->isExpanded());

    QTreeWidgetItem* about = Find(tree, "About");
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(about).center());
    EXPECT_EQ(tree.currentItem(), about);
    // In this test the flag governs the right button: once it is off, the press on Home leaves
    // About current.
    tree.LeftMouseSelect = false;
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(home).center());
    EXPECT_EQ(tree.currentItem(), about);

    // The hidden child is kept and written back.
    TMemoryStream out;
    // Saving has to go by the stored nodes, not by what is visible, or the child under the closed
    // page would be lost.
    tree.SaveToStream(out);
    EXPECT_NE(out.Bytes().find("a2,-3,under a page\r\n"), std::string::npos);
}

TEST_F(OrderedTreeTest, ATreeGoesWithoutSignallingItsSelection) {
    // A tree is deleted by its window's QWidget part, after the window's own
    // destructor: a selection signal then would reach a handler of a window
    // that is no more.
    auto* other = new TOKWorderedTree;
    other->SetLinkedOKWset(&set);
    other->Reload();
    int changes = 0;
    // Connected after the reload, so only the selection made below is counted. changes outlives
    // the tree, so a signal sent during destruction would raise the count to 2 and fail the last
    // check.
    QObject::connect(other, &QTreeWidget::currentItemChanged, [&changes] { ++changes; });
    other->SelectById(pages[1]->GetId());
    EXPECT_EQ(changes, 1);
    delete other;
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
