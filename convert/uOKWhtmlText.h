// Encoders for document values written into generated HTML and script. A
// title, a cart line, a window name or a file name is text the document's
// author (or whoever sent the document) chose; none of them may end the
// attribute, string, comment or element it is written into.
//
// Inputs and outputs are 8-bit text in the document's code page unless noted.
#pragma once

#include <string>
#include <string_view>

namespace tavora {

// The first line of the style sheet the site export writes. Only a sheet
// holding it is read back into paragraph styles: any other sheet's rules
// were not written from this program's styles.
inline constexpr std::string_view OwnStyleSheetSignature = "/* Tamberlo Ondix CSS */";

// Text or a double-quoted attribute value: "\"", "&", "<" and ">" become
// "&quot;", "&#38;", "&lt;" and "&gt;"; control bytes (below 32, and 127) are
// dropped. Record fields hold plain text (the HTML import decodes what it
// reads), so a value is escaped here once and only here.
std::string EncodeHtmlValue(std::string_view text);

// The inside of a JavaScript string in '...' that may itself stand inside a
// double-quoted attribute or a "javascript:" address: "\" "'" "\"" "<" ">"
// and "%" are escaped (the last because a "javascript:" address is
// percent-decoded before the script runs), CR and LF as \r and \n, other
// control bytes as \xHH.
std::string EncodeJsString(std::string_view text);

// The inside of an HTML comment: control bytes other than TAB dropped, and
// "--" broken up ("- -") wherever it would appear, so the comment cannot end
// early.
std::string EncodeHtmlComment(std::string_view text);

// What the HTML import puts before the text of a comment it takes from a
// page: the annotation's title line, "n.n." as for an unnamed author.
inline constexpr std::string_view ImportedCommentHead = "n.n.\r\n";

// The inside of a comment the HTML import took from a page, written back as
// it came (line ends, blanks, a server-side include's "#include" right after
// "<!--"). Only what would end the comment early is broken up: "--" before
// ">" or "!>", and a ">" or "->" at its start.
std::string KeptHtmlComment(std::string_view text);

// The inside of a CSS string in '...' written into a double-quoted style
// attribute: "\" and "'" escaped for CSS, then EncodeHtmlValue.
std::string EncodeCssString(std::string_view text);

// A name used as a script identifier (a window variable): letters, digits
// and "_" kept, everything else "_"; a leading digit, or an empty name, gets
// a "_" in front.
std::string ScriptIdentifier(std::string_view text);

// An address kept whole where it goes into href: its control bytes (below
// 32, and 127) percent-encoded, everything else as it stands. Dropped, they
// would give another address than the one the reader follows (a browser
// even drops tabs and line feeds inside one).
std::string EncodeAddressControls(std::string_view address);

// A relative file name (UTF-8, "/"-separated) as it goes into href and src:
// every byte but the unreserved characters (letters, digits, "-", ".", "_",
// "~") and "/" percent-encoded.
std::string EncodeHrefPath(std::string_view utf8Name);

}  // namespace tavora
