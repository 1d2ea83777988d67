/*
 * Exercises links from one hypertext to another, from taking the link text apart to reading page
 * names and titles out of the target file. The fixture works in a fresh temporary folder and
 * points the option store there, so that a stored CD folder stays within one test. BuildFile
 * produces small files byte by byte, and single FileSpec fields are bent to see which damage the
 * readers refuse. Message requests are recorded, and the folder picker is replaced by a function
 * of the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/uOKWlinks.h"
#include "document/uOKWset.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Answers as the default would and keeps each request, so that a test can require that none was
// made.
struct RecordingResponder : IMessageResponder {
    int Answer(const MessageRequest& request) override {
        seen.push_back(request);
        return DefaultAnswer(request.kind);
    }
    std::vector<MessageRequest> seen;
};

// A small hypertext file written straight from the file layout: header,
// kind table, record area. testoHtml holds pages whose records carry a title.
struct FileSpec {
    std::int16_t version = 2;
    std::string signature = "RAVO";
    std::string prefix = "site";
    std::int32_t cover = 0;
    std::vector<std::string> titles{"Home", "Second"};
    std::int32_t pageRecordSize = 292;
    std::int32_t pageOffset = 0;
    std::int32_t pageCount = -1;   // -1: the number of titles
    std::int32_t areaLength = -1;  // -1: what the records take
    std::size_t cutTo = 0;         // keep only this many bytes (0: all)
};

void PutI32(std::string& s, std::size_t at, std::int32_t v) { std::memcpy(s.data() + at, &v, 4); }
void AddI32(std::string& s, std::int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    s.append(b, 4);
}

// The header is followed by a row of offset, record size and record count for each of the two
// kinds, 12 bytes a row, then the 4-byte area length and the records. With the defaults the area
// starts at HeaderBytes + 28 and takes 2 * 292 = 584 bytes.
std::string BuildFile(const FileSpec& f) {
    std::string bytes(HeaderBytes, '\0');
    std::memcpy(bytes.data(), f.signature.data(), std::min<std::size_t>(4, f.signature.size()));
    bytes[hdr::LastKind] = internetLink;  // testoHtml and internetLink
    std::memcpy(bytes.data() + hdr::Version, &f.version, 2);
    bytes[hdr::ExportPrefix] = static_cast<char>(f.prefix.size());
    std::memcpy(bytes.data() + hdr::ExportPrefix + 1, f.prefix.data(), f.prefix.size());
    PutI32(bytes, hdr::CoverPage, f.cover);

    std::string area;
    for (const std::string& title : f.titles) {
        // Filled with FF so that reading beyond a title brings in visible junk rather than zeros.
        std::string record(static_cast<std::size_t>(f.pageRecordSize), '\xFF');
        // The title's length byte is at 5 and its text starts at 6; a 5-byte record has no room
        // for either.
        if (record.size() > 5) {
            record[4] = 0;
            record[5] = static_cast<char>(title.size());
            record.replace(6, title.size(), title);
        }
        area += record.substr(0, static_cast<std::size_t>(f.pageRecordSize));
    }
    const std::int32_t count = f.pageCount < 0 ? static_cast<std::int32_t>(f.titles.size()) : f.pageCount;
    AddI32(bytes, f.pageOffset);
    AddI32(bytes, f.pageRecordSize);
    AddI32(bytes, count);
    AddI32(bytes, static_cast<std::int32_t>(area.size()));  // internetLink: no records
    AddI32(bytes, 133);
    AddI32(bytes, 0);
    AddI32(bytes, f.areaLength < 0 ? static_cast<std::int32_t>(area.size()) : f.areaLength);
    bytes += area;
    if (f.cutTo) bytes.resize(f.cutTo);
    return bytes;
}

class LinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavora-links-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the path is taken from tmpl only after it
        // succeeds.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ::setenv("TAVORA_CONFIG_DIR", (dir / "config").c_str(), 1);
        ReopenOptionStore();
        SetMessageResponder(&responder);
        fs::create_directories(dir / "docs" / "sub");
        // Relative links start from this file's folder, docs; the file itself is not created.
        set.OKWFileName = (dir / "docs" / "site.okw").string();
    }
    void TearDown() override {
        // The picker and the responder refer to objects of the test, so both are taken away before
        // those objects go.
        SetCdFolderPicker(nullptr);
        SetMessageResponder(nullptr);
        ReopenOptionStore();
        ::unsetenv("TAVORA_CONFIG_DIR");
        fs::remove_all(dir);
    }
    std::string Write(const std::string& relative, const std::string& bytes) {
        const fs::path path = dir / relative;
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir;
    RecordingResponder responder;
    Environment env;
    // Built from env's address, so env has to stay declared above it.
    TOKWset set{&env};
};

TEST_F(LinksTest, SplittingLinks) {
    const std::string docs = (dir / "docs").string() + "/";
    Write("docs/other.okw", "x");
    Write("docs/sub/Deep.OKW", "x");
    Write("docs/caf\xC3\xA9.okw", "x");  // a name outside ASCII, as the file system spells it
    struct Case {
        std::string link;
        bool result;
        std::string file;
        bool self;
        std::int32_t page;
    };
    // A missing or empty number after the bar gives -2, and one that is negative or not a number
    // gives 0. Backslashes become slashes, and a name found on disk takes the spelling it has
    // there: sub\deep.okw comes back as sub/Deep.OKW.
    const Case cases[] = {
        {"http://example.org/", false, "", false, 77},
        {"ondix:other.okw|3", true, docs + "other.okw", false, 3},
        {"ondix://other.okw|12", true, docs + "other.okw", false, 12},
        {"ondix:other.okw|", true, docs + "other.okw", false, -2},
        {"ondix:other.okw|abc", true, docs + "other.okw", false, 0},
        {"ondix:other.okw|-5", true, docs + "other.okw", false, 0},
        {"ondix:other.okw", true, docs + "other.okw", false, -2},
        {"ONDIX:" + set.OKWFileName + "|4", true, set.OKWFileName, true, 4},
        {"ondix:" + docs + "SITE.OKW|1", true, docs + "SITE.OKW", true, 1},
        {"ondix:site.okw|1", true, docs + "site.okw", false, 1},  // the bare name is not this document
        {"ondix:sub\\deep.okw|2", true, docs + "sub/Deep.OKW", false, 2},
        // ".." leads above the folder only to an existing hypertext file.
        {"ondix:../../../etc/passwd|0", true, docs + "etc/passwd", false, 0},
        {"ondix:sub/../../other.okw|0", true, docs + "sub/other.okw", false, 0},
        {"ondix:/tmp/../etc/./x.okw|0", true, "/tmp/etc/x.okw", false, 0},
        // The link is document text (code page 1252); a link that holds the
        // file system's bytes already still finds its file.
        {"ondix:caf\xE9.okw|1", true, docs + "caf\xC3\xA9.okw", false, 1},
        {"ondix:caf\xC3\xA9.okw|1", true, docs + "caf\xC3\xA9.okw", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Starting values that no link row expects by chance: for http the file must be emptied
        // while the page keeps its 77.
        std::string file = "unchanged";
        bool self = false;
        std::int32_t page = 77;
        EXPECT_EQ(set.ParseHypertextLink(c.link, file, self, page), c.result);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(self, c.self);
        EXPECT_EQ(page, c.page);
    }
}

TEST_F(LinksTest, CdDrivePaths) {
    struct Case {
        const char* stored;
        const char* path;
        const char* expected;
    };
    // One backslash joins folder and rest, whether the stored folder ends with one, the path
    // begins with one, or neither does. The prefix is matched without regard to case and at each
    // place in a list of paths.
    const Case cases[] = {
        {"E:\\CD\\", "cddrive:docs\\a.okw", "E:\\CD\\docs\\a.okw"},
        {"E:\\CD", "cddrive:\\docs\\a.okw", "E:\\CD\\docs\\a.okw"},
        {"E:\\CD", "CDDrive:a.okw;cddrive:b.okw", "E:\\CD\\a.okw;E:\\CD\\b.okw"},
        {"/media/cddrive:x", "cddrive:a", "/media/cddrive:x\\a"},  // a folder holding the prefix is not replaced again
        {"/media/cd/", "no prefix", "no prefix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WriteRegString(CdDriveKey, CdDriveValue, c.stored);
        std::string result;
        set.ResolveCdDrive(c.path, false, result);
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(LinksTest, CdFolderIsAskedForOnlyWhenMissingAndAllowed) {
    int asked = 0;
    std::string prompt;
    SetCdFolderPicker([&](const std::string& text, std::string& folder) {
        ++asked;
        prompt = text;
        folder = (dir / "cd").string() + "/";
        return true;
    });
    std::string result;
    set.ResolveCdDrive("cddrive:a.okw", false, result);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(result, "\\a.okw");  // no folder: the path begins after the prefix

    fs::create_directories(dir / "cd");
    Write("cd/a.okw", "x");
    std::string file;
    bool self = true;
    std::int32_t page = -2;  // asks when no folder is stored
    ASSERT_TRUE(set.ParseHypertextLink("ondix:cddrive:a.okw|1", file, self, page));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(prompt, "Please Select CD path / Change CD:");
    EXPECT_EQ(file, (dir / "cd" / "a.okw").string());
    EXPECT_FALSE(self);
    EXPECT_EQ(ReadRegString(CdDriveKey, CdDriveValue), (dir / "cd").string() + "/");

    // The first call has put the page number into page, so -2 has to be set again; otherwise the
    // second call would not show that the stored folder prevents the question.
    page = -2;
    set.ParseHypertextLink("ondix:cddrive:a.okw|1", file, self, page);
    EXPECT_EQ(asked, 1);  // stored now
    EXPECT_TRUE(responder.seen.empty());
}

TEST_F(LinksTest, ExportNamesOfPagesInAnotherFile) {
    FileSpec spec;
    spec.cover = 1;
    const std::string file = Write("other.okw", BuildFile(spec));
    // One spec is changed step by step; the version returns to 2 below so that the signature alone
    // makes the third file foreign.
    spec.version = 1;
    const std::string old = Write("old.okw", BuildFile(spec));
    spec.version = 2;
    spec.signature = "ZIP!";
    const std::string foreign = Write("foreign.okw", BuildFile(spec));
    const std::string shortFile = Write("short.okw", BuildFile(FileSpec{.cutTo = 1000}));

    struct Case {
        std::string file;
        std::int32_t page;
        std::string expected;
    };
    // Page 1 is the cover and gets the index name; pages 0 and 10 get their id as six lower-case
    // hexadecimal digits, so 10 gives 00000a. The version 1 file yields a fixed name, and a
    // negative page or a file that cannot be used yields nothing.
    const Case cases[] = {
        {file, 1, "site_index.htm"},
        {file, 10, "site_00000a.htm"},
        {file, 0, "site_000000.htm"},
        {file, -1, ""},
        {old, 3, "LinkToOldHypertext.htm"},
        {foreign, 3, ""},
        {shortFile, 3, ""},
        {(dir / "missing.okw").string(), 3, ""},
        {(dir / "OTHER.okw").string(), 10, "site_00000a.htm"},   // another case in the same folder
        {(dir / "docs" / ".." / "other.okw").string(), 10, ""},  // never read by way of ".."
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.page));
        EXPECT_EQ(OtherHypertextPageName(c.file, c.page, ".htm"), c.expected);
    }
}

TEST_F(LinksTest, TitlesOfPagesInAnotherFile) {
    struct Case {
        const char* what;
        FileSpec spec;
        std::int32_t id;
        std::string expected;
    };
    const std::string longTitle(200, 't');
    // With an offset of -292 the second record would still land at 0, inside the area, yet the
    // file is refused. Five records would need 1460 bytes where the area has 584.
    const Case cases[] = {
        {"first page", {}, 0, "Home"},
        {"second page", {}, 1, "Second"},
        {"beyond the count", {}, 2, ""},
        {"negative id", {}, -1, ""},
        {"not a page", {}, MakeObjectId(internetLink, 0), ""},
        {"kind beyond the table", {}, MakeObjectId(immagine, 0), ""},
        {"newer version", {.version = 3}, 0, ""},
        {"records past the area", {.pageCount = 5}, 0, ""},
        {"area past the file", {.areaLength = 100000}, 0, ""},
        {"negative offset", {.pageOffset = -292}, 1, ""},
        {"records cut short", {.cutTo = HeaderBytes + 40}, 0, ""},
        {"record too short for a title", {.titles = {"", ""}, .pageRecordSize = 5}, 0, ""},
        {"length byte clamped to the field", {.titles = {longTitle.substr(0, 71)}}, 0, longTitle.substr(0, 71)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Write("t.okw", BuildFile(c.spec));
        EXPECT_EQ(ReadPageTitleInFile(file, c.id), c.expected);
    }

    // A length byte above the field's 71 characters reads no more than 71.
    std::string bytes = BuildFile({});
    // Skips two 12-byte rows, the area length and five record bytes to reach the length byte of
    // the first title.
    const std::size_t titleAt = HeaderBytes + 2 * 12 + 4 + 5;
    bytes[titleAt] = static_cast<char>(250);
    const std::string file = Write("long.okw", bytes);
    EXPECT_EQ(ReadPageTitleInFile(file, 0).size(), 71u);

    THypertextTables work;
    ASSERT_TRUE(OpenHypertextFile(Write("tables.okw", BuildFile({})), work));
    ASSERT_TRUE(ReadHypertextTables(work));
    EXPECT_EQ(work.counts, (std::vector<std::int32_t>{2, 0}));
    EXPECT_EQ(work.recordStart, static_cast<std::int64_t>(HeaderBytes + 2 * 12 + 4));
    EXPECT_EQ(work.recordLength, 2 * 292);
}

}  // namespace
}  // namespace tavora
