// Making a photo album of 50 pictures against ImageMagick making the same
// JPEG copies and thumbnails.
//
// TAVORA_BENCH_GALLERY_N pictures (default 50) of TAVORA_BENCH_GALLERY_W
// pixels wide (default 1600, 4:3), stored as JPEG of quality 90.
//   Gallery      tavora::TGalleryMaker: for each picture a 460-wide display
//                copy (filter Bell) and a 120-wide thumbnail (Hermite), both
//                through the double-size intermediate, JPEG quality 75, plus
//                the index and picture pages.
//   ConvertPeer  for each picture `convert in.jpg -thumbnail 460x -quality 75
//                copy.jpg` and the same with 120x (ImageMagick; skipped when
//                it is not installed). Its figure includes starting the
//                program twice per picture.
// Each reports pictures per second; at the end the ratio of ours to
// ImageMagick's is printed. The goal, not asserted: at least ImageMagick's
// speed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "document/uOKWgallery.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uAImage.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

namespace {

namespace fs = std::filesystem;

struct TFolder {
    fs::path folder, out;
    std::vector<std::string> files;

    TFolder() {
        const int count = int(tavora::bench::EnvLong("TAVORA_BENCH_GALLERY_N", 50));
        const int width = int(tavora::bench::EnvLong("TAVORA_BENCH_GALLERY_W", 1600, 16));
        const int height = width * 3 / 4;
        folder = tavora::bench::BenchParentFolder() / ("tavora-bench-gallery-" + std::to_string(::getpid()));
        out = folder / "out";
        fs::create_directories(out);
        for (int n = 0; n < count; ++n) {
            QImage image(width, height, QImage::Format_RGB32);
            for (int y = 0; y < height; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x)
                    line[x] = qRgb((x * 7 + y + n * 13) & 255, (y * 3 + (x >> 3)) & 255, ((x ^ y) * 5 + n) & 255);
            }
            const fs::path file = folder / ("photo" + std::to_string(n) + ".jpg");
            std::ofstream(file, std::ios::binary) << tavora::EncodeJpeg(image, 90);
            files.push_back(file.string());
        }
    }
    ~TFolder() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TFolder& Folder() {
    static TFolder folder;
    return folder;
}

std::map<std::string, double> Rates;  // pictures per second

void Record(benchmark::State& state, const std::string& name, double seconds) {
    const double pictures = double(Folder().files.size()) * double(state.iterations());
    state.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    if (seconds > 0) Rates[name] = pictures / seconds;
}

void Gallery(benchmark::State& state) {
    const TFolder& f = Folder();
    tavora::Environment env;
    env.userName = "bench";
    env.tempRoot = (f.folder / "").string();
    double seconds = 0;
    for (auto _ : state) {
        tavora::TOKWset set(&env);
        set.NewDocument();
        auto* page = new tavora::TOKWtesto;
        page->SetKind(tavora::testoHtml);
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->Register(-1);
        tavora::TGallerySettings settings;
        settings.resample = true;
        const auto t0 = std::chrono::steady_clock::now();
        tavora::TGalleryMaker maker(set, settings);
        benchmark::DoNotOptimize(maker.Make(f.files, page->Index()));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "Gallery", seconds);
}

void ConvertPeer(benchmark::State& state) {
    const char* convert = "/usr/bin/convert";
    if (::access(convert, X_OK) != 0) {
        state.SkipWithError("ImageMagick is not installed: peer skipped");
        for (auto _ : state) {
        }
        return;
    }
    const TFolder& f = Folder();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t n = 0; n < f.files.size(); ++n) {
            const std::string base = (f.out / ("photo" + std::to_string(n))).string();
            tavora::bench::RunPeer({convert, f.files[n], "-thumbnail", "460x", "-quality", "75", base + "_sca_.jpg"});
            tavora::bench::RunPeer({convert, f.files[n], "-thumbnail", "120x", "-quality", "75", base + "_thu.jpg"});
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, "ConvertPeer", seconds);
}

BENCHMARK(Gallery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ConvertPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto rate = [](const char* name) {
        const auto it = Rates.find(name);
        return it == Rates.end() ? 0.0 : it->second;
    };
    const double own = rate("Gallery"), peer = rate("ConvertPeer");
    std::printf("gallery: %.1f pictures/s (%zu pictures)\n", own, Folder().files.size());
    if (own > 0 && peer > 0)
        std::printf("ratio to ImageMagick convert -thumbnail: %.2fx (goal >= 1x)\n", own / peer);
    else
        std::printf("ratio to ImageMagick convert -thumbnail: not measured\n");
    return 0;
}
