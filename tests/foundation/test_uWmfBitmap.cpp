#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "foundation/uWmfBitmap.h"

namespace tavora {
namespace {

void Put16(std::string& s, int v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, int(v & 0xFFFF));
    Put16(s, int(v >> 16));
}

// A bottom-up 24-bit DIB of the picture.
std::string Dib(const QImage& image, int claimedWidth = 0) {
    std::string d;
    const int w = image.width(), h = image.height();
    const int stride = (w * 3 + 3) & ~3;
    Put32(d, 40);
    Put32(d, std::uint32_t(claimedWidth ? claimedWidth : w));
    Put32(d, std::uint32_t(h));
    Put16(d, 1);
    Put16(d, 24);
    for (int k = 0; k < 6; ++k) Put32(d, 0);
    for (int y = h - 1; y >= 0; --y) {
        std::string row(std::size_t(stride), '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            row[std::size_t(x) * 3] = char(qBlue(c));
            row[std::size_t(x) * 3 + 1] = char(qGreen(c));
            row[std::size_t(x) * 3 + 2] = char(qRed(c));
        }
        d += row;
    }
    return d;
}

std::string Record(int function, const std::vector<int>& words, const std::string& tail = {}) {
    std::string params;
    for (const int w : words) Put16(params, w);
    params += tail;
    if (params.size() % 2) params.push_back('\0');
    std::string r;
    Put32(r, std::uint32_t(3 + params.size() / 2));
    Put16(r, function);
    return r + params;
}

// Standard header, window of the size given, the records and the end record.
std::string Metafile(int width, int height, const std::string& records) {
    std::string m;
    Put16(m, 1);
    Put16(m, 9);
    Put16(m, 0x300);
    Put32(m, 0);
    Put16(m, 0);
    Put32(m, 0);
    Put16(m, 0);
    m += Record(0x020B, {0, 0}) + Record(0x020C, {height, width}) + records;
    Put32(m, 3);
    Put16(m, 0);
    return m;
}

QImage Picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 40, y * 60, 200));
    return image;
}

QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(WmfBitmap, BitmapRecordsLandWhereTheWindowSays) {
    const QImage pic = Picture(4, 3);
    const std::uint32_t copy = 0x00CC0020;
    struct Case {
        const char* name;
        std::string record;
        int x, y, scale;
    } cases[] = {
        {"StretchDIB", Record(0x0F43, {int(copy & 0xFFFF), int(copy >> 16), 0, 3, 4, 0, 0, 3, 4, 1, 2}, Dib(pic)), 2, 1,
         1},
        {"DIBStretchBlt doubled",
         Record(0x0B41, {int(copy & 0xFFFF), int(copy >> 16), 3, 4, 0, 0, 6, 8, 0, 0}, Dib(pic)), 0, 0, 2},
        {"DIBBitBlt", Record(0x0940, {int(copy & 0xFFFF), int(copy >> 16), 0, 0, 3, 4, 5, 6}, Dib(pic)), 6, 5, 1},
        {"SetDIBitsToDevice", Record(0x0D33, {0, 3, 0, 0, 0, 3, 4, 0, 0}, Dib(pic)), 0, 0, 1},
    };
    for (const Case& c : cases) {
        QImage target = Canvas(12, 10);
        ASSERT_TRUE(IsWindowsMetafile(Metafile(12, 10, c.record))) << c.name;
        EXPECT_EQ(DrawWmfBitmaps(Metafile(12, 10, c.record), target), 1) << c.name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(target.pixel(c.x + x * c.scale, c.y + y * c.scale), pic.pixel(x, y))
                    << c.name << " " << x << "," << y;
        EXPECT_EQ(target.pixel(11, 9), qRgb(255, 255, 255)) << c.name;
    }
    // A window twice the target's size halves everything.
    QImage half = Canvas(6, 5);
    DrawWmfBitmaps(Metafile(12, 10, cases[1].record), half);
    EXPECT_EQ(half.pixel(3, 2), pic.pixel(3, 2));
}

TEST(WmfBitmap, DamagedOrForeignData) {
    const QImage pic = Picture(4, 3);
    const std::string good = Metafile(4, 3, Record(0x0940, {0x20, 0xCC, 0, 0, 3, 4, 0, 0}, Dib(pic)));
    QImage target = Canvas(4, 3);
    EXPECT_EQ(DrawWmfBitmaps("not a metafile at all", target), 0);
    EXPECT_FALSE(IsWindowsMetafile("\x01\x00\x09"));
    // Cut inside the bitmap record: nothing drawn, nothing read past the data.
    EXPECT_EQ(DrawWmfBitmaps(good.substr(0, good.size() - 40), target), 0);
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    // A bitmap claiming a width far beyond its bytes or any sane size.
    const std::string huge = Metafile(4, 3, Record(0x0940, {0x20, 0xCC, 0, 0, 3, 4, 0, 0}, Dib(pic, 100000)));
    EXPECT_EQ(DrawWmfBitmaps(huge, target), 0);
    // Only vector records: nothing to draw.
    EXPECT_EQ(DrawWmfBitmaps(Metafile(4, 3, Record(0x0418, {0, 0, 3, 3})), target), 0);
    // A placeable header in front is read over.
    std::string placeable;
    Put32(placeable, 0x9AC6CDD7u);
    for (int v : {0, 0, 0, 4, 3, 96, 0, 0, 0}) Put16(placeable, v);
    EXPECT_EQ(DrawWmfBitmaps(placeable + good, target), 1);
    EXPECT_EQ(target.pixel(3, 2), pic.pixel(3, 2));
}

}  // namespace
}  // namespace tavora
