// The program's start-up: from starting the process to its main window's
// first paint (offscreen), against a bare Qt Widgets program that shows a main
// window (bench/startup/floor.cpp), the floor any Qt program pays.
//
//   Program  tavora-startup-probe: the program built from the same units and
//            libraries, ending at the first paint of its main window.
//   Floor    the bare Qt program.
// TAVORA_BENCH_ROUNDS starts of each (default 15), taking turns; the medians
// are compared. Also printed: the shared libraries each loads (as the dynamic
// loader lists them: LD_TRACE_LOADED_OBJECTS). A fresh configuration and data
// folder (TAVORA_CONFIG_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME) is used, so no
// document of an earlier run opens. Not asserted.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
    return tavora::bench::BenchParentFolder() / ("tavora-bench-startup-" + std::to_string(::getpid()));
}
long Rounds() { return tavora::bench::EnvLong("TAVORA_BENCH_ROUNDS", 15); }

// Runs `program` with the benchmark's environment (plus `extra`), its output
// to `output` (or thrown away): the exit code, or -1.
int Start(const std::string& program, const std::vector<std::string>& extra, const fs::path& output = "/dev/null") {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "TAVORA_CONFIG_DIR=" + (Folder() / "config").string(),
                                    "XDG_DATA_HOME=" + (Folder() / "data").string(),
                                    "XDG_CONFIG_HOME=" + (Folder() / "xdgconfig").string(),
                                    "XDG_RUNTIME_DIR=" + (Folder() / "runtime").string(),
                                    "HOME=" + (Folder() / "home").string()};
    for (const char* keep : {"PATH", "LANG", "LC_ALL"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The shared libraries the dynamic loader maps for `program`.
long LibraryCount(const std::string& program) {
    const fs::path list = Folder() / "libraries.txt";
    if (Start(program, {"LD_TRACE_LOADED_OBJECTS=1"}, list) != 0) return -1;
    std::ifstream in(list);
    long count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("linux-vdso") == std::string::npos && line.find_first_not_of(" \t") != std::string::npos) ++count;
    return count;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> programTimes, floorTimes;
long programLibraries = 0, floorLibraries = 0;

void StartUp(benchmark::State& state) {
    for (auto _ : state) {
        for (long r = 0; r < Rounds(); ++r) {
            for (auto [program, times] :
                 {std::pair{TAVORA_STARTUP_PROBE, &programTimes}, std::pair{TAVORA_STARTUP_FLOOR, &floorTimes}}) {
                const auto start = std::chrono::steady_clock::now();
                const int rc = Start(program, {});
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (rc != 0) return state.SkipWithError((std::string(program) + " did not start").c_str());
                times->push_back(seconds);
            }
        }
        state.SetIterationTime(Median(programTimes));
    }
    state.counters["floor_seconds"] = Median(floorTimes);
    state.counters["ratio"] = Median(programTimes) / Median(floorTimes);
    state.counters["libraries"] = double(programLibraries);
    state.counters["floor_libraries"] = double(floorLibraries);
}
BENCHMARK(StartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    for (const char* sub : {"config", "data", "xdgconfig", "runtime", "home"}) fs::create_directories(Folder() / sub);
    fs::permissions(Folder() / "runtime", fs::perms::owner_all, ec);
    programLibraries = LibraryCount(TAVORA_STARTUP_PROBE);
    floorLibraries = LibraryCount(TAVORA_STARTUP_FLOOR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Folder(), ec);
    std::printf("program: %ld shared libraries, %.3f s to the first paint of its main window (median of %zu)\n",
                programLibraries, Median(programTimes), programTimes.size());
    std::printf("bare Qt Widgets program: %ld shared libraries, %.3f s\n", floorLibraries, Median(floorTimes));
    if (!programTimes.empty() && !floorTimes.empty())
        std::printf("ratio: %.2f x the bare program's start-up\n", Median(programTimes) / Median(floorTimes));
    return 0;
}
