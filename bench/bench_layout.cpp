// One-character edits in the middle of a long paragraph followed by
// re-layout, in our text box model and in QTextDocument on the same text,
// width and font. Iterations alternate inserting and deleting the character
// so that the text keeps its length.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

#include <memory>
#include <string>

#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "editor/uTextMeasure.h"
#include "bench/BenchApp.h"
#include "bench/BenchText.h"
#include "platform/TextBytes.h"

using namespace tavora;

namespace {

// Both models wrap at this width: it sets the page and box bounds in one and the text width in the
// other, so their line counts can be compared.
constexpr int kWidth = 600;

using bench::MakeText;

TFontKey BenchFont() {
    TFontKey k;
    k.Name = "DejaVu Sans";
    k.Size = 10;
    return k;
}

void BM_OwnModel(benchmark::State& state) {
    TQtTextMeasurer measurer;
    TTextPage page;
    page.clientWidth = kWidth;
    TOKWbox box(&measurer);
    box.Page = &page;
    box.Paragraphs.push_back(std::make_unique<TOKWparag>(&box));
    TOKWparag& p = *box.Paragraphs.back();
    p.Style.SetName(BenchFont().Name);
    p.Style.SetSize(BenchFont().Size);
    p.InitEmpty();
    p.InsertText(0, MakeText(std::size_t(state.range(0))));
    box.SetBounds(0, 0, kWidth, 100);
    // The insert and the delete share this offset: with 1000 units of text, mid is 500, one pass
    // puts the x at 500 and the next removes 500 to 501, which is that same x.
    const int mid = int(p.Text.size() / 2);
    bool insert = true;
    for (auto _ : state) {
        if (insert) {
            p.InsertText(mid, "x");
        } else {
            p.DeleteText(mid, mid + 1);
        }
        insert = !insert;
        box.LayoutParagraphs(0, 0);
        benchmark::DoNotOptimize(p.Lines.size());
    }
    state.counters["lines"] = double(p.Lines.size());
}

void BM_QTextDocument(benchmark::State& state) {
    QTextDocument doc;
    doc.setDefaultFont(ToQFont(BenchFont()));
    // QTextDocument keeps a margin of its own by default, which would narrow the lines below
    // kWidth and move the breaks.
    doc.setDocumentMargin(0);
    doc.setTextWidth(kWidth);
    doc.setPlainText(FromUtf8(MakeText(std::size_t(state.range(0))).c_str()));
    // Qt lays out lazily; asking for the size finishes the first full layout here, so the first
    // timed edit does not pay for it.
    benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    const int mid = int(state.range(0) / 2);
    QTextCursor cursor(&doc);
    bool insert = true;
    for (auto _ : state) {
        // Inserting leaves the cursor behind the x, and deleteChar removes what follows the
        // cursor, so it has to go back to mid on each pass.
        cursor.setPosition(mid);
        if (insert) {
            cursor.insertText(QStringLiteral("x"));
        } else {
            cursor.deleteChar();
        }
        insert = !insert;
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
    // Counts the first block only, which is the whole text as long as MakeText puts no paragraph
    // break in it.
    state.counters["lines"] = double(doc.firstBlock().layout()->lineCount());
}

}  // namespace

BENCHMARK(BM_OwnModel)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTextDocument)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Qt's font measuring needs a living QGuiApplication, so the benchmarks run under one.
int main(int argc, char** argv) { return tavora::bench::RunWithApp<QGuiApplication>(argc, argv); }
