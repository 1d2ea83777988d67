// The code pages by number: which ones a hypertext may have, which one a
// font character set stands for, which one the open document has, and the
// words a window refuses a field with. Nothing here turns bytes into text:
// the converters (foundation/CodePage.h) are out of the windows' reach.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavora {

inline constexpr int DefaultCodePage = 1252;

// True for 1250..1258.
bool IsSupportedCodePage(int codePage);

// The code page a Windows font character set stands for (0 ANSI -> 1252,
// 238 -> 1250, 204 -> 1251, 161 -> 1253, 162 -> 1254, 177 -> 1255,
// 178 -> 1256, 186 -> 1257, 163 -> 1258); 1252 for any other.
int CodePageOfCharset(int charset);
// The font character set that stands for a code page (the reverse of
// CodePageOfCharset; 0 for 1252 and any page outside 1250..1258).
int CharsetOfCodePage(int codePage);

// The code page of the open document, for the crossings that hold no
// hypertext of their own: message boxes, hints, the spell checker, numeric
// entities. The main window installs a source that reads it from its
// hypertext at every call, so that a character set chosen for the document
// holds at once everywhere; nothing keeps a copy. Without a source (or with
// an empty one) it is the environment's code page.
void SetOpenDocumentCodePageSource(std::function<int()> source);
int OpenDocumentCodePage();
// What a window says when it refuses a field whose text has letters the
// document's code page cannot hold; `field` names it as the window does, and
// the code page is named unless it is 0.
std::string UnmappedFieldMessage(std::string_view field, int codePage = 0);

}  // namespace tavora
