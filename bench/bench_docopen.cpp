// Opening a large document as a whole process, against programs that read
// the same file: the open against `cat`, the word count against `wc -w`, the
// search against `grep -c -i`.
//
// A document of TAVORA_BENCH_PAGES pages (default 5000) of about
// TAVORA_BENCH_PAGE_KB KiB of text each (default 48: some 240 MB) is saved
// once into a temporary folder. Then each of these runs as a process of its
// own, all of them one after another in every round, TAVORA_BENCH_ROUNDS
// rounds (default 7), so that a busy moment of the machine falls on both
// sides of a comparison:
//   open     this program started with "open <file>": loads the document
//   cat      cat <file>
//   dd       dd reading the file into one buffer of the file's size: the
//            floor of any program that holds the bytes in memory
//   words    "words <file>": loads it and counts the words of every page as
//            the word-count window does
//   wc       wc -w <file>
//   search   "search <file> <word>": loads it and walks every page as F4 does
//   grep     grep -c -i <word> <file>
//   start    this program started with "start": it ends at once (the part
//            of each of ours that is loading the program and its libraries)
// The medians of the wall times are printed with the ratio of each of ours to
// its peer. The peers read every byte of the file; the document's bytes are
// nearly all page text, which opening reads too. Not asserted: the run always
// exits 0 (a peer that is missing is reported and skipped).
//
// "bench_docopen make <file>" only writes the document, for a look at one
// side with strace or perf; with TAVORA_BENCH_PICTURE_MB it also holds that
// many pictures of 1 MiB, whose bytes stay in the file when it is opened.
// TAVORA_BENCH_DIR: the parent of the temporary folder (default the system's).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

namespace fs = std::filesystem;
using namespace tavora;

namespace {

struct Subject {
    const char* name;
    std::vector<std::string> args;
    bool available = true;
    std::vector<double> seconds{};
};

}  // namespace

int main(int argc, char** argv) {
    const long pages = bench::EnvLong("TAVORA_BENCH_PAGES", 5000);
    const long pageKb = bench::EnvLong("TAVORA_BENCH_PAGE_KB", 48);
    SetMessageResponder(&bench::Quiet());
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        // The document alone, for looking at one side with strace or perf;
        // TAVORA_BENCH_PICTURE_MB adds pictures of 1 MiB each.
        return bench::MakeLargeDocument(argv[2], pages, pageKb * 1024, bench::EnvLong("TAVORA_BENCH_PICTURE_MB", 0, 0))
                   ? 0
                   : 1;
    }
    // Measured is the open, not the freeing of the document on the way
    // out, which the peers have no counterpart of.
    if (int code = 0; bench::IsDocumentChild(argc, argv, code)) std::_Exit(code);

    const long rounds = bench::EnvLong("TAVORA_BENCH_ROUNDS", 7);

    fs::path dir;
    std::string document;
    if (!bench::MakeBenchDocument("bench_docopen", pages, pageKb * 1024, dir, document)) return 0;
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    const std::string fileBytes = std::to_string(fs::file_size(document));
    std::vector<Subject> subjects{
        {"open", {self, "open", document}},
        {"cat", {"cat", document}},
        // The file read into one buffer of its size: what holding the bytes
        // in memory costs the system alone (fresh memory is not free).
        {"dd", {"dd", "if=" + document, "of=/dev/null", "bs=" + fileBytes, "count=1", "iflag=fullblock"}},
        {"words", {self, "words", document}},
        {"wc -w", {"wc", "-w", document}},
        {"search", {self, "search", document, bench::SearchWord}},
        {"grep -c -i", {"grep", "-c", "-i", bench::SearchWord, document}},
        // The same program doing nothing: what starting it costs (loading
        // its libraries), a part of each of ours.
        {"start", {self, "start", document}},
    };
    for (Subject& s : subjects) s.available = s.args[0] == self || bench::OnPath(s.args[0]);

    // One unmeasured round brings the file and the programs into memory.
    for (long round = 0; round <= rounds; ++round) {
        for (Subject& s : subjects) {
            if (!s.available) continue;
            const auto start = std::chrono::steady_clock::now();
            // grep's count goes to a file: with its output on /dev/null it
            // would stop at the first match instead of reading the whole file.
            const int rc = bench::RunPeer(s.args, s.args[0] == "grep" ? (dir / "grep.out").string() : std::string());
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // grep answers 1 when no line matches.
            if (rc != 0 && !(rc == 1 && s.args[0] == "grep")) {
                std::fprintf(stderr, "bench_docopen: %s failed (%d)\n", s.name, rc);
                s.available = false;
                continue;
            }
            if (round > 0) s.seconds.push_back(t);
        }
    }

    std::printf("bench_docopen: %ld pages of %ld KiB, %lld bytes, %ld rounds (medians of wall time, whole processes)\n",
                pages, pageKb, static_cast<long long>(fs::file_size(document)), rounds);
    const auto median = [&](const char* name) {
        for (const Subject& s : subjects)
            if (std::strcmp(s.name, name) == 0) return bench::Median(s.seconds);
        return 0.0;
    };
    const char* pairs[][2] = {{"open", "cat"}, {"open", "dd"}, {"words", "wc -w"}, {"search", "grep -c -i"}};
    for (const auto& [oursName, peerName] : pairs) {
        const double a = median(oursName), b = median(peerName);
        if (a > 0 && b > 0)
            std::printf("%-7s %8.1f ms   %-10s %8.1f ms   ratio %.2fx\n", oursName, a * 1e3, peerName, b * 1e3, a / b);
        else
            std::printf("%-7s %8.1f ms   %-10s not measured\n", oursName, a * 1e3, peerName);
    }
    if (const double start = median("start"); start > 0)
        std::printf("start   %8.1f ms   (this program started and ended at once: a part of each of ours)\n",
                    start * 1e3);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
