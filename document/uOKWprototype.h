// The definition block of a custom-component prototype (its main data block):
//   i32 L = 4 x the number of associated files,
//   L / 4 i32 object ids of the library's file objects, in list order (0 for
//   a row whose object is gone),
//   then the parameter definitions as a property block: i32 N = 2 x the
//   number of parameters, then CR LF lines in pairs (the name as typed, the
//   kind in decimal).
// A block comes from a document or a library file, so it is outside input:
// the file list and the parameter count are bounded by the bytes present,
// and a block whose file list runs past its end (or is negative) is damaged
// and gives no rows at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavora {

struct TPrototypeBlock {
    std::vector<std::int32_t> Files;
    std::vector<std::pair<std::string, std::string>> Definitions;
    bool operator==(const TPrototypeBlock&) const = default;
};

// False, with `block` empty, for a damaged block; a block shorter than 4
// bytes (none yet) reads as empty and is not damaged.
bool ReadPrototypeBlock(std::string_view bytes, TPrototypeBlock& block);
// The stored form; a prototype without files and parameters is 8 bytes.
std::string WritePrototypeBlock(const TPrototypeBlock& block);

}  // namespace tavora
