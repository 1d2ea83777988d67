#pragma once
// One main for every test executable. A test file that needs an application
// object names its class once at file scope:
//
//   TAVORA_TEST_APPLICATION(QApplication);
//
// Before the first test suite of such a file runs, the main creates the most
// derived class that any file of the executable asked for (QApplication over
// QGuiApplication over QCoreApplication), on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise, and keeps it until the tests are done. A
// test of a file that asks for nothing, run on its own, runs without one.

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace tavora::testkit {

using ApplicationMaker = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);

// Records a request of the test file `file` (its __FILE__); returns true so
// that it can initialise a file-scope constant.
bool RequestApplication(const char* file, const QMetaObject* type, ApplicationMaker make);

// Runs events until `done` answers true (asked every 5 ms) or 120 s have
// gone, then the events that are still due and those they post in turn, so
// that a second event a test expects not to come would show. The safety stop
// is far above what any wait needs: with every core busy a 30 s stop was
// reached by a wait that takes a third of a second alone.
void WaitUntil(const std::function<bool()>& done);

}  // namespace tavora::testkit

#define TAVORA_TEST_APPLICATION(App)                                                                           \
    [[maybe_unused]] static const bool tavoraTestApplicationRequested = ::tavora::testkit::RequestApplication( \
        __FILE__, &App::staticMetaObject,                                                                      \
        [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> { return std::make_unique<App>(argc, argv); })
