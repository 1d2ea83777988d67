// Blocking IPv4 TCP sockets for the protocol clients.
//
// Every call that waits does so in poll() on the socket and on an optional
// abort signal, with a time-out per wait, so another thread can end a wait at
// once (Stop) and a silent peer cannot hold a client for ever. Sends never
// raise SIGPIPE. Host names go through one resolver that tests replace.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pollfd;

namespace tavora::net {

// errno values the waits report besides the system's own.
inline constexpr int ErrTimedOut = 110;  // ETIMEDOUT
inline constexpr int ErrAborted = 125;   // ECANCELED

// A flag one thread sets and the waits of another thread see at once.
class TAbortSignal {
public:
    TAbortSignal();
    ~TAbortSignal();
    TAbortSignal(const TAbortSignal&) = delete;
    TAbortSignal& operator=(const TAbortSignal&) = delete;

    void Set();    // any thread
    void Reset();  // only while no wait uses it
    bool IsSet() const { return set_.load(); }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> set_{false};
};

// Timeouts are in milliseconds; 0 or less waits without a limit.
struct TWaitOptions {
    int timeoutMs = 0;
    const TAbortSignal* abort = nullptr;
};

// The time every wait runs on: the machine's monotonic clock and poll(),
// unless a test installs a clock of its own, which then decides when each
// wait runs out, so that a limit is met or missed the same way on an idle
// and on a loaded machine.
class IWaitClock {
public:
    virtual ~IWaitClock() = default;
    // Milliseconds on a monotonic scale with an arbitrary origin.
    virtual std::int64_t NowMs() = 0;
    // As poll(2): waits until one of fds is ready or timeoutMs (-1: no limit)
    // has passed on this clock; the number ready, 0 when the time passed, -1
    // with errno on a failure.
    virtual int Poll(::pollfd* fds, unsigned count, int timeoutMs) = 0;
};
// Installs clock (not owned) for the waits of every thread; nullptr gives
// the machine's back. Install it while no wait runs.
void SetWaitClock(IWaitClock* clock);
// Now, on the clock the waits run on.
std::int64_t WaitClockNowMs();

// A new AF_INET stream socket (close-on-exec), or -1 with errno set.
int CreateStreamSocket();
// Connects fd to address:port (address in network byte order). 0 or an errno.
int ConnectStream(int fd, std::uint32_t address, std::uint16_t port, const TWaitOptions& wait);
// Receives up to size bytes: the count, 0 at the end of the connection, -1 on
// a failure with the errno in *error (ErrTimedOut, ErrAborted or the system's).
long ReceiveSome(int fd, void* buffer, std::size_t size, const TWaitOptions& wait, int* error);
// Sends the whole block: the count sent, or -1 with the errno in *error.
long SendAll(int fd, const void* buffer, std::size_t size, const TWaitOptions& wait, int* error);
// A listening socket on address (network order), port chosen by the system,
// or -1 with errno set; *port gets the port.
int ListenStream(std::uint32_t address, std::uint16_t* port);
// Accepts one connection: its socket, or -1 with the errno in *error.
int AcceptStream(int listenFd, const TWaitOptions& wait, int* error);
// The local or peer address of a connected socket (network order).
bool LocalAddress(int fd, std::uint32_t* address, std::uint16_t* port);
bool PeerAddress(int fd, std::uint32_t* address, std::uint16_t* port, int* error = nullptr);
// Shuts both directions down; the descriptor stays open (any thread).
void ShutdownSocket(int fd);
// Closes fd unless it is -1, and sets it to -1.
void CloseSocket(int& fd);
// True when the peer has closed the connection or it failed, seen without
// waiting; data waiting to be read does not count.
bool PeerClosed(int fd);
// The text of an errno, with our own texts for a time-out and an abort.
std::string ErrorText(int error);

// Name resolution: IPv4 address in network byte order, or nothing.
using TResolver = std::function<std::optional<std::uint32_t>(const std::string& name)>;
std::optional<std::uint32_t> Resolve(const std::string& name);
// Installs the resolver (an empty function restores the system's).
void SetResolver(TResolver resolver);

// A network interface as the on-line tests see it.
struct TNetInterface {
    std::string name;
    bool up = false;
    bool running = false;  // has a carrier
    bool loopback = false;
    bool pointToPoint = false;
    bool hasAddress = false;  // an IPv4 address or a routable IPv6 one
};
// The system's interfaces (getifaddrs), one entry per name.
std::vector<TNetInterface> NetworkInterfaces();

}  // namespace tavora::net
