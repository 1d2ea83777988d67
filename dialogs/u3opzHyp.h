// The parts of "Hypertext options" that need no window: the font-charset
// table, the reader-window setting "rdwindow", the upgrade folder, the other
// information text, the edit password, the cart script's file and the page
// change stamps raised when the header or footer page changes.
#pragma once

#include <cstdint>
#include <string>

namespace tavora {

class TOKWset;

// ---- font charsets ----
struct TCharsetRow {
    const char* Name;
    std::uint8_t Charset;
    // The HTML character set the row puts into "Charset:", nullptr for none.
    const char* Html;
};
inline constexpr int CharsetRowCount = 11;
const TCharsetRow& CharsetRow(int row);
// The row of a font charset; for one no longer offered (Japanese, Chinese,
// Korean, Thai: their hypertexts hold code page 1252) row 0 ("Ansi"), else
// row 1 ("Default") when none matches.
int CharsetRowOf(int charset);

// ---- the reader window, option "rdwindow" ----
struct TReaderWindow {
    bool SizeGiven = false;
    bool NoMainMenu = false;
    bool NoToolbars = false;
    bool NoTopBar = false;
    std::int32_t Width = 400, Height = 400, X = 0, Y = 0;
    bool TitleOnly = false;
    bool operator==(const TReaderWindow&) const = default;
};
// The settings from the option as stored ("" when absent) and the
// document's reader window mode (1 = full screen). Fields are read in order
// until one is not a number followed by ","; the rest keep their defaults.
TReaderWindow ParseReaderWindow(const std::string& option, std::uint8_t windowMode);
// Nine fields, each followed by ",".
std::string FormatReaderWindow(const TReaderWindow& window);

// ---- custom cart fields, option "cartcustom" ----
// The fields as stored: every non-empty line of the text (lines end in LF or
// CR LF) followed by CR LF, in order.
std::string CustomCartFieldsText(const std::string& lines);

// ---- small rules ----
// The upgrade folder to store: "" (the option is deleted) for an empty value
// or a bare "http://"; else the value with a trailing "/".
std::string UpgradeLinkToStore(const std::string& value);
// The other-information text cut to what its header field keeps.
inline constexpr std::size_t OtherInfoMax = 1256;
std::string OtherInfoToStore(const std::string& text);

// ---- the edit password ----
// What "Epass" shows while a password is set.
inline constexpr const char* PasswordAssignedText = "*ASSIGNED:type another to change*";
// Applies the typed text, as bytes in `codePage`: "" removes the password
// (the digest option stays as stored), the assigned text changes nothing,
// anything else sets the marker, stores the digest letters with the code
// page they were made in and protects the document. The typed text itself
// is never stored. Returns whether the document is now protected by a
// password of this confirmation.
bool ApplyEditPassword(TOKWset& set, const std::string& typed, int codePage);

// ---- the cart script ----
// Where the cart script named by the option "cart" is read and written. Only
// a plain file name is honoured: it is read from the "HtmlTemplates" data
// folders (the user's first) and written into the user's. A value with a
// folder part (or "..") is shown as it stands, never read or written.
struct TCartScript {
    std::string Name;       // the option's value, "js.js" when empty
    bool Honoured = false;  // a plain file name
    std::string ReadPath;   // the existing file to load, "" when none
};
TCartScript ResolveCartScript(const std::string& option);
// Writes the script text into the user's "HtmlTemplates" folder, atomically;
// false when the name is not honoured or the write failed.
bool SaveCartScript(const TCartScript& cart, const std::string& text);

// ---- change stamps ----
// Every live page whose change stamp is below the save counter minus 1
// gets that value; returns how many changed.
int MarkAllPagesChanged(TOKWset& set);
// Every live page takes the background colour and image index, and its
// stamp is raised as above.
void SetBackgroundOfAllPages(TOKWset& set, std::uint32_t color, std::int32_t imageIndex);

}  // namespace tavora
