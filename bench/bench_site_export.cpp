// Exporting a large hypertext as a web site, against a static site generator
// building a site of the same size. Both sides are whole processes writing to
// the disk, timed from start to exit:
//
//   SiteExportEmpty  a process opens a saved hypertext of TAVORA_BENCH_PAGES
//                    pages (default 5000: a title, three paragraphs and a
//                    link to the next page each) and exports it with the
//                    options stored in it into an empty folder, as the
//                    user's export does: every page file with its style
//                    sheet, search page and script file.
//   SiteExportOver   the same document, saved again with 5 pages changed,
//                    exported over the site it wrote before.
// In each case the peer, `hugo`, builds a generated Markdown site of the same
// pages and text (into an empty folder, or over its earlier output with 5
// pages changed): ugly URLs (one .html file per page), taxonomy, RSS,
// sitemap, robots and 404 pages off, a one-line single-page layout.
// Both documents are saved before any clock starts, as hugo's content folder
// is written before its runs. A process ends as its export has ended: the
// program goes on after a user's export, so the freeing of the document on
// the way out is not measured. Each case runs TAVORA_BENCH_RUNS rounds
// (default and least 5); a round runs the
// export and hugo once each, in turns, the one that goes first alternating,
// so that both sides meet the machine in the same states. Before each run of
// an "over" case the site of the first state is made again, not timed.
// Every timed run starts with the disk idle (sync), so that none pays for
// what was written before it.
// Counters: pages_per_second (pages / the export's median wall time),
// hugo_ms (hugo's median) and export_per_hugo. The end prints each case's
// medians and the export's time as a fraction of hugo's (goal: at most
// 0.3 x in both cases; not asserted).
//
// The peer is not a build dependency. Install it before running:
//   apt-get install -y hugo        (Debian 12: hugo 0.111)
// Without it the peer is not measured (a note says so) and the run still
// succeeds. TAVORA_BENCH_DIR: parent of the temporary folder (default the
// system's).
//
// "bench_site_export make <folder>" only saves the documents there (site.okw,
// and its two states first.okw and changed.okw), and "bench_site_export
// --export-process <document> <folder>" is one export, for a look at one side
// with strace or perf.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchPeer.h"
#include "bench/BenchText.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uDataFolders.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using tavora::bench::EnvLong;

long Pages() { return EnvLong("TAVORA_BENCH_PAGES", 5000); }
// Rounds of each case (at least five); the medians are reported.
long Runs() { return EnvLong("TAVORA_BENCH_RUNS", 5, 5); }
constexpr long ChangedPages = 5;

fs::path WorkFolder() {
    return tavora::bench::BenchParentFolder() / ("tavora-bench-site-" + std::to_string(::getpid()));
}

// The same words on every side: a title and three paragraphs per page, and a
// link to the next page.
std::string Paragraph(long page, int n) {
    return tavora::bench::MakeText(400 + static_cast<std::size_t>((page * 3 + n) % 200));
}

// The program, found on PATH; empty when missing.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        const std::size_t to = dirs.find(':', from);
        const std::string dir = dirs.substr(from, to == std::string::npos ? std::string::npos : to - from);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return {};
}

int Run(const std::vector<std::string>& args) { return tavora::bench::RunPeer(args); }

// The wall time of a whole process, start to exit; negative when it failed.
// The disk is idle when the clock starts: what the steps before wrote (the
// documents, a site removed) is written out first, so that no run pays for
// another's writing, on either side.
double TimedRun(const std::vector<std::string>& args) {
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const int rc = Run(args);
    const auto end = std::chrono::steady_clock::now();
    return rc == 0 ? std::chrono::duration<double>(end - start).count() : -1.0;
}

// This program itself, for the export's own process.
std::string Self() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

// The Markdown of one page; `changed` pages get other words.
void WriteHugoPage(const fs::path& root, long p, long pages, bool changed) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06ld.md", p);
    std::ofstream out(root / "content" / name);
    out << "---\ntitle: \"Page " << (p + 1) << "\"\n---\n\n";
    if (changed) out << "Changed.\n\n";
    for (int n = 0; n < 3; ++n) out << Paragraph(p, n) << "\n\n";
    std::snprintf(name, sizeof name, "p%06ld.html", (p + 1) % pages);
    out << "[The next page](/" << name << ")\n";
}

void WriteHugoSite(const fs::path& root, long pages) {
    fs::create_directories(root / "content");
    fs::create_directories(root / "layouts" / "_default");
    std::ofstream(root / "config.toml") << "baseURL = \"http://localhost/\"\n"
                                           "title = \"Bench\"\n"
                                           "uglyURLs = true\n"
                                           "disableKinds = [\"taxonomy\", \"term\", \"RSS\", \"sitemap\", "
                                           "\"robotsTXT\", \"404\"]\n";
    std::ofstream(root / "layouts" / "_default" / "single.html")
        << "<html><head><title>{{ .Title }}</title></head><body>{{ .Content }}</body></html>\n";
    std::ofstream(root / "layouts" / "index.html") << "<html><body>index</body></html>\n";
    for (long p = 0; p < pages; ++p) WriteHugoPage(root, p, pages, false);
}

// Wall times of the four cases (0 when not measured).
double exportEmpty = 0, exportOver = 0, hugoEmpty = 0, hugoOver = 0;

// Answers every box without waiting: OK, or No to questions.
class QuietResponder : public tavora::IMessageResponder {
public:
    int Answer(const tavora::MessageRequest& request) override { return tavora::DefaultAnswer(request.kind); }
};
QuietResponder responder;

// A page made the way the document's factories make objects, placed after
// the last one as a document file's reader places them.
tavora::TOKWtesto* AddPage(tavora::TOKWset& set, const std::string& title) {
    auto* page = new tavora::TOKWtesto;
    page->SetKind(tavora::testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->SetName(title);
    page->Register(set.Count(tavora::testoHtml));
    return page;
}

// Saves the hypertext of `pages` pages (the first `changed` with other words)
// as `file`, with the site's export options in it; false when it failed.
bool MakeDocument(const std::string& file, long pages, long changed) {
    tavora::TOKWset set;
    set.NewDocument();
    set.SetExpPrefix("bench");
    set.SetSiteOption("expDomain", "www.example.org");
    std::vector<tavora::TOKWtesto*> list;
    for (long p = 0; p < pages; ++p) list.push_back(AddPage(set, "Page " + std::to_string(p + 1)));
    char ref[16];
    for (long p = 0; p < pages; ++p) {
        std::string text = "<Z S0 >Page " + std::to_string(p + 1);
        if (p < changed) text += "<Z S0 >Changed.";
        for (int n = 0; n < 3; ++n) text += "<Z S0 >" + Paragraph(p, n);
        std::snprintf(ref, sizeof ref, "<$%02X%06X>", 0, static_cast<unsigned>(list[(p + 1) % pages]->Index()));
        text += std::string("<Z S0 >") + ref + "The next page<%>";
        list[p]->SetMainBlock(std::make_unique<tavora::TMemoryStream>(text + std::string(1, '\0')));
    }
    return set.SaveToFile(file, 2, tavora::TSaveMode::Template);
}

// The export's own process: opens the saved hypertext `file` and exports
// every page into `folder` with the options stored in it. 0 on success.
int ExportProcess(const std::string& file, const std::string& folder) {
    tavora::SetMessageResponder(&responder);
    // Left to the process's end (see main).
    tavora::TOKWset& set = *new tavora::TOKWset;
    set.LockOnLoad = false;
    if (!set.LoadFromFile(file)) return 2;
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < set.Count(tavora::testoHtml); ++i) indices.push_back(i);
    auto& html = *new tavora::TOKWtoHtml;
    html.SetLinkedOKWset(&set);
    html.LoadExportOptions(set, tavora::TOptionsPlace::Current);
    html.SetExportPath(folder + "/");
    try {
        html.ExportPages(indices);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// The user's document, and the two states of it that the runs start from:
// as first saved, and saved again with 5 pages changed. The pages carry the
// document's file name, so each run opens the same file, put in place before
// its clock starts.
fs::path Document(const fs::path& folder) { return folder / "site.okw"; }
fs::path SavedState(const fs::path& folder, bool changed) { return folder / (changed ? "changed.okw" : "first.okw"); }

bool MakeDocuments(const fs::path& folder) {
    fs::create_directories(folder);
    return MakeDocument(SavedState(folder, false).string(), Pages(), 0) &&
           MakeDocument(SavedState(folder, true).string(), Pages(), ChangedPages) &&
           fs::copy_file(SavedState(folder, false), Document(folder), fs::copy_options::overwrite_existing);
}

// The two saved states, made once; false when they cannot be.
bool HaveDocuments() {
    static const bool made = MakeDocuments(WorkFolder());
    return made;
}

// Puts the document in the state a run starts from; false when it failed.
bool PutDocument(bool changed) {
    std::error_code ec;
    fs::copy_file(SavedState(WorkFolder(), changed), Document(WorkFolder()), fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// One export of the document as it is now, timed; negative when it failed.
double TimedExport(bool changed, const fs::path& root) {
    if (!PutDocument(changed)) return -1;
    return TimedRun({Self(), "--export-process", Document(WorkFolder()).string(), root.string()});
}

std::size_t CountPages(const fs::path& root) {
    std::size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".html" || entry.path().extension() == ".htm") ++written;
    return written;
}

// Keeps the median of a case's runs in `kept`; a failed run fails the case.
bool Report(benchmark::State& state, const std::vector<double>& seconds, double& kept) {
    if (seconds.empty() || std::any_of(seconds.begin(), seconds.end(), [](double s) { return s < 0; })) {
        state.SkipWithError("the process failed");
        return false;
    }
    kept = tavora::bench::Median(seconds);
    return true;
}

bool DocumentsMissing(benchmark::State& state) {
    if (HaveDocuments()) return false;
    state.SkipWithError("the hypertext could not be saved");
    for (auto _ : state) {
    }
    return true;
}

std::vector<std::string> HugoArgs(const std::string& hugo, const fs::path& root) {
    return {hugo, "--quiet", "--source", root.string(), "--destination", (root / "public").string()};
}

// One case, export and hugo in turns: each round runs both once, the one
// that goes first alternating, so that both meet the machine in the same
// state (a busy neighbour, a warm cache) as often. `prepare` makes the state
// a side's timed run starts from (not timed; false when it failed); `run`
// is the timed run. The benchmark's time is the export's; hugo's median and
// the ratio are counters, and the end prints both.
struct TSide {
    TSide(std::function<bool()> prepareRun, std::function<double()> timedRun)
        : prepare(std::move(prepareRun)), run(std::move(timedRun)) {}
    std::function<bool()> prepare;
    std::function<double()> run;
    std::vector<double> seconds;
    void Round() {
        if (!prepare()) {
            seconds.push_back(-1);
            return;
        }
        seconds.push_back(run());
    }
};

void Interleaved(benchmark::State& state, TSide& ours, TSide* hugo, const fs::path& site, double& exportKept,
                 double& hugoKept) {
    long round = 0;
    for (auto _ : state) {
        if (hugo && round % 2 == 1) hugo->Round();
        ours.Round();
        if (hugo && round % 2 == 0) hugo->Round();
        ++round;
        state.SetIterationTime(std::max(ours.seconds.back(), 0.0));
    }
    if (!Report(state, ours.seconds, exportKept)) return;
    state.counters["pages"] = static_cast<double>(CountPages(site));
    state.counters["pages_per_second"] = static_cast<double>(Pages()) / exportKept;
    if (!hugo) return;
    if (!Report(state, hugo->seconds, hugoKept)) return;
    state.counters["hugo_ms"] = hugoKept * 1000;
    state.counters["export_per_hugo"] = exportKept / hugoKept;
}

// The hugo side of a case, or nullptr (with a note) when it is not installed.
std::string Hugo() {
    static const std::string hugo = [] {
        std::string found = FindProgram("hugo");
        if (found.empty()) std::printf("hugo is not installed (apt-get install -y hugo): peer not measured\n");
        return found;
    }();
    return hugo;
}

void SiteExportEmpty(benchmark::State& state) {
    if (DocumentsMissing(state)) return;
    const fs::path root = WorkFolder() / "export";
    const fs::path hugoRoot = WorkFolder() / "hugo";
    const std::string hugo = Hugo();
    if (!hugo.empty()) {
        fs::remove_all(hugoRoot);
        WriteHugoSite(hugoRoot, Pages());
    }
    TSide ours{[&] {
                   fs::remove_all(root);
                   return true;
               },
               [&] { return TimedExport(false, root); }};
    TSide peer{[&] {
                   fs::remove_all(hugoRoot / "public");
                   return true;
               },
               [&] { return TimedRun(HugoArgs(hugo, hugoRoot)); }};
    Interleaved(state, ours, hugo.empty() ? nullptr : &peer, root, exportEmpty, hugoEmpty);
}
BENCHMARK(SiteExportEmpty)->Iterations(Runs())->UseManualTime()->Unit(benchmark::kMillisecond);

void SiteExportOver(benchmark::State& state) {
    if (DocumentsMissing(state)) return;
    const fs::path root = WorkFolder() / "export";
    const fs::path hugoRoot = WorkFolder() / "hugo";
    const std::string hugo = Hugo();
    if (!hugo.empty() && !fs::exists(hugoRoot / "content")) WriteHugoSite(hugoRoot, Pages());
    // The site as the first state wrote it (not timed), then the changed
    // document over it; for hugo the same with its changed pages.
    TSide ours{[&] { return TimedExport(false, root) >= 0; }, [&] { return TimedExport(true, root); }};
    TSide peer{[&] {
                   for (long p = 0; p < ChangedPages; ++p) WriteHugoPage(hugoRoot, p, Pages(), false);
                   return TimedRun(HugoArgs(hugo, hugoRoot)) >= 0;
               },
               [&] {
                   for (long p = 0; p < ChangedPages; ++p) WriteHugoPage(hugoRoot, p, Pages(), true);
                   return TimedRun(HugoArgs(hugo, hugoRoot));
               }};
    Interleaved(state, ours, hugo.empty() ? nullptr : &peer, root, exportOver, hugoOver);
    fs::remove_all(root);
    fs::remove_all(hugoRoot);
}
BENCHMARK(SiteExportOver)->Iterations(Runs())->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--export-process") {
        // Measured is the export, not the freeing of the document after it.
        const int rc = ExportProcess(argv[2], argv[3]);
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    tavora::SetMessageResponder(&responder);
    if (argc == 3 && std::string(argv[1]) == "make") {
        // The two documents alone, for a look at one side with strace or perf.
        return MakeDocuments(argv[2]) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(WorkFolder(), ec);
    const auto line = [](const char* what, double exportSeconds, double hugoSeconds) {
        std::printf("%s: export %.2f s, hugo ", what, exportSeconds);
        if (hugoSeconds > 0)
            std::printf("%.2f s, export / hugo %.2f (goal 0.3)\n", hugoSeconds, exportSeconds / hugoSeconds);
        else
            std::printf("not measured\n");
    };
    std::printf("%ld pages, whole processes, median of %ld rounds (export and hugo in turns)\n", Pages(), Runs());
    if (exportEmpty > 0) line("into an empty folder", exportEmpty, hugoEmpty);
    if (exportOver > 0) line("over the site, 5 pages changed", exportOver, hugoOver);
    return 0;
}
