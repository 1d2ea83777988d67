// What the benchmarks share: running a peer program (started with an
// argument list, no shell, its output thrown away), finding one on PATH, and
// reading their settings from the environment.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tavora::bench {

// The peer's exit code, or -1 when it could not be started or did not exit.
// Its output goes to /dev/null, or to the file `output` when one is named:
// GNU grep stops at its first match when its output is /dev/null, so a grep
// that must read everything needs a real file to write to.
inline int RunPeer(const std::vector<std::string>& args, const std::string& output = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when `program` is an executable file in a folder of PATH.
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string all = path;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t stop = all.find(':', start);
        if (stop == std::string::npos) stop = all.size();
        if (::access((std::filesystem::path(all.substr(start, stop - start)) / program).c_str(), X_OK) == 0)
            return true;
        start = stop + 1;
    }
    return false;
}

// The environment variable `name` as a whole number of at least `least`;
// `fallback` when it is unset, not a number or smaller.
inline long EnvLong(const char* name, long fallback, long least = 1) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n >= least) ? n : fallback;
}

// Where a benchmark makes its temporary folder: TAVORA_BENCH_DIR, else the
// system's temporary folder.
inline std::filesystem::path BenchParentFolder() {
    const char* dir = std::getenv("TAVORA_BENCH_DIR");
    return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// The median of a set of run times; 0 for none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace tavora::bench
