// Undo steps of text boxes around tables that stand in the cells of other
// tables: a deletion frees the tables inside the deleted one with it, and its
// undo makes them all anew in the places the steps recorded inside their
// cells know. Runs once more under AddressSanitizer (tests/sanitized/), where
// a control kept past its cell shows as a use after free.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uTextMeasure.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "platform/Messages.h"
#include "tests/editor/InlineControlFakes.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// A table that, as the page's own tables do, remembers the box layout gave
// it and answers it as the box it stands in.
class HeldTable : public testkit::RegisteredTable {
public:
    using RegisteredTable::RegisteredTable;
    void AttachTo(TOKWbox& box) override { holder_ = &box; }
    TOKWbox* HoldingBox() const override { return holder_; }

private:
    TOKWbox* holder_ = nullptr;
};

class Recorder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

class NestedTables : public ::testing::Test {
public:
    NestedTables() : frameSet(set) {
        SetMessageResponder(&responder);
        ScreenPixelsPerInch = 96;
        page.workingText = &text;
        page.set = &set;
        page.measurer = &measurer;
        page.clientWidth = 600;
        frameSet.AddPage(page);
        SetVisualFactory([this](TOKWoggetto& o, TControlHost&) -> std::unique_ptr<TObjectControl> {
            if (o.Kind() != tabellaHtml) return std::make_unique<testkit::RegisteredVisual>(o, page);
            return std::make_unique<HeldTable>(o, page, &set, &measurer, o.Rec().Get<rec::table::Rows>(),
                                               o.Rec().Get<rec::table::Columns>());
        });
        box = std::make_unique<TOKWbox>(&measurer);
        box->Page = &page;
        box->Hypertext = &set;
        box->SetBoundsRaw(0, 0, 600, 400);
        frameSet.Boxes.push_back(box.get());
    }
    ~NestedTables() override {
        box.reset();
        page.keptObjects.clear();
        objects.clear();
        SetVisualFactory(nullptr);
        SetMessageResponder(nullptr);
    }

    // A table of rows x cols the page shows; its control index.
    std::int32_t AddTable(int rows, int cols) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(tabellaHtml);
        obj->SetHypertext(&set);
        obj->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
        obj->Rec().Set<rec::table::Columns>(std::uint8_t(cols));
        obj->CreateVisual(&page);
        objects.push_back(std::move(obj));
        return objects.back()->GetControlIndex();
    }
    // A reference to a table whose cells get their texts afterwards.
    static std::string Ref(std::int32_t index) { return "<$FF" + IntToHexLower(std::uint32_t(index), 6) + "><@>"; }
    ITableCells& Table(std::int32_t index) {
        ITableCells* table = TableCellsOf(ObjectByUndoIndex(page.undoIndices, index));
        EXPECT_NE(table, nullptr);
        return *table;
    }
    static void Load(TOKWbox& b, const std::string& bytes) {
        TMemoryStream stream(bytes + '\0');
        b.LoadParagraphs(pkBody, &stream, nullptr, nullptr);
    }
    // Lays out the box and the cells of its tables, inside out, as painting
    // the page does: every table is given the box it stands in.
    static void LayOut(TOKWbox& b) {
        for (const auto& p : b.Paragraphs)
            for (int i = 0; i < int(p->Text.size()); ++i)
                if (ITableCells* t = TableCellsOf(p->ObjectAt(i)))
                    for (std::int32_t r = 0; r < t->RowCount(); ++r)
                        for (std::int32_t c = 0; c < t->ColumnCount(); ++c)
                            if (TOKWbox* cell = t->CellAt(r, c)) LayOut(*cell);
        b.LayoutWidth = b.ContentWidth = 300;
        b.LayoutAll();
    }
    // The texts of a box, each table followed by its cells' texts in [].
    static std::string Tree(const TOKWbox& b) {
        std::string out;
        for (const auto& p : b.Paragraphs) {
            out += "|";
            for (int i = 0; i < int(p->Text.size()); ++i) {
                ITableCells* t = TableCellsOf(p->ObjectAt(i));
                if (!t) {
                    out += p->Text[std::size_t(i)];
                    continue;
                }
                out += "[";
                for (std::int32_t r = 0; r < t->RowCount(); ++r)
                    for (std::int32_t c = 0; c < t->ColumnCount(); ++c)
                        out += (r || c ? "," : "") + (t->CellAt(r, c) ? Tree(*t->CellAt(r, c)) : "-");
                out += "]";
            }
        }
        return out;
    }

    Recorder responder;
    TOKWset set;
    TUndoFrameSet frameSet;
    TFixedTextMeasurer measurer;
    testkit::ControlPage page;
    TOKWtesto text;
    std::vector<std::unique_ptr<TOKWoggetto>> objects;
    std::unique_ptr<TOKWbox> box;
};

// Three levels: a 2x1 table, a 3x1 table in its first cell, a 1x2 table in
// that one's second cell beside the word "light"; a replace inside the middle
// table, then the whole outer table deleted with the Delete key, then every
// step undone.
TEST_F(NestedTables, DeletingTheOuterTableFreesTheInnerOnesAndUndoMakesThemAgain) {
    const std::int32_t outer = AddTable(2, 1);
    const std::int32_t middle = AddTable(3, 1);
    const std::int32_t inner = AddTable(1, 2);
    Load(*box, "<Z S0 >link<Z S0 >" + Ref(outer) + "<Z S0 >end");
    Load(*Table(outer).CellAt(0, 0), "<Z S0 >" + Ref(middle));
    Load(*Table(outer).CellAt(1, 0), "<Z S0 >below");
    Load(*Table(middle).CellAt(1, 0), "<Z S0 >light" + Ref(inner));
    Load(*Table(inner).CellAt(0, 1), "<Z S0 >deep");
    LayOut(*box);
    ASSERT_EQ(Table(middle).HoldingBox(), Table(outer).CellAt(0, 0));
    ASSERT_EQ(Table(inner).HoldingBox(), Table(middle).CellAt(1, 0));
    set.UndoList().Clear();
    const std::string start = Tree(*box);
    ASSERT_EQ(start, "|link|[|[|,|light[|,|deep],|],|below]|end");

    // "lig" -> "amber" in the middle table: a step recorded inside its cell.
    TOKWbox& lightCell = *Table(middle).CellAt(1, 0);
    lightCell.SetSelection({0, 0}, {0, 3});
    lightCell.GetTextAttributes()->ReplaceSelection("amber");
    const std::string replaced = Tree(*box);
    ASSERT_EQ(replaced, "|link|[|[|,|amberht[|,|deep],|],|below]|end");

    // Delete with the outer table selected takes the whole table.
    box->SetSelectionInRun({1, 0}, {1, 1});
    box->GetTextAttributes()->DeleteSelection();
    EXPECT_EQ(Tree(*box), "|link||end");
    for (std::int32_t gone : {outer, middle, inner})
        EXPECT_EQ(page.undoIndices.Get(gone), nullptr) << "the control of table " << gone << " left the page";

    ASSERT_NE(set.UndoList().UndoStep(), nullptr);
    EXPECT_EQ(Tree(*box), replaced);
    LayOut(*box);
    EXPECT_EQ(Table(middle).HoldingBox(), Table(outer).CellAt(0, 0));
    EXPECT_EQ(Table(inner).HoldingBox(), Table(middle).CellAt(1, 0));
    // The replace's step finds the middle table's cell made anew.
    ASSERT_NE(set.UndoList().UndoStep(), nullptr);
    EXPECT_EQ(Tree(*box), start);
    EXPECT_TRUE(responder.messages.empty());
    // And forward again.
    ASSERT_NE(set.UndoList().RedoStep(), nullptr);
    ASSERT_NE(set.UndoList().RedoStep(), nullptr);
    EXPECT_EQ(Tree(*box), "|link||end");
}

}  // namespace
}  // namespace tavora
