// Text that goes into a message box from elsewhere than the document, and
// the message text windows show themselves.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tavora {

// A file's name as message text. A box shows its text in the open document's
// code page, a file name is the file system's Unicode: put into a message
// through here, its letters show as they are named (a letter that page lacks
// as "?"), never its bytes one by one.
std::string FileNameText(std::string_view path);
// A file's name in UTF-8, for the messages built in UTF-8 (ShowWarningUnicode
// and the like): every letter shows, whatever the code page holds.
std::string FileNameUnicode(std::string_view path);

// A message's text (the program's words with names of the open document in
// them, as every message box takes it) as a window shows it: in the open
// document's code page, as the boxes read it. For a status line, a hint, a
// report a window lists; never for a hypertext's own fields, which go
// through document/uDocText.h with their hypertext.
QString MessageText(std::string_view bytes);
// Text typed or shown as a message again as message text; a letter the open
// document's page lacks becomes "?".
std::string MessageBytes(const QString& text, int* unmapped = nullptr);

// Text of the user's own environment, in its code page: the program's
// localisation texts, what installers register for plug-ins, and values
// earlier versions stored so. Never a hypertext's text, whose code page is
// its own. LocalBytes gives back the bytes LocalText read.
QString LocalText(std::string_view bytes);
std::string LocalBytes(const QString& text);

}  // namespace tavora
