#include "foundation/uResample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavora {

namespace {

double BoxWeight(double t) { return (t > -0.5 && t <= 0.5) ? 1.0 : 0.0; }

double TriangleWeight(double t) {
    t = std::fabs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

double HermiteWeight(double t) {
    t = std::fabs(t);
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

double BellWeight(double t) {
    t = std::fabs(t);
    if (t < 0.5) return 0.75 - t * t;
    if (t < 1.5) {
        t -= 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

double BSplineWeight(double t) {
    t = std::fabs(t);
    if (t < 1.0) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2.0) {
        t = 2.0 - t;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

double Lanczos3Weight(double t) {
    t = std::fabs(t);
    return t < 3.0 ? Sinc(t) * Sinc(t / 3.0) : 0.0;
}

double MitchellWeight(double t) {
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    t = std::fabs(t);
    const double t2 = t * t;
    if (t < 1.0)
        return ((12.0 - 9.0 * B - 6.0 * C) * t * t2 + (-18.0 + 12.0 * B + 6.0 * C) * t2 + (6.0 - 2.0 * B)) / 6.0;
    if (t < 2.0)
        return ((-B - 6.0 * C) * t * t2 + (6.0 * B + 30.0 * C) * t2 + (-12.0 * B - 48.0 * C) * t +
                (8.0 * B + 24.0 * C)) /
               6.0;
    return 0.0;
}

const TResampleKernel kernels[] = {
    {"Box", 0.5, BoxWeight},           {"Triangle", 1.0, TriangleWeight}, {"Hermite", 1.0, HermiteWeight},
    {"Bell", 1.5, BellWeight},         {"B-Spline", 2.0, BSplineWeight},  {"Lanczos3", 3.0, Lanczos3Weight},
    {"Mitchell", 2.0, MitchellWeight},
};

// The source pixels and weights that make one target pixel.
struct TContributions {
    std::vector<int> first;   // per target pixel: first source index
    std::vector<int> count;   // per target pixel: number of weights
    std::vector<int> offset;  // per target pixel: start in weights
    std::vector<float> weights;
};

TContributions Contributions(int sourceSize, int targetSize, const TResampleKernel& kernel) {
    TContributions c;
    const double scale = double(targetSize) / double(sourceSize);
    // Shrinking widens the kernel so that every source pixel contributes.
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = std::max(kernel.support * stretch, 0.5);
    c.first.resize(std::size_t(targetSize));
    c.count.resize(std::size_t(targetSize));
    c.offset.resize(std::size_t(targetSize));
    for (int i = 0; i < targetSize; ++i) {
        const double center = (i + 0.5) / scale;
        const int start = std::max(0, int(std::floor(center - support + 0.5)));
        const int stop = std::min(sourceSize, int(std::floor(center + support + 0.5)));
        const std::size_t at = c.weights.size();
        double sum = 0.0;
        for (int j = start; j < stop; ++j) {
            const double w = kernel.weight((j + 0.5 - center) / stretch);
            c.weights.push_back(float(w));
            sum += w;
        }
        if (stop <= start || sum == 0.0) {
            // Nothing in reach (a tiny box): the nearest pixel.
            c.weights.resize(at);
            const int nearest = std::clamp(int(center), 0, sourceSize - 1);
            c.first[std::size_t(i)] = nearest;
            c.count[std::size_t(i)] = 1;
            c.offset[std::size_t(i)] = int(at);
            c.weights.push_back(1.0f);
            continue;
        }
        for (std::size_t k = at; k < c.weights.size(); ++k) c.weights[k] = float(c.weights[k] / sum);
        c.first[std::size_t(i)] = start;
        c.count[std::size_t(i)] = stop - start;
        c.offset[std::size_t(i)] = int(at);
    }
    return c;
}

std::uint8_t ToByte(float v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

const TResampleKernel& ResampleKernel(TResampleFilter filter) { return kernels[int(filter)]; }

QImage Resample(const QImage& source, int width, int height, TResampleFilter filter) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0 || width <= 0 || height <= 0) return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const TResampleKernel& kernel = ResampleKernel(filter);
    const int sw = src.width(), sh = src.height();

    // Rows first: sw x sh -> width x sh, four float channels per pixel.
    const TContributions cx = Contributions(sw, width, kernel);
    std::vector<float> mid(std::size_t(width) * std::size_t(sh) * 4u);
    for (int y = 0; y < sh; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* out = &mid[std::size_t(y) * std::size_t(width) * 4u];
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            const int first = cx.first[std::size_t(x)];
            const float* w = &cx.weights[std::size_t(cx.offset[std::size_t(x)])];
            for (int k = 0; k < cx.count[std::size_t(x)]; ++k) {
                const QRgb p = line[first + k];
                a += w[k] * float(qAlpha(p));
                r += w[k] * float(qRed(p));
                g += w[k] * float(qGreen(p));
                b += w[k] * float(qBlue(p));
            }
            out[4 * x] = a;
            out[4 * x + 1] = r;
            out[4 * x + 2] = g;
            out[4 * x + 3] = b;
        }
    }

    // Then columns: width x sh -> width x height.
    const TContributions cy = Contributions(sh, height, kernel);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const int first = cy.first[std::size_t(y)];
        const float* w = &cy.weights[std::size_t(cy.offset[std::size_t(y)])];
        const int count = cy.count[std::size_t(y)];
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < count; ++k) {
                const float* p = &mid[(std::size_t(first + k) * std::size_t(width) + std::size_t(x)) * 4u];
                a += w[k] * p[0];
                r += w[k] * p[1];
                g += w[k] * p[2];
                b += w[k] * p[3];
            }
            const std::uint8_t ab = alpha ? ToByte(a) : 255;
            // Premultiplied colour never exceeds its alpha.
            line[x] = qRgba(std::min(ToByte(r), ab), std::min(ToByte(g), ab), std::min(ToByte(b), ab), ab);
        }
    }
    return result.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage ResampleForTarget(const QImage& source, int width, int height) {
    if (source.isNull() || width <= 0 || height <= 0) return {};
    const int w = std::min(source.width(), 2 * width), h = std::min(source.height(), 2 * height);
    const QImage stretched = (w == source.width() && h == source.height())
                                 ? source
                                 : source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Resample(stretched, width, height, TResampleFilter::Bell);
}

}  // namespace tavora
