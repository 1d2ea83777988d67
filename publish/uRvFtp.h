// The FTP layer the publishing windows call one step after another.
//
// TRvFtpComm runs each request of its client on a worker thread of its own
// while the GUI thread waits in a nested event loop, so the windows stay
// alive, the Stop button of the transfer bar works from inside the wait, and
// a call made from the wait (a timer, a click) is refused: the user is told
// and the call returns -1, and the running request goes on.
// Failures are reply codes, never exceptions: -1 the operation did not run,
// 0 it was aborted (StopReason says by what), otherwise the server's reply
// code (500 for a socket failure or a time-out).
//
// The worker never calls into Qt: it leaves its news (the request ended, a
// status text) under a lock and wakes the GUI thread through an event
// descriptor, so no object of Qt's is made on one thread and freed on the
// other.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Streams.h"
#include "publish/uFtpClient.h"
#include "publish/uFtpListing.h"
#include "publish/uTransferBusy.h"

class QEventLoop;
class QSocketNotifier;

namespace tavora {

class TMyFtpClient : public TFtpClient {
public:
    TMyFtpClient() { Binary = true; }
    ~TMyFtpClient() override = default;

    TMemoryStream Listing;  // raw bytes of the last LIST

    void ClearListing();
    // The next entry of the last listing; kind None when it is exhausted.
    void NextEntry(T_Filedata& entry);

private:
    TListingReader reader_;
};

class TRvFtpComm : public QObject {
    Q_OBJECT
public:
    // The most bytes an in-memory fetch (GetToStream, List) takes.
    static constexpr std::int64_t DefaultFetchLimit = 256ll * 1024 * 1024;

    explicit TRvFtpComm(ITransferBar* bar = nullptr, QObject* parent = nullptr);
    ~TRvFtpComm() override;

    int Reply = -1;
    std::atomic<std::int64_t> BytesDone{0};
    std::atomic<std::int64_t> BytesTotal{0};
    std::string StatusText;
    bool ConnectErrorShown = false;
    // An operation runs: from its start to its end, across all the requests
    // it makes and the waits between them.
    bool Busy = false;
    // What cut short the last operation that answered 0: InterruptedByUser
    // after the user's Stop, or the reason Abort was given; empty when no
    // operation was stopped since the last one began.
    std::string StopReason;
    // What the user reads of an operation that answered 0: StopReason, or
    // that the request ended without an answer.
    std::string StoppedText() const {
        return StopReason.empty() ? "The request ended without an answer from the server" : StopReason;
    }
    // The folder the connection stands in, as the server named it: a new
    // log-in after a lost connection goes back there before anything else.
    // Forgotten by Quit.
    std::string Folder;
    TMyFtpClient Client;
    ITransferBar* Bar = nullptr;
    std::int64_t FetchLimit = DefaultFetchLimit;

    int Connect();
    int ChangeDir(const std::string& path);
    int CurrentDir(std::string& folder);
    int List(const std::string& path);
    int GetToStream(const std::string& path, TMemoryStream& stream);
    int PutFile(const std::string& localFile, const std::string& remotePath);
    int PutStream(TStream& stream, const std::string& remotePath);
    int MakeDir(const std::string& path);
    int RemoveDir(const std::string& path);
    int DeleteFile(const std::string& path);
    int Rename(const std::string& oldName, const std::string& newName);
    // QUIT, log-in, TYPE, CWD folder (none for an empty one) and LIST: the
    // reply of the first step that fails, else that of the LIST.
    int ReconnectAndList(const std::string& folder);
    // The last outcome as the user reads it: the reply's code and text, or
    // the system's text when no server answered.
    std::string ReplyText() const;
    int Quit();
    // Ends the running request and closes the connection; reason becomes
    // StopReason of the operation it cuts short.
    void Abort(const std::string& reason = InterruptedByUser);

    // While a request runs: tells the user that the connection is busy, sets
    // Reply to -1 and answers true. False (and nothing said) when idle.
    bool RefuseWhenBusy();
    static constexpr const char* BusyMessage =
        "The server is still answering the previous request. Wait until it has ended, or press Stop.";

private:
    // Waits for a request that Abort cut short to end on the worker, then
    // closes what it left open: only one thread ever closes the connection.
    void SettleAbort();
    // False (refused, Reply -1) while another request runs.
    bool BeginOperation();
    void EndOperation();
    // Begins an operation and connects when needed; false with the result
    // to return (-1 no connection, 0 aborted) when it cannot go on.
    bool StartFramed(int& result);
    // Logs in, sets the transfer type and goes back to Folder; false when
    // aborted.
    bool EnsureConnected();
    // Runs request on the worker and waits; false when Abort ended the wait.
    bool Run(std::function<int()> request);
    void WaitDone();
    // GUI thread: takes the worker's news when the event descriptor wakes it.
    void TakeWorkerNews();
    void WakeGuiThread();
    int Finish();
    int Store(TStream& stream, std::int64_t start, const std::string& remotePath);
    void SetStatus(const std::string& text);

    class Worker;
    std::unique_ptr<Worker> worker_;
    QEventLoop* loop_ = nullptr;
    QSocketNotifier* wakeNotifier_ = nullptr;
    int wakeFd_ = -1;
    bool requestRunning_ = false;  // the wait of Run goes on
    std::uint64_t aborts_ = 0;     // Abort calls so far
    // The request the GUI thread waits for; set only while the worker idles.
    std::atomic<std::uint64_t> generation_{0};
    // The worker's news, under newsMutex_.
    std::mutex newsMutex_;
    std::string pendingStatus_;
    std::uint64_t statusGeneration_ = 0;
    bool statusPending_ = false;
    std::uint64_t doneGeneration_ = 0;
};

}  // namespace tavora
