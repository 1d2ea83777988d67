// The application object of the program: every event goes through notify,
// and an exception that a handler lets out (a click, a key, a timer, a
// queued call) stops there. The user sees what went wrong in an error box
// through the message seam; the program and the open document go on as the
// handler left them, instead of the exception unwinding the event loop and
// ending the run with the unsaved work.
#pragma once

#include <QApplication>

#include <string>

namespace tavora {

class TGuardedApplication : public QApplication {
    Q_OBJECT
public:
    TGuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The text of the box for an exception whose message is `what`.
    static std::string EventErrorText(const std::string& what);

private:
    void Report(const std::string& what);
    int reporting_ = 0;
};

}  // namespace tavora
