#include "foundation/uAImage.h"
#include "foundation/uNamedFile.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QScreen>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <gif_lib.h>

#include "platform/Desktop.h"

namespace tavora {

bool PaletteDisplay = false;
bool GifTransparencyBusy = false;
std::function<void(TColorReduction)> ColorReductionProbe;

void DetectPaletteDisplay() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) PaletteDisplay = screen->depth() < 9;
}

namespace {

// Pictures are read whole; a file larger than this is not a picture we show.
constexpr std::int64_t MaxPictureFileBytes = 256LL * 1024 * 1024;
// A GIF's frames cost memory out of all proportion to its bytes: its logical
// screen, the frames read and the frames drawn each stay within these.
constexpr std::int64_t MaxGifScreenPixels = 16LL * 1024 * 1024;
constexpr std::int64_t GifFramePixelBudget = 2 * MaxGifScreenPixels;

// ---- files ------------------------------------------------------------------

// Reads a picture file whole through the gate for files a document names:
// a FIFO or device is refused without blocking, and says what it is.
std::string ReadWholeFile(const std::string& path) {
    std::string bytes, reason;
    if (!ReadNamedFile(path, bytes, reason, MaxPictureFileBytes))
        throw EGraphicError("Not a picture file: " + path + " (" + reason + ")");
    return bytes;
}

// Writes the bytes beside the file and renames them into place: the previous
// file stays as it was when anything fails, and a link at the place stays,
// the file it leads to written (as every file the user names).
void WriteFileReplacing(const std::string& path, const std::string& bytes) {
    if (path.empty()) throw EGraphicError("No file name");
    switch (WriteFileAtomically(path, bytes, UserFileMode)) {
        case TAtomicWrite::Written: return;
        case TAtomicWrite::NotCreated: throw EGraphicError("Cannot create " + path + ": " + std::strerror(errno));
        case TAtomicWrite::NotWritten: throw EGraphicError("Cannot write " + path + ": " + std::strerror(errno));
    }
}

void CheckPixels(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width * height > MaxPicturePixels)
        throw EGraphicError("Picture size out of range");
}

// The picture as opaque RGB32, transparent parts laid on white.
QImage OnWhite(const QImage& image) {
    // Opaque already: laid on white it stays as it is.
    if (image.format() == QImage::Format_RGB32) return image;
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_RGB32);
    if (out.isNull()) throw EGraphicError("Out of memory");
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            const auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            o[x] = qRgb(blend(qRed(p)), blend(qGreen(p)), blend(qBlue(p)));
        }
    }
    return out;
}

// ---- octree colour reduction ----------------------------------------------------

// Pixels are added one by one; whenever the tree holds more leaves than
// colours allowed, the reducible node of the deepest level with the fewest
// pixels through it (of equal ones the newest) takes its leaves' colours.
class Octree {
public:
    // The tree's room is kept for the thread's next picture: made afresh for
    // each, it cost a picture more in page faults than in work.
    explicit Octree(int maxColors) : maxColors_(maxColors), room_(ThreadRoom()) {
        nodes_.clear();
        free_.clear();
        for (std::vector<Entry>& heap : reducible_) heap.clear();
        NewNode(0);
    }
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    void Add(QRgb color) {
        std::int32_t node = 0;
        for (int level = 0;; ++level) {
            Node& n = nodes_[static_cast<std::size_t>(node)];
            ++n.through;
            if (n.leaf) {
                n.r += static_cast<std::uint64_t>(qRed(color));
                n.g += static_cast<std::uint64_t>(qGreen(color));
                n.b += static_cast<std::uint64_t>(qBlue(color));
                ++n.count;
                break;
            }
            const int slot = Slot(color, level);
            std::int32_t child = n.child[slot];
            if (child < 0) {
                child = NewNode(level + 1);
                nodes_[static_cast<std::size_t>(node)].child[slot] = child;
            }
            node = child;
        }
        while (leaves_ > maxColors_) Reduce();
    }

    // Adds `times` more pixels of the colour added last: they follow its way
    // to its leaf, which is there still, and make no node.
    void AddAgain(QRgb color, std::uint32_t times) {
        std::int32_t node = 0;
        for (int level = 0; node >= 0; ++level) {
            Node& n = nodes_[static_cast<std::size_t>(node)];
            n.through += times;
            if (n.leaf) {
                n.r += std::uint64_t(qRed(color)) * times;
                n.g += std::uint64_t(qGreen(color)) * times;
                n.b += std::uint64_t(qBlue(color)) * times;
                n.count += times;
                return;
            }
            node = n.child[Slot(color, level)];
        }
    }

    // Gives every leaf its palette index and colour, the leaves in the order
    // they were made.
    std::vector<QRgb> Palette() {
        std::vector<std::int32_t> leaves;
        for (std::size_t id = 0; id < nodes_.size(); ++id)
            if (nodes_[id].leaf && nodes_[id].count > 0) leaves.push_back(static_cast<std::int32_t>(id));
        std::sort(leaves.begin(), leaves.end(), [this](std::int32_t a, std::int32_t b) {
            return nodes_[static_cast<std::size_t>(a)].made < nodes_[static_cast<std::size_t>(b)].made;
        });
        std::vector<QRgb> palette;
        for (const std::int32_t id : leaves) {
            Node& n = nodes_[static_cast<std::size_t>(id)];
            n.index = static_cast<int>(palette.size());
            palette.push_back(qRgb(static_cast<int>(n.r / n.count), static_cast<int>(n.g / n.count),
                                   static_cast<int>(n.b / n.count)));
        }
        return palette;
    }

    int IndexOf(QRgb color) const {
        std::int32_t node = 0;
        for (int level = 0;; ++level) {
            const Node& n = nodes_[static_cast<std::size_t>(node)];
            if (n.leaf) return n.index;
            const std::int32_t child = n.child[Slot(color, level)];
            if (child < 0) return 0;  // every colour mapped was added, so this is not reached
            node = child;
        }
    }

private:
    // A picture has at most MaxPicturePixels pixels, each making at most
    // nine nodes: the counts fit 32 bits.
    static_assert(MaxPicturePixels * 9 < (std::int64_t(1) << 32));

    struct Node {
        std::uint64_t r = 0, g = 0, b = 0;
        std::uint32_t count = 0;
        std::uint32_t through = 0;  // pixels added through this node
        std::uint32_t made = 0;     // when the node was made: the newest wins a tie
        std::int32_t index = 0;
        std::array<std::int32_t, 8> child{};
        bool leaf = false;
    };

    // A reducible node as its level's heap holds it (walking the level's
    // nodes for the fewest pixels at each merge was most of reducing a
    // photograph). `through` is its count when it went in: counts only grow,
    // so an entry whose count is behind the node's is put back with the
    // count it now has when it comes to the top, and the top whose count is
    // current is the node to reduce.
    struct Entry {
        std::uint32_t through;
        std::uint32_t made;
        std::int32_t id;
    };
    // Orders the heap's top as the fewest pixels, then the newest.
    static bool After(const Entry& a, const Entry& b) {
        return a.through != b.through ? a.through > b.through : a.made < b.made;
    }

    static int Slot(QRgb color, int level) {
        const int bit = 7 - level;
        return (((qRed(color) >> bit) & 1) << 2) | (((qGreen(color) >> bit) & 1) << 1) | ((qBlue(color) >> bit) & 1);
    }

    // A new node is made on the way of a pixel, whose count it gets at once.
    std::int32_t NewNode(int level) {
        std::int32_t id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
        } else {
            id = static_cast<std::int32_t>(nodes_.size());
            nodes_.emplace_back();
        }
        Node& n = nodes_[static_cast<std::size_t>(id)];
        n = Node();
        n.child.fill(-1);
        n.leaf = level == 8;
        n.made = made_++;
        if (n.leaf) {
            ++leaves_;
        } else {
            std::vector<Entry>& heap = reducible_[static_cast<std::size_t>(level)];
            heap.push_back(Entry{level == 0 ? 0u : 1u, n.made, id});
            std::push_heap(heap.begin(), heap.end(), After);
        }
        return id;
    }

    // The reducible node of the deepest level with the fewest pixels merges
    // its children into it, so the rarest colours are the first to be shared.
    void Reduce() {
        int level = 7;
        while (level > 0 && reducible_[static_cast<std::size_t>(level)].empty()) --level;
        std::vector<Entry>& heap = reducible_[static_cast<std::size_t>(level)];
        std::int32_t best = -1;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), After);
            Entry& top = heap.back();
            const std::uint32_t now = nodes_[static_cast<std::size_t>(top.id)].through;
            if (top.through == now) {
                best = top.id;
                heap.pop_back();
                break;
            }
            top.through = now;
            std::push_heap(heap.begin(), heap.end(), After);
        }
        if (best < 0) return;
        Node& n = nodes_[static_cast<std::size_t>(best)];
        // The children of a node of the deepest reducible level are all leaves.
        for (std::int32_t& c : n.child) {
            if (c < 0) continue;
            const Node& child = nodes_[static_cast<std::size_t>(c)];
            n.r += child.r;
            n.g += child.g;
            n.b += child.b;
            n.count += child.count;
            nodes_[static_cast<std::size_t>(c)].leaf = false;  // no longer a palette entry
            free_.push_back(c);
            --leaves_;
            c = -1;
        }
        n.leaf = true;
        ++leaves_;
    }

    // The nodes live at most: the leaves allowed and the nodes above them,
    // whatever the size of the picture, as the nodes merged away are made again.
    struct Room {
        std::vector<Node> nodes;
        std::vector<std::int32_t> free;               // nodes merged away, to be made again
        std::array<std::vector<Entry>, 8> reducible;  // a heap of each level's reducible nodes
    };
    static Room& ThreadRoom() {
        thread_local Room room;
        return room;
    }

    int maxColors_;
    int leaves_ = 0;
    std::uint32_t made_ = 0;
    Room& room_;
    std::vector<Node>& nodes_ = room_.nodes;
    std::vector<std::int32_t>& free_ = room_.free;
    std::array<std::vector<Entry>, 8>& reducible_ = room_.reducible;
};

template <typename IndexOf>
QImage Indexed(const QImage& rgb, const std::vector<QRgb>& palette, const IndexOf& index) {
    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull()) throw EGraphicError("Out of memory");
    out.setColorTable(QList<QRgb>(palette.begin(), palette.end()));
    QRgb lastColor = 0;
    int lastIndex = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = in[x] | 0xFF000000u;
            if (lastIndex < 0 || p != lastColor) {
                lastColor = p;
                lastIndex = index(p);
            }
            o[x] = static_cast<uchar>(lastIndex);
        }
    }
    return out;
}

// A picture of at most 256 colours (a screenshot, a drawing, an icon: most
// pictures in documents) keeps its colours exactly. The octree gives it the
// same palette, each colour once in the order first seen, but building the
// tree for every pixel cost most of importing a document with pictures.
// Null when the picture has more colours.
QImage ExactIndexed(const QImage& rgb) {
    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull()) throw EGraphicError("Out of memory");
    // Open addressing over 1024 places; no key is 0, every colour being opaque.
    std::array<QRgb, 1024> keys{};
    std::array<uchar, 1024> values{};
    QList<QRgb> palette;
    QRgb lastColor = 0;
    uchar lastIndex = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = in[x] | 0xFF000000u;
            if (p != lastColor) {
                std::size_t slot = (p * 2654435761u) >> 22;
                while (keys[slot] != 0 && keys[slot] != p) slot = (slot + 1) & 1023;
                if (keys[slot] == 0) {
                    if (palette.size() == 256) return QImage();
                    keys[slot] = p;
                    values[slot] = static_cast<uchar>(palette.size());
                    palette.push_back(p);
                }
                lastColor = p;
                lastIndex = values[slot];
            }
            o[x] = lastIndex;
        }
    }
    out.setColorTable(palette);
    return out;
}

QImage ReduceWithoutProbe(const QImage& image, TColorReduction reduction) {
    if (image.isNull()) throw EGraphicError("No picture to reduce");
    CheckPixels(image.width(), image.height());
    const QImage rgb = OnWhite(image);
    if (reduction == TColorReduction::WebPalette) {
        const auto& web = WebPalette();
        return Indexed(rgb, std::vector<QRgb>(web.begin(), web.end()), [](QRgb c) { return NearestWebColor(c); });
    }
    if (QImage exact = ExactIndexed(rgb); !exact.isNull()) return exact;
    Octree tree(256);
    // A pixel the same as the one before it goes where that one went, and
    // makes no leaf: a run of them is added at once.
    QRgb last = 0;
    std::uint32_t repeats = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = in[x] | 0xFF000000u;
            if (p == last) {
                ++repeats;
                continue;
            }
            if (repeats > 0) tree.AddAgain(last, repeats);
            repeats = 0;
            tree.Add(p);
            last = p;
        }
    }
    if (repeats > 0) tree.AddAgain(last, repeats);
    const std::vector<QRgb> palette = tree.Palette();
    return Indexed(rgb, palette, [&tree](QRgb c) { return tree.IndexOf(c); });
}

// ---- GIF through giflib -----------------------------------------------------------

struct GifSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), source->size - source->pos);
    std::memcpy(buffer, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

int WriteGifBytes(GifFileType* gif, const GifByteType* buffer, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
    return count;
}

std::vector<QRgb> MapColors(const ColorMapObject* map) {
    std::vector<QRgb> colors;
    if (!map || !map->Colors) return colors;
    for (int i = 0; i < map->ColorCount; ++i)
        colors.push_back(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return colors;
}

// A giflib colour map of a power-of-two size holding the colours; nullptr for none.
ColorMapObject* MakeMap(const std::vector<QRgb>& colors) {
    if (colors.empty()) return nullptr;
    int size = 2;
    while (size < static_cast<int>(colors.size()) && size < 256) size *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colors.size() && i < entries.size(); ++i)
        entries[i] =
            GifColorType{static_cast<GifByteType>(qRed(colors[i])), static_cast<GifByteType>(qGreen(colors[i])),
                         static_cast<GifByteType>(qBlue(colors[i]))};
    ColorMapObject* map = GifMakeMapObject(size, entries.data());
    if (!map) throw EGraphicError("Out of memory");
    return map;
}

int MapBits(const std::vector<QRgb>& colors) {
    int bits = 1;
    while ((1 << bits) < static_cast<int>(colors.size()) && bits < 8) ++bits;
    return bits;
}

struct GifReaderGuard {
    GifFileType* gif = nullptr;
    ~GifReaderGuard() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

struct GifWriterGuard {
    GifFileType* gif = nullptr;
    ~GifWriterGuard() {
        int error = 0;
        if (gif) EGifCloseFile(gif, &error);
    }
};

struct MapGuard {
    ColorMapObject* map = nullptr;
    ~MapGuard() {
        if (map) GifFreeMapObject(map);
    }
};

void PutExtension(GifFileType* gif, const TGifExtension& extension) {
    if (EGifPutExtensionLeader(gif, extension.function) == GIF_ERROR) throw EGraphicError("GIF write error");
    for (const std::string& block : extension.blocks) {
        // A sub-block holds 1 to 255 bytes: longer data is split.
        for (std::size_t at = 0; at < block.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, block.size() - at);
            if (EGifPutExtensionBlock(gif, static_cast<int>(n), block.data() + at) == GIF_ERROR)
                throw EGraphicError("GIF write error");
        }
    }
    if (EGifPutExtensionTrailer(gif) == GIF_ERROR) throw EGraphicError("GIF write error");
}

// Draws the first `count` frames on the logical screen, one image each.
std::vector<QImage> Render(const TGifImage& gif, std::size_t count) {
    std::vector<QImage> out;
    if (gif.Frames.empty()) return out;
    CheckPixels(gif.Width, gif.Height);
    // Keep the rendered frames within a bounded amount of memory.
    const std::int64_t budget = GifFramePixelBudget;
    const std::int64_t perFrame = std::int64_t(gif.Width) * gif.Height;
    count = std::min<std::size_t>(
        {count, gif.Frames.size(), static_cast<std::size_t>(std::max<std::int64_t>(1, budget / perFrame))});
    QImage canvas(gif.Width, gif.Height, QImage::Format_ARGB32);
    if (canvas.isNull()) throw EGraphicError("Out of memory");
    canvas.fill(Qt::transparent);
    for (std::size_t f = 0; f < count; ++f) {
        const TGifFrame& frame = gif.Frames[f];
        TGifControl control;
        const bool hasControl = frame.GetControl(control);
        const QImage previous = hasControl && control.disposal == 3 ? canvas.copy() : QImage();
        const std::vector<QRgb>& map = gif.ColorMapOf(frame);
        for (int y = 0; y < frame.height; ++y) {
            const int cy = frame.top + y;
            if (cy < 0 || cy >= gif.Height) continue;
            auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(cy));
            for (int x = 0; x < frame.width; ++x) {
                const int cx = frame.left + x;
                if (cx < 0 || cx >= gif.Width) continue;
                const int index = frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                                               static_cast<std::size_t>(x)];
                if (hasControl && control.transparent && index == control.transparentIndex) continue;
                line[cx] = static_cast<std::size_t>(index) < map.size()
                               ? (map[static_cast<std::size_t>(index)] | 0xFF000000u)
                               : qRgb(0, 0, 0);
            }
        }
        out.push_back(canvas.copy());
        if (hasControl && control.disposal == 2) {
            for (int y = std::max(0, frame.top); y < std::min(gif.Height, frame.top + frame.height); ++y) {
                auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
                for (int x = std::max(0, frame.left); x < std::min(gif.Width, frame.left + frame.width); ++x)
                    line[x] = 0;
            }
        } else if (hasControl && control.disposal == 3) {
            canvas = previous;
        }
    }
    return out;
}

// ---- JPEG through libjpeg ----------------------------------------------------------
// libjpeg reports fatal errors through a callback that must not return; it
// jumps back to the setjmp of the small C-style functions below, which hold
// no objects with destructors.

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

extern "C" void JpegQuiet(j_common_ptr, int) {}

struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegError error;
    bool created = false;
    bool tooLarge = false;
    bool cmyk = false;
};

bool JpegStart(JpegDecoder* d, const unsigned char* data, unsigned long size) {
    d->info.err = jpeg_std_error(&d->error.pub);
    d->error.pub.error_exit = JpegErrorExit;
    d->error.pub.emit_message = JpegQuiet;
    d->error.message[0] = '\0';
    if (setjmp(d->error.jump)) return false;
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_mem_src(&d->info, data, size);
    jpeg_read_header(&d->info, TRUE);
    // Checked before decompression starts: a progressive picture allocates
    // its whole coefficient buffer there.
    if (std::int64_t(d->info.image_width) * d->info.image_height > MaxPicturePixels || d->info.image_width == 0 ||
        d->info.image_height == 0) {
        d->tooLarge = true;
        return false;
    }
    if (d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK) {
        d->info.out_color_space = JCS_CMYK;
        d->cmyk = true;
    } else {
        d->info.out_color_space = JCS_EXT_BGRX;  // the byte order of QImage::Format_RGB32 here
    }
    jpeg_start_decompress(&d->info);
    return true;
}

bool JpegReadRows(JpegDecoder* d, unsigned char* bits, std::size_t bytesPerLine) {
    if (setjmp(d->error.jump)) return false;
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = bits + std::size_t(d->info.output_scanline) * bytesPerLine;
        jpeg_read_scanlines(&d->info, &row, 1);
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

struct JpegEncoder {
    jpeg_compress_struct info;
    JpegError error;
    unsigned char* out = nullptr;
    unsigned long size = 0;
};

bool JpegEncode(JpegEncoder* e, unsigned char* rgb, int width, int height, std::size_t bytesPerLine, int quality) {
    e->info.err = jpeg_std_error(&e->error.pub);
    e->error.pub.error_exit = JpegErrorExit;
    e->error.pub.emit_message = JpegQuiet;
    if (setjmp(e->error.jump)) {
        jpeg_destroy_compress(&e->info);
        return false;
    }
    jpeg_create_compress(&e->info);
    jpeg_mem_dest(&e->info, &e->out, &e->size);
    e->info.image_width = static_cast<JDIMENSION>(width);
    e->info.image_height = static_cast<JDIMENSION>(height);
    e->info.input_components = 3;
    e->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, quality, TRUE);
    jpeg_start_compress(&e->info, TRUE);
    while (e->info.next_scanline < e->info.image_height) {
        JSAMPROW row = rgb + std::size_t(e->info.next_scanline) * bytesPerLine;
        jpeg_write_scanlines(&e->info, &row, 1);
    }
    jpeg_finish_compress(&e->info);
    jpeg_destroy_compress(&e->info);
    return true;
}

// ---- metafiles ----------------------------------------------------------------

std::uint32_t U32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::int16_t I16(std::string_view b, std::size_t at) {
    std::int16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
    return v;
}

bool IsPlaceableWmf(std::string_view b) { return U32(b, 0) == 0x9AC6CDD7u; }
bool IsPlainWmf(std::string_view b) {
    const auto type = static_cast<std::uint16_t>(I16(b, 0));
    const auto header = static_cast<std::uint16_t>(I16(b, 2));
    const auto version = static_cast<std::uint16_t>(I16(b, 4));
    return b.size() >= 18 && (type == 1 || type == 2) && header == 9 && (version == 0x300 || version == 0x100);
}
bool IsEmf(std::string_view b) { return b.size() >= 44 && U32(b, 0) == 1 && b.substr(40, 4) == " EMF"; }

}  // namespace

// ---- colours ----------------------------------------------------------------

const std::array<QRgb, 216>& WebPalette() {
    static const std::array<QRgb, 216> palette = [] {
        std::array<QRgb, 216> p{};
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p[static_cast<std::size_t>(36 * r + 6 * g + b)] = qRgb(51 * r, 51 * g, 51 * b);
        return p;
    }();
    return palette;
}

int NearestWebColor(QRgb color) {
    const auto level = [](int c) { return (c + 25) / 51; };
    return 36 * level(qRed(color)) + 6 * level(qGreen(color)) + level(qBlue(color));
}

QImage ReduceColors(const QImage& image, TColorReduction reduction) {
    if (ColorReductionProbe) ColorReductionProbe(reduction);
    return ReduceWithoutProbe(image, reduction);
}

// ---- GIF model -------------------------------------------------------------------

TGifExtension* TGifFrame::ControlExtension() {
    for (TGifExtension& e : extensions)
        if (e.function == GifControlFunction) return &e;
    return nullptr;
}

const TGifExtension* TGifFrame::ControlExtension() const {
    for (const TGifExtension& e : extensions)
        if (e.function == GifControlFunction) return &e;
    return nullptr;
}

bool TGifFrame::GetControl(TGifControl& control) const {
    const TGifExtension* e = ControlExtension();
    if (!e) return false;
    std::string data;
    for (const std::string& b : e->blocks) data += b;
    if (data.size() < 4) data.resize(4, '\0');
    const auto flags = static_cast<unsigned char>(data[0]);
    control.disposal = (flags >> 2) & 7;
    control.userInput = (flags & 2) != 0;
    control.transparent = (flags & 1) != 0;
    control.delay = static_cast<unsigned char>(data[1]) | (static_cast<unsigned char>(data[2]) << 8);
    control.transparentIndex = static_cast<unsigned char>(data[3]);
    return true;
}

void TGifFrame::SetControl(const TGifControl& control) {
    std::string data(4, '\0');
    data[0] =
        static_cast<char>(((control.disposal & 7) << 2) | (control.userInput ? 2 : 0) | (control.transparent ? 1 : 0));
    data[1] = static_cast<char>(control.delay & 0xFF);
    data[2] = static_cast<char>((control.delay >> 8) & 0xFF);
    data[3] = static_cast<char>(control.transparentIndex & 0xFF);
    if (TGifExtension* e = ControlExtension()) {
        e->blocks = {data};
        return;
    }
    // The control extension goes last, right before the image it governs.
    extensions.push_back(TGifExtension{GifControlFunction, {data}});
}

const std::vector<QRgb>& TGifImage::ColorMapOf(const TGifFrame& frame) const {
    return frame.colorMap.empty() ? GlobalMap : frame.colorMap;
}

bool TGifImage::IsTransparent() const {
    TGifControl control;
    return !Frames.empty() && Frames.front().GetControl(control) && control.transparent;
}

void TGifImage::LoadFromBytes(std::string_view bytes) {
    Clear();
    GifSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    int error = 0;
    GifReaderGuard guard;
    guard.gif = DGifOpen(&source, ReadGifBytes, &error);
    if (!guard.gif) throw EGraphicError("Not a GIF picture");
    GifFileType* gif = guard.gif;

    TGifImage image;
    image.Width = gif->SWidth;
    image.Height = gif->SHeight;
    image.GlobalMap = MapColors(gif->SColorMap);
    image.BackgroundIndex = gif->SBackGroundColor;
    image.AspectByte = gif->AspectByte;

    std::vector<TGifExtension> pending;
    std::int64_t pixelsRead = 0;
    bool damaged = false;
    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            damaged = true;
            break;
        }
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) == GIF_ERROR) {
                    damaged = true;
                    done = true;
                    break;
                }
                const GifImageDesc& desc = gif->Image;
                const std::int64_t pixels = std::int64_t(desc.Width) * desc.Height;
                if (desc.Width <= 0 || desc.Height <= 0 || pixelsRead + pixels > GifFramePixelBudget)
                    throw EGraphicError("GIF frame size out of range");
                pixelsRead += pixels;
                TGifFrame frame;
                frame.left = desc.Left;
                frame.top = desc.Top;
                frame.width = desc.Width;
                frame.height = desc.Height;
                frame.interlaced = desc.Interlace;
                frame.colorMap = MapColors(desc.ColorMap);
                frame.pixels.assign(static_cast<std::size_t>(pixels), 0);
                frame.extensions = std::move(pending);
                pending.clear();
                bool ok = true;
                const auto readRow = [&](int y) {
                    auto* row = frame.pixels.data() + std::size_t(y) * std::size_t(frame.width);
                    if (ok && DGifGetLine(gif, row, frame.width) == GIF_ERROR) ok = false;
                };
                if (frame.interlaced) {
                    constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                    for (int pass = 0; pass < 4; ++pass)
                        for (int y = start[pass]; y < frame.height; y += step[pass]) readRow(y);
                } else {
                    for (int y = 0; y < frame.height; ++y) readRow(y);
                }
                if (!ok) {
                    // A frame cut short is shown as far as it came.
                    damaged = true;
                    done = true;
                }
                image.Frames.push_back(std::move(frame));
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int function = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif, &function, &block) == GIF_ERROR) {
                    damaged = true;
                    done = true;
                    break;
                }
                TGifExtension extension;
                extension.function = function;
                while (block) {
                    extension.blocks.emplace_back(reinterpret_cast<const char*>(block + 1), block[0]);
                    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                        damaged = true;
                        done = true;
                        break;
                    }
                }
                pending.push_back(std::move(extension));
                break;
            }
            case TERMINATE_RECORD_TYPE: done = true; break;
            default:
                damaged = true;
                done = true;
                break;
        }
    }
    if (image.Frames.empty()) throw EGraphicError(damaged ? "Damaged GIF picture" : "GIF picture without frames");
    image.TrailingExtensions = std::move(pending);
    if (image.Width <= 0 || image.Height <= 0) {
        for (const TGifFrame& f : image.Frames) {
            image.Width = std::max(image.Width, f.left + f.width);
            image.Height = std::max(image.Height, f.top + f.height);
        }
    }
    if (image.Width <= 0 || image.Height <= 0 || std::int64_t(image.Width) * image.Height > MaxGifScreenPixels)
        throw EGraphicError("GIF picture size out of range");
    *this = std::move(image);
}

void TGifImage::LoadFromFile(const std::string& path) { LoadFromBytes(ReadWholeFile(path)); }

std::string TGifImage::SaveToBytes() const {
    if (Frames.empty()) throw EGraphicError("No GIF frames to write");
    std::string out;
    int error = 0;
    GifWriterGuard guard;
    guard.gif = EGifOpen(&out, WriteGifBytes, &error);
    if (!guard.gif) throw EGraphicError("GIF write error");
    GifFileType* gif = guard.gif;

    bool extensions = !TrailingExtensions.empty();
    for (const TGifFrame& f : Frames) extensions = extensions || !f.extensions.empty();
    EGifSetGifVersion(gif, extensions);

    // giflib needs a colour map for every frame: a frame without one of its
    // own and a GIF without a global one get two-colour black and white.
    std::vector<QRgb> global = GlobalMap;
    bool framesWithoutMap = false;
    for (const TGifFrame& f : Frames) framesWithoutMap = framesWithoutMap || f.colorMap.empty();
    if (global.empty() && framesWithoutMap) global = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // A frame may use indices past the end of its map (the reader passes
    // them on); the map written grows to hold them, so no index is cut.
    const auto largestIndex = [](const TGifFrame& f) {
        return f.pixels.empty() ? 0 : static_cast<int>(*std::max_element(f.pixels.begin(), f.pixels.end()));
    };
    const auto cover = [](std::vector<QRgb> map, int largest) {
        if (static_cast<int>(map.size()) <= largest) map.resize(static_cast<std::size_t>(largest) + 1, qRgb(0, 0, 0));
        return map;
    };
    for (const TGifFrame& f : Frames)
        if (f.colorMap.empty()) global = cover(std::move(global), largestIndex(f));
    MapGuard globalMap{MakeMap(global)};
    if (EGifPutScreenDesc(gif, Width, Height, global.empty() ? 8 : MapBits(global), BackgroundIndex, globalMap.map) ==
        GIF_ERROR)
        throw EGraphicError("GIF write error");

    for (const TGifFrame& f : Frames) {
        for (const TGifExtension& e : f.extensions) PutExtension(gif, e);
        MapGuard local{f.colorMap.empty() ? nullptr : MakeMap(cover(f.colorMap, largestIndex(f)))};
        if (EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, local.map) == GIF_ERROR)
            throw EGraphicError("GIF write error");
        // giflib masks the indices in place: hand it a copy.
        std::vector<GifPixelType> pixels(f.pixels.begin(), f.pixels.end());
        if (pixels.size() != std::size_t(f.width) * std::size_t(f.height) ||
            EGifPutLine(gif, pixels.data(), static_cast<int>(pixels.size())) == GIF_ERROR)
            throw EGraphicError("GIF write error");
        // giflib keeps its copy of a frame's own map until the next frame
        // that has one, and loses it when the next frame has none: it goes now.
        if (gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
    }
    for (const TGifExtension& e : TrailingExtensions) PutExtension(gif, e);
    guard.gif = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw EGraphicError("GIF write error");
    return out;
}

void TGifImage::SaveToFile(const std::string& path) const { WriteFileReplacing(path, SaveToBytes()); }

TGifImage TGifImage::FromImage(const QImage& image, TColorReduction reduction) {
    const QImage indexed = ReduceColors(image, reduction);
    TGifImage gif;
    gif.Width = indexed.width();
    gif.Height = indexed.height();
    const QList<QRgb> table = indexed.colorTable();
    gif.GlobalMap.assign(table.begin(), table.end());
    TGifFrame frame;
    frame.width = gif.Width;
    frame.height = gif.Height;
    frame.pixels.resize(std::size_t(frame.width) * std::size_t(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(frame.pixels.data() + std::size_t(y) * std::size_t(frame.width), indexed.constScanLine(y),
                    std::size_t(frame.width));
    gif.Frames.push_back(std::move(frame));
    return gif;
}

std::vector<QImage> TGifImage::RenderFrames() const { return Render(*this, Frames.size()); }

QImage TGifImage::FirstImage() const {
    std::vector<QImage> frames = Render(*this, 1);
    return frames.empty() ? QImage() : frames.front();
}

void SetGifTransparency(TGifImage& gif, const std::string& fileName, bool on) {
    struct Busy {
        Busy() { GifTransparencyBusy = true; }
        ~Busy() { GifTransparencyBusy = false; }
    } busy;
    try {
        for (TGifFrame& frame : gif.Frames) {
            TGifControl control;
            const bool has = frame.GetControl(control);
            if (!has && !on) continue;  // nothing to clear
            control.transparent = on;
            if (on && frame.height > 1)
                control.transparentIndex = frame.pixels[std::size_t(frame.height - 1) * std::size_t(frame.width)];
            frame.SetControl(control);
        }
        try {
            gif.SaveToFile(fileName);
        } catch (...) {
            // The file keeps what it held; the reload below shows that.
        }
    } catch (...) {
    }
    try {
        gif.Clear();
        gif.LoadFromFile(fileName);
    } catch (...) {
        gif.Clear();
    }
}

// ---- JPEG ----------------------------------------------------------------------

QImage DecodeJpeg(std::string_view bytes) {
    auto decoder = std::make_unique<JpegDecoder>();
    JpegDecoder* d = decoder.get();
    struct Destroy {
        JpegDecoder* d;
        ~Destroy() {
            if (d->created) jpeg_destroy_decompress(&d->info);
        }
    } destroy{d};
    if (!JpegStart(d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size())))
        throw EGraphicError(d->tooLarge ? "JPEG picture size out of range"
                                        : std::string("JPEG error: ") + d->error.message);
    const int width = static_cast<int>(d->info.output_width);
    const int height = static_cast<int>(d->info.output_height);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) throw EGraphicError("Out of memory");
    if (!JpegReadRows(d, image.bits(), static_cast<std::size_t>(image.bytesPerLine())))
        throw EGraphicError(std::string("JPEG error: ") + d->error.message);
    if (d->cmyk) {
        // Adobe writes CMYK inverted; others as printed.
        const bool inverted = d->info.saw_Adobe_marker;
        for (int y = 0; y < height; ++y) {
            uchar* p = image.scanLine(y);
            auto* out = reinterpret_cast<QRgb*>(p);
            for (int x = 0; x < width; ++x) {
                int c = p[4 * x], m = p[4 * x + 1], yy = p[4 * x + 2], k = p[4 * x + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                out[x] = qRgb(c * k / 255, m * k / 255, yy * k / 255);
            }
        }
    }
    return image;
}

std::string EncodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) throw EGraphicError("No picture to write");
    CheckPixels(image.width(), image.height());
    const QImage rgb = OnWhite(image).convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) throw EGraphicError("Out of memory");
    auto encoder = std::make_unique<JpegEncoder>();
    // libjpeg only reads the rows; its interface is not const.
    auto* bits = const_cast<unsigned char*>(rgb.constBits());
    const bool ok = JpegEncode(encoder.get(), bits, rgb.width(), rgb.height(),
                               static_cast<std::size_t>(rgb.bytesPerLine()), std::clamp(quality, 1, 100));
    std::string out;
    if (encoder->out) {
        if (ok) out.assign(reinterpret_cast<const char*>(encoder->out), encoder->size);
        std::free(encoder->out);
    }
    if (!ok) throw EGraphicError(std::string("JPEG error: ") + encoder->error.message);
    return out;
}

// ---- pictures -------------------------------------------------------------------

QImage MetafilePlaceholder(std::string_view bytes) {
    int width = 0, height = 0;
    if (IsPlaceableWmf(bytes)) {
        const int inch = static_cast<std::uint16_t>(I16(bytes, 14));
        const int w = std::abs(I16(bytes, 10) - I16(bytes, 6));
        const int h = std::abs(I16(bytes, 12) - I16(bytes, 8));
        if (inch > 0) {
            width = w * 96 / inch;
            height = h * 96 / inch;
        }
    } else if (IsEmf(bytes)) {
        // The bounds in device pixels, both edges inclusive.
        const auto left = static_cast<std::int32_t>(U32(bytes, 8)), top = static_cast<std::int32_t>(U32(bytes, 12));
        const auto right = static_cast<std::int32_t>(U32(bytes, 16)),
                   bottom = static_cast<std::int32_t>(U32(bytes, 20));
        width = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(right) - left + 1, 0, 4096));
        height = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(bottom) - top + 1, 0, 4096));
    }
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) width = height = 100;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.drawLine(0, 0, width - 1, height - 1);
    painter.drawLine(0, height - 1, width - 1, 0);
    return image;
}

void TPicture::Clear() {
    kind_ = TGraphicKind::None;
    image_ = QImage();
    gif_.Clear();
    metafile_.clear();
    enhanced_ = false;
}

void TPicture::LoadFromFile(const std::string& path) {
    try {
        LoadFromBytes(ReadWholeFile(path));
    } catch (...) {
        Clear();
        throw;
    }
}

void TPicture::LoadFromBytes(std::string_view bytes) {
    Clear();
    try {
        if (bytes.substr(0, 4) == "GIF8") {
            TGifImage gif;
            gif.LoadFromBytes(bytes);
            AssignGif(std::move(gif));
        } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                   static_cast<unsigned char>(bytes[1]) == 0xD8) {
            AssignImage(DecodeJpeg(bytes), TGraphicKind::Jpeg);
        } else if (IsPlaceableWmf(bytes) || IsPlainWmf(bytes) || IsEmf(bytes)) {
            kind_ = TGraphicKind::Metafile;
            metafile_.assign(bytes);
            enhanced_ = IsEmf(bytes);
            image_ = MetafilePlaceholder(bytes);
        } else {
            // BMP, PNG and the other raster formats QImage reads; JPEG and
            // GIF never get here, they are recognised above.
            QImage image;
            if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
                throw EGraphicError("Unknown picture format");
            CheckPixels(image.width(), image.height());
            AssignImage(image, TGraphicKind::Bitmap);
        }
    } catch (...) {
        Clear();
        throw;
    }
}

void TPicture::AssignImage(const QImage& image, TGraphicKind kind) {
    Clear();
    if (image.isNull()) return;
    image_ = image;
    kind_ = kind == TGraphicKind::Jpeg ? TGraphicKind::Jpeg : TGraphicKind::Bitmap;
}

void TPicture::AssignGif(TGifImage gif) {
    Clear();
    if (gif.Empty()) return;
    image_ = gif.FirstImage();
    gif_ = std::move(gif);
    kind_ = TGraphicKind::Gif;
}

void TPicture::ApplyWebPalette() {
    if (kind_ != TGraphicKind::Bitmap && kind_ != TGraphicKind::Jpeg) return;
    image_ = ReduceWithoutProbe(image_, TColorReduction::WebPalette);
}

// ---- the picture control -----------------------------------------------------------

void TAImage::SetImageNameL(const std::string& fileName) {
    if (fileName == imageName_) return;
    imageName_ = fileName;
    picture_.Clear();
    Invalidate();
    if (fileName.empty()) return;
    try {
        picture_.LoadFromFile(fileName);
        if (picture_.Kind() == TGraphicKind::Jpeg && PaletteDisplay) picture_.ApplyWebPalette();
    } catch (...) {
        picture_.Clear();
    }
    Invalidate();
}

void TAImage::SetPaintBackGround(bool value) {
    if (value == paintBackground_) return;
    paintBackground_ = value;
    Invalidate();
}

void TAImage::Paint(QPainter& painter, const QRect& rect) const {
    if (paintBackground_) painter.fillRect(rect, painter.background());
    if (picture_.Empty()) return;
    if (picture_.Kind() == TGraphicKind::Gif && GifTransparencyBusy) return;
    painter.drawImage(rect.topLeft(), picture_.Image());
}

// ---- saving --------------------------------------------------------------------

namespace {

// Index of the colour in the map: found, or added while the map has room,
// else the nearest entry.
int FindOrAddColor(std::vector<QRgb>& map, QRgb color) {
    color |= 0xFF000000u;
    for (std::size_t i = 0; i < map.size(); ++i)
        if ((map[i] | 0xFF000000u) == color) return static_cast<int>(i);
    if (map.size() < 256) {
        map.push_back(color);
        return static_cast<int>(map.size() - 1);
    }
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const long dr = qRed(map[i]) - qRed(color), dg = qGreen(map[i]) - qGreen(color),
                   db = qBlue(map[i]) - qBlue(color);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace

void SaveGraphicAs(const QImage& graphic, TPicture* target, bool asGif, bool transparent, QRgb transparentColor,
                   const std::string& fileName, int jpegQuality, std::string& savedName) {
    savedName = fileName;
    if (graphic.isNull()) throw EGraphicError("No picture to save");
    TPicture own;
    TPicture& picture = target ? *target : own;
    if (asGif) {
        TGifImage gif;
        try {
            gif = TGifImage::FromImage(graphic, TColorReduction::Octree);
        } catch (const std::exception&) {
            picture.Clear();
            gif = TGifImage::FromImage(graphic, TColorReduction::WebPalette);  // a failure here reaches the caller
        }
        if (transparent) {
            TGifFrame& frame = gif.Frames.front();
            std::vector<QRgb>& map = frame.colorMap.empty() ? gif.GlobalMap : frame.colorMap;
            TGifControl control;
            frame.GetControl(control);
            control.transparent = true;
            control.transparentIndex = FindOrAddColor(map, transparentColor);
            frame.SetControl(control);
        }
        gif.SaveToFile(fileName);
        picture.AssignGif(std::move(gif));
    } else {
        const std::string bytes = EncodeJpeg(graphic, jpegQuality);
        WriteFileReplacing(fileName, bytes);
        picture.AssignImage(DecodeJpeg(bytes), TGraphicKind::Jpeg);
    }
    if (target) target->LoadFromFile(fileName);
}

}  // namespace tavora
