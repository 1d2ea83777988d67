// Replace all through the hypertext, the delete window's search for where
// half of the pages are used, deleting half of the pages and deleting ten
// pages, each at two sizes: the time per page at the larger size against the
// smaller one (1.00: the time grows with the pages and no faster).
//
// Every measurement is a whole run: this program started again for one
// size ("child <what> <pages>"), which makes the document and times the
// command as a click runs it, in the event loop, up to the moment the loop
// has gone through everything the command left for it (posted events,
// objects to delete, the worker's reports). The wall time of the whole
// child process is printed beside it.
//
// TAVORA_BENCH_ROUNDS rounds (default 3) each time, for each count of
// TAVORA_BENCH_REPLACE_PAGES (default "500,2000"):
//   replace  "All in hypertext" from page 0 in the search window of the main
//            window, every page holding the word once and a link to the
//            next page, every place replaced
// for each count of TAVORA_BENCH_SEARCH_PAGES (default "2500,10000"):
//   search   the delete window over every second page: the search for where
//            each is used, up to its report
//   delete   every second page deleted, with every reference to it and
//            its node in the stored page tree (which names every page)
// and for each count of TAVORA_BENCH_DELETE_TEN_PAGES (default
// "2500,10000"):
//   delete10 ten pages spread over the document deleted, the same way
// The medians are printed with the time per page and the ratio to the
// smallest count. Not asserted: the run always exits 0.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "dialogs/uCancella.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/uDataFolders.h"
#include "platform/TextBytes.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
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

// Pages of a few lines, the word on each, and a link to the next page,
// added after those the document has.
void AddPages(TOKWset& set, long count) {
    const long first = set.Count(testoHtml);
    for (long i = 0; i < count; ++i) {
        char link[16];
        std::snprintf(link, sizeof link, "<$%08lx>", i + 1 < count ? first + i + 1 : 0L);
        testkit::AddPage(set, "<Z S0 >Some text on the page with amber in it<Z S0 >" + std::string(link) +
                                  "next page<%><Z S0 >and a last line");
    }
}

// Runs `command` as a click would, in the event loop, and answers the
// seconds until the loop has gone through what it left (`done` says when
// work it handed on, such as a worker's reports, has come back).
double TimeInLoop(const std::function<void()>& command, const std::function<bool()>& done = {}) {
    Clock::time_point start, end;
    // A loop of its own: the application's would close the windows first
    // when told to quit, and the main window asks about its changes then.
    QEventLoop loop;
    std::function<void()> finish = [&] {
        if (done && !done()) {
            QTimer::singleShot(0, &loop, finish);
            return;
        }
        end = Clock::now();
        loop.quit();
    };
    // Started by a timer, as a click starts it from an input event: a zero
    // time-out would run it from inside the delivery of posted events,
    // where Qt keeps every event it takes back out of the queue as a hole
    // until that delivery ends, which no click ever meets.
    QTimer::singleShot(1, Qt::PreciseTimer, &loop, [&] {
        start = Clock::now();
        command();
        // Posted after everything the command posted: the loop has been
        // through all of it when this runs.
        QTimer::singleShot(0, &loop, finish);
    });
    loop.exec();
    return std::chrono::duration<double>(end - start).count();
}

// Replace all through the hypertext in the main window.
double ReplaceChild(long count, std::string& outcome) {
    QTemporaryDir config, program, home;
    qputenv("TAVORA_CONFIG_DIR", QtBytes(ToFileName(config.path())));
    ReopenOptionStore();
    SetProgramFolder(ToFileName(program.path()) + "/");
    qputenv("XDG_DATA_HOME", QtBytes(ToFileName(home.path())));
    SetInstalledDataFolder(ToFileName(program.path()) + "/share/");
    WriteOptionString("demoShown", "1");
    InstallPageObjectFactory();
    SetCommandLine(std::vector<std::string>{"tavora"});
    if (!ParseCommandLine()) return -1;
    double seconds = -1;
    {
        TMainForm form;
        form.resize(800, 600);
        form.show();
        QApplication::processEvents();
        AddPages(form.mainOKWset(), count);
        form.FrameSet()->SetMainPageNumber(0);
        QApplication::processEvents();
        form.Action("SearchReplace")->trigger();
        TFcerca* search = form.SearchWindow();
        if (!search) return -1;
        search->EsostSrc->setCurrentText("amber");
        search->EsostDest->setCurrentText("gold");
        search->CBconfT->setChecked(false);
        search->RGparti->SetItemIndex(0);
        seconds = TimeInLoop([search] { search->BSostTutteOndixtestoClick(); });
        outcome = ToUtf8(form.statusBar()->currentMessage());
    }
    SetInstalledDataFolder("");
    SetProgramFolder("");
    return seconds;
}

// The delete window's search over every second page, up to its report.
double SearchChild(long count, std::string& outcome) {
    TOKWset set;
    set.NewDocument();
    AddPages(set, count);
    testkit::FakeDialogHost host;
    host.Set = &set;
    SetDialogHost(&host);
    double seconds = -1;
    {
        std::vector<TOKWoggetto*> half;
        for (long i = 1; i < count; i += 2) half.push_back(set.GetObjectAt(testoHtml, std::int32_t(i)));
        TFCancella window;
        window.SetObjects(half);
        seconds = TimeInLoop([&window] { window.show(); }, [&window] { return !window.Searching(); });
        outcome = std::to_string(window.UnusedIds().size()) + " of " + std::to_string(half.size()) + " unused";
        window.BAnnullaClick();
    }
    SetDialogHost(nullptr);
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
double DeleteChild(long count, long every, std::string& outcome) {
    TOKWset set;
    set.NewDocument();
    AddPages(set, count);
    StorePageTree(set);
    std::vector<std::int32_t> ids;
    for (long i = 1; i < count; i += every) ids.push_back(set.GetObjectAt(testoHtml, std::int32_t(i))->GetId());
    const double seconds = TimeInLoop([&] { DeleteLibraryObjects(set, ids, nullptr, nullptr); });
    outcome = std::to_string(set.CountUsed(testoHtml)) + " pages left";
    return seconds;
}

int Child(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SetMessageResponder(&bench::Quiet());
    const std::string what = argv[2];
    const long count = std::atol(argv[3]);
    std::string outcome;
    const double seconds = what == "replace"    ? ReplaceChild(count, outcome)
                           : what == "search"   ? SearchChild(count, outcome)
                           : what == "delete"   ? DeleteChild(count, 2, outcome)
                           : what == "delete10" ? DeleteChild(count, std::max(1L, count / 10), outcome)
                                                : -1;
    SetMessageResponder(nullptr);
    if (seconds < 0) return 3;
    std::printf("%.6f %s\n", seconds, outcome.c_str());
    std::fflush(stdout);
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "child") return Child(argc, argv);
    const std::vector<long> counts = Counts("TAVORA_BENCH_REPLACE_PAGES", "500,2000");
    const std::vector<long> halfCounts = Counts("TAVORA_BENCH_SEARCH_PAGES", "2500,10000");
    const std::vector<long> tenCounts = Counts("TAVORA_BENCH_DELETE_TEN_PAGES", "2500,10000");
    const long rounds = std::max(1L, bench::EnvLong("TAVORA_BENCH_ROUNDS", 3));
    std::printf("bench_replace_pages: %ld rounds, load average %s\n", rounds, bench::LoadAverage().c_str());
    const std::string out =
        (std::filesystem::temp_directory_path() / ("bench_replace_pages." + std::to_string(::getpid()))).string();
    for (const std::string what : {"replace", "search", "delete", "delete10"}) {
        const std::vector<long>& sizes = what == "delete10" ? tenCounts : what == "replace" ? counts : halfCounts;
        double firstPerPage = 0;
        for (const long count : sizes) {
            std::vector<double> times, walls;
            std::string outcome;
            for (long r = 0; r < rounds; ++r) {
                const auto t0 = Clock::now();
                const int rc = bench::RunPeer({argv[0], "child", what, std::to_string(count)}, out);
                walls.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                std::ifstream in(out);
                double seconds = 0;
                if (rc != 0 || !(in >> seconds)) {
                    std::printf("%-8s %7ld pages: the run failed (exit %d)\n", what.c_str(), count, rc);
                    break;
                }
                std::getline(in, outcome);
                times.push_back(seconds);
            }
            if (times.empty()) continue;
            const double median = Median(times);
            const double perPage = median / double(count);
            if (firstPerPage == 0) firstPerPage = perPage;
            std::printf("%-8s %7ld pages  %8.3f s  %8.1f us/page  process %8.3f s  ratio to %ld pages %.2f  (%s)\n",
                        what.c_str(), count, median, perPage * 1e6, Median(walls), sizes.front(),
                        firstPerPage > 0 ? perPage / firstPerPage : 0.0, outcome.c_str());
        }
    }
    std::remove(out.c_str());
    return 0;
}
