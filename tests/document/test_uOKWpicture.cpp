/*
 * Checks pictures from loading to leaving the program: opacity, animation, the clipboard stream,
 * replacing an image's content, and writing it to files. The fixture comes from the shared test
 * kit and supplies a set, its temp folder, an outside folder and a responder that keeps message
 * texts. Tests that rewrite a picture file work on a copy in the outside folder, so the fixtures
 * stay unchanged. The clipboard stream is checked both against stored bytes and field by field.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "PictureTestKit.h"
#include "document/uOKWrefs.h"
#include "document/uOKWstatus.h"
#include "foundation/uRvClipboard.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

using testkit::Pictures;
using testkit::ReadFile;
using testkit::WriteFile;

// Turns a commented hex dump into bytes: on each line the text from "#" on is dropped, the hex
// digits of all lines are strung together and then read in pairs. "47 49 # head" gives the two
// bytes 0x47 and 0x49, and a single digit left at the end is ignored.
std::string FromHexFile(const std::string& path) {
    std::string hex;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        // The cast is needed because isxdigit takes no negative values, which a plain char above
        // 127 may be.
        for (char c : line)
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    }
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Copies the four bytes instead of casting the pointer, so the offset need not be aligned. The
// caller must make sure that at + 4 lies within the bytes.
std::int32_t I32(const std::string& bytes, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Stands for a control on screen; it only has to exist, so that Visual() is not null.
struct FakeVisual : TObjectControl {};

class PictureTest : public testkit::HypertextTest {
protected:
    // The replace test reads the undo list back, so the set is given a depth of 20 steps.
    PictureTest() { set->SetUndoDeep(20); }
    // Gives a test its own file to rewrite or make transparent, under the same name as the
    // fixture.
    std::string Copy(const std::string& fixture) {
        const std::string path = Outside(fixture);
        WriteFile(path, ReadFile(Pictures + fixture));
        return path;
    }
    // A link of the kind registered in the hypertext.
    TOKWoggetto* AddLink(TOggettiHel kind) {
        auto* link = new TOKWoggetto;
        link->SetKind(kind);
        link->SetHypertext(set.get());
        link->Release();
        link->InitNew();
        link->Register(-1);
        return link;
    }
};

TEST_F(PictureTest, APictureLoadsOnceAndFailsQuietly) {
    TOKWpicture picture;
    // A file that cannot be read leaves the picture empty and clears its name too, with no
    // exception.
    picture.SetImageNameL(Outside("missing.gif"));
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.ImageNameL(), "");

    const std::string file = Copy("tiny.gif");
    picture.SetImageNameL(file);
    EXPECT_EQ(picture.Width(), 4);
    // The file now holds a JPEG under the old name. Setting that name again must keep the GIF
    // already loaded.
    WriteFile(file, ReadFile(Pictures + "grey.jpg"));
    picture.SetImageNameL(file);
    EXPECT_EQ(picture.Kind(), TGraphicKind::Gif);  // not read again
    picture.SetImageNameL("");
    EXPECT_TRUE(picture.Empty());
}

TEST_F(PictureTest, OpacityByKind) {
    // A copy, because SetTransparent writes the change into the GIF file itself.
    const std::string clear = Copy("anim3.gif");
    TOKWpicture transparent;
    transparent.SetImageNameL(clear);
    transparent.SetTransparent(true);
    const struct {
        std::string file;
        bool opaque;
    } cases[] = {{"", true},
                 {Pictures + "tiny.gif", true},
                 {clear, false},
                 {Pictures + "tiny.wmf", false},
                 {Pictures + "rgb8x8.bmp", true},
                 {Pictures + "grey.jpg", true}};
    // A new picture is loaded for each row, so the false for the copied GIF comes from the file
    // and not from the object that changed it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TOKWpicture picture;
        picture.SetImageNameL(c.file);
        EXPECT_EQ(picture.IsOpaque(), c.opaque);
    }
    // The transparency went into the file.
    EXPECT_FALSE(transparent.IsOpaque());
    // Rewriting the file for transparency must keep the three frames of the animation.
    EXPECT_EQ(transparent.Gif()->Frames.size(), 3u);

    // An image object answers from its picture, while a link, which shows none, counts as opaque.
    TOKWoggetto* image = set->AddImageFile(clear);
    EXPECT_FALSE(image->IsOpaque());
    TOKWoggetto link;
    link.SetKind(internetLink);
    EXPECT_TRUE(link.IsOpaque());
}

TEST_F(PictureTest, DisplayAnimatesGifsUnlessTiled) {
    TOKWpicture gif;
    gif.SetImageNameL(Pictures + "anim3.gif");
    TOKWpictureDisplay display;
    int repaints = 0;
    display.OnRepaint = [&repaints] { ++repaints; };
    display.SetPicture(&gif);
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(display.Animating());
    // The result is the wait in milliseconds: 10 hundredths of a second are 100.
    EXPECT_EQ(display.NextFrame(), 100);  // frame 2 waits 10 hundredths
    EXPECT_EQ(display.CurrentImage().pixel(1, 1), qRgb(10, 20, 30));
    display.NextFrame();
    display.NextFrame();
    EXPECT_EQ(display.CurrentImage(), gif.Image());  // round to the first frame

    display.SetShowAsSfondo(true);
    // One repaint came from SetPicture, three from the frames and one from the switch to tiling,
    // which makes five.
    EXPECT_EQ(repaints, 5);
    EXPECT_FALSE(display.Animating());
    // A display that does not animate answers 0, so there is no next frame to wait for.
    EXPECT_EQ(display.NextFrame(), 0);
    display.SetShowAsSfondo(true);  // the same value: no repaint
    EXPECT_EQ(repaints, 5);
    display.SetShowAsSfondo(false);
    EXPECT_TRUE(display.Animating());

    // Tiled as a background it fills the area; while a GIF file is rewritten nothing is drawn.
    display.SetShowAsSfondo(true);
    QImage canvas(13, 11, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // The flag is global, so it is cleared again straight after the first painting; the second one
    // must draw.
    GifTransparencyBusy = true;
    {
        // The block ends the painter before the pixels are read and before another painter opens
        // on the same canvas.
        QPainter p(&canvas);
        display.Paint(p, canvas.rect());
    }
    GifTransparencyBusy = false;
    EXPECT_EQ(canvas.pixel(12, 10), 0u);
    {
        QPainter p(&canvas);
        display.Paint(p, canvas.rect());
    }
    // The picture is 6 wide and 5 high, so the last canvas pixel, at 12 and 10, falls on a tile's
    // first pixel: 12 mod 6 and 10 mod 5 are both 0.
    EXPECT_EQ(canvas.pixel(12, 10), gif.Image().pixel(0, 0));
    display.SetPicture(nullptr);
    EXPECT_TRUE(display.CurrentImage().isNull());
}

TEST_F(PictureTest, TheImageClipboardStreamMatchesTheGoldenBytes) {
    // The save counter and the image's index are pinned first, so a changed starting state shows
    // up here and not as a puzzling difference in the bytes.
    ASSERT_EQ(set->SaveCounter(), 2);
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Index(), 0);
    TMemoryStream stream;
    WriteImageClipboard(stream, *image);
    const std::string golden = FromHexFile(std::string(TAVORA_TEST_DATA) + "/../golden/image_clipboard.hex");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(stream.Bytes().size(), golden.size());
    // The comparison stops at the shorter of the two, so the offset printed is right even when the
    // sizes differ.
    EXPECT_TRUE(stream.Bytes() == golden)
        << "first difference at byte "
        << std::mismatch(golden.begin(), golden.end(), stream.Bytes().begin(), stream.Bytes().end()).first -
               golden.begin();
}

// A link reachable from two places is written once, and a link's target goes before the link, so a
// reader knows the target by the time it needs it.
TEST_F(PictureTest, APageImageCopiesItsZoneLinksTargetsFirstAndItsPictures) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    auto page = set->AddImmagineNew(image);
    TOKWoggetto* web = AddLink(internetLink);
    TOKWoggetto* jump = AddLink(speclink);
    jump->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
    jump->Rec().Set<rec::slink::Target>(web->GetId());
    // Works out where the link of a zone lies in the record: the start of the zones, plus whole
    // zones before it, plus the field's place within one.
    const auto zoneLink = [](int zone) {
        return rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(zone) + rec::zone::Link;
    };
    page->Rec().SetAt<std::int32_t>(zoneLink(0), jump->GetId());
    page->Rec().SetAt<std::int32_t>(zoneLink(1), web->GetId());  // taken once

    // Without a visual control the links cannot be resolved in a page: none go.
    TMemoryStream bare;
    WriteImageClipboard(bare, *page);
    EXPECT_EQ(responder.texts, std::vector<std::string>{"The picture is not shown: it is copied without its links."});
    EXPECT_EQ(I32(bare.Bytes(), 4), 0);

    // The factory is global, so it is set just for the one CreateVisual call and withdrawn at
    // once.
    SetVisualFactory([](TOKWoggetto&, TControlHost&) { return std::make_unique<FakeVisual>(); });
    TControlHost host;
    page->CreateVisual(&host);
    SetVisualFactory(nullptr);
    ASSERT_NE(page->Visual(), nullptr);
    TMemoryStream stream;
    WriteImageClipboard(stream, *page);
    const std::string& b = stream.Bytes();
    EXPECT_EQ(I32(b, 0), 3);
    // Two links, although the web link is met twice, as the second zone's link and as the jump's
    // target.
    ASSERT_EQ(I32(b, 4), 2);
    EXPECT_EQ(I32(b, 8), internetLink);  // the target before the link that leads to it
    EXPECT_EQ(I32(b, 12), web->GetId());
    // The first object starts at byte 16, after the leading number, the link count, and the kind
    // and id of the first link, four bytes each.
    TMemoryStream rest(b.substr(16));
    TOKWoggetto read;
    ASSERT_TRUE(read.LoadFromStream(rest));
    EXPECT_EQ(read.Kind(), internetLink);
    std::int32_t next[2];
    // Loading the first link must have used up exactly its own bytes, or the kind and id read here
    // would be wrong.
    rest.Read(next, 8);
    EXPECT_EQ(next[0], speclink);
    EXPECT_EQ(next[1], jump->GetId());
    ASSERT_TRUE(read.LoadFromStream(rest));
    std::int32_t shared[2];
    rest.Read(shared, 8);
    EXPECT_EQ(shared[0], 1);  // the main picture only
    EXPECT_EQ(shared[1], immagine);
}

TEST_F(PictureTest, CopyToClipboardPutsTheStreamAndThePicture) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    TMemoryStream expected;
    WriteImageClipboard(expected, *image);
    // Emptied first, so that nothing left from earlier can satisfy the checks below.
    QGuiApplication::clipboard()->clear();
    image->CopyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The program's own format carries the full stream, and the plain image beside it lets other
    // programs paste the picture.
    EXPECT_TRUE(data->hasFormat(PictureClipFormat));
    EXPECT_TRUE(data->hasImage());
    TMemoryStream got;
    RvClipboard().GetStream(PictureClipFormat, got);
    EXPECT_TRUE(got.Bytes() == expected.Bytes());

    TOKWoggetto link;
    link.SetKind(internetLink);
    link.CopyToClipboard();
    EXPECT_EQ(responder.texts, std::vector<std::string>{"Allowed only for pictures"});
}

TEST_F(PictureTest, ReplaceContentRecordsAStepOnlyForARegisteredImage) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    const std::string name = image->GetName();
    // Asking for the picture puts it in the set's cache. The replacement must drop it from there,
    // or the old picture would still be shown.
    ASSERT_NE(image->GetPicture(), nullptr);
    ASSERT_EQ(set->CachedPictureCount(), 1u);
    TOKWoggetto* source = set->NewImageObject(Pictures + "anim3.gif", false, 6, 5);
    ASSERT_FALSE(source->Registered());
    // An unregistered source belongs to ReplaceContent once the call is made, so it must not be
    // used afterwards.
    EXPECT_TRUE(image->ReplaceContent(source));  // source freed
    EXPECT_EQ(set->UndoList().UndoCaptions(), std::vector<std::string>{"Modify image " + name});
    EXPECT_EQ(set->CachedPictureCount(), 0u);
    EXPECT_TRUE(image->Registered());
    EXPECT_EQ(image->Index(), 0);
    EXPECT_EQ(image->GetPicture()->Width(), 6);

    TOKWoggetto loose;
    loose.SetKind(immagine);
    loose.SetHypertext(set.get());
    loose.Release();
    // The content is replaced here as well, but the undo count stays at 1, because this image is
    // not part of the set.
    EXPECT_TRUE(loose.ReplaceContent(set->NewImageObject(Pictures + "grey.jpg", false, 8, 8)));
    EXPECT_EQ(set->UndoList().UndoCount(), 1);

    TOKWoggetto link;
    link.SetKind(internetLink);
    EXPECT_FALSE(link.ReplaceContent(image));
    EXPECT_EQ(responder.texts.back(), "ReplaceContent called improperly...");
    EXPECT_TRUE(image->Registered());  // a registered source is not freed
}

TEST_F(PictureTest, SaveAsBitmapWritesTheOpaquePictureUnderBmp) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    // The name asks for PNG, yet a BMP is written and the ending changed to match.
    image->SaveAsBitmap(Outside("shot.png"));
    QImage written(QString::fromStdString(Outside("shot.bmp")), "BMP");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(4, 3));
    EXPECT_EQ(written.pixel(1, 2), qRgb(0, 0, 255));
    // Saving must not leave the picture in the set's cache.
    EXPECT_EQ(set->CachedPictureCount(), 0u);
}

// An object's data goes out as every file does: never over a file the user
// made read-only (whoever runs the program, root too), the reason left for
// the caller's message; a writable file is replaced.
TEST_F(PictureTest, AnObjectsDataIsNeverWrittenOverAReadOnlyFile) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    const std::string data = Outside("kept.gif"), bitmap = Outside("kept.bmp");
    for (const std::string& path : {data, bitmap}) {
        WriteFile(path, "previous");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    // Cleared so that the EACCES found below can only come from the save.
    errno = 0;
    EXPECT_FALSE(image->SaveDataToFile(data));
    EXPECT_EQ(errno, EACCES);
    // This call's result is not looked at; the untouched file is the evidence.
    image->SaveAsBitmap(bitmap);
    for (const std::string& path : {data, bitmap}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadFile(path), "previous");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask leaves just the permission bits. Together with the old content they show that
        // the file was neither replaced nor made writable.
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }
    ASSERT_EQ(::chmod(data.c_str(), 0644), 0);
    EXPECT_TRUE(image->SaveDataToFile(data));
    EXPECT_EQ(ReadFile(data), ReadFile(Pictures + "tiny.gif"));
}

TEST_F(PictureTest, ExtractingNeverLeavesTheTempFolder) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "tiny.gif");
    // Folders in the stored name, here parted by backslashes, are dropped, and the last part alone
    // names the file in the temp folder.
    image->Rec().SetStr<rec::image::ArchiveName>("..\\..\\..\\home\\evil.gif");
    const std::string extracted = image->ExtractFile();
    EXPECT_EQ(extracted, set->GetTempFolder() + "/evil.gif");
    EXPECT_EQ(ReadFile(extracted), ReadFile(Pictures + "tiny.gif"));
    EXPECT_EQ(image->ExtractFile(), extracted);  // the data is out already

    // Without data, a name from elsewhere is not handed out.
    TOKWoggetto loose;
    loose.SetKind(immagine);
    loose.SetHypertext(set.get());
    loose.ExternalFileName = Pictures + "tiny.gif";
    EXPECT_EQ(loose.ExtractFile(), "");
    // GetPicture still gives an object, which is empty, so callers may use it without a test for
    // null.
    EXPECT_EQ(loose.GetPicture()->Empty(), true);
}

TEST_F(PictureTest, AnOutsidePictureIsLookedUpInTheTempFolderByItsName) {
    auto page = set->AddImmagineNew(nullptr);
    EXPECT_EQ(page->LoadOutsidePicture(Pictures + "tiny.gif"), nullptr);  // only its name counts, and it is not here
    WriteFile(set->GetTempFolder() + "/tiny.gif", ReadFile(Pictures + "tiny.gif"));
    // The folder need not exist: the last part, "tiny.gif", is looked up in the temp folder, where
    // the file now is.
    TOKWpicture* own = page->LoadOutsidePicture("C:\\Pictures\\tiny.gif");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(page->GetPicture(), own);
    EXPECT_EQ(own->ImageNameL(), set->GetTempFolder() + "/tiny.gif");

    // Its copy names the file it shows.
    SetVisualFactory([](TOKWoggetto&, TControlHost&) { return std::make_unique<FakeVisual>(); });
    TControlHost host;
    page->CreateVisual(&host);
    SetVisualFactory(nullptr);
    TMemoryStream stream;
    WriteImageClipboard(stream, *page);
    // Writing the stream is what sets this attribute on the page image, so the copy has to be made
    // before it is read.
    EXPECT_EQ(page->GetAttribute("externalfile"), own->ImageNameL());
}

}  // namespace
}  // namespace tavora

// The clipboard works only while a QGuiApplication exists, so these tests name it as their
// application type.
TAVORA_TEST_APPLICATION(QGuiApplication);
