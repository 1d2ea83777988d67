// The crossing between the server extension's text and the screen: the
// extension speaks Windows-1252, whatever the hypertext's code page, so its
// replies, the names it lists and the settings of its window are text of
// that page. One of the named crossings of the text seam.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tavora {

// The extension's bytes as Unicode.
QString ServerText(std::string_view bytes);
// Typed text as the extension's bytes: a letter the page lacks goes as "?".
std::string ServerBytes(const QString& text);

}  // namespace tavora
