#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <new>
#include <string>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tavora {

namespace {

// GUI thread only, as the pages that close.
int laterScopes = 0;
bool returnAsked = false;

}  // namespace

void ReturnFreedMemory() {
    if (laterScopes > 0) {
        returnAsked = true;
        return;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

TReturnFreedMemoryLater::TReturnFreedMemoryLater() { ++laterScopes; }

TReturnFreedMemoryLater::~TReturnFreedMemoryLater() {
    if (--laterScopes > 0 || !returnAsked) return;
    returnAsked = false;
    ReturnFreedMemory();
}

#if defined(__GLIBC__)
namespace {

// Below this a run gains too little to change the allocator for it.
constexpr std::size_t MinBulkBytes = std::size_t(8) << 20;
// The most the heap is grown by at once: the room is only reserved until
// touched, but a very large reservation may be refused on a small machine.
constexpr std::size_t MaxBulkBytes = std::size_t(256) << 20;
// The allocator's own pad, put back when a run ends.
constexpr int DefaultTopPad = 128 * 1024;
// Blocks taken to make the heap grow: below the size the allocator maps on
// its own, and few enough that a heap with much free room is left alone.
constexpr std::size_t GrowBlockBytes = 32 * 1024;
constexpr int MaxGrowBlocks = 64;

// The size of the system's large pages for ordinary memory; 0 where it
// gives none to a program that asks for them.
std::size_t LargePageSize() {
    static const std::size_t size = []() -> std::size_t {
        std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string modes;
        if (!std::getline(enabled, modes)) return 0;
        if (modes.find("[always]") == std::string::npos && modes.find("[madvise]") == std::string::npos) return 0;
        std::ifstream pmd("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
        std::size_t bytes = 0;
        if (!(pmd >> bytes)) return 0;
        return bytes >= 4096 && (bytes & (bytes - 1)) == 0 ? bytes : 0;
    }();
    return size;
}

}  // namespace
#endif

TLargeBlock::TLargeBlock(std::size_t bytes) {
    if (bytes == 0) return;
#if defined(__GLIBC__)
    // Aligned to a large page, so that the block lies in as few as it can.
    const std::size_t page = LargePageSize();
    const std::size_t small = std::size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const bool large = page != 0 && bytes >= page / 2;
    const std::size_t unit = large ? page : small;
    if (bytes > SIZE_MAX - 2 * unit) throw std::bad_alloc();
    const std::size_t rounded = (bytes + unit - 1) & ~(unit - 1);
    const std::size_t length = large ? rounded + page : rounded;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    auto at = reinterpret_cast<std::uintptr_t>(mapping);
    if (large) {
        at = (at + page - 1) & ~(page - 1);
        (void)madvise(reinterpret_cast<void*>(at), rounded, MADV_HUGEPAGE);
    }
    mapping_ = mapping;
    mapped_ = length;
    data_ = reinterpret_cast<char*>(at);
#else
    mapping_ = ::operator new(bytes);
    data_ = static_cast<char*>(mapping_);
#endif
    size_ = bytes;
}

TLargeBlock::~TLargeBlock() { Release(); }

TLargeBlock::TLargeBlock(TLargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void TLargeBlock::Release() {
    if (!mapping_) return;
#if defined(__GLIBC__)
    munmap(mapping_, mapped_);
#else
    ::operator delete(mapping_);
#endif
    mapping_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

TBulkAllocationScope::TBulkAllocationScope(std::size_t bytes) {
#if defined(__GLIBC__)
    const std::size_t page = LargePageSize();
    if (page == 0 || bytes < MinBulkBytes) return;
    bytes = std::min(bytes, MaxBulkBytes);
    if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return;
    padded_ = true;
    // The heap's next growth takes the pad along: small blocks are taken
    // until it comes, and freed at once, which leaves the room on top.
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* held[MaxGrowBlocks];
    int taken = 0;
    while (taken < MaxGrowBlocks && reinterpret_cast<std::uintptr_t>(sbrk(0)) == before) {
        void* block = malloc(GrowBlockBytes);
        if (!block) break;
        held[taken++] = block;
    }
    for (int i = 0; i < taken; ++i) free(held[i]);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (before == std::uintptr_t(-1) || after == std::uintptr_t(-1) || after <= before) return;
    const std::uintptr_t from = (before + page - 1) & ~(page - 1);
    const std::uintptr_t to = after & ~(page - 1);
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

TBulkAllocationScope::~TBulkAllocationScope() {
#if defined(__GLIBC__)
    if (padded_) mallopt(M_TOP_PAD, DefaultTopPad);
#endif
}

namespace {

std::function<std::int64_t()>& AvailableMemorySeam() {
    static std::function<std::int64_t()> seam;
    return seam;
}

// A "Name:   N kB" line of a /proc file, in bytes; -1 when absent.
std::int64_t KiloBytesField(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':') {
            try {
                return std::stoll(line.substr(name.size() + 1)) * 1024;
            } catch (...) {
                return -1;
            }
        }
    return -1;
}

// A number alone in a file ("max" and anything else: -1).
std::int64_t NumberIn(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return -1;
    try {
        return std::stoll(word);
    } catch (...) {
        return -1;
    }
}

}  // namespace

void SetAvailableMemorySeam(std::function<std::int64_t()> seam) { AvailableMemorySeam() = std::move(seam); }

std::int64_t MemoryAvailableToProgram() {
    if (const auto& seam = AvailableMemorySeam()) return seam();
    std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const auto atMost = [&most](std::int64_t bytes) {
        if (bytes >= 0) most = std::min(most, bytes);
    };
    atMost(KiloBytesField("/proc/meminfo", "MemAvailable"));
    // The process's own limits, less what it uses already.
    const std::int64_t used = KiloBytesField("/proc/self/status", "VmSize");
    const std::int64_t data = KiloBytesField("/proc/self/status", "VmData");
    for (const auto& [resource, inUse] : {std::pair{RLIMIT_AS, used}, std::pair{RLIMIT_DATA, data}}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && inUse >= 0)
            atMost(std::max<std::int64_t>(0, static_cast<std::int64_t>(limit.rlim_cur) - inUse));
    }
    // The control group's limit (cgroup v2), less what the group uses.
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);)
        if (line.compare(0, 3, "0::") == 0) {
            const std::string folder = "/sys/fs/cgroup" + line.substr(3);
            const std::int64_t limit = NumberIn(folder + "/memory.max");
            const std::int64_t current = NumberIn(folder + "/memory.current");
            if (limit >= 0 && current >= 0) atMost(std::max<std::int64_t>(0, limit - current));
        }
    return most;
}

}  // namespace tavora
