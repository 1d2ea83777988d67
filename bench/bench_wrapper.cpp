// A 2 MB script (50 000 lines of about 40 characters, a reference code every
// hundred lines) loaded into a raw-HTML panel from its stored stream and
// saved back, next to QPlainTextEdit taking and giving back the same text.
// Both sides run in the same process on the same bytes; the panel side also
// turns each line into a paragraph of the code style and every reference
// code into a placeholder object.
//
// Reported: the time of one load and one save per side; the panel's counter
// "ratio" is its time over QPlainTextEdit's from the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchApp.h"
#include "convert/widgets/uPasteConverters.h"
#include "dialogs/widgets/u3wrapper.h"
#include "document/uOKWwrapperStream.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

using namespace tavora;

namespace {

const std::string& Script() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < 2'000'000; ++i) {
            s += "  var item" + std::to_string(i) + " = total + price * " + std::to_string(i % 97) + ";";
            if (i % 100 == 0) s += " // !RefI:ffffffff";
            s += "\r\n";
        }
        // Line breaks separate the code's lines; the last line has none.
        s.resize(s.size() - 2);
        return s;
    }();
    return text;
}

double g_peerSeconds = 0;

void BM_PlainTextEdit(benchmark::State& state) {
    const QString text = FromUtf8(std::string_view(Script().data(), std::size_t(qsizetype(Script().size()))));
    QPlainTextEdit edit;
    edit.resize(640, 400);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        edit.setPlainText(text);
        const std::string back = ToUtf8(edit.toPlainText());
        benchmark::DoNotOptimize(back.size());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        edit.clear();
    }
    g_peerSeconds = total / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Script().size()));
}
BENCHMARK(BM_PlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WrapperPanel(benchmark::State& state) {
    InstallPageObjectFactory();
    InstallPasteConverters();
    const TMemoryStream stored(MakeWrapperStream(Script()));
    TWrapperPanel panel;
    panel.resize(640, 400);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel.LoadFromStream(&stored);
        // Saving writes only a modified code.
        panel.EditorFrameSet()->MarkModified();
        std::unique_ptr<TMemoryStream> out;
        benchmark::DoNotOptimize(panel.SaveToStream(out));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!out || out->Bytes() != stored.Bytes()) {
            state.SkipWithError("the saved code differs from the loaded one");
            break;
        }
    }
    const double seconds = total / double(state.iterations());
    if (g_peerSeconds > 0) state.counters["ratio"] = seconds / g_peerSeconds;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Script().size()));
}
BENCHMARK(BM_WrapperPanel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithApp<QApplication>(argc, argv); }
