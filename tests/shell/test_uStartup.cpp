// The command line's two stages, the version text and the built-in tips.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/uStartup.h"

namespace tavora {
namespace {

// One row of the table: the arguments passed in and the fields expected back. Rows are filled by
// position, so reordering the four adjacent bools would still compile while checking the wrong
// flags.
struct LineCase {
    const char* label;
    std::vector<std::string> arguments;
    bool install, uninstall, help, presentation;
    std::uint8_t pending;
    std::string document;
    // Expected in upper case without the slash, as "/initx" gives "INITX". It stays empty when the
    // first argument ends up in the document name, which includes an unknown switch such as
    // "/FOO".
    std::string switchWord;
};

// Files that exist for these cases.
const std::set<std::string> existing = {"/home/ann/site.okw", "/initrd.img", "/home/ann/my site.okw", "C:\\Prog\\x.okw",
                                        "doc.okw"};

TEST(ReadCommandLine, FirstArgumentDecidesTheRun) {
    // Several rows differ only in whether a path is in the existing set. "/home/ann/my" is not, so
    // "site.okw" is joined to it with a blank; "/home/ann/site.okw" is, so the "--x" after it is
    // dropped. "/initx" still starts an install run but without presentation, while "/initrd.img"
    // exists and "/init/site.okw" has a further slash, and both are expected as documents.
    const LineCase cases[] = {
        {"no argument", {}, false, false, false, false, paNone, "", ""},
        {"init", {"/INIT"}, true, false, false, true, paNone, "", "INIT"},
        {"init any case", {"/Init"}, true, false, false, true, paNone, "", "INIT"},
        {"init with more letters", {"/initx"}, true, false, false, false, paNone, "", "INITX"},
        {"uninstall", {"/deinst"}, false, true, false, false, paNone, "", "DEINST"},
        {"help alone", {"/HELP"}, false, false, true, false, paNone, "", "HELP"},
        {"help with split path",
         {"/help", "/home/ann/my", "site.okw"},
         false,
         false,
         true,
         false,
         paNone,
         "/home/ann/my site.okw",
         "HELP"},
        {"print with document", {"/PRINT", "doc.okw"}, false, false, false, false, paPrint, "doc.okw", "PRINT"},
        {"print alone", {"/print"}, false, false, false, false, paPrint, "", "PRINT"},
        {"server publishing", {"/PONDIX", "doc.okw"}, false, false, false, false, paPublishServer, "doc.okw", "PONDIX"},
        {"ftp publishing", {"/pftp", "doc.okw"}, false, false, false, false, paPublishFtp, "doc.okw", "PFTP"},
        {"document", {"doc.okw"}, false, false, false, false, paNone, "doc.okw", ""},
        {"absolute path", {"/home/ann/site.okw"}, false, false, false, false, paNone, "/home/ann/site.okw", ""},
        {"existing file starting with /init", {"/initrd.img"}, false, false, false, false, paNone, "/initrd.img", ""},
        {"missing path under /init", {"/init/site.okw"}, false, false, false, false, paNone, "/init/site.okw", ""},
        {"empty first argument", {"", "doc.okw"}, false, false, false, false, paNone, "doc.okw", ""},
        {"empty argument alone", {""}, false, false, false, false, paNone, "", ""},
        {"unknown switch", {"/FOO", "doc.okw"}, false, false, false, false, paNone, "/FOO doc.okw", ""},
        {"path split by blanks",
         {"/home/ann/my", "site.okw"},
         false,
         false,
         false,
         false,
         paNone,
         "/home/ann/my site.okw",
         ""},
        {"joining stops at an empty argument", {"a", "b", "", "c"}, false, false, false, false, paNone, "a b", ""},
        {"extra argument after an existing file",
         {"/home/ann/site.okw", "--x"},
         false,
         false,
         false,
         false,
         paNone,
         "/home/ann/site.okw",
         ""},
    };
    // Stands in for the disk lookup, so results don't depend on the machine running the test. The
    // match is exact, including case.
    const auto exists = [](const std::string& path) { return existing.count(path) > 0; };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TCommandLine line = ReadCommandLine(c.arguments, exists);
        EXPECT_EQ(line.installRun, c.install);
        EXPECT_EQ(line.uninstallRun, c.uninstall);
        // Not a column of its own: setup is expected exactly when either install or uninstall is.
        EXPECT_EQ(line.setupRun, c.install || c.uninstall);
        EXPECT_EQ(line.helpMode, c.help);
        EXPECT_EQ(line.presentation, c.presentation);
        EXPECT_EQ(line.pendingAction, c.pending);
        EXPECT_EQ(line.documentName, c.document);
        EXPECT_EQ(line.switchWord, c.switchWord);
        // Counts raw arguments, so a single empty string still gives true although no document
        // results.
        EXPECT_EQ(line.hasArguments, !c.arguments.empty());
    }
}

TEST(PackVersion, FourPartsPackedIntoBytes) {
    // Shared by the three calls, so each must replace the earlier text rather than append to it.
    std::string text;
    EXPECT_EQ(PackVersion("3.0.0.0", &text), 0x03000000u);
    EXPECT_EQ(text, "3.0.0.0");
    // A missing part counts as zero in both results: 3, 1, 2 become bytes 03 01 02 00, and the
    // text is filled out to four parts.
    EXPECT_EQ(PackVersion("3.1.2", &text), 0x03010200u);
    EXPECT_EQ(text, "3.1.2.0");
    // A fifth part is dropped from the number and the text alike.
    EXPECT_EQ(PackVersion("1.2.3.4.5", &text), 0x01020304u);
    EXPECT_EQ(text, "1.2.3.4");
}

TEST(BuiltInTips, FiftyEightLinesEachEndedByCrLf) {
    const std::string& tips = BuiltInTips();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Start moves past each CR LF found. For "a\r\nb\r\n" it goes 0, 3, 6 and ends equal to the
    // size; an unterminated last line would leave it short.
    for (std::size_t at; (at = tips.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(tips.substr(start, at - start));
    EXPECT_EQ(start, tips.size());  // nothing after the last CR LF
    // Must be fatal, because the checks below index up to lines[57].
    ASSERT_EQ(lines.size(), 58u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("To start the spell check, press F7.", 0), 0u);
    // Trailing blanks and inner quotation marks belong to the tips.
    EXPECT_EQ(
        lines[5],
        "You can print the whole hypertext, or just a few pages, choosing them visually. See \"File >Print...\". ");
    EXPECT_EQ(lines[38], "You can import RTF files, and use cut && paste from MS Word and other applications.");
    EXPECT_TRUE(lines[57].ends_with("if you need to use more than one browser."));
}

}  // namespace
}  // namespace tavora
