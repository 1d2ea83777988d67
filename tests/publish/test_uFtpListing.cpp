/*
 * Checks how the text of an FTP directory listing becomes entries, and which entry names may be
 * used on the local disk. Single lines go through ParseListLine first, in Unix and DOS style.
 * Whole listings then go through a TListingReader, called until it gives an entry of kind None,
 * which shows what is skipped. The last test covers the checks between a server's name and a local
 * path.
 */
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "publish/uFtpListing.h"
#include "publish/uNetDate.h"

using namespace tavora;

namespace {

// Passed in with each read, so that dates without a year do not depend on the machine's clock.
constexpr int kYear = 2026;  // the year the listings are read in

struct LineCase {
    const char* line;
    TFtpEntryKind kind;
    std::int64_t size;
    const char* name;
    double date;  // 0: no date
};

// Hour and minute default to midnight, which is what a Unix line gets when it gives a year instead
// of a time.
double D(int y, int m, int d, int h = 0, int mi = 0) { return EncodeDateTime(y, m, d, h, mi); }

TEST(FtpListing, LinesOfBothStyles) {
    constexpr TFtpEntryKind none = TFtpEntryKind::None, dir = TFtpEntryKind::Directory, file = TFtpEntryKind::File,
                            link = TFtpEntryKind::Link;
    // An unreadable field need not cost the entry: the size "big" gives 1, and "jan" or Feb 30
    // gives date 0 with the name kept. One blank after the time or year ends the columns and
    // further blanks belong to the name, so two blanks before lead.txt give a name that begins
    // with one. In DOS lines the year 02 means 2002, 09:15PM is 21:15 and 12:05AM is 0:05.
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
        // A line cut before its name names nothing.
        {"-rw-r--r--", none, 0, "", 0},
        {"-rw-r--r--   1 user group 7 Jun  9 08:05", none, 0, "", 0},
        {"-rw-r--r--   1 user group 7 Jun  9 08:05 ", none, 0, "", 0},
        // Names that begin with digits or blanks, or hold a date, as servers
        // send them: the name is all that follows the time or year.
        {"-rw-r--r--   1 ftp ftp   18 Dec 17 10:00 2024 report.pdf", file, 18, "2024 report.pdf",
         D(kYear, 12, 17, 10, 0)},
        {"-rw-r--r--   1 ftp ftp   18 Dec 17 10:00 report.pdf", file, 18, "report.pdf", D(kYear, 12, 17, 10, 0)},
        {"-rw-r--r--   1 ftp ftp 3000 Mar  1 09:30 01 Intro.mp3", file, 3000, "01 Intro.mp3", D(kYear, 3, 1, 9, 30)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2 10:00 12 Dec.txt", file, 5, "12 Dec.txt", D(kYear, 1, 2, 10, 0)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2  2019 1999 notes.txt", file, 5, "1999 notes.txt", D(2019, 1, 2)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2 10:00  lead.txt", file, 5, " lead.txt", D(kYear, 1, 2, 10, 0)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2 10:00 trail.txt ", file, 5, "trail.txt ", D(kYear, 1, 2, 10, 0)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2 10:00 photo 1.jpg", file, 5, "photo 1.jpg", D(kYear, 1, 2, 10, 0)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2 10:00 Minutes 3 Mar 2024.doc", file, 5, "Minutes 3 Mar 2024.doc",
         D(kYear, 1, 2, 10, 0)},
        {"-rw-r--r--   1 ftp ftp    5 Jan  2 10:00 May 5 10:00 x", file, 5, "May 5 10:00 x", D(kYear, 1, 2, 10, 0)},
        {"lrwxrwxrwx   1 ftp ftp    3 Jan  2 10:00 a b -> c d", link, 3, "a b -> c d", D(kYear, 1, 2, 10, 0)},
        // Other servers' columns: no group, numeric owners, a one-digit hour.
        {"-rw-r--r--   1 ftp   42 Feb  3 10:00 2 nogroup.txt", file, 42, "2 nogroup.txt", D(kYear, 2, 3, 10, 0)},
        {"-rw-r--r-- 1 1001 1001 77 Apr 10 2023 7 numeric.txt", file, 77, "7 numeric.txt", D(2023, 4, 10)},
        {"drwxr-xr-x 1 owner group 0 Jul 4 9:05 dir 2", dir, 0, "dir 2", D(kYear, 7, 4, 9, 5)},
        {"-rw-r--r--+  1 u Jan 9 Oct 10 10:10 acl.txt", file, 9, "acl.txt", D(kYear, 10, 10, 10, 10)},
        // A name no command can carry is no entry.
        {"-rw-r--r--   1 u g 1 Jan  1 10:00 a\rb", none, 0, "", 0},
        // DOS style (IIS).
        {"12-05-02  09:15PM                 4096 index.htm", file, 4096, "index.htm", D(2002, 12, 5, 21, 15)},
        {"01-31-03  10:30AM       <DIR>          images", dir, 0, "images", D(2003, 1, 31, 10, 30)},
        {"01-31-03  12:05AM                    1 midnight.txt", file, 1, "midnight.txt", D(2003, 1, 31, 0, 5)},
        {"01-31-03  12:05PM                    1 noon.txt", file, 1, "noon.txt", D(2003, 1, 31, 12, 5)},
        {"02-30-03  10:30AM                   17 nodate.txt", file, 17, "nodate.txt", 0},
        // One blank between <DIR> and the name: the size is no number, no entry.
        {"01-31-03  10:30AM       <DIR> images", none, 0, "", 0},
        {"01-31-03  10:30AM                   18 2024 report.pdf", file, 18, "2024 report.pdf", D(2003, 1, 31, 10, 30)},
        {"01-31-03  10:30AM                   18  lead.txt", file, 18, " lead.txt", D(2003, 1, 31, 10, 30)},
        {"01-31-03  10:30AM       <DIR>          2024 photos", dir, 0, "2024 photos", D(2003, 1, 31, 10, 30)},
        {"01-31-03  10:30AM       <DIR>           lead", dir, 0, " lead", D(2003, 1, 31, 10, 30)},
        {"01-31-2003  10:30AM                  9 long year.txt", file, 9, "long year.txt", D(2003, 1, 31, 10, 30)},
        {"01-31-03  10:30AM                   18", none, 0, "", 0},
        {"12345", none, 0, "", 0},
    };
    for (const LineCase& c : cases) {
        // A new entry for each line, because some lines leave the entry as it was and the previous
        // result would be compared instead.
        T_Filedata e;
        ParseListLine(c.line, e, kYear);
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
        EXPECT_EQ(e.name, c.name) << c.line;
        EXPECT_DOUBLE_EQ(e.date, c.date) << c.line;
    }
}

// A line can fill the entry, leave it alone or clear it. A caller that reuses one entry must
// expect the old file still in it after a line that says nothing.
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

// Names match in exact case and full length. The result 0 means no month, which is why a line
// dated "jan" gets no date.
TEST(FtpListing, MonthNames) {
    EXPECT_EQ(MonthFromName("Jan"), 1);
    EXPECT_EQ(MonthFromName("Dec"), 12);
    EXPECT_EQ(MonthFromName("dec"), 0);
    EXPECT_EQ(MonthFromName("Ja"), 0);
}

// The buffer is constant, so the position in the listing lives in the reader, and one reader must
// serve the whole walk.
std::vector<T_Filedata> ReadAll(const std::string& buffer) {
    TListingReader r;
    std::vector<T_Filedata> all;
    // The bound ends the test even if the reader never reports the end of the listing.
    for (int guard = 0; guard < 100; ++guard) {
        T_Filedata e = r.NextEntry(buffer, kYear);
        // None marks the end, so NextEntry has to pass over unusable lines itself; handing one out
        // as None would cut the listing short.
        if (e.kind == TFtpEntryKind::None) break;
        all.push_back(e);
    }
    return all;
}

// Three of nine lines come out. The total, the first two dot folders, the socket, the empty line
// and the garbage are passed over, whether a line ends in CR LF, in LF alone or not at all.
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
    // Lines ended by CR alone are one line to the reader, whose name holds a
    // line break: no entry.
    EXPECT_TRUE(ReadAll("-rw-r--r--   1 u g 1 Jan  1 10:00 a\r-rw-r--r--   1 u g 1 Jan  1 10:00 b").empty());
}

TEST(FtpListing, NameWithALineBreakGivesNoRow) {
    // "x\nlink" arrives as an entry "x" and a line "link": showing "x" would
    // act on another file, "link" read as a link.
    const std::string listing =
        "-rw-r--r--   1 u g 1 Jan  1 10:00 before\r\n"
        "-rw-r--r--   1 u g 1 Jan  1 10:00 x\n"
        "link and more\r\n"
        "-rw-r--r--   1 u g 1 Jan  1 10:00 after\r\n"
        "drwxr-xr-x   1 u g 1 Jan  1 10:00 d\r\n"
        "01-31-03  10:30AM                   18 dos\r\n"
        "crw-rw-rw-   1 root root 1, 3 Jan  1 10:00 null\r\n";
    std::vector<std::string> names;
    for (const auto& e : ReadAll(listing)) names.push_back(e.name);
    // The entry x is dropped because the line directly after it is no listing line. The entry dos
    // stays, although the device line after it gives no row either, since that line still has the
    // form of a listing.
    EXPECT_EQ(names, (std::vector<std::string>{"before", "after", "d", "dos"}));
}

TEST(FtpListing, SafeLocalNames) {
    // Only the whole names "." and ".." are refused, so "..a" passes. Separators of both kinds and
    // control characters are refused, while bytes above 127 are allowed. The name with a NUL needs
    // its length of 3, as the literal alone would end after the a.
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
    // An empty string is the refusal, so a caller has to test for it before opening anything.
    EXPECT_EQ(LocalPathForRemoteName(root, "page.htm"), root + "/page.htm");
    EXPECT_EQ(LocalPathForRemoteName(root, "../page.htm"), "");
    EXPECT_EQ(LocalPathForRemoteName(root, "www -> public_html"), root + "/www -> public_html");
    // A symbolic link already in the folder is never written through.
    ASSERT_TRUE(QFile::link("/etc/passwd", dir.filePath("link.htm")));
    // The name itself would be accepted, as page.htm was; what lies on the disk causes the
    // refusal.
    EXPECT_EQ(LocalPathForRemoteName(root, "link.htm"), "");
}

}  // namespace
