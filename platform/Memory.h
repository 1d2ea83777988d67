// What the program asks of the memory allocator, and how much memory the system can give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavora {

// Gives the pages of freed memory that the allocator keeps for later use
// back to the system. Called when a page or a document closes: the freed
// room of a long text lies between blocks still in use, where the allocator
// would hold it for as long as the program runs.
void ReturnFreedMemory();

// While it lasts, ReturnFreedMemory only notes that it was asked, and the
// memory goes back once, when the last such scope ends: a run through
// thousands of pages (a replace over the hypertext) closes a page at every
// step, and giving the memory back at each walked the whole heap each time.
class TReturnFreedMemoryLater {
public:
    TReturnFreedMemoryLater();
    ~TReturnFreedMemoryLater();
    TReturnFreedMemoryLater(const TReturnFreedMemoryLater&) = delete;
    TReturnFreedMemoryLater& operator=(const TReturnFreedMemoryLater&) = delete;
};

// While it lasts, the heap grows by about `bytes` at once, in large pages
// where the system offers them: for a run of allocations that are kept,
// such as a document being read. New memory otherwise comes a small page
// at a time, each made ready by the system on its first touch, which for a
// document of thousands of pages was most of its reading time. Nothing is
// done for small amounts, or where the system has no large pages; room the
// run did not use goes back to the system after it, as freed memory does.
// (Setting the allocator's pad also keeps its threshold for mapping large
// blocks on their own where it stands, for the rest of the run.)
class TBulkAllocationScope {
public:
    explicit TBulkAllocationScope(std::size_t bytes);
    ~TBulkAllocationScope();
    TBulkAllocationScope(const TBulkAllocationScope&) = delete;
    TBulkAllocationScope& operator=(const TBulkAllocationScope&) = delete;

private:
    bool padded_ = false;
};

// A large block of memory of its own, such as a file read whole: taken from
// the system as one mapping, in large pages where the system offers them.
// From the heap, a block this large comes as a mapping of small pages, each
// made ready by the system on its first touch: reading a file of a few
// megabytes into it took longer than all the rest of what was done with it.
// Empty for 0 bytes; throws std::bad_alloc when the system gives no room.
class TLargeBlock {
public:
    TLargeBlock() = default;
    explicit TLargeBlock(std::size_t bytes);
    ~TLargeBlock();
    TLargeBlock(TLargeBlock&& other) noexcept;
    TLargeBlock& operator=(TLargeBlock&& other) noexcept;
    TLargeBlock(const TLargeBlock&) = delete;
    TLargeBlock& operator=(const TLargeBlock&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void Release();
    char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
};

// The memory the system can give the program now, in bytes: the least of
// what the machine has available, what the process's limits leave (address
// space, data) and what its control group leaves. Tests put a seam in its
// place; nullptr restores the system's answer.
std::int64_t MemoryAvailableToProgram();
void SetAvailableMemorySeam(std::function<std::int64_t()> seam);

}  // namespace tavora
