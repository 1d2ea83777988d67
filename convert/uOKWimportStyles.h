// What the importers share: the heading styles they make and the message
// about characters the document's code page lacks or a file's character set
// that could not be read.
#pragma once

#include <string>

namespace tavora {

class TOKWoggetto;
class TOKWset;

// The hypertext's paragraph style "heading N" for level 1..6 (found by name,
// without regard to case), made when it is missing: the default style's
// attributes, bold, in the heading's point size (27, 19, 14, 12, 10, 8).
// Imports give headings this style, so the page split at headings and the
// exported site see them. nullptr for another level or when no style can be
// registered.
TOKWoggetto* ImportHeadingStyle(TOKWset& set, int level);

// What an import tells the user, once, when the text held characters the
// document's code page cannot (count of them, replaced by "?").
std::string UnmappedImportMessage(int count, int codePage);
// What an import tells the user of a file whose character set could not be
// converted: the set, the file (its name as the file system spells it), and
// that its text was read as bytes of the code page. This and the next are
// UTF-8 (see FileNameUnicode), told with the other import messages.
std::string UnknownCharsetMessage(const std::string& charset, const std::string& file, int codePage);
// The same for a page that names no set and has text past ASCII: read as
// UTF-8 (codePage 0) or in the document's code page.
std::string GuessedCharsetMessage(const std::string& file, int codePage);

}  // namespace tavora
