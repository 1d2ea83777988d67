#include "foundation/uRvClipboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QMimeData>

#include <string>

#include "tests/TestMain.h"

namespace tavora {
namespace {

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }

    static void PutRaw(const QString& format, const QByteArray& bytes) {
        auto* data = new QMimeData;
        data->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    static QImage Sample() {
        QImage image(7, 5, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        image.setPixelColor(3, 2, QColor(250, 0, 128));
        return image;
    }
    static QByteArray Png(const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(ClipboardTest, FormatsAreDistinctMimeTypes) {
    EXPECT_EQ(ObjectsClipFormat, "application/x-ondix30-objects");
    EXPECT_EQ(PictureClipFormat, "application/x-ondix30-picture");
    EXPECT_EQ(ZoneClipFormat, "application/x-ondix30-zone");
    EXPECT_EQ(RtfClipFormat, "text/rtf");
    EXPECT_STREQ(ObjectsClipFormatName, "Ondix30 objects");
    EXPECT_STREQ(RtfClipFormatName, "Rich Text Format");
}

TEST_F(ClipboardTest, StreamRoundTripKeepsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    const std::string cases[] = {
        std::string("a\0b\xff\xfe\0", 6),
        all,
        std::string(1 << 20, '\xff'),
    };
    for (const TClipFormat& format : {ObjectsClipFormat, PictureClipFormat, ZoneClipFormat, RtfClipFormat}) {
        for (const std::string& bytes : cases) {
            SCOPED_TRACE(format.toStdString() + " " + std::to_string(bytes.size()));
            TMemoryStream out(bytes);
            out.Seek(3, SeekOrigin::Begin);  // the whole content goes, wherever the position is
            RvClipboard().PutStream(format, out);
            ASSERT_TRUE(RvClipboard().HasFormat(format));

            TMemoryStream in(std::string("old content that is longer than some"));
            in.Seek(5, SeekOrigin::Begin);
            EXPECT_EQ(RvClipboard().GetStream(format, in), static_cast<std::int64_t>(bytes.size()));
            EXPECT_EQ(in.Bytes(), bytes);
            EXPECT_EQ(in.Position(), 0);
        }
    }
}

TEST_F(ClipboardTest, AbsentFormatLeavesTheStreamAlone) {
    TMemoryStream objects(std::string("objects"));
    RvClipboard().PutStream(ObjectsClipFormat, objects);
    for (const TClipFormat& format : {ZoneClipFormat, PictureClipFormat, RtfClipFormat, ClassPictureClipFormat}) {
        SCOPED_TRACE(format.toStdString());
        TMemoryStream in(std::string("keep"));
        in.Seek(2, SeekOrigin::Begin);
        EXPECT_EQ(RvClipboard().GetStream(format, in), 0);
        EXPECT_EQ(in.Bytes(), "keep");
        EXPECT_EQ(in.Position(), 2);
    }
}

TEST_F(ClipboardTest, PutsInsideOpenAndCloseTravelTogether) {
    TMemoryStream objects(std::string("objects")), rtf(std::string("{\\rtf1 x}"));
    RvClipboard().PutStream(ZoneClipFormat, TMemoryStream(std::string("zone")));

    RvClipboard().Open();
    RvClipboard().PutStream(ObjectsClipFormat, objects);
    RvClipboard().Open();  // nested
    RvClipboard().PutStream(RtfClipFormat, rtf);
    RvClipboard().Close();
    EXPECT_TRUE(RvClipboard().HasFormat(ZoneClipFormat));  // nothing published yet
    RvClipboard().Close();

    TMemoryStream in;
    EXPECT_FALSE(RvClipboard().HasFormat(ZoneClipFormat));  // the bracket replaced it
    EXPECT_EQ(RvClipboard().GetStream(ObjectsClipFormat, in), 7);
    EXPECT_EQ(RvClipboard().GetStream(RtfClipFormat, in), 9);

    // Without a bracket every put replaces the clipboard's content.
    RvClipboard().PutStream(ZoneClipFormat, objects);
    EXPECT_FALSE(RvClipboard().HasFormat(ObjectsClipFormat));
    RvClipboard().Close();  // unbalanced: ignored
    EXPECT_TRUE(RvClipboard().HasFormat(ZoneClipFormat));
}

TEST_F(ClipboardTest, NoPictureRaisesInvalidClipboardFormat) {
    struct Case {
        const char* name;
        void (*fill)();
    };
    const Case cases[] = {
        {"empty", [] {}},
        {"text", [] { QGuiApplication::clipboard()->setText("no picture"); }},
        {"own formats", [] { RvClipboard().PutStream(PictureClipFormat, TMemoryStream(std::string("\x01\x02", 2))); }},
        {"vector drawing only",
         [] { PutRaw("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"); }},
        {"damaged png", [] { PutRaw("image/png", QByteArray("\x89PNG\r\n\x1a\nbroken", 14)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->clear();
        c.fill();
        QImage picture = Sample();
        try {
            RvClipboard().LoadFirstPicture(picture);
            ADD_FAILURE() << "no exception";
        } catch (const EClipboardFormatError& e) {
            EXPECT_STREQ(e.what(), "Invalid clipboard format");
        }
        EXPECT_EQ(picture, Sample());  // untouched
    }
}

TEST_F(ClipboardTest, LoadPictureRefusesFormatsThatAreNoPicture) {
    RvClipboard().PutStream(PictureClipFormat, TMemoryStream(std::string("x")));
    QImage picture;
    for (const TClipFormat& format :
         {PictureClipFormat, ObjectsClipFormat, ClassPictureClipFormat, TClipFormat("image/png")}) {
        SCOPED_TRACE(format.toStdString());
        EXPECT_THROW(RvClipboard().LoadPicture(picture, format), EClipboardFormatError);
    }
}

TEST_F(ClipboardTest, PicturesLoadBack) {
    struct Case {
        const char* name;
        void (*put)(const QImage&);
        TClipFormat format;
    };
    const Case cases[] = {
        {"PutPicture", [](const QImage& i) { RvClipboard().PutPicture(i); }, ClassPictureClipFormat},
        {"QClipboard::setImage", [](const QImage& i) { QGuiApplication::clipboard()->setImage(i); },
         ClassPictureClipFormat},
        {"png bytes", [](const QImage& i) { PutRaw("image/png", Png(i)); }, TClipFormat("image/png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.put(Sample());
        QImage first, named;
        RvClipboard().LoadFirstPicture(first);
        RvClipboard().LoadPicture(named, c.format);
        for (const QImage& image : {first, named}) {
            ASSERT_EQ(image.size(), Sample().size());
            EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), Sample());
        }
    }
}

TEST_F(ClipboardTest, FirstPictureFollowsTheClipboardOrderAfterDrawings) {
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(3, 3, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    auto* data = new QMimeData;
    data->setData("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>");
    data->setData(ObjectsClipFormat, "objects");
    data->setData("image/png", Png(red));
    data->setImageData(blue);
    QGuiApplication::clipboard()->setMimeData(data);

    QImage picture;
    RvClipboard().LoadFirstPicture(picture);
    EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32), red);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QGuiApplication);
