/*
 * Checks the private temporary folder that a TOKWset provides: its mode and owner, the names
 * handed out in it, which files count as its own, and what goes when. Clear empties the folder but
 * keeps it, while destroying the set removes it with its contents. The tests work on real folders
 * and inspect entries with lstat, so a symbolic link is judged as a link and not by what it leads
 * to.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "PictureTestKit.h"

namespace tavora {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

// The fixture's set can be destroyed early with set.reset(), which lets a test look at the disk
// afterwards.
class TempFolderTest : public testkit::HypertextTest {};

bool IsRealPrivateFolder(const std::string& path) {
    struct stat st {};
    // A link to a folder fails S_ISDIR here because lstat does not follow it. The mode must be
    // exactly 0700, so extra rights for group or others fail too.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 &&
           st.st_uid == ::geteuid();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // A dangling link counts as existing, which a plain stat would deny.
    return ::lstat(path.c_str(), &st) == 0;
}

TEST_F(TempFolderTest, EachHypertextGetsAPrivateFolderOfItsOwnRemovedWithIt) {
    const std::string folder = set->GetTempFolder();
    ASSERT_FALSE(folder.empty());
    // rfind with position 0 tests for a prefix: the folder must lie under the temp root.
    EXPECT_EQ(folder.rfind(Root(), 0), 0u);
    EXPECT_TRUE(IsRealPrivateFolder(folder));
    EXPECT_EQ(set->GetTempFolder(), folder);  // kept

    std::string other;
    {
        // Lives at the same time as the fixture's set, so the two folders must differ. It dies at
        // the end of the block with a file and a filled subfolder still inside, and all of that
        // has to go.
        TOKWset second(&env);
        other = second.GetTempFolder();
        EXPECT_NE(other, folder);
        EXPECT_TRUE(IsRealPrivateFolder(other));
        WriteFile(other + "/a.gif", "x");
        ASSERT_EQ(::mkdir((other + "/tmpa").c_str(), 0700), 0);
        WriteFile(other + "/tmpa/tab1.tmp", "x");
    }
    EXPECT_FALSE(Exists(other));
    set.reset();
    EXPECT_FALSE(Exists(folder));
}

TEST_F(TempFolderTest, PlantedLinksInTheTempRootAndFolderAreNotFollowed) {
    // A victim folder outside, and links to it where the folder would be
    // named by process and instance alone.
    const std::string victim = Outside("victim");
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    WriteFile(victim + "/keep.gif", "precious");
    // Two groups of eight digits, an underscore and the zero byte need 18 characters. The address
    // is cut to its low 32 bits to fit %08x.
    char name[32];
    std::snprintf(name, sizeof name, "%08x_%08x", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(set.get()) & 0xFFFFFFFFu));
    ASSERT_EQ(::symlink(victim.c_str(), Root(name).c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), Root(std::string(name) + "_").c_str()), 0);

    const std::string folder = set->GetTempFolder();
    ASSERT_TRUE(IsRealPrivateFolder(folder));

    // Links inside our folder: a name taken by a link is not handed out, and
    // clearing or removing the folder removes the link, not what it leads to.
    ASSERT_EQ(::symlink((victim + "/keep.gif").c_str(), (folder + "/keep.gif").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/tmpa").c_str()), 0);
    // Asked after the link is in place: an entry of that name counts as taken even though it is a
    // link.
    const std::string fresh = set->UniqueTempFileName("keep.gif");
    EXPECT_NE(fresh, folder + "/keep.gif");
    EXPECT_FALSE(set->IsOwnTempFile(folder + "/keep.gif"));

    set->Clear();
    EXPECT_FALSE(Exists(folder + "/keep.gif"));
    EXPECT_EQ(ReadFile(victim + "/keep.gif"), "precious");
    set.reset();
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(ReadFile(victim + "/keep.gif"), "precious");
    EXPECT_TRUE(Exists(Root(name)));  // what was planted is not ours to remove
}

// What follows the last slash, backslash or colon is kept and control characters are dropped; an
// empty name, one dot or two dots become "file".
TEST_F(TempFolderTest, NamesFromDocumentsBecomeOneSafeNameInsideTheFolder) {
    const std::string folder = set->GetTempFolder();
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"picture.gif", "picture.gif"},
        {"C:\\Documents\\site\\logo.GIF", "logo.GIF"},
        {"../../../etc/passwd", "passwd"},
        {"sub/dir\\..\\x.jpg", "x.jpg"},
        {"D:evil.png", "evil.png"},
        {"..", "file"},
        {".", "file"},
        {"", "file"},
        {"a\nb\x01.gif", "ab.gif"},
    };
    // Asking for a name does not reserve it. No file is made between the calls, so "file" can come
    // back three times and both methods agree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(set->UniqueTempFileName(c.given), folder + "/" + c.expected);
        EXPECT_EQ(set->TempFilePath(c.given), folder + "/" + c.expected);
    }
    const std::string longName = std::string(500, 'n') + ".gif";
    const std::string cut = set->UniqueTempFileName(longName);
    // The 504 characters are cut to at most 200, not counting the folder and its slash, and the
    // extension survives the cut.
    EXPECT_LE(cut.size() - folder.size() - 1, 200u);
    EXPECT_TRUE(cut.ends_with(".gif"));
}

TEST_F(TempFolderTest, ATakenNameGivesRePlusSixHexDigitsAndTheExtension) {
    const std::string folder = set->GetTempFolder();
    WriteFile(folder + "/photo.jpg", "x");
    const std::string other = set->UniqueTempFileName("photo.jpg");
    ASSERT_EQ(other.rfind(folder + "/", 0), 0u);
    EXPECT_TRUE(std::regex_match(other.substr(folder.size() + 1), std::regex("re[0-9a-f]{6}\\.jpg"))) << other;
}

TEST_F(TempFolderTest, ClearEmptiesTheFolderButKeepsItAndItsSubfolders) {
    const std::string folder = set->GetTempFolder();
    WriteFile(folder + "/a.gif", "x");
    ASSERT_EQ(::mkdir((folder + "/tmpa").c_str(), 0700), 0);
    EXPECT_TRUE(set->IsOwnTempFile(folder + "/a.gif"));
    EXPECT_TRUE(TOKWset::IsProgramTempFile(folder + "/a.gif"));
    // Plain files go, but the subfolder stays for later use.
    set->Clear();
    EXPECT_TRUE(IsRealPrivateFolder(folder));
    EXPECT_FALSE(Exists(folder + "/a.gif"));
    EXPECT_TRUE(Exists(folder + "/tmpa"));
}

TEST_F(TempFolderTest, OnlyRegularFilesDirectlyInsideCountAsOwn) {
    const std::string folder = set->GetTempFolder();
    WriteFile(folder + "/a.gif", "x");
    WriteFile(Outside("b.gif"), "x");
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    WriteFile(folder + "/sub/c.gif", "x");
    // The fourth path reaches the existing a.gif by a detour through "..", and is refused all the
    // same; the last three name nothing, a relative path and an empty one.
    for (const std::string& path : {Outside("b.gif"), folder + "/sub/c.gif", folder + "/sub",
                                    folder + "/../" + folder.substr(folder.rfind('/') + 1) + "/a.gif",
                                    folder + "/missing.gif", std::string("a.gif"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(set->IsOwnTempFile(path));
        EXPECT_FALSE(TOKWset::IsProgramTempFile(path));
        EXPECT_FALSE(TOKWset::RemoveProgramTempFile(path));
    }
    EXPECT_TRUE(Exists(Outside("b.gif")));
    EXPECT_TRUE(Exists(folder + "/sub/c.gif"));
    TOKWset second(&env);
    EXPECT_FALSE(second.IsOwnTempFile(folder + "/a.gif"));
    // IsOwnTempFile asks about one set's folder, IsProgramTempFile about those of the program's
    // other sets too, so the second set's answer above differs.
    EXPECT_TRUE(TOKWset::IsProgramTempFile(folder + "/a.gif"));
    EXPECT_TRUE(TOKWset::RemoveProgramTempFile(folder + "/a.gif"));
    EXPECT_FALSE(Exists(folder + "/a.gif"));
}

TEST_F(TempFolderTest, AnUnusableTempRootGivesNoFolderAndNoNames) {
    WriteFile(Root("plain"), "not a folder");
    // The root now leads through a regular file, so no folder can be made beneath it, and both
    // calls answer with an empty string.
    env.tempRoot = Root("plain") + "/";
    TOKWset broken(&env);
    EXPECT_EQ(broken.GetTempFolder(), "");
    EXPECT_EQ(broken.UniqueTempFileName("a.gif"), "");
}

}  // namespace
}  // namespace tavora
