#include "document/uOKWundo.h"

namespace tavora {

std::int32_t TOKWundoIndiciList::Add(void* entry) {
    ++last_;
    if (last_ >= Count()) entries_.resize(static_cast<std::size_t>(last_) + 1, nullptr);
    entries_[static_cast<std::size_t>(last_)] = entry;
    return last_;
}

void* TOKWundoIndiciList::Get(std::int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return entries_[static_cast<std::size_t>(index)];
}

void TOKWundoIndiciList::Put(void* entry, std::int32_t index) {
    if (index < 0) return;
    if (index >= Count()) entries_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    entries_[static_cast<std::size_t>(index)] = entry;
}

}  // namespace tavora
