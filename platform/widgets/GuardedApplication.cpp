/*
 * Runs each Qt event inside a catch-all and turns an exception that escapes into one error request
 * to the current message responder. A counter on the application object marks that a report is
 * under way, so a nested failure goes to stderr.
 */
#include "platform/widgets/GuardedApplication.h"

#include <cstdio>
#include <exception>

#include "platform/Messages.h"

namespace tavora {

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

std::string TGuardedApplication::EventErrorText(const std::string& what) {
    return "The command was stopped by an error:\r\n" + (what.empty() ? std::string("Unknown error") : what) +
           "\r\n\r\nThe program and the open document are still there; save your work.";
}

void TGuardedApplication::Report(const std::string& what) {
    // An error while its own box is up (the box runs events too) is not
    // stacked into a second box.
    if (reporting_ > 0) {
        std::fprintf(stderr, "Error while reporting an error: %s\n", what.c_str());
        return;
    }
    ++reporting_;
    try {
        // The box runs its own event loop, so notify can be entered again before this returns.
        CurrentMessageResponder()->Answer({MessageKind::Error, "Error!", EventErrorText(what)});
    } catch (...) {
        std::fprintf(stderr, "%s\n", what.c_str());
    }
    --reporting_;
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report({});
    }
    // The handler did not finish, so Qt is told the event was not handled.
    return false;
}

}  // namespace tavora
