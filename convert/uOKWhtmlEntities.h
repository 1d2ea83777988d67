// Character references of HTML pages ("&eacute;", "&#8212;", "&#x2026;") as
// the import reads them: the whole named table of the HTML standard and the
// numeric forms, in text and in attribute values alike, each character
// brought into the document's code page. Characters the code page cannot
// hold become "?" and are counted, so the import can say how many it lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavora {

// One reference starting at the "&" at text[pos].
struct THtmlReference {
    char32_t first = 0;      // its character
    char32_t second = 0;     // a second character for the few names that give two; 0 none
    std::size_t length = 0;  // bytes read, ";" included; 0 when no reference starts here
};

// Reads the reference at text[pos] (which must be "&"). Names are matched
// longest first, so "&notin;" is one character and "&notit" is "¬" + "it";
// a name needs its ";" unless it is one of the bare forms older pages use.
// In an attribute value a bare name followed by "=" or a letter or digit is
// no reference ("?a=1&copy=2" stays as it stands). Numeric references to
// zero, surrogates or past the Unicode range give U+FFFD; 128..159 read as
// the characters Windows-1252 puts there.
THtmlReference ReadHtmlReference(std::string_view text, std::size_t pos, bool inAttribute);

// A code point as a byte of the code page, "?" (counted in unmapped) when
// the page has no such character.
char CodePointToPage(char32_t codePoint, int codePage, int& unmapped);

// The text with every reference decoded into the code page; an "&" that
// starts none stays "&".
std::string DecodeHtmlReferences(std::string_view text, int codePage, int& unmapped, bool inAttribute);

}  // namespace tavora
