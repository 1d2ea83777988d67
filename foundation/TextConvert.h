// The conversions between the program's byte strings and Qt's QString, one
// pair per kind of text, so that every call says what its bytes hold:
//   - document text: 8-bit in the hypertext's code page (titles, page names,
//     styles, link texts, anything stored in a .okw file), and settings kept
//     in the user's code page;
//   - file names: the file system's bytes, exactly as open() takes them;
//   - UTF-8: the program's own settings and protocol text that is UTF-8;
//   - text in a character set a file names (an HTML page's "charset", an
//     RTF font's code page), through the system's converter.
// Free functions, no state; safe from any thread.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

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

// Text in a character set named as pages and documents name it ("KOI8-R",
// "Shift_JIS", "iso-8859-2", "cp932" ...), through the system's converter.
// A label of the browsers' table (below) reads as browsers read it: the
// Windows supersets for "shift_jis", "euc-kr" and "gb2312", windows-1252 for
// "iso-8859-1"; the sets browsers refuse ("iso-2022-kr", "hz-gb-2312" ...)
// are not known. Other names go to the converter as they are. A byte
// sequence that is no character of the set becomes U+FFFD and counts in
// `invalid`. One decoder serves many pieces of one text; each piece ends
// with a whole character.
class TCharsetDecoder {
public:
    explicit TCharsetDecoder(std::string_view charset);
    ~TCharsetDecoder();
    TCharsetDecoder(const TCharsetDecoder&) = delete;
    TCharsetDecoder& operator=(const TCharsetDecoder&) = delete;
    // False when neither the system's converter nor a table of our own knows
    // the set.
    bool Known() const { return handle_ != nullptr || high_ != nullptr; }
    // Empty for a set that is not known.
    QString Decode(std::string_view bytes, int& invalid);

private:
    void* handle_ = nullptr;
    // A single-byte set read by its own table instead.
    const char16_t* high_ = nullptr;
};
// The same for one text; false, `text` empty, for a set that is not known.
bool FromCharset(std::string_view bytes, std::string_view charset, QString& text, int& invalid);
// The encoding a label names in the table of the encoding standard browsers
// follow ("latin1" -> "windows-1252", "korean" -> "EUC-KR", "iso-2022-kr" ->
// "replacement"), spaces around it and case ignored; "" for a label outside
// it ("utf-7", "x-no-such-set").
std::string EncodingOfLabel(std::string_view label);
// Every label of that table, in lower case.
std::vector<std::string_view> CharsetLabels();
// Whether text in a Windows code page may be declared as `charset`: every
// byte it holds (and all of printable ASCII) reads as the same character in
// that set as in the code page, both as browsers read the label and as the
// set's own name is read by other tools ("iso-8859-1" without the additions
// 1252 makes to it).
bool ReadsAsCodePage(std::string_view bytes, std::string_view charset, int codePage);
// The name the system's converter knows a Windows code page by ("CP932").
std::string CodePageCharset(int codePage);

}  // namespace tavora
