#include "foundation/uRegOptions.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/TextBytes.h"
#include "platform/RegistryStore.h"

namespace tavora {

namespace {

std::mutex storeMutex;
std::unique_ptr<RegistryStore> store;
std::unique_ptr<RegistryStore> systemStore;
std::string systemFolder;  // "" for the default

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "comp" as an action. Only the four known actions pass; anything else asks,
// so a damaged or hand-edited value can never make a file run unasked.
std::uint8_t ActionFromText(const std::string& text) {
    if (text.empty()) return extAsk;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return extAsk;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > extRunAppPath) return extAsk;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

RegistryStore& OptionStore() {
    std::lock_guard<std::mutex> guard(storeMutex);
    if (!store) {
        store = std::make_unique<RegistryStore>(RegistryStore::DefaultFolder());
        store->SetReportHook([](const std::string& message) { ShowError(message); });
    }
    return *store;
}

void ReopenOptionStore() {
    std::lock_guard<std::mutex> guard(storeMutex);
    store.reset();
}

std::string DefaultSystemOptionFolder() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string dir = env("TAVORA_SYSTEM_CONFIG_DIR");
    if (!dir.empty()) return dir;
    // The first absolute folder of the list; relative entries are invalid.
    const std::string dirs = env("XDG_CONFIG_DIRS");
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string entry = dirs.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/') return entry + "/tavora";
        start = end + 1;
    }
    return "/etc/xdg/tavora";
}

RegistryStore& SystemOptionStore() {
    std::lock_guard<std::mutex> guard(storeMutex);
    if (!systemStore) {
        systemStore =
            std::make_unique<RegistryStore>(systemFolder.empty() ? DefaultSystemOptionFolder() : systemFolder, true);
        // Not ours to repair or to complain about: what cannot be read reads empty.
        systemStore->SetReportHook([](const std::string&) {});
    }
    return *systemStore;
}

void SetSystemOptionFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(storeMutex);
    systemStore.reset();
    systemFolder = folder;
}

std::vector<std::string> PluginKeyNames(const std::string& kind) {
    const std::string key = PluginRoot + kind;
    std::vector<std::string> names = OptionStore().SubKeyNames(key);
    if (names.empty()) names = SystemOptionStore().SubKeyNames(key);
    return names;
}

std::string ReadPluginValue(const std::string& subPath, const std::string& valueName) {
    const std::string key = PluginRoot + subPath;
    std::string value;
    if (OptionStore().ReadValue(key, valueName, &value) != RegistryStore::Lookup::Found) value.clear();
    if (value.empty() && SystemOptionStore().ReadValue(key, valueName, &value) != RegistryStore::Lookup::Found)
        value.clear();
    return value;
}

std::string ProgramKey(const std::string& subKey) { return "\\SOFTWARE\\KQ\\TavoraE\\" + subKey + "\\"; }

void WriteOptionString(const std::string& name, const std::string& value) {
    WriteProgramString("options", name, value);
}

std::string ReadOptionString(const std::string& name) { return ReadProgramString("options", name); }

void ReadOptionString(const std::string& name, std::string& value) { value = ReadOptionString(name); }

void WriteOptionByte(const std::string& name, std::uint8_t value) {
    WriteOptionString(name, std::to_string(static_cast<unsigned>(value)));
}

void WriteProgramString(const std::string& subKey, const std::string& name, const std::string& value) {
    OptionStore().WriteValue(ProgramKey(subKey), name, value);
}

std::string ReadProgramString(const std::string& subKey, const std::string& name) {
    RegistryStore& s = OptionStore();
    const std::string key = ProgramKey(subKey);
    std::string value;
    if (s.CreateKey(key) && s.ReadValue(key, name, &value) == RegistryStore::Lookup::Found) return value;
    return {};
}

void ReadProgramString(const std::string& subKey, const std::string& name, std::string& value) {
    value = ReadProgramString(subKey, name);
}

void WriteProgramByte(const std::string& subKey, const std::string& name, std::uint8_t value) {
    WriteProgramString(subKey, name, std::to_string(static_cast<unsigned>(value)));
}

std::vector<std::string> ListProgramKeys(const std::string& subKey) {
    RegistryStore& s = OptionStore();
    const std::string key = ProgramKey(subKey);
    if (!s.CreateKey(key)) return {};
    return s.SubKeyNames(key);
}

void ListProgramKeys(const std::string& subKey, std::vector<std::string>& list) { list = ListProgramKeys(subKey); }

void DeleteProgramKey(const std::string& subKey) { OptionStore().DeleteKey("\\SOFTWARE\\KQ\\TavoraE\\" + subKey); }

std::string ReadRegString(const std::string& keyPath, const std::string& name) {
    std::string value;
    switch (OptionStore().ReadValue(keyPath, name, &value)) {
        case RegistryStore::Lookup::NoKey: return "notfound";
        case RegistryStore::Lookup::NoValue: return {};
        case RegistryStore::Lookup::Found: break;
    }
    return value;
}

void ReadRegString(const std::string& keyPath, const std::string& name, std::string& value) {
    value = ReadRegString(keyPath, name);
}

void WriteRegString(const std::string& keyPath, const std::string& name, const std::string& value) {
    OptionStore().WriteValue(keyPath, name, value);
}

void AccessRegString(const std::string& path, const std::string& value, bool read, std::string& result) {
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos || cut + 1 == path.size()) return;
    const std::string key = path.substr(0, cut + 1);
    const std::string name = path.substr(cut + 1);
    RegistryStore& s = OptionStore();
    if (!s.OpenKey(key, !read)) {
        ShowMessage("Key not found in registry:" + key + ", (string \"" + name + "\")");
        return;
    }
    if (read) {
        std::string found;
        result = s.ReadValue(key, name, &found) == RegistryStore::Lookup::Found ? found : std::string();
    } else {
        s.WriteValue(key, name, value);
    }
}

std::string AccessRegString(const std::string& path, const std::string& value, bool read) {
    std::string result;
    AccessRegString(path, value, read, result);
    return result;
}

std::uint8_t ExtensionAction(const std::string& extension, std::uint8_t defaultAction) {
    bool known = false;
    for (const auto& name : ListProgramKeys("ext"))
        if (SameNoCase(name, extension)) known = true;
    if (!known) return defaultAction;
    return ActionFromText(ReadProgramString("ext\\" + extension, "comp"));
}

std::string ExtensionAppPath(const std::string& extension) { return ReadProgramString("ext\\" + extension, "appPath"); }

void ExtensionAppPath(const std::string& extension, std::string& path) { path = ExtensionAppPath(extension); }

QString SettingText(std::string_view bytes) {
    const QString text = FromUtf8(bytes);
    // A sequence that is no UTF-8 reads as U+FFFD: then the value is older.
    if (!text.contains(QChar(QChar::ReplacementCharacter))) return text;
    return LocalText(bytes);
}

std::string SettingBytes(const QString& text) { return ToUtf8(text); }

}  // namespace tavora
