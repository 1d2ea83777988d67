// Windows code pages 1250..1258 at the boundary between document bytes and
// Unicode (Qt). The document model keeps 8-bit text; only widgets, file names
// and Unicode-speaking formats convert, and always through these tables, so all
// 256 byte values survive the round trip.
#pragma once

#include <QString>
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

// One byte as a Unicode code point. An unsupported code page reads as 1252.
char16_t ByteToUnicode(unsigned char byte, int codePage = DefaultCodePage);

// A code point as a byte of the code page; false when the page has no such
// character.
bool UnicodeToByte(char32_t codePoint, int codePage, unsigned char& byte);

// Whole texts. Characters that the page cannot hold become `fallback`.
QString ToUnicode(std::string_view bytes, int codePage = DefaultCodePage);
std::string FromUnicode(const QString& text, int codePage = DefaultCodePage, char fallback = '?');
// The same, counting in `unmapped` the characters that became `fallback`
// (a character outside the Basic Multilingual Plane counts once).
std::string FromUnicode(const QString& text, int codePage, char fallback, int& unmapped);

// The code page of the open document, for the crossings that hold no
// hypertext of their own: message boxes, hints, the spell checker, numeric
// entities. The main window installs a source that reads it from its
// hypertext at every call, so that a character set chosen for the document
// holds at once everywhere; nothing keeps a copy. Without a source (or with
// an empty one) it is the environment's code page.
void SetOpenDocumentCodePageSource(std::function<int()> source);
int OpenDocumentCodePage();
// Bytes of the open document as Unicode (what message boxes show).
QString OpenDocumentText(std::string_view bytes);

// What a window says when it refuses a field whose text has letters the
// document's code page cannot hold; `field` names it as the window does, and
// the code page is named unless it is 0.
std::string UnmappedFieldMessage(std::string_view field, int codePage = 0);

}  // namespace tavora
