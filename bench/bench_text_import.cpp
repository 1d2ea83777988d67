// Importing a plain text file with no line end, at two sizes.
//
// The files (TAVORA_BENCH_TEXT_MB, default 16 MB, and four times that) are
// written once per run into a temporary folder: one line of words with a
// few accented letters in UTF-8, and no line break anywhere.
//   TextImport/<MB>  TOKWtoTxt::ImportFiles into a new hypertext.
// Each reports MB/s (bytes_per_second) and the growth of the process's peak
// resident size during its first run as a multiple of the file ("peak_x").
// The goal, not asserted: the same MB/s at both sizes (time linear in the
// file) and a peak of at most four times the file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "convert/uOKWtoTxt.h"
#include "document/uOKWset.h"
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

void TextImport(benchmark::State& state) {
    const std::size_t bytes = BaseBytes() * std::size_t(state.range(0));
    const fs::path file = File(bytes);
    const double size = double(fs::file_size(file));
    tavora::Environment env;
    env.codePage = 1252;
    env.tempRoot = fs::temp_directory_path().string() + "/";
    double peakTimes = 0;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<tavora::TOKWset>(&env);
        tavora::TOKWtoTxt txt;
        txt.SetLinkedOKWset(set.get());
        const long before = PeakKb();
        state.ResumeTiming();
        benchmark::DoNotOptimize(txt.ImportFiles({file.string()}, false));
        state.PauseTiming();
        if (first) peakTimes = double(PeakKb() - before) * 1024.0 / size;
        first = false;
        txt.SetLinkedOKWset(nullptr);
        set.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(size * double(state.iterations())));
    state.counters["peak_x"] = peakTimes;
}

BENCHMARK(TextImport)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
