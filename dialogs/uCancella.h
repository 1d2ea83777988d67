// Deleting library objects: the search for the pages and custom objects that
// use each object (on a worker thread, while the window shows), the lines it
// reports, and the deletion itself (references first, then the objects).
//
// The worker only reads the hypertext. Its reports and its end reach the
// window through queued calls that check, on the GUI thread, that the
// worker was not stopped: once Stop returns, the worker has ended and
// nothing of it reaches anybody, so the window may delete objects or go.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavora {

class TOKWoggetto;
class TOKWset;

// "+ "NAME" is present in/ linked from/ used by:"
std::string UsageHeaderLine(const std::string& name);
// "    - user   {text of the use}"
std::string UsageUserLine(const std::string& userName, int code);
// "- "NAME" seems unused"
std::string UsageUnusedLine(const std::string& name);
// "2(500) -1(200)": the given objects and the unused ones, with their data sizes.
std::string UsageSummaryLine(std::size_t given, std::int64_t givenSize, std::size_t unused, std::int64_t unusedSize);

// The report of one examined object: its header and user lines, or its
// unused line. users: (user name, code) pairs.
std::vector<std::string> UsageReportLines(const std::string& name,
                                          const std::vector<std::pair<std::string, int>>& users);

class TRvSearchThread {
public:
    using TReportEvent = std::function<void(const std::vector<std::string>& lines)>;
    using TEndEvent = std::function<void()>;

    // Starts the search of the objects `ids` of `set`; the events run on the
    // thread of `receiver` (the GUI thread), never after Stop or after the
    // receiver is gone.
    TRvSearchThread(TOKWset& set, std::vector<std::int32_t> ids, QObject* receiver, TReportEvent onReport,
                    TEndEvent onEnd);
    // Stops and waits.
    ~TRvSearchThread();
    TRvSearchThread(const TRvSearchThread&) = delete;
    TRvSearchThread& operator=(const TRvSearchThread&) = delete;

    // Tells the worker to stop, detaches both events and waits for it to
    // end. GUI thread only.
    void Stop();
    // The ids found unused so far; complete once the end event ran. Read it
    // after the end event or after Stop.
    const std::vector<std::int32_t>& UnusedIds() const { return unused_; }

private:
    void Work();

    TOKWset& set_;
    std::vector<std::int32_t> ids_;
    std::vector<std::int32_t> unused_;
    QObject* receiver_;
    TReportEvent onReport_;
    TEndEvent onEnd_;
    std::atomic<bool> stop_{false};
    // Cleared by Stop on the GUI thread; queued calls test it there.
    std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
    std::thread thread_;
};

// Deletes the objects: every page and custom object drops its references to
// each (step advances once per slot), then each object is released. The
// first page (object id 0) is never deleted; an embedded file's data file is
// removed from disk only when it is a file of the program's own temporary
// folders. A deleted prototype's own files go too when nothing still alive
// (another prototype, a page, a jump) uses them, and so does a jump to a
// deleted object that nothing alive names any more. deleted(id) is called
// after an object's references are gone.
// Errors while releasing one object are swallowed; the others go on.
void DeleteLibraryObjects(TOKWset& set, const std::vector<std::int32_t>& ids, const std::function<void()>& step,
                          const std::function<void(std::int32_t id)>& deleted);

// Included files (ids) that go unless something still alive uses them: a
// page, a prototype, a jump. Their copies go with them when they are the
// program's own. Unsure what is used, nothing goes.
void ReleaseFilesLeftUnused(TOKWset& set, const std::vector<std::int32_t>& files);

}  // namespace tavora
