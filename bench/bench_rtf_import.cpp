// Importing an RTF document against unrtf on the same file.
//
// One generated document (TAVORA_BENCH_RTF_MB, default 12 MB: style sheet,
// formatted text, headings, lists, tables with cell colours, pictures as
// metafiles with a bitmap) is written once per run into a temporary folder.
//   RtfImport   TOKWtortf::ImportRtfFiles into a new hypertext, one page per
//               file (reading, header tables, body, tables, pictures, pages).
//   UnrtfPeer   `unrtf --html` over the same file (Debian's unrtf; skipped
//               when it is not on PATH).
// Each reports MB/s (bytes_per_second); at the end the ratio of the import's
// MB/s to unrtf's is printed. The goal, not asserted: at least three times
// unrtf's speed. The peer runs as a program, so its figure includes starting it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchPeer.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "platform/Environment.h"

namespace {

namespace fs = std::filesystem;

struct TDocument {
    fs::path folder, file;
    std::uintmax_t bytes = 0;

    TDocument() {
        const char* mb = std::getenv("TAVORA_BENCH_RTF_MB");
        const std::size_t total = std::size_t(mb ? std::max(1, std::atoi(mb)) : 12) * 1024 * 1024;
        folder = fs::temp_directory_path() / ("tavora-bench-rtf-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        QImage pixels(32, 24, QImage::Format_RGB32);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) pixels.setPixel(x, y, qRgb(x * 8, y * 10, 128));
        const std::string picture =
            "{\\pict\\wmetafile8\\picw846\\pich635\\picwgoal480\\pichgoal360\\picbmp\r\n" +
            tavora::HexDumpWords(tavora::WmfRecordsForRtf(tavora::MakePlaceableWmf(pixels, 32, 24, 96))) +
            "030000000000}";
        std::string rtf =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}"
            "{\\f2\\fmodern Courier New;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;"
            "\\red0\\green128\\blue255;}{\\stylesheet{\\s0\\f0\\fs20 Normal;}{\\s1\\b\\fs32 heading 1;}"
            "{\\s2\\i\\fs28 heading 2;}{\\s3\\li720\\fi-360{\\*\\pn\\pnlvlblt}Bullet;}}\r\n";
        for (int i = 0; rtf.size() < total; ++i) {
            rtf += "\\pard\\plain\\s1 Chapter " + std::to_string(i) + "\\par\r\n";
            for (int p = 0; p < 8; ++p)
                rtf +=
                    "\\pard\\plain\\qj\\f1\\fs22 Lorem ipsum {\\b dolor} sit amet, {\\i consectetur} adipiscing "
                    "elit, {\\cf2 sed do eiusmod} tempor incididunt ut labore \\'e9t dolore magna aliqua; "
                    "{\\ul ut enim} ad minim veniam\\emdash quis nostrud exercitation.\\par\r\n";
            rtf += "\\pard\\plain\\s2 Section\\par\r\n";
            for (int b = 0; b < 3; ++b) rtf += "\\pard\\plain\\s3 item {\\f2 code} text\\par\r\n";
            for (int r = 0; r < 4; ++r)
                rtf +=
                    "\\trowd\\trgaph108\\clcfpat3\\cellx3000\\cellx6000\\cellx9000\\pard\\intbl one\\cell "
                    "two\\cell {\\b three}\\cell\\row\r\n";
            if (i % 4 == 0) rtf += "\\pard " + picture + " picture\\par\r\n";
        }
        rtf += "}";
        file = folder / "document.rtf";
        std::ofstream(file, std::ios::binary) << rtf;
        bytes = rtf.size();
    }
    ~TDocument() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TDocument& Document() {
    static TDocument document;
    return document;
}

std::map<std::string, double> Rates;  // MB/s by benchmark

using tavora::bench::OnPath;

void Record(benchmark::State& state, const std::string& name, double seconds) {
    const double total = static_cast<double>(Document().bytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    if (seconds > 0) Rates[name] = total / seconds / 1e6;
}

void RtfImport(benchmark::State& state) {
    tavora::ScreenPixelsPerInch = 96;
    tavora::Environment env;
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    env.tempRoot = fs::temp_directory_path().string() + "/";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<tavora::TOKWset>(&env);
        tavora::TOKWtortf rtf;
        rtf.SetLinkedOKWset(set.get());
        rtf.ParagraphsPerPage = 100;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rtf.ImportRtfFiles({Document().file.string()}, true));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        rtf.SetLinkedOKWset(nullptr);
        set.reset();
        state.ResumeTiming();
    }
    Record(state, "RtfImport", seconds);
}

void UnrtfPeer(benchmark::State& state) {
    if (!OnPath("unrtf")) {
        state.SkipWithError("unrtf is not installed: peer skipped");
        for (auto _ : state) {
        }
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tavora::bench::RunPeer({"unrtf", "--html", Document().file.string()}));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "UnrtfPeer", seconds);
}

BENCHMARK(RtfImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(UnrtfPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto rate = [](const char* name) {
        const auto it = Rates.find(name);
        return it == Rates.end() ? 0.0 : it->second;
    };
    const double own = rate("RtfImport"), peer = rate("UnrtfPeer");
    std::printf("RTF import: %.1f MB/s of a %.1f MB document\n", own, double(Document().bytes) / 1e6);
    if (own > 0 && peer > 0)
        std::printf("ratio to unrtf --html: %.2fx (goal >= 3x)\n", own / peer);
    else
        std::printf("ratio to unrtf --html: not measured\n");
    return 0;
}
