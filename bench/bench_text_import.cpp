// Importing a plain text file with no line end, at two sizes.
//
// The files (TAVORA_BENCH_TEXT_MB, default 16 MB, and four times that) are
// written once per run into a temporary folder: one line of words with a
// few accented letters in UTF-8, and no line break anywhere.
//   TextImport/<MB>  TOKWtoTxt::ImportFiles into a new hypertext.
//   TextImportShown/<MB>  the same, then the imported page opened in the
//                    editor's page view and painted: the whole command as
//                    the user runs it.
// Each reports MB/s (bytes_per_second), the growth of the process's peak
// resident size during its first run as a multiple of the file ("peak_x"),
// and what the allocator still holds after the run ended ("kept_x").
// The goal, not asserted: the same MB/s at both sizes (time linear in the
// file) and a peak of at most four times the file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchApp.h"
#include "convert/uOKWtoTxt.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWpage.h"
#include "platform/Environment.h"

namespace {

namespace fs = std::filesystem;

std::size_t BaseBytes() {
    const char* mb = std::getenv("TAVORA_BENCH_TEXT_MB");
    return std::size_t(mb ? std::max(1, std::atoi(mb)) : 16) * 1024 * 1024;
}

const fs::path TheFolder = [] {
    fs::path f = fs::temp_directory_path() / ("tavora-bench-text-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
}();

// Goes before the folder's name does.
struct TCleanup {
    ~TCleanup() {
        std::error_code ec;
        fs::remove_all(TheFolder, ec);
    }
} cleanup;

const fs::path& Folder() { return TheFolder; }

// The file of `bytes`, written on first use.
fs::path File(std::size_t bytes) {
    const fs::path file = Folder() / ("line-" + std::to_string(bytes) + ".txt");
    if (!fs::exists(file)) {
        std::ofstream out(file, std::ios::binary);
        const std::string words = "Caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 and plain words, ";
        for (std::size_t n = 0; n < bytes; n += words.size()) out << words;
    }
    return file;
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long long HeldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Imports the file; with `shown` the page is then opened in a page view and
// painted, and the view closed again inside the timed part.
void Run(benchmark::State& state, bool shown) {
    const std::size_t bytes = BaseBytes() * std::size_t(state.range(0));
    const fs::path file = File(bytes);
    const double size = double(fs::file_size(file));
    tavora::Environment env;
    env.codePage = 1252;
    env.tempRoot = fs::temp_directory_path().string() + "/";
    double peakTimes = 0, keptTimes = 0;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        const long long held = HeldBytes();
        auto set = std::make_unique<tavora::TOKWset>(&env);
        tavora::TOKWtoTxt txt;
        txt.SetLinkedOKWset(set.get());
        const long before = PeakKb();
        state.ResumeTiming();
        benchmark::DoNotOptimize(txt.ImportFiles({file.string()}, false));
        std::unique_ptr<QWidget> window;
        if (shown) {
            window = std::make_unique<QWidget>();
            window->resize(800, 600);
            auto* page = new tavora::TOKWpage(window.get(), set.get());
            page->setGeometry(0, 0, 800, 600);
            window->show();
            page->Open(dynamic_cast<tavora::TOKWtesto*>(set->GetObjectAt(tavora::testoHtml, 0)));
            page->show();
            QApplication::processEvents();
            benchmark::DoNotOptimize(window->grab());
        }
        state.PauseTiming();
        if (first) peakTimes = double(PeakKb() - before) * 1024.0 / size;
        window.reset();
        QApplication::processEvents();
        txt.SetLinkedOKWset(nullptr);
        set.reset();
        malloc_trim(0);
        if (first) keptTimes = double(HeldBytes() - held) / size;
        first = false;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(size * double(state.iterations())));
    state.counters["peak_x"] = peakTimes;
    state.counters["kept_x"] = keptTimes;
}

void TextImport(benchmark::State& state) { Run(state, false); }
void TextImportShown(benchmark::State& state) { Run(state, true); }

BENCHMARK(TextImport)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(TextImportShown)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return tavora::bench::RunWithApp<QApplication>(argc, argv); }
