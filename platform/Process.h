// Starting external programs.
//
// A program is always started with an argument list, never through a shell
// string, so nothing in a name or an argument is ever interpreted.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavora {

// A started child process: its process id. The child stays a zombie until
// whoever owns the handle waits for it (WaitProcess), so the id cannot be
// reused by another process in between; exactly one owner may wait. Values
// of 0 or below mean "no process".
using TProcessHandle = pid_t;
inline constexpr TProcessHandle InvalidProcessHandle = -1;

inline bool IsValidProcess(TProcessHandle handle) { return handle > 0; }

struct TStartResult {
    TProcessHandle process = InvalidProcessHandle;
    int error = 0;        // errno of the failure; 0 when started
    std::string message;  // the failure as text; "" when started
    bool Started() const { return IsValidProcess(process); }
};

// Starts program (a path, or a name looked up on PATH when it has no "/")
// with arguments (not counting the program itself), in workingDir when it is
// not "". The child gets the default signal mask and dispositions, the
// parent's environment and standard streams, and runs independently of the
// caller. A program that cannot be started (not found, not executable) gives
// an invalid handle and leaves no child behind.
TStartResult StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDir = {});

// Waits without time-out until the process ends and reaps it. Returns the
// raw wait status, or -1 when the handle is invalid or not a child of ours
// (then it returns at once).
int WaitProcess(TProcessHandle process);

}  // namespace tavora
