// Making pages one after another, as the photo album, the imports of many
// files and the templates make them: each page is released to the defaults,
// initialised, named and registered in the lowest free slot.
//
// For each count of TAVORA_BENCH_PAGE_COUNTS (default "10000,40000,100000"),
// TAVORA_BENCH_ROUNDS rounds (default 5) each make a new document and time:
//   make    that many pages made one by one into the empty document
//   remake  every tenth page released, then as many pages made again (they
//           take the freed slots, lowest first)
// The medians are printed with the lowest and highest round, the time per
// page and how that compares with the smallest count's (1.00: the time grows
// with the count and no faster). The goal, not asserted: 100,000 pages in
// under 2 s. The run always exits 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

using namespace tavora;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<long> Counts() {
    const char* text = std::getenv("TAVORA_BENCH_PAGE_COUNTS");
    std::vector<long> counts;
    std::istringstream in(text && *text ? text : "10000,40000,100000");
    for (std::string item; std::getline(in, item, ',');) {
        const long n = std::strtol(item.c_str(), nullptr, 10);
        if (n > 0) counts.push_back(n);
    }
    return counts;
}

TOKWtesto* MakePage(TOKWset& set, long n) {
    auto page = std::make_unique<TOKWtesto>();
    page->SetKind(testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->SetName("Page " + std::to_string(n));
    page->Register(-1);
    return page->Registered() ? page.release() : nullptr;
}

struct Times {
    std::vector<double> make, remake;
};

struct Spread {
    double median, low, high;
};

Spread Of(const std::vector<double>& v) {
    return {bench::Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main() {
    SetMessageResponder(&bench::Quiet());
    const std::vector<long> counts = Counts();
    const long rounds = bench::EnvLong("TAVORA_BENCH_ROUNDS", 5);
    Environment env;
    env.userName = "bench";
    std::printf("bench_pages: %ld rounds, load average %s\n", rounds, bench::LoadAverage().c_str());
    double firstPerPage = 0;
    for (const long count : counts) {
        Times t;
        bool reused = true;
        for (long round = 0; round < rounds; ++round) {
            auto set = std::make_unique<TOKWset>(&env);
            const std::int32_t before = set->Count(testoHtml);
            auto t0 = Clock::now();
            for (long n = 0; n < count; ++n) MakePage(*set, n);
            t.make.push_back(std::chrono::duration<double>(Clock::now() - t0).count());

            std::vector<std::int32_t> freed;
            for (std::int32_t i = before; i < set->Count(testoHtml); i += 10) {
                set->GetObjectAt(testoHtml, i)->Release();
                freed.push_back(i);
            }
            t0 = Clock::now();
            std::vector<std::int32_t> taken;
            for (std::size_t n = 0; n < freed.size(); ++n)
                if (TOKWtesto* page = MakePage(*set, long(n))) taken.push_back(page->Index());
            t.remake.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            reused = reused && taken == freed;
        }
        const Spread make = Of(t.make), remake = Of(t.remake);
        const double perPage = make.median / double(count);
        if (firstPerPage == 0) firstPerPage = perPage;
        std::printf("%7ld pages: make %8.1f ms (%.1f-%.1f), %.2f us a page, %.2fx the first count's per page\n", count,
                    make.median * 1e3, make.low * 1e3, make.high * 1e3, perPage * 1e6, perPage / firstPerPage);
        std::printf("%7ld freed: remake %7.1f ms (%.1f-%.1f); the freed slots were %s\n", count / 10,
                    remake.median * 1e3, remake.low * 1e3, remake.high * 1e3,
                    reused ? "taken again, lowest first" : "NOT all taken again in order");
        std::fflush(stdout);
    }
    return 0;
}
