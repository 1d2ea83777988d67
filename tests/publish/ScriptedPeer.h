// A peer whose bytes come on the test's own time. It is installed as the
// clock every network wait runs on, and that clock moves only when a wait
// would block: on to the peer's next step, or to the end of the wait. A
// limit is then met or missed exactly, however fast or loaded the machine.
//
// The peer's ends are served from inside the waits, on the thread that
// waits, so one client at a time talks to it (the client may run on a
// worker thread of its own).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sockets.h"

namespace tavora::testkit {

class ScriptedPeer final : public net::IWaitClock {
public:
    struct Step {
        std::int64_t atMs = 0;  // from the start of the connection
        std::string bytes;      // sent then
        bool close = false;     // and then the peer closes
    };
    using Script = std::vector<Step>;

    ScriptedPeer() { net::SetWaitClock(this); }
    ~ScriptedPeer() override {
        net::SetWaitClock(nullptr);
        for (Connection& c : connections_) net::CloseSocket(c.fd);
        net::CloseSocket(listener_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // A connected socket for the client (its Attach); the other end follows
    // script from now on.
    int Pair(Script script) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back({ends[1], now_, std::move(script)});
        return ends[0];
    }
    // A port on 127.0.0.1: each connection made to it follows the next of
    // scripts, from the moment it is taken.
    std::uint16_t Listen(std::vector<Script> scripts) {
        std::uint16_t port = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
        ::listen(listener_, 8);
        // Taken only from inside the waits, which must not block on it.
        ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
        waiting_.assign(scripts.begin(), scripts.end());
        return port;
    }
    // As Listen, the scripts made once the port is known, for a peer whose
    // answer names it.
    std::uint16_t ListenWithPort(const std::function<std::vector<Script>(std::uint16_t port)>& make) {
        const std::uint16_t port = Listen({});
        std::vector<Script> scripts = make(port);
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.assign(scripts.begin(), scripts.end());
        return port;
    }
    // Moves the clock on, as a machine that was busy elsewhere.
    void Pass(std::int64_t ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += ms;
    }
    // Each reading of the clock takes this long, as on a loaded machine.
    void SetCostOfReading(std::int64_t ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        cost_ = ms;
    }
    // Connections taken so far.
    std::size_t Connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return connections_.size();
    }

    std::int64_t NowMs() override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t now = now_;
        now_ += cost_;
        return now;
    }

    int Poll(::pollfd* fds, unsigned count, int timeoutMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
        const std::int64_t limit = timeoutMs < 0 ? never : now_ + timeoutMs;
        for (;;) {
            TakeConnections();
            bool served = false;
            const std::int64_t next = Serve(served);
            int ready = ::poll(fds, count, 0);
            // Bytes sent over loopback TCP may take a moment to show at the
            // client's end: the clock moves on only once they have.
            if (ready == 0 && served) ready = ::poll(fds, count, 5000);
            if (ready != 0) return ready;
            if (next <= limit && next != never) {
                now_ = std::max(now_, next);
                continue;
            }
            if (limit == never) {
                // Nothing will ever come: the script is wrong, not the client.
                errno = EDEADLK;
                return -1;
            }
            now_ = limit;
            return 0;
        }
    }

    // A text sent a byte at a time, one every everyMs from startMs.
    static Script Drip(const std::string& text, std::int64_t startMs, std::int64_t everyMs) {
        Script s;
        for (std::size_t i = 0; i < text.size(); ++i)
            s.push_back({startMs + static_cast<std::int64_t>(i) * everyMs, text.substr(i, 1)});
        return s;
    }
    // A line sent count times, one every everyMs from startMs.
    static Script Repeat(const std::string& line, std::int64_t startMs, std::int64_t everyMs, int count) {
        Script s;
        for (int i = 0; i < count; ++i) s.push_back({startMs + i * everyMs, line});
        return s;
    }

private:
    struct Connection {
        int fd = -1;
        std::int64_t start = 0;
        Script script;
        std::size_t next = 0;
    };

    void TakeConnections() {
        while (listener_ >= 0 && !waiting_.empty()) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            connections_.push_back({fd, now_, std::move(waiting_.front())});
            waiting_.pop_front();
        }
    }

    // Runs the steps that are due (served: one did); the time of the next one.
    std::int64_t Serve(bool& served) {
        std::int64_t next = std::numeric_limits<std::int64_t>::max();
        for (Connection& c : connections_) {
            if (c.fd < 0) continue;
            Drain(c.fd);
            while (c.next < c.script.size() && c.start + c.script[c.next].atMs <= now_) {
                const Step& step = c.script[c.next++];
                served = true;
                if (!step.bytes.empty()) ::send(c.fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                if (step.close) {
                    // What the client sent is read first, so that it sees an
                    // end, not a reset.
                    Drain(c.fd);
                    ::shutdown(c.fd, SHUT_WR);
                    c.next = c.script.size();
                }
            }
            if (c.next < c.script.size()) next = std::min(next, c.start + c.script[c.next].atMs);
        }
        return next;
    }

    static void Drain(int fd) {
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }

    std::mutex mutex_;
    std::int64_t now_ = 1000000;
    std::int64_t cost_ = 0;
    int listener_ = -1;
    std::deque<Script> waiting_;
    std::vector<Connection> connections_;
};

}  // namespace tavora::testkit
