// Finding files by name: the entries of one folder, or of a whole folder
// tree taken level by level, whose names match a mask, and a worker that
// runs such a search on a thread of its own for a window.
//
// Names are matched without regard to case; a mask may hold several
// patterns joined by ";" ("*.JPG;*.JPEG"), and an entry matching any of them
// is a hit. Dot files count as hidden: they are neither found nor walked
// into unless ffHidden is asked for. Symbolic links are never walked into
// (a link to a file is found like the file), and a folder already searched
// (the same device and inode, reached through a bind mount or a hard-linked
// folder) is not searched again, so every walk ends.
//
// Paths are file-system bytes, "/" separated.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QThread;

namespace tavora {

enum TAttrOption : std::uint8_t { ffReadOnly, ffHidden, ffSystem, ffVolumeID, ffDirectory, ffArchive };
using TAttrOptions = std::uint8_t;
constexpr TAttrOptions AttrOpt(TAttrOption o) { return static_cast<TAttrOptions>(1u << o); }

// The file-attribute bits the options stand for (ffReadOnly 1, ffHidden 2,
// ffSystem 4, ffVolumeID 8, ffDirectory 16, ffArchive 32).
std::uint32_t AttributeMask(TAttrOptions options);

class TFindFile : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TFindFile* sender)>;
    // A folder about to be searched (with its trailing "/"); setting cancel
    // stops the run.
    using TNewPathEvent = std::function<void(TFindFile* sender, const std::string& path, bool& cancel)>;
    // A hit, with its full path.
    using TFindEvent = std::function<void(TFindFile* sender, const std::string& fileName)>;

    explicit TFindFile(QObject* parent = nullptr);

    // Where the search starts: the user's home folder until set. An empty
    // folder gives no search at all.
    std::string Directory;
    // The mask of the names wanted; no pattern in it finds nothing.
    std::string Filter = "*.*";
    // Plain files, links and read-only entries are always wanted; hidden
    // (dot) entries, system entries (devices, pipes, sockets) and folders
    // only when asked for here.
    TAttrOptions Attributes = AttrOpt(ffReadOnly) | AttrOpt(ffSystem) | AttrOpt(ffArchive);
    // Also search every subfolder, one level after the other.
    bool Recurse = false;
    // Every hit of the last run, in the order found.
    std::vector<std::string> Files;

    TNotifyEvent BeforeExecute, AfterExecute;
    TNewPathEvent OnNewPath;
    TFindEvent OnFind;

    // Runs one search on the calling thread; the events fire there. Not
    // reentrant on one instance. A stop asked for before or during the run
    // ends it at the next folder or entry.
    void Execute();

    // Asks the running search to stop (from any thread). The request stays
    // until ResetCancel, so a stop that comes before the run starts is not
    // lost.
    void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    void ResetCancel() { cancel_.store(false, std::memory_order_relaxed); }

    // Totals of the last run: bytes of the hits, hits that are folders,
    // other hits.
    std::int64_t TotalSize() const { return totalSize_; }
    int DirCount() const { return dirCount_; }
    int FileCount() const { return fileCount_; }

private:
    // Searches one folder; fills `subfolders` with the folders to walk into
    // when given. False when the run is to stop.
    bool SearchFolder(const std::string& folder, std::vector<std::string>* subfolders);

    std::atomic<bool> cancel_{false};
    std::vector<std::string> patterns_;
    std::uint32_t mask_ = 0;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;  // (device, inode) searched
    std::int64_t totalSize_ = 0;
    int dirCount_ = 0;
    int fileCount_ = 0;
};

// Runs a TFindFile on a thread of its own and hands what it finds to the
// thread that owns this object (the GUI thread): hits in batches through
// OnHits, the end of a run that ended by itself through OnDone. The search's
// settings are read on the worker, so they are not changed while it runs;
// Start takes over the search's OnFind.
class TFindThread : public QObject {
    Q_OBJECT
public:
    explicit TFindThread(TFindFile& finder, QObject* parent = nullptr);
    // Closes: the worker never outlives its owner.
    ~TFindThread() override;

    std::function<void(const std::vector<std::string>& paths)> OnHits;
    std::function<void()> OnDone;

    // Starts a run; false when one is running already or no thread can be
    // started.
    bool Start();
    // Ends the running search and waits for its thread; the hits found so
    // far are handed over (OnHits) before it returns; no OnDone follows.
    void Stop();
    // Ends the running search and waits for its thread; nothing more is
    // handed over, not even what was found but not yet delivered.
    void Close();
    bool Running() const { return thread_ != nullptr; }

private:
    void Worker(unsigned generation);
    void Deliver(unsigned generation);
    void Ended(unsigned generation);
    void Join();

    TFindFile& finder_;
    QThread* thread_ = nullptr;
    // Bumped whenever a run ends; events of older runs are dropped.
    unsigned generation_ = 0;
    std::mutex mutex_;
    std::vector<std::string> pending_;
    bool posted_ = false;
};

}  // namespace tavora
