// Tables on a page view: column layout, rows and columns with their undo
// steps, nesting in the tagged text, the caret crossing cells, and a cell
// growing with its text.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWtagged.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/u3Units.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/document/DocumentTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace trec = rec::table;

// Column c of the record: kind and value.
void SetColumn(TOKWoggetto& obj, int c, std::uint8_t kind, std::int16_t value) {
    obj.Rec().SetByte(trec::WidthModesOffset + std::size_t(c), kind);
    obj.Rec().SetAt<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c), value);
}

std::string CellText(const TOKWbox* cell) {
    std::string s;
    for (const auto& p : cell->Paragraphs) {
        if (!s.empty()) s += '|';
        for (std::size_t i = 0; i < p->Text.size(); ++i) s += p->HasObjectAt(int(i)) ? '#' : p->Text[i];
    }
    return s;
}

class Table : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        SetVisualFactory([](TOKWoggetto& o, TControlHost& host) -> std::unique_ptr<TObjectControl> {
            return o.Kind() == tabellaHtml ? CreateTableVisual(o, host) : nullptr;
        });
        frameSet = std::make_unique<TUndoFrameSet>(set);
        window.resize(640, 480);
        text = new TOKWtesto;
        text->SetKind(testoHtml);
        text->SetHypertext(&set);
        text->Release();
        text->InitNew();
        text->SetName("Page");
        text->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >ab<Z S0 >cd") + '\0'));
        text->Register(-1);
        page = std::make_unique<TOKWpage>(&window, &set, &measurer);
        page->SetUndoFrameSet(frameSet.get());
        page->setGeometry(0, 0, 600, 440);
        window.show();
        page->Open(text);
        page->show();
        QApplication::processEvents();
        page->Body->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override {
        page->Close();
        page.reset();
        SetVisualFactory(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }

    TOKWoggetto* NewTableObject(int rows, int cols) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(tabellaHtml);
        obj->SetHypertext(&set);
        obj->Release();
        obj->InitNew();
        obj->Rec().Set<trec::Rows>(std::uint8_t(rows));
        obj->Rec().Set<trec::Columns>(std::uint8_t(cols));
        obj->Rec().Set<trec::Spacing>(2);
        obj->Rec().Set<trec::Padding>(0);
        for (int c = 0; c < cols; ++c) SetColumn(*obj, c, TZadTable::ckPercent, 10);
        return obj.release();  // the page's working text adopts it
    }

    // A table inserted at the caret of `box` (its own paragraph).
    TZadTable& Insert(TOKWbox& box, int rows, int cols) {
        TOKWoggetto* obj = NewTableObject(rows, cols);
        box.GetTextAttributes()->InsertObject(obj, false);
        auto* table = dynamic_cast<TZadTable*>(obj->Visual());
        EXPECT_NE(table, nullptr);
        return *table;
    }

    // A table between "ab" and "cd" of the body.
    TZadTable& BodyTable(int rows, int cols) {
        page->Body->SetSelection({0, 2}, {0, 2});
        return Insert(*page->Body, rows, cols);
    }

    void Type(TOKWboxView* box, const char* text) {
        box->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(box, text);
    }

    testkit::RecordingResponder responder;
    ManualClock clock;
    TFixedTextMeasurer measurer;
    TQtTextMeasurer fonts;  // for a page drawn with real fonts
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TUndoFrameSet> frameSet;
    QWidget window;
    TOKWtesto* text = nullptr;
    std::unique_ptr<TOKWpage> page;
};

TEST_F(Table, InsertedTableStandsInAParagraphOfItsOwnWithEmptyCells) {
    TZadTable& table = BodyTable(2, 3);
    TOKWboxView& body = *page->Body;
    ASSERT_EQ(body.Paragraphs.size(), 3u);
    EXPECT_EQ(body.Paragraphs[0]->Text, "ab");
    EXPECT_TRUE(body.IsTableParagraph(1));
    EXPECT_EQ(body.Paragraphs[2]->Text, "cd");
    EXPECT_EQ(table.HoldingBox(), &body);
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColumnCount(), 3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            TOKWbox* cell = table.CellAt(r, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->Paragraphs.size(), 1u);
            EXPECT_TRUE(cell->IsTableCell());
            // Every cell has its own place in the page's registry.
            EXPECT_EQ(page->UndoIndices()->Get(cell->UndoIndex), static_cast<TObjectControl*>(cell));
        }
    EXPECT_EQ(table.CellAt(2, 0), nullptr);
}

TEST_F(Table, PercentColumnsShareWhatIsLeftByTheCarryRule) {
    TZadTable& table = BodyTable(1, 2);
    SetColumn(*table.TableObj, 0, TZadTable::ckPercent, 10);
    SetColumn(*table.TableObj, 1, TZadTable::ckPercent, 30);
    table.LayoutCells(400, true);
    // 400 - 3 x 2 = 394 shared 10 : 30.
    EXPECT_EQ(table.CellAt(0, 0)->Width(), 98);
    EXPECT_EQ(table.CellAt(0, 1)->Width(), 295);
    EXPECT_EQ(table.CellAt(0, 0)->Left(), 2);
    EXPECT_EQ(table.CellAt(0, 1)->Left(), 102);
    EXPECT_EQ(table.Width(), 102 + 295 + 2);
    EXPECT_EQ(table.Header()->Sections[0].Text, "10%");
}

TEST_F(Table, FreeAndPixelColumnsTakeTheirContentWidth) {
    TZadTable& table = BodyTable(2, 3);
    SetColumn(*table.TableObj, 0, TZadTable::ckFree, 0);
    SetColumn(*table.TableObj, 1, TZadTable::ckFree, 0);
    SetColumn(*table.TableObj, 2, TZadTable::ckPixels, 40);
    Type(static_cast<TOKWboxView*>(table.CellAt(1, 0)), "ab");          // 20 px of text
    Type(static_cast<TOKWboxView*>(table.CellAt(0, 1)), "abcdefghij");  // 100 px
    Type(static_cast<TOKWboxView*>(table.CellAt(0, 2)), "abcdefghij");
    table.LayoutCells(500, true);
    EXPECT_EQ(table.CellAt(0, 0)->Width(), TZadTable::MinFreeColumn);  // never narrower than 30
    EXPECT_EQ(table.CellAt(1, 0)->Width(), TZadTable::MinFreeColumn);
    EXPECT_GE(table.CellAt(0, 1)->Width(), 100);
    EXPECT_EQ(table.CellAt(1, 1)->Width(), table.CellAt(0, 1)->Width());  // the column is as wide as its widest cell
    EXPECT_GE(table.CellAt(0, 2)->Width(), 100);
    // A free column never stretches to fill the table; the record keeps what it measured.
    EXPECT_LT(table.Width(), 500);
    EXPECT_EQ(table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset), TZadTable::MinFreeColumn);
    // A pixel column keeps its specified width in the record.
    EXPECT_EQ(table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset + 4), 40);
    EXPECT_EQ(table.Header()->Sections[0].Text, "* (30)");
}

TEST_F(Table, LimitsOfColumnsAndRowsAreRefusedWithoutAStep) {
    struct Case {
        int rows, cols;
        bool columns;
        std::string message;
    };
    const Case cases[] = {
        {1, 50, true, "A table can have at most 50 columns."},
        {255, 1, false, "A table can have at most 255 rows."},
    };
    for (const Case& c : cases) {
        responder.messages.clear();
        TZadTable& table = BodyTable(c.rows, c.cols);
        const int steps = set.UndoList().UndoCount();
        const bool changed = c.columns ? table.InsertColumns(0, 1) : table.InsertRows(0, 1);
        EXPECT_FALSE(changed);
        EXPECT_EQ(table.RowCount(), c.rows);  // 255 + 1 would wrap the byte to 0
        EXPECT_EQ(table.ColumnCount(), c.cols);
        EXPECT_EQ(set.UndoList().UndoCount(), steps);
        EXPECT_EQ(responder.messages, std::vector<std::string>{c.message});
    }
}

// Columns added take their width from the columns of their kind: the
// widths still add up to what the table had, in the record (which the file
// and the export write) and on the page; undo gives the old widths back.
TEST_F(Table, AddedColumnsShareTheWidthTheTableHad) {
    constexpr auto P = TZadTable::ckPercent, X = TZadTable::ckPixels, F = TZadTable::ckFree;
    struct Column {
        std::uint8_t kind;
        std::int16_t width;
        bool operator==(const Column&) const = default;
    };
    const struct {
        const char* what;
        std::vector<Column> before;
        int pos, count;
        std::vector<Column> after;
    } cases[] = {
        {"a new table's thirds", {{P, 33}, {P, 33}, {P, 33}}, 1, 1, {{P, 25}, {P, 24}, {P, 25}, {P, 25}}},
        {"two at the start", {{P, 33}, {P, 33}, {P, 33}}, 0, 2, {{P, 19}, {P, 19}, {P, 21}, {P, 20}, {P, 20}}},
        {"an imported table's pixels, at the end",
         {{X, 100}, {X, 200}, {X, 300}},
         3,
         1,
         {{X, 75}, {X, 150}, {X, 225}, {X, 150}}},
        {"percent beside pixels", {{P, 50}, {X, 120}, {P, 50}}, 0, 1, {{P, 33}, {P, 34}, {X, 120}, {P, 33}}},
        {"free columns", {{F, 0}, {F, 0}}, 1, 1, {{F, 0}, {F, 0}, {F, 0}}},
    };
    const auto columns = [](TZadTable& table) {
        std::vector<Column> out;
        // A free column's width is what the layout measured: only its kind counts.
        for (int c = 0; c < table.ColumnCount(); ++c) {
            const std::uint8_t kind = table.TableObj->Rec().Byte(trec::WidthModesOffset + std::size_t(c));
            out.push_back({kind, kind == F ? std::int16_t(0)
                                           : table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset +
                                                                                    2 * std::size_t(c))});
        }
        return out;
    };
    const auto drawn = [](TZadTable& table) {
        int sum = 0;
        for (int c = 0; c < table.ColumnCount(); ++c) sum += table.CellAt(0, c)->Width();
        return sum;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZadTable& table = BodyTable(1, int(c.before.size()));
        table.TableObj->Rec().Set<trec::Spacing>(0);
        for (std::size_t i = 0; i < c.before.size(); ++i)
            SetColumn(*table.TableObj, int(i), c.before[i].kind, c.before[i].width);
        table.LayoutCells(600, true);
        const int wide = drawn(table);
        ASSERT_TRUE(table.InsertColumns(c.pos, c.count));
        EXPECT_EQ(columns(table), c.after);
        if (c.before[0].kind != F) EXPECT_NEAR(drawn(table), wide, table.ColumnCount());
        set.UndoList().Undo();
        QApplication::processEvents();
        EXPECT_EQ(columns(table), c.before);
    }
}

TEST_F(Table, DeletingEveryColumnOrRowOrOutsideDoesNothing) {
    TZadTable& table = BodyTable(2, 2);
    const int steps = set.UndoList().UndoCount();
    EXPECT_FALSE(table.DeleteColumns(0, 1));
    EXPECT_FALSE(table.DeleteRows(0, 1));
    EXPECT_FALSE(table.DeleteRows(1, 2));
    EXPECT_FALSE(table.DeleteColumns(-1, 0));
    QApplication::processEvents();
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(set.UndoList().UndoCount(), steps);
}

class TableUndo : public Table {
public:
    // A 3 x 3 table whose cells hold "r<row><col>".
    TZadTable& Filled() {
        TZadTable& table = BodyTable(3, 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const std::string s = "r" + std::to_string(r) + std::to_string(c);
                Type(static_cast<TOKWboxView*>(table.CellAt(r, c)), s.c_str());
            }
        return table;
    }
    std::vector<std::string> Texts(TZadTable& table) {
        std::vector<std::string> out;
        for (int r = 0; r < table.RowCount(); ++r)
            for (int c = 0; c < table.ColumnCount(); ++c) out.push_back(CellText(table.CellAt(r, c)));
        return out;
    }
    std::vector<std::int32_t> Indices(TZadTable& table) {
        std::vector<std::int32_t> out;
        for (int r = 0; r < table.RowCount(); ++r)
            for (int c = 0; c < table.ColumnCount(); ++c) out.push_back(table.CellAt(r, c)->UndoIndex);
        return out;
    }
};

TEST_F(TableUndo, UndoOfRowAndColumnEditsRestoresTextsAndIndices) {
    struct Case {
        const char* caption;
        std::function<bool(TZadTable&)> edit;
        int rows, cols;  // after the edit
    };
    const Case cases[] = {
        {"Add rows", [](TZadTable& t) { return t.InsertRows(1, 2); }, 5, 3},
        {"Add cols", [](TZadTable& t) { return t.InsertColumns(3, 1); }, 3, 4},
        {"Delete rows", [](TZadTable& t) { return t.DeleteRows(0, 1); }, 1, 3},
        {"Delete cols", [](TZadTable& t) { return t.DeleteColumns(1, 1); }, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TZadTable& table = Filled();
        const auto texts = Texts(table);
        const auto indices = Indices(table);
        ASSERT_TRUE(c.edit(table));
        EXPECT_EQ(set.UndoList().UndoCaptions().front(), c.caption);
        QApplication::processEvents();  // a deletion runs after the request
        EXPECT_EQ(table.RowCount(), c.rows);
        EXPECT_EQ(table.ColumnCount(), c.cols);
        EXPECT_EQ(std::int32_t(table.Rows.size()), c.rows);
        EXPECT_EQ(std::int32_t(table.Rows[0].size()), c.cols);

        set.UndoList().Undo();
        QApplication::processEvents();
        EXPECT_EQ(table.RowCount(), 3);
        EXPECT_EQ(table.ColumnCount(), 3);
        EXPECT_EQ(Texts(table), texts);
        EXPECT_EQ(Indices(table), indices);
        for (std::int32_t index : Indices(table)) {
            auto* cell = static_cast<TObjectControl*>(page->UndoIndices()->Get(index));
            EXPECT_NE(dynamic_cast<TZadCell*>(cell), nullptr);
        }
        // Cells stand in rows and columns again, each as wide as its column.
        EXPECT_EQ(table.CellAt(2, 2)->Left(), table.CellAt(0, 2)->Left());
    }
}

TEST_F(TableUndo, TypingInACellIsUndoneInThatCellAfterAColumnCameBack) {
    TZadTable& table = Filled();
    ASSERT_TRUE(table.DeleteColumns(0, 0));
    QApplication::processEvents();
    set.UndoList().Undo();
    QApplication::processEvents();
    // The step recorded while typing in the cell finds the cell again by its index.
    auto* cell = static_cast<TOKWboxView*>(table.CellAt(2, 0));
    EXPECT_FALSE(cell->HasSelection);  // the text that came back is not selected
    cell->setFocus();
    QTest::keyClick(cell, Qt::Key_End);
    Type(cell, "x");
    EXPECT_EQ(CellText(cell), "r20x");
    set.UndoList().Undo();
    EXPECT_EQ(CellText(table.CellAt(2, 0)), "r20");
}

// The caret typed in the body, went into a cell and out again by an arrow
// key: what is typed there is a step of its own, wherever the key leaves the
// caret (the paragraph of the earlier typing included), and undoing takes
// back one run at a time.
TEST_F(TableUndo, TypingAfterAnArrowKeyOutOfACellIsAStepOfItsOwn) {
    TZadTable& table = BodyTable(2, 2);
    TOKWboxView& body = *page->Body;
    const std::string before = CellText(&body);
    ASSERT_EQ(before, "ab|#|cd");
    struct Case {
        const char* name;
        int row, col;
        Qt::Key key;
        const char* typed;
    } cases[] = {
        {"Up out of the first row", 0, 0, Qt::Key_Up, "QQab|#|cdzz"},
        {"Left out of the first cell", 0, 0, Qt::Key_Left, "abQQ|#|cdzz"},
        {"Down out of the last row", 1, 0, Qt::Key_Down, "ab|#|QQcdzz"},
        {"Right out of the last cell", 1, 1, Qt::Key_Right, "ab|#|QQcdzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body.setFocus();
        QApplication::processEvents();
        body.SetSelectionAndRepaint({2, 2}, {2, 2});
        QTest::keyClicks(&body, "zz");
        auto* cell = static_cast<TOKWboxView*>(table.CellAt(c.row, c.col));
        cell->setFocus();
        QApplication::processEvents();
        cell->SetSelectionAndRepaint({0, 0}, {0, 0});
        QTest::keyClick(cell, c.key);
        QApplication::processEvents();
        ASSERT_TRUE(body.hasFocus());
        QTest::keyClicks(&body, "QQ");
        EXPECT_EQ(CellText(&body), c.typed);
        set.UndoList().Undo();
        EXPECT_EQ(CellText(&body), "ab|#|cdzz");
        set.UndoList().Undo();
        EXPECT_EQ(CellText(&body), before);
    }
}

// The focused cell's column goes: the focus moves to the cell beside it, and
// the rows below are never asked about the freed cell.
TEST_F(TableUndo, DeletingTheFocusedCellsColumnMovesTheFocusBesideIt) {
    TZadTable& table = Filled();
    auto* focused = static_cast<TOKWboxView*>(table.CellAt(0, 0));
    auto* beside = static_cast<TOKWboxView*>(table.CellAt(0, 1));
    focused->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(focused->hasFocus());
    ASSERT_TRUE(table.DeleteColumns(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.CellAt(0, 0), static_cast<TOKWbox*>(beside));
    EXPECT_TRUE(beside->hasFocus());
}

// ---- nesting and the tagged text ----

TEST_F(Table, NestedTablesRoundTripInModesZeroAndThree) {
    TZadTable& outer = BodyTable(1, 2);
    auto* c00 = static_cast<TOKWboxView*>(outer.CellAt(0, 0));
    TZadTable& middle = Insert(*c00, 2, 1);
    auto* m10 = static_cast<TOKWboxView*>(middle.CellAt(1, 0));
    TZadTable& inner = Insert(*m10, 1, 1);
    Type(static_cast<TOKWboxView*>(inner.CellAt(0, 0)), "deep");
    Type(static_cast<TOKWboxView*>(middle.CellAt(0, 0)), "mid");
    Type(static_cast<TOKWboxView*>(outer.CellAt(0, 1)), "side");
    EXPECT_EQ(middle.HoldingBox(), c00);
    EXPECT_EQ(inner.HoldingBox(), m10);

    TOKWboxView& body = *page->Body;
    for (TTaggedMode mode : {wmText, wmUndoSelection}) {
        SCOPED_TRACE(mode);
        TMemoryStream written;
        body.Paragraphs[1]->WriteTaggedRange(written, mode, 0, 1);
        written.WriteBytes(std::string(1, '\0'));
        const std::string bytes = written.Bytes();
        // Every cell of every level is there, each ended by "<T>".
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'T'), 2 + 2 + 1 + 0) << bytes;
        EXPECT_NE(bytes.find("deep<T>"), std::string::npos);

        // The texts are changed, then read back from what was written.
        Type(static_cast<TOKWboxView*>(inner.CellAt(0, 0)), "er");
        Type(static_cast<TOKWboxView*>(outer.CellAt(0, 1)), "ways");
        body.Paragraphs.erase(body.Paragraphs.begin() + 1);
        auto para = std::make_unique<TOKWparag>(&body);
        written.SetPosition(0);
        EXPECT_TRUE(para->ReadTagged(written, wmText));
        body.Paragraphs.insert(body.Paragraphs.begin() + 1, std::move(para));
        body.LayoutParagraphs(0, 2);
        EXPECT_TRUE(body.IsTableParagraph(1));
        EXPECT_EQ(CellText(inner.CellAt(0, 0)), "deep");
        EXPECT_EQ(CellText(outer.CellAt(0, 1)), "side");
        EXPECT_EQ(CellText(middle.CellAt(0, 0)), "mid");
        EXPECT_EQ(CellText(middle.CellAt(1, 0)), "#");

        TMemoryStream again;
        body.Paragraphs[1]->WriteTaggedRange(again, mode, 0, 1);
        again.WriteBytes(std::string(1, '\0'));
        EXPECT_EQ(again.Bytes(), bytes);
    }
    // Outside the range of mode 3 the table keeps its cells: "<@>".
    TMemoryStream outside;
    body.Paragraphs[1]->WriteTaggedRange(outside, wmUndoSelection, 1, 1);
    EXPECT_NE(outside.Bytes().find("<@>"), std::string::npos);
    EXPECT_EQ(outside.Bytes().find("deep"), std::string::npos);
}

TEST_F(Table, ATableNeverStandsInItsOwnCell) {
    TZadTable& outer = BodyTable(1, 1);
    auto* cell = static_cast<TOKWboxView*>(outer.CellAt(0, 0));
    TZadTable& inner = Insert(*cell, 1, 1);
    // Neither the table itself nor its holder can go into one of its cells.
    outer.AttachTo(*cell);
    EXPECT_EQ(outer.HoldingBox(), page->Body);
    outer.AttachTo(*inner.CellAt(0, 0));
    EXPECT_EQ(outer.HoldingBox(), page->Body);
    // A cell text naming the table that holds the cell reads a blank.
    const std::int32_t index = outer.UndoIndex;
    char tag[16];
    std::snprintf(tag, sizeof tag, "<$FF%06x>", unsigned(index));
    TOKWbox* innerCell = inner.CellAt(0, 0);
    TMemoryStream stream(std::string("<Z S1 >x") + tag + "y<T>" + '\0');
    innerCell->Paragraphs.clear();
    auto para = std::make_unique<TOKWparag>(innerCell);
    para->ReadTagged(stream, wmText);
    EXPECT_EQ(para->Text, "x y");
    EXPECT_EQ(para->ObjectAt(1), nullptr);
    innerCell->Paragraphs.push_back(std::move(para));
    EXPECT_EQ(outer.HoldingBox(), page->Body);
}

// ---- the caret crossing cells ----

TEST_F(Table, TheCaretEntersAndLeavesCells) {
    TZadTable& table = BodyTable(2, 2);
    TOKWboxView& body = *page->Body;
    auto cell = [&](int r, int c) { return static_cast<TOKWboxView*>(table.CellAt(r, c)); };
    struct Case {
        TOKWboxView* from;
        TParaCharPos at;
        Qt::Key key;
        TOKWboxView* to;
        TParaCharPos expected;
    };
    const Case cases[] = {
        // Right at the end of the paragraph before the table: the first cell.
        {&body, {0, 2}, Qt::Key_Right, cell(0, 0), {0, 0}},
        // Left at the start of the paragraph after it: the last cell, at its end.
        {&body, {2, 0}, Qt::Key_Left, cell(1, 1), {0, 0}},
        // Right at a cell's end: the next cell, wrapping to the next row.
        {cell(0, 1), {0, 0}, Qt::Key_Right, cell(1, 0), {0, 0}},
        // Left at a cell's start: the previous cell.
        {cell(1, 0), {0, 0}, Qt::Key_Left, cell(0, 1), {0, 0}},
        // Down in the first row: the cell below; in the last row: out, after the table.
        {cell(0, 1), {0, 0}, Qt::Key_Down, cell(1, 1), {0, 0}},
        {cell(1, 0), {0, 0}, Qt::Key_Down, &body, {2, 0}},
        // Up in the first row: out, at the start of the paragraph before.
        {cell(0, 0), {0, 0}, Qt::Key_Up, &body, {0, 0}},
        // Right in the last cell: out, at the start of the paragraph after.
        {cell(1, 1), {0, 0}, Qt::Key_Right, &body, {2, 0}},
        // Left in the first cell: out, at the end of the paragraph before.
        {cell(0, 0), {0, 0}, Qt::Key_Left, &body, {0, 2}},
    };
    for (const Case& c : cases) {
        c.from->setFocus();
        QApplication::processEvents();
        c.from->SetSelectionAndRepaint(c.at, c.at);
        QTest::keyClick(c.from, c.key);
        QApplication::processEvents();
        EXPECT_TRUE(c.to->hasFocus()) << c.key;
        EXPECT_EQ(c.to->Caret.ParaIndex, c.expected.Para) << c.key;
        EXPECT_EQ(c.to->Caret.CharIndex, c.expected.Char) << c.key;
    }
}

TEST_F(Table, EnterInACellGrowsTheCellTheTableAndItsParagraph) {
    TZadTable& table = BodyTable(2, 2);
    TOKWboxView& body = *page->Body;
    auto* cell = static_cast<TOKWboxView*>(table.CellAt(0, 1));
    const int cellHeight = cell->Height();
    const int tableHeight = table.Height();
    const int paraBottom = body.Paragraphs[1]->Bottom;
    const int nextTop = body.Paragraphs[2]->Top;
    Type(cell, "a");
    QTest::keyClick(cell, Qt::Key_Return);
    QTest::keyClicks(cell, "b");
    ASSERT_EQ(cell->Paragraphs.size(), 2u);
    const int grown = cell->Paragraphs[1]->Bottom - cell->Paragraphs[0]->Bottom;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(cell->Height(), cellHeight + grown);
    // The row grows: its other cell is as tall, the row below moves down.
    EXPECT_EQ(table.CellAt(0, 0)->Height(), cell->Height());
    EXPECT_EQ(table.CellAt(1, 0)->Top(), cell->Top() + cell->Height() + 2);
    EXPECT_EQ(table.Height(), tableHeight + grown);
    EXPECT_EQ(body.Paragraphs[1]->Bottom, paraBottom + grown);
    EXPECT_EQ(body.Paragraphs[2]->Top, nextTop + grown);

    // Deleting the line shrinks them all again.
    QTest::keyClick(cell, Qt::Key_Backspace);
    QTest::keyClick(cell, Qt::Key_Backspace);
    EXPECT_EQ(cell->Paragraphs.size(), 1u);
    EXPECT_EQ(table.Height(), tableHeight);
    EXPECT_EQ(body.Paragraphs[1]->Bottom, paraBottom);
}

TEST_F(Table, AZeroWidthTableStillLaysOut) {
    TZadTable& table = BodyTable(1, 2);
    table.TableObj->Rec().Set<trec::WidthInPercent>(0);
    table.TableObj->Rec().Set<trec::WidthPixels>(0);
    table.LayoutCells(0, true);
    table.SetAvailableWidth(300);
    EXPECT_GT(table.Width(), 0);
    EXPECT_GT(table.CellAt(0, 0)->Width(), 0);
    // A column drag on a table of no width changes nothing but records the step.
    table.SetBoundsRaw(0, 0, 0, 0);
    table.ColumnDragged(0, 10, 40);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Cells resize");
    EXPECT_EQ(table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset), 10);
}

TEST_F(Table, DraggingAPixelColumnEdgeWidensIt) {
    TZadTable& table = BodyTable(1, 2);
    SetColumn(*table.TableObj, 0, TZadTable::ckPixels, 50);
    table.LayoutCells(400, true);
    const int edge = table.Header()->EdgeOf(0);
    table.Header()->BeginDrag(0);
    table.Header()->EndDrag(edge + 25);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Cells resize");
    EXPECT_EQ(table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset), 75);
    EXPECT_GE(table.CellAt(0, 0)->Width(), 75);
    set.UndoList().Undo();
    EXPECT_EQ(table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset), 50);
}

// The mouse as the user drives it, with a cell being edited: a column edge
// in the header strip and the right-middle handle are dragged. Each drag
// resizes with one undo step and leaves no guide or outline behind.
TEST_F(Table, ColumnEdgesAndHandlesResizeByTheMouseWhileACellIsEdited) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TZadTable& table = BodyTable(1, 3);
    for (int c = 0; c < 3; ++c) SetColumn(*table.TableObj, c, TZadTable::ckPercent, 33);
    table.UpdateHeader();
    table.RelayoutAllCells();
    TOKWboxView* cell = table.Cell(0, 1);
    cell->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(table.Selected());
    TTableHeader* header = table.Header();
    ASSERT_TRUE(header->isVisible());
    auto steps = [this] { return set.UndoList().UndoCaptions().size(); };
    const std::size_t before = steps();

    // The edge between the first two columns, 40 pixels to the right.
    const int firstColumn = table.CellAt(0, 0)->Width();
    const QPoint edge(header->EdgeOf(0), TTableHeader::StripHeight / 2);
    QTest::mousePress(header, Qt::LeftButton, {}, edge);
    ASSERT_TRUE(header->isVisible()) << "the press took the strip away";
    QTest::mouseMove(header, edge + QPoint(20, 0));
    QTest::mouseMove(header, edge + QPoint(40, 0));
    ASSERT_NE(header->GuideLine(), nullptr);
    EXPECT_TRUE(header->GuideLine()->isVisible());
    QTest::mouseRelease(header, Qt::LeftButton, {}, edge + QPoint(40, 0));
    QApplication::processEvents();
    EXPECT_EQ(header->GuideLine(), nullptr);
    EXPECT_GT(table.TableObj->Rec().At<std::int16_t>(trec::ColumnWidthsOffset), 33);
    EXPECT_GT(table.CellAt(0, 0)->Width(), firstColumn + 20);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Cells resize");
    EXPECT_TRUE(cell->hasFocus());
    EXPECT_TRUE(header->isVisible());

    // The right-middle handle, 120 pixels inward.
    TDragBorderGroup* group = table.BorderGroup();
    QWidget* overlay = group->Overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(group->Handle(8), nullptr);
    const int width = table.TOKWbox::Width();
    const QPoint start = group->Handle(8)->Geometry().center() - overlay->pos();
    const QPoint end = overlay->mapToGlobal(start) - QPoint(120, 0);
    QTest::mousePress(overlay, Qt::LeftButton, {}, start);
    ASSERT_TRUE(table.Selected()) << "the press deselected the table";
    QTest::mouseMove(overlay, overlay->mapFromGlobal(end));
    EXPECT_TRUE(group->IsDragging());
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(end));
    QApplication::processEvents();
    EXPECT_FALSE(group->IsDragging());
    EXPECT_FALSE(DragBorderResizing());
    EXPECT_NEAR(table.TOKWbox::Width(), width - 120, 8);
    EXPECT_LT(table.TableObj->Rec().Get<trec::WidthPercent>(), 100);
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Table resize");
    // Nothing of the outline stays: the overlay shows the handles around
    // the new bounds again.
    EXPECT_TRUE(group->Handle(8)->Visible());
    EXPECT_EQ(group->Rect(), table.geometry());
    EXPECT_TRUE(cell->hasFocus());
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->width(), table.TOKWbox::Width());

    set.UndoList().Undo();
    QApplication::processEvents();
    EXPECT_EQ(table.TableObj->Rec().Get<trec::WidthPercent>(), 100);
    EXPECT_NEAR(table.TOKWbox::Width(), width, 2);
}

// A column edge dragged in the strip of a table 100% wide, at the top level
// and inside a cell: an edge between two columns moves width from one to the
// other, the last edge moves the table's right edge but never past what the
// table is offered, and each edge lands where the guide line was.
TEST_F(Table, ADraggedColumnEdgeLandsOnItsGuideAndKeepsTheTableOnThePage) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TZadTable& outer = BodyTable(1, 3);
    TZadTable& nested = Insert(*static_cast<TOKWboxView*>(outer.CellAt(0, 1)), 1, 3);
    struct Drag {
        int edge, by;
        bool widthKept;
        bool moves;
    };
    const Drag drags[] = {
        {0, 60, true, true}, {0, -67, true, true}, {1, 25, true, true}, {2, 60, true, false}, {2, -80, false, true}};
    for (TZadTable* table : {&outer, &nested}) {
        for (TZadTable* t : {&outer, &nested}) {
            for (int c = 0; c < 3; ++c) SetColumn(*t->TableObj, c, TZadTable::ckPercent, 33);
            t->UpdateHeader();
            t->RelayoutAllCells();
            t->RelayoutInText();
        }
        TOKWboxView* cell = table->Cell(0, 0);
        cell->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(table->Selected());
        TTableHeader* header = table->Header();
        ASSERT_TRUE(header->isVisible());
        for (const Drag& d : drags) {
            SCOPED_TRACE(testing::Message()
                         << (table == &outer ? "outer" : "nested") << " edge " << d.edge << " by " << d.by);
            const TObjectRecord& r = table->TableObj->Rec();
            const int width = table->TOKWbox::Width();
            const std::size_t steps = set.UndoList().UndoCaptions().size();
            const QPoint from(header->EdgeOf(d.edge), TTableHeader::StripHeight / 2);
            QTest::mousePress(header, Qt::LeftButton, {}, from);
            QTest::mouseMove(header, from + QPoint(d.by / 2, 0));
            QTest::mouseMove(header, from + QPoint(d.by, 0));
            ASSERT_NE(header->GuideLine(), nullptr);
            QWidget* over = header->GuideLine()->parentWidget();
            const int guide = header->GuideLine()->x();
            QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(d.by, 0));
            QApplication::processEvents();
            EXPECT_EQ(over->mapFromGlobal(header->mapToGlobal(QPoint(header->EdgeOf(d.edge), 0))).x(), guide);
            const TOKWbox* edgeCell = table->CellAt(0, d.edge);
            EXPECT_EQ(over->mapFromGlobal(table->mapToGlobal(QPoint(edgeCell->Left() + edgeCell->Width(), 0))).x(),
                      guide);
            EXPECT_EQ(guide != over->mapFromGlobal(header->mapToGlobal(from)).x(), d.moves);
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c));
            EXPECT_EQ(sum, 99);
            EXPECT_LE(r.Get<trec::WidthPercent>(), 100);
            if (d.widthKept) {
                EXPECT_EQ(r.Get<trec::WidthPercent>(), 100);
                EXPECT_EQ(table->TOKWbox::Width(), width);
            } else {
                EXPECT_LT(r.Get<trec::WidthPercent>(), 100);
            }
            EXPECT_LE(table->TOKWbox::Left() + table->TOKWbox::Width(), table->HoldingBox()->Width());
            EXPECT_EQ(set.UndoList().UndoCaptions().size(), steps + (d.moves ? 1 : 0));
        }
    }
}

// The right-middle handle of a table 100% wide dragged inward, then outward
// past the holder: the table ends where the outline ended, in whole percents
// of the width the layout offers it, and never passes the end of a fresh
// table 100% wide. Each drag is one undo step.
TEST_F(Table, AHandleDragGivesTheTableTheOutlinesWidthAndKeepsItOnThePage) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TZadTable& table = BodyTable(3, 3);
    for (int c = 0; c < 3; ++c) SetColumn(*table.TableObj, c, TZadTable::ckPercent, 33);
    // A first-line indent: the table is offered less than the holder's width.
    const std::int32_t index = page->Body->IndexOfTableParagraph(table.TableObj);
    ASSERT_GE(index, 0);
    page->Body->Paragraphs[std::size_t(index)]->Style.SetFirstIndentPx(11);
    page->Body->ReformatAll();
    table.UpdateHeader();
    table.RelayoutAllCells();
    table.RelayoutInText();
    table.Cell(0, 0)->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(table.Selected());
    const TObjectRecord& r = table.TableObj->Rec();
    ASSERT_EQ(r.Get<trec::WidthPercent>(), 100);
    const int fullRight = table.TOKWbox::Left() + table.TOKWbox::Width();
    const int offered = table.LastAvailableWidth();
    ASSERT_GT(offered, 0);
    TDragBorderGroup* group = table.BorderGroup();
    QWidget* overlay = group->Overlay();
    ASSERT_NE(overlay, nullptr);
    const std::size_t before = set.UndoList().UndoCaptions().size();
    int step = 0;
    for (const int by : {-200, 220}) {
        SCOPED_TRACE(by);
        ASSERT_NE(group->Handle(8), nullptr);
        const QPoint start = group->Handle(8)->Geometry().center() - overlay->pos();
        const QPoint end = overlay->mapToGlobal(start) + QPoint(by, 0);
        const int outlineRight = table.TOKWbox::Left() + table.TOKWbox::Width() + by;
        QTest::mousePress(overlay, Qt::LeftButton, {}, start);
        QTest::mouseMove(overlay, overlay->mapFromGlobal(end) - QPoint(by / 2, 0));
        QTest::mouseMove(overlay, overlay->mapFromGlobal(end));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(end));
        QApplication::processEvents();
        EXPECT_FALSE(group->IsDragging());
        EXPECT_LE(r.Get<trec::WidthPercent>(), 100);
        const int right = table.TOKWbox::Left() + table.TOKWbox::Width();
        if (outlineRight >= fullRight) {
            EXPECT_EQ(r.Get<trec::WidthPercent>(), 100);
            EXPECT_EQ(right, fullRight);
        } else {
            // Within half a percent of the offered width of the outline.
            EXPECT_NEAR(right, outlineRight, offered / 200 + 2);
            EXPECT_EQ(table.LastLayoutWidth(), offered * r.Get<trec::WidthPercent>() / 100);
        }
        EXPECT_EQ(set.UndoList().UndoCaptions().size(), before + std::size_t(++step));
    }
}

// A strip that goes while its edge is dragged takes its guide line along.
TEST_F(Table, AColumnDragCutShortLeavesNoGuideOnThePage) {
    TZadTable& table = BodyTable(1, 2);
    table.Cell(0, 0)->setFocus();
    QApplication::processEvents();
    TTableHeader* header = table.Header();
    ASSERT_TRUE(header->isVisible());
    header->BeginDrag(0);
    header->DragTo(header->EdgeOf(0) + 10);
    QPointer<QWidget> guide = header->GuideLine();
    ASSERT_NE(guide, nullptr);
    table.SetSelected(false);
    EXPECT_FALSE(header->Dragging());
    EXPECT_TRUE(guide.isNull());
    EXPECT_TRUE(set.UndoList().UndoCaptions().empty() || set.UndoList().UndoCaptions().front() != "Cells resize");
}

// The ink of a box's text between rows top and bottom: its left and right
// columns, or {-1, -1} when nothing is drawn there.
std::pair<int, int> InkColumns(TOKWbox& box, int top, int bottom) {
    QImage image(std::max(box.Width(), 1), std::max(box.Height(), 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        box.render(painter, image.rect());
    }
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0) left = x;
                right = x;
                break;
            }
    return {left, right};
}

TEST_F(Table, AWordInACellOfAnOpenedPageIsDrawnAsOutsideTheTable) {
    // A page with "Item" as its first paragraph and in a cell, written back
    // and opened again on a page that measures with real fonts: its tables
    // are made while the page is still building its body.
    TZadTable& table = BodyTable(1, 1);
    Type(static_cast<TOKWboxView*>(table.CellAt(0, 0)), "Item");
    page->Body->SetSelection({0, 0}, {0, 2});
    Type(page->Body, "Item");
    ASSERT_EQ(page->Body->Paragraphs[0]->Text, "Item");
    page->Commit();
    const std::int32_t index = page->TextIndex;
    page->Close();
    page.reset();

    page = std::make_unique<TOKWpage>(&window, &set, &fonts);
    page->SetUndoFrameSet(frameSet.get());
    page->setGeometry(0, 0, 600, 440);
    page->Open(static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, index)));
    page->show();
    QApplication::processEvents();

    TOKWboxView& body = *page->Body;
    const QList<TZadTable*> tables = body.findChildren<TZadTable*>();
    ASSERT_EQ(tables.size(), 1);
    TOKWbox& cell = *tables[0]->CellAt(0, 0);
    ASSERT_EQ(CellText(&cell), "Item");
    const TOKWparag& inBody = *body.Paragraphs[0];
    const TOKWparag& inCell = *cell.Paragraphs[0];
    ASSERT_EQ(inBody.Text, "Item");
    auto laidWidth = [](const TOKWparag& p) {
        int w = 0;
        for (std::size_t i = 0; i < p.Text.size(); ++i) w += p.Chars[i].Width;
        return w;
    };
    EXPECT_EQ(laidWidth(inCell), laidWidth(inBody));
    EXPECT_EQ(laidWidth(inCell), fonts.TextWidth(cell.FontIdOf(inCell.ParagraphFont()), "Item"));

    cell.ShowBoundaries = false;  // only the letters are inked
    const auto [cellLeft, cellRight] = InkColumns(cell, inCell.Top, inCell.Bottom);
    const auto [bodyLeft, bodyRight] = InkColumns(body, inBody.Top, inBody.Bottom);
    ASSERT_GE(cellLeft, 0);
    ASSERT_GE(bodyLeft, 0);
    EXPECT_NEAR(cellRight - cellLeft, bodyRight - bodyLeft, 1);
}

TEST_F(Table, CellBackgroundsGoThroughTheObjectsBlock) {
    TZadTable& table = BodyTable(1, 2);
    table.Cell(0, 0)->Transparent = false;
    table.Cell(0, 0)->BackgroundColor = 0x123456;
    table.StoreCellBackgrounds();
    ASSERT_NE(table.TableObj->MainBlock(), nullptr);
    EXPECT_EQ(table.TableObj->MainBlock()->Size(), 8);
    table.Cell(0, 0)->Transparent = true;
    table.LoadCellBackgrounds();
    EXPECT_FALSE(table.Cell(0, 0)->Transparent);
    EXPECT_EQ(table.Cell(0, 0)->BackgroundColor, 0x123456u);
    EXPECT_TRUE(table.Cell(0, 1)->Transparent);  // -1
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
