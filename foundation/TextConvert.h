// Text in a character set a file or a page names (an HTML page's "charset",
// an RTF font's code page), through the system's converter, and the label
// table browsers read such names by. The crossings that involve no code page
// (UTF-8, file names) are in platform/TextBytes.h, included here; a
// hypertext's text goes through document/uDocText.h. Free functions, no
// state; safe from any thread.
#pragma once

#ifdef TAVORA_WINDOW_CODE
#error \
    "A window takes no character set of its own: a hypertext's text goes through document/uDocText.h, UTF-8 and file names through platform/TextBytes.h."
#endif

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextBytes.h"

namespace tavora {

// ISO 8859-1 text, as a file that names that set holds it (a dictionary's
// "SET ISO8859-1"): every byte is the code point of its value.
QString FromLatin1Charset(std::string_view bytes);

// Words between Unicode and a character set a file names (a dictionary's
// "SET"), both ways: Windows code pages through the program's own tables,
// UTF-8 and ISO 8859-1 directly, any other set the system's converter knows
// (ISO 8859 parts, KOI8) through it. A word the set cannot hold does not
// convert.
class TCharsetCodec {
public:
    // Nothing for a set that is not known.
    static std::optional<TCharsetCodec> ForEncoding(const std::string& name);
    TCharsetCodec(TCharsetCodec&& other) noexcept;
    TCharsetCodec& operator=(TCharsetCodec&& other) noexcept;
    TCharsetCodec(const TCharsetCodec&) = delete;
    TCharsetCodec& operator=(const TCharsetCodec&) = delete;
    ~TCharsetCodec();
    bool Encode(const QString& word, std::string& out) const;
    bool Decode(const std::string& bytes, QString& out) const;

private:
    enum class Kind { Latin1, Utf8, CodePage, Iconv };
    TCharsetCodec() = default;
    Kind kind_ = Kind::Latin1;
    int codePage_ = 0;
    void* toSet_ = nullptr;
    void* fromSet_ = nullptr;
};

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
