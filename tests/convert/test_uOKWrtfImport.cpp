/*
 * Checks the RTF import from the header tables up to finished pages. One group of tests drives the
 * header reader directly, another pastes RTF and compares the resulting markup string and the
 * objects it refers to, and a third imports files or memory and reads the stored pages back. The
 * tests lean on the fixture's object set, converter and recorded messages, which keep their state
 * within a test. Counts of pages, styles and objects are therefore taken just before an import and
 * compared as differences, and the message list is cleared before it is counted again. Converter
 * settings such as the paragraph limit must be set before the import they apply to.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "convert/uOKWconv.h"
#include "convert/uOKWrtfHeader.h"
#include "convert/uOKWrtfPage.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "foundation/u3Utils.h"
#include "tests/convert/ImportTestKit.h"
#include "tests/convert/RtfImportKit.h"

namespace tavora {
namespace {

using testkit::Count;

// A document as word processors write it: the body after the header tables.
std::string Doc(const std::string& body) {
    // Style 0 is the sole style defined here, so a body that asks for \s1 is expected to come out
    // as S0. Colour 1 is red and colour 0 the automatic one. The body is inserted as raw RTF and
    // must leave its own groups balanced, because the final brace closes the document.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
           "{\\stylesheet{\\s0 Normal;}}\r\n" +
           body + "}";
}

// Adds two lookups to the shared fixture, for styles by name and for cell colours. The colours lie
// in the table's main block as one 32-bit value a cell, row after row, so cell (r, c) is entry r *
// columns + c.
struct RtfImport : testkit::RtfImportFixture {
    TOKWoggetto* Style(const std::string& name) { return set.GetStyleByName(name); }
    // Copies the bytes out, so the block needs no particular alignment. An entry past the end of
    // the block answers 0, which differs from both values the tests expect, 0xFF and -1, so a
    // block that is too short shows up as a mismatch.
    std::int32_t Colour(TOKWoggetto& table, std::size_t k) {
        std::int32_t v = 0;
        const std::string& b = table.MainBlock()->Bytes();
        if ((k + 1) * 4 <= b.size()) std::memcpy(&v, b.data() + k * 4, 4);
        return v;
    }
};

// ---- header ------------------------------------------------------------------

TEST_F(RtfImport, HeaderStyles) {
    // The count is taken before reading because the set already holds styles of its own; only the
    // growth is checked at the end.
    const std::int32_t before = set.Count(stileParagrafo);
    TRtfHeader header(set);
    TRtfCursor c(std::string_view(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman{\\*\\panose 0}Times New Roman;}{\\f1 Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;;}"
        "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}{\\s2\\b Twice;}{\\s3\\i Twice;}{\\s4\\fs24\\li0 Big;}"
        "{\\s5\\li360\\fi-360{\\*\\pn\\pnlvlblt}Bullet;}{\\s6{\\*\\pn\\pnlvlbody\\pndec}Numbered;}"
        "{\\*\\cs7 Char style;}}"
        "\\pard body"));
    ASSERT_TRUE(header.ReadHeader(c));
    // The header reader must stop exactly at the first body token, since body reading goes on from
    // the same cursor position.
    EXPECT_EQ(std::string(c.data.substr(c.pos)), "\\pard body");
    EXPECT_EQ(header.FontName(0), "Times New Roman");
    // Font 9 is not in the table, yet a usable name has to come back instead of an empty one.
    EXPECT_EQ(header.FontName(9), "Arial");
    // Red sits in the low byte, so \red255\green0\blue0 becomes 0x0000FF. An index past the table,
    // such as 7, gives 0 like the automatic colour.
    EXPECT_EQ(header.ColorAt(1), 0xFFu);
    EXPECT_EQ(header.ColorAt(2), 0u);  // a lone ";" is the automatic colour
    EXPECT_EQ(header.ColorAt(7), 0u);
    // Normal equals the default style and maps to it; heading 1 does not merge into it.
    EXPECT_EQ(header.MapStyle(0), 0);
    TOKWoggetto* heading = Style("heading 1");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(header.MapStyle(1), heading->Index());
    // The second "Twice" finds the first by name.
    EXPECT_EQ(header.MapStyle(3), header.MapStyle(2));
    // The first definition wins: the style keeps the bold of \s2, and the italic of \s3 is not
    // added to it.
    EXPECT_EQ(Style("Twice")->Rec().Get<rec::style::StyleBits>(), 1);
    TOKWoggetto* big = set.GetObjectAt(stileParagrafo, header.MapStyle(4));
    // \fs counts half points, so \fs24 gives size 12. The heading names no size and keeps 10.
    EXPECT_EQ(big->Rec().Get<rec::style::Size>(), 12);
    EXPECT_EQ(heading->Rec().Get<rec::style::Size>(), 10);
    // Left indents are stored on top of a minimum, so \li0 gives the minimum itself and not zero.
    EXPECT_EQ(big->Rec().Get<rec::style::LeftIndent>(), MinIndentPx());
    TOKWoggetto* bullet = set.GetObjectAt(stileParagrafo, header.MapStyle(5));
    EXPECT_EQ(bullet->Rec().Get<rec::style::Numbering>(), 10);
    // At 15 twips to the pixel, \li360 is 24 pixels, and the minimum indent is added to that.
    EXPECT_EQ(bullet->Rec().Get<rec::style::LeftIndent>(), RtfTwipsToPx(360) + MinIndentPx());
    EXPECT_EQ(set.GetObjectAt(stileParagrafo, header.MapStyle(6))->Rec().Get<rec::style::Numbering>(), 6);
    // Character styles in the sheet must not turn into paragraph styles.
    EXPECT_EQ(Style("Char style"), nullptr);
    // Seven paragraph styles are read but five are added: Normal maps to the existing default, and
    // the second Twice maps to the first.
    EXPECT_EQ(set.Count(stileParagrafo), before + 5);  // heading 1, Twice, Big, Bullet, Numbered

    // A reader is read once.
    TRtfCursor again(std::string_view("{\\rtf1}"));
    EXPECT_FALSE(header.ReadHeader(again));
    EXPECT_EQ(answers.messages.back(), "Internal error: the RTF reader cannot be used twice.");
}

TEST_F(RtfImport, HeaderWithoutStyleSheet) {
    // Covers both empty header tables and no tables at all. Style 0 must be mapped in either case,
    // because text that names no style still needs one.
    for (const std::string rtf : {"{\\rtf1{\\fonttbl}{\\colortbl;}{\\stylesheet}}", "{\\rtf1 plain}"}) {
        TRtfHeader header(set);
        TRtfCursor c(rtf);
        ASSERT_TRUE(header.ReadHeader(c)) << rtf;
        EXPECT_EQ(header.MapStyle(0), 0) << rtf;  // the default style, equal to a new one
    }
    // Without an equal style, a new "Normal".
    set.GetObjectAt(stileParagrafo, 0)->Rec().Set<rec::style::Size>(30);
    // Both built-in styles are changed so that neither can pass as equal to a freshly made one;
    // otherwise the import would map to it and add nothing.
    set.GetObjectAt(stileParagrafo, 1)->Rec().Set<rec::style::Size>(30);
    TRtfHeader header(set);
    TRtfCursor c(std::string_view("{\\rtf1 x}"));
    ASSERT_TRUE(header.ReadHeader(c));
    EXPECT_EQ(set.GetObjectAt(stileParagrafo, header.MapStyle(0))->GetName(), "Normal");
    TRtfHeader other(set);
    // Only version 1 of the format is accepted, so the header is refused before any table is read.
    TRtfCursor bad(std::string_view("{\\rtf2 x}"));
    EXPECT_FALSE(other.ReadHeader(bad));
}

// ---- body ----------------------------------------------------------------------

TEST_F(RtfImport, ParagraphsAndRuns) {
    struct Case {
        std::string body, text;
    } cases[] = {
        {"a{\\b b}c\\par", "<Z S0 >a<Y y1 >b<Y >c"},
        {"\\par\\par x", "<Z S0 ><Z S0 ><Z S0 >x"},  // empty paragraphs keep their heads
        {"\\qc\\b centred\\par", "<Z S0 y1 A2 >centred"},
        {"{\\*\\unknown skipped}{\\bkmkstart b}text\\par", "<Z S0 >text"},
        {"{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt shown}}\\par",
         "<Z S0 ><$6f000000>shown<%>"},  // a link of the paste
        {"x\\plain\\fs30 big\\par", "<Z S0 >x<Y s15 >big"},
        {"{\\pn\\pnlvlbody}one\\par", "<Z S0 N6 >one"},
        {"\\li0 in\\par", "<Z S0 l" + std::to_string(MinIndentPx()) + " >in"},
        {"a<b>&c\\par", "<Z S0 >a&lt;b&gt;&#38;c"},
    };
    for (const Case& c : cases) EXPECT_EQ(Paste(Doc(c.body)), c.text) << c.body;
}

// Follows one table through cell filling, column widths and colours, then checks how colours carry
// over to rows without a definition and when a new table begins.
TEST_F(RtfImport, TablesRowsAndColours) {
    TPasteContent content;
    // Short row: one empty cell before the row ends. Later rows without cellx
    // keep the widths; the second row's colours are -1, later rows copy.
    const std::string text = Paste(Doc("\\trowd\\clcfpat1\\cellx1500\\cellx3000\\cellx4500\\intbl a\\cell b\\cell\\row"
                                       "\\intbl c\\cell d\\cell e\\cell\\row\\intbl f\\cell\\row\\pard after\\par"),
                                   &content);
    // The marker <$FF000000> stands for entry 0 of the content's inline objects, and <T> ends a
    // cell. Three rows of three columns need nine <T>, so the first row gains one empty cell and
    // the last row two.
    EXPECT_EQ(text,
              "<Z S0 ><$FF000000><Z S0 >a<T><Z S0 >b<T><Z S0 ><T><Z S0 >c<T><Z S0 >d<T><Z S0 >e<T><Z S0 >f<T>"
              "<Z S0 ><T><Z S0 ><T><Z S0 >after");
    ASSERT_EQ(content.Inline.size(), 1u);
    TOKWoggetto& table = *content.Inline[0].Object;
    EXPECT_EQ(table.Rec().Get<rec::table::Rows>(), 3);
    EXPECT_EQ(table.Rec().Get<rec::table::Columns>(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(table.Rec().Byte(rec::table::WidthModesOffset + std::size_t(k)), 1);
        // \cellx gives right edges, not widths: 1500, 3000 and 4500 are three columns of 1500
        // twips each, which is 100 pixels.
        EXPECT_EQ(table.Rec().At<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(k) * 2), 100);
    }
    // \clcfpat1 stands before the first \cellx and so colours the first cell only, with colour 1,
    // red. A cell without a colour holds -1, which keeps it apart from black, 0.
    const std::int32_t expected[9] = {0xFF, -1, -1, -1, -1, -1, -1, -1, -1};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(Colour(table, k), expected[k]) << k;
    // One paragraph holds the table and the other holds "after"; the paragraphs inside the cells
    // are not counted.
    EXPECT_EQ(content.ParagraphCount, 2);

    // A row without a definition repeats the colours of the row before it,
    // not those of the first row.
    TPasteContent coloured;
    Paste(Doc("\\trowd\\clcfpat1\\cellx1500\\cellx3000\\intbl a\\cell b\\cell\\row"
              "\\trowd\\cellx1500\\clcfpat1\\cellx3000\\intbl c\\cell d\\cell\\row\\intbl e\\cell f\\cell\\row"),
          &coloured);
    ASSERT_EQ(coloured.Inline.size(), 1u);
    // Row two is uncoloured then red, and row three, having no \trowd, repeats that pair. Had it
    // copied row one, the last two entries would be swapped.
    const std::int32_t rows[6] = {0xFF, -1, -1, 0xFF, -1, 0xFF};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(Colour(*coloured.Inline[0].Object, k), rows[k]) << k;

    // Each row repeats its definition, as word processors write them: one table.
    const std::string repeated =
        Paste(Doc("\\trowd\\cellx1000\\intbl a\\cell\\row\\trowd\\cellx1000\\intbl b\\cell\\row"
                  "\\pard x\\par\\trowd\\cellx900\\intbl c\\cell\\row\\pard y\\par"));
    // Rows that follow each other directly share a table although each brings its own \trowd. The
    // paragraph x between them ends the first table, so the third row opens inline object 1.
    EXPECT_EQ(repeated, "<Z S0 ><$FF000000><Z S0 >a<T><Z S0 >b<T><Z S0 >x<Z S0 ><$FF000001><Z S0 >c<T><Z S0 >y");
}

// The indents work out at 15 twips to the pixel: \fi-240 is I-16, \fi-150 is I-10, and \li150 is
// 10 plus the minimum of 11, hence l21. In the third case b lacks its \cell, so the fill first
// closes that open cell and then adds the two missing ones. In the last case the indent changes
// after a's cell ended, so it reaches the added cells but not a.
TEST_F(RtfImport, ShortRowsFillTheirCellsInTheRowsFormat) {
    // The missing cells of a short row take the format in force at its end,
    // a hanging indent settled as for the row's own cells.
    const struct {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"\\trowd\\cellx500\\cellx1000\\cellx1500\\cellx2000\\intbl a\\cell\\row",
         "<Z S0 ><$FF000000><Z S0 >a<T><Z S0 ><T><Z S0 ><T><Z S0 ><T>"},
        {"\\trowd\\cellx500\\cellx1000\\cellx1500\\cellx2000\\pard\\intbl\\fi-240\\cf1\\b\\fs28 a\\cell\\row",
         "<Z S0 ><$FF000000><Z S0 cFF0000 s14 y1 I-16 >a<T><Z S0 cFF0000 s14 y1 I-16 ><T>"
         "<Z S0 cFF0000 s14 y1 I-16 ><T><Z S0 cFF0000 s14 y1 I-16 ><T>"},
        {"\\trowd\\cellx500\\cellx1000\\cellx1500\\cellx2000\\pard\\intbl\\s1\\li0\\fi-150\\qc a\\cell b\\row",
         "<Z S0 ><$FF000000><Z S0 A2 I-10 l11 >a<T><Z S0 A2 I-10 l11 >b<Z S0 A2 I-10 l11 ><T>"
         "<Z S0 A2 I-10 l11 ><T><Z S0 A2 I-10 l11 ><T>"},
        {"\\trowd\\cellx500\\cellx1000\\cellx1500\\cellx2000\\pard\\intbl\\li150\\fi-150 a\\cell\\row",
         "<Z S0 ><$FF000000><Z S0 I-10 l21 >a<T><Z S0 I-10 l21 ><T><Z S0 I-10 l21 ><T><Z S0 I-10 l21 ><T>"},
        {"\\trowd\\cellx500\\cellx1000\\cellx1500\\cellx2000\\pard\\intbl a\\cell\\li150\\fi-150\\row",
         "<Z S0 ><$FF000000><Z S0 >a<T><Z S0 I-10 l21 ><T><Z S0 I-10 l21 ><T><Z S0 I-10 l21 ><T>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Paste(Doc(c.rtf)), c.text) << c.rtf;
}

TEST_F(RtfImport, WideAndLongTables) {
    // 60 columns: 50 are made, the cells past them join the last.
    std::string rtf = "\\trowd";
    // Edges 150 twips apart give 60 equal columns, ten more than a table takes.
    for (int k = 1; k <= 60; ++k) rtf += "\\cellx" + std::to_string(k * 150);
    rtf += "\\intbl ";
    for (int k = 1; k <= 60; ++k) rtf += "c" + std::to_string(k) + "\\cell ";
    rtf += "\\row\\pard end\\par";
    TPasteContent wide;
    const std::string text = Paste(Doc(rtf), &wide);
    ASSERT_EQ(wide.Inline.size(), 1u);
    EXPECT_EQ(wide.Inline[0].Object->Rec().Get<rec::table::Columns>(), 50);
    // The surplus cells must not write cell ends of their own, or the count would pass the 50
    // cells the table has.
    EXPECT_EQ(Count(text, "<T>"), 50);
    // Cells 51 to 60 are kept as further paragraphs of cell 50, so no text is lost; the cell end
    // comes only after c60.
    EXPECT_NE(text.find("c50<Z S0 >c51<Z S0 >c52"), std::string::npos) << text;
    EXPECT_NE(text.find("c60<T><Z S0 >end"), std::string::npos) << text;
    // One 32-bit colour for each of the 50 cells of the single row.
    EXPECT_EQ(wide.Inline[0].Object->MainBlock()->Size(), 50 * 4);

    // 300 rows: 255 in the first table, the rest in a second one of the same layout.
    std::string tall;
    // Every row repeats the definition, so the division seen below comes from the row limit and
    // not from a change of layout.
    for (int r = 0; r < 300; ++r) tall += "\\trowd\\cellx2000\\cellx4500\\intbl a\\cell b\\cell\\row";
    tall += "\\pard end\\par";
    TPasteContent content;
    const std::string t = Paste(Doc(tall), &content);
    ASSERT_EQ(content.Inline.size(), 2u);
    const TObjectRecord& first = content.Inline[0].Object->Rec();
    const TObjectRecord& second = content.Inline[1].Object->Rec();
    EXPECT_EQ(first.Get<rec::table::Rows>(), 255);
    EXPECT_EQ(second.Get<rec::table::Rows>(), 45);
    EXPECT_EQ(second.Get<rec::table::Columns>(), 2);
    // The four bytes compared are the two 16-bit column widths.
    EXPECT_EQ(
        std::memcmp(first.data() + rec::table::ColumnWidthsOffset, second.data() + rec::table::ColumnWidthsOffset, 4),
        0);
    // 300 rows of two cells: no cell may be lost or doubled where the first table ends and the
    // second begins.
    EXPECT_EQ(Count(t, "<T>"), 600);
}

TEST_F(RtfImport, PicturesAnnotationsFootnotes) {
    // A picture group without data: the placeholder, all sizes 100.
    TPasteContent content;
    // Brings together what a paste puts beside the text: an empty picture, an annotation with its
    // author, and two footnotes whose numbers come from \chftn.
    const std::string text =
        Paste(Doc("a{\\pict\\wmetafile8\\picw2000\\pich2000 }"
                  "{\\*\\atnauthor Ann}\\chatn{\\*\\annotation \\pard{\\chatn }note & more}"
                  "b\\chftn{\\footnote \\pard\\chftn  first}c\\chftn{\\footnote \\chftn  second}\\par"),
              &content);
    // The references 1 and 2 stay in the text, while a paste drops the footnote texts themselves.
    // The annotation mark inside its group leaves nothing behind either.
    EXPECT_EQ(text, "<Z S0 >a<Y ><$FF000000><$FF000001><Y >b1<Y >c2");
    ASSERT_EQ(content.Inline.size(), 2u);
    TOKWoggetto& placed = *content.Inline[0].Object;
    EXPECT_EQ(placed.Kind(), immagineNew);
    EXPECT_EQ(placed.Rec().Get<rec::pimg::Width>(), 100);
    EXPECT_EQ(placed.Rec().Get<rec::pimg::Height>(), 100);
    // The inline object only places the picture; the image it shows is a separate object, reached
    // through its index in the set.
    TOKWoggetto* image = set.GetObjectAt(immagine, placed.Rec().Get<rec::pimg::MainPicture>());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->Registered());  // the image itself is the hypertext's
    EXPECT_EQ(image->Rec().GetStr<rec::image::ArchiveName>(), "p.gif");
    ASSERT_NE(image->GetPicture(), nullptr);
    EXPECT_EQ(image->GetPicture()->Width(), 100);
    TOKWoggetto& note = *content.Inline[1].Object;
    EXPECT_EQ(note.Kind(), shortObj);
    EXPECT_EQ(note.Status(), 10);
    // The author makes up the first line of the note, and the ampersand is escaped as in page
    // text.
    EXPECT_EQ(note.MainBlock()->Bytes(), "Ann\r\nnote &#38; more");

    // Footnote texts go to the end of the page, each a paragraph, with the numbers of their references.
    const std::string file =
        File("notes.rtf", Doc("b\\chftn{\\footnote \\pard\\chftn  first}c\\chftn{\\footnote \\chftn  second}\\par"));
    conv.ParagraphsPerPage = 100;
    // The same footnotes are now imported from a file, because only pages receive the note texts.
    const std::int32_t page = conv.ImportRtfFiles({file}, true);
    const std::string pageText = PageText(page);
    EXPECT_NE(pageText.find("b1<Y >c2<Z S0 ><Z S0 >1 first<Z S0 >2 second"), std::string::npos) << pageText;
}

TEST_F(RtfImport, BitmapPicturesAndMetafiles) {
    QImage pixels(4, 2, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    // One red corner in a blue picture shows up both a flipped image and swapped colour channels,
    // which a plain fill would hide.
    pixels.setPixel(0, 0, qRgb(255, 0, 0));
    const std::string wmf = WmfRecordsForRtf(MakePlaceableWmf(pixels, 4, 2, 96));
    const std::string hex = HexDumpWords(wmf) + "030000000000";
    const std::string goal = "\\picw120\\pich60\\picwgoal60\\pichgoal30";
    TPasteContent bitmap;
    Paste(Doc("{\\pict\\wmetafile8" + goal + "\\picbmp\r\n" + hex + "}"), &bitmap);
    ASSERT_EQ(bitmap.Inline.size(), 1u);
    TOKWoggetto* image = set.GetObjectAt(immagine, bitmap.Inline[0].Object->Rec().Get<rec::pimg::MainPicture>());
    EXPECT_EQ(image->Rec().GetStr<rec::image::ArchiveName>(), "p.gif");
    // The same picture twice is one image.
    TPasteContent twice;
    Paste(Doc("{\\pict\\wmetafile8" + goal + "\\picbmp " + hex + "}"), &twice);
    // The first paste put a line break before the data and this one a space, so the pictures must
    // be matched by their content and not by their RTF text.
    EXPECT_EQ(twice.Inline[0].Object->Rec().Get<rec::pimg::MainPicture>(), image->Index());
    // Converted to a fixed pixel format first, so the comparison does not depend on how the image
    // is stored.
    const QImage drawn = image->GetPicture()->Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), QSize(4, 2));
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.pixel(3, 1), qRgb(0, 0, 255));

    // Without picbmp the metafile stays a metafile.
    TPasteContent meta;
    Paste(Doc("{\\pict\\wmetafile8" + goal + "\r\n" + hex + "}"), &meta);
    TOKWoggetto* kept = set.GetObjectAt(immagine, meta.Inline[0].Object->Rec().Get<rec::pimg::MainPicture>());
    EXPECT_EQ(kept->Rec().GetStr<rec::image::ArchiveName>(), "p.wmf");
    EXPECT_EQ(kept->MainBlock()->Bytes().substr(0, 4), "\xd7\xcd\xc6\x9a");

    // A metafile without bitmaps drawn as a bitmap: the placeholder.
    TPasteContent vector;
    Paste(Doc("{\\pict\\wmetafile8" + goal + "\\picbmp 010009000003" + std::string(24, '0') + "030000000000}"),
          &vector);
    EXPECT_EQ(vector.Inline[0].Object->Rec().Get<rec::pimg::Width>(), 100);

    // PNG data is decoded as PNG; huge sizes asked for are not allocated.
    QByteArray png;
    {
        // The buffer writes into png and lives in its own scope, so it is closed before the bytes
        // are read.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixels.save(&buffer, "PNG");
    }
    TPasteContent fromPng;
    Paste(Doc("{\\pict\\pngblip\\picw4\\pich2\\picwgoal60\\pichgoal30 " + png.toHex().toStdString() + "}"), &fromPng);
    TOKWoggetto* decoded = set.GetObjectAt(immagine, fromPng.Inline[0].Object->Rec().Get<rec::pimg::MainPicture>());
    EXPECT_EQ(decoded->GetPicture()->Image().convertToFormat(QImage::Format_RGB32).pixel(0, 0), qRgb(255, 0, 0));
    TPasteContent huge;
    Paste(Doc("{\\pict\\wmetafile8\\picw2000000000\\pich2000000000\\picbmp " + hex + "}"), &huge);
    TOKWoggetto* big = set.GetObjectAt(immagine, huge.Inline[0].Object->Rec().Get<rec::pimg::MainPicture>());
    // One factor is widened to 64 bits before multiplying. Two sizes of the order asked for here
    // would overflow a 32-bit product, and the check could then pass by accident.
    EXPECT_LE(std::int64_t(big->Rec().Get<rec::image::Width>()) * big->Rec().Get<rec::image::Height>(),
              RtfMaxCanvasPixels);
}

TEST_F(RtfImport, DeepGroupsAndDamage) {
    // 5000 open groups guard against a reader that runs out of stack or gives up at some depth.
    // The text before the groups must open the result, and the c behind them must still be
    // reached.
    const std::string deep = "{\\rtf1 a" + std::string(5000, '{') + "b" + std::string(5000, '}') + "c\\par}";
    const std::string text = Paste(deep);
    EXPECT_EQ(text.rfind("<Z S0 >a", 0), 0u);
    EXPECT_NE(text.find('c'), std::string::npos);
    // Unbalanced braces, stray symbols, a truncated file: no hang, text kept.
    EXPECT_EQ(Paste("{\\rtf1 a}}}b\\:c\\"), "<Z S0 >a<Y >b<Y >c");
    std::string nested = "{\\rtf1 x";
    // Footnotes within footnotes, ten deep; the text around them has to survive.
    for (int k = 0; k < 10; ++k) nested += "{\\footnote y";
    nested += std::string(10, '}') + "\\par}";
    EXPECT_NE(Paste(nested).find("x"), std::string::npos);
}

TEST_F(RtfImport, StreamModeObjectsAreTheTexts) {
    // Counted before the paste, since the point is that these numbers do not move: the table and
    // the placed picture belong to the returned content and not to the hypertext.
    const std::int32_t tables = set.Count(tabellaHtml), placed = set.Count(immagineNew);
    TPasteContent content;
    const std::string text =
        Paste(Doc("\\trowd\\cellx1000\\intbl x\\cell\\row\\pard{\\pict\\picw10\\pich10 }\\par"), &content);
    EXPECT_EQ(text, "<Z S0 ><$FF000000><Z S0 >x<T><Z S0 ><$FF000001>");
    ASSERT_EQ(content.Inline.size(), 2u);
    EXPECT_EQ(content.Inline[0].Kind, tabellaHtml);
    EXPECT_EQ(content.Inline[1].Kind, immagineNew);
    EXPECT_EQ(set.Count(tabellaHtml), tables);
    EXPECT_EQ(set.Count(immagineNew), placed);
    // Not RTF: the empty paste stream.
    TPasteContent empty;
    // Even refused input gives a well-formed result, one empty paragraph, and the paragraph count
    // agrees with it.
    EXPECT_EQ(Paste("plain text", &empty), "<Z S0 >");
    EXPECT_EQ(empty.ParagraphCount, 1);
    EXPECT_TRUE(empty.Inline.empty());
}

// ---- pages ---------------------------------------------------------------------

TEST_F(RtfImport, SplitByParagraphCount) {
    // With a limit of 100 the cut falls after 101 paragraphs: p1 to p101, p102 to p202, and p203
    // to p250, which is 101 + 101 + 48 = 250.
    std::string rtf = "{\\rtf1 ";
    for (int k = 1; k <= 250; ++k) rtf += "p" + std::to_string(k) + "\\par ";
    rtf += "}";
    conv.ParagraphsPerPage = 100;
    const std::int32_t before = Pages();
    const std::int32_t first = conv.ImportRtfFiles({File("long.rtf", rtf)}, true);
    ASSERT_EQ(Pages(), before + 3);
    EXPECT_EQ(first, before + 2);  // FinishPage answers the last page it stored
    const std::string p1 = PageText(before), p2 = PageText(before + 1), p3 = PageText(before + 2);
    EXPECT_NE(p1.find("p101"), std::string::npos);
    EXPECT_EQ(p1.find("p102"), std::string::npos);
    EXPECT_NE(p2.find("p102"), std::string::npos);
    EXPECT_NE(p2.find("p202"), std::string::npos);
    EXPECT_EQ(p2.find("p203"), std::string::npos);
    EXPECT_NE(p3.find("p250"), std::string::npos);
    // A link holds the page index as six hex digits, so page 10 is written <$0000000a>.
    const auto link = [](std::int32_t page) { return "<$00" + IntToHexLower(std::uint32_t(page), 6) + ">"; };
    EXPECT_EQ(p2.rfind("<Z S0 >" + link(before) + "(...continue)<%>", 0), 0u) << p2.substr(0, 60);
    // The first page links onward to the second. Without a contents page, "(Contents)" leads to
    // page 0.
    EXPECT_NE(p1.find(link(before + 1) + "(continue...)<%> <$00000000>(Contents)<%>"), std::string::npos);
    EXPECT_NE(p2.find(link(before + 2) + "(continue...)"), std::string::npos);
    // The last page has no successor and must not offer a link to one.
    EXPECT_EQ(p3.find("(continue...)"), std::string::npos);
}

TEST_F(RtfImport, ContentsPageAndHeadingSplits) {
    const std::string rtf =
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;}{\\stylesheet{\\s0 Normal;}{\\s1\\b heading 1;}"
        "{\\s2\\i heading 2;}{\\s3\\ul heading 3;}}"
        "intro\\par\\pard\\s1 One\\par\\pard body\\par\\pard\\s2 Two\\par\\pard\\s3 Three\\par\\pard end\\par}";
    CutAtHeadings(2);
    // This page moves the contents page away from index 0. Otherwise a link to the contents page
    // and one to the first page would look the same, and the checks below could not tell them
    // apart.
    testkit::AddPage(set, "<Z S0 >home");  // the contents page is not the first page
    const std::int32_t before = Pages();
    const std::int32_t first = conv.ImportRtfFiles({File("h.rtf", rtf)}, true);
    EXPECT_EQ(first, before);  // the contents page
    // Splitting down to level 2 gives the contents page, the intro, One with its body, and Two
    // together with Three.
    EXPECT_EQ(Pages(), before + 4);
    const std::string contents = PageText(before);
    EXPECT_EQ(contents.rfind("<Z S0 >Contents<Z S0 >", 0), 0u);
    // An entry is a paragraph with an optional prefix and a link titled by page number, followed
    // by an empty paragraph. Only the page begun by One is expected to carry the ". " prefix.
    const auto entry = [](std::int32_t page, const std::string& indent) {
        return "<Z S0 >" + indent + "<$00" + IntToHexLower(std::uint32_t(page), 6) + ">Page " + std::to_string(page) +
               "<%><Z S0 >";
    };
    EXPECT_NE(contents.find(entry(before + 1, "")), std::string::npos) << contents;
    EXPECT_NE(contents.find(entry(before + 2, ". ")), std::string::npos) << contents;
    EXPECT_NE(contents.find(entry(before + 3, "")), std::string::npos) << contents;
    EXPECT_NE(PageText(before + 1).find("intro"), std::string::npos);
    EXPECT_NE(PageText(before + 2).find("One"), std::string::npos);
    EXPECT_NE(PageText(before + 3).find("Two"), std::string::npos);
    EXPECT_NE(PageText(before + 3).find("Three"), std::string::npos);  // heading 3 does not split
    EXPECT_NE(PageText(before + 1).find("<$00" + IntToHexLower(std::uint32_t(before), 6) + ">Contents<%>"),
              std::string::npos);
    // "(Contents)" after "(continue...)" leads there too, not to the first page.
    EXPECT_NE(
        PageText(before + 1).find("(continue...)<%> <$00" + IntToHexLower(std::uint32_t(before), 6) + ">(Contents)<%>"),
        std::string::npos)
        << PageText(before + 1);
}

TEST_F(RtfImport, AHeadingInATableCellDoesNotSplitThePage) {
    // Cells in a heading style once started a page each: the table's cells
    // were torn from the table, a page for every cell.
    const std::string rtf =
        "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}intro\\par"
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\s1 Apple\\cell\\s1 Banana\\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\s1 Cherry\\cell Damson\\cell\\row\\pard after\\par}";
    CutAtHeadings(2);
    const std::int32_t before = Pages();
    conv.ImportRtfFiles({File("t.rtf", rtf)}, true);
    // Four cells carry a heading style, so a split at any of them would raise the page count.
    ASSERT_EQ(Pages(), before + 2);  // contents, and the page with the table
    const std::string page = PageText(before + 1);
    for (const char* cell : {"intro", "Apple", "Banana", "Cherry", "Damson", "after"})
        EXPECT_NE(page.find(cell), std::string::npos) << cell << " in " << page;
    // Two rows of two cells, each ended once: the table came through in one piece.
    EXPECT_EQ(Count(page, "<T>"), 4) << page;
}

// The texts are chosen for searching: each header or footer contains "head", "foot" or 33, and no
// body paragraph does. A single hit therefore proves a leak.
TEST_F(RtfImport, HeaderAndFooterGroupsAreNoPageText) {
    // As word processors write them: every kind, starred or not, before the
    // body and after a section break, a footer with the page number field.
    const std::string rtf =
        "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}"
        "\\sectd\\titlepg{\\headerf \\pard First head\\par}{\\header \\pard Running head\\par}"
        "{\\headerl \\pard Left head\\par}{\\headerr \\pard Right head\\par}"
        "{\\footer \\pard\\qc{\\field{\\*\\fldinst PAGE}{\\fldrslt 33}}\\par}"
        "{\\footerl \\pard Left foot\\par}{\\footerr \\pard Right foot\\par}{\\*\\footerf \\pard First foot\\par}"
        "\\pard\\s1 Chapter\\par\\pard body text\\par"
        "\\sect\\sectd{\\footer \\pard Second foot\\par}{\\header {\\pard Nested head\\par}}\\pard more text\\par}";
    for (const bool contents : {false, true}) {
        SCOPED_TRACE(contents);
        conv.ParagraphsPerPage = 100;
        conv.MakeContentsPage = contents;
        // Both rounds import into the same set, so the starting index has to be taken anew each
        // time.
        const std::int32_t before = Pages();
        const std::int32_t first = conv.ImportRtfFiles({File("hf.rtf", rtf)}, false);
        EXPECT_GE(first, before);
        // One page of text; a contents page (one a section) besides.
        if (!contents) EXPECT_EQ(Pages(), before + 1);
        std::string all;
        for (std::int32_t page = before; page < Pages(); ++page) {
            all += PageText(page);
            // The page title is checked as well, since the footer's number could end up there
            // without appearing in the text.
            EXPECT_EQ(set.GetObjectAt(testoHtml, page)->GetName().find("33"), std::string::npos);
        }
        for (const char* kept : {"Chapter", "body text", "more text"})
            EXPECT_NE(all.find(kept), std::string::npos) << kept << " in " << all;
        for (const char* gone : {"head", "foot", "33"}) EXPECT_EQ(all.find(gone), std::string::npos) << gone;
    }
}

// What was left out is said once per import, by file; a header or footer
// that holds nothing to see is no loss and is not mentioned.
TEST_F(RtfImport, TheImportNamesTheHeaderAndFooterItLeftOut) {
    // The start leaves the outer group open and the tail closes it, so each case places its groups
    // between the two.
    const std::string tail = "\\pard body text\\par}";
    const std::string start = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fcharset238 Arial;}}\\sectd";
    const struct {
        const char* what;
        std::string groups;
        const char* said;  // the part named, "" for no message
    } cases[] = {
        {"Czech and Russian header and footer",
         "{\\header \\pard \\'c8esk\\'fd \\u1056?\\u1091?\\par}{\\footer \\pard\\qc{\\field{\\*\\fldinst PAGE}"
         "{\\fldrslt 1}}\\par}",
         "The header and footer of "},
        {"a header only", "{\\headerl \\pard Left\\par}", "The header of "},
        {"a footer with a picture", "{\\footer \\pard{\\pict\\pngblip 89504e47}\\par}", "The footer of "},
        {"empty ones", "{\\header \\pard\\plain \\par}{\\footer {\\pard\\f0\\fs20 \\par}}{\\*\\footerf \\pard\\par}",
         ""},
        {"none", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up over the cases, so they are cleared for the count below to concern one
        // import only.
        answers.messages.clear();
        const std::string path = File("doc.rtf", start + c.groups + tail);
        conv.ImportRtfFiles({path}, false);
        EXPECT_NE(PageText(Pages() - 1).find("body text"), std::string::npos);
        if (*c.said == 0) {
            EXPECT_TRUE(answers.messages.empty()) << testing::PrintToString(answers.messages);
            continue;
        }
        ASSERT_EQ(answers.messages.size(), 1u);
        // The path must follow the named part at once, so a message about "The header and footer
        // of" cannot pass where only a header was expected.
        EXPECT_EQ(answers.messages[0].rfind(std::string(c.said) + path, 0), 0u) << answers.messages[0];
        EXPECT_NE(answers.messages[0].find("not imported"), std::string::npos);
    }
    // Held in memory, the same.
    answers.messages.clear();
    conv.ImportRtfData(start + "{\\header \\pard Head\\par}" + tail, false);
    ASSERT_EQ(answers.messages.size(), 1u);
    // Data from memory has no path, so the message speaks of "the RTF text" where a file would be
    // named.
    EXPECT_EQ(answers.messages[0].rfind("The header of the RTF text was not imported.", 0), 0u);
}

// ---- driver ----------------------------------------------------------------------

TEST_F(RtfImport, DriverFilesAndSections) {
    conv.ParagraphsPerPage = 100;
    const std::string a = File("a.rtf", "{\\rtf1 first\\par}"), b = File("b.rtf", "{\\rtf1 second\\par}"),
                      c = File("c.rtf", "{\\rtf1 third\\par}"), text = File("t.rtf", "not rtf");
    std::int32_t before = Pages();
    // With several files the result is the page of the first one, not of the last.
    EXPECT_EQ(conv.ImportRtfFiles({a, b, c}, true), before);
    EXPECT_EQ(Pages(), before + 3);
    // With a contents page the result is its index.
    conv.MakeContentsPage = true;
    before = Pages();
    EXPECT_EQ(conv.ImportRtfFiles({a, b, c}, true), before);
    EXPECT_EQ(Pages(), before + 6);  // each file its own contents page
    // Switched off again because the setting stays in the converter and would add pages to the
    // counts that follow.
    conv.MakeContentsPage = false;
    // Two page breaks without splitting: one page holding the three sections.
    before = Pages();
    EXPECT_EQ(conv.ImportRtfFiles({File("s.rtf", "{\\rtf1 one\\page two\\sect three\\par}")}, false), before);
    ASSERT_EQ(Pages(), before + 1);
    // Each break starts a new paragraph on the same page, so one, two and three give three heads.
    EXPECT_EQ(Count(PageText(before), "<Z S"), 3) << PageText(before);
    EXPECT_NE(PageText(before).find("three"), std::string::npos);
    // The second file not RTF: the first only.
    before = Pages();
    // A file that is not RTF ends the whole run: b, which is valid, is not imported either. A file
    // that cannot be read is treated differently, as shown below, and is merely skipped.
    EXPECT_EQ(conv.ImportRtfFiles({a, text, b}, true), before);
    EXPECT_EQ(Pages(), before + 1);
    // The first not RTF: nothing, 0.
    EXPECT_EQ(conv.ImportRtfFiles({text}, true), 0);
    // A missing file is listed in the closing warning; the others are imported.
    before = Pages();
    // Clears what the earlier imports in this test may have reported, so that exactly one message
    // can be expected.
    answers.messages.clear();
    conv.ImportRtfFiles({dir.path().toStdString() + "/missing.rtf", a}, true);
    EXPECT_EQ(Pages(), before + 1);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].rfind("Problems reading files to import. Be sure they aren't in use by another "
                                        "application.\r\n",
                                        0),
              0u);
}

TEST_F(RtfImport, DriverReadsAPipeToItsEndAndListsAFolderAsAProblem) {
    // The limit lies far above the 3001 paragraphs written, so the whole text stays on one page.
    conv.ParagraphsPerPage = 100000;
    const std::string pipe = dir.path().toStdString() + "/pipe.rtf";
    // A pipe has no size to ask for in advance and may hand over less than was requested, so the
    // reader has to go on until the end of the data.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // More than one read's worth, in pieces, as a writer at the other end gives it.
    std::string rtf = "{\\rtf1 ";
    for (int k = 0; k < 3000; ++k) rtf += "words of paragraph " + std::to_string(k) + "\\par ";
    rtf += "last\\par}";
    // Opening a pipe for writing waits until somebody opens it for reading, so the writer needs a
    // thread of its own while the import reads on this one. It uses the path and the text by
    // reference, and both outlive the join.
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        for (std::size_t at = 0; at < rtf.size(); at += 1000) out << rtf.substr(at, 1000) << std::flush;
    });
    const std::int32_t before = Pages();
    conv.ImportRtfFiles({pipe}, false);
    // Joined before the next assertion: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program.
    writer.join();
    ASSERT_EQ(Pages(), before + 1);
    // The last numbered paragraph and the closing word prove that the tail arrived, some 83 KB
    // into the data.
    EXPECT_NE(PageText(before).find("paragraph 2999"), std::string::npos);
    EXPECT_NE(PageText(before).find("last"), std::string::npos);

    answers.messages.clear();
    // A folder can be named like a file but not read as one. It must add no page and be listed by
    // its path.
    conv.ImportRtfFiles({dir.path().toStdString()}, false);
    EXPECT_EQ(Pages(), before + 1);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find(dir.path().toStdString()), std::string::npos);
}

TEST_F(RtfImport, ProgressPhases) {
    std::vector<int> phases;
    // The converter calls back during the import, so the list records the phases in the order they
    // occur.
    conv.OnExpProgress = [&](TOKWconv&, int, int, int phase) { phases.push_back(phase); };
    conv.ParagraphsPerPage = 100;
    conv.ImportRtfFiles({File("p.rtf", "{\\rtf1 x\\par}")}, true);
    // A file import has to begin with phase 2 and pass through 10 at some point; what lies between
    // is left open. A paste is held to exactly one call, with phase 4.
    EXPECT_EQ(phases.front(), 2);
    EXPECT_NE(std::find(phases.begin(), phases.end(), 10), phases.end());
    phases.clear();
    Paste("{\\rtf1 x\\par}");
    EXPECT_EQ(phases, std::vector<int>{4});
}

}  // namespace
}  // namespace tavora
