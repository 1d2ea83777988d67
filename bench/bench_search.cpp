// The hypertext search, against grep -c -i over the same plain texts.
//
//   HypertextSearch  every page of a generated hypertext of TAVORA_BENCH_PAGES
//                    pages (default 5000, about 1800 characters each) walked
//                    as F4 walks it, from the first page to the end: each
//                    page's plain text (tags dropped, entities decoded) tested
//                    for the word ignoring case; the pages that hold it are
//                    counted.
//   GrepCount        `grep -c -i` for the same word over a file holding the
//                    same pages' plain text, one page per line, its output
//                    thrown away.
// Counter: pages_per_second, printed again at the end with the ratio of the
// search's rate to grep's and both page totals (they must be equal). Not
// asserted: the run always succeeds.
//
// TAVORA_BENCH_DIR: parent of the temporary folder (default the system's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "bench/BenchText.h"
#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

using tavora::bench::EnvLong;

// Every seventh page holds the word, in mixed case, in its last paragraph.
constexpr const char* Word = "quetzal";

long Pages() { return EnvLong("TAVORA_BENCH_PAGES", 5000); }

fs::path TextFile() {
    return tavora::bench::BenchParentFolder() / ("tavora-bench-search-" + std::to_string(::getpid()) + ".txt");
}

tavora::TOKWset* hypertext = nullptr;
long searchPages = 0, grepPages = -1;
double searchRate = 0, grepRate = 0;

void MakeHypertext(tavora::TOKWset& set, long pages) {
    std::ofstream plain(TextFile(), std::ios::binary);
    for (long n = 0; n < pages; ++n) {
        const std::string a = tavora::bench::MakeText(700 + std::size_t(n % 7) * 10);
        const std::string b = tavora::bench::MakeText(600);
        std::string c = tavora::bench::MakeText(500 + std::size_t(n % 3) * 20);
        if (n % 7 == 3) c += " QuetZal";
        const std::string tagged = "<Z S0 >" + a + "\r\n<Z S0 ><B>" + b + "</B>\r\n<Z S0 >" + c;
        auto page = std::make_unique<tavora::TOKWtesto>();
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->SetName("Page " + std::to_string(n));
        page->SetMainBlock(std::make_unique<tavora::TMemoryStream>(tagged + std::string(1, '\0')));
        page->Register(-1);
        tavora::TOKWtesto* registered = page.release();
        std::string text = registered->GetPlainText(tavora::TOKWtesto::PlainKeepCase);
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        plain << text << '\n';
    }
}

void HypertextSearch(benchmark::State& state) {
    double seconds = 0;
    const tavora::TSearchTerms terms(Word);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long found = 0;
        std::string term;
        for (std::int32_t page = tavora::NextPageMeeting(*hypertext, -1, terms, 0, term); page >= 0;
             page = tavora::NextPageMeeting(*hypertext, page, terms, 0, term))
            ++found;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        searchPages = found;
    }
    if (seconds > 0) state.counters["pages_per_second"] = searchRate = double(Pages()) / seconds;
}
BENCHMARK(HypertextSearch)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// `grep -c -i` run once more with its output kept: the number it prints.
long GrepTotal() {
    const std::string input = TextFile().string();
    const fs::path out = input + ".count";
    std::vector<char*> argv{const_cast<char*>("grep"), const_cast<char*>("-c"),          const_cast<char*>("-i"),
                            const_cast<char*>(Word),   const_cast<char*>(input.c_str()), nullptr};
    const std::string outName = out.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    long count = -1;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream(out) >> count;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::error_code ec;
    fs::remove(out, ec);
    return count;
}

void GrepCount(benchmark::State& state) {
    if (!tavora::bench::OnPath("grep")) {
        state.SkipWithError("grep is missing");
        return;
    }
    double seconds = 0;
    const fs::path countFile = TextFile().string() + ".timed";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Its count goes to a file: on /dev/null grep stops at the first match.
        const int rc = tavora::bench::RunPeer({"grep", "-c", "-i", Word, TextFile().string()}, countFile.string());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0 && rc != 1) {
            state.SkipWithError("grep failed");
            return;
        }
    }
    std::error_code ec;
    fs::remove(countFile, ec);
    grepPages = GrepTotal();
    if (seconds > 0) state.counters["pages_per_second"] = grepRate = double(Pages()) / seconds;
}
BENCHMARK(GrepCount)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tavora::TOKWset set;
    set.NewDocument();
    hypertext = &set;
    MakeHypertext(set, Pages());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(TextFile(), ec);
    std::printf("pages: %ld, holding the word: %ld by the search, %ld by grep\n", Pages(), searchPages, grepPages);
    if (searchRate > 0) std::printf("hypertext search: %.0f pages/s\n", searchRate);
    if (grepRate > 0)
        std::printf("grep -c -i: %.0f pages/s\n", grepRate);
    else
        std::printf("grep -c -i: not measured\n");
    if (searchRate > 0 && grepRate > 0) std::printf("ratio: %.2f x grep's rate\n", searchRate / grepRate);
    return 0;
}
