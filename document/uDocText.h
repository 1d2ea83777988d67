// The one crossing between a hypertext's text and the screen.
//
// Text on the screen (widgets, input boxes, grids, the clipboard's plain
// text) is Unicode. Text in a hypertext (titles, names, page text, options
// kept in the document) is bytes in the hypertext's code page, the one of its
// font character set. Every window that shows such bytes or turns typed text
// into them goes through here, with the hypertext itself: no window picks a
// code page of its own, so a charset switch holds at once everywhere.
//
// A window's text field is wired so: it is filled with ShownText(hypertext,
// bytes) and read back, at the window's confirmation, with
// AcceptFieldText(hypertext, text, "Its label", bytes), which refuses a
// letter the hypertext cannot hold and names the field (DocumentBytes where
// such a letter may become "?", counted). A window cannot convert otherwise:
// its library is built as window code, where the code-page converters do
// not compile, Qt takes no bytes as a QString without a named call, and
// tools/check-text-seam.sh refuses every named conversion outside the seam's
// own units.
//
// File names, program settings and other programs' text are Unicode (or the
// system's encoding) and never pass through here (platform/TextBytes.h,
// foundation/uRegOptions.h).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tavora {

class TOKWset;

// The code page of the hypertext's texts; without one, the open document's.
int TextCodePageOf(TOKWset* set);
// The code page the hypertext's texts are in under a font charset: the one
// the charset stands for, the environment's for the default set (1).
int CodePageForCharset(TOKWset& set, int charset);

// Bytes of the hypertext shown as Unicode. Every byte value reads as a
// character, so showing and storing again gives back the same bytes.
QString ShownText(TOKWset& set, std::string_view bytes);
QString ShownText(TOKWset* set, std::string_view bytes);

// Typed text as the hypertext's bytes. A letter the code page cannot hold
// becomes "?" and counts in `unmapped` when given.
std::string DocumentBytes(TOKWset& set, const QString& text, int* unmapped = nullptr);
std::string DocumentBytes(TOKWset* set, const QString& text, int* unmapped = nullptr);

// True when every letter of the text has a byte in the hypertext's code page.
bool FitsDocument(TOKWset* set, const QString& text);

// What a window does with a field typed for the hypertext: its bytes, or,
// when a letter has no byte in the hypertext's code page, the whole text
// refused: the user is told so by the field's name as the window shows it,
// `bytes` stays as it was and the answer is false. Nothing is ever stored
// as "?" in a letter's place.
bool AcceptFieldText(TOKWset* set, const QString& text, std::string_view field, std::string& bytes);

// A file's name (the file system's bytes) as the hypertext's text, for an
// object named after its file. A letter the hypertext cannot hold is left
// out, never stored as "?", and counted in `lost` when given: an object
// named so is named by TOKWset::NameForFile, which tells the user.
std::string FileNameAsText(TOKWset& set, std::string_view fileName, int* lost = nullptr);

// Typed text as the bytes the hypertext holds once it has the font charset
// `charset` (a window that switches the charset stores its fields so).
std::string CharsetBytes(TOKWset& set, int charset, const QString& text, int* unmapped = nullptr);

// A typed edit password as the bytes its digest is made of: in the code page
// the digest was made in, whatever the hypertext's is now. False when a
// letter has no byte there (no such password can have been set).
bool EditPasswordBytes(TOKWset& set, const QString& typed, std::string& bytes);

// Text of one code page written in another (text that comes from another
// hypertext). Letters the target cannot hold become "?" and are added to
// `unmapped`. The same page, or an unsupported one on either side, gives
// the bytes unchanged.
std::string RecodeBytes(std::string_view bytes, int fromCodePage, int toCodePage, int& unmapped);

}  // namespace tavora
