/*
 * Checks how references such as "!RefI:05000003" in raw HTML and scripts are expanded on export,
 * and how the comment that ties an exported page to its document is written and read back. The
 * reference tests run on a site with a fake body writer: expansion calls it for an embedded page,
 * and it expands that page's own block in turn, so the nesting can be read off one string. The
 * marker tests need no body writer and work on strings, with one file on disk for the reader that
 * takes a path.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "foundation/u3Utils.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

using testkit::TSite;

// A body writer that writes "[index:" + the page's raw HTML expanded + "]",
// so the tests see which bodies an expansion embeds.
class TFakeBodies : public TOKWtoHtml {
public:
    void WriteBody(TStream& stream, int part, bool ownText, int& flags, THtmlContext& ctx, TOKWoggetto& page) override {
        EXPECT_EQ(part, 0);
        EXPECT_FALSE(ownText);
        flags |= snBrowserVars;
        stream.WriteBytes("[" + std::to_string(page.Index()) + ":" + ExpandObjectRefs(page, flags, ctx) + "]");
    }
};

// Holds what one expansion needs: the set in which ids are looked up, the flags, and a context
// whose Files points at the list beside it. They last for the whole test, so several Expand calls
// add to the same list and flags.
struct TRefSite : TSite {
    TFakeBodies bodies;
    TObjectList files;
    THtmlContext ctx;
    int flags = 0;
    TRefSite() {
        bodies.SetLinkedOKWset(&set);
        ctx.Files = &files;
    }
    std::string Expand(const std::string& text, TOKWoggetto* object = nullptr) {
        return bodies.ExpandRefs(text, flags, ctx, object);
    }
};

TEST(ExpandRefs, Rows) {
    TRefSite s;
    s.bodies.ExpTipoExt = 1;
    TOKWoggetto* image = s.Image(3, "Photo.JPG");
    TOKWoggetto* link = s.ObjectAt(internetLink, 0);
    link->Rec().SetStr<rec::link::Address>("http://x.test/?a=1&b=2");
    s.File(1, "Doc.pdf");
    s.PageAt(2);
    // Released at once, so that index 9 names no object: the reference to it vanishes, and the
    // text after it stays.
    s.Image(9, "gone.gif")->Release();
    struct Row {
        std::string in, out;
    };
    // The first two digits give the kind and the other six the index, both in hexadecimal:
    // 05000003 is image 3, and "!RefI:00000002" is page 2 although its letter is I. An unknown
    // letter, a digit that is not hexadecimal or a number cut short leaves the text as it is.
    const Row rows[] = {
        {"<img src=\"!RefI:05000003\">", "<img src=\"site_i000003.jpg\">"},
        {"<a href=\"!RefL:01000000\">", "<a href=\"http://x.test/?a=1&#38;b=2\">"},
        {"!RefF:03000001", "site_g000001.pdf"},
        {"!RefI:00000002", "site_000002.html"},
        {"!RefI:05000009 gone", " gone"},
        {"!RefI:05FFFFFF", ""},
        {"!RefQ:05000003", "!RefQ:05000003"},
        {"!RefI:0500zz03", "!RefI:0500zz03"},
        {"cut !RefI:050000", "cut !RefI:050000"},
        {"!RefX:00000000 without a multimedia object", " without a multimedia object"},
        {"end !Ref", "end !Ref"},
        {"!Re!RefI:05000003!", "!Resite_i000003.jpg!"},
    };
    for (const Row& row : rows) EXPECT_EQ(s.Expand(row.in), row.out) << row.in;
    // Objects named are collected once for the export; pages are written, not collected.
    EXPECT_EQ(s.files, (TObjectList{image, link, s.set.GetObjectAt(genLink, 1)}));
}

TEST(ExpandRefs, MultimediaSizeLeavesTheObjectAlone) {
    TRefSite s;
    TOKWoggetto* media = s.ObjectAt(multiMedia, 0);
    media->Rec().Set<rec::media::Width>(320);
    media->Rec().Set<rec::media::Height>(50);
    media->Rec().Set<rec::media::InPercent>(0);
    // Both values come from the object passed along, not from the digits, so even "xxxxxxxx" will
    // do after "!RefY:".
    EXPECT_EQ(s.Expand("w=!RefX:00000000 h=!RefY:xxxxxxxx", media), "w=320 h=50");
    media->Rec().Set<rec::media::InPercent>(3);
    EXPECT_EQ(s.Expand("!RefY:00000000", media), "50%");
    // Writing the size as a percentage has only read the record; the mode is still the 3 set
    // above.
    EXPECT_EQ(media->Rec().Get<rec::media::InPercent>(), 3);
}

TEST(ExpandRefs, RawHtmlBlocks) {
    TRefSite s;
    TOKWoggetto* page = s.PageAt(1);
    TSite::SetRawHtml(*page, "onload=\"x('!RefI:00000001')\"");
    EXPECT_EQ(s.bodies.ExpandObjectRefs(*page, s.flags, s.ctx), "onload=\"x('site_000001.html')\"");
    // A page's block is its head's HTML: never attributes of a tag.
    EXPECT_EQ(s.bodies.ObjectHtmlAttributes(*page, s.flags, s.ctx), "");
    TOKWoggetto* link = s.ObjectAt(internetLink, 0);
    TSite::SetRawHtml(*link, "onclick=\"x('!RefI:00000001')\"");
    // Attributes come back with a blank in front, so that they can follow a tag's name directly.
    EXPECT_EQ(s.bodies.ObjectHtmlAttributes(*link, s.flags, s.ctx), " onclick=\"x('site_000001.html')\"");
    // A damaged block (its skip count past the end) gives nothing.
    page->SetSecondBlock(std::make_unique<TMemoryStream>(std::string("\x40\x00\x00\x00text", 8)));
    // The block has 8 bytes and its count begins with 0x40, so it points far beyond the 4 bytes of
    // text that follow it.
    EXPECT_EQ(TOKWtoHtml::RawHtmlText(*page), "");
    EXPECT_EQ(s.bodies.ObjectHtmlAttributes(*page, s.flags, s.ctx), "");
    TMemoryStream script(std::string("var css='!RefI:00000001';"));
    EXPECT_EQ(s.bodies.ExpandStreamRefs(script, s.flags, s.ctx), "var css='site_000001.html';");
}

TEST(ExpandRefs, EmbeddedPagesEndAndComeOnce) {
    TRefSite s;
    // Page 1 names itself, while pages 2 and 3 name each other, the two ways in which embedding
    // could go on for ever.
    TSite::SetRawHtml(*s.PageAt(1), "A!RefP:00000001");
    TSite::SetRawHtml(*s.PageAt(2), "B!RefP:00000003");
    TSite::SetRawHtml(*s.PageAt(3), "C!RefP:00000002");
    // Itself: embedded once, then nothing.
    EXPECT_EQ(s.Expand("x!RefP:00000001y"), "x[1:A]y");
    // The flag raised by the fake body inside the embedded page has reached the caller's flags,
    // and no other with it.
    EXPECT_EQ(s.flags, snBrowserVars);
    // Each other: each page once.
    EXPECT_EQ(s.Expand("!RefP:00000002"), "[2:B[3:C]]");
    // Not a page: nothing.
    s.Image(0, "a.gif");
    EXPECT_EQ(s.Expand("!RefP:05000000"), "");
    // A page whose whole file is being written embeds nothing of itself.
    {
        // The guard counts page 2 as being written until the end of this block. Page 3 can still
        // be embedded, but its reference back to page 2 gives nothing.
        TOKWtoHtml::TBodyGuard guard(s.bodies, *s.PageAt(2));
        ASSERT_TRUE(guard.Entered());
        EXPECT_EQ(s.Expand("!RefP:00000002|!RefP:00000003"), "|[3:C]");
    }
    // A chain deeper than the limit stops there.
    for (int i = 10; i <= 20; ++i)
        TSite::SetRawHtml(*s.PageAt(i), std::to_string(i) + "!RefP:" + IntToHexLower(std::uint32_t(i + 1), 8));
    const std::string chain = s.Expand("!RefP:0000000a");
    std::string expected;
    // Each reference ends its page's text, so the brackets open one after another, "[10:10[11:11",
    // and all close together at the end.
    for (int i = 10; i < 10 + int(MaxBodyDepth); ++i) expected += "[" + std::to_string(i) + ":" + std::to_string(i);
    expected += std::string(MaxBodyDepth, ']');
    EXPECT_EQ(chain, expected);
}

// ---- the page marker ----

TEST(PageMarker, WrittenAndReadBack) {
    TSite site;
    site.set.OKWFileName = "/home/u/My Site.okw";
    const std::string marker = site.html.PageMarker(*site.PageAt(26), false);
    EXPECT_EQ(marker, "\n<!-- pagOndix=\"26;/home/u/My Site.okw\" -->\n<!-- ver3.0 -->\n");
    EXPECT_EQ(site.html.PageMarker(*site.PageAt(26), true), "<!-- pagOndix=\"26;/home/u/My Site.okw\" REDIR -->\n");
    std::int32_t page = -1;
    std::string doc;
    TOKWtoHtml::ReadPageMarkerText("<html>" + marker, page, doc);
    EXPECT_EQ(page, 26);
    EXPECT_EQ(doc, "/home/u/My Site.okw");
    // A document name cannot end the comment early.
    site.set.OKWFileName = "/tmp/x-->.okw";
    // A blank is put between the two hyphens, since "--" followed by ">" would close the HTML
    // comment.
    EXPECT_EQ(site.html.PageMarker(*site.PageAt(1), true), "<!-- pagOndix=\"1;/tmp/x- ->.okw\" REDIR -->\n");
    // A name of letters outside ASCII (or bytes that are no UTF-8 at all, or
    // the marker's own quote) is written in ASCII alone, so that it reads the
    // same in the page's set whatever that is, and comes back exactly; a
    // marker of an earlier export that holds the name's own bytes still reads.
    for (const std::string name : {"/home/u/obr\u00E1zek \u0159eka \u0421\u044A\u0435\u0448\u044C \U0001F600.okw",
                                   "/home/u/\xF8"
                                   "eka & \"q\" &#65;.okw"}) {
        site.set.OKWFileName = name;
        const std::string written = site.html.PageMarker(*site.PageAt(3), false);
        // The cast matters where char is signed: a byte such as 0xF8 would be negative there and
        // pass as less than 0x80.
        for (const char c : written) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << written;
        TOKWtoHtml::ReadPageMarkerText(written, page, doc);
        EXPECT_EQ(page, 3);
        EXPECT_EQ(doc, name);
    }
    // The byte 0xF8, no UTF-8 by itself, is written as 0xDC00 + 0xF8 = 56568. The ampersand is
    // escaped too, so the "&#65;" of the name is not read back as the letter A.
    EXPECT_NE(site.html.PageMarker(*site.PageAt(3), true).find("&#56568;eka &#38; &#34;q&#34; &#38;#65;.okw"),
              std::string::npos);
    TOKWtoHtml::ReadPageMarkerText("<!-- pagOndix=\"4;/home/u/obr\u00E1zek.okw\" -->", page, doc);
    EXPECT_EQ(doc, "/home/u/obr\u00E1zek.okw");
}

TEST(PageMarker, ReadRows) {
    struct Row {
        const char* what;
        std::string text;
        std::int32_t page;
        const char* doc;
    };
    // The marker is looked for in the first 100 lines only: after these 99 lines it is found,
    // after one more it is not.
    const std::string lines99 = [] {
        std::string s;
        for (int i = 0; i < 99; ++i) s += "line\n";
        return s;
    }();
    const Row rows[] = {
        {"current form", "<html>\n<!-- pagOndix=\"26;C:\\docs\\site.okw\" -->\n", 26, "C:\\docs\\site.okw"},
        {"old form", "<!--pageOndix=\"5;/home/u/a.OKW\" -->\r\n", 5, "/home/u/a.OKW"},
        {"redirect page", "<html><head>\n<!-- pagOndix=\"3;d.okw\" REDIR -->\n", 3, "d.okw"},
        {"line 100", lines99 + "<!-- pagOndix=\"7;d.okw\" -->\n", 7, "d.okw"},
        {"line 101", lines99 + "line\n<!-- pagOndix=\"7;d.okw\" -->\n", 0, ""},
        {"no semicolon", "<!-- pagOndix=\"7 d.okw\" -->\n", 0, ""},
        {"other extension", "<!-- pagOndix=\"7;d.htm\" -->\n", 0, ""},
        {"okw in a folder name only", "<!-- pagOndix=\"7;d.okw/x\" -->\n", 0, ""},
        {"not a number", "<!-- pagOndix=\"x;d.okw\" -->\n", 0, "d.okw"},
        {"indented", "  <!-- pagOndix=\"8;d.okw\" -->\n", 8, "d.okw"},
        {"no marker", "<html></html>", 0, ""},
        {"empty", "", 0, ""},
    };
    for (const Row& row : rows) {
        // Both start with values that no row expects, which shows that the reader sets them even
        // when it finds nothing.
        std::int32_t page = -1;
        std::string doc = "before";
        TOKWtoHtml::ReadPageMarkerText(row.text, page, doc);
        EXPECT_EQ(page, row.page) << row.what;
        EXPECT_EQ(doc, row.doc) << row.what;
    }
}

TEST(PageMarker, ReadFromFile) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/p.htm";
    std::ofstream(file) << "<html>\n<!-- pagOndix=\"12;/a/b.okw\" -->\n";
    std::int32_t page = -1;
    std::string doc;
    TOKWtoHtml::ReadPageMarker(file, page, doc);
    EXPECT_EQ(page, 12);
    EXPECT_EQ(doc, "/a/b.okw");
    TOKWtoHtml::ReadPageMarker(file + ".missing", page, doc);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(doc, "");
}

}  // namespace
}  // namespace tavora
