#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// File format (text, one entry per line, lines end with LF):
//
//   #tavora-registry 1
//   [\SOFTWARE\KQ\TavoraE\options]
//   undoDeep=20
//   [\SOFTWARE\KQ\TavoraE\ftpnet]
//   #end
//
// - The first line names the format; "#end" is the last line, so a file cut
//   short is recognised as damaged rather than read as fewer settings.
// - "[" path "]" starts a key; the path is "\" followed by the key names from
//   the root joined with "\"; "[\]" holds values of the root itself. Every key
//   is listed, also one without values, so keys made by reading survive.
// - name "=" value sets a value of the key above it. The first "=" separates.
// - In key and value names the bytes 0-31, 127, "%", "=", "[", "]" and "\" are
//   written as "%" and two hex digits; in values the bytes 0-31, 127 and "%".
//   Every other byte (including code-page bytes above 127) is kept as it is,
//   so any name and value round-trips.
// - Blank lines are ignored; anything else that does not fit makes the whole
//   file damaged.

namespace tavora {

struct RegistryStore::Key {
    std::string name;  // spelling of the first writer
    struct Value {
        std::string name;
        std::string data;
    };
    // Both maps are keyed by the case-folded name.
    std::map<std::string, Value> values;
    std::map<std::string, std::unique_ptr<Key>> subKeys;
};

namespace {

constexpr std::string_view kSignature = "#tavora-registry 1";
constexpr std::string_view kEnd = "#end";

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Escape(std::string_view s, bool isName) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        bool esc = IsControl(c) || c == '%' || (isName && (c == '=' || c == '[' || c == ']' || c == '\\'));
        if (esc) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (IsControl(c)) return false;
        if (c != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]);
        int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Holds the folder's lock file locked for as long as it lives. Separate
// stores, in one process or many, each open their own descriptor, so flock
// excludes them from one another.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        std::string path = folder + "/" + RegistryStore::LockName;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Ok() const { return fd_ >= 0; }
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// ---- parsing and writing (K is the store's key type) ------------------------

template <class K>
K* Descend(K& root, const std::vector<std::string>& parts, bool create, bool* created = nullptr) {
    K* key = &root;
    for (const auto& part : parts) {
        std::string folded = Fold(part);
        auto it = key->subKeys.find(folded);
        if (it == key->subKeys.end()) {
            if (!create) return nullptr;
            auto child = std::make_unique<K>();
            child->name = part;
            it = key->subKeys.emplace(folded, std::move(child)).first;
            if (created) *created = true;
        }
        key = it->second.get();
    }
    return key;
}

template <class K>
void SetValue(K& key, std::string_view name, std::string_view data) {
    auto& v = key.values[Fold(name)];
    if (v.name.empty()) v.name = std::string(name);
    v.data = std::string(data);
}

template <class K>
std::unique_ptr<K> Parse(const std::string& bytes) {
    if (bytes.empty() || bytes.back() != '\n') return nullptr;
    std::vector<std::string_view> lines;
    std::string_view rest(bytes);
    rest.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = rest.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(rest.substr(start));
            break;
        }
        lines.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kSignature || lines.back() != kEnd) return nullptr;

    auto root = std::make_unique<K>();
    K* current = nullptr;
    std::string name, data;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']' || line[1] != '\\') return nullptr;
            std::string_view inner = line.substr(2, line.size() - 3);
            std::vector<std::string> parts;
            if (!inner.empty()) {
                size_t s = 0;
                while (true) {
                    size_t e = inner.find('\\', s);
                    std::string_view seg = inner.substr(s, e == std::string_view::npos ? inner.npos : e - s);
                    if (seg.empty() || !Unescape(seg, name)) return nullptr;
                    parts.push_back(name);
                    if (e == std::string_view::npos) break;
                    s = e + 1;
                }
            }
            current = Descend(*root, parts, true);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) return nullptr;
        if (!Unescape(line.substr(0, eq), name) || !Unescape(line.substr(eq + 1), data)) return nullptr;
        SetValue(*current, name, data);
    }
    return root;
}

// Every entry of a damaged file that still reads: complete lines only (a
// last line without its line break may be cut short), values only under a
// key line that read. Counts the values it took.
template <class K>
std::unique_ptr<K> Salvage(const std::string& bytes, size_t& values) {
    values = 0;
    auto root = std::make_unique<K>();
    K* current = nullptr;
    std::string name, data;
    size_t start = 0;
    while (true) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        if (line.empty() || line == kSignature || line == kEnd) continue;
        if (line.front() == '[') {
            current = nullptr;
            if (line.size() < 3 || line.back() != ']' || line[1] != '\\') continue;
            std::string_view inner = line.substr(2, line.size() - 3);
            std::vector<std::string> parts;
            bool good = true;
            size_t s = 0;
            while (good && !inner.empty()) {
                size_t e = inner.find('\\', s);
                std::string_view seg = inner.substr(s, e == std::string_view::npos ? inner.npos : e - s);
                good = !seg.empty() && Unescape(seg, name);
                if (good) parts.push_back(name);
                if (e == std::string_view::npos) break;
                s = e + 1;
            }
            if (good) current = Descend(*root, parts, true);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        if (!Unescape(line.substr(0, eq), name) || !Unescape(line.substr(eq + 1), data)) continue;
        SetValue(*current, name, data);
        ++values;
    }
    return root;
}

// Puts every key and value of `from` into `into`; those of `from` win.
template <class K>
void Overlay(K& into, const K& from) {
    for (const auto& [folded, v] : from.values) SetValue(into, v.name, v.data);
    for (const auto& [folded, child] : from.subKeys) {
        K* target = Descend(into, {child->name}, true);
        Overlay(*target, *child);
    }
}

template <class K>
void WriteValues(const K& key, std::string& out) {
    for (const auto& [folded, v] : key.values) {
        out += Escape(v.name, true);
        out += '=';
        out += Escape(v.data, false);
        out += '\n';
    }
}

template <class K>
void WriteKeys(const K& key, const std::string& path, std::string& out) {
    for (const auto& [folded, child] : key.subKeys) {
        std::string childPath = path + "\\" + Escape(child->name, true);
        out += "\n[";
        out += childPath;
        out += "]\n";
        WriteValues(*child, out);
        WriteKeys(*child, childPath, out);
    }
}

template <class K>
std::string Serialize(const K& root) {
    std::string out(kSignature);
    out += '\n';
    if (!root.values.empty()) {
        out += "[\\]\n";
        WriteValues(root, out);
    }
    WriteKeys(root, "", out);
    out += kEnd;
    out += '\n';
    return out;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string& data) {
    data.clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        data.append(buf, static_cast<size_t>(n));
    }
}

void SyncFolder(const std::string& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string AsideName(const std::string& path) {
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (::localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    for (int n = 2; Exists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

// ---- the store ----------------------------------------------------------------

bool RegistryStore::Stamp::operator==(const Stamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
}

RegistryStore::RegistryStore(std::string folder, bool readOnly)
    : folder_(std::move(folder)), readOnly_(readOnly), root_(std::make_unique<Key>()) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

RegistryStore::~RegistryStore() { ForgetFile(); }

std::string RegistryStore::DefaultFolder() {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string dir = env("TAVORA_CONFIG_DIR");
    if (!dir.empty()) return dir;
    dir = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (!dir.empty() && dir.front() == '/') return dir + "/tavora";
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return home + "/.config/tavora";
}

std::string RegistryStore::FilePath() const { return folder_ + "/" + FileName; }
std::string RegistryStore::BackupPath() const { return folder_ + "/" + BackupName; }

void RegistryStore::SetReportHook(ReportHook hook) {
    std::lock_guard<std::mutex> guard(mutex_);
    hook_ = std::move(hook);
}

void RegistryStore::ForgetFile() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
}

void RegistryStore::Report(std::string message, bool always) {
    // A problem that persists (an unreadable file) is told once, not on every
    // read; a new problem or a repeat after success is told again.
    if (!always && message == lastProblem_) return;
    lastProblem_ = message;
    pending_.push_back(std::move(message));
}

void RegistryStore::FlushReports() {
    std::vector<std::string> messages;
    ReportHook hook;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        messages.swap(pending_);
        hook = hook_;
    }
    for (const auto& m : messages) {
        if (hook)
            hook(m);
        else
            std::fprintf(stderr, "%s\n", m.c_str());
    }
}

bool RegistryStore::EnsureFolder() {
    // Every missing level is made owner-only, as the config folder should be.
    std::string path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder_.find('/', pos + 1);
        path = folder_.substr(0, pos);
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            Report("The settings folder " + folder_ + " cannot be created: " + ErrnoText(errno), false);
            return false;
        }
    }
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Report("The settings folder " + folder_ + " is not a folder.", false);
        return false;
    }
    return true;
}

// Brings root_ up to date with the file. Returns false when the file exists
// but cannot be used; root_ then keeps what was last read.
bool RegistryStore::Load(bool haveLock) {
    const std::string path = FilePath();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            if (!stampValid_ || stamp_.exists) root_ = std::make_unique<Key>();
            ForgetFile();
            stamp_ = Stamp{};
            stampValid_ = true;
            lastProblem_.clear();
            return true;
        }
        Report("The settings file " + path + " cannot be read: " + ErrnoText(err) + ". Changed settings are not saved.",
               false);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        Report("The settings file " + path + " cannot be read: " + ErrnoText(errno), false);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Report("The settings file " + path + " is not a file (" + ErrnoText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL) +
                   "). Settings cannot be read from it, and changed settings are not saved.",
               false);
        return false;
    }
    Stamp now{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    if (stampValid_ && now == stamp_) {
        ::close(fd);
        return true;
    }
    std::string bytes;
    if (!ReadAll(fd, bytes)) {
        Report("The settings file " + path + " cannot be read: " + ErrnoText(errno), false);
        ::close(fd);
        return false;
    }
    if (auto parsed = Parse<Key>(bytes)) {
        root_ = std::move(parsed);
        ForgetFile();
        heldFd_ = fd;
        stamp_ = now;
        stampValid_ = true;
        lastProblem_.clear();
        return true;
    }
    ::close(fd);

    // Damaged. A read-only store takes what still reads and leaves the file
    // to its owner.
    if (readOnly_) {
        size_t values = 0;
        root_ = Salvage<Key>(bytes, values);
        ForgetFile();
        stamp_ = now;
        stampValid_ = true;
        Report("The settings file " + path + " is damaged; " + std::to_string(values) + " settings were read from it.",
               false);
        return true;
    }
    // Only a writer under the lock may move it aside: another store may just
    // be replacing it with a good file.
    if (!haveLock) {
        FolderLock lock(folder_);
        if (!lock.Ok()) {
            Report("The settings file " + path +
                       " is damaged and the settings folder cannot be locked: " + ErrnoText(lock.Error()),
                   false);
            return false;
        }
        return Load(true);
    }
    std::string aside = AsideName(path);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        // Never write over a file we could not keep: stay without settings
        // and refuse changes until the file is dealt with.
        Report("The settings file " + path + " is damaged and cannot be renamed: " + ErrnoText(errno) +
                   ". Changed settings are not saved.",
               false);
        root_ = std::make_unique<Key>();
        stampValid_ = false;
        return false;
    }
    SyncFolder(folder_);
    // What still reads of it, over the last good copy: nothing that can be
    // read back is lost.
    size_t values = 0;
    std::unique_ptr<Key> salvaged = Salvage<Key>(bytes, values);
    std::string backupBytes;
    std::unique_ptr<Key> good;
    if (int bfd = ::open(BackupPath().c_str(), O_RDONLY | O_CLOEXEC); bfd >= 0) {
        if (ReadAll(bfd, backupBytes)) good = Parse<Key>(backupBytes);
        ::close(bfd);
    }
    std::string told = "The settings file " + path + " was damaged. It has been kept as " + aside + ". ";
    if (good) {
        Overlay(*good, *salvaged);
        root_ = std::move(good);
        told += std::to_string(values) + " settings were read back from it, the others from the last good copy " +
                BackupPath() + ".";
    } else {
        root_ = std::move(salvaged);
        told += values == 0 ? std::string("The settings start empty.")
                            : std::to_string(values) + " settings were read back from it.";
    }
    Report(told);
    ForgetFile();
    stamp_ = Stamp{};
    stampValid_ = true;
    if (values > 0 || !root_->subKeys.empty() || !root_->values.empty()) Save(false);
    return true;
}

// Writes root_ atomically. On failure the file is left as it was and the next
// use re-reads it, dropping the change that could not be saved.
bool RegistryStore::Save(bool keepBackup) {
    const std::string path = FilePath();
    std::string temp = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    auto fail = [&](const char* what, int err) {
        Report("The settings cannot be saved to " + path + " (" + what + "): " + ErrnoText(err), false);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
        }
        stampValid_ = false;
        return false;
    };
    if (fd < 0) return fail("create", errno);
    if (::fchmod(fd, 0600) != 0) return fail("chmod", errno);
    if (!WriteAll(fd, Serialize(*root_))) return fail("write", errno);
    if (::fsync(fd) != 0) return fail("fsync", errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail("stat", errno);
    if (keepBackup && stamp_.exists) {
        // The file being replaced read as good: it stays as the last good
        // copy, a second name for it put in place in one step.
        const std::string link = BackupPath() + ".new";
        ::unlink(link.c_str());
        if (::link(path.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), BackupPath().c_str()) != 0)
            ::unlink(link.c_str());
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename", errno);
    SyncFolder(folder_);
    ForgetFile();
    heldFd_ = fd;
    stamp_ = Stamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    stampValid_ = true;
    lastProblem_.clear();
    return true;
}

// Lock, bring up to date, change, write. change returns whether it changed
// anything; nothing changed means nothing to write. Called with mutex_ held.
bool RegistryStore::Mutate(const std::function<bool(Key& root)>& change) {
    if (readOnly_) {
        Report("The settings file " + FilePath() + " is read only.", false);
        return false;
    }
    if (!EnsureFolder()) return false;
    FolderLock lock(folder_);
    if (!lock.Ok()) {
        Report("The settings folder " + folder_ + " cannot be locked: " + ErrnoText(lock.Error()), false);
        return false;
    }
    if (!Load(true)) return false;
    if (!change(*root_)) return true;
    return Save();
}

const RegistryStore::Key* RegistryStore::Find(std::string_view keyPath) {
    Load(false);
    return Descend(*root_, SplitKeyPath(keyPath), false);
}

bool RegistryStore::KeyExists(std::string_view keyPath) {
    bool exists;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        exists = Find(keyPath) != nullptr;
    }
    FlushReports();
    return exists;
}

bool RegistryStore::CreateKey(std::string_view keyPath) {
    bool exists;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        exists = Find(keyPath) != nullptr;
        if (!exists) {
            auto parts = SplitKeyPath(keyPath);
            exists = Mutate([&](Key& root) {
                bool created = false;
                Descend(root, parts, true, &created);
                return created;
            });
        }
    }
    FlushReports();
    return exists;
}

RegistryStore::Lookup RegistryStore::ReadValue(std::string_view keyPath, std::string_view name, std::string* value) {
    Lookup result = Lookup::NoKey;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (const Key* key = Find(keyPath)) {
            auto it = key->values.find(Fold(name));
            if (it == key->values.end()) {
                result = Lookup::NoValue;
            } else {
                result = Lookup::Found;
                if (value) *value = it->second.data;
            }
        }
    }
    FlushReports();
    return result;
}

bool RegistryStore::WriteValue(std::string_view keyPath, std::string_view name, std::string_view value) {
    bool ok;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto parts = SplitKeyPath(keyPath);
        ok = Mutate([&](Key& root) {
            bool created = false;
            Key* key = Descend(root, parts, true, &created);
            auto it = key->values.find(Fold(name));
            if (it != key->values.end() && it->second.data == value) return created;
            SetValue(*key, name, value);
            return true;
        });
    }
    FlushReports();
    return ok;
}

std::vector<std::string> RegistryStore::SubKeyNames(std::string_view keyPath) {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (const Key* key = Find(keyPath))
            for (const auto& [folded, child] : key->subKeys) names.push_back(child->name);
    }
    FlushReports();
    return names;
}

std::vector<std::string> RegistryStore::ValueNames(std::string_view keyPath) {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (const Key* key = Find(keyPath))
            for (const auto& [folded, v] : key->values) names.push_back(v.name);
    }
    FlushReports();
    return names;
}

bool RegistryStore::DeleteKey(std::string_view keyPath) {
    auto parts = SplitKeyPath(keyPath);
    if (parts.empty()) return false;
    bool deleted = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (Find(keyPath) != nullptr) {
            std::string last = Fold(parts.back());
            parts.pop_back();
            bool ok = Mutate([&](Key& root) {
                Key* parent = Descend(root, parts, false);
                deleted = parent && parent->subKeys.erase(last) > 0;
                return deleted;
            });
            deleted = deleted && ok;
        }
    }
    FlushReports();
    return deleted;
}

}  // namespace tavora
