// The style sheet of the paragraph styles (against a golden written by hand),
// the search page's domain and text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/uOKWexpSite.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "foundation/uDataFolders.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that line ends are compared as stored. A file that cannot be opened
// gives an empty string, so a wrong path shows up as a failed comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets up two separate data roots, one for installed files and one for the user's, so a test
// decides which templates exist. Both lie in a folder named after the process id.
class SiteFiles : public ::testing::Test {
public:
    void SetUp() override {
        // Lengths in physical units are computed from pixels, so the expected values hold only at
        // this resolution.
        ScreenPixelsPerInch = 96;
        root = fs::temp_directory_path() / ("tavora-expsite-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "installed");
        setenv("XDG_DATA_HOME", (root / "user").c_str(), 1);
        SetInstalledDataFolder((root / "installed").string() + "/");
    }
    void TearDown() override {
        // The setting is withdrawn before the folder it names is deleted.
        SetInstalledDataFolder("");
        fs::remove_all(root);
    }
    fs::path root;
    // Declared before the set, which is given its address: members are destroyed in reverse order,
    // so the environment outlives the set.
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
};

TEST_F(SiteFiles, StyleSheetMatchesTheGoldenWrittenByHand) {
    testkit::AddFixtureStyles(set);
    EXPECT_EQ(StyleSheetText(set), ReadFile(TAVORA_TEST_DATA "/../golden/site_style.css"));
}

TEST_F(SiteFiles, StyleSheetWithoutStylesIsTheHeaderOnly) {
    // Slots can be empty, hence the test for null before the release.
    for (std::int32_t i = 0; i < set.Count(stileParagrafo); ++i)
        if (TOKWoggetto* style = set.GetObjectAt(stileParagrafo, i)) style->Release();
    EXPECT_EQ(StyleSheetText(set), "/* Tamberlo Ondix CSS */\n\n");
}

// Exact halves go to the even neighbour: 6 pixels are 4.5 points and give 4, 18 are 13.5 and give
// 14, and 48 are half an inch and give 0. A unit outside the known ones, such as 9, is written in
// pixels.
TEST_F(SiteFiles, CssLengthsRoundHalfToEvenInTheStylesUnit) {
    struct Case {
        int pixels;
        int unit;
        const char* css;
    } cases[] = {{10, 1, "3mm"}, {6, 3, "4pt"}, {18, 3, "14pt"}, {144, 2, "2in"}, {48, 2, "0in"},
                 {240, 2, "2in"}, {-16, 3, "-12pt"}, {38, 0, "1cm"}, {7, 5, "7px"}, {7, 9, "7px"}, {0, 4, "0pc"}};
    for (const auto& c : cases) EXPECT_EQ(CssLength(c.pixels, c.unit), c.css) << c.pixels << " " << c.unit;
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
    for (const auto& c : cases) EXPECT_EQ(SiteDomain(c.address), c.domain) << c.address;
}

TEST_F(SiteFiles, SearchPageFillsTheTemplateWithCrLfLines) {
    std::ofstream(root / "installed" / "Utils" / "x");  // no folder yet: stays unwritten
    fs::create_directories(root / "installed" / "Utils");
    // The template mixes both kinds of line end and has none after its last line; the page must
    // end every line with CR LF, the last included. The domain mark appears twice to show that all
    // its occurrences are replaced.
    std::ofstream(root / "installed" / "Utils" / "search-ondix.htm", std::ios::binary)
        << "<link href=\"!RefL\">\n<b>!RefD</b> !RefD\r\nlast";
    EXPECT_EQ(SearchPageText("http://example.org/", "site_style.css"),
              "<link href=\"site_style.css\">\r\n<b>example.org</b> example.org\r\nlast\r\n");
    // No domain: the product's own; a hostile one cannot leave its attribute.
    EXPECT_NE(SearchPageText("tobeconfigured", "s.css").find("<b>www.tavora-editor.org</b>"), std::string::npos);
    EXPECT_NE(SearchPageText("www.x\"><script>", "s.css").find("<b>www.x&quot;&gt;&lt;script&gt;</b>"),
              std::string::npos);
    // A user's copy of the template wins over the installed one.
    fs::create_directories(root / "user" / "tavora" / "Utils");
    std::ofstream(root / "user" / "tavora" / "Utils" / "search-ondix.htm") << "mine !RefD";
    EXPECT_EQ(SearchPageText("www.a.org", "s.css"), "mine www.a.org\r\n");
}

// SetUp leaves the installed folder empty, so neither root has a template. The message comes back
// as the page text itself instead of as a separate error.
TEST_F(SiteFiles, SearchPageWithoutTemplateSaysWhichFileIsMissing) {
    const std::string text = SearchPageText("www.a.org", "s.css");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("File not found: ", 0), 0u) << text;
    EXPECT_NE(text.find("search-ondix.htm"), std::string::npos);
}

// Runs without the fixture, against the data files that really ship. A missing file would be read
// as empty text and fail the first search.
TEST(ShippedTemplates, SearchPageAndCartScriptAreInstalled) {
    SetInstalledDataFolder("");
    const std::string search = ReadFile(FindDataFile("Utils/search-ondix.htm"));
    EXPECT_NE(search.find("!RefD"), std::string::npos);
    EXPECT_NE(search.find("!RefL"), std::string::npos);
    const std::string cart = ReadFile(FindDataFile("HtmlTemplates/js.js"));
    EXPECT_NE(cart.find("function MyAddAndShowCart(code, price, currency, text, colpari, coldisp)"), std::string::npos);
    // The marker must stand on a line of its own with plain LF ends; CR LF in the script would
    // fail here.
    EXPECT_NE(cart.find("\n//###custom###\n"), std::string::npos);
    for (const char* name : {"sendto", "faxto", "ismail", "rmk"}) EXPECT_NE(cart.find(name), std::string::npos);
}

}  // namespace
}  // namespace tavora
