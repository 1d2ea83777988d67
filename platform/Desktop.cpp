#include "platform/Desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/Environment.h"
#include "platform/TextBytes.h"

namespace tavora {

// ---- Command line --------------------------------------------------------

namespace {
std::vector<std::string> commandLine;
}

void SetCommandLine(std::vector<std::string> arguments) { commandLine = std::move(arguments); }

void SetCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.emplace_back(argv[i]);
    SetCommandLine(std::move(arguments));
}

int ParamCount() { return commandLine.empty() ? 0 : static_cast<int>(commandLine.size()) - 1; }

std::string ParamStr(int index) {
    if (index < 0 || index >= static_cast<int>(commandLine.size())) return {};
    return commandLine[static_cast<std::size_t>(index)];
}

// ---- Starting programs and opening documents -----------------------------

namespace {
ProgramLauncher launcher;
}

void SetProgramLauncher(ProgramLauncher l) { launcher = std::move(l); }

bool LaunchDetached(const QString& program, const QStringList& arguments) {
    if (launcher) return launcher(program, arguments);
    return QProcess::startDetached(program, arguments);
}

bool OpenWithDesktop(const QString& pathOrUrl) {
    if (pathOrUrl.isEmpty()) return false;
    QString argument = pathOrUrl;
    // A name that starts with "-" would be read as an option by xdg-open.
    if (argument.startsWith(QLatin1Char('-'))) argument.prepend(QStringLiteral("./"));
    return LaunchDetached(QStringLiteral("xdg-open"), {argument});
}

// ---- Icons ---------------------------------------------------------------

namespace {

struct IconEntry {
    QString name;
    QString fallback;
};

std::mutex iconMutex;
// The fixed first entries; DefaultIconIndex (3) is the program icon.
std::vector<IconEntry> icons = {
    {QStringLiteral("unknown"), QStringLiteral("unknown")},
    {QStringLiteral("text-plain"), QStringLiteral("text-x-generic")},
    {QStringLiteral("inode-directory"), QStringLiteral("folder")},
    {QStringLiteral("application-x-executable"), QStringLiteral("application-x-executable")},
};

int IndexOfIcon(const QMimeType& type) {
    if (!type.isValid() || type.iconName().isEmpty()) return DefaultIconIndex;
    std::lock_guard lock(iconMutex);
    for (std::size_t i = 0; i < icons.size(); ++i)
        if (icons[i].name == type.iconName()) return static_cast<int>(i);
    icons.push_back({type.iconName(), type.genericIconName()});
    return static_cast<int>(icons.size()) - 1;
}

}  // namespace

int IconIndexForExtension(const QString& fileName) {
    return IndexOfIcon(QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

int IconIndexForFolder(const QString& path) {
    // A folder is recognised from its directory entry; nothing is read.
    return IndexOfIcon(QMimeDatabase().mimeTypeForFile(QFileInfo(path)));
}

int IconCount() {
    std::lock_guard lock(iconMutex);
    return static_cast<int>(icons.size());
}

QString IconName(int index) {
    std::lock_guard lock(iconMutex);
    if (index < 0 || index >= static_cast<int>(icons.size())) return {};
    return icons[static_cast<std::size_t>(index)].name;
}

QString IconFallbackName(int index) {
    std::lock_guard lock(iconMutex);
    if (index < 0 || index >= static_cast<int>(icons.size())) return {};
    return icons[static_cast<std::size_t>(index)].fallback;
}

// ---- Folders -------------------------------------------------------------

QString TempPath() {
    std::string root = CurrentEnvironment().tempRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root.empty() ? QStringLiteral("/tmp") : FromFileName(root);
}

QString UserFolderPath(UserFolder folder) {
    switch (folder) {
        case UserFolder::Desktop: return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        case UserFolder::Documents: return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        case UserFolder::Applications: return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        case UserFolder::Autostart:
            // The XDG autostart folder: $XDG_CONFIG_HOME/autostart.
            return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/autostart");
    }
    return {};
}

// ---- File system ---------------------------------------------------------

namespace {

QString AbsoluteClean(const std::string& path) {
    return QDir::cleanPath(QFileInfo(FromFileName(path)).absoluteFilePath());
}

// The home folder as the environment and as the password database name it.
QStringList HomeFolders() {
    QStringList homes;
    auto add = [&homes](const QString& home) {
        if (home.isEmpty()) return;
        homes << QDir::cleanPath(home);
        QString canonical = QFileInfo(home).canonicalFilePath();
        if (!canonical.isEmpty()) homes << canonical;
    };
    add(QDir::homePath());
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) add(FromFileName(pw->pw_dir));
    return homes;
}

bool ContainsOrIs(const QString& folder, const QString& inner) {
    if (folder == QStringLiteral("/")) return true;
    return inner == folder || inner.startsWith(folder + QLatin1Char('/'));
}

// Names in an open folder, "." and ".." left out.
std::vector<std::string> EntriesOf(int dirFd) {
    std::vector<std::string> names;
    int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

void RemoveEntry(int parentFd, const std::string& name);

// Empties an open folder. The folder is made writable for its owner first:
// on this system a read-only entry goes with its folder's write permission.
// The second pass takes whatever the first could not remove.
void ClearFolder(int dirFd) {
    struct stat st {};
    if (fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU);
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& name : EntriesOf(dirFd)) RemoveEntry(dirFd, name);
}

void RemoveEntry(int parentFd, const std::string& name) {
    struct stat st {};
    if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        // Files, symbolic links, sockets: the entry itself goes.
        unlinkat(parentFd, name.c_str(), 0);
        return;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parentFd, name.c_str(), flags);
    if (fd < 0 && errno == EACCES &&
        fchmodat(parentFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
        fd = openat(parentFd, name.c_str(), flags);
    if (fd < 0) return;
    ClearFolder(fd);
    close(fd);
    unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

bool IsProtectedFolder(const std::string& path) {
    if (path.empty()) return true;
    QStringList candidates{AbsoluteClean(path)};
    QString canonical = QFileInfo(FromFileName(path)).canonicalFilePath();
    if (!canonical.isEmpty()) candidates << canonical;
    const QStringList homes = HomeFolders();
    for (const QString& c : candidates) {
        if (c == QStringLiteral("/")) return true;
        for (const QString& home : homes)
            if (ContainsOrIs(c, home)) return true;
    }
    return false;
}

void RemoveTree(const std::string& path) {
    if (IsProtectedFolder(path)) return;
    const std::string absolute = ToFileName(AbsoluteClean(path));
    const std::size_t slash = absolute.rfind('/');
    if (slash == std::string::npos || slash + 1 >= absolute.size()) return;
    const std::string parent = slash == 0 ? std::string("/") : absolute.substr(0, slash);
    const std::string name = absolute.substr(slash + 1);

    int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    struct stat st {};
    if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            unlinkat(parentFd, name.c_str(), 0);
        else if (S_ISDIR(st.st_mode))
            RemoveEntry(parentFd, name);
    }
    close(parentFd);
}

namespace {

std::mutex fileSeamMutex;
TFileStepSeam fileStepSeam;

// 0, or the errno the seam makes the step fail with.
int InjectedFileFault(const char* step, const std::string& path) {
    std::lock_guard<std::mutex> lock(fileSeamMutex);
    return fileStepSeam ? fileStepSeam(step, path) : 0;
}

bool StepFails(const char* step, const std::string& path) {
    if (const int error = InjectedFileFault(step, path)) {
        errno = error;
        return true;
    }
    return false;
}

// The folder a path's file goes into, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What is at a path before it is written: a regular file's permission
// bits, or nothing (absent, or not a regular file).
struct TPlace {
    bool regular = false;
    mode_t mode = 0;
    std::uint64_t size = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

TPlace PlaceOf(const std::string& path) {
    TPlace place;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        place.regular = true;
        place.mode = st.st_mode & 0777;
        place.size = std::uint64_t(st.st_size);
        place.owner = st.st_uid;
        place.group = st.st_gid;
    }
    return place;
}

// Whether the process may replace other users' files in a sticky folder:
// root, or a program given the capability that overrides owner checks.
bool OverridesOwnerChecks() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ::geteuid() == 0;
    char text[4096];
    ssize_t n;
    do n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return ::geteuid() == 0;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nCapEff:");
    if (!line) return ::geteuid() == 0;
    const unsigned long long caps = std::strtoull(line + 8, nullptr, 16);
    constexpr unsigned long long OwnerOverride = 1ull << 3;  // CAP_FOWNER
    return (caps & OwnerOverride) != 0;
}

// True when the regular file at `path` holds exactly `bytes`.
bool HoldsBytes(const std::string& path, const TPlace& place, std::string_view bytes) {
    if (!place.regular || place.size != bytes.size()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[65536];
    std::size_t at = 0;
    bool same = true;
    while (same) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = n == 0 && at == bytes.size();
            break;
        }
        same = at + std::size_t(n) <= bytes.size() && std::memcmp(buffer, bytes.data() + at, std::size_t(n)) == 0;
        at += std::size_t(n);
    }
    ::close(fd);
    return same;
}

// A new file made without a name in the folder of `path`, to be linked in
// under its name when complete: one entry is made in the folder, instead of
// a temporary's entry, its removal and a rename. -1 where the file system
// cannot make one.
int OpenUnnamed(const std::string& path, mode_t mode) {
    return ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// A new file of its own beside `path` ("<path>.tmp-" and six random
// characters), asking the system for `mode`: as with every file a program
// makes, the user's umask (or the folder's default access list) takes its
// share. -1 (errno set) when none can be made.
int CreateBeside(const std::string& path, mode_t mode, std::string& temp) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".tmp-";
        for (int i = 0; i < 6; ++i) temp += letters[random() % (sizeof letters - 1)];
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file its name; fails with EEXIST when something has
// taken the name meanwhile.
bool LinkUnnamed(int fd, const std::string& path) {
    char self[48];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A complete file beside `path`, put into place under its name; synced first
// when `sync` (otherwise the caller syncs later). Where nothing is at the
// place, the file is made unnamed and linked in; otherwise it is a temporary
// renamed over the old file. With `keptFd` the file stays open for the
// caller's sync (its descriptor goes there; -1 when nothing was written).
// A new file is made asking for `newFileMode`, which the user's umask cuts
// as it cuts every program's; a file written over keeps its own mode.
TAtomicWrite WriteAtomic(const std::string& path, std::string_view bytes, unsigned newFileMode, bool sync,
                         const TPlace& place, int* keptFd = nullptr, bool mayLink = true) {
    if (keptFd) *keptFd = -1;
    if (StepFails("create", path)) return TAtomicWrite::NotCreated;
    // A file the user made read-only stays as it is: the folder alone would
    // let the new file be renamed over it, replacing it without a word.
    if (place.regular)
        if (const int refused = ReadOnlyFileError(path)) {
            errno = refused;
            return TAtomicWrite::NotCreated;
        }
    // Private until it has the old file's owner and mode; a new file gets
    // its mode from the system as it is made.
    const mode_t asked = place.regular ? mode_t(0600) : mode_t(newFileMode & 0777);
    std::string temp;
    int fd = mayLink && !place.regular ? OpenUnnamed(path, asked) : -1;
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        fd = CreateBeside(path, asked, temp);
        if (fd < 0) return TAtomicWrite::NotCreated;
    }
    // The file keeps its owner and group where the system lets it (root
    // saving another user's file): a save must not take the file from
    // its owner. Before the mode, which a change of owner may clear.
    if (place.regular) KeepOwnerAndGroup(fd, place.owner, place.group);
    bool ok = !StepFails("write", path);
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ok = ok && (!place.regular || ::fchmod(fd, place.mode) == 0) &&
         (!sync || (!StepFails("sync", path) && ::fsync(fd) == 0));
    ok = ok && !StepFails("rename", path);
    if (ok && unnamed && !LinkUnnamed(fd, path)) {
        // The name was taken meanwhile, or the system cannot link such a
        // file: written again the usual way, over whatever is there now.
        ::close(fd);
        return WriteAtomic(path, bytes, newFileMode, sync, PlaceOf(path), keptFd, false);
    }
    if (ok && !unnamed) {
        // A temporary not kept open is closed (its last error seen) before
        // it takes the place.
        if (!keptFd) {
            ok = ::close(fd) == 0;
            fd = -1;
        }
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    }
    if (ok && keptFd) {
        *keptFd = fd;
        return TAtomicWrite::Written;
    }
    if (!ok) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!unnamed) ::unlink(temp.c_str());
        errno = error;
        return TAtomicWrite::NotWritten;
    }
    return fd < 0 || ::close(fd) == 0 ? TAtomicWrite::Written : TAtomicWrite::NotWritten;
}

// What a folder held when a batch came to it: each name, and whether it was
// a regular file. False when the folder cannot be read.
bool ListFolder(const std::string& folder, std::unordered_map<std::string, bool>& entries) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        entries.emplace(n, entry->d_type == DT_REG);
    }
    ::closedir(dir);
    return true;
}

// Files a batch has handed to its flusher and not yet closed; the writer
// waits above this, so that a large export stays far below the limit.
constexpr std::size_t MaxOpenBatchFiles = 256;
// How many written files wake the flusher.
constexpr std::size_t HandOverFiles = 64;

}  // namespace

void SetFileStepSeam(TFileStepSeam seam) {
    std::lock_guard<std::mutex> lock(fileSeamMutex);
    fileStepSeam = std::move(seam);
}

namespace {

// A folder as the kernel reaches it, every link on the way resolved and
// ".." taken from where the kernel stands, not from the name's text; ""
// when it cannot be reached.
std::string PhysicalFolder(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return {};
    std::string resolved(real);
    std::free(real);
    return resolved;
}

std::string JoinName(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    bool followed = false;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const std::string to = ReadSymbolicLink(current);
        if (to.empty()) break;
        if (to.front() == '/') {
            current = to;
        } else {
            // The kernel takes a relative target from the folder it found the
            // link in. Where that folder was reached through another link,
            // its name's text says nothing of where ".." leads: joined to
            // the text and tidied, the target would be another file.
            const std::string folder = PhysicalFolder(FolderOf(current));
            if (folder.empty()) break;
            current = JoinName(folder, to);
        }
        followed = true;
    }
    if (!followed) return current;
    // Named by its real folder, so that the file's checks, the new file
    // made beside it and the messages all meet the folder the kernel will
    // write in. Where that folder is missing, the part that is there is
    // named as it really is and the rest as the link gave it: writing there
    // fails as the kernel fails, at the first folder that is missing.
    std::string folder = current, rest;
    for (;;) {
        const std::size_t slash = folder.rfind('/');
        const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return current;
        rest = rest.empty() ? name : name + "/" + rest;
        folder = FolderOf(folder);
        if (const std::string real = PhysicalFolder(folder); !real.empty()) return JoinName(real, rest);
        if (folder == "/" || folder == ".") return current;
    }
}

int ReadOnlyFileError(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if ((st.st_mode & 0222) == 0) return EACCES;
    if (::access(path.c_str(), W_OK) != 0) {
        const int error = errno;
        return error == EACCES || error == EPERM || error == EROFS ? error : 0;
    }
    // A sticky folder lets only the file's owner, the folder's owner (or
    // root) put another file in its place or take its name away.
    struct stat folder {};
    const uid_t me = ::geteuid();
    if (st.st_uid != me && ::stat(FolderOf(FollowLinks(path)).c_str(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me && !OverridesOwnerChecks())
        return EPERM;
    return 0;
}

TAtomicWrite WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    // The file the user named is the one a link leads to: it is written in
    // its own folder, and the link is left as it is.
    const std::string target = FollowLinks(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return TAtomicWrite::NotCreated;
    }
    return WriteAtomic(target, bytes, newFileMode, true, PlaceOf(target));
}

// Takes the written files in their order, starts the writing out of all it
// has been handed, then waits for each one's data and closes it. Its first
// failure is kept for Finish.
struct TAtomicWriteBatch::TFlusher {
    struct TFile {
        std::string path;
        int fd;
    };

    ~TFlusher() { Drain(); }

    // Blocks while too many handed files are still open.
    void Hand(std::string path, int fd) {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [this] { return open < MaxOpenBatchFiles; });
        queue.push_back({std::move(path), fd});
        ++open;
        if (!started) {
            started = true;
            try {
                thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the writer flushes for itself.
                inline_ = true;
            }
        }
        if (inline_) {
            std::vector<TFile> files = Take();
            lock.unlock();
            Flush(files);
            return;
        }
        // Woken for a good handful at a time: a wake-up per file would cost
        // the writer more than the flush saves it.
        if (idle && queue.size() >= HandOverFiles) wake.notify_one();
    }

    // Waits until every handed file is flushed and the thread has ended.
    void Drain() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
    }

    std::string failedPath;
    int error = 0;

private:
    std::vector<TFile> Take() {
        std::vector<TFile> files(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue.clear();
        return files;
    }

    void Run() {
        for (;;) {
            std::vector<TFile> files;
            {
                std::unique_lock<std::mutex> lock(mutex);
                idle = true;
                wake.wait(lock, [this] { return closing || queue.size() >= HandOverFiles; });
                idle = false;
                if (queue.empty()) return;
                files = Take();
            }
            Flush(files);
        }
    }

    void Flush(std::vector<TFile>& files) {
        // All are started first, so the disk works on them together.
        for (const TFile& file : files) (void)::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        for (TFile& file : files) {
            bool ok = !StepFails("flush", file.path) &&
                      ::sync_file_range(
                          file.fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
            int reason = ok ? 0 : errno;
            if (::close(file.fd) != 0 && ok) {
                ok = false;
                reason = errno;
            }
            if (!ok) {
                // Writers that flush for themselves may get here together.
                std::lock_guard<std::mutex> lock(mutex);
                if (failedPath.empty()) {
                    failedPath = file.path;
                    error = reason ? reason : EIO;
                }
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        open -= files.size();
        room.notify_all();
    }

    std::mutex mutex;
    std::condition_variable wake, room;
    std::deque<TFile> queue;
    std::size_t open = 0;
    bool started = false, closing = false, inline_ = false, idle = false;
    std::thread thread;
};

// What the batch knows of each folder it has come to: what it held then
// (listed once, the names and which were regular files), the names written
// there since, and whether a file was written there (the folder is then
// synced; set by the writer threads too).
struct TAtomicWriteBatch::TFolderState {
    bool listed = false;                          // `found` holds what was there
    std::unordered_map<std::string, bool> found;  // name: a regular file
    std::atomic<bool> written{false};
    std::set<std::string> names;
    // Nothing was at the name when the batch came, and the batch has not
    // written there since.
    bool New(const std::string& name) const { return listed && !found.count(name) && !names.count(name); }
};
struct TAtomicWriteBatch::TFolders {
    using TFolder = TFolderState;
    std::map<std::string, TFolder> byPath;
};

// The threads writing behind the caller. Each takes its own files in the
// order handed; a name always goes to the same one, so two writes of one
// file keep their order. The first failure (in the order handed) is kept.
struct TAtomicWriteBatch::TWriters {
    struct TJob {
        std::uint64_t order;
        std::string path, bytes;
        unsigned mode;
        bool free;
        std::atomic<bool>* written;
    };
    struct TLane {
        std::mutex mutex;
        std::condition_variable wake, room;
        std::deque<TJob> queue;
        std::size_t bytes = 0;
        bool closing = false, idle = false;
        bool hurry = false;  // the caller waits for room
        std::thread thread;
    };
    std::vector<std::unique_ptr<TLane>> lanes;
    std::uint64_t handed = 0;
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> failedOrder{0};
    std::mutex failMutex;
    std::string failedPath;
    int error = 0;
    std::atomic<std::size_t> written{0}, unchanged{0};
    std::vector<std::string> notWritten;  // failed, or skipped after a failure (under failMutex)

    void Skipped(const TJob& job) {
        std::lock_guard<std::mutex> lock(failMutex);
        notWritten.push_back(job.path);
    }
    void Failed(const TJob& job, int reason) {
        std::lock_guard<std::mutex> lock(failMutex);
        notWritten.push_back(job.path);
        if (failed && failedOrder < job.order) return;
        failedOrder = job.order;
        failedPath = job.path;
        error = reason ? reason : EIO;
        failed = true;
    }
    int Error() {
        std::lock_guard<std::mutex> lock(failMutex);
        return error;
    }
};

// Files and bytes a writer thread may have waiting: the caller waits above
// either (a lone file larger than the bytes is still taken).
constexpr std::size_t MaxWaitingFiles = 64;
constexpr std::size_t MaxWaitingBytes = std::size_t(8) << 20;
// How many waiting files wake an idle writer thread: where the files cost
// little (most found unchanged), a wake-up per file would cost more.
constexpr std::size_t WakeWriterFiles = 16;

TAtomicWriteBatch::TAtomicWriteBatch(TDurability durability)
    : folders_(std::make_unique<TFolders>()), durability_(durability) {}

TAtomicWriteBatch::~TAtomicWriteBatch() {
    if (!finished_) Finish();
}

void TAtomicWriteBatch::WriteBehind(unsigned threads) {
    if (finished_ || writers_ || threads == 0) return;
    if (!flusher_ && durability_ == TDurability::Durable) flusher_ = std::make_unique<TFlusher>();
    auto writers = std::make_unique<TWriters>();
    TWriters& w = *writers;
    for (unsigned i = 0; i < threads; ++i) {
        auto lane = std::make_unique<TWriters::TLane>();
        TWriters::TLane& l = *lane;
        try {
            l.thread = std::thread([this, &w, &l] {
                for (;;) {
                    std::unique_lock<std::mutex> lock(l.mutex);
                    if (l.queue.empty()) {
                        l.idle = true;
                        l.wake.wait(lock, [&] { return l.closing || l.hurry || l.queue.size() >= WakeWriterFiles; });
                        l.idle = l.hurry = false;
                        if (l.queue.empty()) return;
                    }
                    TWriters::TJob job = std::move(l.queue.front());
                    lock.unlock();
                    // After a failure nothing handed later is written: the
                    // caller stops at its next file.
                    if (!w.failed || job.order < w.failedOrder) {
                        errno = 0;
                        try {
                            if (WriteNow(job.path, job.bytes, job.mode, job.free, *job.written) !=
                                TAtomicWrite::Written)
                                w.Failed(job, errno);
                        } catch (const std::bad_alloc&) {
                            w.Failed(job, ENOMEM);  // as the caller's own write would have thrown
                        }
                    } else {
                        w.Skipped(job);
                    }
                    lock.lock();
                    l.bytes -= job.bytes.size();
                    l.queue.pop_front();
                    l.room.notify_all();
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads, or none: Write writes itself
        }
        w.lanes.push_back(std::move(lane));
    }
    if (!w.lanes.empty()) writers_ = std::move(writers);
}

std::string TAtomicWriteBatch::FailedPathSoFar() const {
    if (!writers_) return failedWriting_ ? failedPath_ : std::string();
    std::lock_guard<std::mutex> lock(writers_->failMutex);
    return writers_->failedPath;
}

void TAtomicWriteBatch::StopWriters() {
    if (!writers_) return;
    for (auto& lane : writers_->lanes) {
        {
            std::lock_guard<std::mutex> lock(lane->mutex);
            lane->closing = true;
        }
        lane->wake.notify_all();
    }
    for (auto& lane : writers_->lanes)
        if (lane->thread.joinable()) lane->thread.join();
    writtenCount_ += writers_->written;
    unchangedCount_ += writers_->unchanged;
    notWritten_.insert(notWritten_.end(), writers_->notWritten.begin(), writers_->notWritten.end());
    if (writers_->failed) {
        failedPath_ = writers_->failedPath;
        firstError_ = writers_->error;
        failedWriting_ = true;
    }
    writers_.reset();
}

TAtomicWriteBatch::TFolderState& TAtomicWriteBatch::FolderState(const std::string& path) {
    std::string folder = FolderOf(path);
    auto known = folders_->byPath.find(folder);
    if (known == folders_->byPath.end()) {
        known = folders_->byPath.try_emplace(std::move(folder)).first;
        known->second.listed = ListFolder(known->first, known->second.found);
    }
    return known->second;
}

bool TAtomicWriteBatch::IsKnownNoLink(const std::string& path) {
    if (finished_) return false;
    const TFolderState& where = FolderState(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    if (where.New(name) || where.names.count(name)) return true;
    const auto found = where.found.find(name);
    return found != where.found.end() && found->second;
}

TAtomicWrite TAtomicWriteBatch::Write(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    if (finished_) return TAtomicWrite::NotCreated;
    if (writers_ && writers_->failed) {
        errno = writers_->Error();
        return TAtomicWrite::NotWritten;
    }
    TFolders::TFolder& where = FolderState(path);
    // A name that was not in the folder when the batch came to it, and that
    // the batch has not written, is free: it is not looked up. (Should
    // another program take it meanwhile, the name is found taken when the
    // file is linked in, and the file is written over it the usual way.)
    const std::string name = path.substr(path.rfind('/') + 1);
    const bool free = where.New(name);
    where.names.insert(name);
    if (!writers_) {
        const TAtomicWrite result = WriteNow(path, bytes, newFileMode, free, where.written);
        if (result != TAtomicWrite::Written) notWritten_.push_back(path);
        return result;
    }
    TWriters& w = *writers_;
    TWriters::TLane& lane = *w.lanes[std::hash<std::string>()(path) % w.lanes.size()];
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(lane.mutex);
        while (!lane.queue.empty() &&
               (lane.queue.size() >= MaxWaitingFiles || lane.bytes + bytes.size() > MaxWaitingBytes)) {
            if (lane.idle) {
                lane.hurry = true;
                lane.wake.notify_one();
            }
            lane.room.wait(lock);
        }
        lane.queue.push_back({++w.handed, path, std::string(bytes), newFileMode, free, &where.written});
        lane.bytes += bytes.size();
        wake = lane.idle && lane.queue.size() >= WakeWriterFiles;
    }
    if (wake) lane.wake.notify_one();
    return TAtomicWrite::Written;
}

// One file, on the caller's thread or a writer thread.
TAtomicWrite TAtomicWriteBatch::WriteNow(const std::string& path, std::string_view bytes, unsigned newFileMode,
                                         bool free, std::atomic<bool>& written) {
    // The same bytes are not written again: the file, its time and its
    // place on the disk stay as they are.
    const TPlace place = free ? TPlace{} : PlaceOf(path);
    if (!free && HoldsBytes(path, place, bytes)) {
        if (writers_)
            ++writers_->unchanged;
        else
            ++unchangedCount_;
        return TAtomicWrite::Written;
    }
    int fd = -1;
    const bool durable = durability_ == TDurability::Durable;
    // A scratch file is closed (its last error seen) as soon as it is made.
    const TAtomicWrite result = WriteAtomic(path, bytes, newFileMode, false, place, durable ? &fd : nullptr, true);
    if (result == TAtomicWrite::Written) {
        if (writers_)
            ++writers_->written;
        else
            ++writtenCount_;
        written = true;
        if (durable) {
            if (!flusher_) flusher_ = std::make_unique<TFlusher>();
            flusher_->Hand(path, fd);
        }
    }
    return result;
}

void TAtomicWriteBatch::Fail(const std::string& path, int error) {
    if (!failedPath_.empty()) return;
    failedPath_ = path;
    firstError_ = error ? error : EIO;
}

bool TAtomicWriteBatch::Finish() {
    if (finished_) return failedPath_.empty();
    finished_ = true;
    // What is still waiting is written first.
    StopWriters();
    // Every file and folder is synced, also after one has failed. The data
    // of each file is waited for; the folders' syncs commit the metadata.
    if (flusher_) {
        flusher_->Drain();
        if (!flusher_->failedPath.empty()) Fail(flusher_->failedPath, flusher_->error);
        flusher_.reset();
    }
    for (const auto& [folder, state] : folders_->byPath) {
        if (!state.written || durability_ == TDurability::Scratch) continue;
        if (StepFails("sync", folder)) {
            Fail(folder, errno);
            continue;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) Fail(folder, errno);
        if (fd >= 0) ::close(fd);
    }
    folders_->byPath.clear();
    if (!failedPath_.empty()) errno = firstError_;
    return failedPath_.empty();
}

void KeepOwnerAndGroup(int fd, unsigned owner, unsigned group) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return;
    if (made.st_uid == owner && made.st_gid == group) return;
    // Both at once where the owner may be kept; the call changes nothing when
    // it fails, so the group is then asked for alone.
    if (made.st_uid != owner && ::fchown(fd, uid_t(owner), gid_t(group)) == 0) return;
    if (made.st_gid != group) (void)::fchown(fd, uid_t(-1), gid_t(group));
}

bool CopyFileReplacing(const std::string& source, const std::string& destination) {
    if (source.empty() || destination.empty()) return false;
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    std::string temp = destination + ".copy-XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        close(in);
        errno = error;
        return false;
    }

    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got && ok;) {
            ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                ok = false;
            } else {
                done += put;
            }
        }
        if (!ok) break;
    }
    const int readError = errno;
    close(in);
    errno = readError;
    if (ok) {
        // The copy is the source's as its bits are, where the system allows.
        KeepOwnerAndGroup(out, st.st_uid, st.st_gid);
        fchmod(out, st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        ok = fsync(out) == 0;
    }
    int error = ok ? 0 : (errno ? errno : EIO);
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), destination.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = error;  // the reason of the failed step, not of the clean-up
    }
    return ok;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    if (target.empty() || link.empty()) return false;
    struct stat st {};
    if (lstat(link.c_str(), &st) != 0) return errno == ENOENT && symlink(target.c_str(), link.c_str()) == 0;
    if (!S_ISLNK(st.st_mode)) return false;
    // Replace the old link in one step: make the new one beside it, rename.
    static std::atomic<unsigned> counter{0};
    const std::string temp = link + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (symlink(target.c_str(), temp.c_str()) != 0) return false;
    if (rename(temp.c_str(), link.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

std::string ReadSymbolicLink(const std::string& link) {
    if (link.empty()) return {};
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tavora
