// Counting the words of a whole hypertext as a whole process, against wc -w
// as a whole process on the same file.
//
// A document of TAVORA_BENCH_PAGES pages (default 5000) of about
// TAVORA_BENCH_PAGE_KB KiB of text each (default 48: some 250 MB) is saved
// once into a temporary folder. Then TAVORA_BENCH_ROUNDS rounds (default 7,
// at least 5) each run, one after another:
//   words   this program started with "words <file>": it opens the document
//           and counts the words of every page as the word-count window
//           counts the hypertext (tags dropped, entities decoded)
//   wc      wc -w <file>
//   start   this program started with "start": it ends at once
// The medians of the wall times are printed with their ratio (and the
// lowest and highest ratio of a round), the words each counted (wc counts
// the tags' attributes as words too, so it counts a few more), and where
// the counting process spent its time: starting and ending, opening the
// document and the count itself (the last two by its own clock). The load
// average is printed before and after the rounds. Not asserted: the run
// always exits 0.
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
    if (!bench::OnPath("wc")) {
        std::printf("bench_wordcount: wc is missing, nothing measured\n");
        return 0;
    }
    fs::path dir;
    std::string document;
    if (!bench::MakeBenchDocument("bench_wordcount", pages, pageKb * 1024, dir, document)) return 0;

    const std::string load = bench::LoadAverage();
    const bench::ProcessRace race{"words", {"wc", "-w", document}};
    const auto result = race.Run(fs::read_symlink("/proc/self/exe").string(), document, dir.string(), rounds);
    std::printf("bench_wordcount: %ld pages of %ld KiB, %lld bytes, %ld rounds, load average %s before, %s after\n",
                pages, pageKb, static_cast<long long>(fs::file_size(document)), rounds, load.c_str(),
                bench::LoadAverage().c_str());
    if (result.ok) {
        bench::PrintRace("words", "wc -w", "the count itself", result);
        std::printf("words counted: %ld by the count, %ld by wc (its words include the tags')\n", result.oursResult,
                    result.peerResult);
    } else {
        std::printf("bench_wordcount: a run failed, nothing measured\n");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
