// Tagged text: the byte form of a page's text and of every table cell.
//
// A paragraph opens with a head "<Z S" + style number + attributes ">", a
// run of another character format with "<Y " + attributes ">", inline
// objects and link starts are reference tags "<$" + eight hex digits + ">",
// "<%>" ends a link, "<T>" ends a table cell's text and "<@>" after a table's
// reference says that its cells' texts are left out. Characters are bytes of
// the document's code page with "&", "<" and ">" written as entities.
//
// The paragraph reader and writer are members of TOKWparag and the page text
// stream and background stream members of TOKWbox (their declarations live
// there); what is not a member of either lives here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWoggetto.h"
#include "platform/Streams.h"

namespace tavora {

class TOKWbox;

// Write modes of TOKWparag::WriteTaggedRange.
enum TTaggedMode : std::uint8_t {
    wmText = 0,           // page text, cell texts, copies: tables with their cells
    wmInEditor = 1,       // copies that stay in the editor: bare references
    wmContinuation = 2,   // appended to the paragraph before: "<Y" head
    wmUndoSelection = 3,  // tables inside the range with cells, others with "<@>"
};

// How deep tables may stand inside table cells. A table deeper than this
// keeps the cells it has: the writer puts "<@>" after its reference and the
// reader does not descend into it. A page body is level 0.
inline constexpr int MaxTableNesting = 16;

// The head of every page-object paragraph of a page text stream.
inline constexpr std::string_view PageObjectHead = "<Z S0 f0 >";

// Writes an inline object's reference while its page is being edited:
// "<$FF" + its control index as six lower-case hex digits + ">". A table in
// mode 0, or in mode 3 inside the written range, is followed by the text of
// every cell row by row, each ended by "<T>"; in mode 3 outside the range by
// "<@>". Other objects, and tables in modes 1 and 2, write the tag alone.
void WriteWorkingRef(TOKWoggetto& object, TStream& stream, TTaggedMode mode, bool inRange);

// Characters as tagged text carries them: "&", "<" and ">" as entities.
std::string EscapeTaggedText(std::string_view text);

// A font name as a head may carry it: the bytes that would end the quoted
// name or the tag ('"' and '>') and control bytes are left out.
std::string TaggedFontName(std::string_view name);

// One "<Z S0 f0 >" paragraph per object placed freely on the page, in list
// order, each holding the object's reference (a table with its cells).
void WritePageObjects(TStream& stream, const std::vector<TOKWoggetto*>& objects);
// Reads the page-object paragraphs at the stream's position into temporary
// paragraphs of `box` and answers the first inline object of each. The
// stream is left behind the last of them.
std::vector<TOKWoggetto*> ReadPageObjects(TStream& stream, TOKWbox& box);

}  // namespace tavora
