/*
 * Paints a TOKWsfondo with grab() and checks single pixels of the result, using pictures that the
 * tests supply themselves. The fixture installs a picture source that looks images up in a map; a
 * tiling test first fills that map and the size fields of the image record, then grabs. The last
 * test builds the background from a page text with MakePageBackground and checks its colour, its
 * picture object and that it keeps covering the page.
 */
#include <map>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWsfondo.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

const QColor Red(255, 0, 0), Blue(0, 0, 255), Green(0, 128, 0);
// TColor keeps red in the low byte, so this is the same colour as the QColor Red above.
constexpr TColor RedColour = 0x0000FF;

// Pictures by image object, as the picture layer would decode them.
struct Pictures {
    struct Entry {
        QImage image;
        bool opaque;
    };
    std::map<const TOKWoggetto*, Entry> entries;
    Pictures() {
        // The function captures this, so the destructor has to uninstall it before the map is
        // gone. A false result means the object has no picture; picture and opaque are then left
        // as they were.
        TOKWsfondo::SetPictureSource([this](TOKWoggetto& obj, QImage& picture, bool& opaque) {
            auto it = entries.find(&obj);
            if (it == entries.end()) return false;
            picture = it->second.image;
            opaque = it->second.opaque;
            return true;
        });
    }
    ~Pictures() { TOKWsfondo::SetPictureSource(nullptr); }
};

struct Background : ::testing::Test {
    Pictures pictures;
    QWidget page;
    TOKWsfondo* background = new TOKWsfondo(&page);
    TOKWoggetto image;

    void SetUp() override {
        page.resize(400, 200);
        image.SetKind(immagine);
        background->Color = RedColour;
        background->PictureObj = &image;
        page.show();
    }
    // A picture w x h: blue first column, green elsewhere; transparent
    // pixels where asked.
    void Picture(int w, int h, int recordW, int recordH, bool opaque) {
        QImage picture(w, h, QImage::Format_ARGB32);
        picture.fill(Green);
        for (int y = 0; y < h; ++y) picture.setPixelColor(0, y, Blue);
        if (!opaque) picture.setPixelColor(5, 5, Qt::transparent);
        pictures.entries[&image] = {picture, opaque};
        // The record size is given apart from the picture size because it sets the step between
        // tiles: a 60 x 50 picture with a 100 x 50 record has its second tile at x = 100.
        image.Rec().Set<rec::image::Width>(std::int16_t(recordW));
        image.Rec().Set<rec::image::Height>(std::int16_t(recordH));
    }
};

TEST_F(Background, TilesSitOnTheGridOfWholePictureSizes) {
    Picture(100, 50, 100, 50, true);
    // Painting only from x = 250 on: the tile there started at 200.
    const QImage part = background->grab(QRect(250, 60, 120, 50)).toImage();
    // Pixel 0 of the part is x = 250 on the page, column 50 of the tile begun at 200 and so past
    // its blue first column.
    EXPECT_EQ(part.pixelColor(0, 0), Green);
    EXPECT_EQ(part.pixelColor(50, 0), Blue);  // the tile at 300
    EXPECT_EQ(part.pixelColor(49, 0), Green);
    const QImage whole = background->grab().toImage();
    EXPECT_EQ(whole.pixelColor(0, 199), Blue);
    EXPECT_EQ(whole.pixelColor(399, 0), Green);
}

TEST_F(Background, AnOpaquePictureIsDrawnWithoutTheColourFirst) {
    Picture(60, 50, 100, 50, true);  // the record asks for more room than the picture fills
    const QImage whole = background->grab().toImage();
    EXPECT_EQ(whole.pixelColor(100, 10), Blue);
    // x = 70 lies in the gap between the picture's end at 60 and the next tile at 100, where a
    // colour fill would show red.
    EXPECT_NE(whole.pixelColor(70, 10), Red);
}

TEST_F(Background, ATransparentPictureShowsThePageColourThrough) {
    Picture(100, 50, 100, 50, false);
    QImage whole = background->grab().toImage();
    EXPECT_EQ(whole.pixelColor(5, 5), Red);
    EXPECT_EQ(whole.pixelColor(105, 55), Red);
    EXPECT_EQ(whole.pixelColor(6, 5), Green);

    // An image record of width 0 draws no tiles at all.
    image.Rec().Set<rec::image::Width>(0);
    whole = background->grab().toImage();
    EXPECT_EQ(whole.pixelColor(6, 5), Red);
    EXPECT_EQ(whole.pixelColor(0, 0), Red);
}

TEST_F(Background, WithoutAPictureThePageColourFillsAndThePaintEventRuns) {
    background->PictureObj = nullptr;
    int painted = 0;
    background->OnPaint = [&](QPainter& p, const QRect&) {
        ++painted;
        p.fillRect(0, 0, 1, 1, Blue);
    };
    const QImage whole = background->grab().toImage();
    EXPECT_EQ(whole.pixelColor(200, 100), Red);
    EXPECT_EQ(whole.pixelColor(0, 0), Blue);
    EXPECT_GE(painted, 1);
}

TEST(PageBackground, TakesColourAndPictureFromThePageTextAndFillsThePage) {
    TOKWset set;
    auto* picture = new TOKWoggetto;
    picture->SetKind(immagine);
    picture->SetHypertext(&set);
    picture->Release();
    picture->InitNew();
    picture->Register(-1);
    TOKWtesto text;
    text.SetHypertext(&set);
    text.Rec().Set<rec::page::BackColor>(0x00123456);
    text.Rec().Set<rec::page::BackImage>(picture->Index());

    QWidget page;
    page.resize(300, 200);
    page.show();
    TOKWsfondo* background = MakePageBackground(&page, &text);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->Color, 0x00123456u);
    EXPECT_EQ(background->PictureObj, picture);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 300, 200));
    // Only the page is resized here; the background has to follow without a call of its own.
    page.resize(500, 250);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 500, 250));

    text.Rec().Set<rec::page::BackImage>(-1);
    std::unique_ptr<TOKWsfondo> plain(MakePageBackground(&page, &text));
    EXPECT_EQ(plain->PictureObj, nullptr);
    EXPECT_EQ(MakePageBackground(&page, nullptr), nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
