// The option store and the registry helpers every subsystem keeps its settings
// through.
//
// Settings are string values under "\SOFTWARE\KQ\TavoraE\": single options in
// "options\", feature sections in sub-keys of their own. Numbers and flags are
// decimal text ("0" and "1"); callers apply their own default to "".
//
// Which reads create their key:
// - ReadOptionString, ReadProgramString (and what is built on them) open with
//   creation, like the writes: reading a never-written option gives "" and
//   leaves its key made.
// - ReadRegString and the read of AccessRegString look at any key without
//   creating it, so they can tell a missing key ("notfound", the message box)
//   from a missing value ("").
//
// No routine passes a failure on: a store that cannot be written or a damaged
// store file is told to the user with ShowError.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

class RegistryStore;

// The store of this process, opened on first use in RegistryStore::DefaultFolder()
// (so $TAVORA_CONFIG_DIR is read then), with its problems shown by ShowError.
RegistryStore& OptionStore();
// Drops the open store; the next use opens it afresh, reading the environment
// again. For tests; nothing may use the store while this runs.
void ReopenOptionStore();

// The machine-wide store: an option-store file installers write in the
// system configuration folder ($TAVORA_SYSTEM_CONFIG_DIR when set, else the
// first folder of $XDG_CONFIG_DIRS, else /etc/xdg, each + "/tavora"). It is
// opened read-only; its problems are not shown (an unreadable store reads
// empty).
RegistryStore& SystemOptionStore();
std::string DefaultSystemOptionFolder();
// Another folder for the machine-wide store ("" goes back to the default).
// For tests; nothing may use the store while this runs.
void SetSystemOptionFolder(const std::string& folder);

// ---- plug-ins -------------------------------------------------------------
// Installers register each plug-in as a key below PluginRoot + kind, named
// freely, holding "effectName", "effectPath", "effectPars" (and "Kind").
inline constexpr const char* PluginRoot = "\\SOFTWARE\\KQ\\ondix\\";
// The sub-key names of a kind: the user's own when there is any, else the
// machine's (never both).
std::vector<std::string> PluginKeyNames(const std::string& kind);
// A plug-in's value; subPath is the kind, "\" and the plug-in's key name.
// The user's value, else the machine's when the user's is empty; "" when
// neither has it. Reading creates nothing.
std::string ReadPluginValue(const std::string& subPath, const std::string& valueName);

// ---- values as text ------------------------------------------------------
// A value as the windows show it: UTF-8. A value an earlier version wrote in
// the user's code page (bytes that are no UTF-8) reads in that page.
QString SettingText(std::string_view bytes);
// Typed text as a value: UTF-8, every letter kept.
std::string SettingBytes(const QString& text);

// "\SOFTWARE\KQ\TavoraE\" + subKey + "\".
std::string ProgramKey(const std::string& subKey);

// What "comp" of an "ext\<extension>" key says to do with a linked file.
inline constexpr std::uint8_t extAsk = 0;
inline constexpr std::uint8_t extSave = 1;
inline constexpr std::uint8_t extRunRegistered = 2;  // the desktop's application
inline constexpr std::uint8_t extRunAppPath = 3;     // the program in "appPath"

void WriteOptionString(const std::string& name, const std::string& value);
// "" when absent.
std::string ReadOptionString(const std::string& name);
void ReadOptionString(const std::string& name, std::string& value);
void WriteOptionByte(const std::string& name, std::uint8_t value);

void WriteProgramString(const std::string& subKey, const std::string& name, const std::string& value);
// "" when absent.
std::string ReadProgramString(const std::string& subKey, const std::string& name);
void ReadProgramString(const std::string& subKey, const std::string& name, std::string& value);
void WriteProgramByte(const std::string& subKey, const std::string& name, std::uint8_t value);

// Names of the keys below the program key of subKey (replacing list's content).
std::vector<std::string> ListProgramKeys(const std::string& subKey);
void ListProgramKeys(const std::string& subKey, std::vector<std::string>& list);
// Deletes "\SOFTWARE\KQ\TavoraE\" + subKey with everything below it.
void DeleteProgramKey(const std::string& subKey);

// Any key: "notfound" when the key does not exist, "" when the value does not.
std::string ReadRegString(const std::string& keyPath, const std::string& name);
void ReadRegString(const std::string& keyPath, const std::string& name, std::string& value);
void WriteRegString(const std::string& keyPath, const std::string& name, const std::string& value);

// path is key + "\" + value name. With read, result gets the value; without,
// value is written. A path without "\" or ending in "\" does nothing
// (result stays as it was). A missing key on reading shows
// "Key not found in registry:..." in the plain box.
void AccessRegString(const std::string& path, const std::string& value, bool read, std::string& result);
std::string AccessRegString(const std::string& path, const std::string& value, bool read);

// What to do with a file of this extension (one of the ext* values):
// defaultAction when the extension has no key, extAsk when its "comp" is
// missing, empty, not a number or above 3.
std::uint8_t ExtensionAction(const std::string& extension, std::uint8_t defaultAction);
// "appPath" of the extension's key.
std::string ExtensionAppPath(const std::string& extension);
void ExtensionAppPath(const std::string& extension, std::string& path);

}  // namespace tavora
