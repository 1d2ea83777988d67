/*
 * Pins down the helpers behind a file list: size and number texts, mask splitting, attribute
 * searches, sort order, free folder names, renaming and the probe for a writable folder. The pure
 * text and ordering tests feed tables of inputs to one function and compare exact results. The
 * tests that need a disk share a fixture that gives each one its own temporary folder, in which
 * they build entries first and then check both the returned value and what is left on disk. Some
 * tables there run in order against the same folder, so a row can depend on the rows before it.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/uflviewCore.h"

using namespace tavora;

namespace {

struct Folder : ::testing::Test {
    QTemporaryDir dir;
    std::string root;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Holds the path as the bytes POSIX calls expect. The trailing slash is part of the
        // contract here, since names are appended to root directly.
        root = QFile::encodeName(dir.path()).toStdString() + "/";
    }
    void Write(const std::string& name, const std::string& bytes = "x") {
        QFile f(QString::fromStdString(root + name));
        // A failed ASSERT leaves only this helper, not the test that called it, so the test still
        // runs on after a file could not be made.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void MakeDir(const std::string& name) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + name))); }
    bool Exists(const std::string& name) const {
        struct stat st {};
        // lstat does not follow links, so a dangling link still counts as an existing entry.
        return lstat((root + name).c_str(), &st) == 0;
    }
    std::string Read(const std::string& name) const {
        QFile f(QString::fromStdString(root + name));
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
};

TEST(FileListTexts, FileSizes) {
    struct Case {
        std::int64_t bytes;
        std::uint32_t attr;
        const char* text;
    };
    // Bytes are shown as they are up to 99999. KB drops the fraction: 100000 / 1024 is 97.66 and
    // gives 97, and 1048575 stays at 1023. MB rounds to three digits, so 117.74 becomes 118, while
    // GB keeps two decimals. A directory gives an empty text whatever its size.
    const Case cases[] = {
        {0, 0, "0"},
        {99999, 0, "99999"},
        {100000, 0, "97 KB"},
        {1048575, 0, "1023 KB"},
        {1048576, 0, "1 MB"},
        {1572864, 0, "1.5 MB"},
        {123456789, 0, "118 MB"},
        {1610612736, 0, "1.50 GB"},
        {5368709120LL, 0, "5.00 GB"},        // beyond 32 bits
        {1288490188800LL, 0, "1200.00 GB"},  // four digits before the point
        {4096, faDirectory, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.bytes, c.attr), c.text) << c.bytes;
}

TEST(FileListTexts, DiskSizesAndGeneralNumbers) {
    // Three significant digits, with an exponent once the whole part needs more. The step from
    // KByte to MByte comes at 99 * 1048576 = 103809024; one byte less is still 1.01E5 KByte. A
    // negative size gives an empty text.
    const std::pair<std::int64_t, const char*> disks[] = {
        {-1, ""},
        {99999, "99999 Byte(s)"},
        {100000, "97.7 KByte"},
        {103809023, "1.01E5 KByte"},
        {103809024, "99 MByte"},
        {1073741824, "1 GByte"},
        {2000398934016LL, "1.86E3 GByte"},
    };
    for (auto [bytes, text] : disks) EXPECT_EQ(FormatDiskSize(bytes), text) << bytes;

    // Rounding comes before the choice of notation: 999.6 rounds to 1000, which no longer fits
    // three digits, so it turns into 1E3.
    const std::pair<double, const char*> numbers[] = {
        {0, "0"},           {1.5, "1.5"}, {97.65625, "97.7"}, {123.4, "123"},   {999.6, "1E3"},
        {1023.9, "1.02E3"}, {0.5, "0.5"}, {0.000001, "1E-6"}, {-2.25, "-2.25"},
    };
    for (auto [value, text] : numbers) EXPECT_EQ(FormatFloatGeneral(value, 3), text) << value;
}

TEST(FileListTexts, MaskPatterns) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitMask("*.gif;*.jpg;*.jpeg;*.bmp"), (V{"*.gif", "*.jpg", "*.jpeg", "*.bmp"}));
    EXPECT_EQ(SplitMask("*.htm;"), (V{"*.htm"}));
    EXPECT_EQ(SplitMask("*.htm"), (V{"*.htm"}));
    // Empty pieces are dropped in the middle as well as at the end, so no empty pattern reaches a
    // search.
    EXPECT_EQ(SplitMask("*.a;;*.b;"), (V{"*.a", "*.b"}));
    EXPECT_EQ(SplitMask(""), V{});
}

// One folder with an entry of every kind the searches tell apart.
TEST_F(Folder, SearchesFilterByAttributesAsThePlatformDoes) {
    Write("a.TXT");
    Write(".hidden");
    Write("ro.txt");
    ASSERT_EQ(chmod((root + "ro.txt").c_str(), 0444), 0);
    MakeDir("sub");
    MakeDir(".config");
    ASSERT_EQ(symlink("a.TXT", (root + "shortcut").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "pipe").c_str(), 0600), 0);

    struct Case {
        const char* pattern;
        std::uint32_t attributes;
        std::vector<std::string> names;
    };
    // Hidden, system and directory entries appear only when their bits are asked for, and .config
    // needs both of its bits. Plain and read-only files come whatever the bits, even with 0. The
    // dot entries come with faDirectory alone, though their names start with a dot. "*.*" also
    // takes shortcut, which has no dot. Names are compared in sequence, so the sorted order is
    // checked too.
    const Case cases[] = {
        {"*", faReadOnly | faArchive, {"a.TXT", "ro.txt", "shortcut"}},
        {"*", faReadOnly | faHidden, {".hidden", "a.TXT", "ro.txt", "shortcut"}},
        {"*", faSysFile, {"a.TXT", "pipe", "ro.txt", "shortcut"}},
        {"*", faDirectory, {".", "..", "a.TXT", "ro.txt", "shortcut", "sub"}},
        {"*", faDirectory | faHidden, {".", "..", ".config", ".hidden", "a.TXT", "ro.txt", "shortcut", "sub"}},
        {"*.txt", 0, {"a.TXT", "ro.txt"}},  // letters match without case
        {"*.*", 0, {"a.TXT", "ro.txt", "shortcut"}},
    };
    for (const Case& c : cases) {
        std::vector<TSearchRec> found;
        ASSERT_TRUE(FindFiles(root, c.pattern, c.attributes, found));
        std::vector<std::string> names;
        for (const TSearchRec& rec : found) names.push_back(rec.name);
        EXPECT_EQ(names, c.names) << c.pattern << " " << c.attributes;
    }

    TSearchRec rec;
    ASSERT_TRUE(ReadSearchRec(root + "ro.txt", rec));
    // The comparison is exact: a read-only file carries no further bit, although the searches also
    // accept faArchive.
    EXPECT_EQ(rec.attr, faReadOnly);
    ASSERT_TRUE(ReadSearchRec(root + "shortcut", rec));
    // A symbolic link is told by this flag alone; none of the attribute bits marks it.
    EXPECT_TRUE(rec.link);
    EXPECT_EQ(rec.attr, 0u);
    ASSERT_TRUE(ReadSearchRec(root + "pipe", rec));
    EXPECT_EQ(rec.attr, faSysFile);
    ASSERT_TRUE(ReadSearchRec(root + ".config", rec));
    EXPECT_EQ(rec.attr, faDirectory | faHidden);

    std::vector<TSearchRec> none;
    EXPECT_FALSE(FindFiles(root + "missing/", "*", 0, none));
}

TEST(FileListOrder, KindsFirstThenTheOrderValue) {
    // Leaving out the last argument makes an undated entry, which is not the same as one dated 0.
    auto key = [](const char* kind, const char* caption, std::int64_t size, std::optional<std::int64_t> modified = {}) {
        TFileListKey k;
        k.kind = kind;
        k.caption = caption;
        k.size = size;
        k.modified = modified;
        return k;
    };
    const std::vector<TFileListKey> entries = {
        key("file", "big.gif", 1572864, 300), key("link", "Alias", 10, 100),
        key("file", "small.TXT", 2048, 200),  key("dir", "zeta", 0),
        key("file", "Apple.txt", 5000),       key("dir", "Alpha", 0),
    };
    struct Case {
        int order;
        std::vector<std::string> captions;
    };
    // Folders come before files and files before links. Order 1 goes by size, and -1 is order 1
    // turned round: Alias, then 1572864, 5000 and 2048 bytes. The two folders both have size 0 and
    // compare equal, so they stay as entered, zeta before Alpha, in both directions.
    const Case cases[] = {
        {0, {"Alpha", "zeta", "Apple.txt", "big.gif", "small.TXT", "Alias"}},
        {1, {"zeta", "Alpha", "small.TXT", "Apple.txt", "big.gif", "Alias"}},  // folders keep their places
        {2, {"Alpha", "zeta", "big.gif", "Apple.txt", "small.TXT", "Alias"}},
        {3, {"zeta", "Alpha", "big.gif", "small.TXT", "Apple.txt", "Alias"}},   // newest first, undated last
        {-1, {"Alias", "big.gif", "Apple.txt", "small.TXT", "zeta", "Alpha"}},  // everything reversed
    };
    for (const Case& c : cases) {
        std::vector<TFileListKey> sorted = entries;
        // The sort must be stable, because the expected places of equal entries are their places
        // in the input.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const TFileListKey& a, const TFileListKey& b) {
            return CompareFileListEntries(a, b, c.order) < 0;
        });
        std::vector<std::string> captions;
        for (const TFileListKey& k : sorted) captions.push_back(k.caption);
        EXPECT_EQ(captions, c.captions) << c.order;
    }
}

TEST(FileListOrder, DrivesSortByTheirOwnColumns) {
    // Drives number their columns differently from files: 1 is the type and 2 the size. The values
    // are chosen so that neighbouring columns disagree: a is first by name and free space but last
    // by type and size.
    TFileListKey a, b;
    a.kind = b.kind = "drive";
    a.caption = "/";
    b.caption = "/data";
    a.typeName = "Network Drive";
    b.typeName = "Local Drive";
    a.size = 100;
    b.size = 50;
    a.freeBytes = 1;
    b.freeBytes = 2;
    EXPECT_LT(CompareFileListEntries(a, b, 0), 0);
    EXPECT_GT(CompareFileListEntries(a, b, 1), 0);  // type names
    EXPECT_GT(CompareFileListEntries(a, b, 2), 0);  // disk sizes
    EXPECT_LT(CompareFileListEntries(a, b, 4), 0);  // free space
}

TEST_F(Folder, NewFolderNamesSkipEveryTakenName) {
    MakeDir("New");
    MakeDir("New (1)");
    // The result is the full path, and counting starts at 1 only when the bare name is taken.
    EXPECT_EQ(FirstFreeFolderName(root, "New"), root + "New (2)");
    Write("Report");  // a file blocks the name as well
    EXPECT_EQ(FirstFreeFolderName(root, "Report"), root + "Report (1)");
    EXPECT_EQ(FirstFreeFolderName(root, "Fresh"), root + "Fresh");
}

TEST_F(Folder, RenamingRefusesBadAndTakenNames) {
    Write("a.txt", "mine");
    Write("b.txt", "theirs");
    MakeDir("folder");
    struct Case {
        const char* from;
        // A std::string, because a plain C string would end at the zero byte of the "nul" row and
        // hide it from the check.
        std::string to;
        bool ok;
    };
    // The refusals need a.txt in place, so the row that renames it away to c.txt comes after them.
    // Renaming to its own name is no clash.
    const Case cases[] = {
        {"a.txt", "b.txt", false},  // would replace b.txt
        {"a.txt", "folder", false},
        {"a.txt", "x/y", false},
        {"a.txt", "x\\y", false},
        {"a.txt", "..", false},
        {"a.txt", ".", false},
        {"a.txt", "", false},
        {"a.txt", std::string("nul\0l", 5), false},
        {"missing", "c.txt", false},
        {"a.txt", "a.txt", true},
        {"a.txt", "c.txt", true},
        {"folder", "renamed", true},
    };
    for (const Case& c : cases) {
        // The path is an output of success only; a refused rename must leave the caller's value as
        // it was.
        std::string newPath = "untouched";
        EXPECT_EQ(RenameEntry(root + c.from, c.to, newPath), c.ok) << c.from << " -> " << c.to;
        if (c.ok)
            EXPECT_EQ(newPath, root + c.to);
        else
            EXPECT_EQ(newPath, "untouched");
    }
    EXPECT_EQ(Read("c.txt"), "mine");
    EXPECT_EQ(Read("b.txt"), "theirs");
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_TRUE(Exists("renamed"));
}

TEST_F(Folder, WritableProbeLeavesNothingBehindAndNeverTouchesUserFiles) {
    // A file of the user's under the name a fixed probe would use.
    Write("_tmp.test.txt", "keep me");
    EXPECT_TRUE(ProbeWritableFolder(root));
    EXPECT_EQ(Read("_tmp.test.txt"), "keep me");
    // Hidden entries are counted too, so a leftover with a leading dot would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);

    // Folders made for the check go again, whether it passes or not.
    std::string reason = "old";
    EXPECT_TRUE(ProbeWritableFolder(root + "made/on/demand", &reason));
    EXPECT_EQ(reason, "");
    EXPECT_FALSE(Exists("made"));
    MakeDir("locked");
    ASSERT_EQ(chmod((root + "locked").c_str(), 0555), 0);
    if (access((root + "locked").c_str(), W_OK) != 0) {  // root may write anywhere
        EXPECT_FALSE(ProbeWritableFolder(root + "locked/x/y", &reason));
        // The message names the first folder that could not be made, not the whole path asked for.
        EXPECT_EQ(reason, "Permission denied making the folder " + root + "locked/x");
        EXPECT_FALSE(ProbeWritableFolder(root + "locked", &reason));
        // Only the beginning is compared, since the rest of the message is not fixed here.
        EXPECT_EQ(reason.rfind("Permission denied writing in the folder " + root + "locked/", 0), 0u) << reason;
    }
    chmod((root + "locked").c_str(), 0755);

    Write("plain");
    EXPECT_FALSE(ProbeWritableFolder(root + "plain/below", &reason));  // a file where a folder should be
    EXPECT_EQ(reason, "Not a directory making the folder " + root + "plain/below");
    EXPECT_FALSE(ProbeWritableFolder(""));
    // The three are _tmp.test.txt, locked and plain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3);

    // A write that fails after the folders were made (as on a full disk)
    // leaves none of them, and says so.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = before;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool probed = ProbeWritableFolder(root + "x1/x2", &reason);
    // Limit and handler are put back before any check runs, because the test program's own output
    // to a file would fail under a limit of 0.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(probed);
    EXPECT_EQ(reason.rfind("File too large writing " + root + "x1/x2/_tmp.test.", 0), 0u) << reason;
    EXPECT_FALSE(Exists("x1"));
}

}  // namespace
