#include "foundation/uResample.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace tavora {
namespace {

TEST(ResampleKernels, KnownPoints) {
    using F = TResampleFilter;
    struct Point {
        F filter;
        double t, value;
    } points[] = {
        {F::Box, 0.0, 1.0},
        {F::Box, 0.5, 1.0},
        {F::Box, -0.5, 0.0},
        {F::Box, 0.51, 0.0},
        {F::Triangle, 0.0, 1.0},
        {F::Triangle, 0.5, 0.5},
        {F::Triangle, 1.0, 0.0},
        {F::Hermite, 0.0, 1.0},
        {F::Hermite, 0.5, 0.5},
        {F::Hermite, 1.0, 0.0},
        {F::Bell, 0.0, 0.75},
        {F::Bell, 0.5, 0.5},
        {F::Bell, 1.0, 0.125},
        {F::Bell, -1.0, 0.125},
        {F::Bell, 1.5, 0.0},
        {F::BSpline, 0.0, 2.0 / 3.0},
        {F::BSpline, 1.0, 1.0 / 6.0},
        {F::BSpline, 2.0, 0.0},
        {F::Lanczos3, 0.0, 1.0},
        {F::Lanczos3, 1.0, 0.0},
        {F::Lanczos3, 2.0, 0.0},
        {F::Lanczos3, 3.0, 0.0},
        {F::Mitchell, 0.0, 8.0 / 9.0},
        {F::Mitchell, 1.0, 1.0 / 18.0},
        {F::Mitchell, 2.0, 0.0},
    };
    for (const Point& p : points) {
        const TResampleKernel& k = ResampleKernel(p.filter);
        EXPECT_NEAR(k.weight(p.t), p.value, 1e-12) << k.name << " at " << p.t;
    }
    const double supports[] = {0.5, 1.0, 1.0, 1.5, 2.0, 3.0, 2.0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ResampleKernel(TResampleFilter(i)).support, supports[i]);
}

// A picture with gradients, hard edges and a thin line, so that a wrong
// centre, support or normalisation shows.
QImage TestPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = x * 255 / (w - 1), g = y * 255 / (h - 1), b = ((x / 25 + y / 25) % 2) ? 230 : 20;
            if (x % 97 == 3) r = g = b = 255;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

TEST(Resample, FlatStaysFlatWithEveryKernelAndSize) {
    QImage flat(37, 23, QImage::Format_ARGB32);
    flat.fill(qRgba(200, 100, 50, 255));
    for (int f = 0; f < 7; ++f)
        for (auto [w, h] : {std::pair{10, 7}, std::pair{37, 23}, std::pair{80, 51}, std::pair{1, 1}}) {
            const QImage out = Resample(flat, w, h, TResampleFilter(f));
            ASSERT_EQ(out.size(), QSize(w, h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out.pixel(x, y), qRgb(200, 100, 50))
                        << f << " " << w << "x" << h << " at " << x << "," << y;
        }
    EXPECT_TRUE(Resample(QImage(), 5, 5, TResampleFilter::Bell).isNull());
    EXPECT_TRUE(Resample(flat, 0, 5, TResampleFilter::Bell).isNull());
}

TEST(Resample, TransparencyDoesNotBleedColour) {
    // Half transparent red, half opaque blue: no red may show in the blend.
    QImage image(20, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 4; ++y) image.setPixel(x, y, x < 10 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 255));
    const QImage out = Resample(image, 5, 1, TResampleFilter::Triangle);
    for (int x = 0; x < 5; ++x)
        if (qAlpha(out.pixel(x, 0)) > 0) EXPECT_EQ(qRed(out.pixel(x, 0)), 0) << x;
}

// 400 x 300 brought to 100 x 75 through 200 x 150, against ImageMagick's
// quadratic filter (the same kernel as Bell) on the same 200 x 150 picture.
TEST(Resample, MatchesImageMagickQuadratic) {
    const QString convert = QStringLiteral("/usr/bin/convert");
    if (!QFileInfo(convert).isExecutable()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage source = TestPicture(400, 300);
    const QImage ours = ResampleForTarget(source, 100, 75);
    ASSERT_EQ(ours.size(), QSize(100, 75));

    const QImage middle = source.scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_TRUE(middle.save(dir.path() + "/mid.png"));
    QProcess im;
    im.start(convert, {dir.path() + "/mid.png", "-filter", "Quadratic", "-resize", "100x75!", dir.path() + "/im.png"});
    ASSERT_TRUE(im.waitForFinished(60000));
    ASSERT_EQ(im.exitCode(), 0) << im.readAllStandardError().toStdString();
    const QImage theirs = QImage(dir.path() + "/im.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(theirs.size(), QSize(100, 75));

    // Tolerance: at most 2 levels in any channel, under 0.5 on average
    // (rounding and the order of the two passes differ).
    int worst = 0;
    double total = 0;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                worst = std::max(worst, std::abs(d));
                total += std::abs(d);
            }
        }
    EXPECT_LE(worst, 2);
    EXPECT_LT(total / (100 * 75 * 3), 0.5);
}

}  // namespace
}  // namespace tavora
