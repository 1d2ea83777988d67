#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "publish/uFtpListing.h"
#include "publish/uNetDate.h"

using namespace tavora;

namespace {

constexpr int kYear = 2026;  // the year the listings are read in

struct LineCase {
    const char* line;
    TFtpEntryKind kind;
    std::int64_t size;
    const char* name;
    double date;  // 0: no date
};

double D(int y, int m, int d, int h = 0, int mi = 0) { return EncodeDateTime(y, m, d, h, mi); }

TEST(FtpListing, LinesOfBothStyles) {
    constexpr TFtpEntryKind none = TFtpEntryKind::None, dir = TFtpEntryKind::Directory, file = TFtpEntryKind::File,
                            link = TFtpEntryKind::Link;
    const LineCase cases[] = {
        // Unix long listings.
        {"-rw-r--r--   1 owner group   1234 Jan 12 10:30 index.htm", file, 1234, "index.htm", D(kYear, 1, 12, 10, 30)},
        {"drwxr-xr-x   2 user group 512 Mar  3  2001 my folder", dir, 512, "my folder", D(2001, 3, 3)},
        // Read in January: December of the current year, though in the future.
        {"-rw-r--r--   1 user group 2048 Dec 31 23:59 a.htm", file, 2048, "a.htm", D(kYear, 12, 31, 23, 59)},
        {"lrwxrwxrwx   1 user group 11 Jan  1 10:00 www -> public_html", link, 11, "www -> public_html",
         D(kYear, 1, 1, 10, 0)},
        {"-rw-r--r--   1 user group  big Jan  1 10:00 x.htm", file, 1, "x.htm", D(kYear, 1, 1, 10, 0)},
        {"-rw-r--r--   1 user group 100 jan  1 10:00 lower.htm", file, 100, "lower.htm", 0},
        {"-rw-r--r--   1 user group 6000000000 Feb 29  2024 huge.iso", file, 6000000000LL, "huge.iso", D(2024, 2, 29)},
        {"-rw-r--r--   1 user group 10 Feb 30  2023 bad.htm", file, 10, "bad.htm", 0},
        {"-rw-r--r--   1 user group 7 Jun  9 08:05 two  blanks.htm", file, 7, "two  blanks.htm", D(kYear, 6, 9, 8, 5)},
        // A truncated line still names something; the name is the line.
        {"-rw-r--r--", file, 1, "-rw-r--r--", 0},
        // DOS style (IIS).
        {"12-05-02  09:15PM                 4096 index.htm", file, 4096, "index.htm", D(2002, 12, 5, 21, 15)},
        {"01-31-03  10:30AM       <DIR>          images", dir, 0, "images", D(2003, 1, 31, 10, 30)},
        {"01-31-03  12:05AM                    1 midnight.txt", file, 1, "midnight.txt", D(2003, 1, 31, 0, 5)},
        {"01-31-03  12:05PM                    1 noon.txt", file, 1, "noon.txt", D(2003, 1, 31, 12, 5)},
        {"02-30-03  10:30AM                   17 nodate.txt", file, 17, "nodate.txt", 0},
        // One blank between <DIR> and the name: the size is no number, no entry.
        {"01-31-03  10:30AM       <DIR> images", none, 0, "", 0},
    };
    for (const LineCase& c : cases) {
        T_Filedata e;
        ParseListLine(c.line, e, kYear);
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
        EXPECT_EQ(e.name, c.name) << c.line;
        EXPECT_DOUBLE_EQ(e.date, c.date) << c.line;
    }
}

TEST(FtpListing, LinesThatChangeNothingOrClear) {
    T_Filedata e;
    e.kind = TFtpEntryKind::File;
    e.name = "kept";
    ParseListLine("+ not a listing line", e, kYear);
    EXPECT_EQ(e.name, "kept");
    ParseListLine("\r", e, kYear);
    EXPECT_EQ(e.name, "kept");
    ParseListLine("total 12", e, kYear);
    EXPECT_EQ(e.kind, TFtpEntryKind::None);
    EXPECT_EQ(e.name, "");
}

TEST(FtpListing, MonthNames) {
    EXPECT_EQ(MonthFromName("Jan"), 1);
    EXPECT_EQ(MonthFromName("Dec"), 12);
    EXPECT_EQ(MonthFromName("dec"), 0);
    EXPECT_EQ(MonthFromName("Ja"), 0);
}

std::vector<T_Filedata> ReadAll(const std::string& buffer) {
    TListingReader r;
    std::vector<T_Filedata> all;
    for (int guard = 0; guard < 100; ++guard) {
        T_Filedata e = r.NextEntry(buffer, kYear);
        if (e.kind == TFtpEntryKind::None) break;
        all.push_back(e);
    }
    return all;
}

TEST(FtpListing, NextEntryWalksAListing) {
    const std::string listing =
        "total 24\r\n"
        "drwxr-xr-x   2 u g 4096 Jan  1 10:00 .\r\n"
        "drwxr-xr-x   2 u g 4096 Jan  1 10:00 ..\r\n"
        "srwxr-xr-x   1 u g    0 Jan  1 10:00 socket\r\n"
        "-rw-r--r--   1 u g   10 Jan  1 10:00 a.htm\n"
        "\r\n"
        "garbage line\r\n"
        "lrwxrwxrwx   1 u g   11 Jan  1 10:00 www -> public_html\r\n"
        "drwxr-xr-x   2 u g 4096 Jan  1 10:00 .";
    const auto all = ReadAll(listing);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "a.htm");
    EXPECT_EQ(all[1].name, "www -> public_html");
    // The "." that ends the listing comes once; the caller skips it.
    EXPECT_EQ(all[2].name, ".");
    EXPECT_EQ(all[2].kind, TFtpEntryKind::Directory);

    EXPECT_TRUE(ReadAll("").empty());
    EXPECT_TRUE(ReadAll("total 0\r\n").empty());
    // Lines ended by CR alone are one line to the reader.
    const auto crOnly = ReadAll("-rw-r--r--   1 u g 1 Jan  1 10:00 a\r-rw-r--r--   1 u g 1 Jan  1 10:00 b");
    ASSERT_EQ(crOnly.size(), 1u);
    EXPECT_EQ(crOnly[0].name, "b");
}

TEST(FtpListing, SafeLocalNames) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"index.htm", true}, {"my page.htm", true}, {"..a", true},      {"\xe8t\xe9.htm", true},
        {"", false},         {".", false},          {"..", false},      {"a/b", false},
        {"/etc", false},     {"a\\b", false},       {"..\\x", false},   {std::string("a\0b", 3), false},
        {"a\rb", false},     {"tab\t", false},      {"del\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeLocalName(c.name), c.ok) << c.name;

    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    EXPECT_EQ(LocalPathForRemoteName(root, "page.htm"), root + "/page.htm");
    EXPECT_EQ(LocalPathForRemoteName(root, "../page.htm"), "");
    EXPECT_EQ(LocalPathForRemoteName(root, "www -> public_html"), root + "/www -> public_html");
    // A symbolic link already in the folder is never written through.
    ASSERT_TRUE(QFile::link("/etc/passwd", dir.filePath("link.htm")));
    EXPECT_EQ(LocalPathForRemoteName(root, "link.htm"), "");
}

}  // namespace
