#include "foundation/uProcDone.h"

#include <sys/wait.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <exception>
#include <mutex>
#include <thread>

namespace tavora {

namespace {

// The application that receives end events. A process may end while the
// application is being torn down; the gate closes first thing in its
// destructor, so no waiting thread posts to an object that is going away.
std::mutex gateMutex;
QCoreApplication* gateApp = nullptr;

void CloseGate() {
    std::lock_guard<std::mutex> lock(gateMutex);
    gateApp = nullptr;
}

void OpenGate() {
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard<std::mutex> lock(gateMutex);
    if (gateApp == app) return;
    gateApp = app;
    if (app) qAddPostRoutine(CloseGate);
}

}  // namespace

TProcDoneThread::TProcDoneThread(TProcessHandle process, TEndEvent onEnd)
    : process_(process), onEnd_(std::move(onEnd)) {}

TProcDoneThread* TProcDoneThread::Create(TProcessHandle process, TEndEvent onEnd) {
    OpenGate();
    auto* self = new TProcDoneThread(process, std::move(onEnd));
    try {
        std::thread([self] { self->Work(); }).detach();
    } catch (...) {
        delete self;
        throw;
    }
    return self;
}

void TProcDoneThread::Work() {
    const int status = WaitProcess(process_);
    exitCode_ = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::lock_guard<std::mutex> lock(gateMutex);
    // With the application gone nobody can run the event: the object is left
    // to the end of the program.
    if (gateApp)
        QMetaObject::invokeMethod(
            gateApp, [this] { Finish(); }, Qt::QueuedConnection);
    // Nothing of this object is touched after the event is posted: the GUI
    // thread may free it at any moment from here.
}

void TProcDoneThread::Finish() {
    try {
        if (onEnd_) onEnd_(this);
    } catch (const std::exception& e) {
        qWarning("Program end handler failed: %s", e.what());
    } catch (...) {
        qWarning("Program end handler failed with an unknown exception");
    }
    delete this;
}

}  // namespace tavora
