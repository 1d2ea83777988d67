/*
 * Checks how data files are looked up in a per-user folder and an installed folder, and where
 * writes are directed. The fixture builds both folders inside a temporary directory and points the
 * lookup at them through XDG_DATA_HOME and SetInstalledDataFolder. Both settings outlive a test,
 * so TearDown resets them. The tests create files with Touch and compare the returned names with
 * paths built from the same root.
 */
#include "foundation/uDataFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/TextConvert.h"

using namespace tavora;

namespace {

// QFile::open does not create missing folders, so the parent path is made first. The ASSERT leaves
// this helper alone: the test is marked failed, but its body goes on.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

struct DataFoldersTest : ::testing::Test {
    QTemporaryDir root;
    // Read while the fixture is constructed, before SetUp overwrites the variable. The flag is
    // needed because qgetenv gives an empty array both for an unset and for an empty variable.
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    QString user, installed;
    void SetUp() override {
        user = root.path() + "/home";
        installed = root.path() + "/share/tavora";
        qputenv("XDG_DATA_HOME", QFile::encodeName(user));
        SetInstalledDataFolder(QFile::encodeName(installed).toStdString());
    }
    void TearDown() override {
        // Runs before root is destroyed with the fixture, so the setting does not go on naming a
        // deleted directory.
        SetInstalledDataFolder("");
        if (had)
            qputenv("XDG_DATA_HOME", saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }
};

}  // namespace

TEST_F(DataFoldersTest, UserCopyWinsThenInstalledThenCaseInsensitive) {
    Touch(installed + "/Utils/search.htm");
    Touch(installed + "/HtmlTemplates/cart.js");
    Touch(user + "/tavora/HtmlTemplates/cart.js");
    EXPECT_EQ(FindDataFile("HtmlTemplates/cart.js"), ToFileName(user + "/tavora/HtmlTemplates/cart.js"));
    EXPECT_EQ(FindDataFile("Utils/search.htm"), ToFileName(installed + "/Utils/search.htm"));
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(FindDataFile("utils/SEARCH.htm"), ToFileName(installed + "/Utils/search.htm"));
    EXPECT_EQ(FindDataFile("Utils/missing.htm"), "");
    const std::vector<std::string> folders = DataFolders("Utils");
    // Nothing created Utils in the user's folder, yet it is listed: DataFolders names the places
    // to search without checking that they exist.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], ToFileName(user + "/tavora/Utils/"));
    EXPECT_EQ(folders[1], ToFileName(installed + "/Utils/"));
}

// Names outside ASCII are the file system's bytes, both ways.
TEST_F(DataFoldersTest, NamesOutsideAsciiAreTheFileSystemsBytes) {
    Touch(installed + QString::fromUtf8("/Utils/\u00E9t\u00E9.htm"));
    EXPECT_EQ(FindDataFile("Utils/\xC3\xA9t\xC3\xA9.htm"), ToFileName(installed) + "/Utils/\xC3\xA9t\xC3\xA9.htm");
    EXPECT_EQ(UserDataPath("Mod\xC3\xA8les/a.okw"), ToFileName(user) + "/tavora/Mod\xC3\xA8les/a.okw");
}

TEST_F(DataFoldersTest, NamesThatLeaveTheFolderAreRefused) {
    Touch(root.path() + "/secret");
    // The form of the name decides, not where it ends up: a/./b would stay inside the folder and
    // is refused as well.
    for (const char* name : {"", "/etc/passwd", "../secret", "Utils/../../secret", "a/./b", "a\x01"}) {
        EXPECT_EQ(FindDataFile(name), "") << name;
        EXPECT_EQ(UserDataPath(name), "") << name;
    }
}

TEST_F(DataFoldersTest, WritesGoToTheUsersFolder) {
    const std::string path = UserDataPath("Custom/default.cus");
    EXPECT_EQ(path, ToFileName(user + "/tavora/Custom/default.cus"));
    // Asking for the path already creates its parent folder, so a caller can open the file for
    // writing at once.
    EXPECT_TRUE(QDir(user + "/tavora/Custom").exists());
}

// Run from the build tree, data written at build time is found after the
// checkout's; an installed (or test) folder never brings it in.
TEST_F(DataFoldersTest, BuildTreeDataComesAfterTheCheckoutsOnly) {
    EXPECT_EQ(DataFolders().size(), 2u);  // an installed folder is set
    SetInstalledDataFolder("");
    const std::string build = BuildDataFolder();
    if (build.empty()) GTEST_SKIP() << "nothing written at build time";
    const std::vector<std::string> folders = DataFolders("es_okw");
    // The size test comes first because size() is unsigned and subtracting 6 from a shorter length
    // would wrap round.
    const bool fromCheckout = InstalledDataFolder().size() > 5 &&
                              InstalledDataFolder().compare(InstalledDataFolder().size() - 6, 6, "/data/") == 0;
    if (!fromCheckout) GTEST_SKIP() << "an installed data folder is present";
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[2], build + "es_okw/");
    EXPECT_EQ(FindDataFile("es_okw/demo1.okw"), build + "es_okw/demo1.okw");
}

// The examples and template folders are recognised in the user's and the
// installed folder alike, whatever the case of the name, but not below them.
TEST_F(DataFoldersTest, FilesInADataSubfolder) {
    // Paths are judged after .. is resolved: Templates/a/b/../../mine.okw counts as
    // Templates/mine.okw and is inside, while es_okw/../Templates/mine.okw is outside es_okw. None
    // of these files is created, so the answer does not depend on their existence.
    const struct {
        QString file;
        const char* sub;
        bool inside;
    } cases[] = {
        {installed + "/es_okw/index.okw", "es_okw", true},
        {installed + "/ES_OKW/index.okw", "es_okw", true},
        {user + "/tavora/Templates/mine.okw", "Templates", true},
        {user + "/tavora/templates/mine.okw", "Templates", true},
        {installed + "/Templates/sub/mine.okw", "Templates", false},
        {installed + "/Templates/a/b/c/mine.okw", "Templates", false},
        {installed + "/Templates/a/b/../../mine.okw", "Templates", true},
        {installed + "/es_okw/../Templates/mine.okw", "es_okw", false},
        {root.path() + "/elsewhere/es_okw/index.okw", "es_okw", false},
        {installed + "/mine.okw", "Templates", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInDataSubfolder(ToFileName(c.file), c.sub), c.inside) << ToFileName(c.file);
    EXPECT_FALSE(IsInDataSubfolder("", "es_okw"));
}
