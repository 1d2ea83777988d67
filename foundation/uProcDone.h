// Learning when an external program ends.
//
// The code that runs an external program (an image editor, a plug-in) starts
// it with StartProcess (platform/Process.h) and hands the process to
// TProcDoneThread::Create together with its end event, then carries on: a
// small thread waits for the process, reaps it, and the end event runs on the
// GUI thread. The thread object frees itself after the event has run.
//
//     auto started = StartProcess(program, arguments);
//     TProcDoneThread::Create(started.process, [this](TProcDoneThread* t) { Reload(); });
//
// A program that could not be started still gets its end event (at once), so
// the caller has one path for both cases.
#pragma once

#include <functional>

#include "platform/Process.h"

namespace tavora {

class TProcDoneThread {
public:
    using TEndEvent = std::function<void(TProcDoneThread* sender)>;

    // Takes the process over (from now on only this thread waits for it),
    // starts waiting and returns the thread object; the caller needs no
    // further call and must not free it. The end event runs exactly once, on
    // the thread of the QCoreApplication (which must exist), after the process
    // has ended and been reaped; an invalid handle ends at once. Whatever the
    // event refers to must stay alive until it has run (capture a QPointer
    // where that is not certain), or pass no event. An exception from the
    // event is logged and goes no further.
    static TProcDoneThread* Create(TProcessHandle process, TEndEvent onEnd);

    TProcessHandle Process() const { return process_; }
    // Stops the end event from running: whoever waited gives up. The thread
    // keeps waiting for the program (which goes on running) and still frees
    // itself when it ends; the caller must forget the thread object here.
    // GUI thread only (the event runs there too, so nothing is in flight).
    void Detach() { onEnd_ = nullptr; }
    // The program's exit code once it has ended; -1 when it was killed by a
    // signal, was never started or could not be waited for.
    int ExitCode() const { return exitCode_; }

    TProcDoneThread(const TProcDoneThread&) = delete;
    TProcDoneThread& operator=(const TProcDoneThread&) = delete;

private:
    TProcDoneThread(TProcessHandle process, TEndEvent onEnd);
    ~TProcDoneThread() = default;
    void Work();
    void Finish();

    TProcessHandle process_;
    TEndEvent onEnd_;
    int exitCode_ = -1;
};

}  // namespace tavora
