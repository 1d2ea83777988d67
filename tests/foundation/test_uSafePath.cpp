#include <gtest/gtest.h>

#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/uSafePath.h"

namespace tavora {
namespace {

TEST(SafeRelativeName, Table) {
    struct Row {
        const char* name;
        bool safe;
        const char* normalized;
    };
    const Row rows[] = {
        {"a.htm", true, "a.htm"},
        {"images\\x.gif", true, "images/x.gif"},
        {"a/b/c.gif", true, "a/b/c.gif"},
        {"caf\xC3\xA9.htm", true, "caf\xC3\xA9.htm"},
        {"..a", true, "..a"},
        {"", false, ""},
        {"/etc/passwd", false, ""},
        {"\\x.htm", false, ""},
        {"C:\\x.htm", false, ""},
        {"c:x.htm", false, ""},
        {"..", false, ""},
        {"../../x.htm", false, ""},
        {"a/../b", false, ""},
        {"a/./b", false, ""},
        {"a//b", false, ""},
        {"a/", false, ""},
        {"a\rb", false, ""},
        {"a\x7f", false, ""},
    };
    for (const Row& row : rows) {
        std::string normalized = "untouched";
        EXPECT_EQ(SafeRelativeName(row.name, &normalized), row.safe) << row.name;
        EXPECT_EQ(normalized, row.safe ? std::string(row.normalized) : "untouched") << row.name;
    }
    EXPECT_TRUE(SafeRelativeName(std::string(255, 'x')));
    EXPECT_FALSE(SafeRelativeName(std::string(256, 'x')));
    EXPECT_FALSE(SafeRelativeName("a/" + std::string(256, 'x')));
}

// What a name from a document becomes before it names a file, wherever it
// is saved.
TEST(SafeFileName, Table) {
    const struct {
        std::string name;
        std::string file;
    } rows[] = {
        {"logo.gif", "logo.gif"},
        {"a\nb\x01"
         "c.txt",
         "abc.txt"},
        {"\t\r\x7f"
         "x.pdf",
         "x.pdf"},
        {"pics\\logo.gif", "logo.gif"},
        {"/etc/passwd", "passwd"},
        {"C:evil.exe", "evil.exe"},
        {"../..", "file"},
        {"sub/.", "file"},
        {"\n\x02", "file"},
        {"", "file"},
        {"caf\xE9 2.txt", "caf\xE9 2.txt"},
        {std::string(300, 'x') + ".txt", std::string(196, 'x') + ".txt"},
        {std::string(300, 'x') + "." + std::string(20, 'e'), std::string(200, 'x')},
    };
    for (const auto& row : rows) EXPECT_EQ(SafeFileName(row.name), row.file) << row.name;
}

TEST(SafeJoin, StaysBelowTheRootAndFollowsNoLink) {
    QTemporaryDir root, outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    const std::string r = root.path().toStdString();
    EXPECT_EQ(SafeJoin(r, "a\\b.gif"), r + "/a/b.gif");
    EXPECT_FALSE(std::filesystem::exists(r + "/a"));
    EXPECT_EQ(SafeJoin(r + "/", "a/b.gif", true), r + "/a/b.gif");
    EXPECT_TRUE(std::filesystem::is_directory(r + "/a"));
    EXPECT_EQ(SafeJoin(r, "../x"), "");
    EXPECT_EQ(SafeJoin("", "x"), "");
    // A folder or the file itself that is a symbolic link is never gone through.
    ASSERT_EQ(::symlink(outside.path().toStdString().c_str(), (r + "/link").c_str()), 0);
    EXPECT_EQ(SafeJoin(r, "link/x.htm", true), "");
    EXPECT_EQ(SafeJoin(r, "link"), "");
    // Nor is a file taken for a folder.
    ASSERT_TRUE(std::filesystem::create_directories(r + "/d"));
    {
        std::FILE* f = std::fopen((r + "/file").c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    EXPECT_EQ(SafeJoin(r, "file/x.htm", true), "");

    // A caller that knows no link is at the last name is asked about it
    // alone: the folders on the way are still looked at, and a name it does
    // not know still is.
    std::vector<std::string> asked;
    const auto known = [&](const std::string& path) {
        asked.push_back(path);
        return path.find("new") != std::string::npos;
    };
    EXPECT_EQ(SafeJoin(r, "link/new.htm", true, known), "");
    EXPECT_EQ(SafeJoin(r, "link", true, known), "");
    EXPECT_EQ(SafeJoin(r, "d/new.htm", true, known), r + "/d/new.htm");
    EXPECT_EQ(asked, (std::vector<std::string>{r + "/link", r + "/d/new.htm"}));
}

}  // namespace
}  // namespace tavora
