// Prototype definition blocks on arbitrary bytes: a document or a component
// library may hold a block of any length.
//
// Besides the sanitizers: a damaged block gives no rows; the file list never
// holds more ids than the bytes carry; what was read, written and read
// again is the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/uOKWprototype.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TPrototypeBlock block;
    const bool read = ReadPrototypeBlock(bytes, block);
    if (!read && (!block.Files.empty() || !block.Definitions.empty())) std::abort();
    if (block.Files.size() * 4 + (size >= 4 ? 4 : 0) > size) std::abort();
    if (block.Definitions.size() * 2 > size) std::abort();
    TPrototypeBlock again;
    if (!ReadPrototypeBlock(WritePrototypeBlock(block), again) || !(again == block)) std::abort();
    return 0;
}
