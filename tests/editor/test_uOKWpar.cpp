// The paragraph walker over a body with a table: entering cells, placing the
// chain at a position, and a cell walker whose table went away.
#include "EditorTestKit.h"
#include <gtest/gtest.h>

#include "editor/uOKWpar.h"

namespace tavora {
namespace {

struct Walker : ::testing::Test {
    Walker() {
        kit.Add("one");
        TOKWparag& holder = kit.Add("x");
        table = &kit.AppendTable(holder, 2, 2, 80, "c");
        kit.Add("three");
        kit.Layout();
    }
    testkit::BoxKit kit;
    testkit::FakeTable* table = nullptr;
};

TEST_F(Walker, EntersTheCellsOfTheCurrentParagraphRowByRow) {
    TOKWpar root(nullptr, kit.box.get());
    EXPECT_FALSE(root.EnterCells(TParRange::All));  // "one" holds no table
    ASSERT_NE(root.Next(), nullptr);
    ASSERT_TRUE(root.EnterCells(TParRange::All));
    std::vector<TOKWbox*> order;
    while (TOKWpar* child = root.NextChild()) order.push_back(child->Box());
    EXPECT_EQ(order, (std::vector<TOKWbox*>{table->cells[0].get(), table->cells[1].get(), table->cells[2].get(),
                                            table->cells[3].get()}));
    EXPECT_TRUE(root.EnterCells(TParRange::All));  // children exist already
    EXPECT_EQ(root.Next(), kit.box->Paragraphs[2].get());
    EXPECT_TRUE(root.Children.empty());
    EXPECT_EQ(root.Next(), nullptr);
    EXPECT_EQ(root.Current(), nullptr);

    // A table in a header paragraph is entered only over all paragraphs.
    kit.box->Paragraphs[1]->Kind = pkHeader;
    root.Index = 1;
    EXPECT_FALSE(root.EnterCells(TParRange::Body));
    EXPECT_TRUE(root.EnterCells(TParRange::All));
}

TEST_F(Walker, PositionAtPlacesTheChainInsideACell) {
    TOKWpar root(nullptr, kit.box.get());
    TOKWbox* cell = table->cells[2].get();
    TOKWpar* inner = root.PositionAt({kit.box.get(), cell}, {1, 0});
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Box(), cell);
    EXPECT_EQ(inner->Parent(), &root);
    EXPECT_EQ(root.NextChild()->Box(), table->cells[3].get());  // the cells before were passed

    TOKWbox stranger;
    EXPECT_EQ(root.PositionAt({kit.box.get(), &stranger}, {1, 0}), nullptr);
    EXPECT_EQ(root.PositionAt({&stranger}, {0}), nullptr);
}

TEST_F(Walker, ACellWalkerWhoseTableWentAwayIsFinished) {
    TOKWpar root(nullptr, kit.box.get());
    root.Index = 1;
    ASSERT_TRUE(root.EnterCells(TParRange::All));
    TOKWpar* child = root.NextChild();
    ASSERT_NE(child->Current(), nullptr);
    kit.box->Paragraphs[1]->Objects[0] = nullptr;  // the table left its paragraph
    EXPECT_FALSE(child->Valid());
    EXPECT_EQ(child->Current(), nullptr);
    EXPECT_EQ(child->Next(), nullptr);
    EXPECT_FALSE(child->EnterCells(TParRange::All));
}

}  // namespace
}  // namespace tavora
