// A test server run as a child program with posix_spawn: its first line on
// standard output is "port N" once it listens; it is killed and reaped with
// the object. Started without Qt's process starter, whose fork and helper
// thread ThreadSanitizer cannot follow, so the protocol tests run under it
// as they run everywhere else.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tavora::testkit {

class SpawnedServer {
public:
    // `arguments` begin with the program's path.
    explicit SpawnedServer(const std::vector<std::string>& arguments) {
        int out[2];
        if (arguments.empty() || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
        if (failed != 0) {
            pid_ = -1;
            return;
        }
        const std::string line = FirstLine(std::chrono::seconds(120));
        if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    }
    ~SpawnedServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Kept open until here: a server that writes later never meets a closed pipe.
        if (output_ >= 0) ::close(output_);
    }
    SpawnedServer(const SpawnedServer&) = delete;
    SpawnedServer& operator=(const SpawnedServer&) = delete;
    int port() const { return port_; }

private:
    std::string FirstLine(std::chrono::seconds limit) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{output_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) continue;
            char c = 0;
            const ssize_t n = ::read(output_, &c, 1);
            if (n <= 0) break;  // the server ended before it said where it listens
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

}  // namespace tavora::testkit
