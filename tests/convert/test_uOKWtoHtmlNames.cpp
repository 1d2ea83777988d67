#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

using testkit::TSite;

// One file name: the setup of the site, the object asked for, the mode and
// the name the export gives it.
struct TNameRow {
    const char* what;
    std::function<TOKWoggetto*(TSite&)> setup;
    TWriterMode mode;
    std::string expected;
    bool reported = false;  // the name table lists a name that could not be used
};

TOKWoggetto* Page(TSite& s, int index) { return s.PageAt(index); }

class NamingTable : public ::testing::TestWithParam<TNameRow> {};

TEST_P(NamingTable, GivesTheName) {
    const TNameRow& row = GetParam();
    TSite site;
    site.html.ExpTipoExt = 1;
    TOKWoggetto* object = row.setup(site);
    EXPECT_EQ(site.html.PageFileName(object, row.mode), row.expected) << row.what;
    site.html.BuildNameTable();
    EXPECT_EQ(site.html.PageFileName(object, row.mode), row.expected) << row.what << " (table built)";
    EXPECT_EQ(!site.html.NameReport().empty(), row.reported)
        << row.what << ": " << (site.html.NameReport().empty() ? std::string() : site.html.NameReport()[0]);
}

const TNameRow NameRows[] = {
    // The rule.
    {"page 26", [](TSite& s) { return Page(s, 26); }, wmPage, "site_00001a.html"},
    {"page 26 as frame variant", [](TSite& s) { return Page(s, 26); }, wmVariant, "site-00001a.html"},
    {"cover with the index flag", [](TSite& s) { return Page(s, 0); }, wmPage, "index.htm"},
    {"cover variant", [](TSite& s) { return Page(s, 0); }, wmVariant, "site-index.html"},
    {"cover without the flag",
     [](TSite& s) {
         s.set.Header().SetByte(hdr::CoverAsIndex, 0);
         return Page(s, 0);
     },
     wmPage, "site_index.html"},
    {"alias with ExpOrigHtml",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(4, "my page?.htm");
         return Page(s, 4);
     },
     wmPage, "my_page_.htm"},
    {"alias without ExpOrigHtml",
     [](TSite& s) {
         s.Alias(4, "my page?.htm");
         return Page(s, 4);
     },
     wmPage, "site_000004.html"},
    {"image", [](TSite& s) { return s.Image(3, "Photo.JPG"); }, wmPage, "site_i000003.jpg"},
    {"image in its folder",
     [](TSite& s) {
         s.html.ExpSepImage = true;
         return s.Image(3, "Photo.JPG");
     },
     wmPage, "images/site_i000003.jpg"},
    {"image under its own name",
     [](TSite& s) {
         s.html.ExpOrigName = true;
         return s.Image(3, "Photo.JPG");
     },
     wmPage, "Photo.JPG"},
    {"applet keeps its name", [](TSite& s) { return s.File(0, "Applet.class"); }, wmPage, "Applet.class"},
    {"movie keeps its name", [](TSite& s) { return s.File(1, "clip.mov"); }, wmPage, "clip.mov"},
    {"other file", [](TSite& s) { return s.File(2, "Doc.PDF"); }, wmPage, "site_g000002.pdf"},
    {"link address",
     [](TSite& s) {
         TOKWoggetto* link = s.ObjectAt(internetLink, 0);
         link->Rec().SetStr<rec::link::Address>("a.asp?x=1&y=2");
         return link;
     },
     wmPage, "a.asp?x=1&#38;y=2"},
    {"nil", [](TSite&) { return nullptr; }, wmPage, ""},
    {"keyword has no file", [](TSite& s) { return s.ObjectAt(keyword, 0); }, wmPage, ""},

    // Hostile names fall back to the generated ones.
    {"alias up two folders",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(5, "../../x.htm");
         return Page(s, 5);
     },
     wmPage, "site_000005.html", true},
    {"alias in a folder",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(5, "a/b.htm");
         return Page(s, 5);
     },
     wmPage, "site_000005.html", true},
    {"alias with a drive",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(5, "C:\\x.htm");
         return Page(s, 5);
     },
     wmPage, "site_000005.html", true},
    {"alias ..",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(5, "..");
         return Page(s, 5);
     },
     wmPage, "site_000005.html", true},
    {"index option with CR",
     [](TSite& s) {
         s.set.SetSiteOption("index", "in\rdex.htm");
         return Page(s, 0);
     },
     wmPage, "site_index.html", true},
    {"index option of 300 bytes",
     [](TSite& s) {
         s.set.SetSiteOption("index", std::string(296, 'x') + ".htm");
         return Page(s, 0);
     },
     wmPage, "site_index.html", true},
    {"index option absolute",
     [](TSite& s) {
         s.set.SetSiteOption("index", "/etc/x.htm");
         return Page(s, 0);
     },
     wmPage, "site_index.html", true},
    {"archived name up a folder",
     [](TSite& s) {
         s.html.ExpOrigName = true;
         return s.Image(1, "..\\evil.gif");
     },
     wmPage, "site_i000001.gif", true},
    {"images folder up a folder",
     [](TSite& s) {
         s.html.ExpSepImage = true;
         s.html.ExpImages = "../up";
         return s.Image(1, "a.gif");
     },
     wmPage, "images/site_i000001.gif"},
    {"prefix café",
     [](TSite& s) {
         s.set.SetExpPrefix("caf\xE9");
         s.html.ClearExpPrefixCache();
         return Page(s, 26);
     },
     wmPage, "caf\xC3\xA9_00001a.html"},
    {"prefix with folders",
     [](TSite& s) {
         s.set.SetExpPrefix("../x");
         s.html.ClearExpPrefixCache();
         return Page(s, 1);
     },
     wmPage, "_x_000001.html"},
    {"prefix of dots: no hidden files",
     [](TSite& s) {
         s.set.SetExpPrefix("..");
         s.html.ClearExpPrefixCache();
         return Page(s, 1);
     },
     wmPage, "_000001.html"},
    {"alias cut short where it was stored keeps a page extension",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(3, std::string(50, 'L') + ".htm");
         return Page(s, 3);
     },
     wmPage, std::string(40, 'L') + ".html"},

    // Collisions: the later one keeps its generated name.
    {"equal aliases, first",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(3, "same.htm");
         s.Alias(7, "SAME.htm");
         return Page(s, 3);
     },
     wmPage, "same.htm", true},
    {"equal aliases, second",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(3, "same.htm");
         s.Alias(7, "SAME.htm");
         return Page(s, 7);
     },
     wmPage, "site_000007.html", true},
    {"alias = another page's name",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.PageAt(9);
         s.Alias(2, "site_000009.html");
         return Page(s, 2);
     },
     wmPage, "site_000002.html", true},
    {"alias = the search page",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(2, "Search-Ondix.htm");
         return Page(s, 2);
     },
     wmPage, "site_000002.html", true},
    {"alias = the style sheet",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(2, "site_style.css");
         return Page(s, 2);
     },
     wmPage, "site_000002.html", true},
    {"alias = its own generated name",
     [](TSite& s) {
         s.html.ExpOrigHtml = true;
         s.Alias(2, "site_000002.html");
         return Page(s, 2);
     },
     wmPage, "site_000002.html"},
    {"a.gif first",
     [](TSite& s) {
         s.html.ExpOrigName = true;
         s.Image(2, "A.GIF");
         return s.Image(1, "a.gif");
     },
     wmPage, "a.gif", true},
    {"A.GIF second",
     [](TSite& s) {
         s.html.ExpOrigName = true;
         s.Image(1, "a.gif");
         return s.Image(2, "A.GIF");
     },
     wmPage, "site_i000002.gif", true},
};

INSTANTIATE_TEST_SUITE_P(Rows, NamingTable, ::testing::ValuesIn(NameRows));

TEST(Naming, HrefsArePercentEncodedAndAddressesAttributeSafe) {
    TSite site;
    site.set.SetExpPrefix("caf\xE9 #1");
    site.html.ClearExpPrefixCache();
    EXPECT_EQ(site.html.PageHref(site.PageAt(2), wmPage), "caf%C3%A9%20%231_000002.html");
    TOKWoggetto* link = site.ObjectAt(internetLink, 0);
    link->Rec().SetStr<rec::link::Address>("x.htm\"><script>&y");
    EXPECT_EQ(site.html.PageHref(link, wmPage), "x.htm&quot;&gt;&lt;script&gt;&#38;y");
    // Placed pictures take the name of the image they show.
    site.Image(0, "p.png");
    auto placed = site.set.AddImmagineNew(site.set.GetObjectAt(immagine, 0));
    ASSERT_TRUE(placed);
    EXPECT_EQ(site.html.PageFileName(placed.get(), wmPage), "caf\xC3\xA9 #1_i000000.png");
}

TEST(Naming, RedirectPages) {
    TSite site;
    site.html.ExpTipoExt = 1;
    site.PageAt(5);
    site.Alias(4, "my page?.htm");
    // An alias is a second way in; the index cover is reached under its generated name too.
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(4)), "my_page_.htm");
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(0)), "site_index.html");
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(5)), "");
    // With ExpOrigHtml the page itself is written under the alias.
    site.html.ExpOrigHtml = true;
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(4)), "");
    site.html.ExpOrigHtml = false;
    // A cover whose "index" name cannot be used keeps its generated name,
    // and a redirect page must never be written over it.
    site.set.SetSiteOption("index", "../index.htm");
    EXPECT_EQ(site.html.PageFileName(site.PageAt(0), wmPage), "site_index.html");
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(0)), "");
    // Equal aliases: the later page gets no redirect page, and the report says so.
    site.Alias(5, "MY_page_.htm");
    site.html.BuildNameTable();
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(4)), "my_page_.htm");
    EXPECT_EQ(site.html.RedirectFileName(site.PageAt(5)), "");
    bool listed = false;
    for (const std::string& line : site.html.NameReport()) listed |= line.find("page 5") != std::string::npos;
    EXPECT_TRUE(listed);
}

TEST(Naming, TableIsKeptUntilClearedOrRelinked) {
    TSite site;
    site.html.ExpOrigHtml = true;
    site.Alias(1, "one.htm");
    site.html.BuildNameTable();
    // A change made during the export does not change names already decided.
    site.Alias(1, "two.htm");
    EXPECT_EQ(site.html.PageFileName(site.PageAt(1), wmPage), "one.htm");
    site.html.SetLinkedOKWset(&site.set);
    EXPECT_FALSE(site.html.HasNameTable());
    EXPECT_EQ(site.html.PageFileName(site.PageAt(1), wmPage), "two.htm");
    {
        TNameTableScope scope(site.html);
        EXPECT_TRUE(site.html.HasNameTable());
    }
    EXPECT_FALSE(site.html.HasNameTable());
}

TEST(Naming, SharedFileNamesAndTargets) {
    TSite site;
    EXPECT_EQ(site.html.StyleSheetName(), "site_style.css");
    EXPECT_EQ(site.html.ScriptFileName(), "site_js.js");
    // An extension index out of the table is taken as ".htm".
    site.html.ExpTipoExt = 17;
    EXPECT_EQ(site.html.PageFileName(site.PageAt(1), wmPage), "site_000001.htm");
    site.html.SetExportPath(testing::TempDir() + "naming_export");
    EXPECT_EQ(site.html.ExportTarget("images/a.gif"), site.html.ExportPath() + "images/a.gif");
    EXPECT_EQ(site.html.ExportTarget("../a.gif"), "");
}

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

TEST(Naming, LinksToAnotherHypertextNameItsPage) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(std::filesystem::create_directories(root + "/sub"));
    {
        testkit::TSite other;
        other.set.SetExpPrefix("other");
        other.PageAt(3);
        ASSERT_TRUE(other.set.SaveToFile(root + "/sub/other.okw"));
    }
    testkit::TSite site;
    site.set.OKWFileName = root + "/main.okw";
    TOKWoggetto* link = site.ObjectAt(internetLink, 0);
    const std::pair<const char*, const char*> rows[] = {
        {"ondix:sub/other.okw|3", "sub/other_000003.html"},
        {"ondix:sub/other.okw|0", "sub/other_index.html"},
        {"ondix:sub/missing.okw|3", "sub/"},
    };
    for (auto [address, name] : rows) {
        link->Rec().SetStr<rec::link::Address>(address);
        EXPECT_EQ(site.html.PageFileName(link, wmPage), name) << address;
    }
}

}  // namespace
}  // namespace tavora
