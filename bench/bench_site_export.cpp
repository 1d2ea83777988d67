// Exporting a large hypertext as a web site, against a static site generator
// building a site of the same size.
//
//   SiteExport  the HTML converter exports a generated hypertext of
//               TAVORA_BENCH_PAGES pages (default 10000): a title, three
//               paragraphs and a link to the next page each; every page file
//               with its style sheet, search page and script file.
//   HugoBuild   `hugo` builds a generated Markdown site of the same pages and
//               text: ugly URLs (one .html file per page), taxonomy, RSS,
//               sitemap, robots and 404 pages off, a one-line single-page
//               layout.
// Counter: pages_per_second (pages / wall time of one build or export),
// printed again at the end with the ratio of the two rates (goal: the export
// at least 5 x hugo's rate; not asserted).
//
// The peer is not a build dependency. Install it before running:
//   apt-get install -y hugo        (Debian 12: hugo 0.111)
// Without it the peer's benchmark is skipped with a note and the run still
// succeeds. TAVORA_BENCH_DIR: parent of the temporary folder (default the
// system's).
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
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "bench/BenchText.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uDataFolders.h"
#include "platform/Environment.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using tavora::bench::EnvLong;

long Pages() { return EnvLong("TAVORA_BENCH_PAGES", 10000); }

fs::path WorkFolder() {
    return tavora::bench::BenchParentFolder() / ("tavora-bench-site-" + std::to_string(::getpid()));
}

// The same words on every side: a title and three paragraphs per page, and a
// link to the next page.
std::string Paragraph(long page, int n) { return tavora::bench::MakeText(400 + static_cast<std::size_t>((page * 3 + n) % 200)); }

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
    char name[32];
    for (long p = 0; p < pages; ++p) {
        std::snprintf(name, sizeof name, "p%06ld.md", p);
        std::ofstream out(root / "content" / name);
        out << "---\ntitle: \"Page " << (p + 1) << "\"\n---\n\n";
        for (int n = 0; n < 3; ++n) out << Paragraph(p, n) << "\n\n";
        std::snprintf(name, sizeof name, "p%06ld.html", (p + 1) % pages);
        out << "[The next page](/" << name << ")\n";
    }
}

double hugoRate = 0;
double exportRate = 0;

// A page made the way the document's factories make objects.
tavora::TOKWtesto* AddPage(tavora::TOKWset& set, const std::string& title) {
    auto* page = new tavora::TOKWtesto;
    page->SetKind(tavora::testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->SetName(title);
    page->Register(-1);
    return page;
}

void SiteExport(benchmark::State& state) {
    const long pages = Pages();
    tavora::Environment env;
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    tavora::TOKWset set(&env);
    set.NewDocument();
    set.SetExpPrefix("bench");
    std::vector<tavora::TOKWtesto*> list;
    for (long p = 0; p < pages; ++p) list.push_back(AddPage(set, "Page " + std::to_string(p + 1)));
    char ref[16];
    for (long p = 0; p < pages; ++p) {
        std::string text = "<Z S0 >Page " + std::to_string(p + 1);
        for (int n = 0; n < 3; ++n) text += "<Z S0 >" + Paragraph(p, n);
        std::snprintf(ref, sizeof ref, "<$%02X%06X>", 0, static_cast<unsigned>(list[(p + 1) % pages]->Index()));
        text += std::string("<Z S0 >") + ref + "The next page<%>";
        list[p]->SetMainBlock(std::make_unique<tavora::TMemoryStream>(text + std::string(1, '\0')));
    }
    std::vector<std::int32_t> indices;
    for (auto* page : list) indices.push_back(page->Index());
    tavora::TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    const fs::path root = WorkFolder() / "export";
    double seconds = 0;
    for (auto _ : state) {
        fs::remove_all(root);
        html.SetExportPath(root.string());
        const auto start = std::chrono::steady_clock::now();
        html.ExportPages(indices);
        const auto end = std::chrono::steady_clock::now();
        seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
    }
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().extension() == ".html" || entry.path().extension() == ".htm") ++written;
    state.counters["pages"] = static_cast<double>(written);
    if (seconds > 0) {
        exportRate = static_cast<double>(pages) / seconds;
        state.counters["pages_per_second"] = exportRate;
    }
    html.SetLinkedOKWset(nullptr);
    fs::remove_all(root);
}
BENCHMARK(SiteExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void HugoBuild(benchmark::State& state) {
    const std::string hugo = FindProgram("hugo");
    if (hugo.empty()) {
        state.SkipWithError("hugo is not installed (apt-get install -y hugo): peer skipped");
        for (auto _ : state) {
        }
        return;
    }
    const long pages = Pages();
    const fs::path root = WorkFolder() / "hugo";
    fs::remove_all(root);
    WriteHugoSite(root, pages);
    double seconds = 0;
    for (auto _ : state) {
        fs::remove_all(root / "public");
        const auto start = std::chrono::steady_clock::now();
        const int rc = Run({hugo, "--quiet", "--source", root.string(), "--destination", (root / "public").string()});
        const auto end = std::chrono::steady_clock::now();
        seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0) {
            state.SkipWithError("hugo failed");
            break;
        }
    }
    std::size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "public"))
        if (entry.path().extension() == ".html") ++written;
    state.counters["pages"] = static_cast<double>(written);
    if (seconds > 0) {
        hugoRate = static_cast<double>(pages) / seconds;
        state.counters["pages_per_second"] = hugoRate;
    }
    fs::remove_all(root);
}
BENCHMARK(HugoBuild)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(WorkFolder(), ec);
    if (exportRate > 0) std::printf("site export: %.0f pages/s\n", exportRate);
    if (hugoRate > 0) std::printf("hugo: %.0f pages/s\n", hugoRate);
    else std::printf("hugo: not measured\n");
    if (exportRate > 0 && hugoRate > 0)
        std::printf("ratio: %.2f x hugo's rate (goal 5 x)\n", exportRate / hugoRate);
    return 0;
}
