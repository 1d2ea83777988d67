#include "document/uOKWrecord.h"

#include <algorithm>

namespace tavora {

std::string TObjectRecord::StrAt(std::size_t offset, std::size_t max) const {
    // A damaged length byte must not read past the field.
    std::size_t len = std::min<std::size_t>(bytes[offset], max);
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), len);
}

void TObjectRecord::SetStrAt(std::size_t offset, std::size_t max, std::string_view s) {
    std::size_t len = std::min(s.size(), max);
    bytes[offset] = static_cast<std::uint8_t>(len);
    std::memcpy(bytes.data() + offset + 1, s.data(), len);
}

}  // namespace tavora
