// What the whole-process benchmarks on a large document share: the
// document they make, the operations this program runs as a child process
// on it, and the rounds that run a child and its peer program in turns.
//
// The child ("<program> <operation> <file> [word]") opens the document,
// runs the operation and prints one line: its result, then the seconds it
// spent opening and the seconds the operation took, by its own clock. The
// rest of its wall time is starting and ending the process.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "bench/BenchText.h"
#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

namespace tavora::bench {

// Every seventh page of the document holds it, in mixed case, as its last paragraph.
inline constexpr const char* SearchWord = "quetzal";

// Answers every box without waiting: OK, or No to questions.
class QuietResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
};

inline QuietResponder& Quiet() {
    static QuietResponder responder;
    return responder;
}

// Pages of paragraphs with bold runs, each about `pageBytes` long; every
// seventh page ends with a paragraph holding the word.
inline bool MakeLargeDocument(const std::string& path, long pages, long pageBytes, long pictureMb = 0) {
    TOKWset set;
    set.NewDocument();
    // Pictures of 1 MiB each, no two alike, whose bytes stay in the file.
    for (long n = 0; n < pictureMb; ++n) {
        std::string bytes(std::size_t(1) << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + n) & 0xFF);
        auto picture = std::make_unique<TOKWoggetto>();
        picture->SetKind(immagine);
        picture->SetHypertext(&set);
        picture->Release();
        picture->InitNew();
        picture->SetName("Picture " + std::to_string(n));
        picture->SetMainBlock(std::make_unique<TMemoryStream>(std::move(bytes)));
        picture->Register(-1);
        (void)picture.release();
    }
    for (long n = 0; n < pages; ++n) {
        std::string tagged;
        std::size_t i = 0;
        while (static_cast<long>(tagged.size()) < pageBytes) {
            const std::string a = MakeText(700 + (std::size_t(n) + i) % 7 * 10);
            const std::string b = MakeText(300);
            tagged += "<Z S0 >" + a + "<B>" + b + "</B>\r\n";
            ++i;
        }
        if (n % 7 == 3) tagged += "<Z S0 >QuetZal\r\n";
        auto page = std::make_unique<TOKWtesto>();
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->SetName("Page " + std::to_string(n));
        page->SetMainBlock(std::make_unique<TMemoryStream>(tagged + std::string(1, '\0')));
        page->Register(-1);
        (void)page.release();
    }
    return set.SaveToFile(path, 2, TSaveMode::Template);
}

// A temporary folder of its own for the benchmark `name` (with the
// program's temporary root inside it) holding the large document "site.okw".
// False, with the reason printed and nothing left behind, when either cannot
// be made.
inline bool MakeBenchDocument(const char* name, long pages, long pageBytes, std::filesystem::path& dir,
                              std::string& document) {
    std::string pattern = BenchParentFolder() / (std::string(name) + "-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "%s: no temporary folder\n", name);
        return false;
    }
    dir = pattern;
    std::filesystem::create_directories(dir / "tmp");
    CurrentEnvironment().tempRoot = (dir / "tmp").string() + "/";
    document = (dir / "site.okw").string();
    if (MakeLargeDocument(document, pages, pageBytes)) return true;
    std::fprintf(stderr, "%s: the document could not be saved\n", name);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return false;
}

// The child's side: "open", "words" (every page's words counted as the
// word-count window counts them), "search" (every page walked as F4 walks
// the hypertext) or "start" (nothing: the cost of starting the program).
// Returns the process's exit code.
inline int RunDocumentChild(const std::string& what, const std::string& file, const std::string& word) {
    if (what == "start") return 0;
    SetMessageResponder(&Quiet());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Left to the process's end: freeing it has no counterpart in the peers.
    TOKWset& set = *new TOKWset;
    set.LockOnLoad = false;
    if (!set.LoadFromFile(file)) return 2;
    const auto opened = Clock::now();
    long result = set.Count(testoHtml);
    if (what == "words") {
        result = 0;
        int lines = 0, characters = 0;
        for (std::int32_t i = 0; i < set.Count(testoHtml); ++i)
            if (auto* page = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, i)))
                result += page->CountWords(0, lines, characters);
    } else if (what == "search") {
        const TSearchTerms terms(word);
        result = 0;
        std::string term;
        for (std::int32_t page = NextPageMeeting(set, -1, terms, 0, term); page >= 0;
             page = NextPageMeeting(set, page, terms, 0, term))
            ++result;
    } else if (what != "open") {
        return 4;
    }
    const auto done = Clock::now();
    std::printf("%ld %.6f %.6f\n", result, std::chrono::duration<double>(opened - start).count(),
                std::chrono::duration<double>(done - opened).count());
    return 0;
}

// True when argv asks for a child; `code` takes its exit code.
inline bool IsDocumentChild(int argc, char** argv, int& code) {
    if (argc < 3) return false;
    const std::string what = argv[1];
    if (what != "start" && what != "open" && what != "words" && what != "search") return false;
    code = RunDocumentChild(what, argv[2], argc >= 4 ? argv[3] : SearchWord);
    std::fflush(stdout);
    return true;
}

// The system's load averages over 1, 5 and 15 minutes, as one text.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", a, b, c);
    return text;
}

// This program's operation against one peer program on the same document,
// each a whole process, in turns, round after round.
struct ProcessRace {
    std::string operation;          // "words", "search"
    std::vector<std::string> peer;  // the peer's command line

    struct Result {
        bool ok = false;
        std::vector<double> ours, peer, start, open, work;  // seconds
        long oursResult = -1, peerResult = -1;
    };

    // `peerOutput`: the peer's output goes to a file (GNU grep stops at its
    // first match when its output is /dev/null); its first number is read.
    Result Run(const std::string& self, const std::string& document, const std::string& dir, long rounds,
               const std::string& word = SearchWord) const {
        Result r;
        const std::string oursOut = dir + "/ours.out", peerOut = dir + "/peer.out";
        const std::vector<std::string> ours{self, operation, document, word}, start{self, "start", document};
        const auto timed = [](const std::vector<std::string>& args, const std::string& out, int& rc) {
            const auto t0 = std::chrono::steady_clock::now();
            rc = RunPeer(args, out);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        // One round unmeasured brings the file and the programs into memory.
        for (long round = 0; round <= rounds; ++round) {
            int rc = 0;
            const double o = timed(ours, oursOut, rc);
            if (rc != 0) return r;
            const double p = timed(peer, peerOut, rc);
            if (rc != 0 && !(rc == 1 && peer[0] == "grep")) return r;  // grep answers 1 when no line matches
            const double s = timed(start, {}, rc);
            if (round == 0) continue;
            r.ours.push_back(o);
            r.peer.push_back(p);
            r.start.push_back(s);
            double open = 0, work = 0;
            std::ifstream(oursOut) >> r.oursResult >> open >> work;
            r.open.push_back(open);
            r.work.push_back(work);
        }
        std::ifstream(peerOut) >> r.peerResult;
        r.ok = true;
        return r;
    }
};

// Prints the race's medians, the ratio and where our process spent its time
// (`work`: what the operation is called there).
inline void PrintRace(const char* oursName, const char* peerName, const char* work, const ProcessRace::Result& r) {
    const double ours = Median(r.ours), peer = Median(r.peer);
    double low = 0, high = 0;
    for (std::size_t i = 0; i < r.ours.size(); ++i) {
        const double q = r.peer[i] > 0 ? r.ours[i] / r.peer[i] : 0;
        low = i == 0 ? q : std::min(low, q);
        high = i == 0 ? q : std::max(high, q);
    }
    std::printf("%-8s %8.1f ms   %-11s %8.1f ms   ratio %.2fx (rounds %.2f-%.2f)\n", oursName, ours * 1e3, peerName,
                peer * 1e3, peer > 0 ? ours / peer : 0, low, high);
    const double start = Median(r.start), open = Median(r.open), worked = Median(r.work);
    std::printf(
        "%s as a whole process (medians): starting and ending %.1f ms (the program alone: %.1f ms), "
        "opening the document %.1f ms, %s %.1f ms\n",
        oursName, (ours - open - worked) * 1e3, start * 1e3, open * 1e3, work, worked * 1e3);
}

}  // namespace tavora::bench
