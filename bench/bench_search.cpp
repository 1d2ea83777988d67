// The hypertext search as a whole process, against grep -c -i as a whole
// process on the same file.
//
// A document of TAVORA_BENCH_PAGES pages (default 5000) of about
// TAVORA_BENCH_PAGE_KB KiB of text each (default 48: some 250 MB), every
// seventh page holding the word in mixed case in its last paragraph, is
// saved once into a temporary folder. Then TAVORA_BENCH_ROUNDS rounds
// (default 7, at least 5) each run, one after another:
//   search  this program started with "search <file> <word>": it opens the
//           document and walks every page as F4 walks the hypertext,
//           counting the pages that hold the word
//   grep    grep -c -i <word> <file>, its count written to a file (on
//           /dev/null grep stops at its first match)
//   start   this program started with "start": it ends at once
// The medians of the wall times are printed with their ratio (and the
// lowest and highest ratio of a round), the pages found by each, and where
// the search process spent its time: starting and ending, opening the
// document and the search itself (the last two by its own clock). The load
// average is printed before and after the rounds: the machine may be shared.
// Not asserted: the run always exits 0.
//
// TAVORA_BENCH_DIR: the parent of the temporary folder (default the system's).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "platform/Environment.h"

namespace fs = std::filesystem;
using namespace tavora;

int main(int argc, char** argv) {
    if (int code = 0; bench::IsDocumentChild(argc, argv, code)) std::_Exit(code);

    const long pages = bench::EnvLong("TAVORA_BENCH_PAGES", 5000);
    const long pageKb = bench::EnvLong("TAVORA_BENCH_PAGE_KB", 48);
    const long rounds = bench::EnvLong("TAVORA_BENCH_ROUNDS", 7, 5);
    SetMessageResponder(&bench::Quiet());
    if (!bench::OnPath("grep")) {
        std::printf("bench_search: grep is missing, nothing measured\n");
        return 0;
    }
    fs::path dir;
    std::string document;
    if (!bench::MakeBenchDocument("bench_search", pages, pageKb * 1024, dir, document)) return 0;

    const std::string load = bench::LoadAverage();
    const bench::ProcessRace race{"search", {"grep", "-c", "-i", bench::SearchWord, document}};
    const auto result = race.Run(fs::read_symlink("/proc/self/exe").string(), document, dir.string(), rounds);
    std::printf("bench_search: %ld pages of %ld KiB, %lld bytes, %ld rounds, load average %s before, %s after\n", pages,
                pageKb, static_cast<long long>(fs::file_size(document)), rounds, load.c_str(),
                bench::LoadAverage().c_str());
    if (result.ok) {
        bench::PrintRace("search", "grep -c -i", "the search itself", result);
        std::printf("pages holding the word: %ld by the search, %ld by grep\n", result.oursResult, result.peerResult);
    } else {
        std::printf("bench_search: a run failed, nothing measured\n");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
