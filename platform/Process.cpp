#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace tavora {

namespace {

// posix_spawn attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool haveAttr = false;
    bool haveActions = false;
    ~SpawnSetup() {
        if (haveAttr) posix_spawnattr_destroy(&attr);
        if (haveActions) posix_spawn_file_actions_destroy(&actions);
    }
};

TStartResult Failure(int error, const std::string& what) {
    TStartResult result;
    result.error = error;
    result.message = what + ": " + std::strerror(error);
    return result;
}

}  // namespace

TStartResult StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDir) {
    if (program.empty()) return Failure(ENOENT, "No program given");

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = posix_spawnattr_init(&setup.attr);
    if (rc != 0) return Failure(rc, "Cannot start " + program);
    setup.haveAttr = true;

    // The signals this thread happens to block, and SIGPIPE, which network
    // code ignores, must not carry over into an unrelated program.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t* actions = nullptr;
    if (!workingDir.empty()) {
        rc = posix_spawn_file_actions_init(&setup.actions);
        if (rc != 0) return Failure(rc, "Cannot start " + program);
        setup.haveActions = true;
        rc = posix_spawn_file_actions_addchdir_np(&setup.actions, workingDir.c_str());
        if (rc != 0) return Failure(rc, "Cannot start " + program);
        actions = &setup.actions;
    }

    pid_t pid = -1;
    // posix_spawnp reports a failed exec (program not found, not executable)
    // as its result and reaps the failed child itself.
    rc = posix_spawnp(&pid, program.c_str(), actions, &setup.attr, argv.data(), environ);
    if (rc != 0) return Failure(rc, "Cannot start " + program);

    TStartResult result;
    result.process = pid;
    return result;
}

int WaitProcess(TProcessHandle process) {
    // waitpid with 0 or -1 would wait for some other child: never pass those.
    if (!IsValidProcess(process)) return -1;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(process, &status, 0);
        if (r == process) return status;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace tavora
