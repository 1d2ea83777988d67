// The conversions between the program's byte strings and Qt's QString, one
// pair per kind of text, so that every call says what its bytes hold:
//   - document text: 8-bit in the hypertext's code page (titles, page names,
//     styles, link texts, anything stored in a .okw file), and settings kept
//     in the user's code page;
//   - file names: the file system's bytes, exactly as open() takes them;
//   - UTF-8: the program's own settings and protocol text that is UTF-8.
// Free functions, no state; safe from any thread.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tavora {

// Document text. The code page is always named: a hypertext may use any of
// 1250..1258, and the default only fits documents that never changed it.
QString FromDocBytes(std::string_view bytes, int codePage);
std::string ToDocBytes(const QString& text, int codePage);

// File-system names, in the system's encoding for them (UTF-8 here).
QString FromFileName(std::string_view bytes);
std::string ToFileName(const QString& name);

// UTF-8 text.
QString FromUtf8(std::string_view bytes);
std::string ToUtf8(const QString& text);

}  // namespace tavora
