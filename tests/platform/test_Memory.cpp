// The heap grown in one go for a large run of allocations, and the room the
// run did not use given back after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/Memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVORA_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVORA_OWN_ALLOCATOR 1
#endif

namespace tavora {
namespace {

TEST(BulkAllocation, TheHeapGrowsOnceAndTheUnusedRoomGoesBackAfterTheRun) {
#if !defined(__GLIBC__) || defined(TAVORA_OWN_ALLOCATOR)
    GTEST_SKIP() << "the system allocator of glibc only";
#else
    // Freed room on top of the heap goes back above the allocator's usual
    // threshold, whatever this process did before.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    ReturnFreedMemory();
    const std::size_t before = mallinfo2().arena;
    constexpr std::size_t Mb = std::size_t(1) << 20;
    std::vector<void*> blocks;
    {
        const TBulkAllocationScope bulk(64 * Mb);
        if (mallinfo2().arena < before + 32 * Mb) GTEST_SKIP() << "the system has no large pages to give";
        for (int i = 0; i < 4096; ++i) {
            blocks.push_back(std::malloc(1024));
            ASSERT_NE(blocks.back(), nullptr);
        }
        // Made in the grown room, not in a growth of their own.
        EXPECT_LT(mallinfo2().arena, before + 80 * Mb);
    }
    // The run is over: freeing its blocks gives the room back, as without it.
    for (void* block : blocks) std::free(block);
    EXPECT_LT(mallinfo2().arena, before + 8 * Mb);
#endif
}

TEST(LargeBlock, HoldsItsSizeWritableAndMovesItsMemoryAlong) {
    constexpr std::size_t Mb = std::size_t(1) << 20;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4097), 3 * Mb + 5}) {
        SCOPED_TRACE(size);
        TLargeBlock block(size);
        ASSERT_EQ(block.size(), size);
        ASSERT_EQ(block.data() == nullptr, size == 0);
        for (std::size_t at = 0; at < size; at += 4096) block.data()[at] = char(at / 4096);
        if (size > 0) block.data()[size - 1] = 'z';
        char* const data = block.data();
        TLargeBlock moved(std::move(block));
        EXPECT_EQ(block.size(), 0u);
        EXPECT_EQ(block.data(), nullptr);
        EXPECT_EQ(moved.data(), data);
        TLargeBlock assigned(1);
        assigned = std::move(moved);
        ASSERT_EQ(assigned.size(), size);
        for (std::size_t at = 0; at + 1 < size; at += 4096) EXPECT_EQ(assigned.data()[at], char(at / 4096));
        if (size > 0) EXPECT_EQ(assigned.data()[size - 1], 'z');
    }
}

}  // namespace
}  // namespace tavora
