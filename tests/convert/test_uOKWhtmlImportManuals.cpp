// Manuals through the HTML import: the places their links jump to, their
// numbered lists and the pictures the import cannot take, on small pages
// shaped as documentation generators write them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "convert/uOKWhtmlImport.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtagscan.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/ImportTestKit.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;
using testkit::TSite;

const std::string kData = std::string(TAVORA_CONVERT_TEST_DIR) + "/data/htmlimport/";

std::string PageText(TSite& site, std::int32_t index) {
    const std::string& bytes = site.set.GetObjectAt(testoHtml, index)->MainBlock()->Bytes();
    return bytes.substr(0, bytes.find('\0'));
}

// The paragraphs as a reader sees them: the label the text's numbering
// paints ("n. " counting the numbered paragraphs that follow each other
// from 1, "* " for a bullet) and the plain text. Paragraphs that show
// nothing are left out.
std::vector<std::string> Shown(const std::string& tagged) {
    std::vector<std::string> out;
    int count = 0;
    bool shows = false;
    const auto close = [&] {
        if (!out.empty() && !shows) out.pop_back();
    };
    for (std::size_t i = 0; i < tagged.size();) {
        if (tagged[i] != '<') {
            if (!out.empty() && (tagged[i] != ' ' || out.back().size() > 0)) {
                out.back() += tagged[i];
                shows = shows || tagged[i] != ' ';
            }
            ++i;
            continue;
        }
        const std::size_t gt = tagged.find('>', i);
        if (gt == std::string::npos) break;
        if (tagged[i + 1] == 'Z') {
            close();
            const std::string head = tagged.substr(i, gt - i);
            const std::size_t n = head.find(" N");
            const int numbering = n == std::string::npos ? 0 : std::atoi(head.c_str() + n + 2);
            count = numbering == 6 ? count + 1 : 0;
            out.push_back(numbering == 6 ? std::to_string(count) + ". " : numbering == 10 ? "* " : "");
            shows = numbering == 6 || numbering == 10;
        }
        i = gt + 1;
    }
    close();
    for (std::string& p : out)
        while (!p.empty() && p.back() == ' ') p.pop_back();
    return out;
}

TEST(HtmlImportManuals, LinksJumpToTheNamedPlacesOfTheirPage) {
    TSite site;
    const std::int32_t first = site.html.ImportFiles({kData + "manual-anchors.htm"}, false);
    const std::string text = PageText(site, first);

    // Every reference of the text, in order.
    std::map<std::int32_t, int> anchorsShown;  // anchor number -> times in the text
    std::vector<std::int32_t> jumps;           // anchor numbers the jumps lead to, in text order
    std::vector<std::string> addresses;
    TTagScanner scan(text);
    for (TTagInfo tag; scan.NextRef(tag);) {
        TOKWoggetto* o = site.set.GetObject(std::int32_t(tag.id));
        ASSERT_NE(o, nullptr);
        const TObjectRecord& r = o->Rec();
        if (o->Kind() == shortObj && o->Status() == status::small::Anchor)
            ++anchorsShown[r.Get<rec::small::Reference>()];
        if (o->Kind() == speclink) {
            EXPECT_EQ(r.Get<rec::slink::Action>(), status::slink::ShowPage);
            EXPECT_EQ(r.Get<rec::slink::OpenMode>(), 6);  // within the page
            EXPECT_EQ(r.Get<rec::slink::Target>(), -1);
            jumps.push_back(r.Get<rec::slink::Anchor>());
        }
        if (o->Kind() == internetLink) addresses.push_back(o->GetName());
    }
    // Introduction, file-system, s3, "Old style", opt-a: one anchor each,
    // shown once; places nobody links to (the contents' own ids, the
    // legacy ids) make none.
    EXPECT_EQ(anchorsShown.size(), 5u);
    for (const auto& [number, times] : anchorsShown) EXPECT_EQ(times, 1) << number;
    // Contents (4 jumps), "Next", "Options", the heading's own mark, "back to a".
    ASSERT_EQ(jumps.size(), 8u);
    for (std::int32_t jump : jumps) EXPECT_EQ(anchorsShown.count(jump), 1u) << jump;
    // The jumps to one place share its number.
    EXPECT_EQ(std::set<std::int32_t>(jumps.begin(), jumps.end()).size(), 5u);
    EXPECT_EQ(jumps[1], jumps[4]);
    EXPECT_EQ(jumps[1], jumps[6]);  // "file-system"
    EXPECT_EQ(jumps[2], jumps[5]);  // "s3"
    // Places the page does not have keep the address the source wrote.
    EXPECT_EQ(addresses, (std::vector<std::string>{"#nowhere", "#Top"}));

    // Exported, each jump leads to an anchor the page carries.
    QTemporaryDir out;
    site.html.SetExportPath(out.path().toStdString());
    site.html.ExportPages({first});
    const std::string page = testkit::ReadFile(out.path().toStdString() + "/" +
                                               site.html.PageHref(site.set.GetObjectAt(testoHtml, first), wmPage));
    ASSERT_FALSE(page.empty());
    std::set<std::string> names, hrefs;
    for (std::size_t at = page.find("<a name=\"an"); at != std::string::npos; at = page.find("<a name=\"an", at + 1))
        names.insert(page.substr(at + 9, page.find('"', at + 9) - at - 9));
    for (std::size_t at = page.find("href=\"#an"); at != std::string::npos; at = page.find("href=\"#an", at + 1))
        hrefs.insert(page.substr(at + 7, page.find('"', at + 7) - at - 7));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(hrefs.size(), 5u);
    for (const std::string& h : hrefs) EXPECT_EQ(names.count(h), 1u) << h;
}

TEST(HtmlImportManuals, OnlyLinksOfTheTextMakeAnchors) {
    // The HREF of a LINK in the head names a place nobody jumps to; an AREA
    // of an image map jumps like an A.
    const struct {
        const char* source;
        int anchors;
    } rows[] = {
        {"<head><link rel=start href=\"#top\"><link rel=next href='#s2'></head><body><a name=top>Top</a> "
         "<h2 id=s2>Two</h2></body>",
         0},
        {"<map name=m><area shape=rect coords=\"0,0,9,9\" href=\"#k\"></map><p id=k>k</p><p id=other>o</p>", 1},
        {"<a href=#top>up</a> <p><a name=top></a>here", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        TSite site;
        const std::string text = testkit::Translate(site.set, row.source);
        int anchors = 0;
        TTagScanner scan(text);
        for (TTagInfo tag; scan.NextRef(tag);)
            if (TOKWoggetto* o = site.set.GetObject(std::int32_t(tag.id));
                o && o->Kind() == shortObj && o->Status() == status::small::Anchor)
                ++anchors;
        EXPECT_EQ(anchors, row.anchors);
    }
}

// The values of an attribute in an exported page, in order.
std::vector<std::string> AttributeValues(const std::string& page, const std::string& attribute) {
    std::vector<std::string> values;
    const std::string key = attribute + "=\"";
    for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        values.push_back(page.substr(start, page.find('"', start) - start));
    }
    return values;
}

TEST(HtmlImportManuals, LinksToPlacesOfOtherPagesJumpToTheirAnchors) {
    // A manual split into pages: the contents jump into chapters read after
    // it, a chapter jumps back into one read before it.
    const std::string dir = kData + "split-manual/";
    TSite site;
    site.html.ImportRoot = dir;
    const std::int32_t first =
        site.html.ImportFiles({dir + "index.html", dir + "intro.html", dir + "tools/memcheck.html"}, false);
    site.set.ResolvePageAliases();
    std::vector<TOKWoggetto*> pages;
    for (std::int32_t i = 0; i < 3; ++i) pages.push_back(site.set.GetObjectAt(testoHtml, first + i));

    // Only places some link jumps to become anchors: not those named by the
    // head's LINKs ("top", "intro.history") nor by nobody.
    std::vector<int> anchors;
    for (TOKWoggetto* page : pages) {
        const std::string text = PageText(site, page->Index());
        int count = 0;
        TTagScanner scan(text);
        for (TTagInfo tag; scan.NextRef(tag);)
            if (TOKWoggetto* o = site.set.GetObject(std::int32_t(tag.id));
                o && o->Kind() == shortObj && o->Status() == status::small::Anchor)
                ++count;
        anchors.push_back(count);
    }
    EXPECT_EQ(anchors, (std::vector<int>{0, 2, 2}));
    // No link keeps the address the source wrote.
    for (std::int32_t i = 0; i < site.set.Count(internetLink); ++i)
        if (TOKWoggetto* o = site.set.GetObjectAt(internetLink, i); o && !o->IsFree()) ADD_FAILURE() << o->GetName();

    QTemporaryDir out;
    site.html.SetExportPath(out.path().toStdString());
    site.html.ExportPages({first, first + 1, first + 2});
    std::map<std::string, std::string> exported;  // file -> page
    for (TOKWoggetto* page : pages) {
        const std::string file = site.html.PageHref(page, wmPage);
        exported[file] = testkit::ReadFile(out.path().toStdString() + "/" + file);
        ASSERT_FALSE(exported[file].empty()) << file;
    }
    const std::string intro = site.html.PageHref(pages[1], wmPage);
    // Every jump to another page's place leads to an anchor that page has.
    std::map<std::string, int> jumps, plain, within;  // by page
    for (const auto& [file, page] : exported) {
        for (const std::string& href : AttributeValues(page, "href")) {
            const std::size_t hash = href.find('#');
            if (hash == 0) {
                ++within[file];
                const std::vector<std::string> names = AttributeValues(page, "name");
                EXPECT_NE(std::find(names.begin(), names.end(), href.substr(1)), names.end()) << file << ": " << href;
                continue;
            }
            if (!exported.count(href.substr(0, hash))) continue;
            if (hash == std::string::npos) {
                ++plain[file];
                continue;
            }
            ++jumps[file];
            const std::vector<std::string> names = AttributeValues(exported[href.substr(0, hash)], "name");
            EXPECT_NE(std::find(names.begin(), names.end(), href.substr(hash + 1)), names.end())
                << file << ": " << href;
        }
    }
    const std::string index = site.html.PageHref(pages[0], wmPage), memcheck = site.html.PageHref(pages[2], wmPage);
    EXPECT_EQ(jumps, (std::map<std::string, int>{{index, 4}, {intro, 1}, {memcheck, 1}}));
    // The chapter's own link and the one to a place the chapter does not
    // have lead to its top; the link back to the contents to the page.
    EXPECT_EQ(plain, (std::map<std::string, int>{{index, 2}, {memcheck, 1}}));
    // A link naming its own page's file jumps within the page, as "#name" does.
    EXPECT_EQ(within, (std::map<std::string, int>{{intro, 1}, {memcheck, 1}}));
}

TEST(HtmlImportManuals, PagesReachedThroughASymbolicLinkKeepTheirLinks) {
    // A documentation folder is often a symbolic link to the package's own.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::create_directory(root + "/real");
    fs::create_directory_symlink(root + "/real", root + "/doc");
    std::ofstream(root + "/real/a7.html") << "<p>See <a href=\"b7.html#x\">x</a> and <a href=\"b7.html\">b7</a>.</p>";
    std::ofstream(root + "/real/b7.html") << "<p>Top</p><h2 id=\"x\">X</h2><p>Text</p>";
    for (const std::string& importRoot : {root + "/doc", std::string()}) {
        SCOPED_TRACE(importRoot);
        TSite site;
        site.html.ImportRoot = importRoot;
        const std::int32_t first = site.html.ImportFiles({root + "/doc/a7.html", root + "/doc/b7.html"}, false);
        site.set.ResolvePageAliases();
        TOKWoggetto* a7 = site.set.GetObjectAt(testoHtml, first);
        TOKWoggetto* b7 = site.set.GetObjectAt(testoHtml, first + 1);
        QTemporaryDir out;
        site.html.SetExportPath(out.path().toStdString());
        site.html.ExportPages({first, first + 1});
        const std::string b7File = site.html.PageHref(b7, wmPage);
        const std::string from = testkit::ReadFile(out.path().toStdString() + "/" + site.html.PageHref(a7, wmPage));
        const std::vector<std::string> names =
            AttributeValues(testkit::ReadFile(out.path().toStdString() + "/" + b7File), "name");
        std::vector<std::string> hrefs = AttributeValues(from, "href");
        std::erase_if(hrefs, [](const std::string& href) { return href.find(".css") != std::string::npos; });
        ASSERT_EQ(hrefs.size(), 2u) << from;
        ASSERT_EQ(hrefs[0].rfind(b7File + "#", 0), 0u) << hrefs[0];
        EXPECT_NE(std::find(names.begin(), names.end(), hrefs[0].substr(b7File.size() + 1)), names.end()) << hrefs[0];
        EXPECT_EQ(hrefs[1], b7File);
    }
}

TEST(HtmlImportManuals, ListItemsShowTheNumbersTheirListGivesThem) {
    TSite site;
    const std::int32_t first = site.html.ImportFiles({kData + "manual-lists.htm"}, false);
    EXPECT_EQ(Shown(PageText(site, first)),
              (std::vector<std::string>{"Steps:", "1. first", "2. second",
                                        "The scopes are searched in order:", "4. \"file:///\"", "5. then its parts",
                                        "a. the host", "b. the path", "6. \"file:\"",
                                        // An item whose text is a paragraph has its bullet or number beside the text.
                                        "* A bullet whose text is a paragraph.", "1. The first note. back",
                                        "2. The second note.", "3. The third note."}));
}

TEST(HtmlImportManuals, ListNumbering) {
    // What the text's own numbering paints where it can; the number as text
    // where it cannot.
    const struct {
        const char* source;
        std::vector<std::string> shown;
    } rows[] = {
        {"<ol><li>a<li>b<li>c</ol>", {"1. a", "2. b", "3. c"}},
        {"<ol start=3><li>a<li value=7>b<li>c</ol>", {"3. a", "7. b", "8. c"}},
        {"<ol type=I><li>a<li>b<li>c<li>d</ol>", {"I. a", "II. b", "III. c", "IV. d"}},
        {"<ol style=\"list-style-type: lower-roman\"><li>a</ol>", {"i. a"}},
        {"<ol><li>a<ul><li>x</ul><li>b</ol>", {"1. a", "* x", "2. b"}},
        {"<ol><li><p>a</p><p>more</p><li><p>b</p></ol>", {"1. a", "more", "2. b"}},
        {"<ol type=a start=27><li>a</ol>", {"aa. a"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        TSite site;
        EXPECT_EQ(Shown(testkit::Translate(site.set, row.source)), row.shown);
    }
}

TEST(HtmlImportManuals, AStyleSheetOfAnotherProgramKeepsTheLists) {
    // Generated manuals link sheets with "div." rules of their own; only a
    // sheet the site export wrote holds paragraph styles whose numbering
    // stands for the page's lists.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string page =
        "<link href=\"s.css\" rel=\"stylesheet\">"
        "<ol><li>One.</li><li>Two.</li></ol><ul><li>Apple</li><li>Pear</li></ul>";
    const struct {
        const char* sheet;
        std::size_t classes;  // 0: a sheet of another program
    } rows[] = {
        {"p { margin: 0; }\ndiv.note { color: gray; }\n", 0},
        {"div.note {\n color: gray;\n}\n", 0},
        // The export's own sheet, also behind rules the site adds in front.
        {"/* Tamberlo Ondix CSS */\n\n/* Body */\ndiv.s0 {\n\tfont-size:10pt;\n\t}\n", 1},
        {"div.box { color: red; }\n/* Tamberlo Ondix CSS */\n/* Body */\ndiv.s0 {\n\tfont-size:10pt;\n\t}\n", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sheet);
        std::ofstream(root + "/s.css", std::ios::binary | std::ios::trunc) << row.sheet;
        std::ofstream(root + "/p.htm", std::ios::binary | std::ios::trunc) << page;
        TSite site;
        site.html.ImportRoot = root;
        const std::int32_t first = site.html.ImportFiles({root + "/p.htm"}, false);
        if (row.classes == 0)
            EXPECT_EQ(Shown(PageText(site, first)),
                      (std::vector<std::string>{"1. One.", "2. Two.", "* Apple", "* Pear"}));
        THtmlImport imp(site.set);
        imp.ParseStyleSheet(root + "/s.css");
        ASSERT_EQ(imp.ClassList.size(), row.classes);
        if (row.classes > 0) EXPECT_EQ(imp.ClassList[0].first, "s0");
    }
}

TEST(HtmlImportManuals, APictureTheImportCannotTakeLeavesItsTextAndTheBlanksAround) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // A drawing no picture reader here takes (cut short, so it stays so
    // where one for drawings is installed), and a picture that is not there.
    std::ofstream(root + "/logo.svg", std::ios::binary) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10";
    for (const char* source : {"<p>The <img src=\"logo.svg\" alt=\"SVG logo\"> end.</p>",
                               "<p>The <img src=\"missing.png\" alt=\"SVG logo\"> end.</p>"}) {
        SCOPED_TRACE(source);
        TSite site;
        EXPECT_EQ(Shown(testkit::Translate(site.set, source, root)), std::vector<std::string>{"The SVG logo end."});
    }
}

}  // namespace
}  // namespace tavora
