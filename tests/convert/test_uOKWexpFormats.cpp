// The export formats' registry (choosing a format by file name) and the
// settings kept per format.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/uOKWexpFormats.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWheader.h"
#include "document/uOKWorder.h"
#include "document/uOKWset.h"
#include "foundation/uRegOptions.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Fills in only what registration and the lookup by name need. No Run is set, so a format made
// here can be looked up but not executed.
TExportFormat Fmt(const char* caption, int number, const char* patterns, TRvListType type, bool oneFile = false) {
    TExportFormat format;
    format.Caption = caption;
    format.Number = number;
    format.Patterns = patterns;
    format.ListType = type;
    format.OneFile = oneFile;
    return format;
}

// Gives each test its own option store and the same four formats. The folder name contains the
// process id, so test processes running side by side do not share settings.
class ExportFormats : public ::testing::Test {
public:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tavora-expformats-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, as stored settings would
        // hide the defaults.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("TAVORA_CONFIG_DIR", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        // Must follow the environment changes, so that the store is opened in the folder just
        // named.
        ReopenOptionStore();
        // Registered out of order: the list is by number.
        TExportFormats::Register(Fmt("ASCII (Notes,...)", 5, "*.txt;*.asc;*.pas;*.c;*.cpp;*.ini;", ltOneFile, true));
        TExportFormats::Register(Fmt("HTML", 0, "*.htm;*.html;", ltHtml));
        TExportFormats::Register(
            Fmt("RTF (Word, Word Perfect, Publisher, ...): one file only", 2, "*.rtf;", ltOneFile, true));
        TExportFormats::Register(
            Fmt("RTF (Word, Word Perfect, Publisher, ...): a file per page", 3, "*.rtf;", ltManyFiles));
    }
    void TearDown() override {
        // The registry is static and outlives the fixture, so the formats are taken out again by
        // number.
        for (int n : {0, 2, 3, 5}) TExportFormats::Unregister(n);
        ReopenOptionStore();
        ::unsetenv("TAVORA_CONFIG_DIR");
        fs::remove_all(dir);
    }
    fs::path dir;
};

// Case is ignored, and a name without extension gets the first format. Where two formats list an
// extension the lower number wins, so doc.rtf gives 2 and not 3. The whole extension must match:
// tm is not accepted as part of htm, nor pp as part of cpp.
TEST_F(ExportFormats, AFileNameChoosesTheFirstFormatListingItsExtension) {
    ASSERT_EQ(TExportFormats::All().size(), 4u);
    EXPECT_EQ(TExportFormats::All()[0].Number, 0);
    EXPECT_EQ(TExportFormats::All()[3].Number, 5);
    struct Case {
        const char* file;
        int number;  // -1: none
    } cases[] = {{"site.HTML", 0}, {"a/b/guide.htm", 0}, {"notes.txt", 5}, {"prog.cpp", 5}, {"x.c", 5},
                 {"doc.rtf", 2},   {"Untitled", 0},      {"x.tm", -1},     {"x.xyz", -1},   {"x.pp", -1}};
    for (const Case& c : cases) {
        // The result is a position in the list, not a format number: notes.txt is found at
        // position 3, whose number is 5.
        const int at = TExportFormats::FindForFile(c.file);
        EXPECT_EQ(at < 0 ? -1 : TExportFormats::All()[at].Number, c.number) << c.file;
    }
}

TEST_F(ExportFormats, RegisteringANumberAgainReplacesTheFormat) {
    TExportFormats::Register(Fmt("Text", 5, "*.txt;", ltOneFile, true));
    EXPECT_EQ(TExportFormats::All().size(), 4u);
    EXPECT_EQ(TExportFormats::All()[3].Caption, "Text");
    // The old patterns went with the old format, so cpp no longer finds anything.
    EXPECT_EQ(TExportFormats::FindForFile("prog.cpp"), -1);
}

// Each format has its own section, named by its number, and a setting that is not stored there
// takes its default. Save must write back what Load read, even a value such as 148 that is not one
// of the defaults.
TEST_F(ExportFormats, SettingsAreKeptPerFormatAndUnknownValuesWrittenBackUnchanged) {
    TExportFormatSettings s;
    s.Load(0);
    EXPECT_EQ(s.ExpPathInWindow, DefaultExportFolder());
    EXPECT_EQ(s.Largh, "210");
    EXPECT_EQ(s.RunHcp, "1");
    EXPECT_EQ(s.RunTitKey, "0");
    WriteProgramString("exp\\5", "largh", "148");
    WriteProgramString("exp\\5", "runImg", "1");
    WriteProgramString("exp\\5", "watermark", "Draft");
    s.Load(5);
    EXPECT_EQ(s.Largh, "148");
    EXPECT_EQ(s.Watermark, "Draft");
    s.ExpPathInWindow = "/tmp/out/";
    s.Save(5);
    EXPECT_EQ(ReadProgramString("exp\\5", "expPathInWindow"), "/tmp/out/");
    EXPECT_EQ(ReadProgramString("exp\\5", "largh"), "148");
    EXPECT_EQ(ReadProgramString("exp\\5", "runImg"), "1");
    // Format 0 kept its own.
    s.Load(0);
    // Loading into the same object must also reset fields that have no stored value; otherwise the
    // Draft of format 5 would remain here.
    EXPECT_EQ(s.Watermark, "");
    EXPECT_EQ(s.ExpPathInWindow, DefaultExportFolder());
}

// The pages are exported as the page tree orders them, the home page first,
// whatever order the list showed them in.
TEST_F(ExportFormats, PagesFollowThePageTreeHomePageFirst) {
    Environment env = testkit::TestEnv();
    TOKWset set(&env);
    for (const char* title : {"Zeta", "Alpha", "Beta", "Gamma"})
        testkit::AddPage(set, std::string("<Z S0 >") + title)->SetName(title);
    // Page 2, Beta, becomes the home page, so a correct result cannot be mistaken for plain index
    // order.
    set.Header().SetI32(hdr::CoverPage, 2);
    // No stored tree: the home page, then by index (and no tree is made).
    EXPECT_EQ(PagesInTreeOrder(set), (std::vector<std::int32_t>{2, 0, 1, 3}));
    // Asking for the order must leave the document unchanged, so there is still no tree id in the
    // header.
    EXPECT_EQ(set.Header().I32(hdr::PageTreeId), 0);
    {
        TPageOrder order;
        order.SetLinkedOKWset(&set);
        order.SetObjects(testoHtml);
        order.Reload();
        TOrderNode* gamma = order.FindObjectNode(MakeObjectId(testoHtml, 3));
        ASSERT_NE(gamma, nullptr);
        // Two moves take page 3 past pages 2 and 1, so the tree 0, 1, 2, 3 becomes 0, 3, 1, 2.
        // With the home page drawn to the front, that gives the 2, 0, 3, 1 expected below.
        ASSERT_TRUE(order.MoveUp(gamma));
        ASSERT_TRUE(order.MoveUp(gamma));
        // PagesInTreeOrder is given only the set, so the moves must be stored there before it can
        // see them.
        order.Store();
    }
    EXPECT_EQ(PagesInTreeOrder(set), (std::vector<std::int32_t>{2, 0, 3, 1}));

    // The one-file RTF export of the list's ticks (by title).
    TOKWtortf rtf;
    rtf.SetLinkedOKWset(&set);
    RegisterRtfExportFormats(rtf);
    TExportRun run;
    run.Set = &set;
    run.Folder = dir.string() + "/";
    run.MainFileName = run.Folder + "all.rtf";
    // Deliberately neither index nor tree order: the run must sort the pages itself, giving Beta,
    // Zeta, Gamma, Alpha.
    run.Pages = {1, 2, 3, 0};
    TExportFormats::All()[static_cast<std::size_t>(TExportFormats::FindForFile("all.rtf"))].Run(run);
    const std::string text = testkit::ReadFile(run.MainFileName);
    std::vector<std::size_t> at;
    for (const char* title : {"Beta", "Zeta", "Gamma", "Alpha"}) at.push_back(text.find(title));
    // A missing title has to stop the test here, because npos is the largest value and would pass
    // as sorted in the last place.
    for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << "\n" << text;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
}

}  // namespace
}  // namespace tavora
