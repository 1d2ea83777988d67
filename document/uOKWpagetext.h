// Free routines of the page text services (the members live on TOKWtesto).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavora {

class TOKWtesto;

// Flags of CountWords.
inline constexpr int CountDigitWords = 1;  // words made of digits alone count too
inline constexpr int CountAllChars = 2;    // characters outside words count too

// Words of a text: letters A-Z and a-z, digits and the bytes 192..255 make
// words; a line feed adds a line. Lines and characters are added to.
int CountWords(std::string_view text, int flags, int& lines, int& characters);

// Rewrites the paragraph heads of the text that name style `from` to name
// `to`; always 1.
int RenumberStyle(TOKWtesto& text, std::int32_t from, std::int32_t to);

// The text lower-cased in a Windows code page (1250..1258).
std::string LowerCodePage(std::string_view text, int codePage);

}  // namespace tavora
