// Filtered rescaling of a picture: a separable resampler (rows, then
// columns) with one of seven kernels. Weights follow pixel centres, are cut
// at the picture's edges and normalised, so a flat picture stays flat and
// the edges do not darken. Colour channels are filtered premultiplied by
// alpha. Widget-free: QImage only.
#pragma once

#include <QImage>

namespace tavora {

enum class TResampleFilter { Box, Triangle, Hermite, Bell, BSpline, Lanczos3, Mitchell };

struct TResampleKernel {
    const char* name;
    double support;  // the kernel is 0 outside [-support, support]
    double (*weight)(double t);
};

// Box 0.5, Triangle 1.0, Hermite 1.0, Bell 1.5, B-Spline 2.0, Lanczos3 3.0,
// Mitchell 2.0 (B = C = 1/3).
const TResampleKernel& ResampleKernel(TResampleFilter filter);

// The picture rescaled to width x height (each at least 1). A null or empty
// picture, or a target of 0 or less, gives a null image. The result is
// ARGB32 (RGB32 when the source has no alpha channel).
QImage Resample(const QImage& source, int width, int height, TResampleFilter filter);

// The picture brought to width x height the way the image windows do it:
// first stretched smoothly to at most twice the target in each direction
// (its own size where that is smaller), then filtered with Bell.
QImage ResampleForTarget(const QImage& source, int width, int height);

}  // namespace tavora
