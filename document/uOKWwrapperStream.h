// The stored form of the code typed in a raw-HTML panel, which the objects
// keep in a data block and the HTML generator reads back:
//
//   offset 0   int32 little-endian HeaderLength N (written 0)
//   offset 4   N header bytes, skipped by readers (none are written)
//   offset 4+N the code as plain text: lines ended by CR LF, placeholders as
//              reference codes ("!RefI:ffffffff" ...), then one NUL byte
//
// A stored stream is outside input (it comes from a document file), so the
// reader checks the header against the bytes there are: a stream shorter
// than the length field, a negative length or one that runs past the end is
// damaged and holds no code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavora {

inline constexpr std::size_t WrapperLengthField = 4;

// The bytes after the header: the code and whatever follows it (the closing
// NUL byte and anything behind it). False and an empty view for a damaged
// stream.
bool WrapperStreamBody(std::string_view stream, std::string_view& body);

// The code of a stored stream up to (not including) its first NUL byte;
// empty for a damaged stream.
std::string WrapperStreamCode(std::string_view stream);

// A stream holding `code`: four zero bytes, the code, one NUL byte. A code
// that already ends with its NUL byte is not given a second one.
std::string MakeWrapperStream(std::string_view code);

}  // namespace tavora
