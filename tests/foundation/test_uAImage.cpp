/*
 * Tests how pictures are recognised, loaded, rewritten, reduced to 256 colours and saved, using
 * small fixture files and images made in code. GIF files written to disk are read back through
 * giflib directly, while rewrites in memory go through the tested loader again. Each test gets its
 * own temporary folder, and the two global switches that some tests set are put back afterwards.
 * The optimised palette is compared with a slow, simple octree built here, which must agree on
 * each palette entry and each pixel's index.
 */
#include "foundation/uAImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace tavora {
namespace {

const std::string Pictures = std::string(TAVORA_TEST_DATA) + "/pictures/";

// A file that cannot be opened gives an empty string and no error, so callers that depend on the
// content check it themselves.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the bytes are
// there for the next reader.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What giflib itself reads back from a file: the check does not go through
// the reader under test.
struct GifOnDisk {
    // One image of the file. The map is the frame's own colour map, or the global one if it has
    // none, and bottomLeft is the colour index of the first pixel in the last row.
    struct Frame {
        int width = 0, height = 0;
        bool hasControl = false;
        GraphicsControlBlock control{};
        int mapSize = 0;
        std::vector<QRgb> map;
        int bottomLeft = 0;
    };
    std::vector<Frame> frames;
    std::vector<QRgb> globalMap;

    // Failure to open or decode leaves both vectors empty instead of raising, so tests assert the
    // number of frames before they index into them.
    explicit GifOnDisk(const std::string& path) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        if (!gif) return;
        if (DGifSlurp(gif) == GIF_OK) {
            // Copies the colours out, because giflib owns the map and frees it on close. A null
            // map gives an empty list.
            const auto colors = [](const ColorMapObject* m) {
                std::vector<QRgb> out;
                if (m)
                    for (int i = 0; i < m->ColorCount; ++i)
                        out.push_back(qRgb(m->Colors[i].Red, m->Colors[i].Green, m->Colors[i].Blue));
                return out;
            };
            globalMap = colors(gif->SColorMap);
            for (int i = 0; i < gif->ImageCount; ++i) {
                const SavedImage& s = gif->SavedImages[i];
                Frame f;
                f.width = s.ImageDesc.Width;
                f.height = s.ImageDesc.Height;
                // Stays false when the frame has no graphics control block. That lets the tests
                // tell a missing block from one that marks no colour as transparent.
                f.hasControl = DGifSavedExtensionToGCB(gif, i, &f.control) == GIF_OK;
                f.map = s.ImageDesc.ColorMap ? colors(s.ImageDesc.ColorMap) : globalMap;
                // The raster holds one index per pixel, row after row. In a frame 6 wide and 5
                // high the last row starts at (5 - 1) * 6 = 24.
                f.bottomLeft = s.RasterBits[(f.height - 1) * f.width];
                frames.push_back(f);
            }
        }
        // Runs after a failed decode as well, and frees all that giflib allocated. Nothing kept in
        // this struct may point into gif.
        DGifCloseFile(gif, &error);
    }
};

// Converting to RGB32 first sets the alpha of each pixel to 255, so only red, green and blue tell
// colours apart, and palette entries that no pixel uses are not counted.
int DistinctColors(const QImage& image) {
    std::set<QRgb> colors;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) colors.insert(rgb.pixel(x, y));
    return static_cast<int>(colors.size());
}

// Web colours take each channel from 0, 51, 102, 153, 204 and 255. Six steps in three channels
// make the 216 colours expected further down.
bool IsWebColor(QRgb c) { return qRed(c) % 51 == 0 && qGreen(c) % 51 == 0 && qBlue(c) % 51 == 0; }

class AImageTest : public ::testing::Test {
protected:
    // Both are globals that outlive the test. GoogleTest calls this even after a failed ASSERT has
    // left the test early, so a probe that captures a test's local variables is not called by a
    // later test.
    void TearDown() override {
        ColorReductionProbe = nullptr;
        PaletteDisplay = false;
    }
    std::string Temp(const std::string& name) const {
        return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    // Gives tests that change a file in place their own copy, so the shared test data stays as it
    // is for the others.
    std::string CopyFixture(const std::string& name) const {
        const std::string path = Temp(name);
        WriteFile(path, ReadFile(Pictures + name));
        return path;
    }
    // A new fixture object is made for each test, so the folder starts empty, and its destructor
    // removes it with its contents.
    QTemporaryDir dir;
};

TEST_F(AImageTest, FixturesLoadByContentIntoTheirKinds) {
    struct Case {
        const char* file;
        TGraphicKind kind;
        int width, height;
        // The pixel to compare with color. A negative x means that the case checks no pixel, as
        // for the metafile.
        QPoint at;
        QRgb color;
    };
    const Case cases[] = {
        {"tiny.gif", TGraphicKind::Gif, 4, 3, {1, 2}, qRgb(0, 0, 255)},
        {"anim3.gif", TGraphicKind::Gif, 6, 5, {0, 4}, qRgb(0, 0, 255)},
        {"grey.jpg", TGraphicKind::Jpeg, 8, 8, {5, 5}, qRgb(200, 200, 200)},
        {"rgb8x8.bmp", TGraphicKind::Bitmap, 8, 8, {3, 5}, qRgb(96, 160, 128)},
        {"tiny.wmf", TGraphicKind::Metafile, 96, 48, {-1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPicture picture;
        picture.LoadFromFile(Pictures + c.file);
        EXPECT_EQ(picture.Kind(), c.kind);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        if (c.at.x() >= 0) {
            // qRgb makes opaque colours, so the alpha bits are forced on before comparing. Only
            // the three colour channels can then make a difference.
            EXPECT_EQ(picture.Image().pixel(c.at) | 0xFF000000u, c.color);
        }
    }
    TPicture red;
    red.LoadFromFile(Pictures + "red.jpg");
    const QRgb p = red.Image().pixel(4, 4);
    // JPEG is lossy, so pure red may come back slightly off, and each channel gets a margin of 5.
    EXPECT_GE(qRed(p), 250);
    EXPECT_LE(qGreen(p), 5);
    EXPECT_LE(qBlue(p), 5);
}

TEST_F(AImageTest, MetafileBytesAreKeptUnchangedBehindAPlaceholder) {
    TPicture picture;
    picture.LoadFromFile(Pictures + "tiny.wmf");
    // Compares the whole file, so even a changed header byte would fail. The picture must still
    // offer an image that is not null, though the metafile's own bytes are what is kept.
    EXPECT_EQ(picture.MetafileBytes(), ReadFile(Pictures + "tiny.wmf"));
    EXPECT_FALSE(picture.IsEnhancedMetafile());
    EXPECT_FALSE(picture.Image().isNull());
}

TEST_F(AImageTest, UnreadableInputRaisesAndLeavesThePictureEmpty) {
    const std::string anim = ReadFile(Pictures + "anim3.gif");
    // A logical screen and first frame of 65535 x 65535: refused before anything that size is made.
    std::string huge = anim;
    // Bytes 6 to 9 of a GIF follow the six-byte signature and hold the width and height of the
    // logical screen, 16 bits each. All bits set makes both 65535.
    huge[6] = huge[7] = huge[8] = huge[9] = '\xFF';
    std::string hugeJpeg = ReadFile(Pictures + "grey.jpg");
    const std::size_t sof = hugeJpeg.find("\xFF\xC0");
    // Without this check a missing marker would turn the offsets below into nonsense.
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes of the JPEG frame header come two of length and one of precision.
    // Height is therefore at offsets 5 and 6, and width at 7 and 8.
    hugeJpeg[sof + 5] = hugeJpeg[sof + 6] = hugeJpeg[sof + 7] = hugeJpeg[sof + 8] = '\xFF';
    // The inputs include a GIF cut after 13 bytes, which is its signature (6) and screen
    // descriptor (7) with no frame behind them, a JPEG of three bytes, and no bytes at all.
    const std::string inputs[] = {ReadFile(Pictures + "text.gif"), anim.substr(0, 13), huge, hugeJpeg,
                                  std::string("\xFF\xD8\xFF", 3),  std::string()};
    for (const std::string& bytes : inputs) {
        TPicture picture;
        // The picture starts with an image in it, so Empty() afterwards shows that a failed load
        // also drops the old content instead of leaving it in place.
        picture.AssignImage(QImage(2, 2, QImage::Format_RGB32));
        EXPECT_THROW(picture.LoadFromBytes(bytes), EGraphicError);
        EXPECT_TRUE(picture.Empty());
    }
    TPicture missing;
    EXPECT_THROW(missing.LoadFromFile(Temp("nothing.gif")), EGraphicError);
    EXPECT_THROW(missing.LoadFromFile(dir.path().toStdString()), EGraphicError);  // a folder
}

TEST_F(AImageTest, GifCutShortShowsTheFramesThatCameWhole) {
    const std::string anim = ReadFile(Pictures + "anim3.gif");
    TGifImage gif;
    // Cut inside the third frame's pixel data.
    gif.LoadFromBytes(std::string_view(anim).substr(0, anim.size() - 8));
    // Two whole frames are required, and more are accepted. The check must stop the test here,
    // since the next line indexes the second frame.
    ASSERT_GE(gif.Frames.size(), 2u);
    EXPECT_EQ(gif.Frames[1].width, 4);
}

TEST_F(AImageTest, GifRewriteKeepsFramesMapsAndExtensions) {
    TGifImage gif;
    gif.LoadFromFile(Pictures + "anim3.gif");
    ASSERT_EQ(gif.Frames.size(), 3u);
    TGifImage again;
    // Goes through memory only: the saved bytes are loaded into a second image, which is then
    // compared with the first, frame by frame.
    again.LoadFromBytes(gif.SaveToBytes());
    ASSERT_EQ(again.Frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again.Frames[i].pixels, gif.Frames[i].pixels);
        EXPECT_EQ(again.Frames[i].left, gif.Frames[i].left);
        EXPECT_EQ(again.Frames[i].top, gif.Frames[i].top);
        EXPECT_EQ(again.Frames[i].extensions.size(), gif.Frames[i].extensions.size());
        // Compares the map that applies to each frame, so the colours are checked whether they
        // come from a local or the global map.
        EXPECT_EQ(again.ColorMapOf(again.Frames[i]), gif.ColorMapOf(gif.Frames[i]));
    }
    TGifControl control;
    ASSERT_TRUE(again.Frames[1].GetControl(control));
    // GIF counts delays in hundredths of a second, so 10 is a tenth of a second.
    EXPECT_EQ(control.delay, 10);
    // The frames as they show: frame 2 is drawn over frame 1 with its own colours.
    const std::vector<QImage> shown = again.RenderFrames();
    ASSERT_EQ(shown.size(), 3u);
    // Pixel (1, 1) has the second frame's colour, while (0, 0) is still red. Each returned image
    // is thus the whole picture as composed so far, not the bare frame.
    EXPECT_EQ(shown[1].pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_EQ(shown[1].pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(AImageTest, IndicesPastTheColourMapSurviveARewrite) {
    TGifImage gif;
    gif.Width = 3;
    gif.Height = 1;
    gif.GlobalMap = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    TGifFrame frame;
    frame.width = 3;
    frame.height = 1;
    // A map of two colours needs one bit per index, but 6 is 110 in binary and needs three. A code
    // size taken from the map alone could not carry it.
    frame.pixels = {0, 1, 6};  // 6 lies past the two-colour map
    gif.Frames.push_back(frame);
    TGifImage again;
    again.LoadFromBytes(gif.SaveToBytes());
    ASSERT_EQ(again.Frames.size(), 1u);
    EXPECT_EQ(again.Frames[0].pixels, frame.pixels);
}

TEST_F(AImageTest, TransparencyOnGivesEveryFrameABlockWithItsOwnBottomLeftIndex) {
    const std::string file = CopyFixture("anim3.gif");
    TGifImage gif;
    gif.LoadFromFile(file);
    SetGifTransparency(gif, file, true);
    // The busy flag must be down again once the call has returned.
    EXPECT_FALSE(GifTransparencyBusy);

    const GifOnDisk disk(file);
    ASSERT_EQ(disk.frames.size(), 3u);
    // The three values differ on purpose: one index used for the whole file, such as the first
    // frame's 3, would fail on the second frame.
    const int expected[3] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(disk.frames[i].hasControl);
        EXPECT_EQ(disk.frames[i].control.TransparentColor, expected[i]);
        // The pixels themselves must not change. Only the control block is made to point at the
        // index that already lies in the corner.
        EXPECT_EQ(disk.frames[i].bottomLeft, expected[i]);
    }
    EXPECT_EQ(disk.frames[1].control.DelayTime, 10);  // the existing block keeps its other fields
    // The image was loaded again from what was written.
    ASSERT_EQ(gif.Frames.size(), 3u);
    EXPECT_TRUE(gif.IsTransparent());

    // Switching off keeps the blocks that switching on added and only sets their index to giflib's
    // value for no transparent colour.
    SetGifTransparency(gif, file, false);
    const GifOnDisk off(file);
    for (const auto& f : off.frames) {
        EXPECT_TRUE(f.hasControl);
        EXPECT_EQ(f.control.TransparentColor, NO_TRANSPARENT_COLOR);
    }
}

TEST_F(AImageTest, TransparencyOffLeavesFramesWithoutABlockUntouched) {
    const std::string file = CopyFixture("anim3.gif");
    TGifImage gif;
    gif.LoadFromFile(file);
    SetGifTransparency(gif, file, false);
    const GifOnDisk disk(file);
    ASSERT_EQ(disk.frames.size(), 3u);
    // Only the second frame had a block in the fixture. Switching off must not add blocks to the
    // other two, unlike switching on, which gives one to each frame.
    EXPECT_FALSE(disk.frames[0].hasControl);
    EXPECT_TRUE(disk.frames[1].hasControl);
    EXPECT_FALSE(disk.frames[2].hasControl);
}

TEST_F(AImageTest, AFrameOnePixelHighGetsTheFlagButKeepsItsIndex) {
    TGifImage gif;
    gif.Width = 3;
    gif.Height = 1;
    gif.GlobalMap = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    TGifFrame frame;
    frame.width = 3;
    frame.height = 1;
    frame.pixels = {1, 2, 3};
    TGifControl control;
    // The bottom-left index of this frame is 1, so reading 3 back at the end shows that the index
    // was kept and not taken from the corner.
    control.transparentIndex = 3;
    frame.SetControl(control);
    gif.Frames.push_back(frame);
    const std::string file = Temp("line.gif");
    gif.SaveToFile(file);
    SetGifTransparency(gif, file, true);
    const GifOnDisk disk(file);
    ASSERT_EQ(disk.frames.size(), 1u);
    EXPECT_EQ(disk.frames[0].control.TransparentColor, 3);
}

TEST_F(AImageTest, ColourReductionKeepsAtMost256Colours) {
    TPicture many;
    many.LoadFromFile(Pictures + "many.bmp");
    // The fixture is 32 x 32 with no colour twice, so reduction cannot avoid merging some.
    ASSERT_EQ(DistinctColors(many.Image()), 1024);
    const QImage octree = ReduceColors(many.Image(), TColorReduction::Octree);
    EXPECT_EQ(octree.format(), QImage::Format_Indexed8);
    EXPECT_LE(octree.colorCount(), 256);
    EXPECT_GT(octree.colorCount(), 128);  // an optimised palette uses the room it has
    EXPECT_LE(DistinctColors(octree), 256);
    // No colour moves far: the palette follows the picture.
    const QImage back = octree.convertToFormat(QImage::Format_RGB32);
    // The largest difference found in any single channel over all pixels.
    int worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb a = many.Image().pixel(x, y), b = back.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 40);

    const QImage web = ReduceColors(many.Image(), TColorReduction::WebPalette);
    EXPECT_EQ(web.colorCount(), 216);
    for (QRgb c : web.colorTable()) EXPECT_TRUE(IsWebColor(c));

    // Few colours come through exactly.
    TPicture few;
    few.LoadFromFile(Pictures + "rgb8x8.bmp");
    const QImage exact = ReduceColors(few.Image(), TColorReduction::Octree).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(exact.pixel(x, y), few.Image().pixel(x, y) | 0xFF000000u);
    // 256 colours still come through exactly, each once in the palette; one
    // more and the palette is an optimised one.
    for (const int colors : {256, 257}) {
        SCOPED_TRACE(colors);
        // The 288 pixels are enough to show each colour at least once in both rounds. With 256
        // colours the first 32 come twice, with 257 the first 31.
        QImage picture(32, 9, QImage::Format_RGB32);
        for (int k = 0; k < 32 * 9; ++k) {
            const int c = k % colors;
            // Colours 0 to 255 differ in red. Number 256 wraps to red 0 but gets green 1 * 128 =
            // 128, which keeps it apart from number 0.
            picture.setPixel(k % 32, k / 32, qRgb(c % 256, c / 256 * 128, 17));
        }
        const QImage reduced = ReduceColors(picture, TColorReduction::Octree);
        EXPECT_LE(reduced.colorCount(), 256);
        if (colors > 256) continue;
        // All 256 colours must come back exactly, so a count of exactly 256 leaves no room for a
        // duplicate or unused entry.
        EXPECT_EQ(reduced.colorCount(), 256);
        const QImage back = reduced.convertToFormat(QImage::Format_RGB32);
        for (int k = 0; k < 32 * 9; ++k) EXPECT_EQ(back.pixel(k % 32, k / 32), picture.pixel(k % 32, k / 32)) << k;
    }
}

// The optimised palette as plainly as it can be made: every pixel added to a
// tree of eight levels; while more than 256 leaves, the node of the deepest
// level that has children whose pixel count is lowest (the newest of equal
// ones) takes its children's colours. The palette holds the leaves in the
// order they were made; each pixel takes its leaf's entry.
struct PlainOctree {
    // The sums and count cover only pixels held by a leaf, while through counts each pixel that
    // passed the node on its way down. A merged node stays in the vector but is no longer reached
    // from the root.
    struct Node {
        std::uint64_t r = 0, g = 0, b = 0, count = 0, through = 0;
        int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int level = 0, index = 0;
        bool leaf = false, merged = false;
    };
    // Index 0 is the root. Nodes are only appended and never removed, so an index stays valid and
    // a higher one means a newer node, which both the tie rule and the palette order rely on.
    std::vector<Node> nodes{Node{}};
    int leaves = 0;

    // Builds the child number, 0 to 7, from one bit of each channel, the highest bit at level 0.
    // For (200, 100, 50) the top bits are 1, 0, 0, giving slot 4; at level 1 they are 1, 1, 0,
    // giving slot 6. The level must be 0 to 7.
    static int Slot(QRgb c, int level) {
        const int bit = 7 - level;
        return (((qRed(c) >> bit) & 1) << 2) | (((qGreen(c) >> bit) & 1) << 1) | ((qBlue(c) >> bit) & 1);
    }
    void Add(QRgb c) {
        int node = 0;
        for (int level = 0;; ++level) {
            ++nodes[std::size_t(node)].through;
            // The walk ends at level 8, or earlier at a node that has already taken in its
            // children. From then on, new pixels of that region are added to it directly.
            if (nodes[std::size_t(node)].leaf) {
                Node& n = nodes[std::size_t(node)];
                n.r += qRed(c), n.g += qGreen(c), n.b += qBlue(c), ++n.count;
                break;
            }
            int child = nodes[std::size_t(node)].child[Slot(c, level)];
            if (child < 0) {
                child = int(nodes.size());
                Node made;
                made.level = level + 1;
                made.leaf = made.level == 8;
                leaves += made.leaf;
                nodes.push_back(made);
                // The parent is looked up again by index, because push_back may have moved the
                // nodes and left any reference dangling.
                nodes[std::size_t(node)].child[Slot(c, level)] = child;
            }
            node = child;
        }
        // A loop is needed because folding a node with a single child removes one leaf and adds
        // one, leaving 257. Only a node with two or more children brings the count down.
        while (leaves > 256) {
            int best = -1;
            // Searching from the deepest level up means that the children of the chosen node are
            // all leaves: an inner node among them would lie one level deeper and would have been
            // found first.
            for (int level = 7; level >= 0 && best < 0; --level)
                for (int id = int(nodes.size()) - 1; id >= 0; --id) {
                    const Node& n = nodes[std::size_t(id)];
                    // Ids run from newest to oldest and only a strictly lower count replaces the
                    // choice, so the newest of equal nodes wins.
                    if (n.level == level && !n.leaf && !n.merged &&
                        (best < 0 || n.through < nodes[std::size_t(best)].through))
                        best = id;
                }
            Node& n = nodes[std::size_t(best)];
            for (int& child : n.child) {
                if (child < 0) continue;
                Node& leaf = nodes[std::size_t(child)];
                n.r += leaf.r, n.g += leaf.g, n.b += leaf.b, n.count += leaf.count;
                // Marked so that the search never picks it as an inner node once its leaf flag is
                // cleared, and so that it gets no palette entry.
                leaf.merged = true;
                leaf.leaf = false;
                --leaves;
                child = -1;
            }
            n.leaf = true;
            ++leaves;
        }
    }
    // Call this after the last Add and before IndexOf, which reads the index stored here. Each
    // leaf holds at least one pixel, so the division is defined. Averages are cut, not rounded: a
    // sum of 301 over 2 pixels gives 150.
    QList<QRgb> Palette() {
        QList<QRgb> palette;
        for (Node& n : nodes)
            if (n.leaf) {
                n.index = int(palette.size());
                palette.push_back(qRgb(int(n.r / n.count), int(n.g / n.count), int(n.b / n.count)));
            }
        return palette;
    }
    // Only for colours that were added before. Any other may lead to a missing child, whose index
    // is -1.
    int IndexOf(QRgb c) const {
        int node = 0;
        for (int level = 0; !nodes[std::size_t(node)].leaf; ++level)
            node = nodes[std::size_t(node)].child[Slot(c, level)];
        return nodes[std::size_t(node)].index;
    }
};

TEST_F(AImageTest, OptimisedPaletteFollowsTheRarestColoursFirstRule) {
    // A fixed start value repeats the same number sequence on each run. The pictures share it, so
    // adding one in the middle of the list changes those after it.
    std::uint32_t seed = 7;
    const auto noise = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper 16 bits, since the low bits of such a generator repeat after short
        // periods. The result is 0 to range - 1.
        return int((seed >> 16) % std::uint32_t(range));
    };
    const auto make = [](int w, int h, const std::function<QRgb(int, int)>& color) {
        QImage image(w, h, QImage::Format_RGB32);
        // Goes row by row, which the runs picture needs to carry one colour over the end of a row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixel(x, y, color(x, y));
        return image;
    };
    TPicture many;
    many.LoadFromFile(Pictures + "many.bmp");
    const std::vector<std::pair<const char*, QImage>> pictures{
        // A small photograph: a gradient under noise, nearly every pixel its own colour.
        {"photograph", make(60, 44,
                            [&](int x, int y) {
                                // The gradient reaches 59 * 255 / 60 = 250, and noise adds up to
                                // 15, so the sum is capped at 255.
                                return qRgb(std::min(255, x * 255 / 60 + noise(16)),
                                            std::min(255, y * 255 / 44 + noise(16)), 128 + noise(16) * 2);
                            })},
        // Colours all over the cube, each about as rare as the others: ties
        // everywhere, and merging climbs to the upper levels.
        {"scattered", make(96, 96, [&](int, int) { return qRgb(noise(256), noise(256), noise(256)); })},
        // A few colour clusters of very different sizes.
        {"clusters", make(80, 50,
                          [&](int x, int) {
                              // The clusters are 60, 15 and 5 columns wide, so their pixel counts
                              // differ widely.
                              const int base = x < 60 ? 40 : x < 75 ? 140 : 230;
                              return qRgb(base + noise(12), 255 - base + noise(12), noise(64));
                          })},
        // Runs of one colour, some across the end of a row, between many colours.
        {"runs", make(151, 120,
                      [&, run = 0, color = QRgb(0)](int x, int y) mutable {
                          // Tests the counter before lowering it. If noise gives 3, this pixel and
                          // the next three share the colour, so runs are 1 to 40 pixels long.
                          if (run-- <= 0) {
                              run = noise(40);
                              color = qRgb(x + noise(8), y * 2 + noise(8), noise(256));
                          }
                          return color;
                      })},
        {"fixture", many.Image().convertToFormat(QImage::Format_RGB32)},
    };
    for (const auto& [name, picture] : pictures) {
        SCOPED_TRACE(name);
        PlainOctree plain;
        // Pixels are added row by row from the top. The order matters, because merging happens
        // while adding and decides which nodes exist later.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) plain.Add(picture.pixel(x, y));
        const QList<QRgb> palette = plain.Palette();
        const QImage reduced = ReduceColors(picture, TColorReduction::Octree);
        // Compares the entries and their order. The indices below only mean the same thing if the
        // tables are equal, so a mismatch ends the test.
        ASSERT_EQ(reduced.colorTable(), palette);
        // Counting the mismatches gives one failure per picture instead of one for each of
        // thousands of pixels.
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                wrong += reduced.pixelIndex(x, y) != plain.IndexOf(picture.pixel(x, y));
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(AImageTest, SaveAsGifReducesAndReloadsTheTarget) {
    TPicture many;
    many.LoadFromFile(Pictures + "many.bmp");
    TPicture target;
    std::string saved;
    const std::string file = Temp("out.gif");
    // The third argument picks GIF over JPEG, and the fourth asks for the transparent colour that
    // follows it. The target is loaded from the saved file, as its kind and width show below.
    SaveGraphicAs(many.Image(), &target, true, false, 0, file, 0, saved);
    EXPECT_EQ(saved, file);
    const GifOnDisk disk(file);
    ASSERT_EQ(disk.frames.size(), 1u);
    EXPECT_LE(disk.globalMap.size(), 256u);
    EXPECT_FALSE(disk.frames[0].hasControl);
    // Three web colours in a row would point to the fallback palette, so this shows that the
    // optimised one was used.
    EXPECT_FALSE(IsWebColor(disk.globalMap[1]) && IsWebColor(disk.globalMap[2]) && IsWebColor(disk.globalMap[3]));
    EXPECT_EQ(target.Kind(), TGraphicKind::Gif);
    EXPECT_EQ(target.Width(), 32);
}

TEST_F(AImageTest, SaveAsGifFallsBackToTheWebPaletteOnceThenFails) {
    TPicture many;
    many.LoadFromFile(Pictures + "many.bmp");
    std::vector<TColorReduction> tried;
    // The probe is told which reduction is being tried, and throwing from it makes that one fail.
    // Here only the octree fails, which forces the second attempt.
    ColorReductionProbe = [&tried](TColorReduction r) {
        tried.push_back(r);
        if (r == TColorReduction::Octree) throw EGraphicError("no octree today");
    };
    std::string saved;
    const std::string file = Temp("web.gif");
    SaveGraphicAs(many.Image(), nullptr, true, false, 0, file, 0, saved);
    EXPECT_EQ(tried, (std::vector<TColorReduction>{TColorReduction::Octree, TColorReduction::WebPalette}));
    const GifOnDisk disk(file);
    ASSERT_EQ(disk.frames.size(), 1u);
    for (std::size_t i = 0; i < 216; ++i) EXPECT_TRUE(IsWebColor(disk.globalMap[i]));

    // With both reductions failing, the error reaches the caller. The file name is reported
    // through saved all the same, but no file is left on disk.
    ColorReductionProbe = [](TColorReduction) { throw EGraphicError("no reduction at all"); };
    EXPECT_THROW(SaveGraphicAs(many.Image(), nullptr, true, false, 0, Temp("none.gif"), 0, saved), EGraphicError);
    EXPECT_EQ(saved, Temp("none.gif"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Temp("none.gif"))));
}

TEST_F(AImageTest, TransparentGifMarksTheGivenColour) {
    TPicture few;
    few.LoadFromFile(Pictures + "rgb8x8.bmp");
    std::string saved;
    const std::string file = Temp("clear.gif");
    // A colour of the picture is found; one it lacks is added to the map.
    for (QRgb color : {qRgb(96, 160, 128), qRgb(1, 2, 3)}) {
        SaveGraphicAs(few.Image(), nullptr, true, true, color, file, 0, saved);
        const GifOnDisk disk(file);
        ASSERT_EQ(disk.frames.size(), 1u);
        ASSERT_TRUE(disk.frames[0].hasControl);
        const int index = disk.frames[0].control.TransparentColor;
        ASSERT_GE(index, 0);
        // Checks the range before the index is used. For the colour the picture lacks, it also
        // shows that the map grew to include it.
        ASSERT_LT(static_cast<std::size_t>(index), disk.frames[0].map.size());
        EXPECT_EQ(disk.frames[0].map[static_cast<std::size_t>(index)], color);
    }
}

TEST_F(AImageTest, SaveAsJpegWritesAJpegOfTheQuality) {
    TPicture many;
    many.LoadFromFile(Pictures + "many.bmp");
    std::string saved;
    TPicture target;
    SaveGraphicAs(many.Image(), &target, false, false, 0, Temp("high.jpg"), 95, saved);
    // The same picture at quality 10 must give a smaller file than at 95, which shows that the
    // quality argument reaches the encoder.
    SaveGraphicAs(many.Image(), nullptr, false, false, 0, Temp("low.jpg"), 10, saved);
    const std::string high = ReadFile(Temp("high.jpg")), low = ReadFile(Temp("low.jpg"));
    ASSERT_GE(high.size(), 3u);
    EXPECT_EQ(high.substr(0, 3), std::string("\xFF\xD8\xFF", 3));
    EXPECT_LT(low.size(), high.size());
    EXPECT_EQ(target.Kind(), TGraphicKind::Jpeg);
    const QRgb p = target.Image().pixel(16, 8), q = many.Image().pixel(16, 8);
    // JPEG does not keep exact values, so one pixel is compared with a margin of 12 per channel.
    EXPECT_NEAR(qRed(p), qRed(q), 12);
    EXPECT_NEAR(qGreen(p), qGreen(q), 12);
}

TEST_F(AImageTest, ImageControlLoadsOnceAndFailsQuietly) {
    TAImage image;
    int changes = 0;
    image.OnChange = [&changes] { ++changes; };
    // A missing file must not raise here, unlike TPicture::LoadFromFile. The control just ends up
    // empty, with a size of 0 by 0.
    image.SetImageNameL(Temp("missing.gif"));
    EXPECT_TRUE(image.Picture().Empty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);

    const std::string file = CopyFixture("tiny.gif");
    image.SetImageNameL(file);
    EXPECT_EQ(image.Width(), 4);
    // The same name again does not reload, even when the file changed.
    WriteFile(file, ReadFile(Pictures + "anim3.gif"));
    // Set back to zero after the earlier loads, so that only a notification from the repeated name
    // would count.
    changes = 0;
    image.SetImageNameL(file);
    // The file now holds a picture 6 wide, so a width of 4 proves that it was not read again.
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(changes, 0);
}

TEST_F(AImageTest, JpegOnAPaletteScreenTakesTheWebPalette) {
    // Set before the file is loaded, as the control consults it while loading.
    PaletteDisplay = true;
    TAImage image;
    image.SetImageNameL(Pictures + "red.jpg");
    ASSERT_EQ(image.Picture().Kind(), TGraphicKind::Jpeg);
    // Exact red is expected here although the decoded JPEG may be slightly off, because the
    // nearest web colour to a red of 250 or more is 255.
    EXPECT_EQ(image.Picture().Image().pixel(0, 0), qRgb(255, 0, 0));
    for (QRgb c : image.Picture().Image().colorTable()) EXPECT_TRUE(IsWebColor(c));
}

}  // namespace
}  // namespace tavora
