/*
 * Feeds small tagged texts to the RTF converter and compares the RTF it writes with exact
 * fragments, then in several tests lets the external unrtf program read the result back as plain
 * words. The shared fixture links one converter to a fresh test site, fixes the screen at 96
 * pixels per inch and catches the converter's questions and messages. Text converted in memory
 * covers paragraphs, runs, tables, pictures and notes. Exports into a temporary folder cover what
 * needs a file: document info, link fields, page headers, the size question and the fate of an
 * earlier file.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "convert/uOKWtortf.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Units.h"
#include "platform/Messages.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/ImportTestKit.h"

namespace tavora {
namespace {

using testkit::TSite;

// Records the text before answering, so a test can check how many messages came and in which
// order. An answer of 0 means no scripted choice and falls back to the default for the request's
// kind.
class Scripted : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return answer ? answer : DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
    int answer = 0;
};

std::string Ref(TOKWoggetto* o) { return MakeRefTag(std::uint32_t(o->GetId())); }

// Builds a table of equal columns in whole percent: 4 columns get 25 each, 3 would get 33 and
// leave 1 over. With 0 columns the loop is skipped, so the division by zero is never reached and
// the cell block stays empty.
TOKWoggetto* Table(TOKWset& set, int rows, int columns, int border = 0) {
    TOKWoggetto* table = testkit::Add(set, tabellaHtml, "table");
    table->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
    table->Rec().Set<rec::table::Columns>(std::uint8_t(columns));
    table->Rec().Set<rec::table::Border>(std::uint8_t(border));
    table->Rec().Set<rec::table::Padding>(0);
    for (int c = 0; c < columns; ++c) {
        table->Rec().SetByte(rec::table::WidthModesOffset + std::size_t(c), 0);
        table->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(c) * 2,
                                         std::int16_t(100 / columns));
    }
    // Four bytes of 0xff per cell read as a 32-bit colour of -1, which means no shading.
    std::string cells(std::size_t(rows * columns) * 4, '\xff');
    table->SetMainBlock(std::make_unique<TMemoryStream>(cells));
    return table;
}

// Numbering restarts at 1 on each call, and each cell is closed by its own <T>. Cells(2) gives "<Z
// S1 >1<T><Z S1 >2<T>".
std::string Cells(int n, const std::string& head = "<Z S1 >") {
    std::string s;
    for (int i = 1; i <= n; ++i) s += head + std::to_string(i) + "<T>";
    return s;
}

using testkit::Count;

// Joins the words with single spaces, so line breaks and padding from unrtf do not affect a
// comparison.
std::string Normalise(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The words unrtf reads after its header block.
std::string UnrtfWords(const std::string& rtf) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/t.rtf";
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // unrtf opens it.
    std::ofstream(file.toStdString(), std::ios::binary) << rtf;
    QProcess p;
    // Anything unrtf writes to its working directory, such as an extracted picture, is removed
    // together with dir.
    p.setWorkingDirectory(dir.path());
    p.start("unrtf", {"--text", file});
    EXPECT_TRUE(p.waitForFinished(120000));
    const QByteArray all = p.readAllStandardOutput();
    std::string out(all.constData(), std::size_t(all.size()));
    // The dashed line ends unrtf's own header. The 18 skipped below is the length of this marker
    // with its newline; without a marker the whole output is returned.
    const std::size_t mark = out.find("-----------------\n");
    EXPECT_NE(mark, std::string::npos) << out;
    return Normalise(mark == std::string::npos ? out : out.substr(mark + 18));
}

// The site is declared before the converter linked to it, so it is destroyed after it.
struct RtfFixture : ::testing::Test {
    TSite site;
    TOKWtortf conv;
    Scripted scripted;
    void SetUp() override {
        // At 96 pixels per inch one pixel is 1440 / 96 = 15 twips; the expected line heights,
        // borders and picture sizes depend on this.
        ScreenPixelsPerInch = 96;
        conv.SetLinkedOKWset(&site.set);
        SetMessageResponder(&scripted);
    }
    // The responder is a plain pointer to a fixture member, so it is withdrawn before that member
    // is destroyed.
    void TearDown() override { SetMessageResponder(nullptr); }
    // Converts in memory. The input gets a closing zero byte, and the output must end in a brace
    // and a zero byte; only the zero is cut off, so callers see complete RTF.
    std::string Convert(const std::string& tagged) {
        TMemoryStream in(tagged + std::string(1, '\0')), out;
        conv.ConvertStream(in, out);
        EXPECT_EQ(out.Bytes().substr(out.Bytes().size() - 2), std::string("}\0", 2));
        return out.Bytes().substr(0, out.Bytes().size() - 1);
    }
    // Returns what follows the right margin, the last control word of the header; 11 is its length
    // with the space. The text must contain it.
    std::string Body(const std::string& rtf) { return rtf.substr(rtf.find("\\margr1417 ") + 11); }
};

TEST_F(RtfFixture, ParagraphsHeaderAndColours) {
    const std::string rtf = Convert("<Z S0 >A<Z S0 >B");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0", 0), 0u);
    EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue0;}"), std::string::npos);
    EXPECT_EQ(rtf.find("{\\info"), std::string::npos);
    EXPECT_EQ(rtf.find("\\ansicpg"), std::string::npos);
    const std::string body = Body(rtf);
    EXPECT_EQ(body.rfind("\\pard\\plain \\s1\\f0\\fs20\\cf1\\i0\\b0\\ul0\\strike0\\up0\\ql", 0), 0u) << body;
    EXPECT_NE(body.find("A\\par \r\n\\pard\\plain \\s1"), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 8), "\\par \r\n}");
    EXPECT_EQ(UnrtfWords(rtf), "A B");
    // Without any tag: a header, nothing else.
    EXPECT_EQ(Body(Convert("plain")), "}");
}

// Consecutive N6 paragraphs count on, and the N10 bullet between them makes the next N6 start at 1
// again. A line height of 10 becomes 10 * 15 = 150 twips, while -32000 writes no line height.
TEST_F(RtfFixture, NumberingAndLineHeight) {
    const std::string body =
        Body(Convert("<Z S0 N6 >one<Z S0 N6 >two<Z S0 N10 >dot<Z S0 N6 L-32000 >again<Z S0 L10 >x"));
    // numbered 1, 2, a bullet, then numbered from 1 again
    const std::size_t n1 = body.find("{\\pntext 1.\\tab}"), n2 = body.find("{\\pntext 2.\\tab}");
    // The text for number 1 occurs twice, so the search for the restarted one begins just past the
    // first.
    const std::size_t bullet = body.find("{\\pntxtb\\'b7}}"), n3 = body.find("{\\pntext 1.\\tab}", n1 + 1);
    EXPECT_TRUE(n1 < body.find("one") && body.find("one") < n2 && n2 < body.find("two"));
    EXPECT_TRUE(body.find("two") < bullet && bullet < body.find("dot") && body.find("dot") < n3 &&
                n3 < body.find("again") && n3 != std::string::npos);
    const std::size_t again = body.find("again");
    // Going back from the word to its own \pard limits the check to this paragraph's formatting.
    const std::size_t head = body.rfind("\\pard", again);
    EXPECT_EQ(body.substr(head, again - head).find("\\sl"), std::string::npos);
    EXPECT_NE(body.find("\\sl150\\fi0"), std::string::npos);
}

// Converts the same tagged text twice, in memory and to a file, because the link becomes a field
// only in the file.
TEST_F(RtfFixture, RunsEscapesAndLinks) {
    TOKWoggetto* link = testkit::Add(site.set, internetLink, "http://example.org/a{b}");
    const std::string tagged = "<Z S0 >x \\ {y} caf\xe9 <Y y1 >bold<Y > " + Ref(link) + "go<%> end";
    const std::string stream = Body(Convert(tagged));
    EXPECT_NE(stream.find("x \\\\ \\{y\\} caf\\'e9 "), std::string::npos);
    EXPECT_NE(stream.find("\\b\\ul0\\strike0\\up0 bold"), std::string::npos);
    EXPECT_EQ(stream.find("HYPERLINK"), std::string::npos);  // none on the clipboard
    QTemporaryDir dir;
    testkit::AddPage(site.set, tagged);
    conv.SetExportFileName(dir.path().toStdString() + "/p.rtf");
    conv.ExportRtfPage(0);
    std::ifstream in(dir.path().toStdString() + "/p.rtf", std::ios::binary);
    // The extra parentheses keep the compiler from reading this line as a function declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Braces in the address are escaped as well; a bare one would open or close an RTF group
    // inside the field.
    EXPECT_NE(file.find("{\\field{\\*\\fldinst { HYPERLINK \"http://example.org/a\\{b\\}\"}}{\\fldrslt "),
              std::string::npos);
    EXPECT_NE(file.find("{\\info{\\title "), std::string::npos);
    EXPECT_EQ(UnrtfWords(file), "x \\ {y} caf\xe9 bold go end");
}

TEST_F(RtfFixture, Tables) {
    TOKWoggetto* t = Table(site.set, 2, 2);
    const std::string tagged = "<Z S0 >" + Ref(t) + Cells(4) + "<Z S0 >after";
    const std::string rtf = Convert(tagged);
    const std::string body = Body(rtf);
    EXPECT_EQ(Count(body, "\\trowd"), 2);
    EXPECT_EQ(Count(body, "\\cell "), 4);
    EXPECT_EQ(Count(body, "\\row "), 2);
    EXPECT_NE(body.find("2\\cell \\row \\trowd"), std::string::npos);
    EXPECT_NE(body.find("4\\cell \\row \\pard\\plain "), std::string::npos);
    EXPECT_EQ(body.find("\\clcfpat"), std::string::npos);  // colour -1: no shading
    EXPECT_EQ(UnrtfWords(rtf), "1 2 3 4 after");

    // Nested: the inner cells are plain paragraphs of the outer cell.
    TOKWoggetto* inner = Table(site.set, 1, 2);
    // The inner table takes the two cells of Cells(2), the lone <T> closes the first outer cell,
    // and Cells(3) fills the other three. Hence four \cell and two \row, none of them from the
    // inner table.
    const std::string nested =
        Body(Convert("<Z S0 >" + Ref(t) + "<Z S1 >" + Ref(inner) + Cells(2) + "<T>" + Cells(3) + "<Z S0 >z"));
    EXPECT_EQ(Count(nested, "\\cell "), 4);
    EXPECT_EQ(Count(nested, "\\row "), 2);

    // Without cells: no table at all.
    TOKWoggetto* none = Table(site.set, 2, 0);
    // The markup of the cells is still read, so their text survives as ordinary paragraphs.
    const std::string empty = Convert("<Z S0 >" + Ref(none) + "<Z S1 >a<T><Z S1 >b");
    EXPECT_EQ(empty.find("\\trowd"), std::string::npos);
    EXPECT_EQ(UnrtfWords(empty), "a b");
}

TEST_F(RtfFixture, RowDefinitionWidthsBordersShading) {
    // The two margins of 1417 are taken off the paper width, leaving 9000 twips for the table; a
    // 50 percent column then ends at 4500.
    conv.PaperWidth = 9000 + 2 * 1417;
    TOKWoggetto* t = Table(site.set, 1, 2, 6);
    t->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset, 50);
    t->Rec().SetByte(rec::table::WidthModesOffset + 1, 2);
    std::string cells(8, '\xff');
    const std::int32_t red = 0x0000ff;
    // Offset 4 is the second cell, so the first keeps -1 and gets no shading. Red becomes colour 2
    // because entry 1 is already black.
    std::memcpy(cells.data() + 4, &red, 4);
    t->SetMainBlock(std::make_unique<TMemoryStream>(cells));
    // A border of 6 pixels is 90 twips, written as a double-thickness line of width 45. The border
    // of 3 further down is 45 twips and stays a single line.
    const std::string b = "\\brdrth\\brdrw45";
    EXPECT_EQ(conv.TableRowDefinition(*t, 0), "\\trowd\\trleft0\\trgaph0\\trbrdrt" + b + "\\trbrdrl" + b + "\\trbrdrb" +
                                                  b + "\\trbrdrr" + b + "\\trbrdrh" + b + "\\trbrdrv" + b +
                                                  " \\clbrdrb" + b + "\\clbrdrt" + b + "\\clbrdrl" + b + "\\clbrdrr" +
                                                  b + "\\cellx4500\\clcfpat2\\clshdng10000\\clbrdrb" + b + "\\clbrdrt" +
                                                  b + "\\clbrdrl" + b + "\\clbrdrr" + b + "\\cellx9000 ");
    t->Rec().Set<rec::table::Border>(3);
    EXPECT_NE(conv.TableRowDefinition(*t, 0).find("\\trbrdrt\\brdrs\\brdrw45\\trbrdrl"), std::string::npos);

    // A quarter of 9003 is 2250.75, so the columns cannot all be equal: the expected widths are
    // 2250, 2251, 2251 and 2250, and the last edge is 9002.
    conv.PaperWidth = 9003 + 2 * 1417;
    TOKWoggetto* four = Table(site.set, 1, 4);
    for (int c = 0; c < 4; ++c)
        four->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(c) * 2, 25);
    EXPECT_EQ(conv.TableRowDefinition(*four, 0),
              "\\trowd\\trleft0\\trgaph0\\cellx2250\\cellx4501\\cellx6752\\cellx9002 ");
}

// The size comes from the object's 40 by 20 pixels and not from the 5 by 3 image. The goals are 40
// * 15 = 600 and 20 * 15 = 300 twips; picw is 40 * 2540 / 96 = 1058 hundredths of a millimetre,
// and pich likewise 529.
TEST_F(RtfFixture, PictureAsPlaceableMetafile) {
    TOKWoggetto* image = testkit::Add(site.set, immagine, "pic");
    image->Rec().Set<rec::image::Width>(40);
    image->Rec().Set<rec::image::Height>(20);
    auto picture = std::make_unique<TOKWpicture>();
    QImage pixels(5, 3, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    picture->AssignImage(pixels);
    site.set.CachePicture(*image, std::move(picture));
    TMemoryStream out;
    conv.WritePicture(*image, out);
    const std::string& rtf = out.Bytes();
    EXPECT_EQ(rtf.rfind("{{\\pict\\wmetafile8\\picw1058\\pich529\\picwgoal600\\pichgoal300 \\picbmp\r\n", 0), 0u)
        << rtf;
    // The twelve digits are the metafile's end record: a length of three 16-bit words, then
    // function 0.
    EXPECT_EQ(rtf.substr(rtf.size() - 14), "030000000000}}");
    const std::string wmf = MakePlaceableWmf(pixels, 40, 20, 96);
    EXPECT_EQ(WmfRecordsForRtf(wmf).size() % 4, 2u);
    // Bytes are dumped in memory order, without swapping the halves of a word.
    EXPECT_EQ(HexDumpWords("\x01\x02\x03\x04\x05\x06"), "010203040506");
    const std::string read = UnrtfWords(Convert("<Z S0 >a " + Ref(image) + " b"));
    EXPECT_NE(read.find("picture data found, WMF type"), std::string::npos) << read;
    EXPECT_EQ(read.rfind("a ", 0), 0u);
    EXPECT_EQ(read.substr(read.size() - 2), " b");
}

// A note without a line break gets the default author and is all text, with &lt; decoded.
// Otherwise the first line is the author, whose capitalised first letter becomes the id, and the
// rest is the text.
TEST_F(RtfFixture, Annotations) {
    TOKWoggetto* plain = testkit::Add(site.set, shortObj, "note");
    plain->SetStatus(status::small::Comment);
    plain->SetMainBlock(std::make_unique<TMemoryStream>(std::string("just text &lt;")));
    TOKWoggetto* signed_ = testkit::Add(site.set, shortObj, "note2");
    signed_->SetStatus(status::small::Comment);
    signed_->SetMainBlock(std::make_unique<TMemoryStream>(std::string("ann}\r\nsaid")));
    const std::string body = Body(Convert("<Z S0 >a" + Ref(plain) + "b" + Ref(signed_)));
    EXPECT_NE(body.find("\\v{\\*\\atnid O}{\\*\\atnauthor Ondix}\\chatn {\\*\\annotation \\pard\\plain\\fs20 "
                        "\\widctlpar{\\chatn }just text <}\\v0 "),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("{\\*\\atnid A}{\\*\\atnauthor ann\\}}"), std::string::npos);
    EXPECT_NE(body.find("{\\chatn }said}\\v0 "), std::string::npos);
}

// Style, title and font names each land inside an RTF group, where a bare brace would end or open
// a group and a backslash would start a control word.
TEST_F(RtfFixture, EscapedNamesAndCodePage) {
    TOKWoggetto* style = testkit::Add(site.set, stileParagrafo, "a}b\\c");
    style->Rec().SetStr<rec::style::FontName>("Odd{Font");
    site.set.Header().SetStr(hdr::Title, 79, "x{y");
    testkit::AddPage(site.set, "<Z S" + std::to_string(style->Index()) + " >styled words");
    QTemporaryDir dir;
    conv.SetExportFileName(dir.path().toStdString() + "/s.rtf");
    conv.ExportRtfFile({0});
    std::ifstream in(dir.path().toStdString() + "/s.rtf", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("a\\}b\\\\c;}"), std::string::npos);
    EXPECT_NE(file.find("{\\title x\\{y}"), std::string::npos);
    EXPECT_NE(file.find("Odd\\{Font;}"), std::string::npos);
    EXPECT_EQ(UnrtfWords(file), "styled words");
    // Character set 238 is Eastern European, code page 1250; the default set writes no code page
    // at all.
    site.set.SetFontCharSet(238);
    EXPECT_EQ(Convert("<Z S0 >x").rfind("{\\rtf1\\ansi\\ansicpg1250\\deff0", 0), 0u);
}

// A header is written only when it differs from the previous page's: pages 0 to 18 share one and
// page 19 brings another, which makes 2. Twenty pages need 19 section breaks.
TEST_F(RtfFixture, TwentyPagesWithSharedHeaders) {
    TOKWtesto* header = testkit::AddPage(site.set, "<Z S0 >Head");
    TOKWtesto* other = testkit::AddPage(site.set, "<Z S0 >Other");
    std::vector<std::int32_t> pages;
    std::string words;
    for (int i = 0; i < 20; ++i) {
        TOKWtesto* page =
            testkit::AddPage(site.set, "<Z S0 >Page " + std::to_string(i) + "<Z S0 >line " + std::to_string(i));
        page->Rec().Set<rec::page::HeaderPage>(i < 19 ? header->Index() : other->Index());
        page->Rec().Set<rec::page::FooterPage>(-2);
        pages.push_back(page->Index());
        words += (words.empty() ? "" : " ") + std::string("Page ") + std::to_string(i) + " line " + std::to_string(i);
    }
    QTemporaryDir dir;
    conv.SetExportFileName(dir.path().toStdString() + "/all.rtf");
    std::vector<int> progress;
    // Called once per page, with the total and phase unchanged throughout.
    conv.OnExpProgress = [&](TOKWconv&, int pag, int tot, int phase) {
        EXPECT_EQ(tot, 20);
        EXPECT_EQ(phase, 1);
        progress.push_back(pag);
    };
    conv.ExportRtfFile(pages);
    EXPECT_EQ(progress.size(), 20u);
    std::ifstream in(dir.path().toStdString() + "/all.rtf", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Count(file, "{\\header "), 2);
    EXPECT_EQ(Count(file, "\\sect\\sectd "), 19);
    // Finds the change at the last page, where the new header directly follows the section break.
    EXPECT_NE(file.find("\\sect\\sectd {\\header \\pard\\plain \\s1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(site.set.GetTempFolder() + "/rtfBody.tmp"));
    const std::string read = UnrtfWords(file);
    // unrtf prints headers and footers in place; the pages' words follow in order.
    std::string pagesOnly = read;
    for (const char* h : {"Head ", "Other "})
        for (std::size_t p; (p = pagesOnly.find(h)) != std::string::npos;) pagesOnly.erase(p, std::strlen(h));
    EXPECT_EQ(pagesOnly, words);
}

// Past 5 MB the export asks whether to go on: No writes nothing (an earlier
// file stays byte for byte and the user is told), Yes writes every page.
TEST_F(RtfFixture, LargeBodyQuestion) {
    // Three pages make 6.3 million bytes and pass the limit, and a fourth follows, so the single
    // message expected after Yes also shows that the question is not repeated.
    const std::string big(2'100'000, 'x');
    std::vector<std::int32_t> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(testkit::AddPage(site.set, "<Z S0 >" + big)->Index());
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/big.rtf";
    const std::string earlier = "{\\rtf1 earlier}";
    auto read = [&name] {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    conv.SetExportFileName(name);
    // Both rounds use the same converter, so the second export must also clear the WriteFailed
    // left by the first.
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer);
        std::ofstream(name, std::ios::binary) << earlier;
        scripted.messages.clear();
        scripted.answer = answer;
        conv.ExportRtfFile(pages);
        ASSERT_GE(scripted.messages.size(), 1u);
        EXPECT_EQ(scripted.messages[0].rfind("File greater than 5Mb", 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(site.set.GetTempFolder() + "/rtfBody.tmp"));
        if (answer == idNo) {
            EXPECT_TRUE(conv.WriteFailed);
            EXPECT_EQ(read(), earlier);
            ASSERT_EQ(scripted.messages.size(), 2u);
            EXPECT_EQ(scripted.messages[1], "The RTF export was stopped. Nothing was written to " + name + ".");
        } else {
            EXPECT_FALSE(conv.WriteFailed);
            EXPECT_EQ(scripted.messages.size(), 1u);
            const std::string file = read();
            // At least, not exactly, 4 * 2,100,000, since the header may contain an x of its own.
            EXPECT_GE(std::count(file.begin(), file.end(), 'x'), 8'400'000);
            EXPECT_EQ(file.back(), '}');
        }
    }
}

TEST_F(RtfFixture, FailedExportKeepsEarlierFile) {
    testkit::AddPage(site.set, "<Z S0 >new");
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/ro/x.rtf";
    std::filesystem::create_directories(dir.path().toStdString() + "/ro");
    std::ofstream(name) << "old";
    // Without write permission on the folder no entry can be created or replaced in it, although
    // x.rtf itself stays writable.
    std::filesystem::permissions(dir.path().toStdString() + "/ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    conv.SetExportFileName(name);
    conv.ExportRtfPage(0);
    // Write access is given back before the checks, so that the temporary folder can be deleted.
    std::filesystem::permissions(dir.path().toStdString() + "/ro", std::filesystem::perms::owner_all);
    std::ifstream in(name);
    std::string kept;
    in >> kept;
    // Root is not bound by folder permissions, so the outcome is checked only for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(kept, "old");
        EXPECT_EQ(scripted.messages, std::vector<std::string>{"Error writing file " + name + ": Permission denied"});
    }
}

// The cover page has a fixed name, another page gets its index in six digits, here 1, and an
// object that is not a page gets an empty name.
TEST_F(RtfFixture, FileNames) {
    TOKWtesto* cover = testkit::AddPage(site.set, "<Z S0 >c");
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 >p");
    site.set.Header().SetI32(hdr::CoverPage, cover->Index());
    EXPECT_EQ(conv.RtfFileName(cover), "siteindex.rtf");
    EXPECT_EQ(conv.RtfFileName(page), "site000001.rtf");
    EXPECT_EQ(conv.RtfFileName(testkit::Add(site.set, immagine, "i")), "");
}

}  // namespace
}  // namespace tavora
