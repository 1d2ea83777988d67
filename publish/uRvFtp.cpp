#include "publish/uRvFtp.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "foundation/uMsgDir.h"

namespace tavora {

void TMyFtpClient::ClearListing() {
    Listing.Clear();
    reader_.Clear();
}

void TMyFtpClient::NextEntry(T_Filedata& entry) { entry = reader_.NextEntry(Listing.Bytes(), CurrentLocalYear()); }

// One thread that runs one request at a time for the wrapper.
class TRvFtpComm::Worker {
public:
    Worker() : thread_([this] { Loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        running_ = true;
        wake_.notify_all();
    }
    bool Running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !running_; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || job_; });
            if (!job_) return;
            auto job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            job();
            lock.lock();
            running_ = false;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::function<void()> job_;
    bool running_ = false;
    bool quit_ = false;
    std::thread thread_;
};

namespace {

// A local file opened for reading, as the stream a STOR sends.
class TFileReadStream final : public TStream {
public:
    explicit TFileReadStream(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw std::runtime_error("Cannot open " + path + ": not a regular file");
        }
    }
    ~TFileReadStream() override { ::close(fd_); }
    std::int64_t Read(void* buffer, std::int64_t count) override {
        std::int64_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
        const off_t p = ::lseek(fd_, offset, whence);
        return p < 0 ? ::lseek(fd_, 0, SEEK_SET) : p;
    }
    std::int64_t Size() const override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    }
    void SetSize(std::int64_t) override {}

private:
    int fd_;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A folder named from the root, with its closing "/"; empty for any other
// name (a relative one, or none).
std::string RootedFolder(std::string name) {
    if (name.empty() || name[0] != '/') return {};
    if (name.back() != '/') name += '/';
    return name;
}

// The folder a file stored under `path` lands in, the connection standing
// in `folder`: from the root, "." and empty steps dropped, with its closing
// "/". Empty when that is not known (a relative path, the connection's
// folder unknown) or when the path steps back up with "..".
std::string LandingFolder(const std::string& path, const std::string& folder) {
    const std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (dir.empty() || dir[0] != '/') {
        if (folder.empty()) return {};
        dir = folder + dir;
    }
    std::string landing = "/";
    for (std::size_t from = 0; from < dir.size();) {
        std::size_t end = dir.find('/', from);
        if (end == std::string::npos) end = dir.size();
        const std::string step = dir.substr(from, end - from);
        if (step == "..") return {};
        if (!step.empty() && step != ".") landing += step + "/";
        from = end + 1;
    }
    return landing;
}

}  // namespace

TRvFtpComm::TRvFtpComm(ITransferBar* bar, QObject* parent)
    : QObject(parent), Bar(bar), worker_(std::make_unique<Worker>()) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error(std::string("Cannot make an event descriptor: ") + std::strerror(errno));
    wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] { TakeWorkerNews(); });
    Client.OnProgress = [this](std::int64_t bytes) { BytesDone = bytes; };
    // The connection's own messages show in the bar while a request waits.
    Client.OnSessionConnected = [this] { SetStatus("Connected to " + Client.HostName); };
    Client.OnSessionClosed = [this] { SetStatus("Connection to " + Client.HostName + " closed"); };
}

TRvFtpComm::~TRvFtpComm() {
    Client.Abort();
    worker_.reset();
    delete wakeNotifier_;
    ::close(wakeFd_);
}

void TRvFtpComm::WakeGuiThread() {
    const std::uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TRvFtpComm::SetStatus(const std::string& text) {
    if (QThread::currentThread() == thread()) {
        StatusText = text;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(newsMutex_);
        pendingStatus_ = text;
        statusGeneration_ = generation_;
        statusPending_ = true;
    }
    WakeGuiThread();
}

void TRvFtpComm::TakeWorkerNews() {
    std::uint64_t count = 0;
    while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(newsMutex_);
        // News of a request that an Abort already gave up on is no news.
        if (statusPending_ && statusGeneration_ == generation_) StatusText = pendingStatus_;
        statusPending_ = false;
        done = doneGeneration_ == generation_;
    }
    if (done && requestRunning_) {
        requestRunning_ = false;
        if (loop_) loop_->quit();
    }
}

bool TRvFtpComm::RefuseWhenBusy() {
    if (!Busy) return false;
    Reply = -1;
    ShowInfo(BusyMessage);
    return true;
}

void TRvFtpComm::SettleAbort() {
    // The request that Abort cut short may still be ending on the worker,
    // closing the connection there: it ends first, and only then is what it
    // left open closed here. Checked under the worker's lock, so the
    // worker's last writes to the client are seen.
    worker_->WaitIdle();
    if (Client.Aborting()) Client.CloseAfterAbort();
}

bool TRvFtpComm::BeginOperation() {
    if (RefuseWhenBusy()) return false;
    SettleAbort();
    Reply = 200;
    StopReason.clear();
    // What the bar says belongs to this operation: the last one's words (an
    // "Interrupted by user") would stand until the server says something.
    StatusText.clear();
    // The gauge starts empty: the count of the last transfer is no progress
    // of this one (a connection being made shows nothing moved).
    BytesDone = 0;
    if (Bar) Bar->ShowBusy();
    Busy = true;
    return true;
}

void TRvFtpComm::EndOperation() {
    Busy = false;
    if (Bar) Bar->HideBusy();
}

bool TRvFtpComm::Run(std::function<int()> request) {
    SettleAbort();
    // The worker is idle here: the number it reads while it runs is this one.
    const std::uint64_t generation = ++generation_;
    const std::uint64_t abortsBefore = aborts_;
    // Busy stays set until the operation ends: a handler that runs in the
    // wait, also right after the request's end, finds the connection busy.
    Busy = true;
    requestRunning_ = true;
    worker_->Post([this, generation, request = std::move(request)] {
        try {
            request();
        } catch (...) {
            // Nothing may leave the worker; the reply says what happened.
        }
        {
            std::lock_guard<std::mutex> lock(newsMutex_);
            doneGeneration_ = generation;
        }
        WakeGuiThread();
    });
    WaitDone();
    if (aborts_ != abortsBefore) {
        // A call made after the Stop inside the wait has settled the abort
        // and may hold a connection of its own now: that one stays.
        SettleAbort();
        ++generation_;  // the request's own end is no news any more
        // What the bar shows is the stop, not the connection's last word.
        if (!StopReason.empty()) StatusText = StopReason;
        return false;
    }
    // The client is read once the worker has let go of it (under the
    // worker's lock), not on the word of the wake-up alone.
    worker_->WaitIdle();
    StatusText = Client.ErrorMessage();
    return true;
}

void TRvFtpComm::WaitDone() {
    while (requestRunning_) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
}

int TRvFtpComm::Finish() {
    Reply = Client.StatusCode();
    return Reply;
}

bool TRvFtpComm::EnsureConnected(bool backToFolder) {
    if (!Run([this] { return Client.Open(); })) return false;
    Reply = Client.StatusCode();
    if (Reply / 100 == 2) {
        if (!Run([this] { return Client.TypeSet(); })) return false;
        if (!backToFolder || Folder.empty()) return true;
        // A connection lost (a Stop, a server restarted) comes back where it
        // stood: a path without a folder, or a listing, must not be taken
        // in the folder a log-in starts in.
        const std::string folder = Folder;
        Client.HostDirName = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        if (!Run([this] { return Client.Cwd(); })) return false;
        if (Client.StatusCode() / 100 == 2) return true;
        // Nothing goes on in another folder: the connection is closed and
        // the folder kept, so that the next request tries it again and says
        // the same, until the user chooses a folder.
        Reply = -1;
        StatusText = "The folder " + folder +
                     " could not be entered again after the connection was lost: " + Client.ErrorMessage();
        return CloseKeepingOutcome();
    }
    if (Client.PassWord.empty()) {
        // Nothing reached the server: the user has a password to type, which
        // is no failed connection (and leaves the box for a real one).
        ShowInfo("Insert password!");
        return true;
    }
    if (!ConnectErrorShown) {
        std::string text;
        if (Client.TimedOut()) {
            // The connection was made; the server said nothing in time.
            text = StatusText;
        } else if (Client.ConnectionFailed()) {
            // No server answered: the host, the port and the system's reason
            // (refused, reset, unknown host) are what the user can check.
            text = "Unable to connect to " + Client.HostName + " (port " + Client.Port + "): " + StatusText;
        } else {
            // The number alone does not tell a user what to fix (no user name,
            // a refused password): the reason follows.
            text = "Unable to establish data connection, error #" + std::to_string(Reply);
            if (!StatusText.empty()) text += "\n" + StatusText;
        }
        ShowError(text);
        ConnectErrorShown = true;
    }
    return true;
}

bool TRvFtpComm::CloseKeepingOutcome() {
    const int reply = Reply;
    const std::string text = StatusText;
    if (!Run([this] { return Client.Quit(); })) return false;
    Reply = reply;
    StatusText = text;
    return true;
}

bool TRvFtpComm::StartFramed(int& result, bool backToFolder, bool* loggedIn) {
    if (!BeginOperation()) {
        result = -1;
        return false;
    }
    const bool connected = Client.Connected();
    if (loggedIn) *loggedIn = !connected;
    if (!connected && !EnsureConnected(backToFolder)) {
        EndOperation();
        result = Reply = 0;
        return false;
    }
    if (!Client.Connected()) {
        EndOperation();
        result = -1;
        return false;
    }
    return true;
}

int TRvFtpComm::Connect() {
    if (int early = 0; !StartFramed(early)) return early;
    EndOperation();
    return Reply;
}

int TRvFtpComm::ChangeDir(const std::string& path) {
    std::string dir = path;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const bool rooted = !dir.empty() && dir[0] == '/';
    bool loggedIn = false;
    if (int early = 0; !StartFramed(early, !rooted, &loggedIn)) return early;
    Client.HostDirName = dir;
    if (!Run([this] { return Client.Cwd(); })) {
        EndOperation();
        return Reply = 0;
    }
    const int reply = Finish();
    if (reply / 100 == 2) {
        // A folder named from the root is known; one named from where the
        // connection stood is known again at the next PWD.
        Folder = rooted ? RootedFolder(dir) : std::string();
    } else if (loggedIn && rooted && !Folder.empty()) {
        // The new log-in did not go back to Folder, and the folder asked for
        // cannot be entered: the connection would stand in the log-in
        // folder, which nobody chose. It is closed, as before the call.
        if (!CloseKeepingOutcome()) {
            EndOperation();
            return Reply = 0;
        }
    }
    EndOperation();
    return Reply = reply;
}

int TRvFtpComm::CurrentDir(std::string& folder) {
    folder.clear();
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName.clear();
    const bool done = Run([this] { return Client.Pwd(); });
    EndOperation();
    if (!done) return Reply = 0;
    const bool named = Client.StatusCode() == 257 && !Client.DirResult().empty();
    folder = Client.DirResult();
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (named && folder[0] == '/') Folder = folder;
    return Reply;
}

int TRvFtpComm::List(const std::string& path) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = path;
    Client.ClearListing();
    Client.LocalStream = &Client.Listing;
    Client.FetchLimit = FetchLimit;
    const bool done = Run([this] { return Client.Dir(); });
    Client.LocalStream = nullptr;
    Client.FetchLimit = 0;
    EndOperation();
    return done ? Finish() : (Reply = 0);
}

int TRvFtpComm::GetToStream(const std::string& path, TMemoryStream& stream) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = path;
    stream.Seek(0, SeekOrigin::End);
    Client.LocalStream = &stream;
    Client.FetchLimit = FetchLimit;
    BytesDone = 0;
    const bool done = Run([this] { return Client.Get(); });
    Client.LocalStream = nullptr;
    Client.FetchLimit = 0;
    EndOperation();
    return done ? Finish() : (Reply = 0);
}

int TRvFtpComm::Store(TStream& stream, std::int64_t start, const std::string& remotePath) {
    const auto end = [&](int result) {
        Client.LocalStream = nullptr;
        EndOperation();
        return Reply = result;
    };
    // A store lands where the connection is known to stand, or below: a
    // folder not known is asked for first.
    if (Folder.empty()) {
        if (!Run([this] { return Client.Pwd(); })) return end(0);
        if (Client.StatusCode() == 257) Folder = RootedFolder(Client.DirResult());
    }
    const std::string into = LandingFolder(remotePath, Folder);
    if (Folder.empty() || into.empty() || into.compare(0, Folder.size(), Folder) != 0) {
        StatusText = Folder.empty() ? "Nothing was stored: the folder the connection stands in is not known."
                                    : "Nothing was stored: " + remotePath + " is not in " + Folder +
                                          ", the folder the connection stands in.";
        return end(-1);
    }
    Client.LocalFileName.clear();
    Client.LocalStream = &stream;
    BytesTotal = stream.Size();
    BytesDone = 0;
    bool done = Run([this] { return Client.Put(); });
    // Some servers refuse a path in STOR and take the name alone in the
    // current folder: that is tried only where the current folder is the
    // one the path names.
    if (done && Client.StatusCode() == 553 && into == Folder &&
        Lower(Client.ErrorMessage()).find("invalid directory") != std::string::npos) {
        const std::size_t slash = remotePath.rfind('/');
        Client.HostFileName = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
        BytesTotal = stream.Size();
        BytesDone = 0;
        stream.SetPosition(start);
        done = Run([this] { return Client.Put(); });
    }
    return end(done ? Client.StatusCode() : 0);
}

int TRvFtpComm::PutFile(const std::string& localFile, const std::string& remotePath) {
    if (localFile.empty() || remotePath.empty()) return -1;
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = remotePath;
    std::unique_ptr<TFileReadStream> file;
    try {
        file = std::make_unique<TFileReadStream>(localFile);
    } catch (const std::exception& e) {
        // The local file is what failed, not the server: the outcome says
        // so, and not the last reply of the connection.
        EndOperation();
        StatusText = e.what();
        return Reply = -7;
    }
    Reply = -7;
    return Store(*file, 0, remotePath);
}

int TRvFtpComm::PutStream(TStream& stream, const std::string& remotePath) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = remotePath;
    Reply = -7;
    return Store(stream, stream.Position(), remotePath);
}

int TRvFtpComm::MakeDir(const std::string& path) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = path;
    const bool done = Run([this] { return Client.Mkd(); });
    EndOperation();
    return done ? Finish() : (Reply = 0);
}

int TRvFtpComm::RemoveDir(const std::string& path) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = path;
    const bool done = Run([this] { return Client.Rmd(); });
    EndOperation();
    return done ? Finish() : (Reply = 0);
}

int TRvFtpComm::DeleteFile(const std::string& path) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = path;
    const bool done = Run([this] { return Client.Dele(); });
    EndOperation();
    return done ? Finish() : (Reply = 0);
}

int TRvFtpComm::Rename(const std::string& oldName, const std::string& newName) {
    if (int early = 0; !StartFramed(early)) return early;
    Client.HostFileName = oldName;
    Client.LocalFileName = newName;
    const bool done = Run([this] { return Client.RenameFile(); });
    EndOperation();
    return done ? Finish() : (Reply = 0);
}

int TRvFtpComm::ReconnectAndList(const std::string& folder) {
    auto abortedResult = [this] {
        Client.LocalStream = nullptr;
        Client.FetchLimit = 0;
        EndOperation();
        Reply = 0;
        return 0;
    };
    // Each step below begins after the one before has ended, so only the
    // first can find the connection busy. A step that fails ends the call
    // with its own reply: a listing of another folder, or none, is never
    // passed off as the folder's. The transfer type is set right after the
    // log-in, before anything is transferred.
    if (!BeginOperation()) return -1;
    if (!Run([this] { return Client.Quit(); })) return abortedResult();
    if (!Run([this] { return Client.Open(); })) return abortedResult();
    if (Client.StatusCode() / 100 == 2 && !Run([this] { return Client.TypeSet(); })) return abortedResult();
    Client.HostDirName = folder;
    if (Client.StatusCode() / 100 == 2 && !folder.empty()) {
        if (!Run([this] { return Client.Cwd(); })) return abortedResult();
        if (Client.StatusCode() / 100 == 2) {
            Folder = RootedFolder(folder);
        } else if (!Folder.empty()) {
            // Not back where it stood: the connection does not stay in the
            // log-in folder, which nobody chose.
            Reply = Client.StatusCode();
            if (!CloseKeepingOutcome()) return abortedResult();
            Client.LocalStream = nullptr;
            Client.FetchLimit = 0;
            EndOperation();
            return Reply;
        }
    } else if (Client.StatusCode() / 100 == 2) {
        Folder.clear();  // the log-in folder, not named yet
    }
    if (Client.StatusCode() / 100 == 2) {
        Client.HostFileName.clear();
        Client.ClearListing();
        Client.LocalStream = &Client.Listing;
        Client.FetchLimit = FetchLimit;
        if (!Run([this] { return Client.Dir(); })) return abortedResult();
    }
    Client.LocalStream = nullptr;
    Client.FetchLimit = 0;
    EndOperation();
    return Finish();
}

std::string TRvFtpComm::ReplyText() const {
    if (Reply <= 0 || Client.ConnectionFailed()) return StatusText;
    return std::to_string(Reply) + (StatusText.empty() ? "" : " " + StatusText);
}

int TRvFtpComm::Quit() {
    if (RefuseWhenBusy()) return -1;
    SettleAbort();
    Folder.clear();
    if (Bar) Bar->ShowBusy();
    if (Client.Connected()) {
        if (!Run([this] { return Client.Quit(); })) {
            EndOperation();
            return Reply = 0;
        }
    }
    Reply = Client.StatusCode();
    EndOperation();
    return Reply;
}

void TRvFtpComm::Abort(const std::string& reason) {
    Client.Abort();
    if (Bar) Bar->HideBusy();
    if (Busy) StopReason = StatusText = reason;
    Busy = false;
    requestRunning_ = false;
    Reply = 0;
    ++aborts_;
    if (loop_) loop_->quit();
    // With no request running the connections are closed at once; a running
    // one is waited for where it was started.
    if (!worker_->Running()) Client.CloseAfterAbort();
}

}  // namespace tavora
