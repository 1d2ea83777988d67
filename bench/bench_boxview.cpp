// Keystroke to painted pixels in a page's body text box holding one long
// paragraph, next to QTextEdit and QPlainTextEdit showing the same text in
// the same font and size. Each iteration types one key into the paragraph
// and then flushes the window's pending repaint, so what is timed is the
// key's handling (editing and re-layout) plus the painting of the area the
// key made dirty, the way the event loop would do it. Iterations alternate a
// letter and Backspace so the text keeps its length.
//
// The caret stands on the first screen (character kCaretAt), with every
// line of the paragraph after it: the whole rest of the paragraph may have
// to wrap again, and the page needs no scrolling to show the key.
//
// Reported per size: the median and the 99th percentile of single
// keystrokes (p50_ms, p99_ms), and the same split into the key's handling
// (key_p50_ms, key_p99_ms) and the repaint (paint_p50_ms, paint_p99_ms);
// paints counts paint events of the text widget per keystroke. A frame at
// 60 Hz lasts 16.7 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/u3Units.h"
#include "platform/Environment.h"
#include "bench/BenchApp.h"
#include "bench/BenchText.h"
#include "platform/TextBytes.h"

using namespace tavora;

namespace {

constexpr int kPageWidth = 500;
constexpr int kPageHeight = 400;
constexpr int kKeys = 300;  // keystrokes timed per size
constexpr int kWarmUp = 10;
constexpr int kCaretAt = 100;

using bench::MakeText;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// Runs the keystrokes on `target` and reports them; the window's pending
// repaint is flushed after each key and timed on its own.
void TypeAndPaint(benchmark::State& state, QWidget& window, QWidget& target, QWidget& painted) {
    PaintCounter counter;
    painted.installEventFilter(&counter);
    auto flush = [&] { QApplication::sendPostedEvents(&window, QEvent::UpdateRequest); };
    bool insert = true;
    auto keystroke = [&](double* keyMs, double* paintMs) {
        const auto t0 = Clock::now();
        if (insert)
            QTest::keyClick(&target, Qt::Key_X);
        else
            QTest::keyClick(&target, Qt::Key_Backspace);
        insert = !insert;
        const auto t1 = Clock::now();
        flush();
        const auto t2 = Clock::now();
        if (keyMs) *keyMs = Ms(t1 - t0);
        if (paintMs) *paintMs = Ms(t2 - t1);
    };
    for (int i = 0; i < kWarmUp; ++i) keystroke(nullptr, nullptr);

    std::vector<double> total, key, paint;
    counter.paints = 0;
    for (auto _ : state) {
        double k = 0, p = 0;
        keystroke(&k, &p);
        key.push_back(k);
        paint.push_back(p);
        total.push_back(k + p);
        state.SetIterationTime((k + p) / 1000.0);
    }
    painted.removeEventFilter(&counter);
    state.counters["p50_ms"] = Percentile(total, 0.5);
    state.counters["p99_ms"] = Percentile(total, 0.99);
    state.counters["key_p50_ms"] = Percentile(key, 0.5);
    state.counters["key_p99_ms"] = Percentile(key, 0.99);
    state.counters["paint_p50_ms"] = Percentile(paint, 0.5);
    state.counters["paint_p99_ms"] = Percentile(paint, 0.99);
    state.counters["paints"] = double(counter.paints) / double(std::max<std::size_t>(total.size(), 1));
}

Environment PinnedEnv() {
    Environment env;
    env.userName = "bench";
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    env.tempRoot = ToUtf8(QDir::tempPath()) + "/";
    return env;
}

// The font the box used for its paragraph: the peers get exactly this one.
QFont g_boxFont;

void BM_BoxView(benchmark::State& state) {
    ScreenPixelsPerInch = 96;
    Environment env = PinnedEnv();
    TOKWset set(&env);
    TUndoFrameSet frameSet(set);
    IBoxFrameSet frames;

    const std::string text = MakeText(std::size_t(state.range(0)));
    auto* page = new TOKWtesto;
    page->SetKind(testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->SetName("Bench");
    page->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 F\"DejaVu Sans\" s10 >" + text + std::string(1, '\0')));
    page->Register(-1);

    QWidget window;
    window.resize(kPageWidth, kPageHeight);
    auto view = std::make_unique<TOKWpage>(&window, &set, nullptr);  // the shared Qt text measurer
    view->FrameSet = &frames;
    view->SetUndoFrameSet(&frameSet);
    view->setGeometry(0, 0, kPageWidth, kPageHeight);
    window.show();
    view->Open(page);
    view->show();
    QApplication::processEvents();
    TOKWboxView& box = *view->Body;
    box.setFocus();
    box.SetSelectionAndRepaint({0, kCaretAt}, {0, kCaretAt});
    QApplication::processEvents();
    g_boxFont = ToQFont(box.Measurer().KeyOf(box.FontIdOf(box.Paragraphs[0]->ParagraphFont())));

    TypeAndPaint(state, window, box, box);
    // An edit may replace the paragraph object: it is looked up again.
    state.counters["lines"] = double(box.Paragraphs[0]->Lines.size());
    view.reset();
}

template <typename Edit>
void BM_Peer(benchmark::State& state) {
    if (g_boxFont.family().isEmpty()) {
        g_boxFont = QFont(QStringLiteral("DejaVu Sans"));
        g_boxFont.setPixelSize(13);
    }
    QWidget window;
    window.resize(kPageWidth, kPageHeight);
    Edit edit(&window);
    edit.setFont(g_boxFont);
    edit.setGeometry(0, 0, kPageWidth, kPageHeight);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setPlainText(FromUtf8(MakeText(std::size_t(state.range(0))).c_str()));
    window.show();
    QApplication::processEvents();
    edit.setFocus();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(kCaretAt);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    QApplication::processEvents();

    TypeAndPaint(state, window, edit, *edit.viewport());
    state.counters["lines"] = double(edit.document()->firstBlock().layout()->lineCount());
}

void BM_QTextEdit(benchmark::State& state) { BM_Peer<QTextEdit>(state); }
void BM_QPlainTextEdit(benchmark::State& state) { BM_Peer<QPlainTextEdit>(state); }

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(kKeys)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_BoxView)->Apply(Sizes);
BENCHMARK(BM_QTextEdit)->Apply(Sizes);
BENCHMARK(BM_QPlainTextEdit)->Apply(Sizes);

int main(int argc, char** argv) {
    return bench::RunWithApp<QApplication>(argc, argv, [] { g_boxFont = QFont(); });
}
