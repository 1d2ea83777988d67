// Every text a document object holds, in its record and in its data blocks:
// names, titles, captions, values, a list's options and a text area's text,
// alt texts, addresses, window names, property values, attribute values and
// raw code. An object copied into a hypertext of another code page passes
// each of them through one conversion here, so that none of them keeps the
// other page's bytes; what is no text (numbers, ids, placement, picture and
// file data, a file name the file system reads) stays as it is.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavora {

class TOKWoggetto;

// Makes the bytes of one text anew. The record's fields hold what it gives
// cut to their size; a conversion between single-byte code pages keeps the
// length, so nothing is cut.
using TTextRecode = std::function<std::string(std::string_view)>;

// Puts every text of the object through `recode`. A record string that was
// never set (its length byte past its size, as a new record's 0xFF filler)
// holds no text: it is not put through and stays byte for byte. Blocks still in the
// document file are read into memory first; a block that cannot be read is
// left as it is.
void RecodeObjectTexts(TOKWoggetto& object, const TTextRecode& recode);

// The values of an attribute list (a second data block: i32 L, L bytes of
// a leading block, then name="value" entries) through `recode`; the
// leading block and the markup stay as they are.
void RecodeAttributeText(std::string& block, const TTextRecode& recode);

}  // namespace tavora
