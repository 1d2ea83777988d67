// Replace all on one page whose one paragraph holds the word "ab" at every
// place, at two sizes (TAVORA_BENCH_REPLACE_PLACES, default "1000,8000"),
// by a replacement of the same length, a longer, a shorter and an empty one:
// the time of the whole command and the memory the document holds after it
// (its undo record), per place, with the ratio of the larger size to the
// smaller one (1.00: both grow with the places and no faster).
//
// Each measurement is a whole run of its own: this program started again
// for one size and replacement ("child <places> <replacement>"), which makes
// the page, shows it in an editor, runs "Replace all" from the search window
// (confirmation off, undo depth 10) in the event loop, lets the loop go
// through everything the command left for it, and prints the seconds and
// the bytes. Rounds: TAVORA_BENCH_ROUNDS (default 3), medians. Not
// asserted: the run always exits 0.
#include <malloc.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "dialogs/widgets/u3trovaF.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "platform/Messages.h"
#include "platform/TextBytes.h"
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

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The child: one run at one size. Prints "<seconds> <bytes> <replacements>".
int Child(int argc, char** argv, long places, const std::string& replacement) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageResponder(&bench::Quiet());
    TOKWset set;
    set.NewDocument();
    set.SetUndoDeep(10);
    std::string paragraph = "<Z S0 >";
    for (long i = 0; i < places; ++i) paragraph += "ab ";
    testkit::AddPage(set, paragraph);
    TOKWCustomFrameSet editor;
    editor.SetLinkedOKWset(&set);
    editor.resize(600, 400);
    editor.SetSaveOnExit(true);
    editor.show();
    editor.SetMainPageNumber(0);
    testkit::FakeDialogHost host;
    host.Set = &set;
    host.EditorView = &editor;
    SetDialogHost(&host);
    double seconds = 0;
    std::size_t held = 0;
    std::string status;
    {
        TFcerca window;
        window.show();
        window.Tabs->setCurrentWidget(window.TSsost);
        window.EsostSrc->setCurrentText("ab");
        window.EsostDest->setCurrentText(FromUtf8(replacement));
        window.CBconfT->setChecked(false);
        window.CBconferma->setChecked(false);
        QApplication::processEvents();
        editor.GoToTextStart();
        const std::size_t before = HeapInUse();
        Clock::time_point start;
        // As a click runs it: in the event loop, started by a timer as a
        // click is by an input event (not from inside the delivery of posted
        // events, where Qt leaves every event taken back out of the queue as
        // a hole until it ends); the loop then goes through what the command
        // left for it before the run counts as ended.
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, [&] {
            start = Clock::now();
            window.BsostTutteClick();
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        loop.exec();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::size_t after = HeapInUse();
        held = after > before ? after - before : 0;
        status = host.StatusTexts.empty() ? std::string() : host.StatusTexts.back();
    }
    std::printf("%.6f %zu %s\n", seconds, held, status.c_str());
    std::fflush(stdout);
    SetDialogHost(nullptr);
    editor.Clear();
    SetMessageResponder(nullptr);
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "child") return Child(argc, argv, std::atol(argv[2]), argv[3]);
    const std::vector<long> counts = Counts("TAVORA_BENCH_REPLACE_PLACES", "1000,8000");
    const long rounds = std::max(1L, bench::EnvLong("TAVORA_BENCH_ROUNDS", 3));
    std::printf("bench_replace_places: %ld rounds, load average %s\n", rounds, bench::LoadAverage().c_str());
    const std::string out =
        (std::filesystem::temp_directory_path() / ("bench_replace_places." + std::to_string(::getpid()))).string();
    for (const char* replacement : {"cd", "xyzw", "a", ""}) {
        std::printf("ab -> \"%s\"\n", replacement);
        double firstTime = 0, firstBytes = 0;
        long first = 0;
        for (const long count : counts) {
            std::vector<double> times, bytes, walls;
            std::string status;
            for (long r = 0; r < rounds; ++r) {
                const auto t0 = Clock::now();
                const int rc = bench::RunPeer({argv[0], "child", std::to_string(count), replacement}, out);
                walls.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                std::ifstream in(out);
                double s = 0, b = 0;
                if (rc != 0 || !(in >> s >> b)) {
                    std::printf("%ld places: the run failed (exit %d)\n", count, rc);
                    break;
                }
                std::getline(in, status);
                times.push_back(s);
                bytes.push_back(b);
            }
            if (times.empty()) continue;
            const double t = Median(times), b = Median(bytes), w = Median(walls);
            if (!first) {
                first = count;
                firstTime = t / double(count);
                firstBytes = b / double(count);
            }
            std::printf(
                "%7ld places  command %8.3f s  %7.1f us/place  held %9.0f bytes  %6.1f bytes/place  process "
                "%7.3f s  ratio to %ld places: time %.2f, memory %.2f  (%s)\n",
                count, t, t / double(count) * 1e6, b, b / double(count), w, first,
                firstTime > 0 ? t / double(count) / firstTime : 0.0,
                firstBytes > 0 ? b / double(count) / firstBytes : 0.0, status.c_str());
        }
    }
    std::remove(out.c_str());
    return 0;
}
