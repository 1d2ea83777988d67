/*
 * Reads and writes text fields in the header's raw bytes, cutting what exceeds a field.
 */
#include "document/uOKWheader.h"

#include <algorithm>

namespace tavora {

std::string THypertextHeader::Str(std::size_t offset, std::size_t max) const {
    std::size_t len = std::min<std::size_t>(bytes[offset], max);
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), len);
}

void THypertextHeader::SetStr(std::size_t offset, std::size_t max, std::string_view s) {
    // max leaves out the length byte: Title at 4 with max 79 takes bytes 4 to 83, right up to
    // OtherInfo at 84.
    std::size_t len = std::min(s.size(), max);
    bytes[offset] = static_cast<std::uint8_t>(len);
    std::memcpy(bytes.data() + offset + 1, s.data(), len);
}

std::string THypertextHeader::OtherInfo() const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + hdr::OtherInfo);
    return std::string(p, strnlen(p, hdr::OtherInfoBytes - 1));
}

void THypertextHeader::SetOtherInfo(std::string_view text) {
    std::size_t len = std::min(text.size(), hdr::OtherInfoBytes - 1);
    // Clearing the whole field first wipes any longer older text and supplies the terminating
    // zero.
    std::memset(bytes.data() + hdr::OtherInfo, 0, hdr::OtherInfoBytes);
    std::memcpy(bytes.data() + hdr::OtherInfo, text.data(), len);
}

}  // namespace tavora
