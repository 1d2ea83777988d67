// The crossings between bytes and Qt's text that involve no code page, each
// named for what its bytes hold:
//   - UTF-8: the program's own texts (its messages, the names in its tables),
//     its settings and the protocols and files that are UTF-8;
//   - file names: the file system's bytes, exactly as open() takes them;
//   - byte arrays: Qt's bytes as the program's bytes and back (no text).
// A hypertext's text goes through document/uDocText.h instead, which takes
// the hypertext; text in a character set a file names, through
// foundation/TextConvert.h. Free functions, no state; safe from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>

class QStringDecoder;

namespace tavora {

// UTF-8 text.
QString FromUtf8(std::string_view bytes);
std::string ToUtf8(const QString& text);
// The same for Qt's bytes (a reply, a file read whole, another program's
// output). Only a QByteArray: a string literal stays with the one above.
template <typename T>
requires std::same_as<T, QByteArray> QString FromUtf8(const T& bytes) {
    return FromUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// File-system names, in the system's encoding for them (UTF-8 here). A byte
// that is no part of a valid UTF-8 sequence survives the round trip.
QString FromFileName(std::string_view bytes);
std::string ToFileName(const QString& name);

// Text in one of the Unicode encodings, read in pieces of any size: a
// character split between two pieces comes out whole. A sequence that is no
// character of the encoding reads as U+FFFD and is remembered (HasError).
class TUnicodeDecoder {
public:
    enum class Encoding { Utf8, Utf16LE, Utf16BE };
    explicit TUnicodeDecoder(Encoding encoding);
    ~TUnicodeDecoder();
    TUnicodeDecoder(const TUnicodeDecoder&) = delete;
    TUnicodeDecoder& operator=(const TUnicodeDecoder&) = delete;
    QString Decode(std::string_view bytes);
    bool HasError() const;

private:
    std::unique_ptr<QStringDecoder> decoder_;
};

// Bytes, not text.
std::string StdBytes(const QByteArray& bytes);
QByteArray QtBytes(std::string_view bytes);

}  // namespace tavora
