// Replace all through the hypertext, deleting half of the pages and deleting
// ten pages, each at two sizes: the time per page at the larger size against
// the smaller one (1.00: the time grows with the pages and no faster).
//
// For each count of TAVORA_BENCH_REPLACE_PAGES (default "500,2000"),
// TAVORA_BENCH_ROUNDS rounds (default 3) each make a new document of that
// many pages, one word to replace on every page and a link to the next page,
// and time:
//   replace  "All in hypertext" from page 0 in the search window over an
//            editor showing the pages, every place replaced
//   delete   every second page deleted, with every reference to it and
//            its node in the stored page tree (which names every page)
// and for each count of TAVORA_BENCH_DELETE_TEN_PAGES (default
// "2500,10000"):
//   delete10 ten pages spread over the document deleted, the same way
// The medians are printed with the time per page and the ratio to the
// smallest count. Not asserted: the run always exits 0.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "dialogs/uCancella.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"

using namespace tavora;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<long> Counts(const char* variable, const char* fallback) {
    const char* text = std::getenv(variable);
    std::vector<long> counts;
    std::istringstream in(text && *text ? text : fallback);
    for (std::string item; std::getline(in, item, ',');)
        if (const long n = std::atol(item.c_str()); n > 1) counts.push_back(n);
    return counts;
}

// Pages of a few lines, the word on each, and a link to the next page.
void MakePages(TOKWset& set, long count) {
    set.NewDocument();
    for (long i = 0; i < count; ++i) {
        char link[16];
        std::snprintf(link, sizeof link, "<$%08lx>", i + 1 < count ? i + 1 : 0L);
        testkit::AddPage(set, "<Z S0 >Some text on the page with amber in it<Z S0 >" + std::string(link) +
                                  "next page<%><Z S0 >and a last line");
    }
}

double ReplaceSeconds(long count) {
    TOKWset set;
    MakePages(set, count);
    TOKWCustomFrameSet editor;
    editor.SetLinkedOKWset(&set);
    editor.resize(600, 400);
    editor.SetSaveOnExit(true);
    editor.SetMainPageNumber(0);
    testkit::FakeDialogHost host;
    host.Set = &set;
    host.EditorView = &editor;
    SetDialogHost(&host);
    double seconds = 0;
    {
        TFcerca window;
        window.show();
        window.EsostSrc->setCurrentText("amber");
        window.EsostDest->setCurrentText("gold");
        window.CBconfT->setChecked(false);
        window.RGparti->SetItemIndex(0);
        const auto start = Clock::now();
        window.BSostTutteOndixtestoClick();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    SetDialogHost(nullptr);
    editor.Clear();
    return seconds;
}

// A stored page tree with a node for every page under the root.
void StorePageTree(TOKWset& set) {
    std::string lines = "a0,-2,R\r\n";
    for (std::int32_t i = 0, n = set.Count(testoHtml); i < n; ++i)
        lines += "a1," + std::to_string(set.GetObjectAt(testoHtml, i)->GetId()) + ",x\r\n";
    set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>(lines));
}

// Deletes every `every`-th page (from page 1) of a document of `count`.
double DeleteSeconds(long count, long every) {
    TOKWset set;
    MakePages(set, count);
    StorePageTree(set);
    std::vector<std::int32_t> ids;
    for (long i = 1; i < count; i += every) ids.push_back(set.GetObjectAt(testoHtml, std::int32_t(i))->GetId());
    const auto start = Clock::now();
    DeleteLibraryObjects(set, ids, nullptr, nullptr);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageResponder(&bench::Quiet());
    const std::vector<long> counts = Counts("TAVORA_BENCH_REPLACE_PAGES", "500,2000");
    const std::vector<long> tenCounts = Counts("TAVORA_BENCH_DELETE_TEN_PAGES", "2500,10000");
    const long rounds = std::max(1L, bench::EnvLong("TAVORA_BENCH_ROUNDS", 3));
    std::printf("bench_replace_pages: %ld rounds, load average %s\n", rounds, bench::LoadAverage().c_str());
    for (const std::string what : {"replace", "delete", "delete10"}) {
        const std::vector<long>& sizes = what == "delete10" ? tenCounts : counts;
        double firstPerPage = 0;
        for (const long count : sizes) {
            std::vector<double> times;
            for (long r = 0; r < rounds; ++r)
                times.push_back(what == "replace"  ? ReplaceSeconds(count)
                                : what == "delete" ? DeleteSeconds(count, 2)
                                                   : DeleteSeconds(count, std::max(1L, count / 10)));
            const double median = Median(times);
            const double perPage = median / double(count);
            if (firstPerPage == 0) firstPerPage = perPage;
            std::printf("%-8s %7ld pages  %8.3f s  %8.1f us/page  ratio to %ld pages %.2f\n", what.c_str(), count,
                        median, perPage * 1e6, sizes.front(), firstPerPage > 0 ? perPage / firstPerPage : 0.0);
        }
    }
    SetMessageResponder(nullptr);
    return 0;
}
