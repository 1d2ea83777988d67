// Stable indices and the undo list's frame.
//
// A TOKWundoIndiciList numbers things that are rebuilt while their numbers
// must survive: the hypertext numbers its frameset editors, a frameset editor
// its pages, a page view its controls. Undo backups and working ids find them
// again by these numbers.
#pragma once

#include <cstdint>
#include <vector>

namespace tavora {

class TOKWundoIndiciList {
public:
    // Appends the entry; returns its index (last index + 1).
    std::int32_t Add(void* entry);
    // The entry at index; nullptr outside the list.
    void* Get(std::int32_t index) const;
    // Stores the entry at index, appending empty places first when needed.
    void Put(void* entry, std::int32_t index);
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t LastIndex() const { return last_; }

private:
    std::vector<void*> entries_;
    std::int32_t last_ = -1;
};

// The undo list of a hypertext. Depth below 2 is ignored (the list keeps 10).
class TOKWundoList {
public:
    void SetDepth(int depth) {
        if (depth >= 2) depth_ = depth;
    }
    int Depth() const { return depth_; }

private:
    int depth_ = 10;
};

}  // namespace tavora
