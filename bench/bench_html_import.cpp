// Importing HTML pages against two other HTML readers on the same files.
//
// A corpus of generated pages (text, formatting, headings, lists, entities,
// comments, scripts; TAVORA_BENCH_HTML_MB, default 8 MB in all, in files of
// about 1 MB) is written once per run into a temporary folder. Then:
//   HtmlImport     TOKWtoHtml::ImportFiles of every file into a new hypertext
//                  (reading, charset rule, tokens, tagged text, pages).
//   XmllintPeer    `xmllint --html --noout` over the same files: libxml2's
//                  HTML parser, parse only.
//   PandocPeer     `pandoc -f html -t native` over the same files (Debian's
//                  pandoc: apt-get install pandoc; the benchmark installs
//                  nothing and skips a peer that is not on PATH).
// Each reports MB/s (bytes_per_second); at the end the ratios of the import's
// MB/s to each peer's are printed. Goals, not asserted: at least half of
// xmllint's speed and ten times pandoc's. Peers run as programs, so their
// figures include starting them (one start per file).
//
// Table-heavy single pages of 1, 4 and 20 MB (small tables of text cells,
// some spanning, one after another, as long generated reports are) are
// imported and read by xmllint in the same run:
//   HtmlImportTables/N and XmllintTables/N, N the page's size in MB.
// The import's time over xmllint's is printed per size; goal, not asserted:
// at most 1.5x at every size (the table repair must stay linear).
//
// Pages with a link in each table row, of 1, 2, 4 and 20 MB, in a folder
// that also holds 500 other files (most links name pages that are not there,
// one in fifty names one of the other files), are imported and read by
// xmllint in turns, each a whole process from its start to its exit: this
// program started with "--import-process <file>" imports the page into a
// new hypertext and ends (and, to show what starting costs, started with
// "--start-process" it ends at once). One unmeasured round, then TAVORA_BENCH_ROUNDS
// rounds (default 5, at least 5). The medians, the import's time over
// xmllint's with the lowest and highest ratio of a round, and the import's
// own clock inside its process are printed per size; goal, not asserted: at
// most 1.5x at every size, whatever the size of the folder (a link must not
// cost more when its folder holds more files). TAVORA_BENCH_HTML_LINKS=0
// leaves this part out; TAVORA_BENCH_HTML_LINK_MB (for example "1,2") names
// other sizes; TAVORA_BENCH_HTML_LINKS_ONLY=1 runs this part alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "platform/Environment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TCorpus {
    fs::path folder;
    std::vector<std::string> files;
    std::uintmax_t bytes = 0;

    TCorpus() {
        const char* mb = std::getenv("TAVORA_BENCH_HTML_MB");
        const int total = mb ? std::max(1, std::atoi(mb)) : 8;
        folder = fs::temp_directory_path() / ("tavora-bench-html-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (int f = 0; f < total; ++f) {
            std::string page = "<html><head><title>Page " + std::to_string(f) +
                               "</title><meta name=keywords content=\"bench, html\">"
                               "<script>var x = 1;</script></head><body bgcolor=#FFFFFF>\n";
            for (int i = 0; page.size() < 1024 * 1024; ++i) {
                page += "<h2 align=center>Section " + std::to_string(i) + "</h2>\n";
                page +=
                    "<p>Lorem ipsum <b>dolor</b> sit amet, <i>consectetur</i> adipiscing elit, "
                    "<font face=\"Verdana, Arial\" size=2 color=#336699>sed do eiusmod</font> tempor "
                    "incididunt ut labore &amp; dolore magna aliqua &nbsp;&nbsp; &lt;ut&gt; enim.</p>\n";
                page += "<ul><li>one <small>item</small></li><li>two <sub>2</sub></li></ul>\n";
                page += "<!-- a comment --><div align=right>Right <em>text</em> here.</div><br>\n";
            }
            page += "</body></html>\n";
            const fs::path file = folder / ("page" + std::to_string(f) + ".htm");
            std::ofstream(file, std::ios::binary) << page;
            files.push_back(file.string());
            bytes += page.size();
        }
    }
    ~TCorpus() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TCorpus& Corpus() {
    static TCorpus corpus;
    return corpus;
}

// One table-heavy page of about mb megabytes, written once per size.
struct TTablePage {
    fs::path file;
    std::uintmax_t bytes = 0;
    explicit TTablePage(int mb) {
        file = Corpus().folder / ("tables" + std::to_string(mb) + ".htm");
        std::string page = "<html><head><title>Report</title></head><body>\n";
        const std::size_t target = std::size_t(mb) * 1024 * 1024;
        for (int t = 0; page.size() < target; ++t) {
            page += "<h3>Table " + std::to_string(t) + "</h3>\n<table border=1 cellpadding=2 width=\"100%\">\n";
            page += "<tr><th colspan=2>Item</th><th>Count</th><th>Price</th><th>Note</th></tr>\n";
            for (int r = 0; r < 6; ++r) {
                page += "<tr><td>" + std::to_string(r) + "</td><td>Row &amp; item " + std::to_string(t) +
                        "</td><td align=right>" + std::to_string(r * 7 + t % 13) +
                        "</td><td align=right>12.50</td><td><b>ok</b> checked</td></tr>\n";
            }
            page += "</table>\n<p>Summary of table " + std::to_string(t) + ".</p>\n";
        }
        page += "</body></html>\n";
        std::ofstream(file, std::ios::binary) << page;
        bytes = page.size();
    }
};

TTablePage& TablePage(int mb) {
    static std::map<int, std::unique_ptr<TTablePage>> pages;
    auto& page = pages[mb];
    if (!page) page = std::make_unique<TTablePage>(mb);
    return *page;
}

std::map<int, double> TableImportSeconds, TableXmllintSeconds;  // per run, by size

std::map<std::string, double> Rates;  // MB/s by benchmark

using tavora::bench::OnPath;

int Run(const std::vector<std::string>& args) { return tavora::bench::RunPeer(args); }

void Record(benchmark::State& state, const std::string& name, double seconds) {
    const double total = static_cast<double>(Corpus().bytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    if (seconds > 0) Rates[name] = total / seconds / 1e6;
}

// Seconds spent importing `files` into a fresh hypertext, over the
// benchmark's iterations; making and freeing the hypertext is not timed.
double TimeImports(benchmark::State& state, const std::vector<std::string>& files) {
    tavora::Environment env;
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    env.tempRoot = fs::temp_directory_path().string() + "/";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<tavora::TOKWset>(&env);
        tavora::TOKWtoHtml html;
        html.SetLinkedOKWset(set.get());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(html.ImportFiles(files, false));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        html.SetLinkedOKWset(nullptr);
        set.reset();
        state.ResumeTiming();
    }
    return seconds;
}

void HtmlImport(benchmark::State& state) { Record(state, "HtmlImport", TimeImports(state, Corpus().files)); }

void Peer(benchmark::State& state, const std::string& name, const std::vector<std::string>& command) {
    if (!OnPath(command[0])) {
        state.SkipWithError((command[0] + " is not installed: peer skipped").c_str());
        for (auto _ : state) {
        }
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& file : Corpus().files) {
            std::vector<std::string> args = command;
            args.push_back(file);
            benchmark::DoNotOptimize(Run(args));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, name, seconds);
}

void HtmlImportTables(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    TTablePage& page = TablePage(mb);
    const double seconds = TimeImports(state, {page.file.string()});
    state.SetBytesProcessed(static_cast<std::int64_t>(page.bytes * state.iterations()));
    TableImportSeconds[mb] = seconds / static_cast<double>(state.iterations());
}

void XmllintTables(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    TTablePage& page = TablePage(mb);
    if (!OnPath("xmllint")) {
        state.SkipWithError("xmllint is not installed: peer skipped");
        for (auto _ : state) {
        }
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Run({"xmllint", "--html", "--noout", page.file.string()}));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(page.bytes * state.iterations()));
    TableXmllintSeconds[mb] = seconds / static_cast<double>(state.iterations());
}

void XmllintPeer(benchmark::State& state) { Peer(state, "XmllintPeer", {"xmllint", "--html", "--noout"}); }
void PandocPeer(benchmark::State& state) {
    Peer(state, "PandocPeer", {"pandoc", "-f", "html", "-t", "native", "-o", "/dev/null"});
}

BENCHMARK(HtmlImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(XmllintPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PandocPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(HtmlImportTables)->Arg(1)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(XmllintTables)->Arg(1)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pages with a link per table row, in a folder of their own with the
// other files beside them.
struct TLinkPages {
    fs::path folder;
    std::map<int, fs::path> pages;
    std::map<int, std::uintmax_t> bytes;

    explicit TLinkPages(const std::vector<int>& sizes) {
        folder = Corpus().folder / "linked";
        fs::create_directories(folder);
        for (int k = 0; k < 500; ++k)
            std::ofstream(folder / ("other" + std::to_string(k) + ".htm"), std::ios::binary) << "<p>other</p>";
        for (int mb : sizes) {
            std::string page = "<html><head><title>Index</title></head><body>\n<table border=1>\n";
            const std::size_t target = std::size_t(mb) * 1024 * 1024;
            for (int r = 0; page.size() < target; ++r) {
                const std::string name =
                    r % 50 == 0 ? "other" + std::to_string(r / 50 % 500) : "item" + std::to_string(r);
                page += "<tr><td><a href=\"" + name + ".htm\">Item " + std::to_string(r) + "</a></td><td>" +
                        std::to_string(r % 97) + "</td><td>12.50</td></tr>\n";
            }
            page += "</table>\n</body></html>\n";
            const fs::path file = folder / ("links" + std::to_string(mb) + ".htm");
            std::ofstream(file, std::ios::binary) << page;
            pages[mb] = file;
            bytes[mb] = page.size();
        }
    }
};

// The import's own process: one page imported into a new hypertext; prints
// the seconds the import took by its own clock. The hypertext is left to the
// process's end, as the program goes on after a user's import.
int ImportProcess(const std::string& file) {
    tavora::Environment& env = *new tavora::Environment;
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    env.tempRoot = fs::temp_directory_path().string() + "/";
    auto& set = *new tavora::TOKWset(&env);
    auto& html = *new tavora::TOKWtoHtml;
    html.SetLinkedOKWset(&set);
    const auto t0 = std::chrono::steady_clock::now();
    const std::int32_t first = html.ImportFiles({file}, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d %.6f\n", int(first), seconds);
    return first >= 0 ? 0 : 1;
}

void CompareLinkedTables() {
    const char* wanted = std::getenv("TAVORA_BENCH_HTML_LINKS");
    if (wanted && std::string(wanted) == "0") return;
    // TAVORA_BENCH_HTML_LINK_MB="1,4" measures other sizes.
    std::vector<int> sizes;
    if (const char* list = std::getenv("TAVORA_BENCH_HTML_LINK_MB")) {
        for (const char* p = list; *p;) {
            char* end = nullptr;
            const long mb = std::strtol(p, &end, 10);
            if (end == p) break;
            if (mb > 0 && mb <= 1024) sizes.push_back(int(mb));
            p = *end == ',' ? end + 1 : end;
        }
    }
    if (sizes.empty()) sizes = {1, 2, 4, 20};
    TLinkPages linked(sizes);
    const bool peer = OnPath("xmllint");
    const long rounds = tavora::bench::EnvLong("TAVORA_BENCH_ROUNDS", 5, 5);
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const std::string out = (Corpus().folder / "import.out").string();
    std::map<int, std::vector<double>> own, lint, inside;
    std::vector<double> started;  // this program started and ended doing nothing
    const auto timed = [](const std::vector<std::string>& args, const std::string& output, int& rc) {
        const auto t0 = std::chrono::steady_clock::now();
        rc = tavora::bench::RunPeer(args, output);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::printf("link per table row: %ld rounds, load average %s before\n", rounds,
                tavora::bench::LoadAverage().c_str());
    for (long round = 0; round <= rounds; ++round) {
        for (int mb : sizes) {
            const std::string file = linked.pages[mb].string();
            int rc = 0;
            const double a = timed({self, "--import-process", file}, out, rc);
            if (rc != 0) {
                std::printf("link per table row %d MB: the import failed\n", mb);
                return;
            }
            double within = 0;
            int first = 0;
            std::ifstream(out) >> first >> within;
            const double b = peer ? timed({"xmllint", "--html", "--noout", file}, {}, rc) : 0;
            const double s = timed({self, "--start-process"}, {}, rc);
            if (round == 0) continue;  // brings the files and the programs into memory
            started.push_back(s);
            own[mb].push_back(a);
            lint[mb].push_back(b);
            inside[mb].push_back(within);
        }
    }
    for (int mb : sizes) {
        const double a = tavora::bench::Median(own[mb]), b = tavora::bench::Median(lint[mb]);
        if (peer && b > 0) {
            double low = 0, high = 0;
            for (std::size_t i = 0; i < own[mb].size(); ++i) {
                const double q = own[mb][i] / lint[mb][i];
                low = i == 0 ? q : std::min(low, q);
                high = i == 0 ? q : std::max(high, q);
            }
            std::printf(
                "link per table row %d MB (%ju bytes, 500 other files), whole processes: import %.3f s (%.3f s of it "
                "importing), xmllint %.3f s, %.2fx xmllint's time (rounds %.2f-%.2f; goal <= 1.5x; medians of %ld "
                "rounds)\n",
                mb, linked.bytes[mb], a, tavora::bench::Median(inside[mb]), b, a / b, low, high, rounds);
        } else {
            std::printf("link per table row %d MB: import %.3f s, xmllint not measured\n", mb, a);
        }
    }
    std::printf("this program started and ended doing nothing: %.3f s (median), load average %s after\n",
                tavora::bench::Median(started), tavora::bench::LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--start-process") std::_Exit(0);
    if (argc == 3 && std::string(argv[1]) == "--import-process") {
        const int code = ImportProcess(argv[2]);
        std::fflush(stdout);
        std::_Exit(code);
    }
    if (const char* only = std::getenv("TAVORA_BENCH_HTML_LINKS_ONLY"); only && std::string(only) == "1") {
        CompareLinkedTables();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto rate = [](const char* name) {
        const auto it = Rates.find(name);
        return it == Rates.end() ? 0.0 : it->second;
    };
    const double own = rate("HtmlImport");
    std::printf("HTML import: %.1f MB/s\n", own);
    for (const auto& [peer, goal] : {std::pair<const char*, double>{"XmllintPeer", 0.5}, {"PandocPeer", 10.0}}) {
        if (rate(peer) > 0 && own > 0)
            std::printf("ratio to %s: %.2fx (goal >= %.1fx)\n", peer, own / rate(peer), goal);
        else
            std::printf("ratio to %s: not measured\n", peer);
    }
    for (const auto& [mb, own] : TableImportSeconds) {
        const auto peer = TableXmllintSeconds.find(mb);
        if (peer != TableXmllintSeconds.end() && peer->second > 0)
            std::printf("table-heavy %d MB: import %.3f s, xmllint %.3f s, %.2fx xmllint's time (goal <= 1.5x)\n", mb,
                        own, peer->second, own / peer->second);
        else
            std::printf("table-heavy %d MB: import %.3f s, xmllint not measured\n", mb, own);
    }
    CompareLinkedTables();
    return 0;
}
