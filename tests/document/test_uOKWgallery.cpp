/*
 * Checks how a list of picture files becomes linked gallery pages, and how the settings behind
 * them are stored. The page-making tests write JPEG files, add a page to the set, give its index
 * and the file list to TGalleryMaker::Make, and then read the results from the maker's page, copy
 * and thumbnail lists or from the page text. Links are followed by taking object numbers out of
 * the reference tags in that text. Size and window arithmetic is tested directly through free
 * functions. The settings test stands apart: it needs no page set, only an option store opened in
 * a temporary directory.
 */
#include <QImage>

#include <map>
#include <sstream>

#include "DocumentTestKit.h"
#include "PictureTestKit.h"
#include "document/uOKWgallery.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWtagscan.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"

namespace tavora {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

// Colours run with position, so resampling has real content to work on. Integer division keeps
// them below 255: at width 40 the last column gets 39 * 255 / 40 = 248.
QImage Gradient(int width, int height) {
    // A new QImage holds undefined pixels, so the loops below must write every one.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// Adds picture files and page text lookups to the hypertext fixture, whose page set the tests work
// in. A loop inside one test keeps using the same set, so objects of earlier rounds can still be
// there.
class GalleryTest : public testkit::HypertextTest {
protected:
    // Writes a gradient of the given size and returns its full path, the form in which Make takes
    // its files.
    std::string Jpeg(const std::string& name, int width, int height) {
        const std::string path = Outside(name);
        WriteFile(path, EncodeJpeg(Gradient(width, height), 90));
        return path;
    }
    TOKWtesto* ShownPage(const std::string& text = "<Z S0 >") { return testkit::AddPage(*set, text); }
    // A null page gives a text no real page is expected to have, so a missing page fails as a
    // mismatch instead of a null dereference.
    static std::string Text(TOKWoggetto* page) { return page ? MainText(*page) : std::string("(none)"); }
    // The special link a reference tag at `pos` of the text names.
    TOKWoggetto* SpecialAt(const std::string& text, std::size_t pos) {
        // Skips the two characters "<$" and takes the eight hex digits that follow. If a search
        // found no tag, the position is far past the end and substr throws, which ends the test as
        // failed.
        const std::string digits = text.substr(pos + 2, 8);
        // Eight hex digits can exceed the signed 32-bit range, so they are parsed as unsigned
        // first and then narrowed.
        TOKWoggetto* object = set->GetObject(std::int32_t(std::stoul(digits, nullptr, 16)));
        return object && object->Kind() == speclink ? object : nullptr;
    }
};

// Reads pairs of lines, a section name and then its text, so a page text has to fit on one line.
// Blank lines before a name are skipped, because the name is then still empty. A blank line after
// a name counts as that section's text, and a name at the very end without a text line is dropped.
std::map<std::string, std::string> ReadGolden(const std::string& path) {
    std::map<std::string, std::string> sections;
    std::istringstream in(ReadFile(path));
    std::string name, line;
    while (std::getline(in, line)) {
        if (name.empty()) {
            name = line;
        } else {
            sections[name] = line;
            // An empty name is the sign that the next line is a name again.
            name.clear();
        }
    }
    return sections;
}

// Five pictures a row and one row a page spread the twelve as 5, 5 and 2, hence three index pages.
// Each picture also gets a page of its own.
TEST_F(GalleryTest, TwelvePicturesFiveToARowOneRowPerPageMakeThreeIndexPages) {
    TGallerySettings s;
    s.perRow = 5;
    s.rowsPerPage = 1;
    std::vector<std::string> files;
    const std::string picture = Jpeg("base.jpg", 40, 30);
    for (int n = 1; n <= 12; ++n) {
        // Same bytes, names in mixed case: names are kept as given.
        const std::string file = Outside("Pic" + std::to_string(n) + ".JPG");
        WriteFile(file, ReadFile(picture));
        files.push_back(file);
    }
    TOKWtesto* first = ShownPage("<Z S0 >My trip<Z S0 >");
    // Tags in the page text name objects by number, so a fixed expected text only matches if
    // numbering starts from a known place.
    ASSERT_EQ(first->Index(), 0);
    TGalleryMaker maker(*set, s);
    ASSERT_TRUE(maker.Make(files, first->Index()));
    ASSERT_EQ(maker.IndexPages.size(), 3u);
    ASSERT_EQ(maker.PicturePages.size(), 12u);

    // A section missing from the file makes at() throw rather than compare with an empty text.
    const auto golden = ReadGolden(std::string(TAVORA_TEST_DATA) + "/../golden/gallery_pages.txt");
    EXPECT_EQ(Text(maker.IndexPages[0]), golden.at("index 1"));
    EXPECT_EQ(Text(maker.IndexPages[1]), golden.at("index 2"));
    EXPECT_EQ(Text(maker.IndexPages[2]), golden.at("index 3"));
    EXPECT_EQ(Text(maker.PicturePages[0]), golden.at("picture 1"));
    EXPECT_EQ(Text(maker.PicturePages[1]), golden.at("picture 2"));
    EXPECT_EQ(Text(maker.PicturePages[11]), golden.at("picture 12"));
    // New pages carry the background colour and no background image.
    EXPECT_EQ(maker.IndexPages[1]->Rec().Get<rec::page::BackColor>(), 0xFFFFFFu);
    EXPECT_EQ(maker.PicturePages[5]->Rec().Get<rec::page::BackImage>(), -1);
    // The thumbnails sit at the bottom of their line.
    TOKWoggetto* thumb = set->GetObjectAt(immagineNew, 0);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Rec().Get<rec::pimg::Alignment>(), 3);
}

TEST_F(GalleryTest, SizesFollowThePictureAndTheTarget) {
    // The height keeps the picture's proportions: 120 * 750 / 1000 = 90, and 460 * 750 / 1000 =
    // 345. For a picture one pixel high, 120 * 1 / 1000 would come to 0 and is raised to 1.
    EXPECT_EQ(GalleryHeight(120, 1000, 750), 90);
    EXPECT_EQ(GalleryHeight(460, 1000, 750), 345);
    EXPECT_EQ(GalleryHeight(120, 1000, 1), 1);  // never an empty picture
    // The intermediate size is twice the target in both directions.
    EXPECT_EQ(GalleryThumbIntermediate({120, 90}), QSize(240, 180));
    EXPECT_EQ(GalleryCopyIntermediate({1000, 750}, {460, 345}), QSize(920, 690));
    // Twice the target would be 920 x 612, more than the 300 x 200 source has, so the source size
    // stays. The 1000 x 750 picture above is large enough for the doubled 920 x 690.
    EXPECT_EQ(GalleryCopyIntermediate({300, 200}, {460, 306}), QSize(300, 200));
    const QImage scaled = GalleryScale(Gradient(1000, 750), 120, 90, true, {240, 180}, 2);
    EXPECT_EQ(scaled.size(), QSize(120, 90));
    // A flat colour stays that colour through every filter.
    QImage flat(50, 40, QImage::Format_RGB32);
    flat.fill(qRgb(200, 30, 60));
    for (int filter = 1; filter <= 6; ++filter) {
        const QImage out = GalleryScale(flat, 13, 9, true, {26, 18}, filter);
        // Pixel (6, 4) is the centre of the 13 x 9 result. The mask drops the alpha byte, leaving
        // only the colour to compare.
        EXPECT_EQ(out.pixel(6, 4) & 0xFFFFFF, qRgb(200, 30, 60) & 0xFFFFFF) << filter;
    }
}

// Without resampling a JPEG is taken over byte for byte, while a BMP is encoded as a JPEG of the
// same size. With resampling the copy is 460 wide whatever the source: 200 x 100 grows to 460 x
// 230. Thumbnails are 120 wide in both modes, so that picture's is 60 high.
TEST_F(GalleryTest, CopiesAndThumbnailsByFileKind) {
    const std::string big = Jpeg("big.jpg", 1000, 750);
    const std::string small = Jpeg("small.jpg", 200, 100);
    const std::string bmp = Outside("shot.bmp");
    ASSERT_TRUE(Gradient(64, 48).save(QString::fromStdString(bmp), "BMP"));
    const std::string broken = Outside("broken.jpg");
    WriteFile(broken, "not a picture");
    const struct {
        bool resample;
        std::string file;
        bool sameBytes;  // the file itself is the display copy
        int copyWidth, copyHeight, thumbHeight;
    } cases[] = {
        {false, big, true, 1000, 750, 90}, {false, bmp, false, 64, 48, 90},
        {true, big, false, 460, 345, 90},  {true, small, false, 460, 230, 60},  // enlarged to the target
        {false, broken, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (c.resample ? " resampled" : ""));
        TGallerySettings s;
        s.resample = c.resample;
        TOKWtesto* first = ShownPage();
        TGalleryMaker maker(*set, s);
        ASSERT_TRUE(maker.Make({c.file}, first->Index()));
        TOKWoggetto* copy = maker.Copies[0];
        TOKWoggetto* thumb = maker.Thumbnails[0];
        // A copy width of 0 marks the file that cannot be decoded. It has neither copy nor
        // thumbnail, yet both lists still hold an entry for it, a null one.
        if (c.copyWidth == 0) {
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(thumb, nullptr);
            // The page is made all the same, with its title and no picture.
            EXPECT_EQ(Text(maker.PicturePages[0]).rfind("<Z S0 >Image  1<Z S0 ><Z S0 ><$00", 0), 0u);
            // The index page must not refer to a thumbnail that was never made.
            EXPECT_EQ(Text(first).find("<$10"), std::string::npos);
            continue;
        }
        // The assertions come before the dereferences below, as a failed ASSERT leaves the test at
        // once.
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(copy->Rec().Get<rec::image::Width>(), c.copyWidth);
        EXPECT_EQ(copy->Rec().Get<rec::image::Height>(), c.copyHeight);
        EXPECT_EQ(*MainBytes(*copy) == ReadFile(c.file), c.sameBytes);
        if (!c.sameBytes) {
            EXPECT_EQ(MainBytes(*copy)->substr(0, 2), "\xFF\xD8");  // a JPEG
        }
        EXPECT_EQ(thumb->Rec().Get<rec::image::Width>(), 120);
        EXPECT_EQ(thumb->Rec().Get<rec::image::Height>(), c.thumbHeight);
    }
    // The work files went into the images; none is left behind.
    for (const std::string& name : TempEntries()) EXPECT_EQ(name.find(".jpg"), std::string::npos) << name;
}

// Without autosize the window takes the set size and ignores the picture. With it the picture's
// size is added: 460 + 499 = 959 and 345 + 499 = 844.
TEST_F(GalleryTest, PopupWindowSize) {
    TGallerySettings s;
    TDatiFinRec plain = GalleryPopupWindow(s, 460, 345);
    EXPECT_EQ(plain.width, 500);
    EXPECT_EQ(plain.height, 500);
    s.autosize = true;
    TDatiFinRec sized = GalleryPopupWindow(s, 460, 345);
    EXPECT_EQ(sized.width, 959);
    EXPECT_EQ(sized.height, 844);
    EXPECT_EQ(sized.left, TDatiFinRec::NotGiven);
    EXPECT_EQ(sized.screenX, TDatiFinRec::NotGiven);
    EXPECT_EQ(sized.resizable, 1);
    EXPECT_EQ(sized.scrollbars, 1);
    EXPECT_EQ(sized.status + sized.toolbar + sized.menubar + sized.location + sized.fullscreen + sized.dependent, 0);
    // A huge picture must not wrap the 16-bit size round.
    s.sizeX = 10000;
    // The sum here is near 40000, above the 16-bit maximum, so the width stops at 32767.
    EXPECT_EQ(GalleryPopupWindow(s, 30000, 100).width, 32767);
}

// Both window kinds put a special link in front of the thumbnail, differing in open mode, and only
// the popup carries window settings. The 1000 x 750 picture is resampled to 460 x 345, which gives
// the same 959 x 844 as in the popup size test.
TEST_F(GalleryTest, WindowChoicesLinkThroughSpecialLinks) {
    const std::string a = Jpeg("a.jpg", 1000, 750);
    const std::string b = Jpeg("b.jpg", 800, 600);
    const struct {
        TGalleryLink link;
        int openMode;
    } cases[] = {{TGalleryLink::Popup, 2}, {TGalleryLink::NamedWindow, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.openMode);
        TGallerySettings s;
        s.link = c.link;
        s.resample = true;
        s.autosize = true;
        // The space and both angle brackets must each come back as an underscore in the link's
        // window name.
        s.popupName = "big one<2>";
        TOKWtesto* first = ShownPage();
        TGalleryMaker maker(*set, s);
        ASSERT_TRUE(maker.Make({a, b}, first->Index()));
        const std::string index = Text(first);
        // The first thumbnail's link: after the heading and the page-link line.
        const std::size_t thumbAt = index.find("<$10") - 11;
        TOKWoggetto* thumbLink = SpecialAt(index, thumbAt);
        ASSERT_NE(thumbLink, nullptr);
        const TObjectRecord& r = thumbLink->Rec();
        EXPECT_EQ(r.Get<rec::slink::Action>(), 1);
        EXPECT_EQ(r.Get<rec::slink::Anchor>(), -1);
        EXPECT_EQ(r.Get<rec::slink::Target>(), maker.PicturePages[0]->Index());
        EXPECT_EQ(r.Get<rec::slink::OpenMode>(), c.openMode);
        EXPECT_EQ(r.GetStr<rec::slink::WindowName>(), "big_one_2_");
        TDatiFinRec window;
        EXPECT_EQ(WindowSettingsOf(*thumbLink, window), c.openMode == 2);
        if (c.openMode == 2) {
            EXPECT_EQ(window.width, 959);
            EXPECT_EQ(window.height, 844);
        }
        // The picture pages move on in the reader's window and have no
        // page-link line.
        const std::string page = Text(maker.PicturePages[0]);
        // A link tag is 11 characters long: "<$", eight digits and ">". Stepping back that far
        // from the word lands on the start of the tag right before it.
        const std::size_t next = page.find("Next") - 11;
        TOKWoggetto* nextLink = SpecialAt(page, next);
        ASSERT_NE(nextLink, nullptr);
        EXPECT_EQ(nextLink->Rec().Get<rec::slink::OpenMode>(), 0);
        EXPECT_EQ(nextLink->Rec().Get<rec::slink::Target>(), maker.PicturePages[1]->Index());
        EXPECT_EQ(page.find("Page 1"), std::string::npos);
        // The second picture is the last one, so its page has nowhere to move on to.
        EXPECT_EQ(Text(maker.PicturePages[1]).find("Next"), std::string::npos);
    }
}

// With two pictures, steps 1 and 2 are the copies and 3 and 4 the thumbnails, so stopping at 1 and
// 3 interrupts each phase after its first image.
TEST_F(GalleryTest, StoppingDuringTheImagesMakesNoPage) {
    const std::string a = Jpeg("a.jpg", 100, 75);
    const std::string b = Jpeg("b.jpg", 100, 75);
    for (int stopAfter : {1, 3}) {  // in the copies, in the thumbnails
        SCOPED_TRACE(stopAfter);
        responder.texts.clear();
        TOKWtesto* first = ShownPage("<Z S0 >Keep me");
        // Counted after the start page is added, so any page beyond it shows up as a difference.
        const int pages = set->CountUsed(testoHtml);
        TGalleryMaker maker(*set, TGallerySettings{});
        int steps = 0;
        maker.OnProgress = [&](int step) { steps = step; };
        // Both callbacks share the step counter, so the stop request becomes true as soon as the
        // chosen step has been reported.
        maker.Stopped = [&] { return steps >= stopAfter; };
        EXPECT_FALSE(maker.Make({a, b}, first->Index()));
        // An equal count shows that no further step ran after the stop request.
        EXPECT_EQ(steps, stopAfter);
        EXPECT_EQ(responder.texts, std::vector<std::string>{"Interrupted by user"});
        EXPECT_EQ(set->CountUsed(testoHtml), pages);
        EXPECT_EQ(Text(first), "<Z S0 >Keep me");
        // Copies finished before the stop must not stay behind in the set either.
        EXPECT_EQ(set->CountUsed(immagineNew), 0);
    }
}

TEST(GallerySettingsTest, StoredValuesAreReadWithinTheirRanges) {
    QTemporaryDir dir;
    ::setenv("TAVORA_CONFIG_DIR", dir.path().toLocal8Bit().constData(), 1);
    // The store is reopened once the variable is set, so the first Load finds an empty directory
    // and yields the defaults.
    ReopenOptionStore();
    TGallerySettings fresh;
    fresh.Load();
    EXPECT_EQ(fresh.title, "Image ");
    EXPECT_EQ(fresh.thumbWidth, 120);
    EXPECT_TRUE(fresh.antialias);
    EXPECT_FALSE(fresh.resample);
    // Three kinds of bad value: 5000 is cut to the upper limit 1000, text that is no number falls
    // back to the default 5, and 0 is raised to the lowest filter, 1.
    WriteProgramString("gallery", "thWidth", "5000");
    WriteProgramString("gallery", "perRow", "abc");
    WriteProgramString("gallery", "fi", "0");
    TGallerySettings odd;
    odd.Load();
    EXPECT_EQ(odd.thumbWidth, 1000);
    EXPECT_EQ(odd.perRow, 5);
    EXPECT_EQ(odd.filter, 1);
    odd.title = "Trip ";
    odd.resample = true;
    odd.Save();
    // A new object is loaded, so the values can only have come through the store.
    TGallerySettings again;
    again.Load();
    EXPECT_EQ(again.title, "Trip ");
    EXPECT_TRUE(again.resample);
    EXPECT_EQ(ReadProgramString("gallery", "antialias"), "1");
    ReopenOptionStore();
    ::unsetenv("TAVORA_CONFIG_DIR");
}

}  // namespace
}  // namespace tavora
