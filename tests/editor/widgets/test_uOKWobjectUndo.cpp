// Undo and redo of inline objects on a page view: after every step the
// controls shown on the page are those of the objects the page text holds,
// whatever the kind of object, with or without typing inside it.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/u3Units.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Objects of the box's paragraphs that have a control, table cells included.
void TextObjects(const TOKWbox& box, std::multiset<const TOKWoggetto*>& out) {
    for (const auto& p : box.Paragraphs)
        for (int i = 0; i < int(p->Text.size()); ++i) {
            const TOKWoggetto* o = p->ObjectAt(i);
            if (!o || !o->Visual()) continue;
            out.insert(o);
            if (ITableCells* t = TableCellsOf(o))
                for (std::int32_t r = 0; r < t->RowCount(); ++r)
                    for (std::int32_t c = 0; c < t->ColumnCount(); ++c)
                        if (const TOKWbox* cell = t->CellAt(r, c)) TextObjects(*cell, out);
        }
}

// The frameset the page's object controls ask for.
struct FakeFrameSet : IBoxFrameSet {};

class ObjectUndo : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        InstallPageObjectFactory();
        frameSet = std::make_unique<TUndoFrameSet>(set);
        window.resize(640, 480);
        window.show();
    }
    void TearDown() override {
        if (page) page->Close();
        page.reset();
        SetVisualFactory(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }

    void Open(const std::string& tagged) {
        if (page) page->Close();
        page = std::make_unique<TOKWpage>(&window, &set, &measurer);
        page->FrameSet = &fs;
        page->SetUndoFrameSet(frameSet.get());
        page->setGeometry(0, 0, 600, 440);
        page->Open(testkit::AddPage(set, tagged));
        page->show();
        Settle();
        page->Body->setFocus();
        Settle();
    }
    void Settle() {
        if (page && page->Body) page->Body->repaint();  // controls take their places when painted
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    TOKWoggetto* NewObject(TOggettiHel kind, std::uint8_t status) {
        auto o = std::make_unique<TOKWoggetto>();
        o->SetKind(kind);
        o->SetHypertext(&set);
        o->Release();
        o->InitNew();
        o->SetStatus(status);
        if (kind == tabellaHtml) {
            o->Rec().Set<rec::table::Rows>(std::uint8_t(2));
            o->Rec().Set<rec::table::Columns>(std::uint8_t(2));
            for (int c = 0; c < 2; ++c) {
                o->Rec().SetByte(rec::table::WidthModesOffset + std::size_t(c), TZadTable::ckPercent);
                o->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * std::size_t(c), 50);
            }
        }
        return o.release();  // the page's working text adopts it
    }
    // What the page shows: every visible object control in the body box.
    std::multiset<const TOKWoggetto*> Shown() {
        std::multiset<const TOKWoggetto*> out;
        for (QWidget* w : page->Body->findChildren<QWidget*>()) {
            auto* control = dynamic_cast<IInlineControl*>(w);
            if (control && w->isVisibleTo(&window) && control->Object()) out.insert(control->Object());
        }
        return out;
    }
    std::multiset<const TOKWoggetto*> InText() {
        std::multiset<const TOKWoggetto*> out;
        TextObjects(*page->Body, out);
        return out;
    }
    std::map<int, int> KindsInText() {
        std::map<int, int> kinds;
        for (const TOKWoggetto* o : InText()) ++kinds[o->Kind()];
        return kinds;
    }
    // The text of the first cell of the table the page text holds.
    std::string FirstCellText() {
        for (const TOKWoggetto* o : InText())
            if (ITableCells* t = TableCellsOf(o); t && t->CellAt(0, 0) && !t->CellAt(0, 0)->Paragraphs.empty())
                return t->CellAt(0, 0)->Paragraphs[0]->Text;
        return "(no table)";
    }
    void ExpectShownIsText(const std::string& when) {
        SCOPED_TRACE(when);
        Settle();
        EXPECT_EQ(Shown(), InText());
    }

    testkit::RecordingResponder responder;
    ManualClock clock;
    TFixedTextMeasurer measurer;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TUndoFrameSet> frameSet;
    FakeFrameSet fs;
    QWidget window;
    std::unique_ptr<TOKWpage> page;
};

TEST_F(ObjectUndo, ShownControlsFollowThePageTextThroughUndoAndRedo) {
    struct Case {
        const char* name;
        TOggettiHel kind;
        std::uint8_t status;
        bool typeInside;  // a table: "abc" typed into its first cell
    };
    const Case cases[] = {
        {"table", tabellaHtml, 0, false},    {"table typed into", tabellaHtml, 0, true},
        {"anchor", shortObj, 14, false},     {"picture", immagineNew, 0, false},
        {"form field", inputStat, 2, false}, {"button", bottoneCGI, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set.UndoList().Clear();
        Open("<Z S0 >Undo test");
        TOKWboxView& body = *page->Body;
        body.SetSelection({0, 9}, {0, 9});
        QTest::keyClick(&body, Qt::Key_Return);
        TOKWoggetto* object = NewObject(c.kind, c.status);
        ASSERT_TRUE(body.GetTextAttributes()->InsertObject(object, false));
        ExpectShownIsText("inserted");
        ASSERT_EQ(KindsInText()[c.kind], 1);
        if (c.typeInside) {
            auto* table = dynamic_cast<TZadTable*>(object->Visual());
            ASSERT_NE(table, nullptr);
            auto* cell = static_cast<TOKWboxView*>(table->CellAt(0, 0));
            cell->setFocus();
            Settle();
            QTest::keyClicks(cell, "abc");
            ExpectShownIsText("typed into");
        }
        // Deleted with the text around it and brought back, contents and all.
        const std::int32_t at = body.IndexOfTableParagraph(object) >= 0 ? body.IndexOfTableParagraph(object) : 1;
        body.SetSelection({at - 1, 4}, {at, std::int32_t(body.Paragraphs[std::size_t(at)]->Text.size())});
        body.GetTextAttributes()->DeleteSelection();
        ExpectShownIsText("deleted");
        EXPECT_EQ(KindsInText()[c.kind], 0);
        set.UndoList().UndoStep();
        ExpectShownIsText("deletion undone");
        EXPECT_EQ(KindsInText()[c.kind], 1);
        if (c.typeInside) EXPECT_EQ(FirstCellText(), "abc");
        // Every step back to the plain text, every step forward again; each
        // finds what it restores (a cell's typing too, after its table came
        // back).
        const std::map<int, int> full = KindsInText();
        const int steps = set.UndoList().UndoCount();
        ASSERT_GE(steps, 2);
        for (int i = 0; i < steps; ++i) {
            EXPECT_NE(set.UndoList().UndoStep(), nullptr);
            ExpectShownIsText("undo " + std::to_string(i + 1));
        }
        EXPECT_EQ(KindsInText()[c.kind], 0);
        for (int i = 0; i < steps; ++i) {
            EXPECT_NE(set.UndoList().RedoStep(), nullptr);
            ExpectShownIsText("redo " + std::to_string(i + 1));
        }
        EXPECT_EQ(KindsInText()[c.kind], full.at(c.kind));
        if (c.typeInside) EXPECT_EQ(FirstCellText(), "abc");
        set.UndoList().UndoStep();
        ExpectShownIsText("undone again");
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
    }
}

}  // namespace
}  // namespace tavora
