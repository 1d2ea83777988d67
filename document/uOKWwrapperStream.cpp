/*
 * Splits a stored code stream into header and code and builds new ones; WrapperStreamCode reads
 * through WrapperStreamBody, so the header check is made in one place.
 */
#include "document/uOKWwrapperStream.h"

#include <cstring>

namespace tavora {

bool WrapperStreamBody(std::string_view stream, std::string_view& body) {
    body = {};
    if (stream.size() < WrapperLengthField) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(stream.data());
    const std::int32_t length = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                             std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    if (length < 0) return false;
    const std::size_t rest = stream.size() - WrapperLengthField;
    // Compared with the bytes left, so no sum can overflow: of 10 bytes, N = 6 leaves an empty
    // body and N = 7 is refused.
    if (std::size_t(length) > rest) return false;
    body = stream.substr(WrapperLengthField + std::size_t(length));
    return true;
}

std::string WrapperStreamCode(std::string_view stream) {
    std::string_view body;
    if (!WrapperStreamBody(stream, body)) return {};
    return std::string(body.substr(0, body.find('\0')));
}

std::string MakeWrapperStream(std::string_view code) {
    std::string out(WrapperLengthField, '\0');
    out.append(code);
    if (code.empty() || code.back() != '\0') out.push_back('\0');
    return out;
}

}  // namespace tavora
