/*
 * Pins down the text and the stored values that FTP publishing relies on. The first tests build
 * the version file, read back its version, file records and held versions, and feed the readers
 * damaged lines. One test checks the web folder guessed from a server's folder names. The rest
 * store configurations directly, by import and by the wizard, then read the raw option keys and
 * the secret store to see where each value went, passwords above all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/uRegOptions.h"
#include "publish/uFtpConfig.h"
#include "tests/publish/PublishFixture.h"

using namespace tavora;

namespace {

// Binary mode keeps each CR LF as given, and the temporary stream closes with the statement, so
// the file is complete before it is read.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(FtpVersionFile, BytesAsTheServerKeepsThem) {
    const std::string expected =
        "<HTML><HEAD><TITLE>Version</TITLE></HEAD>\r\n"
        "<BODY>ONDIX. Please don't delete.<BR>\r\n"
        "Hypertext :site.okw<BR>\r\n"
        "Version   :41<BR>\r\n"
        "<!--VER=41--><BR>\r\n"
        "</BODY>";
    // Local folders stay off the server, whichever separator they use.
    EXPECT_EQ(BuildVersionFile("/home/ann/private/site.okw", 41), expected);
    EXPECT_EQ(BuildVersionFile("C:\\Users\\ann\\site.okw", 41), expected);
    EXPECT_EQ(ParseServerVersion(expected), 41);
    EXPECT_EQ(VersionFileName("MySite"), "mysite_ver.html");
}

// A result of -1 means no version. Signs, letters and numbers too large for the result are
// refused, and of two good markers the first wins: 12, not 13.
TEST(FtpVersionFile, ServerVersionTable) {
    const struct {
        const char* text;
        int version;
    } cases[] = {
        {"<!--VER=7-->", 7},
        {"a\r\n<!--VER=12--><BR>\r\n<!--VER=13-->", 12},
        {"<!--VER=abc--><BR>", -1},
        {"<!--VER=abc-->\r\n<!--VER=5-->", 5},  // the first line that gives a number
        {"<!--VER=-->", -1},
        {"Version   :9<BR>", -1},  // only the marker is read back
        {"", -1},
        {"<!--VER=99999999999999-->", -1},
        {"<!--VER=-14-->", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseServerVersion(c.text), c.version) << c.text;
}

// The shared files a publication leaves on the server are recorded in the
// version file and read back; what the server hands back is checked whole,
// and the version stays readable to readers that know nothing of records.
TEST(FtpVersionFile, FileRecordsRoundTripAndBadOnesAreSkipped) {
    const std::string sum(64, 'a');
    // The second record has a blank in its name and a size of 0. Both must survive: the name is
    // all that lies between the blank after the sum and the end mark.
    const std::vector<TPublishedFile> files = {{"site_style.css", 2048, sum},
                                               {"search ondix.htm", 0, std::string(64, '0')}};
    const std::string text = BuildVersionFile("/home/ann/site.okw", 41, files);
    EXPECT_EQ(ParseServerVersion(text), 41);
    EXPECT_EQ(ParsePublishedFiles(text), files);
    EXPECT_EQ(text.substr(text.size() - 7), "</BODY>");

    // Each bad line differs from the good first one in a single point, so a failure shows which
    // check broke. The long row of nines is beyond 64 bits.
    const struct {
        std::string line;
        bool read;
    } cases[] = {
        {"<!--FILE=12 " + sum + " a.css-->", true},
        {"<!--FILE=12 " + sum + " -->", false},                 // no name
        {"<!--FILE=-12 " + sum + " a.css-->", false},           // a size below 0
        {"<!--FILE=x12 " + sum + " a.css-->", false},           // no number
        {"<!--FILE=12 " + sum.substr(1) + " a.css-->", false},  // a short sum
        {"<!--FILE=12 " + std::string(64, 'G') + " a.css-->", false},
        {"<!--FILE=12 " + sum + " a.css", false},  // no end
        {"<!--FILE=99999999999999999999 " + sum + " a.css-->", false},
        {" <!--FILE=12 " + sum + " a.css-->", false},  // not at the line's start
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePublishedFiles(c.line).size(), c.read ? 1u : 0u) << c.line;
    // The hundred names all differ, so only the cap MaxPublishedFiles can shrink the count. It
    // bounds what a server can make the reader collect.
    std::string many;
    for (int i = 0; i < 100; ++i) many += "<!--FILE=1 " + sum + " f" + std::to_string(i) + "-->\r\n";
    EXPECT_EQ(ParsePublishedFiles(many).size(), MaxPublishedFiles);
}

// What a folder holds of the objects a publication left out is read back
// beside the file records; a damaged line is skipped, not taken as a version.
TEST(FtpVersionFile, HeldVersionsRoundTripAndBadOnesAreSkipped) {
    const std::vector<TPublishedFile> files = {{"site_style.css", 2048, std::string(64, 'a')}};
    const THeldVersions held = {{7, -1}, {12, 40}, {-3, 2}};
    const std::string text = BuildVersionFile("/home/ann/site.okw", 41, files, held);
    EXPECT_EQ(ParseServerVersion(text), 41);
    EXPECT_EQ(ParsePublishedFiles(text), files);
    EXPECT_EQ(ParseHeldVersions(text), held);
    // Exactly one blank separates the two numbers, and each must be consumed whole: two blanks, 3x
    // or the oversized 99999999999 drop the line. Keys may be negative, as -3 above shows, but
    // versions stop at -1.
    const struct {
        const char* line;
        bool read;
    } cases[] = {
        {"<!--HELD=5 3-->", true},   {"<!--HELD=5 -1-->", true},
        {"<!--HELD=5 -2-->", false},  // no version is below "none"
        {"<!--HELD=5-->", false},    {"<!--HELD=5 3", false},
        {"<!--HELD=5 3x-->", false}, {"<!--HELD=x 3-->", false},
        {"<!--HELD=5  3-->", false}, {"<!--HELD=99999999999 3-->", false},
        {" <!--HELD=5 3-->", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHeldVersions(c.line).size(), c.read ? 1u : 0u) << c.line;
    // When a key is repeated the first line wins, 3 and not 9. A missing key makes at() throw, so
    // a lost record cannot pass as a default value.
    EXPECT_EQ(ParseHeldVersions("<!--HELD=5 3-->\r\n<!--HELD=5 9-->").at(5), 3);
}

// Order decides when several folders fit: public_html beats www and var, htdocs beats web, and a
// folder named like the user beats var. With var alone the answer is a fixed path below it; an
// empty result means no guess.
TEST(FtpWebRoot, GuessTable) {
    const struct {
        std::set<std::string> folders;
        const char* user;
        const char* root;
    } cases[] = {
        {{"public_html", "www", "var"}, "ann", "/public_html"},
        {{"htdocs", "web"}, "", "/htdocs"},
        {{"ann", "var"}, "ann", "/ann"},
        {{"ann", "var"}, "", "/var/www/html/"},
        {{"var"}, "ann", "/var/www/html/"},
        {{"Public_html"}, "", ""},  // exact case
        {{}, "ann", ""},
    };
    for (const auto& c : cases) {
        // GuessWebRoot asks through this predicate whether a folder exists, so no server is
        // needed.
        const auto has = [&](const std::string& n) { return c.folders.count(n) > 0; };
        EXPECT_EQ(GuessWebRoot(has, c.user), c.root) << c.user;
    }
}

struct FtpConfigStore : ::testing::Test {
    testkit::PublishStores stores;
};

// The raw keys are read, so the clean-up has to happen on writing: blanks are trimmed, an ftp
// scheme is cut whatever its case or slashes, and a folder gets a leading slash. For example, docs
// becomes /docs, but an empty folder stays empty.
TEST_F(FtpConfigStore, FieldsAreStoredInTheirNormalForm) {
    const struct {
        const char* server;
        const char* baseDir;
        const char* storedServer;
        const char* storedDir;
    } cases[] = {
        {" FTP://host ", "docs", "host", "/docs"},
        {"ftp:\\\\host.example", " /www ", "host.example", "/www"},
        {"host", "", "host", ""},
    };
    for (const auto& c : cases) {
        TFtpConfig config;
        config.server = c.server;
        config.baseDir = c.baseDir;
        config.user = "  ann ";
        WriteFtpConfig(0, config, "");
        EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), c.storedServer);
        EXPECT_EQ(ReadProgramString("ftpnet\\0", "BaseDir"), c.storedDir);
        EXPECT_EQ(ReadProgramString("ftpnet\\0", "user"), "ann");
    }
    // The three writes above do not raise the total: WriteFtpConfig fills a section, and the total
    // is a key of its own. An unreadable total such as x3 also counts as 0.
    EXPECT_EQ(FtpConfigCount(), 0);  // "numConfTot" missing
    WriteProgramString("ftpnet", "numConfTot", "x3");
    EXPECT_EQ(FtpConfigCount(), 0);
}

// A configuration filled in by the user is the set-up done: the first-time
// wizard is not asked for again. The defaults a window shows are not.
TEST_F(FtpConfigStore, AFilledInConfigurationIsTheSetUpDone) {
    const struct {
        const char* server;
        const char* user;
        bool done;
    } cases[] = {
        {"", "ann", false},
        {"host", " ", false},
        {TFtpConfig().server.c_str(), TFtpConfig().user.c_str(), false},
        {"ftp://host", "ann", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + "|" + c.user);
        // Cleared each round, so that a mark set by an earlier case cannot pass for this one's.
        WriteOptionString("wizOk", "");
        TFtpConfig config;
        config.server = c.server;
        config.user = c.user;
        config.timeout = "45";
        WriteFtpConfig(2, config, "");
        EXPECT_EQ(ReadOptionString("wizOk") == "1", c.done);
        EXPECT_EQ(ReadProgramString("ftpnet\\2", "timeout"), "45");
    }
}

TEST_F(FtpConfigStore, MissingValuesShowDefaults) {
    // Number 5 was never written, yet reading it gives a usable record. The time-out shown is 30,
    // while an import or the wizard stores 60.
    const TFtpConfig c = ReadFtpConfig(5);
    EXPECT_EQ(c.timeout, "30");
    EXPECT_EQ(c.port, "21");
    EXPECT_EQ(c.baseDir, "/");
    EXPECT_EQ(c.user, "unknown");
    EXPECT_FALSE(c.savePass);
}

TEST_F(FtpConfigStore, PasswordGoesToTheSecretStoreOnly) {
    TFtpConfig config;
    config.savePass = true;
    // An older version's clear-text password is wiped at the next save.
    WriteProgramString("ftpnet\\1", "pass", "oldclear");
    // The result tells whether the password was kept, not whether the configuration was written:
    // the last call below returns false and still stores savePass.
    EXPECT_TRUE(WriteFtpConfig(1, config, "s3cret-pw"));
    EXPECT_EQ(stores.secrets.entries["ftpnet\\1"], "s3cret-pw");
    EXPECT_EQ(ReadFtpPassword(1), "s3cret-pw");
    EXPECT_EQ(stores.OptionFile().find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(stores.OptionFile().find("oldclear"), std::string::npos);
    const std::string ftpc = FtpSettingsText(config);
    EXPECT_EQ(ftpc.find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(ftpc.find("password="), std::string::npos);

    config.savePass = false;  // unticking empties the store
    EXPECT_FALSE(WriteFtpConfig(1, config, "s3cret-pw"));
    EXPECT_EQ(stores.secrets.entries.count("ftpnet\\1"), 0u);
    EXPECT_EQ(ReadFtpPassword(1), "");

    stores.secrets.available = false;  // no service: nothing kept, box off
    config.savePass = true;
    EXPECT_FALSE(WriteFtpConfig(1, config, "s3cret-pw"));
    // The caller asked for saving, but the stored flag follows what really happened, so it never
    // promises a password that was not kept.
    EXPECT_EQ(ReadProgramString("ftpnet\\1", "savePass"), "0");
    EXPECT_TRUE(stores.secrets.entries.empty());
}

TEST_F(FtpConfigStore, ImportAddsASelectedConfiguration) {
    // Configurations are numbered from 0, so with a total of 2 the import lands in section 2, the
    // total becomes 3 and NumSelectedConf0 names 2.
    WriteProgramString("ftpnet", "numConfTot", "2");
    const auto file = stores.dir / "site.ftpc";
    WriteText(file,
              "; exported\r\n[other]\r\nftpserver=wrong\r\n[FTP Settings]\r\nftpserver=ftp.host.example\r\n"
              "username=ann\r\npassword=pw-in-file\r\nlabel=Hosting\r\n");
    std::string label;
    ASSERT_TRUE(ImportFtpSettings(file.string(), label));
    EXPECT_EQ(label, "Hosting");
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "server"), "ftp.host.example");
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "timeout"), "60");
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "port"), "21");
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "BaseDir"), "/");
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "passive"), "1");
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "3");
    EXPECT_EQ(ReadProgramString("ftpnet", "NumSelectedConf0"), "2");
    EXPECT_EQ(ReadFtpPassword(2), "pw-in-file");
    EXPECT_EQ(stores.OptionFile().find("pw-in-file"), std::string::npos);

    // Without a label the configuration is named by its number.
    WriteText(file, "[ftp settings]\r\nftpserver=h2\r\n");
    // The section name matches in lower case too. The total is 3 by now, hence Default3.
    ASSERT_TRUE(ImportFtpSettings(file.string(), label));
    EXPECT_EQ(label, "Default3");
    EXPECT_FALSE(ImportFtpSettings((stores.dir / "missing.ftpc").string(), label));
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "4");
}

TEST_F(FtpConfigStore, WizardMakesTheOnlyConfiguration) {
    WriteProgramString("ftpnet", "numConfTot", "3");
    TWizardValues w;
    w.user = "ann";
    w.password = "wizpw";
    w.server = "ftp://host";
    WriteWizardConfiguration(w);
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "1");
    // The selection is reset as well: it must name 0, the one configuration left, and not a number
    // past the new total of 1.
    EXPECT_EQ(ReadProgramString("ftpnet", "NumSelectedConf3"), "0");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), "host");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "nomeConf"), "Internet-default");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "timeout"), "60");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "savePass"), "1");
    EXPECT_EQ(ReadOptionString("wizOk"), "1");
    // The wizard turns saving on by itself, so its password goes to the secret store and stays out
    // of the option file.
    EXPECT_EQ(ReadFtpPassword(0), "wizpw");
    EXPECT_EQ(stores.OptionFile().find("wizpw"), std::string::npos);
}
