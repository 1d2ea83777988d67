// A registry-like settings store of our own: a tree of keys, each holding
// string values, kept in one file in the user's config folder.
//
// Semantics the settings code relies on:
// - Key paths are "\"-separated and always taken from the root; a leading or
//   trailing "\" and empty segments ("a\\b") change nothing.
// - Key names and value names compare case-insensitively (ASCII letters only;
//   code-page bytes above 127 compare as they are). The spelling of whoever
//   created a key or value first is kept and is what the listings return.
// - Values are strings of any bytes.
//
// Several stores (objects in one process, or several processes) may share a
// folder. Every change locks the folder, re-reads the file when another writer
// changed it, applies its one change and replaces the file atomically; every
// read checks the file's identity first, so no store serves stale content.
// A file that cannot be parsed is moved aside and reported, never overwritten;
// every entry of it that still reads is taken over, the rest from the last
// good copy, which each write keeps beside the file.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

class RegistryStore {
public:
    // Receives problems the store cannot pass on otherwise (a damaged file that
    // was moved aside, a file that cannot be read or written). Called with no
    // lock held, so it may show a box or use the store again.
    using ReportHook = std::function<void(const std::string& message)>;

    enum class Lookup {
        NoKey,    // the key does not exist
        NoValue,  // the key exists, the value does not
        Found,
    };

    // A store kept in folder/FileName. Nothing is read or created until used.
    // A read-only store (one installers keep) never writes, locks or moves
    // anything: every change fails, and a damaged file gives what still
    // reads of it.
    explicit RegistryStore(std::string folder, bool readOnly = false);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    static constexpr const char* FileName = "registry.txt";
    static constexpr const char* LockName = "registry.lock";
    // The file as it was before the last write: the last good copy.
    static constexpr const char* BackupName = "registry.txt.bak";

    // The user's config folder for the store: $TAVORA_CONFIG_DIR when set,
    // else $XDG_CONFIG_HOME/tavora, else ~/.config/tavora.
    static std::string DefaultFolder();

    const std::string& Folder() const { return folder_; }
    bool ReadOnly() const { return readOnly_; }
    std::string FilePath() const;
    std::string BackupPath() const;

    // Without a hook, reports go to standard error.
    void SetReportHook(ReportHook hook);

    bool KeyExists(std::string_view keyPath);
    // Makes the key and any missing parents; true when it exists afterwards
    // (false only when the store could not be written).
    bool CreateKey(std::string_view keyPath);
    // The registry's "open key": with create, CreateKey; without, KeyExists.
    bool OpenKey(std::string_view keyPath, bool create) { return create ? CreateKey(keyPath) : KeyExists(keyPath); }

    // value is set only when Found.
    Lookup ReadValue(std::string_view keyPath, std::string_view name, std::string* value);
    // Creates the key when missing. False when the store could not be written.
    bool WriteValue(std::string_view keyPath, std::string_view name, std::string_view value);

    // Names of the sub-keys / values of a key, sorted case-insensitively;
    // empty when the key does not exist.
    std::vector<std::string> SubKeyNames(std::string_view keyPath);
    std::vector<std::string> ValueNames(std::string_view keyPath);

    // Deletes the key with everything below it. False when it did not exist,
    // is the root, or the store could not be written.
    bool DeleteKey(std::string_view keyPath);

private:
    struct Key;
    // Identity of the file as last read: a change of any field means another
    // writer replaced or edited it.
    struct Stamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        bool operator==(const Stamp& o) const;
    };

    bool Load(bool haveLock);
    bool Mutate(const std::function<bool(Key& root)>& change);
    bool Save(bool keepBackup = true);
    void ForgetFile();
    void Report(std::string message, bool always = true);
    void FlushReports();
    bool EnsureFolder();
    const Key* Find(std::string_view keyPath);

    std::string folder_;
    bool readOnly_ = false;
    std::mutex mutex_;
    std::unique_ptr<Key> root_;
    Stamp stamp_;
    bool stampValid_ = false;
    // The file last read stays open so its inode number cannot be handed to a
    // later file while we still compare against it.
    int heldFd_ = -1;
    std::string lastProblem_;
    std::vector<std::string> pending_;
    ReportHook hook_;
};

}  // namespace tavora
