/*
 * Converts between bytes and Qt's text. File names go through a hand-written UTF-8 decoder and its
 * inverse, which must agree on U+DC80 to U+DCFF as the marks of raw bytes. The other conversions
 * are left to Qt, and byte arrays are copied unchanged.
 */
#include "platform/TextBytes.h"

#include <QStringDecoder>

namespace tavora {

// File names are UTF-8 here, but the kernel takes any bytes: a byte that is
// no part of a valid UTF-8 sequence becomes the lone surrogate U+DC00 + byte
// and comes back as that byte, so every name survives the round trip.
QString FromFileName(std::string_view bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0, least = 0;
        // Lead bytes outside these ranges keep length 0 and so count as invalid: stray
        // continuation bytes, 0xC0 and 0xC1, which begin only overlong forms, and values above
        // 0xF4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, cp = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07, least = 0x10000;
        }
        // The length is tested first so that the loop never reads past the end.
        bool valid = length != 0 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (b[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (b[i + k] & 0x3F);
        }
        // Overlong forms fall below least. Encoded surrogates are refused because ED B2 80 would
        // otherwise give U+DC80, which ToFileName turns into the single byte 0x80.
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            // Only the lead byte is escaped and decoding resumes at the next one: E2 41 gives
            // U+DCE2, then "A".
            out += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        i += length;
    }
    return out;
}

std::string ToFileName(const QString& name) {
    std::string out;
    out.reserve(std::size_t(name.size()));
    qsizetype from = 0;
    auto flush = [&](qsizetype to) {
        if (to > from) out += name.mid(from, to - from).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // After a high surrogate the unit is half of a real character, as in U+1F480, stored as
        // D83D DC80.
        const bool escaped = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate());
        if (!escaped) continue;
        flush(i);
        out += char(c - 0xDC00);
        from = i + 1;
    }
    flush(name.size());
    return out;
}

QString FromUtf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

TUnicodeDecoder::TUnicodeDecoder(Encoding encoding)
    : decoder_(std::make_unique<QStringDecoder>(encoding == Encoding::Utf16LE   ? QStringDecoder::Utf16LE
                                                : encoding == Encoding::Utf16BE ? QStringDecoder::Utf16BE
                                                                                : QStringDecoder::Utf8)) {}

// Defined here, where QStringDecoder is a complete type, as unique_ptr needs to delete it.
TUnicodeDecoder::~TUnicodeDecoder() = default;

QString TUnicodeDecoder::Decode(std::string_view bytes) {
    return decoder_->decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

bool TUnicodeDecoder::HasError() const { return decoder_->hasError(); }

std::string StdBytes(const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }

QByteArray QtBytes(std::string_view bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

}  // namespace tavora
