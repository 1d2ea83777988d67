#include "foundation/uRegOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/uMsgDir.h"
#include "platform/RegistryStore.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class RecordingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        seen.push_back(request);
        return idOK;
    }
    std::vector<MessageRequest> seen;
};

// Each test gets a fresh, empty store folder through TAVORA_CONFIG_DIR and a
// responder that records every box.
class RegOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavora-opt-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ::setenv("TAVORA_CONFIG_DIR", dir_.c_str(), 1);
        ReopenOptionStore();
        SetMessageResponder(&responder_);
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        ReopenOptionStore();
        ::unsetenv("TAVORA_CONFIG_DIR");
        fs::remove_all(dir_);
    }

    // A separate view of the same folder, as another running instance sees it.
    RegistryStore Other() { return RegistryStore(dir_.string()); }

    fs::path dir_;
    RecordingResponder responder_;
};

TEST_F(RegOptionsTest, OptionNamesIgnoreCaseBetweenWriteAndRead) {
    struct Case {
        const char* written;
        const char* read;
        const char* value;
    };
    const Case cases[] = {
        {"numSelectedConf", "NumSelectedConf", "2"},
        {"UNDODEEP", "undoDeep", "20"},
        {"lastFolder", "LASTFOLDER", "C:\\Sites\\"},
    };
    for (const auto& c : cases) {
        WriteOptionString(c.written, c.value);
        EXPECT_EQ(ReadOptionString(c.read), c.value) << c.written << " / " << c.read;
        std::string viaVar = "stale";
        ReadOptionString(c.read, viaVar);
        EXPECT_EQ(viaVar, c.value);
    }
    // Program sections and the options key are one and the same store.
    EXPECT_EQ(ReadProgramString("OPTIONS", "numselectedconf"), "2");
    EXPECT_EQ(ReadRegString("\\Software\\kq\\tavorae\\Options\\", "NUMSELECTEDCONF"), "2");
    EXPECT_TRUE(responder_.seen.empty());
}

TEST_F(RegOptionsTest, NeverWrittenOptionReadsEmptyAndCreatesItsKey) {
    EXPECT_EQ(ReadOptionString("neverWritten"), "");
    EXPECT_EQ(ReadProgramString("htmlexp", "neverWritten"), "");
    auto other = Other();
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\KQ\\TavoraE\\options"));
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\KQ\\TavoraE\\htmlexp"));
    EXPECT_TRUE(other.ValueNames("\\SOFTWARE\\KQ\\TavoraE\\options").empty());
}

TEST_F(RegOptionsTest, ReadRegStringTellsMissingKeyFromMissingValue) {
    WriteRegString("\\Software\\Other\\Present", "name", "value");
    struct Case {
        const char* key;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"\\Software\\Other\\Absent\\", "name", "notfound"},
        {"\\Software\\Other\\Present\\", "missing", ""},
        {"\\Software\\Other\\Present", "NAME", "value"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadRegString(c.key, c.name), c.expected) << c.key << c.name;
    // Looking did not make the missing key, so it still reads "notfound".
    EXPECT_FALSE(Other().KeyExists("\\Software\\Other\\Absent"));
    std::string viaVar;
    ReadRegString("\\Software\\Other\\Absent\\", "name", viaVar);
    EXPECT_EQ(viaVar, "notfound");
}

TEST_F(RegOptionsTest, ValuesSurviveReopeningAndNumbersAreDecimalText) {
    WriteOptionString("browserPath", "/usr/bin/firefox");
    WriteOptionByte("showGrid", 1);
    WriteProgramByte("orto", "lang", 0);
    WriteProgramByte("orto", "max", 255);
    WriteProgramString("RecentFile", "File1", "/home/u/site.tav");

    ReopenOptionStore();
    EXPECT_EQ(ReadOptionString("browserPath"), "/usr/bin/firefox");
    EXPECT_EQ(ReadOptionString("showGrid"), "1");
    EXPECT_EQ(ReadProgramString("orto", "lang"), "0");
    EXPECT_EQ(ReadProgramString("orto", "max"), "255");
    EXPECT_EQ(ReadProgramString("recentfile", "file1"), "/home/u/site.tav");
}

TEST_F(RegOptionsTest, ProgramKeysAreListedAndDeletedWithWhatIsBelow) {
    WriteProgramString("ftpnet\\1", "host", "a.example");
    WriteProgramString("ftpnet\\2", "host", "b.example");
    WriteProgramString("ftpnet\\2\\extra", "x", "y");
    EXPECT_EQ(ListProgramKeys("ftpnet"), (std::vector<std::string>{"1", "2"}));

    DeleteProgramKey("ftpnet\\2");
    std::vector<std::string> list{"old", "content"};
    ListProgramKeys("ftpnet", list);
    EXPECT_EQ(list, std::vector<std::string>{"1"});
    EXPECT_EQ(ReadRegString(ProgramKey("ftpnet\\2\\extra"), "x"), "notfound");
    EXPECT_EQ(ReadProgramString("ftpnet\\1", "host"), "a.example");

    EXPECT_TRUE(ListProgramKeys("neverUsed").empty());
}

TEST_F(RegOptionsTest, AccessRegStringReadsWritesAndIgnoresPathsWithoutName) {
    EXPECT_EQ(AccessRegString("\\Software\\Plug\\colour", "ff0000", false), "");
    EXPECT_EQ(AccessRegString("\\software\\plug\\COLOUR", "", true), "ff0000");
    EXPECT_EQ(AccessRegString("\\Software\\Plug\\missing", "", true), "");

    // No name after the last "\", or no "\" at all: nothing read, written or shown.
    for (const char* path : {"\\Software\\Plug\\", "noBackslash", ""}) {
        std::string result = "unchanged";
        AccessRegString(path, "written?", true, result);
        EXPECT_EQ(result, "unchanged") << path;
        AccessRegString(path, "written?", false, result);
        EXPECT_EQ(result, "unchanged") << path;
    }
    EXPECT_EQ(Other().ValueNames("\\Software\\Plug"), std::vector<std::string>{"colour"});
    EXPECT_TRUE(responder_.seen.empty());

    // Reading a key that does not exist says so in the plain box.
    std::string result = "unchanged";
    AccessRegString("\\Software\\Nowhere\\name", "", true, result);
    EXPECT_EQ(result, "unchanged");
    ASSERT_EQ(responder_.seen.size(), 1u);
    EXPECT_EQ(responder_.seen[0].kind, MessageKind::Plain);
    EXPECT_EQ(responder_.seen[0].text, "Key not found in registry:\\Software\\Nowhere\\, (string \"name\")");
    EXPECT_FALSE(Other().KeyExists("\\Software\\Nowhere"));
}

TEST_F(RegOptionsTest, ExtensionActionNeverRunsOnAnUnknownComp) {
    struct Case {
        const char* what;
        const char* comp;  // nullptr: the key has no "comp"; "-": no key at all
        std::uint8_t defaultAction;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"no key gives the default", "-", extSave, extSave},
        {"no key, other default", "-", extRunAppPath, extRunAppPath},
        {"key without comp asks", nullptr, extSave, extAsk},
        {"empty comp asks", "", extSave, extAsk},
        {"save", "1", extAsk, extSave},
        {"run registered", "2", extAsk, extRunRegistered},
        {"run appPath", "3", extAsk, extRunAppPath},
        {"not a number asks", "abc", extSave, extAsk},
        {"above 3 asks", "7", extSave, extAsk},
        {"wraps to 2 as a byte, still asks", "258", extSave, extAsk},
        {"negative asks", "-1", extSave, extAsk},
        {"blank around a number asks", " 2", extSave, extAsk},
    };
    for (const auto& c : cases) {
        DeleteProgramKey("ext");
        const bool hasKey = !c.comp || std::string(c.comp) != "-";
        if (hasKey) WriteProgramString("ext\\.zip", "nam", "archive");
        if (hasKey && c.comp) WriteProgramString("ext\\.zip", "comp", c.comp);
        EXPECT_EQ(ExtensionAction(".zip", c.defaultAction), c.expected) << c.what;
    }

    // The extension matches its key whatever the case of either.
    DeleteProgramKey("ext");
    WriteProgramString("ext\\.ZIP", "comp", "2");
    WriteProgramString("ext\\.ZIP", "appPath", "/usr/bin/xarchiver");
    EXPECT_EQ(ExtensionAction(".zip", extSave), extRunRegistered);
    EXPECT_EQ(ExtensionAppPath(".Zip"), "/usr/bin/xarchiver");
    EXPECT_EQ(ExtensionAction(".rar", extSave), extSave);
    EXPECT_EQ(ExtensionAppPath(".rar"), "");
}

TEST_F(RegOptionsTest, DamagedStoreFileIsShownAsErrorAndKeptAside) {
    const fs::path file = dir_ / RegistryStore::FileName;
    {
        std::ofstream out(file, std::ios::binary);
        out << "garbage that is not a settings file\n";
    }
    ReopenOptionStore();
    EXPECT_EQ(ReadOptionString("anything"), "");

    ASSERT_EQ(responder_.seen.size(), 1u);
    EXPECT_EQ(responder_.seen[0].kind, MessageKind::Error);
    EXPECT_EQ(responder_.seen[0].caption, "Error!");
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().filename().string().rfind("registry.txt.damaged-", 0) != 0) continue;
        kept = true;
        EXPECT_NE(responder_.seen[0].text.find(e.path().filename().string()), std::string::npos);
    }
    EXPECT_TRUE(kept);

    // The store goes on working from empty.
    WriteOptionString("fresh", "1");
    EXPECT_EQ(ReadOptionString("fresh"), "1");
    EXPECT_EQ(responder_.seen.size(), 1u);
}

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

TEST(MachineStore, FolderComesFromTheEnvironment) {
    struct Case {
        const char* system;  // TAVORA_SYSTEM_CONFIG_DIR, nullptr for unset
        const char* dirs;    // XDG_CONFIG_DIRS, nullptr for unset
        std::string folder;
    } cases[] = {
        {nullptr, nullptr, "/etc/xdg/tavora"}, {"/opt/site", "/x:/y", "/opt/site"},
        {nullptr, "/x:/y", "/x/tavora"},       {nullptr, "rel:/y", "/y/tavora"},  // relative entries are invalid
        {nullptr, "", "/etc/xdg/tavora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system ? c.system : "-") + " " + (c.dirs ? c.dirs : "-"));
        c.system ? ::setenv("TAVORA_SYSTEM_CONFIG_DIR", c.system, 1) : ::unsetenv("TAVORA_SYSTEM_CONFIG_DIR");
        c.dirs ? ::setenv("XDG_CONFIG_DIRS", c.dirs, 1) : ::unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(DefaultSystemOptionFolder(), c.folder);
    }
    ::unsetenv("TAVORA_SYSTEM_CONFIG_DIR");
    ::unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(RegOptionsTest, TheMachineStoreIsOnlyRead) {
    const fs::path machine = dir_ / "machine";
    fs::create_directories(machine);
    SetSystemOptionFolder(machine.string());
    RegistryStore installer(machine.string());
    ASSERT_TRUE(installer.WriteValue("\\SOFTWARE\\KQ\\ondix\\PluginText\\A", "effectName", "A"));
    EXPECT_EQ(ReadPluginValue("PluginText\\A", "effectName"), "A");
    EXPECT_FALSE(SystemOptionStore().WriteValue("\\SOFTWARE\\KQ\\ondix\\PluginText\\A", "effectName", "B"));
    EXPECT_EQ(installer.SubKeyNames("\\SOFTWARE\\KQ\\ondix\\PluginText"), std::vector<std::string>{"A"});

    // A damaged file gives what still reads and stays as it is, alone.
    const std::string file = (machine / RegistryStore::FileName).string();
    std::ofstream(file, std::ios::app) << "\x01garbage";
    auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(machine)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string before = contents();
    const std::vector<std::string> listed = entries();
    EXPECT_EQ(ReadPluginValue("PluginText\\A", "effectName"), "A");
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(entries(), listed);
    EXPECT_TRUE(responder_.seen.empty());
    SetSystemOptionFolder("");
}

}  // namespace
}  // namespace tavora
