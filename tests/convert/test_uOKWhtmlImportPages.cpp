// Whole pages through the HTML import, shaped as editors and the web write
// them: what the user sees on the page (texts, paragraphs, tables, pictures,
// links) and that nothing of the head reaches it.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>

#include "convert/uOKWhtmlImport.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;
namespace tb = rec::table;

const std::string kData = std::string(TAVORA_CONVERT_TEST_DIR) + "/data/htmlimport/";

std::vector<TOKWoggetto*> Live(TOKWset& set, TOggettiHel kind) {
    std::vector<TOKWoggetto*> list;
    for (std::int32_t i = 0; i < set.Count(kind); ++i)
        if (TOKWoggetto* o = set.GetObjectAt(kind, i); o && !o->IsFree()) list.push_back(o);
    return list;
}

// The paragraphs as the user sees them: "S" + style index + ": " + the plain
// text; cells end with "|", object references show as "@". Paragraphs
// without text are left out.
std::vector<std::string> Paragraphs(const std::string& tagged) {
    std::vector<std::string> out;
    std::vector<bool> any;
    for (std::size_t i = 0; i < tagged.size() && tagged[i] != '\0';) {
        if (tagged[i] != '<') {
            if (!out.empty()) {
                std::string c(1, tagged[i]);
                std::size_t step = 1;
                for (const auto& [code, plain] :
                     {std::pair<std::string, std::string>{"&#38;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}})
                    if (tagged.compare(i, code.size(), code) == 0) {
                        c = plain;
                        step = code.size();
                    }
                out.back() += c;
                if (c != " ") any.back() = true;
                i += step;
            } else {
                ++i;
            }
            continue;
        }
        const std::size_t gt = tagged.find('>', i);
        if (gt == std::string::npos) break;
        if (tagged[i + 1] == 'Z') {
            out.push_back("S" + std::to_string(std::atoi(tagged.c_str() + i + 4)) + ": ");
            any.push_back(false);
        } else if (!out.empty() && (tagged[i + 1] == 'T' || tagged[i + 1] == '$')) {
            out.back() += tagged[i + 1] == 'T' ? '|' : '@';
            any.back() = true;
        }
        i = gt + 1;
    }
    std::vector<std::string> shown;
    for (std::size_t k = 0; k < out.size(); ++k)
        if (any[k]) shown.push_back(out[k]);
    return shown;
}

TEST(HtmlImportPages, PageAsAnEditorWritesIt) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::copy_file(kData + "editor-page.htm", root + "/garden.htm");
    QImage leaf(12, 8, QImage::Format_ARGB32);
    leaf.fill(QColor(20, 160, 40));
    ASSERT_TRUE(leaf.save(QString::fromStdString(root + "/leaf.png"), "PNG"));

    testkit::TSite site;
    testkit::ScriptedAnswers answers;
    SetMessageResponder(&answers);
    const std::int32_t first = site.html.ImportFiles({root + "/garden.htm"}, false);
    SetMessageResponder(nullptr);
    EXPECT_TRUE(answers.messages.empty());  // every character is in the code page

    TOKWoggetto* page = site.set.GetObjectAt(testoHtml, first);
    const std::string text = page->MainBlock()->Bytes();
    EXPECT_EQ(page->Rec().GetStr<rec::page::Title>(), "Garden notes \x97 spring");
    TOKWoggetto* heading = site.set.GetStyleByName("heading 1");
    ASSERT_TRUE(heading);
    const std::int32_t h1 = heading->Index();
    const std::string h = "S" + std::to_string(h1) + ": ";
    const std::vector<std::string> expected = {
        h + "Spring in the garden",
        "S0: Seeds from Caf\xE9 Flora \x97 sown on 3 March\x85 water daily until they sprout.",
        "S0: First line",
        "S0: second line",
        "S0: third line",
        "S0: Costs \x80"
        "12 \x96 \xAB"
        "cheap\xBB \xA9 2026 J. Roe",
        "S0: @",  // the table's reference
        "S1: Plant|",
        "S1: |",
        "S1: Weeks|",
        "S1: Basil|",
        "S1: Ocimum|",
        "S1: 6|",
        "S1: Thyme|",
        "S1: Thymus|",
        "S1: 10|",
        "S0: @",                    // the picture
        "S0: See @the care page.",  // @: the link
    };
    EXPECT_EQ(Paragraphs(text), expected);
    // The styled span is a run of its paragraph: red and bold.
    EXPECT_NE(text.find("<Y cCC0000 F\"Arial\" s10 y1 p0 >water daily<Y c000000 F\"Arial\" s10 y0 p0 > until"),
              std::string::npos)
        << text;

    std::vector<TOKWoggetto*> tables = Live(site.set, tabellaHtml);
    ASSERT_EQ(tables.size(), 1u);
    // Each cell is one paragraph: the line ends between the cells make none.
    const std::size_t tableAt = text.find(testkit::Ref(*tables[0]));
    ASSERT_NE(tableAt, std::string::npos);
    std::size_t from = tableAt + 11;
    for (int cell = 0; cell < 9; ++cell) {
        const std::size_t end = text.find("<T>", from);
        ASSERT_NE(end, std::string::npos);
        const std::string inside = text.substr(from, end - from);
        std::size_t heads = 0;
        for (std::size_t at = inside.find("<Z "); at != std::string::npos; at = inside.find("<Z ", at + 1)) ++heads;
        EXPECT_EQ(heads, 1u) << cell << ": " << inside;
        from = end + 3;
    }
    EXPECT_EQ(tables[0]->Rec().Get<tb::Columns>(), 3);
    EXPECT_EQ(tables[0]->Rec().Get<tb::Rows>(), 3);

    std::vector<TOKWoggetto*> pictures = Live(site.set, immagine);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->MainBlock()->Bytes().substr(0, 4), "GIF8");
    ASSERT_EQ(Live(site.set, immagineNew).size(), 1u);
    EXPECT_EQ(Live(site.set, immagineNew)[0]->Rec().GetStr<rec::pimg::AltText>(), "A leaf");

    std::vector<TOKWoggetto*> links = Live(site.set, internetLink);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->Rec().GetStr<rec::link::Address>(), "care.html?plant=basil&season=spring");

    // Nothing of the head is on the page: no declaration, style rules, names.
    EXPECT_TRUE(Live(site.set, shortObj).empty());
    for (const char* word : {"DOCTYPE", "Page Editor", "Jane", "Noto", "padding", "Garden notes"})
        EXPECT_EQ(text.find(word), std::string::npos) << word;
}

TEST(HtmlImportPages, OlderHandWrittenPage) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::copy_file(kData + "page.htm", root + "/page.htm");
    testkit::TSite site;
    testkit::ScriptedAnswers answers;
    SetMessageResponder(&answers);
    const std::int32_t first = site.html.ImportFiles({root + "/page.htm"}, false);
    SetMessageResponder(nullptr);
    // The pictures the page names are not there: said, and nothing else.
    EXPECT_EQ(answers.messages, std::vector<std::string>{"Files the imported pages name were left out of them:\r"
                                                         "the picture ../x.gif (page.htm): there is no such file.\r"
                                                         "the picture p.gif (page.htm): there is no such file."});

    TOKWoggetto* page = site.set.GetObjectAt(testoHtml, first);
    EXPECT_EQ(page->Rec().GetStr<rec::page::Title>(), "A & B");
    EXPECT_EQ(page->Rec().Get<rec::page::BackColor>(), 0xCCFFFFu);
    const std::string text = page->MainBlock()->Bytes();
    const std::vector<std::string> expected = {
        "S" + std::to_string(site.set.GetStyleByName("heading 1")->Index()) + ": Title",
        // Every other no-break space of a run becomes a blank, so the line can wrap there.
        "S0: Text with bold, italic, font  \xA0 <b> subsup small ",
        // Line ends before a paragraph's first text and after its end show nothing.
        "S0: div",
        "S0: one",
        "S0: two",
        "S0:   pre  text",
        "S0: line",
        "S0: x",
        "S0: @@a ",  // the comment and the link; the missing picture leaves nothing
        "S0: @",
        "S1: cell|",
    };
    EXPECT_EQ(Paragraphs(text), expected) << text;
    ASSERT_EQ(Live(site.set, tabellaHtml).size(), 1u);
    ASSERT_EQ(Live(site.set, shortObj).size(), 1u);  // the comment; the head's script stays in the head
    // a.htm was not imported: a link to the address the page wrote.
    ASSERT_EQ(Live(site.set, internetLink).size(), 1u);
    EXPECT_EQ(Live(site.set, internetLink)[0]->Rec().GetStr<rec::link::Address>(), "a.htm");
}

}  // namespace
}  // namespace tavora
