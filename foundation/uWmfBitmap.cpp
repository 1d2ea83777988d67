#include "foundation/uWmfBitmap.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/uAImage.h"

namespace tavora {

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7u;

struct TBytes {
    std::string_view d;
    bool Has(std::size_t at, std::size_t n) const { return at <= d.size() && n <= d.size() - at; }
    std::uint16_t U16(std::size_t at) const {
        return Has(at, 2) ? std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8) : 0;
    }
    std::int16_t I16(std::size_t at) const { return std::int16_t(U16(at)); }
    std::uint32_t U32(std::size_t at) const { return std::uint32_t(U16(at)) | std::uint32_t(U16(at + 2)) << 16; }
};

// Where the standard header starts, npos when the bytes are no metafile.
std::size_t StandardHeader(const TBytes& b) {
    std::size_t at = 0;
    if (b.Has(0, 22) && b.U32(0) == PlaceableKey) at = 22;
    if (!b.Has(at, 18)) return std::string_view::npos;
    const std::uint16_t type = b.U16(at), words = b.U16(at + 2);
    if ((type != 1 && type != 2) || words != 9) return std::string_view::npos;
    return at;
}

// A packed DIB (info or core header, colours, bits) as a QImage; null
// when it cannot be read or would be too large.
QImage DecodeDib(std::string_view dib) {
    const TBytes b{dib};
    const std::uint32_t headerSize = b.U32(0);
    std::int64_t width = 0, height = 0;
    int bitCount = 0;
    std::uint32_t compression = 0, used = 0;
    std::size_t colours = 0;
    if (headerSize == 12) {
        if (!b.Has(0, 12)) return {};
        width = b.U16(4);
        height = b.I16(6);
        bitCount = b.U16(10);
        colours = bitCount <= 8 ? (std::size_t(1) << bitCount) * 3 : 0;
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (!b.Has(0, headerSize)) return {};
        width = std::int32_t(b.U32(4));
        height = std::int32_t(b.U32(8));
        bitCount = b.U16(14);
        compression = b.U32(16);
        used = b.U32(32);
        if (bitCount <= 8)
            colours = std::size_t(used && used < 256 ? used : (1u << bitCount)) * 4;
        else if (used <= 256)
            colours = std::size_t(used) * 4;
        if (compression == 3 && headerSize == 40) colours += 12;
    } else {
        return {};
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return {};
    if (width <= 0 || height == 0) return {};
    if (width > 32767 || std::abs(height) > 32767 || width * std::abs(height) > MaxPicturePixels) return {};
    const std::size_t offset = 14 + headerSize + colours;
    std::string bmp;
    bmp.reserve(14 + dib.size());
    bmp += "BM";
    const auto put32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) bmp.push_back(char((v >> (8 * k)) & 0xFF));
    };
    put32(std::uint32_t(std::min<std::size_t>(14 + dib.size(), 0xFFFFFFFFu)));
    put32(0);
    put32(std::uint32_t(offset));
    bmp.append(dib);
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bmp.data()),
                            int(std::min<std::size_t>(bmp.size(), 0x7FFFFFFF)), "BMP"))
        return {};
    return image;
}

}  // namespace

bool IsWindowsMetafile(std::string_view bytes) { return StandardHeader(TBytes{bytes}) != std::string_view::npos; }

int DrawWmfBitmaps(std::string_view bytes, QImage& target) {
    const TBytes b{bytes};
    const std::size_t header = StandardHeader(b);
    if (header == std::string_view::npos || target.isNull()) return 0;
    // The window: the placeable bounds until the records set one.
    double orgX = 0, orgY = 0, extX = 0, extY = 0;
    if (header == 22) {
        orgX = b.I16(6);
        orgY = b.I16(8);
        extX = double(b.I16(10)) - orgX;
        extY = double(b.I16(12)) - orgY;
    }
    int drawn = 0;
    QPainter painter;
    std::size_t at = header + 18;
    while (b.Has(at, 6)) {
        const std::uint32_t words = b.U32(at);
        const std::uint16_t function = b.U16(at + 4);
        if (function == 0 || words < 3 || std::uint64_t(words) * 2 > b.d.size() - at) break;
        const std::size_t p = at + 6, params = std::size_t(words) * 2 - 6;
        at += std::size_t(words) * 2;
        int srcX = 0, srcY = 0, srcW = 0, srcH = 0, dstX = 0, dstY = 0, dstW = 0, dstH = 0;
        std::size_t dib = 0;
        switch (function) {
            case 0x020B:  // SetWindowOrg
                orgY = b.I16(p);
                orgX = b.I16(p + 2);
                continue;
            case 0x020C:  // SetWindowExt
                extY = b.I16(p);
                extX = b.I16(p + 2);
                continue;
            case 0x0F43:  // StretchDIB
                srcH = b.I16(p + 6), srcW = b.I16(p + 8), srcY = b.I16(p + 10), srcX = b.I16(p + 12);
                dstH = b.I16(p + 14), dstW = b.I16(p + 16), dstY = b.I16(p + 18), dstX = b.I16(p + 20);
                dib = 22;
                break;
            case 0x0B41:  // DIBStretchBlt
                srcH = b.I16(p + 4), srcW = b.I16(p + 6), srcY = b.I16(p + 8), srcX = b.I16(p + 10);
                dstH = b.I16(p + 12), dstW = b.I16(p + 14), dstY = b.I16(p + 16), dstX = b.I16(p + 18);
                dib = 20;
                break;
            case 0x0940:  // DIBBitBlt
                srcY = b.I16(p + 4), srcX = b.I16(p + 6), srcH = dstH = b.I16(p + 8), srcW = dstW = b.I16(p + 10);
                dstY = b.I16(p + 12), dstX = b.I16(p + 14);
                dib = 16;
                break;
            case 0x0D33:  // SetDIBitsToDevice
                srcY = b.I16(p + 6), srcX = b.I16(p + 8), srcH = dstH = b.I16(p + 10), srcW = dstW = b.I16(p + 12);
                dstY = b.I16(p + 14), dstX = b.I16(p + 16);
                dib = 18;
                break;
            default: continue;
        }
        if (params <= dib) continue;  // a blit without a bitmap
        QImage picture = DecodeDib(b.d.substr(p + dib, params - dib));
        if (picture.isNull() || dstW == 0 || dstH == 0) continue;
        // Source rectangles count rows from the bottom of the bitmap.
        if (srcW <= 0 || srcH <= 0) {
            srcX = srcY = 0;
            srcW = picture.width();
            srcH = picture.height();
        }
        const QRect source(srcX, picture.height() - srcY - srcH, srcW, srcH);
        const double wx = extX != 0 ? extX : target.width(), wy = extY != 0 ? extY : target.height();
        const double sx = target.width() / wx, sy = target.height() / wy;
        double x0 = (dstX - orgX) * sx, y0 = (dstY - orgY) * sy;
        double x1 = (dstX + dstW - orgX) * sx, y1 = (dstY + dstH - orgY) * sy;
        const bool flipX = x1 < x0, flipY = y1 < y0;
        if (flipX) std::swap(x0, x1);
        if (flipY) std::swap(y0, y1);
        if (flipX || flipY) picture = picture.mirrored(flipX, flipY);
        if (!painter.isActive() && !painter.begin(&target)) return drawn;
        painter.drawImage(QRectF(x0, y0, x1 - x0, y1 - y0), picture, QRectF(source));
        ++drawn;
    }
    if (painter.isActive()) painter.end();
    return drawn;
}

}  // namespace tavora
