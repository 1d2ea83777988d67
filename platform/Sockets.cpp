/*
 * Wraps blocking IPv4 TCP work so that it can be timed and aborted. Connecting, receiving, sending
 * and accepting wait in WaitFor, which polls the socket together with the abort signal's
 * descriptor and measures time on the installed clock. They return errno values or the two codes
 * ErrTimedOut and ErrAborted, which ErrorText turns into words. Clock and name resolver are
 * process-wide and replaceable; with none installed, the machine's own are used.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace tavora::net {

// Non-blocking, so that Reset's read of a zero counter returns at once instead of hanging.
TAbortSignal::TAbortSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TAbortSignal::~TAbortSignal() {
    if (fd_ >= 0) ::close(fd_);
}

// The flag goes up before the descriptor becomes readable, so a waiter woken by the descriptor
// also sees the flag. WaitFor never reads the counter, so one Set wakes every waiter and stays in
// force until Reset.
void TAbortSignal::Set() {
    set_.store(true);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }
}

// A single read zeroes the eventfd counter, however many times Set was called.
void TAbortSignal::Reset() {
    set_.store(false);
    if (fd_ >= 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] auto n = ::read(fd_, &value, sizeof value);
    }
}

namespace {

// Uses the steady clock, so a change of the system time neither shortens nor stretches a running
// wait.
class TMachineClock final : public IWaitClock {
public:
    std::int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int Poll(pollfd* fds, unsigned count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
};

TMachineClock machineClock;
// Null means machineClock. Atomic because waiting threads load it without a lock.
std::atomic<IWaitClock*> installedClock{nullptr};

IWaitClock& WaitClock() {
    IWaitClock* clock = installedClock.load();
    return clock ? *clock : machineClock;
}

// Waits until fd is ready for `events`: 0, or the errno of the failure.
int WaitFor(int fd, short events, const TWaitOptions& wait) {
    IWaitClock& clock = WaitClock();
    // A fixed end, so that interrupted polls do not extend the wait: with 5000 ms begun at 1000,
    // end is 6000, and a retry at 4000 polls for 2000. A timeoutMs of 0 or less means no limit;
    // end is then unused.
    const std::int64_t end = clock.NowMs() + (wait.timeoutMs > 0 ? wait.timeoutMs : 0);
    bool looked = false;
    for (;;) {
        if (wait.abort && wait.abort->IsSet()) return ErrAborted;
        // poll skips entries with a negative descriptor, so without an abort signal the second
        // slot is inert.
        pollfd fds[2] = {{fd, events, 0}, {wait.abort ? wait.abort->Fd() : -1, POLLIN, 0}};
        int timeout = -1;
        if (wait.timeoutMs > 0) {
            const std::int64_t left = end - clock.NowMs();
            // However late a wait begins (a loaded machine, a deadline that
            // has passed), what has already come is taken: the socket is
            // looked at once before the time is up.
            if (left <= 0 && looked) return ErrTimedOut;
            timeout = left > 0 ? static_cast<int>(std::min<std::int64_t>(left, 0x7FFFFFFF)) : 0;
        }
        looked = true;
        const int n = clock.Poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Abort is tested before readiness, so it wins when both arrive in the same poll.
        if (wait.abort && (wait.abort->IsSet() || (fds[1].revents & POLLIN))) return ErrAborted;
        if (n == 0) return ErrTimedOut;
        // Errors and hang-ups are left to the call that follows to report.
        if (fds[0].revents) return 0;
    }
}

// The address is already in network byte order and is copied as it is; only the port is converted
// from host order.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

// Guards InstalledResolver; hold it for every access to that object.
std::mutex& ResolverMutex() {
    static std::mutex m;
    return m;
}

TResolver& InstalledResolver() {
    static TResolver r;
    return r;
}

std::optional<std::uint32_t> SystemResolve(const std::string& name) {
    // c_str() would end at an embedded NUL, and a different, shorter name would be looked up.
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
    std::optional<std::uint32_t> result;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            result = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

}  // namespace

int CreateStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Makes the socket non-blocking for the connect only and puts the caller's flags back on success
// and failure alike. The descriptor stays open after a failure; closing it is up to the caller.
int ConnectStream(int fd, std::uint32_t address, std::uint16_t port, const TWaitOptions& wait) {
    if (fd < 0) return EBADF;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const sockaddr_in sa = MakeAddress(address, port);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    int error = 0;
    if (rc != 0) {
        error = errno;
        // An interrupted connect goes on in the background, so it is waited for like one in
        // progress rather than started again.
        if (error == EINPROGRESS || error == EINTR) {
            error = WaitFor(fd, POLLOUT, wait);
            if (error == 0) {
                // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, else the reason.
                socklen_t len = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return error;
}

// Returns as soon as some bytes are there, possibly fewer than size. 0 means the peer has ended
// its sending, -1 a failure with its code in error.
long ReceiveSome(int fd, void* buffer, std::size_t size, const TWaitOptions& wait, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    if (fd < 0) {
        err = EBADF;
        return -1;
    }
    for (;;) {
        err = WaitFor(fd, POLLIN, wait);
        if (err != 0) return -1;
        const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        // Readiness can be gone by the time of the recv; the loop then waits again, with the full
        // timeout anew.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        err = errno;
        return -1;
    }
}

// The timeout bounds each wait for buffer space, not the whole transfer. If 600 of 1000 bytes go
// out first, the next round sends 400 from offset 600. After a failure the result is -1, even when
// part was already sent.
long SendAll(int fd, const void* buffer, std::size_t size, const TWaitOptions& wait, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    if (fd < 0) {
        err = EBADF;
        return -1;
    }
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        err = WaitFor(fd, POLLOUT, wait);
        if (err != 0) return -1;
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // could end the process.
        const ssize_t n = ::send(fd, p + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            err = errno;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

// Binds to port 0, so the system picks a free port, which LocalAddress then reads back for the
// caller.
int ListenStream(std::uint32_t address, std::uint16_t* port) {
    int fd = CreateStreamSocket();
    if (fd < 0) return -1;
    const sockaddr_in sa = MakeAddress(address, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0) {
        // Saved because close may overwrite errno, which the caller reads for the reason.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    std::uint32_t a = 0;
    if (!LocalAddress(fd, &a, port)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int AcceptStream(int listenFd, const TWaitOptions& wait, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    for (;;) {
        err = WaitFor(listenFd, POLLIN, wait);
        if (err != 0) return -1;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            err = 0;
            return fd;
        }
        // ECONNABORTED concerns one client that left before being accepted; the listener goes on
        // waiting for the next.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
        err = errno;
        return -1;
    }
}

bool LocalAddress(int fd, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return true;
}

bool PeerAddress(int fd, std::uint32_t* address, std::uint16_t* port, int* error) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (error) *error = errno;
        return false;
    }
    if (error) *error = 0;
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return true;
}

// Ends the traffic but keeps the descriptor, so its number cannot be reused until CloseSocket.
void ShutdownSocket(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Setting fd to -1 makes a second call harmless.
void CloseSocket(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Never waits and takes no data: the byte is only peeked at. Unread data counts as still open,
// even if the peer has closed behind it.
bool PeerClosed(int fd) {
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    char c = 0;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    return false;
}

// The clock is not owned and must outlive the waits that use it; null brings back the machine's.
void SetWaitClock(IWaitClock* clock) { installedClock.store(clock); }

std::int64_t WaitClockNowMs() { return WaitClock().NowMs(); }

std::string ErrorText(int error) {
    if (error == ErrTimedOut) return "Connection timed out";
    if (error == ErrAborted) return "Operation aborted";
    char buffer[256];
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : "Socket error " + std::to_string(error);
}

// The resolver is copied under the lock but called outside it, so a slow lookup holds up nobody
// and may itself call SetResolver.
std::optional<std::uint32_t> Resolve(const std::string& name) {
    TResolver resolver;
    {
        std::lock_guard<std::mutex> lock(ResolverMutex());
        resolver = InstalledResolver();
    }
    return resolver ? resolver(name) : SystemResolve(name);
}

void SetResolver(TResolver resolver) {
    std::lock_guard<std::mutex> lock(ResolverMutex());
    InstalledResolver() = std::move(resolver);
}

// getifaddrs lists an interface once per address, so entries of the same name are merged: one with
// an IPv4 and an IPv6 address yields a single item. An empty list also stands for failure.
std::vector<TNetInterface> NetworkInterfaces() {
    std::vector<TNetInterface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        TNetInterface* entry = nullptr;
        for (TNetInterface& e : list)
            if (e.name == a->ifa_name) entry = &e;
        if (!entry) {
            list.push_back(TNetInterface{a->ifa_name});
            // Valid only until the next push_back, hence looked up afresh for each address.
            entry = &list.back();
        }
        entry->up = entry->up || (a->ifa_flags & IFF_UP);
        entry->running = entry->running || (a->ifa_flags & IFF_RUNNING);
        entry->loopback = entry->loopback || (a->ifa_flags & IFF_LOOPBACK);
        entry->pointToPoint = entry->pointToPoint || (a->ifa_flags & IFF_POINTOPOINT);
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_INET) entry->hasAddress = true;
        // Link-local and loopback IPv6 addresses do not count as having an address; any IPv4
        // address does.
        if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
                entry->hasAddress = true;
        }
    }
    ::freeifaddrs(all);
    return list;
}

}  // namespace tavora::net
