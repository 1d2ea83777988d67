/*
 * Searches one folder, or a tree breadth first, for names that fit a mask, and can run that search
 * on a worker thread. Execute drives SearchFolder, which reads a folder, sorts what it kept,
 * queues the subfolders and then reports the hits through OnFind. TFindThread installs its own
 * OnFind: the worker appends paths to pending_ under mutex_ and posts a Deliver to the owner's
 * thread, which swaps the batch out. generation_ ties queued calls to their run, so a call left
 * over from a finished run does nothing.
 */
#include "dialogs/uFindFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <deque>

#include "foundation/uMsgDir.h"
#include "foundation/uflviewCore.h"
#include "platform/TextBytes.h"

namespace tavora {

// Option o sets the bit of value bits[o]: read-only, system and archive together give 1 + 4 + 32 =
// 37.
std::uint32_t AttributeMask(TAttrOptions options) {
    static constexpr std::uint32_t bits[] = {1, 2, 4, 8, 16, 32};
    std::uint32_t mask = 0;
    for (int o = ffReadOnly; o <= ffArchive; ++o)
        if (options & AttrOpt(TAttrOption(o))) mask |= bits[o];
    return mask;
}

namespace {

enum class EntryKind : std::uint8_t { File, Folder, System };

EntryKind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode) || S_ISLNK(mode)) return EntryKind::File;
    return EntryKind::System;
}

struct Entry {
    std::string name;
    EntryKind kind;
};

}  // namespace

TFindFile::TFindFile(QObject* parent) : QObject(parent), Directory(ToFileName(QDir::homePath())) {}

void TFindFile::Execute() {
    Files.clear();
    totalSize_ = 0;
    dirCount_ = 0;
    fileCount_ = 0;
    visited_.clear();
    // Filter and Attributes are taken over before BeforeExecute fires, so changing them in that
    // handler does not touch this run. Directory and Recurse are read after it and can still be
    // set there.
    patterns_ = SplitMask(Filter);
    mask_ = AttributeMask(Attributes);
    if (BeforeExecute) BeforeExecute(this);
    if (!Directory.empty()) {
        std::string start = Directory;
        if (start.back() != '/') start += '/';
        if (!Recurse) {
            SearchFolder(start, nullptr);
        } else {
            // Level by level: a folder's subfolders wait behind every folder
            // of the level above.
            std::deque<std::string> queue{start};
            std::vector<std::string> subfolders;
            while (!queue.empty() && !Cancelled()) {
                subfolders.clear();
                // False means a stop was asked for. A folder that cannot be opened returns true,
                // so one unreadable folder does not end the walk.
                if (!SearchFolder(queue.front(), &subfolders)) break;
                queue.pop_front();
                for (std::string& sub : subfolders) queue.push_back(std::move(sub));
            }
        }
    }
    if (AfterExecute) AfterExecute(this);
}

bool TFindFile::SearchFolder(const std::string& folder, std::vector<std::string>* subfolders) {
    if (Cancelled()) return false;
    if (OnNewPath) {
        bool cancel = false;
        OnNewPath(this, folder, cancel);
        if (cancel) {
            Cancel();
            return false;
        }
    }
    // The start folder may itself be a link the user chose; below it only
    // real folders are entered (one swapped for a link meanwhile is not).
    const bool isStart = visited_.empty();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isStart ? 0 : O_NOFOLLOW));
    if (fd < 0) return true;  // gone or not readable: nothing there
    struct stat st {};
    // The insert fails when this device and inode pair was seen before, and the folder is then
    // skipped without ending the run. The first insert also makes visited_ non-empty, which is how
    // later folders are told from the start folder.
    if (::fstat(fd, &st) != 0 || !visited_.emplace(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)).second) {
        ::close(fd);
        return true;
    }
    // On success dir owns fd and closedir closes it; on failure the descriptor still has to be
    // closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return true;
    }
    const bool wantHidden = mask_ & faHidden;
    const bool wantSystem = mask_ & faSysFile;
    const bool wantFolders = mask_ & faDirectory;
    auto matches = [this](const std::string& name) {
        for (const std::string& pattern : patterns_)
            if (MatchesFileMask(name, pattern)) return true;
        return false;
    };

    std::vector<Entry> entries;
    bool stopped = false;
    while (const dirent* e = ::readdir(dir)) {
        if (Cancelled()) {
            stopped = true;
            break;
        }
        const char* raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
        // Dot files are the hidden ones: neither found nor walked into.
        if (raw[0] == '.' && !wantHidden) continue;
        EntryKind kind = EntryKind::File;
        switch (e->d_type) {
            case DT_DIR: kind = EntryKind::Folder; break;
            case DT_REG:
            case DT_LNK: kind = EntryKind::File; break;
            case DT_UNKNOWN: {
                struct stat est {};
                // Some file systems do not fill in d_type, so the entry's own mode is asked for,
                // without following a link. An entry that is gone by now is skipped.
                if (::fstatat(::dirfd(dir), raw, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
                kind = KindOfMode(est.st_mode);
                break;
            }
            default: kind = EntryKind::System; break;
        }
        std::string name(raw);
        const bool walk = kind == EntryKind::Folder && subfolders;
        // When subfolders are collected, a folder is kept even if its name misses the mask,
        // because it must still be walked into. The second loop matches again and leaves it out of
        // the hits.
        if (!walk && !matches(name)) continue;
        entries.push_back({std::move(name), kind});
    }
    if (stopped) {
        ::closedir(dir);
        return false;
    }
    // readdir gives no defined order. This one compares bytes, so "B.txt" comes before "a.txt".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (subfolders)
        for (const Entry& entry : entries)
            if (entry.kind == EntryKind::Folder) subfolders->push_back(folder + entry.name + '/');

    for (const Entry& entry : entries) {
        if (Cancelled()) {
            stopped = true;
            break;
        }
        if (entry.kind == EntryKind::Folder && !wantFolders) continue;
        if (entry.kind == EntryKind::System && !wantSystem) continue;
        if (subfolders && !matches(entry.name)) continue;  // kept only to be walked into
        if (entry.kind == EntryKind::Folder) {
            ++dirCount_;
        } else {
            ++fileCount_;
            struct stat est {};
            // A link adds its own size, not that of its target. If the entry cannot be read any
            // more it stays a hit but adds no bytes.
            if (::fstatat(::dirfd(dir), entry.name.c_str(), &est, AT_SYMLINK_NOFOLLOW) == 0)
                totalSize_ += std::int64_t(est.st_size);
        }
        std::string path = folder + entry.name;
        Files.push_back(path);
        if (OnFind) OnFind(this, path);
    }
    ::closedir(dir);
    return !stopped;
}

// ---- the worker ---------------------------------------------------------------

TFindThread::TFindThread(TFindFile& finder, QObject* parent) : QObject(parent), finder_(finder) {}

TFindThread::~TFindThread() { Close(); }

bool TFindThread::Start() {
    if (thread_) return false;
    // A cancel request outlives the run it stopped, so without this the new run would end at its
    // first folder.
    finder_.ResetCancel();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.clear();
        posted_ = false;
    }
    const unsigned generation = generation_;
    finder_.OnFind = [this, generation](TFindFile*, const std::string& path) {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(path);
            post = !posted_;
            posted_ = true;
        }
        // One delivery at a time is on its way; it takes everything found
        // until it runs.
        if (post)
            QMetaObject::invokeMethod(
                this, [this, generation] { Deliver(generation); }, Qt::QueuedConnection);
    };
    thread_ = QThread::create([this, generation] { Worker(generation); });
    if (!thread_) return false;
    thread_->setObjectName(QStringLiteral("file search"));
    thread_->start(QThread::LowPriority);
    return true;
}

void TFindThread::Worker(unsigned generation) {
    try {
        finder_.Execute();
    } catch (...) {
        // Out of memory in a huge tree: the run ends with what it found.
    }
    QMetaObject::invokeMethod(
        this, [this, generation] { Ended(generation); }, Qt::QueuedConnection);
}

void TFindThread::Join() {
    if (!thread_) return;
    // Wait without holding mutex_: the worker takes it in OnFind and could otherwise block for
    // good. OnFind is removed after the wait because the worker calls it until then.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    finder_.OnFind = nullptr;
}

void TFindThread::Deliver(unsigned generation) {
    if (generation != generation_) return;
    std::vector<std::string> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
        posted_ = false;
    }
    if (!batch.empty() && OnHits) OnHits(batch);
}

void TFindThread::Ended(unsigned generation) {
    if (generation != generation_ || !thread_) return;
    // The order matters: Join makes pending_ final, Deliver needs the generation still unchanged,
    // and the bump then turns a Deliver left in the event queue into a no-op. OnDone therefore
    // comes after the last OnHits.
    Join();
    Deliver(generation);
    ++generation_;
    if (OnDone) OnDone();
}

void TFindThread::Stop() {
    if (!thread_) return;
    finder_.Cancel();
    Join();
    const unsigned generation = generation_;
    Deliver(generation);
    // Also drops the Ended call that the worker queued on its way out, which is why no OnDone
    // follows.
    ++generation_;
}

void TFindThread::Close() {
    if (thread_) {
        finder_.Cancel();
        Join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    posted_ = false;
    ++generation_;
}

}  // namespace tavora
