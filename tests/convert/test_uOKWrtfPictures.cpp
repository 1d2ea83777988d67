// The pictures of a document encoded ahead of the reader: each comes out as
// the reader would have stored it alone, in the document's order.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "convert/uOKWrtfPictures.h"
#include "document/uOKWrecord.h"
#include "tests/convert/RtfImportKit.h"

namespace tavora {
namespace {

using testkit::RtfImportFixture;

std::string Hex(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toHex().toStdString();
}

// A photograph's gradient under noise (many colours), or a few flat colours.
QImage Picture(int n) {
    QImage image(30 + n, 20 + n % 3, QImage::Format_RGB32);
    std::uint32_t seed = std::uint32_t(n) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = n % 2 ? int(seed >> 27) : 0;
            image.setPixel(x, y, qRgb(std::min(255, x * 8 + noise), (y * 12 + n * 40) % 256, 100 + noise));
        }
    return image;
}

std::string Pict(const std::string& kind, const std::string& hex) {
    // Data in lines, as word processors write it, after a property group.
    std::string lines;
    for (std::size_t at = 0; at < hex.size(); at += 64) lines += hex.substr(at, 64) + "\r\n";
    return "{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\picw600\\pich400\\" + kind + "\r\n" + lines +
           "}}{\\nonshppict{\\pict\\wmetafile8 0100}}";
}

struct Stored {
    std::string bytes, name;
    int width, height;
    bool operator==(const Stored&) const = default;
};

class RtfPictures : public RtfImportFixture {
protected:
    // The pictures a paste stored, in the order of its text.
    std::vector<Stored> Pasted(const std::string& body) {
        TPasteContent content;
        Paste("{\\rtf1\\ansi " + body + "}", &content);
        std::vector<Stored> out;
        for (const TPasteEntry& placed : content.Inline) {
            TOKWoggetto* image = set.GetObjectAt(immagine, placed.Object->Rec().Get<rec::pimg::MainPicture>());
            if (!image) continue;
            out.push_back({std::string(image->MainBlock()->Bytes()), image->Rec().GetStr<rec::image::ArchiveName>(),
                           image->Rec().Get<rec::image::Width>(), image->Rec().Get<rec::image::Height>()});
        }
        return out;
    }
};

TEST_F(RtfPictures, ADocumentsPicturesComeOutAsEachAloneInTheirOrder) {
    std::vector<std::string> picts;
    for (int n = 0; n < 9; ++n) picts.push_back(Pict("pngblip", Hex(Picture(n), "PNG")));
    picts.push_back(Pict("jpegblip", Hex(Picture(3), "JPEG")));
    picts.push_back(Pict("pngblip", "89504e470d0a1a0a0000"));  // damaged: the stand-in
    picts.push_back(Pict("pngblip", ""));                      // no data: the stand-in
    picts.push_back(picts[1]);                                 // the same again
    // Large pictures, which the reader decodes itself one at a time.
    QImage large(1100, 1000, QImage::Format_RGB32);
    large.fill(qRgb(20, 200, 90));
    picts.push_back(Pict("pngblip", Hex(large, "PNG")));
    picts.push_back(Pict("jpegblip", Hex(large, "JPEG")));
    std::string body;
    std::vector<Stored> alone;
    for (const std::string& p : picts) {
        body += "\\pard " + p + " text\\par\r\n";
        // Alone in a paste, a picture is encoded by the reader itself.
        const std::vector<Stored> one = Pasted("\\pard " + p + "\\par");
        ASSERT_EQ(one.size(), 1u);
        alone.push_back(one[0]);
    }
    EXPECT_EQ(alone[0].name, "p.gif");
    EXPECT_EQ(alone[9].name, "p.jpg");
    EXPECT_EQ(alone[10].width, 100);  // the stand-in's size
    EXPECT_EQ(alone[13].width, 1100);
    EXPECT_EQ(alone[14].name, "p.jpg");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Stored> together = Pasted(body);
        ASSERT_EQ(together.size(), alone.size());
        for (std::size_t k = 0; k < alone.size(); ++k) EXPECT_TRUE(together[k] == alone[k]) << k;
    }
}

TEST(RtfPictureEncoder, TakesEachPictureOnceWhereItsDataBegins) {
    const std::string png = Hex(Picture(1), "PNG");
    // A word that only begins like the picture's, a picture named in text,
    // and two pictures.
    const std::string doc = "{\\rtf1 \\pictx1 \\\\pict " + Pict("pngblip", png) + Pict("pngblip", png) + "}";
    std::vector<std::size_t> starts;
    for (std::size_t at = doc.find("{\\pict"); at != std::string::npos; at = doc.find("{\\pict", at + 1)) {
        TRtfCursor c(doc, at + 1);
        TRtfWords words;
        ReadRtfPictureHead(c, words);
        if (SkipToRtfPictureData(c) && RtfPresent(ControlValue("pngblip", words))) starts.push_back(c.pos);
    }
    ASSERT_EQ(starts.size(), 2u);
    TRtfPictureEncoder encoder(doc, 0);
    TRtfStoredPicture picture;
    std::size_t end = 0;
    EXPECT_FALSE(encoder.Take(starts[0] + 1, false, picture, end));
    EXPECT_FALSE(encoder.Take(starts[0], true, picture, end));  // not a JPEG
    ASSERT_TRUE(encoder.Take(starts[0], false, picture, end));
    EXPECT_EQ(doc.substr(end, 2), "}}");
    EXPECT_EQ(picture.fileName, "p.gif");
    EXPECT_EQ(picture.width, Picture(1).width());
    EXPECT_FALSE(encoder.Take(starts[0], false, picture, end));  // taken already
    // The second is left: the encoder ends without waiting for the reader.
}

}  // namespace
}  // namespace tavora
