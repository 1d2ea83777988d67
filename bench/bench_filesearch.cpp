// Searching a large folder tree by name, against find(1) on the same tree.
//
//   FileSearch       TFindFile walks a generated tree of TAVORA_BENCH_ENTRIES
//                    entries (default 100000: files in 10 x 10 x 10 folders)
//                    for "*.okw", letters without case, level by level.
//   FileSearchThread the same search on its worker thread, every hit handed
//                    to this thread's event loop, as the search window gets
//                    them.
//   FindIname        `find <tree> -iname '*.okw'`, its output thrown away.
// Counter: entries_per_second (entries / wall time of one search), printed
// again at the end with the ratio of the search's rate to find's. Not
// asserted: the run always succeeds.
//
// TAVORA_BENCH_DIR: parent of the temporary folder (default the system's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "dialogs/uFindFile.h"

namespace fs = std::filesystem;

namespace {

using tavora::bench::EnvLong;

long Entries() { return EnvLong("TAVORA_BENCH_ENTRIES", 100000); }

fs::path Tree() {
    return tavora::bench::BenchParentFolder() / ("tavora-bench-filesearch-" + std::to_string(::getpid()));
}

// 1000 leaf folders under 10 x 10 middle ones; the files spread over them,
// one in ten a hypertext (half of those with an upper-case extension).
long expectedHits = 0;

void MakeTree(const fs::path& root, long entries) {
    static const char* const extensions[] = {".txt", ".htm", ".gif", ".jpg", ".okw",
                                             ".css", ".js",  ".png", ".OKW", ".bak"};
    std::vector<fs::path> leaves;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c) {
                leaves.push_back(root / ("dir" + std::to_string(a)) / ("sub" + std::to_string(b)) /
                                 ("leaf" + std::to_string(c)));
                fs::create_directories(leaves.back());
            }
    const long files = entries - 1110;  // the folders count as entries too
    for (long n = 0; n < files; ++n) {
        const char* ext = extensions[n % 10];
        if (ext[1] == 'o' || ext[1] == 'O') ++expectedHits;
        std::ofstream(leaves[std::size_t(n) % leaves.size()] / ("file" + std::to_string(n) + ext));
    }
}

double searchRate = 0, threadRate = 0, findRate = 0;
long foundHits = 0;

void FileSearch(benchmark::State& state) {
    tavora::TFindFile finder;
    finder.Directory = Tree().string();
    finder.Filter = "*.okw";
    finder.Recurse = true;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        finder.Execute();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    foundHits = long(finder.Files.size());
    state.counters["hits"] = double(foundHits);
    if (seconds > 0) state.counters["entries_per_second"] = searchRate = double(Entries()) / seconds;
}
BENCHMARK(FileSearch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void FileSearchThread(benchmark::State& state) {
    tavora::TFindFile finder;
    finder.Directory = Tree().string();
    finder.Filter = "*.okw";
    finder.Recurse = true;
    tavora::TFindThread worker(finder);
    std::size_t delivered = 0;
    bool done = false;
    worker.OnHits = [&](const std::vector<std::string>& batch) { delivered += batch.size(); };
    worker.OnDone = [&] { done = true; };
    double seconds = 0;
    for (auto _ : state) {
        delivered = 0;
        done = false;
        const auto start = std::chrono::steady_clock::now();
        worker.Start();
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["hits"] = double(delivered);
    if (seconds > 0) state.counters["entries_per_second"] = threadRate = double(Entries()) / seconds;
}
BENCHMARK(FileSearchThread)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void FindIname(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = tavora::bench::RunPeer({"find", Tree().string(), "-iname", "*.okw"});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0) {
            state.SkipWithError("find failed or is missing");
            return;
        }
    }
    if (seconds > 0) state.counters["entries_per_second"] = findRate = double(Entries()) / seconds;
}
BENCHMARK(FindIname)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const fs::path tree = Tree();
    std::error_code ec;
    fs::remove_all(tree, ec);
    MakeTree(tree, Entries());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(tree, ec);
    std::printf("entries: %ld, hits expected %ld, found %ld\n", Entries(), expectedHits, foundHits);
    if (searchRate > 0) std::printf("file search: %.0f entries/s\n", searchRate);
    if (threadRate > 0) std::printf("file search on its thread: %.0f entries/s\n", threadRate);
    if (findRate > 0)
        std::printf("find -iname: %.0f entries/s\n", findRate);
    else
        std::printf("find -iname: not measured\n");
    if (searchRate > 0 && findRate > 0) std::printf("ratio: %.2f x find's rate\n", searchRate / findRate);
    if (threadRate > 0 && findRate > 0) std::printf("ratio on its thread: %.2f x find's rate\n", threadRate / findRate);
    return 0;
}
