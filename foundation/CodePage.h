// Windows code pages 1250..1258 at the boundary between document bytes and
// Unicode (Qt): the converters. The document model keeps 8-bit text; the
// seam of a hypertext's text (document/uDocText.h), the converters of files
// and formats, and the message text of foundation/uMessageText.h convert
// through these tables, so all 256 byte values survive the round trip.
//
// Windows never convert on their own: a unit of a window library (built with
// TAVORA_WINDOW_CODE) that includes this header does not compile. Its text
// fields go through document/uDocText.h, which takes the hypertext.
#pragma once

#ifdef TAVORA_WINDOW_CODE
#error \
    "A window converts a hypertext's text through document/uDocText.h, message text through foundation/uMessageText.h, UTF-8 and file names through platform/TextBytes.h; foundation/CodePage.h is out of its reach."
#endif

#include <QString>
#include <string>
#include <string_view>

#include "foundation/CodePageInfo.h"

namespace tavora {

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

// Bytes of the open document as Unicode (what message boxes show).
QString OpenDocumentText(std::string_view bytes);

}  // namespace tavora
