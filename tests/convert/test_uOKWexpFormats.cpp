// The export formats' registry (choosing a format by file name) and the
// settings kept per format.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/uOKWexpFormats.h"
#include "foundation/uRegOptions.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

TExportFormat Fmt(const char* caption, int number, const char* patterns, TRvListType type, bool oneFile = false) {
    TExportFormat format;
    format.Caption = caption;
    format.Number = number;
    format.Patterns = patterns;
    format.ListType = type;
    format.OneFile = oneFile;
    return format;
}

class ExportFormats : public ::testing::Test {
public:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tavora-expformats-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("TAVORA_CONFIG_DIR", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ReopenOptionStore();
        // Registered out of order: the list is by number.
        TExportFormats::Register(Fmt("ASCII (Notes,...)", 5, "*.txt;*.asc;*.pas;*.c;*.cpp;*.ini;", ltOneFile, true));
        TExportFormats::Register(Fmt("HTML", 0, "*.htm;*.html;", ltHtml));
        TExportFormats::Register(Fmt("RTF (Word, Word Perfect, Publisher, ...): one file only", 2, "*.rtf;", ltOneFile, true));
        TExportFormats::Register(Fmt("RTF (Word, Word Perfect, Publisher, ...): a file per page", 3, "*.rtf;", ltManyFiles));
    }
    void TearDown() override {
        for (int n : {0, 2, 3, 5}) TExportFormats::Unregister(n);
        ReopenOptionStore();
        ::unsetenv("TAVORA_CONFIG_DIR");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(ExportFormats, AFileNameChoosesTheFirstFormatListingItsExtension) {
    ASSERT_EQ(TExportFormats::All().size(), 4u);
    EXPECT_EQ(TExportFormats::All()[0].Number, 0);
    EXPECT_EQ(TExportFormats::All()[3].Number, 5);
    struct Case {
        const char* file;
        int number;  // -1: none
    } cases[] = {{"site.HTML", 0}, {"a/b/guide.htm", 0}, {"notes.txt", 5}, {"prog.cpp", 5}, {"x.c", 5},
                 {"doc.rtf", 2}, {"Untitled", 0}, {"x.tm", -1}, {"x.xyz", -1}, {"x.pp", -1}};
    for (const Case& c : cases) {
        const int at = TExportFormats::FindForFile(c.file);
        EXPECT_EQ(at < 0 ? -1 : TExportFormats::All()[at].Number, c.number) << c.file;
    }
}

TEST_F(ExportFormats, RegisteringANumberAgainReplacesTheFormat) {
    TExportFormats::Register(Fmt("Text", 5, "*.txt;", ltOneFile, true));
    EXPECT_EQ(TExportFormats::All().size(), 4u);
    EXPECT_EQ(TExportFormats::All()[3].Caption, "Text");
    EXPECT_EQ(TExportFormats::FindForFile("prog.cpp"), -1);
}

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
    EXPECT_EQ(s.Watermark, "");
    EXPECT_EQ(s.ExpPathInWindow, DefaultExportFolder());
}

}  // namespace
}  // namespace tavora
