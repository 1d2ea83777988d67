// main() for benchmarks that need a Qt application object.
//
// The application is made in main() and goes before main() returns. Kept in
// a function-local static it would be torn down among the exit handlers,
// after Qt's own statics (its thread storage, the input devices) are gone,
// and deleting its last windows there crashes the program at exit.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

namespace tavora::bench {

// `beforeExit` lets go of what the benchmarks kept of Qt (fonts, pixmaps)
// while the application still exists.
template <typename App>
int RunWithApp(int argc, char** argv, void (*beforeExit)() = nullptr) {
    // Benchmarks run without a display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    App app(appArgc, appArgv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit) beforeExit();
    return 0;
}

}  // namespace tavora::bench
