// The shared files of a site export: the style sheet of the paragraph
// styles (against a golden written by hand), the search page's domain and
// text, the cart script; and what the drivers write without page writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "foundation/uDataFolders.h"
#include "platform/Messages.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

using testkit::ReadFile;

// Gives each test an empty folder tree named after the process, so that runs side by side keep
// apart: "installed" stands for the program's data, "user" for the user's own, and "out" takes the
// export. SetUp points the global settings there and links one converter to one set; TearDown
// withdraws the message responder and the installed folder before the tree is removed.
class SiteFiles : public ::testing::Test {
public:
    void SetUp() override {
        // The lengths in the style sheet are worked out from pixels, so the resolution is fixed
        // here and not taken from the screen.
        ScreenPixelsPerInch = 96;
        root = fs::temp_directory_path() / ("tavora-expsite-" + std::to_string(::getpid()));
        // A run that broke off may have left a folder with the same process number.
        fs::remove_all(root);
        fs::create_directories(root / "installed");
        setenv("XDG_DATA_HOME", (root / "user").c_str(), 1);
        SetInstalledDataFolder((root / "installed").string() + "/");
        set.SetExpPrefix("site");
        html.SetLinkedOKWset(&set);
        html.SetExportPath((root / "out").string());
        SetMessageResponder(&answers);
    }
    void TearDown() override {
        // The responder is a member of this fixture, so the global pointer has to go before the
        // fixture does.
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
        fs::remove_all(root);
    }
    fs::path root;
    // Declared before the set, which keeps its address: members are built in this order and
    // destroyed in the reverse one.
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    TOKWtoHtml html;
    testkit::ScriptedAnswers answers;
};

TEST_F(SiteFiles, StyleSheetMatchesTheGoldenWrittenByHand) {
    testkit::AddFixtureStyles(set);
    // The comparison is byte for byte, so a change in the order, the spacing or the line ends of
    // the sheet needs the same change in the golden file.
    EXPECT_EQ(html.StyleSheetText(), ReadFile(TAVORA_TEST_DATA "/../golden/site_style.css"));
}

TEST_F(SiteFiles, StyleSheetWithoutStylesIsTheHeaderOnly) {
    // Empties the paragraph styles the set starts with; a slot may hold no object, hence the
    // check.
    for (std::int32_t i = 0; i < set.Count(stileParagrafo); ++i)
        if (TOKWoggetto* style = set.GetObjectAt(stileParagrafo, i)) style->Release();
    EXPECT_EQ(html.StyleSheetText(), "/* Tamberlo Ondix CSS */\n\n");
}

TEST_F(SiteFiles, CssLengthsRoundHalfToEvenInTheStylesUnit) {
    // At 96 pixels to the inch 6 pixels are 4.5 points and become 4, while 18 are 13.5 and become
    // 14. In inches 48, 144 and 240 pixels are 0.5, 1.5 and 2.5 and become 0, 2 and 2. The unit 9
    // is written in pixels like the unit 5.
    struct Case {
        int pixels;
        int unit;
        const char* css;
    } cases[] = {{10, 1, "3mm"},    {6, 3, "4pt"},  {18, 3, "14pt"}, {144, 2, "2in"}, {48, 2, "0in"}, {240, 2, "2in"},
                 {-16, 3, "-12pt"}, {38, 0, "1cm"}, {7, 5, "7px"},   {7, 9, "7px"},   {0, 4, "0pc"}};
    for (const auto& c : cases) EXPECT_EQ(TOKWtoHtml::CssLength(c.pixels, c.unit), c.css) << c.pixels << " " << c.unit;
}

TEST_F(SiteFiles, SiteDomainTakesWwwOrWhatFollowsTheScheme) {
    struct Case {
        const char* address;
        const char* domain;
    } cases[] = {
        {"http://example.org/", "example.org"},
        {"https://shop.example.org/x/", "shop.example.org/x"},
        {"www.example.org/", "www.example.org"},
        {"http://www.example.org/dir", "www.example.org/dir"},
        {"ftp://files.example.org", "files.example.org"},
        {"tobeconfigured", ""},
        {"", ""},
        {"/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TOKWtoHtml::SiteDomain(c.address), c.domain) << c.address;
}

TEST_F(SiteFiles, SearchPageFillsTheTemplateWithCrLfLines) {
    std::ofstream(root / "installed" / "Utils" / "x");  // no folder yet: stays unwritten
    fs::create_directories(root / "installed" / "Utils");
    // The three lines end with LF, with CR LF and with nothing, and all must come out with a
    // single CR LF. Binary mode keeps them on disk as written here.
    std::ofstream(root / "installed" / "Utils" / "search-ondix.htm", std::ios::binary)
        << "<link href=\"!RefL\">\n<b>!RefD</b> !RefD\r\nlast";
    EXPECT_EQ(html.SearchPageText("http://example.org/"),
              "<link href=\"site_style.css\">\r\n<b>example.org</b> example.org\r\nlast\r\n");
    // No domain: none at all, never another site's; a hostile one cannot
    // leave its attribute.
    for (const char* none : {"tobeconfigured", ""}) {
        SCOPED_TRACE(none);
        const std::string text = html.SearchPageText(none);
        EXPECT_NE(text.find("<b></b> \r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("tavora"), std::string::npos) << text;
    }
    EXPECT_NE(html.SearchPageText("www.x\"><script>").find("<b>www.x&quot;&gt;&lt;script&gt;</b>"), std::string::npos);
    // A user's copy of the template wins over the installed one.
    fs::create_directories(root / "user" / "tavora" / "Utils");
    // The user's own data folder is "tavora" below XDG_DATA_HOME, which SetUp has pointed at
    // "user".
    std::ofstream(root / "user" / "tavora" / "Utils" / "search-ondix.htm") << "mine !RefD";
    EXPECT_EQ(html.SearchPageText("www.a.org"), "mine www.a.org\r\n");
}

// The template's own declaration gives way to the hypertext's set, and the
// style sheet is linked as the pages link it.
TEST_F(SiteFiles, SearchPageDeclaresTheHypertextsSetAndLinksLikeThePages) {
    fs::create_directories(root / "installed" / "Utils");
    std::ofstream(root / "installed" / "Utils" / "search-ondix.htm", std::ios::binary)
        << "<html><HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
           "<link href=\"!RefL\"></head>";
    set.SetFontCharSet(238);
    set.SetCharSet("windows-1250");
    // The literal is in two parts because a hexadecimal escape takes in each hexadecimal digit
    // after it: "\xC8ech" would swallow the e and the c.
    set.SetExpPrefix(
        "\xC8"
        "ech");  // "Čech" in code page 1250
    // The converter was linked in SetUp while the prefix was still "site", so the new one is
    // handed to it here.
    html.SetExpPrefixCache(set.GetExpPrefix());
    // The prefix byte 0xC8 is read in code page 1250 as U+010C, and the link holds its UTF-8 bytes
    // C4 8C as percent escapes, whatever set the page declares.
    EXPECT_EQ(html.SearchPageText("www.a.org"),
              "<html><HEAD>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\"/>\n"
              "<link href=\"%C4%8Cech_style.css\"></head>\r\n");
}

TEST_F(SiteFiles, SearchPageWithoutTemplateSaysWhichFileIsMissing) {
    const std::string text = html.SearchPageText("www.a.org");
    // A search backwards from position 0 can match only at the start, so the result 0 means that
    // the text begins with these words.
    EXPECT_EQ(text.rfind("File not found: ", 0), 0u) << text;
    EXPECT_NE(text.find("search-ondix.htm"), std::string::npos);
}

// ---- the cart script ---------------------------------------------------------------

class CartScript : public SiteFiles {
public:
    // The base has to run first, since it creates the folder that the template is written to.
    void SetUp() override {
        SiteFiles::SetUp();
        fs::create_directories(root / "installed" / "HtmlTemplates");
        Template("js.js", "function f() {\n//###custom###\n}\n");
    }
    // Writes a cart template to the installed folder or, for any other value of where, to the
    // user's. The comparison goes through std::string, as two char pointers would be compared by
    // address.
    void Template(const std::string& name, const std::string& text, const char* where = "installed") {
        const fs::path folder = where == std::string("installed") ? root / "installed" : root / "user" / "tavora";
        fs::create_directories(folder / "HtmlTemplates");
        std::ofstream(folder / "HtmlTemplates" / name, std::ios::binary) << text;
    }
    std::string Written() { return ReadFile((root / "out" / "site_js.js").string()); }
};

TEST_F(CartScript, HeaderFromTheCartOptionsEncodedAsScriptStrings) {
    struct Case {
        const char* email;
        const char* sendto;
        const char* ismail;
    } cases[] = {
        {"", "var sendto='mailto:orders@example.com';", "var ismail=true;"},
        {"MAILTO:Shop@Example.org", "var sendto='MAILTO:Shop@Example.org';", "var ismail=true;"},
        {"http://shop.example.org/order", "var sendto='http://shop.example.org/order';", "var ismail=false;"},
        {"x';alert(1);//", "var sendto='x\\';alert(1);//';", "var ismail=false;"},
    };
    // The options are read afresh by each ScriptText call, so one converter serves all cases. The
    // line end is part of what is searched for, which shows that nothing follows the value. With
    // no address given, the mail address of the first case stands in.
    for (const auto& c : cases) {
        set.SetSiteOption("cartemail", c.email);
        const std::string text = html.ScriptText();
        EXPECT_NE(text.find(std::string(c.sendto) + "\r\n"), std::string::npos) << c.email << "\n" << text;
        EXPECT_NE(text.find(std::string(c.ismail) + "\r\n"), std::string::npos) << c.email;
    }
    set.SetSiteOption("cartfax", "0'1");
    set.SetSiteOption("cartRemark", "a\nb");
    // A colour option is a number with red in its lowest byte, so 255 gives #FF0000. The default
    // $FFE080 is turned round in the same way into #80E0FF.
    set.SetSiteOption("cartcolp", "255");
    const std::string text = html.ScriptText();
    EXPECT_NE(text.find("var faxto='0\\'1';\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("var rmk='a\\nb';\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("var colpari='#FF0000';\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("var coldisp='#80E0FF';\r\n"), std::string::npos) << text;  // default $FFE080
}

TEST_F(CartScript, CustomLinesBecomeFieldsAndEveryLineEndsWithCrLf) {
    // Each line gives one input field. The label keeps its text, while in the field's name each
    // blank or bracket becomes an underscore: "Size (cm)" gives "Size__cm_".
    set.SetSiteOption("cartCustom", "Size (cm)\r\nColour");
    html.ExportJS();
    const std::string text = Written();
    EXPECT_NE(text.find("\r\n    write(\"Size (cm) <input name=idcustom_Size__cm_ ><br>\")\r\n"
                        "    write(\"Colour <input name=idcustom_Colour ><br>\")\r\n\r\n}\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("//###custom###"), std::string::npos);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << at;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(CartScript, TheTemplateIsLookedUpByItsFileNameInTheDataFolders) {
    Template("shop.js", "// mine\n", "user");
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "shop.js") << "// not this one";
    // Only the last part of the name counts, after either kind of slash. The first name is the
    // full path of a file that exists, and even so the user's template is the one used.
    for (const std::string& name :
         {(root / "elsewhere" / "shop.js").string(), std::string("..\\..\\shop.js"), std::string("shop.js")}) {
        set.SetSiteOption("cart", name);
        const std::string text = html.ScriptText();
        EXPECT_NE(text.find("// mine\r\n"), std::string::npos) << name;
        EXPECT_TRUE(answers.messages.empty());
    }
}

TEST_F(CartScript, MissingTemplateAsksForTheDefault) {
    // Yes: the default, and only its name is stored.
    set.SetSiteOption("cart", "/srv/gone.js");
    answers.script = {idYes};
    EXPECT_NE(html.ScriptText().find("function f() {"), std::string::npos);
    ASSERT_EQ(answers.messages.size(), 1u);
    // The message shows the option as it was stored, with its folder, although the lookup goes by
    // the file name.
    EXPECT_EQ(answers.messages[0].rfind("File not found: /srv/gone.js Replace with: ", 0), 0u) << answers.messages[0];
    EXPECT_EQ(set.GetSiteOption("cart"), "js.js");
    // No: an empty block, the option kept.
    set.SetSiteOption("cart", "gone.js");
    answers.script = {idNo};
    html.ExportJS();
    // This is the whole file: the variables of the header are left out as well.
    EXPECT_EQ(Written(), "{}\r\n");
    EXPECT_EQ(set.GetSiteOption("cart"), "gone.js");
    // No default either: an error, and an empty script file.
    fs::remove(root / "installed" / "HtmlTemplates" / "js.js");
    // Cleared so that what is looked at below comes from this export alone.
    answers.messages.clear();
    html.ExportJS();
    EXPECT_EQ(Written(), "");
    ASSERT_EQ(answers.kinds.back(), MessageKind::Error);
    // Both files are named, first the one asked for and then the default that should have taken
    // its place.
    EXPECT_EQ(answers.messages.back().rfind("File not found: gone.js\nFile not found: ", 0), 0u);
}

TEST_F(CartScript, WithoutHypertextNothingIsWritten) {
    TOKWtoHtml lone;
    lone.SetExportPath((root / "lone").string());
    lone.ExportJS();
    EXPECT_EQ(answers.messages, std::vector<std::string>{"LinkedOKWset NIL in ExportJS"});
    // is_empty throws for a folder that does not exist, so this also shows that the export folder
    // was made.
    EXPECT_TRUE(fs::is_empty(root / "lone"));
}

// ---- the drivers without pages ----------------------------------------------------

TEST_F(CartScript, AnEmptyExportWritesTheThreeSharedFilesOnly) {
    fs::create_directories(root / "installed" / "Utils");
    std::ofstream(root / "installed" / "Utils" / "search-ondix.htm") << "<a href=\"!RefL\">!RefD</a>";
    set.SetSiteOption("css-add", "body { margin:0 }");
    // Index 0 now names no page, so the second export below has as little to write as the first
    // with its empty list.
    testkit::AddPage(set, "<Z S0 >x")->Release();  // a free slot: skipped
    html.ExportPages({});
    html.ExportPages({0});
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(root / "out")) files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".tavora-export", "search-ondix.htm", "site_js.js", "site_style.css"}));
    const std::string css = ReadFile((root / "out" / "site_style.css").string());
    // The text of the "css-add" option comes first and gets a line end of its own before the
    // sheet's header.
    EXPECT_EQ(css.rfind("body { margin:0 }\n/* Tamberlo Ondix CSS */\n\n", 0), 0u) << css;
    EXPECT_EQ(ReadFile((root / "out" / "search-ondix.htm").string()), "<a href=\"site_style.css\"></a>\r\n");
}

TEST(ShippedTemplates, SearchPageAndCartScriptAreInstalled) {
    // With no installed folder set, the files are found where the program itself would look, so
    // these are the real templates and not those of the tests above.
    SetInstalledDataFolder("");
    const std::string search = ReadFile(FindDataFile("Utils/search-ondix.htm"));
    EXPECT_NE(search.find("!RefD"), std::string::npos);
    EXPECT_NE(search.find("!RefL"), std::string::npos);
    const std::string cart = ReadFile(FindDataFile("HtmlTemplates/js.js"));
    EXPECT_NE(cart.find("function MyAddAndShowCart(code, price, currency, text, colpari, coldisp)"), std::string::npos);
    // What a "show the cart" link calls.
    EXPECT_NE(cart.find("function MyShowCart(top, even, odd)"), std::string::npos);
    EXPECT_NE(cart.find("function CartTop()"), std::string::npos);
    // The mark must fill a line of its own, as it is replaced by whole lines of script.
    EXPECT_NE(cart.find("\n//###custom###\n"), std::string::npos);
    // These variables are declared by the header that ScriptText puts before the template, so the
    // names must agree on both sides.
    for (const char* name : {"sendto", "faxto", "ismail", "rmk"}) EXPECT_NE(cart.find(name), std::string::npos);
}

}  // namespace
}  // namespace tavora
