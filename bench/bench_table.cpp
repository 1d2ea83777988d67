// Typing in table cells: a cell of a 20 x 10 table, and the innermost cell
// of tables nested 3 deep, against the same typing in the page body (the
// peer: a keystroke that re-lays out one paragraph and no table).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uZadTable.h"
#include "bench/BenchApp.h"
#include "foundation/u3Units.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"

namespace tavora {
namespace {

// Measures one keystroke in the page body, in a cell of a large table and in a cell three tables
// deep, all through the same typing loop. Each benchmark builds its own window, page and
// two-paragraph text, inserts the tables it needs and puts the caret at the start of the box
// before the timed loop begins. Table visuals come from a factory that is set only while the page
// lives, so it must be in place before a table is inserted.
struct PageKit {
    PageKit() {
        ScreenPixelsPerInch = 96;
        env.codePage = 1252;
        env.pixelsPerInch = 96;
        env.tempRoot = ToUtf8(QDir::tempPath()) + "/";
        SetVisualFactory([](TOKWoggetto& o, TControlHost& host) -> std::unique_ptr<TObjectControl> {
            return o.Kind() == tabellaHtml ? CreateTableVisual(o, host) : nullptr;
        });
        frameSet = std::make_unique<TUndoFrameSet>(set);
        auto* text = new TOKWtesto;
        text->SetKind(testoHtml);
        text->SetHypertext(&set);
        text->Release();
        text->InitNew();
        // The text is two short paragraphs closed by an explicit zero byte, since a std::string
        // built from a literal drops the literal's own.
        text->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >ab<Z S0 >cd") + '\0'));
        text->Register(-1);
        window.resize(900, 700);
        page = std::make_unique<TOKWpage>(&window, &set, &measurer);
        page->SetUndoFrameSet(frameSet.get());
        page->setGeometry(0, 0, 880, 680);
        window.show();
        page->Open(text);
        page->show();
        // Handles the pending show and paint events now, so that the first timed keystrokes do not
        // pay for them.
        QApplication::processEvents();
    }
    // The page goes first, while the set, frame set and window it was given still live; the
    // factory is taken away after it.
    ~PageKit() {
        page->Close();
        page.reset();
        SetVisualFactory(nullptr);
    }
    TZadTable& Insert(TOKWbox& box, int rows, int cols) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(tabellaHtml);
        obj->SetHypertext(&set);
        obj->Release();
        obj->InitNew();
        obj->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
        obj->Rec().Set<rec::table::Columns>(std::uint8_t(cols));
        for (int c = 0; c < cols; ++c) {
            // Each column takes one mode byte and a two-byte width of 10 percent: ten columns fill
            // 100 percent, three only 30.
            obj->Rec().SetByte(rec::table::WidthModesOffset + std::size_t(c), TZadTable::ckPercent);
            obj->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * std::size_t(c), 10);
        }
        TOKWoggetto* raw = obj.release();
        box.SetSelection({0, 0}, {0, 0});
        box.GetTextAttributes()->InsertObject(raw, false);
        return *dynamic_cast<TZadTable*>(raw->Visual());
    }

    Environment env;
    TOKWset set{&env};
    TFixedTextMeasurer measurer;
    std::unique_ptr<TUndoFrameSet> frameSet;
    QWidget window;
    std::unique_ptr<TOKWpage> page;
};

// Types one character per iteration into `box`; every 40 characters the
// text is emptied again (not timed) so every iteration does the same work.
void TypeInto(benchmark::State& state, TOKWbox& box) {
    int typed = 0;
    for (auto _ : state) {
        TOKWTextAttributes* ta = box.GetTextAttributes();
        ta->InsertChar(static_cast<unsigned char>('a' + typed % 26));
        box.CaretRight();
        // The first round types a to z, then a to n. At 40 the selection from 0 to 40 covers just
        // the typed characters, since typing began at offset 0, and the body's own "ab" stays.
        if (++typed % 40 == 0) {
            state.PauseTiming();
            box.SetSelection({box.FirstBodyIndex(), 0}, {box.FirstBodyIndex(), 40});
            box.GetTextAttributes()->DeleteSelection();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TypeInBody(benchmark::State& state) {
    PageKit kit;
    kit.page->Body->SetSelection({0, 0}, {0, 0});
    TypeInto(state, *kit.page->Body);
}

void BM_TypeInCellOf20x10(benchmark::State& state) {
    PageKit kit;
    TZadTable& table = kit.Insert(*kit.page->Body, 20, 10);
    TOKWbox* cell = table.CellAt(10, 5);
    cell->SetSelection({0, 0}, {0, 0});
    TypeInto(state, *cell);
}

void BM_TypeInTablesNested3Deep(benchmark::State& state) {
    PageKit kit;
    TZadTable& outer = kit.Insert(*kit.page->Body, 3, 3);
    TZadTable& middle = kit.Insert(*outer.CellAt(1, 1), 3, 3);
    TZadTable& inner = kit.Insert(*middle.CellAt(1, 1), 3, 3);
    TOKWbox* cell = inner.CellAt(1, 1);
    cell->SetSelection({0, 0}, {0, 0});
    TypeInto(state, *cell);
}

BENCHMARK(BM_TypeInBody);
BENCHMARK(BM_TypeInCellOf20x10);
BENCHMARK(BM_TypeInTablesNested3Deep);

}  // namespace
}  // namespace tavora

int main(int argc, char** argv) { return tavora::bench::RunWithApp<QApplication>(argc, argv); }
