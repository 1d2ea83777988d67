/*
 * Checks a store of keys and values kept in one settings file by driving it against real folders
 * on disk. The fixture gives each of its tests an empty folder, and stores opened through it add
 * their messages to one shared list, so a test can count reports across several stores. Most
 * checks write through one store and read through a newly opened one, which proves that the data
 * reached the file and not just memory. Other tests put raw bytes in the file's place, or fork, to
 * reach states the store's own calls would not produce. The last test needs no folder and works on
 * environment variables alone.
 */
#include "platform/RegistryStore.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tavora {
namespace {

namespace fs = std::filesystem;
using Lookup = RegistryStore::Lookup;

// Binary mode keeps CR and LF as they are, which the byte-for-byte comparisons rely on. A file
// that cannot be opened reads as an empty string, so a missing file and an empty one look the same
// here.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, past the store and its checks. The stream closes on return, so a store
// opened afterwards sees all the bytes.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The report hook captures this fixture, so a store from Open must not be used after the test
// object is gone.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so the template has to be a mutable
        // string, and dir_ is taken from it only after the call.
        std::string tmpl = (fs::temp_directory_path() / "tavora-reg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A store on the test folder that records what it reports.
    std::unique_ptr<RegistryStore> Open(const fs::path& folder = {}) {
        // An empty folder argument stands for the test folder. The hook is set once the store
        // exists, so only what is reported from then on is recorded.
        auto s = std::make_unique<RegistryStore>((folder.empty() ? dir_ : folder).string());
        s->SetReportHook([this](const std::string& m) { reports_.push_back(m); });
        return s;
    }

    // Folds a missing key and a missing value into nullopt, while a stored empty value comes back
    // as "". Tests that must tell the two misses apart call ReadValue themselves.
    std::optional<std::string> Value(RegistryStore& s, const std::string& key, const std::string& name) {
        std::string v;
        if (s.ReadValue(key, name, &v) != Lookup::Found) return std::nullopt;
        return v;
    }

    std::vector<fs::path> AsideFiles() {
        std::vector<fs::path> found;
        // rfind with position 0 can match only at the start of the name, so this is a prefix test:
        // "registry.txt" itself is not counted.
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("registry.txt.damaged-", 0) == 0) found.push_back(e.path());
        return found;
    }

    fs::path dir_;
    std::vector<std::string> reports_;
};

TEST_F(RegistryStoreTest, KeyAndValueNamesCompareWithoutCaseAndKeepFirstSpelling) {
    auto s = Open();
    ASSERT_TRUE(s->WriteValue("\\SOFTWARE\\KQ\\TavoraE\\ftpnet\\", "numSelectedConf", "3"));

    struct Case {
        const char* key;
        const char* name;
    };
    const Case spellings[] = {
        {"\\SOFTWARE\\KQ\\TavoraE\\ftpnet\\", "numSelectedConf"},
        {"\\software\\kq\\tavorae\\FTPNET", "NumSelectedConf"},
        {"SOFTWARE\\KQ\\TavoraE\\ftpnet", "NUMSELECTEDCONF"},            // no leading "\"
        {"\\\\SOFTWARE\\\\KQ\\TavoraE\\ftpnet\\\\", "numselectedconf"},  // empty segments
    };
    for (const auto& c : spellings) EXPECT_EQ(Value(*s, c.key, c.name), "3") << c.key << " / " << c.name;

    // A later writer with other case changes the value, not the stored names.
    ASSERT_TRUE(s->WriteValue("\\Software\\kq\\TAVORAE\\FtpNet", "NumSelectedConf", "4"));
    // A single name in the list also shows that the second spelling did not add an entry beside
    // the first.
    EXPECT_EQ(s->ValueNames("\\SOFTWARE\\KQ\\TavoraE\\ftpnet"), std::vector<std::string>{"numSelectedConf"});
    EXPECT_EQ(s->SubKeyNames("\\SOFTWARE\\KQ"), std::vector<std::string>{"TavoraE"});
    EXPECT_EQ(Value(*Open(), "\\SOFTWARE\\KQ\\TavoraE\\ftpnet", "numselectedconf"), "4");

    // Only ASCII letters fold: code-page letters are distinct names.
    ASSERT_TRUE(s->WriteValue("\\k", "\xC9t\xE9", "upper"));
    // 0xC9 and 0xE9 differ by 0x20, just as "A" and "a" do, so a fold that merely flipped that bit
    // would wrongly match them. The key exists, hence NoValue and not NoKey.
    EXPECT_EQ(s->ReadValue("\\k", "\xE9t\xE9", nullptr), Lookup::NoValue);
}

TEST_F(RegistryStoreTest, ReadTellsMissingKeyFromMissingValue) {
    auto s = Open();
    // The null output pointer asks for the lookup result alone. These reads have to come before
    // the first write, or the check that no file appeared would mean nothing.
    EXPECT_EQ(s->ReadValue("\\a\\b", "x", nullptr), Lookup::NoKey);
    EXPECT_FALSE(s->KeyExists("\\a\\b"));
    EXPECT_FALSE(fs::exists(dir_ / RegistryStore::FileName)) << "reading must not create the file";

    ASSERT_TRUE(s->OpenKey("\\a\\b", /*create=*/true));
    // Only "\a\b" was opened, so its parent must have come into being with it.
    EXPECT_TRUE(s->KeyExists("\\a"));
    EXPECT_EQ(s->ReadValue("\\a\\b", "x", nullptr), Lookup::NoValue);

    // A key made by opening has no values but survives in the file.
    auto again = Open();
    EXPECT_TRUE(again->KeyExists("\\A\\B"));
    EXPECT_EQ(again->ReadValue("\\a\\b", "x", nullptr), Lookup::NoValue);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryStoreTest, AnyBytesInNamesAndValuesSurviveReopening) {
    struct Case {
        std::string key, name, value;
    };
    // Each entry holds something that could be taken for the file's own syntax: line breaks, "=",
    // brackets, "#end", "%" escapes, backslashes. The strings with a NUL are given their length,
    // 6, because building them from the bare literal would stop at the NUL.
    const std::vector<Case> cases = {
        {"\\plain", "name", "value"},
        {"\\plain", "", "default value has an empty name"},
        {"\\plain", "empty", ""},
        {"\\lines", "crlf", "one\r\ntwo\rthree\nfour\n"},
        {"\\lines", "a=b", "x=y==z"},
        {"\\lines", "[section]", "[not a key]"},
        {"\\lines", "#end", "#end"},
        {"\\lines", "100%", "%41 is not A"},
        {"\\lines", "back\\slash?", "c:\\dir\\file.htm\\"},
        {"\\bytes", std::string("nul\0in", 6), std::string("\0\x01\x7F\x80\xFF\xE9", 6)},
        {"\\odd=key\\[x]\\%20", "v", "in a key with odd bytes"},
        {"\\", "rootValue", "on the root key"},
    };
    {
        // The inner scope destroys the writing store before the next one opens, so the values
        // below can come only from the file.
        auto s = Open();
        for (const auto& c : cases) ASSERT_TRUE(s->WriteValue(c.key, c.name, c.value)) << c.name;
    }
    auto s = Open();
    for (const auto& c : cases) EXPECT_EQ(Value(*s, c.key, c.name), c.value) << c.key << " / " << c.name;
    // Brackets in a key name must not end or start a section: "\odd=key\[x]\%20" is three levels,
    // and the middle one is listed with its brackets intact.
    EXPECT_EQ(s->SubKeyNames("\\odd=key"), std::vector<std::string>{"[x]"});
    EXPECT_EQ(s->ValueNames("\\bytes").size(), 1u);
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(AsideFiles().empty());
}

TEST_F(RegistryStoreTest, ListsAndDeletesKeysWithEverythingBelow) {
    auto s = Open();
    ASSERT_TRUE(s->CreateKey("\\top\\beta\\deep"));
    // "Beta" must land in the "beta" made just before, so the listing below shows one key under
    // its first spelling.
    ASSERT_TRUE(s->WriteValue("\\top\\Beta\\deep\\deeper", "v", "1"));
    ASSERT_TRUE(s->WriteValue("\\top\\alpha", "v", "2"));
    ASSERT_TRUE(s->WriteValue("\\top\\Gamma", "v", "3"));
    // The order ignores case and does not follow creation, which was beta, alpha, Gamma. Plain
    // byte order would put "Gamma" first, since "G" is 0x47 and "a" is 0x61.
    EXPECT_EQ(s->SubKeyNames("\\top"), (std::vector<std::string>{"alpha", "beta", "Gamma"}));
    EXPECT_TRUE(s->SubKeyNames("\\missing").empty());

    EXPECT_TRUE(s->DeleteKey("\\TOP\\BETA\\"));
    EXPECT_FALSE(s->KeyExists("\\top\\beta\\deep\\deeper"));
    EXPECT_EQ(s->SubKeyNames("\\top"), (std::vector<std::string>{"alpha", "Gamma"}));
    // Deleting a key that is already gone reports false, so true means that something was removed.
    EXPECT_FALSE(s->DeleteKey("\\top\\beta"));
    EXPECT_FALSE(s->DeleteKey("\\"));  // the root stays
    EXPECT_FALSE(s->DeleteKey(""));

    auto again = Open();
    EXPECT_FALSE(again->KeyExists("\\top\\beta"));
    EXPECT_EQ(Value(*again, "\\top\\gamma", "v"), "3");
}

TEST_F(RegistryStoreTest, TwoStoresOnOneFolderKeepEachOthersWritesAndSeeFreshValues) {
    auto a = Open();
    auto b = Open();
    ASSERT_TRUE(a->WriteValue("\\one", "v", "from a"));
    ASSERT_TRUE(b->WriteValue("\\two", "v", "from b"));  // b never read before writing
    // Store a last wrote before b did. Were it to save only what it remembers, "\two" would vanish
    // from the file.
    ASSERT_TRUE(a->WriteValue("\\three", "v", "from a again"));

    auto c = Open();
    EXPECT_EQ(Value(*c, "\\one", "v"), "from a");
    EXPECT_EQ(Value(*c, "\\two", "v"), "from b");
    EXPECT_EQ(Value(*c, "\\three", "v"), "from a again");

    // Same length, written right after: a cache keyed on size or a coarse
    // time would keep serving the old value.
    for (const char* v : {"1", "2", "3", "4"}) {
        // Store b reads between the writes, so on each pass it already holds the previous value
        // and has to notice the change.
        ASSERT_TRUE(a->WriteValue("\\one", "n", v));
        EXPECT_EQ(Value(*b, "\\one", "n"), v);
    }
    ASSERT_TRUE(b->DeleteKey("\\two"));
    EXPECT_FALSE(a->KeyExists("\\two"));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceKeepAllValues) {
    constexpr int kWrites = 40;
    std::vector<pid_t> children;
    for (const char* who : {"first", "second"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child builds its own store after the fork, so the two share nothing but the
            // folder. No report hook is set here, as the child's copy of the list would never
            // reach the parent.
            RegistryStore s(dir_.string());
            bool ok = true;
            // The write stands before "&& ok", so it still runs after an earlier failure. With the
            // operands swapped, the first failure would skip the rest. The child leaves through
            // _exit so that it does not run the fixture's TearDown and delete the folder under its
            // sibling.
            for (int i = 0; i < kWrites; ++i)
                ok = s.WriteValue(std::string("\\proc\\") + who, "v" + std::to_string(i), std::to_string(i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto s = Open();
    // Each child wrote v0 to v39 under its own key. A save that overwrote the other process's
    // changes would show up as fewer than 40 names.
    for (const char* who : {"first", "second"})
        EXPECT_EQ(s->ValueNames(std::string("\\proc\\") + who).size(), size_t(kWrites)) << who;
}

TEST_F(RegistryStoreTest, DamagedFileIsKeptAsideReportedOnceAndWhatStillReadsIsKept) {
    const std::string good = "#tavora-registry 1\n[\\k]\nv=1\n#end\n";
    struct Case {
        const char* what;
        std::string bytes;
        Lookup v;  // what reading \k v gives afterwards
    };
    // The expected result shows how much is salvaged. A bad value line is dropped but its key
    // stays, giving NoValue; a value with no valid key above it is lost, giving NoKey. A file
    // without a complete "#end" line counts as damaged even when every value in it reads.
    const std::vector<Case> damaged = {
        {"not ours", "some=thing\n", Lookup::NoKey},
        {"empty", "", Lookup::NoKey},
        {"cut short", "#tavora-registry 1\n[\\k]\nv=1\n", Lookup::Found},
        {"cut in a line", "#tavora-registry 1\n[\\k]\nv=1\nw=12", Lookup::Found},
        {"no final line break", "#tavora-registry 1\n[\\k]\nv=1\n#end", Lookup::Found},
        {"bad escape", "#tavora-registry 1\n[\\k]\nv=%G1\n#end\n", Lookup::NoValue},
        {"value before any key", "#tavora-registry 1\nv=1\n#end\n", Lookup::NoKey},
        {"line that is neither", "#tavora-registry 1\n[\\k]\nnonsense\nv=1\n#end\n", Lookup::Found},
        {"raw control byte", "#tavora-registry 1\n[\\k]\nv=a\tb\n#end\n", Lookup::NoValue},
        {"empty key name", "#tavora-registry 1\n[\\k\\\\j]\nv=1\n#end\n", Lookup::NoKey},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        // All cases share one folder, so leftovers must go. The backup matters most: the write
        // that ends each case can leave one, and the next damaged file could then be filled in
        // from it.
        for (const auto& p : AsideFiles()) fs::remove(p);
        fs::remove(dir_ / RegistryStore::FileName);
        fs::remove(dir_ / RegistryStore::BackupName);
        reports_.clear();
        WriteFile(dir_ / RegistryStore::FileName, c.bytes);

        auto s = Open();
        EXPECT_EQ(s->ReadValue("\\k", "v", nullptr), c.v);
        if (c.v == Lookup::Found) {
            EXPECT_EQ(Value(*s, "\\k", "v"), "1");
        }
        // Only the "cut in a line" case has a w. Its "12" might be the start of a longer value, so
        // it must not be taken as whole.
        EXPECT_EQ(s->ReadValue("\\k", "w", nullptr) == Lookup::Found, false) << "a line cut short is not read";
        ASSERT_EQ(reports_.size(), 1u);
        auto aside = AsideFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), c.bytes) << "the damaged file is kept as it was";
        // The message has to give the full path of the kept file, so that the user can find it.
        EXPECT_NE(reports_[0].find(aside[0].string()), std::string::npos) << reports_[0];

        // Further use neither reports again nor touches the kept file.
        ASSERT_TRUE(s->WriteValue("\\k", "v", "new"));
        EXPECT_EQ(Value(*Open(), "\\k", "v"), "new");
        // The count covers both stores, the one that met the damage and the one just opened on the
        // rewritten file.
        EXPECT_EQ(reports_.size(), 1u);
        EXPECT_EQ(AsideFiles().size(), 1u);
    }
    // The good form of the same content reads without complaint.
    reports_.clear();
    WriteFile(dir_ / RegistryStore::FileName, good);
    EXPECT_EQ(Value(*Open(), "\\K", "V"), "1");
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryStoreTest, EachWriteKeepsTheLastGoodFileAndADamagedFileFallsBackOnIt) {
    auto s = Open();
    ASSERT_TRUE(s->WriteValue("\\RecentFile", "0", "/docs/a.okw"));
    ASSERT_TRUE(s->WriteValue("\\RecentFile", "1", "/docs/b.okw"));
    // Taken between the second and third writes, because the backup should hold the file as it
    // stood just before the latest write.
    const std::string beforeLast = ReadFile(dir_ / RegistryStore::FileName);
    ASSERT_TRUE(s->WriteValue("\\options", "undoDeep", "30"));
    EXPECT_EQ(ReadFile(dir_ / RegistryStore::BackupName), beforeLast);

    // Cut short after the recent files: they and the older options come back.
    std::string bytes = ReadFile(dir_ / RegistryStore::FileName);
    // This write moves the file with 30 into the backup and puts 40 in the main file, so the two
    // differ in a value the test can recognise.
    ASSERT_TRUE(s->WriteValue("\\options", "undoDeep", "40"));
    bytes = ReadFile(dir_ / RegistryStore::FileName);
    const std::size_t cut = bytes.find("undoDeep=4");
    ASSERT_NE(cut, std::string::npos);
    // "undoDeep=" is 9 characters long, so the file now ends right after the equals sign. Read
    // naively, that line would give an empty value, not a missing one.
    WriteFile(dir_ / RegistryStore::FileName, bytes.substr(0, cut + 9));
    reports_.clear();
    auto t = Open();
    EXPECT_EQ(Value(*t, "\\RecentFile", "0"), "/docs/a.okw");
    EXPECT_EQ(Value(*t, "\\RecentFile", "1"), "/docs/b.okw");
    EXPECT_EQ(Value(*t, "\\options", "undoDeep"), "30") << "the last good copy stands in for the cut line";
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find(RegistryStore::BackupName), std::string::npos) << reports_[0];
    // What was read back is a whole file again.
    reports_.clear();
    // A fresh store finds nothing to complain about only if the recovered content was written back
    // to the settings file.
    EXPECT_EQ(Value(*Open(), "\\RecentFile", "1"), "/docs/b.okw");
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryStoreTest, ASettingsFileThatIsAFolderIsSaidToKeepNoChanges) {
    fs::create_directory(dir_ / RegistryStore::FileName);
    auto s = Open();
    EXPECT_EQ(s->ReadValue("\\k", "v", nullptr), Lookup::NoKey);
    EXPECT_FALSE(s->WriteValue("\\k", "v", "1"));
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_[0].find("changed settings are not saved"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[0].find(std::strerror(EISDIR)), std::string::npos) << reports_[0];
    // Unlike a damaged file, a folder in this place must be left where it is.
    EXPECT_TRUE(fs::is_directory(dir_ / RegistryStore::FileName));
}

TEST_F(RegistryStoreTest, FileAndNewFoldersAreOwnerOnly) {
    const mode_t old = ::umask(0);  // even a permissive umask must not widen them
    // Neither level exists yet, so the store has to create both, and both are checked below.
    fs::path folder = dir_ / "config" / "tavora";
    auto s = Open(folder);
    // The result is stored, not asserted at once: a failed assertion would leave the test with the
    // umask still 0, and the umask belongs to the whole process.
    bool ok = s->WriteValue("\\k", "password-free but private", "1");
    ::umask(old);
    ASSERT_TRUE(ok);

    struct stat st;
    ASSERT_EQ(::stat((folder / RegistryStore::FileName).c_str(), &st), 0);
    // The 07777 mask drops the file type bits but keeps setuid, setgid and sticky, so a stray
    // special bit fails the check too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const fs::path& p : {folder, folder.parent_path()}) {
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << p;
    }
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(RegistryStoreTest, WriteThatCannotBeSavedIsReportedAndNotKept) {
    // A regular file in the middle of the path makes creating the folder fail for root as well,
    // which withdrawn permissions would not.
    WriteFile(dir_ / "plain-file", "x");
    auto s = Open(dir_ / "plain-file" / "tavora");  // a folder that cannot exist
    EXPECT_FALSE(s->WriteValue("\\k", "v", "1"));
    EXPECT_FALSE(s->CreateKey("\\k"));
    // A change that could not be saved must not linger in memory, or this store would show
    // settings that are lost at the next start. NoKey also covers the failed CreateKey.
    EXPECT_EQ(s->ReadValue("\\k", "v", nullptr), Lookup::NoKey);
    ASSERT_FALSE(reports_.empty());
}

TEST(RegistryStoreFolder, FollowsConfigEnvironment) {
    struct Case {
        const char* tavora;  // nullptr = unset
        const char* xdg;
        std::string expected;
    };
    const std::string home = "/home/someone";
    // An empty TAVORA_CONFIG_DIR counts as unset. It is also taken as it stands, while the XDG
    // folder gets "/tavora" appended.
    const Case cases[] = {
        {"/tmp/tavora-test-config", "/xdg", "/tmp/tavora-test-config"},
        {nullptr, "/xdg", "/xdg/tavora"},
        {"", "/xdg", "/xdg/tavora"},
        {nullptr, "relative/xdg", home + "/.config/tavora"},  // invalid: ignored
        {nullptr, nullptr, home + "/.config/tavora"},
    };
    // Copies the value, since a later setenv may invalidate the pointer getenv returned. nullopt
    // keeps "was unset" apart from "was empty", so each variable can be restored exactly.
    auto save = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    const auto oldTavora = save("TAVORA_CONFIG_DIR"), oldXdg = save("XDG_CONFIG_HOME"), oldHome = save("HOME");
    ::setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        set("TAVORA_CONFIG_DIR", c.tavora);
        set("XDG_CONFIG_HOME", c.xdg);
        // EXPECT lets the loop go on after a mismatch, so the lines that restore the environment
        // are still reached.
        EXPECT_EQ(RegistryStore::DefaultFolder(), c.expected)
            << (c.tavora ? c.tavora : "(unset)") << " / " << (c.xdg ? c.xdg : "(unset)");
    }
    set("TAVORA_CONFIG_DIR", oldTavora ? oldTavora->c_str() : nullptr);
    set("XDG_CONFIG_HOME", oldXdg ? oldXdg->c_str() : nullptr);
    set("HOME", oldHome ? oldHome->c_str() : nullptr);
}

}  // namespace
}  // namespace tavora
