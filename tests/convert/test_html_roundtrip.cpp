// A site this program exported comes back through the HTML import: every
// page's words, its links to other pages, its pictures and its paragraph
// styles are those of the hypertext it was made from.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "convert/uOKWtoTxt.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/HtmlLint.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// The words of tagged text: tags dropped, the three escaped characters
// restored, split at blanks and no-break spaces.
std::vector<std::string> Words(const std::string& tagged) {
    std::string plain;
    for (std::size_t i = 0; i < tagged.size() && tagged[i] != '\0';) {
        if (tagged[i] == '<') {
            const std::size_t gt = tagged.find('>', i);
            if (gt == std::string::npos) break;
            plain += ' ';
            i = gt + 1;
            continue;
        }
        if (tagged.compare(i, 5, "&#38;") == 0) {
            plain += '&';
            i += 5;
        } else if (tagged.compare(i, 4, "&lt;") == 0) {
            plain += '<';
            i += 4;
        } else if (tagged.compare(i, 4, "&gt;") == 0) {
            plain += '>';
            i += 4;
        } else {
            plain += tagged[i] == '\xA0' || tagged[i] == '\t' ? ' ' : tagged[i];
            ++i;
        }
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : plain + " ") {
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

std::string TextOf(TOKWoggetto& page) {
    page.LoadMainBlock();
    return page.MainBlock() ? page.MainBlock()->Bytes() : std::string();
}

// A page's name: what the exported page carries as its title, and so the
// title the imported page gets.
std::string TitleOf(const TOKWoggetto* page) { return page ? page->GetName() : std::string("?"); }

// Titles of the pages a page's text and its pictures' zones lead to, sorted.
// A link into a named frame is written as a link to its page; a picture's
// rollover is written inside a link to its own page, which is not counted.
std::vector<std::string> PageLinks(TOKWset& set, TOKWoggetto& page) {
    std::vector<std::string> titles;
    const std::string text = TextOf(page);
    TTagScanner scan(text);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        if (tag.Top() == testoHtml && std::int32_t(tag.Low24()) != page.Index())
            titles.push_back(TitleOf(set.GetObjectAt(testoHtml, std::int32_t(tag.Low24()))));
        if (tag.Top() == speclink) {
            const TOKWoggetto* link = set.GetObjectAt(speclink, std::int32_t(tag.Low24()));
            if (link && link->Rec().Get<rec::slink::Action>() == status::slink::ShowPage &&
                link->Rec().Get<rec::slink::OpenMode>() == 1)
                titles.push_back(TitleOf(set.GetObjectAt(testoHtml, link->Rec().Get<rec::slink::Target>())));
        }
        if (tag.Top() != immagineNew) continue;
        const TOKWoggetto* picture = set.GetObjectAt(immagineNew, std::int32_t(tag.Low24()));
        for (int z = 0; picture && z < rec::zone::Count; ++z) {
            const std::int32_t id =
                picture->Rec().At<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(z));
            if (id != -1 && (std::uint32_t(id) >> 24) == testoHtml)
                titles.push_back(TitleOf(set.GetObjectAt(testoHtml, id & 0xFFFFFF)));
        }
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

// The bytes of the pictures a page shows, sorted.
std::vector<std::string> Pictures(TOKWset& set, TOKWoggetto& page) {
    std::vector<std::string> bytes;
    const std::string text = TextOf(page);
    TTagScanner scan(text);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        if (tag.Top() != immagineNew) continue;
        const TOKWoggetto* placed = set.GetObjectAt(immagineNew, std::int32_t(tag.Low24()));
        TOKWoggetto* image = placed ? set.GetObjectAt(immagine, placed->Rec().Get<rec::pimg::MainPicture>()) : nullptr;
        if (!image) continue;
        image->LoadMainBlock();
        bytes.push_back(image->MainBlock() ? image->MainBlock()->Bytes() : std::string());
    }
    std::sort(bytes.begin(), bytes.end());
    return bytes;
}

// The style names of a page's paragraphs that hold words, in order.
std::vector<std::string> ParagraphStyles(TOKWset& set, TOKWoggetto& page) {
    std::vector<std::string> names;
    const std::string text = TextOf(page);
    std::size_t at = 0;
    while ((at = text.find("<Z S", at)) != std::string::npos) {
        const std::int32_t style = std::atoi(text.c_str() + at + 4);
        std::size_t next = text.find("<Z S", at + 4);
        const std::string body = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Paragraphs inside tables and those without words are not compared.
        if (!Words(body).empty() && body.find("<T>") == std::string::npos && body.find("<$08") == std::string::npos) {
            const TOKWoggetto* s = set.GetObjectAt(stileParagrafo, style);
            std::string name = s ? s->GetName() : "?";
            // The sheet writes a name that would close its comment with a blank.
            for (std::size_t at; (at = name.find("*/")) != std::string::npos;) name.replace(at, 2, "* /");
            // Cell paragraphs are not compared: the cells' own text is.
            if (style != 1) names.push_back(name);
        }
        at = next == std::string::npos ? text.size() : next;
    }
    return names;
}

TEST(HtmlRoundTrip, ExportedSiteComesBack) {
    QTemporaryDir dir;
    const fs::path out = fs::path(dir.path().toStdString()) / "site";
    Environment env = testkit::TestEnv();
    TOKWset source(&env);
    std::vector<TOKWtesto*> pages = testkit::BuildCompleteSite(source);
    // The pages with special content break the chain of next-page links:
    // the cover lists every page, so that all are reached from it.
    std::string cover = TextOf(*pages[0]);
    cover.resize(cover.find('\0'));
    for (TOKWtesto* page : pages) cover += "<Z S0 >" + testkit::Ref(*page) + page->GetName() + "<%>";
    testkit::SetPageText(*pages[0], cover);
    TOKWtoHtml exporter;
    exporter.SetLinkedOKWset(&source);
    exporter.SetExportPath(out.string());
    std::vector<std::int32_t> all;
    for (TOKWtesto* page : pages) all.push_back(page->Index());
    exporter.ExportPages(all);
    const std::string index = (out / "index.htm").string();
    ASSERT_TRUE(fs::is_regular_file(index));

    TOKWset target(&env);
    TOKWtoHtml importer;
    importer.SetLinkedOKWset(&target);
    std::vector<std::string> files;
    importer.ListLinkedFiles(index, files, nullptr, 40);
    files.insert(files.begin(), index);
    importer.ImportRoot = out.string();
    const std::int32_t before = target.Count(testoHtml);
    importer.ImportFiles(files, true);
    target.ResolvePageAliases();

    std::map<std::string, TOKWoggetto*> imported;
    for (std::int32_t i = before; i < target.Count(testoHtml); ++i)
        if (TOKWoggetto* page = target.GetObjectAt(testoHtml, i)) imported[TitleOf(page)] = page;
    ASSERT_EQ(imported.size(), pages.size());

    for (TOKWtesto* page : pages) {
        const std::string title = TitleOf(page);
        SCOPED_TRACE(title);
        TOKWoggetto* back = imported[title];
        ASSERT_TRUE(back);
        EXPECT_EQ(Words(TextOf(*back)), Words(TextOf(*page)));
        EXPECT_EQ(PageLinks(target, *back), PageLinks(source, *page));
        EXPECT_EQ(Pictures(target, *back), Pictures(source, *page));
        EXPECT_EQ(ParagraphStyles(target, *back), ParagraphStyles(source, *page));
    }
}

std::vector<std::string> Keys(const std::map<std::string, std::string>& pages) {
    std::vector<std::string> keys;
    for (const auto& entry : pages) keys.push_back(entry.first);
    return keys;
}

// What a page shows: its body, without the marker that names the hypertext
// it came from.
std::string Body(const std::string& html) {
    const std::size_t start = html.find("<body");
    const std::size_t end = html.rfind("</body>");
    return start == std::string::npos ? html
                                      : html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Imports the site exported into `folder` (from its index page on) into a new
// hypertext and exports that into `next`; the pages written, by file name.
std::map<std::string, std::string> ImportAndExport(Environment& env, const fs::path& folder, const fs::path& next,
                                                   std::unique_ptr<TOKWset>& keep) {
    keep = std::make_unique<TOKWset>(&env);
    TOKWtoHtml importer;
    importer.SetLinkedOKWset(keep.get());
    const std::string index = (folder / "index.htm").string();
    std::vector<std::string> files;
    importer.ListLinkedFiles(index, files, nullptr, 40);
    files.insert(files.begin(), index);
    importer.ImportRoot = folder.string();
    importer.ImportFiles(files, true);
    keep->ResolvePageAliases();
    std::vector<std::int32_t> all;
    for (std::int32_t i = 0; i < keep->Count(testoHtml); ++i)
        if (TOKWoggetto* page = keep->GetObjectAt(testoHtml, i); page && !page->IsFree()) all.push_back(i);
    TOKWtoHtml exporter;
    exporter.SetLinkedOKWset(keep.get());
    exporter.SetExportPath(next.string());
    exporter.ExportPages(all);
    std::map<std::string, std::string> pages;
    for (const auto& entry : fs::directory_iterator(next))
        if (entry.path().extension() == ".htm")
            pages[entry.path().filename().string()] = testkit::ReadFile(entry.path());
    return pages;
}

TEST(HtmlRoundTrip, SecondTripGivesTheSamePages) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    Environment env = testkit::TestEnv();
    TOKWset source(&env);
    std::vector<TOKWtesto*> pages = testkit::BuildCompleteSite(source);
    std::string cover = TextOf(*pages[0]);
    cover.resize(cover.find('\0'));
    for (TOKWtesto* page : pages) cover += "<Z S0 >" + testkit::Ref(*page) + page->GetName() + "<%>";
    testkit::SetPageText(*pages[0], cover);
    TOKWtoHtml exporter;
    exporter.SetLinkedOKWset(&source);
    exporter.SetExportPath((root / "first").string());
    std::vector<std::int32_t> all;
    for (TOKWtesto* page : pages) all.push_back(page->Index());
    exporter.ExportPages(all);

    std::unique_ptr<TOKWset> second, third;
    const auto once = ImportAndExport(env, root / "first", root / "second", second);
    const auto twice = ImportAndExport(env, root / "second", root / "third", third);
    ASSERT_FALSE(once.empty());
    ASSERT_EQ(Keys(once), Keys(twice));
    for (const auto& [name, html] : once) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Body(twice.at(name)), Body(html));
    }
}

// One trip of a page: imported into a new hypertext and exported as a site
// into `folder`; the page written, read back, and its path.
struct TTrip {
    std::unique_ptr<TOKWset> set;
    std::int32_t page = 0;
    std::string path, html;
};
TTrip ImportAndExportPage(Environment& env, const std::string& file, const fs::path& folder) {
    TTrip trip;
    trip.set = std::make_unique<TOKWset>(&env);
    trip.set->OKWFileName = "/home/user/manual.okw";
    TOKWtoHtml importer;
    importer.SetLinkedOKWset(trip.set.get());
    trip.page = importer.ImportHtmlFiles({file});
    TOKWtoHtml exporter;
    exporter.SetLinkedOKWset(trip.set.get());
    exporter.SetExportPath(folder.string());
    exporter.ExportPages({trip.page});
    trip.path = (folder / exporter.PageFileName(trip.set->GetObjectAt(testoHtml, trip.page), wmPage)).string();
    trip.html = testkit::ReadFile(trip.path);
    return trip;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A page another program wrote (a character set of its own, links holding
// bold, italic and coloured runs, a table with an empty cell, indented
// preformatted lines, a numbered list): its export nests every run inside
// the link that holds it and declares one character set; exporting what
// was imported from the export gives the same page; and the text export
// keeps the list's numbers.
TEST(HtmlRoundTrip, APageFromElsewhereComesBackTheSame) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    Environment env = testkit::TestEnv();
    const std::string source = std::string(TAVORA_CONVERT_TEST_DIR) + "/data/htmlexport/manual.htm";
    const TTrip first = ImportAndExportPage(env, source, root / "1");
    ASSERT_FALSE(first.html.empty());
    const TTrip second = ImportAndExportPage(env, first.path, root / "2");
    const TTrip third = ImportAndExportPage(env, second.path, root / "3");
    for (const TTrip* trip : {&first, &second}) {
        EXPECT_EQ(lint::NestingFault(trip->html), "") << trip->html;
        EXPECT_EQ(Occurrences(trip->html, "charset="), 1u) << trip->html;
        EXPECT_EQ(trip->html.find("windows-1250"), std::string::npos) << trip->html;
        for (const char* once : {"<meta name=\"title\"", "<!-- ver", "<title>"})
            EXPECT_EQ(Occurrences(trip->html, once), 1u) << once << "\n" << trip->html;
        if (lint::ToolsPresent()) {
            const auto unexpected = lint::UnexpectedMessages(
                trip->path, lint::LoadAllowList(std::string(TAVORA_CONVERT_TEST_DIR) + "/html-lint-allow.txt"));
            EXPECT_TRUE(unexpected.empty()) << unexpected.front();
        }
    }
    EXPECT_EQ(third.html, second.html);

    // The text as the text export writes it (no-break spaces as blanks):
    // each trip keeps the words and blanks the source has, the indentation
    // of preformatted lines included, and the list's numbers.
    for (const TTrip* trip : {&first, &second, &third}) {
        TOKWtoTxt text;
        text.SetLinkedOKWset(trip->set.get());
        TMemoryStream tagged(TextOf(*trip->set->GetObjectAt(testoHtml, trip->page))), plain;
        text.ConvertStream(tagged, plain);
        std::string lines = plain.Bytes();
        std::replace(lines.begin(), lines.end(), '\xA0', ' ');
        EXPECT_EQ(lines.rfind("Widget manual\r\n", 0), 0u) << lines;
        for (const char* line :
             {"\nThe install step comes first;", "\n    -v    verbose\r", "\n      -q  quiet\r",
              "\n1. Unpack the archive.", "\n2. Run the installer.", "\n3. Start the widget.", "\nOption\tMeaning\r"})
            EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    }
}

// The point sizes of the superscript runs of a page's tagged text, in order.
std::vector<int> SuperscriptSizes(TOKWset& set, std::int32_t page) {
    std::vector<int> sizes;
    const std::string text = TextOf(*set.GetObjectAt(testoHtml, page));
    for (std::size_t at = text.find("<Y "); at != std::string::npos; at = text.find("<Y ", at + 1)) {
        const std::string head = text.substr(at, text.find('>', at) - at);
        const std::size_t size = head.find(" s");
        if (size != std::string::npos && head.find(" p2") != std::string::npos)
            sizes.push_back(std::atoi(head.c_str() + size + 2));
    }
    return sizes;
}

// Comments, a server-side include and superscript text, imported and
// exported twice: each comes back as it went in, the second trip as the first.
TEST(HtmlRoundTrip, CommentsIncludesAndSuperscriptsComeBackAsTheyWentIn) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    Environment env = testkit::TestEnv();
    const std::string source = (root / "page.htm").string();
    std::ofstream(source, std::ios::binary)
        << "<html><head><title>Comments</title></head><body>\n"
           "<!-- IE hack -->\n"
           "<p>E = mc<sup>2</sup> and <font size=\"5\">big<sup>up</sup></font></p>\n"
           "<!--#include virtual=\"/f.html\" -->\n"
           "<!--\nline one\nline two\n-->\n"
           "</body></html>\n";
    const TTrip first = ImportAndExportPage(env, source, root / "1");
    const TTrip second = ImportAndExportPage(env, first.path, root / "2");
    for (const TTrip* trip : {&first, &second}) {
        for (const char* comment :
             {"<!-- IE hack -->", "<!--#include virtual=\"/f.html\" -->", "<!--\nline one\nline two\n-->"})
            EXPECT_EQ(Occurrences(trip->html, comment), 1u) << comment << "\n" << trip->html;
        EXPECT_EQ(trip->html.find("n.n."), std::string::npos) << trip->html;
    }
    // A superscript keeps the size of the text it stands in: the paragraph's
    // 10 points, the font's 19.
    EXPECT_EQ(SuperscriptSizes(*first.set, first.page), (std::vector<int>{10, 19}));
    EXPECT_EQ(SuperscriptSizes(*second.set, second.page), (std::vector<int>{10, 19}));
}

// The options of a list come in as a browser shows and sends them, every
// character and reference kept, and go out escaped: the second trip writes
// the list the first wrote.
TEST(HtmlRoundTrip, OptionTextsAndValuesComeBackAsTheyWentIn) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    Environment env = testkit::TestEnv();
    const std::string source = (root / "form.htm").string();
    std::ofstream(source, std::ios::binary)
        << "<html><head><title>Form</title></head><body><form action=\"x.cgi\">\n"
           "<select name=s>\n<option value=\"v&lt;1\">O1 a < b\n<option value='a\"b'>Tom &amp; Jerry"
           "<option selected>100% #1 $5 &gt; &euro;\n  two   lines\n</select></form></body></html>\n";
    const TTrip first = ImportAndExportPage(env, source, root / "1");
    const TTrip second = ImportAndExportPage(env, first.path, root / "2");
    for (const TTrip* trip : {&first, &second}) {
        ASSERT_EQ(trip->set->CountUsed(inputStat), 1);
        TOKWoggetto* list = nullptr;
        for (std::int32_t i = 0; i < trip->set->Count(inputStat) && !list; ++i)
            if (TOKWoggetto* o = trip->set->GetObjectAt(inputStat, i); o && !o->IsFree()) list = o;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->MainBlock()->Bytes(),
                  "O1 a < b\nv<1\n\n"
                  "Tom & Jerry\na\"b\n\n"
                  "100% #1 $5 > \x80 two lines\n\nX\n");
        for (const char* option :
             {"<option value=\"v&lt;1\">O1 a &lt; b</option>", "<option value=\"a&quot;b\">Tom &#38; Jerry</option>",
              "<option selected>100% #1 $5 &gt; \x80 two lines</option>"})
            EXPECT_EQ(Occurrences(trip->html, option), 1u) << option << "\n" << trip->html;
    }
    const auto select = [](const std::string& html) {
        const std::size_t from = html.find("<select");
        return from == std::string::npos ? std::string() : html.substr(from, html.find("</select>", from) - from);
    };
    EXPECT_EQ(select(second.html), select(first.html));
}

}  // namespace
}  // namespace tavora
