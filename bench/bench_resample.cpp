// Rescaling a picture with the Bell filter against ImageMagick's quadratic
// filter (the same kernel) on the same picture.
//
// One generated photo-like picture (TAVORA_BENCH_RESAMPLE_MP, default 12
// megapixels, 4:3) is brought to a quarter of its width and height.
//   Resample     tavora::Resample with Bell, in memory.
//   ConvertPeer  `convert in.ppm -filter Quadratic -resize WxH! out.ppm`
//                (ImageMagick; skipped when it is not installed). Its
//                figure includes starting the program and reading and
//                writing the uncompressed PPM files.
// Each reports source megapixels per second; at the end the ratio of ours
// to ImageMagick's is printed. The goal, not asserted: at least ImageMagick's
// speed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/BenchPeer.h"
#include "foundation/uResample.h"
#include "platform/TextBytes.h"

namespace {

namespace fs = std::filesystem;

struct TPicture {
    fs::path folder, input, output;
    QImage image;
    int width = 0, height = 0;

    TPicture() {
        const double mp = double(tavora::bench::EnvLong("TAVORA_BENCH_RESAMPLE_MP", 12));
        width = int(std::sqrt(mp * 1e6 * 4.0 / 3.0));
        height = width * 3 / 4;
        image = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = qRgb((x * 7 + y) & 255, (y * 3 + (x >> 3)) & 255, ((x ^ y) * 5) & 255);
        }
        folder = tavora::bench::BenchParentFolder() / ("tavora-bench-resample-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        input = folder / "in.ppm";
        output = folder / "out.ppm";
        image.save(tavora::FromUtf8(input.string()), "PPM");
    }
    ~TPicture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TPicture& Picture() {
    static TPicture picture;
    return picture;
}

std::map<std::string, double> Rates;  // source megapixels per second

void Record(benchmark::State& state, const std::string& name, double seconds) {
    const double pixels = double(Picture().width) * double(Picture().height) * double(state.iterations());
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    if (seconds > 0) Rates[name] = pixels / seconds / 1e6;
}

void Resample(benchmark::State& state) {
    const TPicture& p = Picture();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tavora::Resample(p.image, p.width / 4, p.height / 4, tavora::TResampleFilter::Bell));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "Resample", seconds);
}

void ConvertPeer(benchmark::State& state) {
    const char* convert = "/usr/bin/convert";
    if (::access(convert, X_OK) != 0) {
        state.SkipWithError("ImageMagick is not installed: peer skipped");
        for (auto _ : state) {
        }
        return;
    }
    const TPicture& p = Picture();
    const std::string size = std::to_string(p.width / 4) + "x" + std::to_string(p.height / 4) + "!";
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tavora::bench::RunPeer(
            {convert, p.input.string(), "-filter", "Quadratic", "-resize", size, p.output.string()}));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "ConvertPeer", seconds);
}

BENCHMARK(Resample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ConvertPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto rate = [](const char* name) {
        const auto it = Rates.find(name);
        return it == Rates.end() ? 0.0 : it->second;
    };
    const double own = rate("Resample"), peer = rate("ConvertPeer");
    std::printf("Bell resample: %.1f source MP/s (%dx%d to a quarter)\n", own, Picture().width, Picture().height);
    if (own > 0 && peer > 0)
        std::printf("ratio to ImageMagick -filter Quadratic: %.2fx (goal >= 1x)\n", own / peer);
    else
        std::printf("ratio to ImageMagick -filter Quadratic: not measured\n");
    return 0;
}
