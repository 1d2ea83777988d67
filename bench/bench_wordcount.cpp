// Counting the words of a whole hypertext, against wc -w over the same text.
//
//   HypertextWordCount  every page of a generated hypertext of
//                       TAVORA_BENCH_PAGES pages (default 5000, about 300
//                       words each) counted as the word-count window counts
//                       the hypertext: tags dropped, entities decoded, then
//                       the words, paragraphs and characters.
//   WcWords             `wc -w` over a file holding the same pages' plain
//                       text, its output thrown away.
// Counter: words_per_second (words / wall time of one count), printed again
// at the end with the ratio of the count's rate to wc's and both word totals
// (the text is letters and blanks only, so both count the same words). Not
// asserted: the run always succeeds.
//
// TAVORA_BENCH_DIR: parent of the temporary folder (default the system's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "bench/BenchText.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

using tavora::bench::EnvLong;

long Pages() { return EnvLong("TAVORA_BENCH_PAGES", 5000); }

fs::path TextFile() {
    return tavora::bench::BenchParentFolder() / ("tavora-bench-wordcount-" + std::to_string(::getpid()) + ".txt");
}

tavora::TOKWset* hypertext = nullptr;
long countedWords = 0, wcWords = -1;
double countRate = 0, wcRate = 0;

// Pages of three paragraphs, bold and a link in between, as pages are.
void MakeHypertext(tavora::TOKWset& set, long pages) {
    std::ofstream plain(TextFile(), std::ios::binary);
    for (long n = 0; n < pages; ++n) {
        const std::string a = tavora::bench::MakeText(700 + std::size_t(n % 7) * 10);
        const std::string b = tavora::bench::MakeText(600);
        const std::string c = tavora::bench::MakeText(500 + std::size_t(n % 3) * 20);
        const std::string tagged = "<Z S0 >" + a + "\r\n<Z S0 ><B>" + b + "</B>\r\n<Z S0 >" + c;
        auto page = std::make_unique<tavora::TOKWtesto>();
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->SetName("Page " + std::to_string(n));
        page->SetMainBlock(std::make_unique<tavora::TMemoryStream>(tagged + std::string(1, '\0')));
        page->Register(-1);
        tavora::TOKWtesto* registered = page.release();
        plain << registered->GetPlainText(tavora::TOKWtesto::PlainKeepCase);
    }
}

void HypertextWordCount(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long words = 0;
        int lines = 0, characters = 0;
        for (std::int32_t i = 0; i < hypertext->Count(tavora::testoHtml); ++i)
            if (auto* page = dynamic_cast<tavora::TOKWtesto*>(hypertext->GetObjectAt(tavora::testoHtml, i)))
                words += page->CountWords(0, lines, characters);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        countedWords = words;
    }
    if (seconds > 0) state.counters["words_per_second"] = countRate = double(countedWords) / seconds;
}
BENCHMARK(HypertextWordCount)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// `wc -w` run once more with its output kept: the number it prints.
long WcTotal() {
    const std::string input = TextFile().string();
    const fs::path out = input + ".wc";
    std::vector<char*> argv{const_cast<char*>("wc"), const_cast<char*>("-w"), const_cast<char*>(input.c_str()),
                            nullptr};
    const std::string outName = out.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    long words = -1;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream(out) >> words;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::error_code ec;
    fs::remove(out, ec);
    return words;
}

void WcWords(benchmark::State& state) {
    if (!tavora::bench::OnPath("wc")) {
        state.SkipWithError("wc is missing");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = tavora::bench::RunPeer({"wc", "-w", TextFile().string()});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0) {
            state.SkipWithError("wc failed");
            return;
        }
    }
    // The total wc finds, read once outside the timing.
    wcWords = WcTotal();
    if (seconds > 0 && wcWords > 0) state.counters["words_per_second"] = wcRate = double(wcWords) / seconds;
}
BENCHMARK(WcWords)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    std::printf("pages: %ld, words counted %ld, by wc %ld\n", Pages(), countedWords, wcWords);
    if (countRate > 0) std::printf("hypertext word count: %.0f words/s\n", countRate);
    if (wcRate > 0)
        std::printf("wc -w: %.0f words/s\n", wcRate);
    else
        std::printf("wc -w: not measured\n");
    if (countRate > 0 && wcRate > 0) std::printf("ratio: %.2f x wc's rate\n", countRate / wcRate);
    return 0;
}
