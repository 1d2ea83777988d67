#include "document/uOKWprototype.h"

#include <cstring>

#include "document/uOKWrefs.h"

namespace tavora {

namespace {

std::int32_t I32(std::string_view bytes, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void AppendI32(std::string& out, std::int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

}  // namespace

bool ReadPrototypeBlock(std::string_view bytes, TPrototypeBlock& block) {
    block = {};
    if (bytes.size() < 4) return true;
    const std::int32_t length = I32(bytes, 0);
    if (length < 0 || static_cast<std::uint64_t>(length) > bytes.size() - 4) return false;
    const std::size_t files = static_cast<std::size_t>(length) / 4;
    block.Files.reserve(files);
    for (std::size_t i = 0; i < files; ++i) block.Files.push_back(I32(bytes, 4 + 4 * i));
    block.Definitions = ReadPropertyPairs(bytes.substr(4 + static_cast<std::size_t>(length)));
    return true;
}

std::string WritePrototypeBlock(const TPrototypeBlock& block) {
    std::string out;
    AppendI32(out, static_cast<std::int32_t>(4 * block.Files.size()));
    for (std::int32_t id : block.Files) AppendI32(out, id);
    out += WritePropertyPairs(block.Definitions);
    return out;
}

}  // namespace tavora
