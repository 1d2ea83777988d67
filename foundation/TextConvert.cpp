#include "foundation/TextConvert.h"

#include <QByteArray>
#include <cerrno>
#include <utility>
#include <iconv.h>

#include "foundation/CodePage.h"

namespace tavora {

QString FromDocBytes(std::string_view bytes, int codePage) { return ToUnicode(bytes, codePage); }

std::string ToDocBytes(const QString& text, int codePage) { return FromUnicode(text, codePage); }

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
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, cp = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07, least = 0x10000;
        }
        bool valid = length != 0 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (b[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (b[i + k] & 0x3F);
        }
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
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

namespace {

// The name as the system's converter takes it; "" for a name it must not be
// given (a page writes it: "/" would add the converter's own options).
std::string ConverterName(std::string_view charset) {
    std::string name;
    for (const char c : charset) {
        const char l = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '-' || l == '_' || l == '.' || l == ':'))
            return {};
        name += l;
    }
    if (name.empty() || name.size() > 40) return {};
    // Pages label the Windows supersets with the names of the standard sets
    // (and a few names the converter does not know): the plain Shift_JIS
    // table would even read a backslash as a yen sign and "~" as an overline.
    static const std::pair<std::string_view, std::string_view> aliases[] = {
        {"shift_jis", "CP932"},         {"shift-jis", "CP932"},   {"sjis", "CP932"},      {"x-sjis", "CP932"},
        {"ms_kanji", "CP932"},          {"windows-31j", "CP932"}, {"x-euc-jp", "EUC-JP"}, {"euc-kr", "CP949"},
        {"ks_c_5601-1987", "CP949"},    {"gb2312", "GBK"},        {"x-gbk", "GBK"},       {"x-mac-roman", "MACINTOSH"},
        {"iso-8859-8-i", "ISO-8859-8"}, {"x-cp1250", "CP1250"},   {"x-cp1251", "CP1251"}};
    for (const auto& [label, converter] : aliases)
        if (name == label) return std::string(converter);
    return name;
}

}  // namespace

TCharsetDecoder::TCharsetDecoder(std::string_view charset) {
    const std::string name = ConverterName(charset);
    if (name.empty()) return;
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd != iconv_t(-1)) handle_ = cd;
}

TCharsetDecoder::~TCharsetDecoder() {
    if (handle_) iconv_close(iconv_t(handle_));
}

QString TCharsetDecoder::Decode(std::string_view bytes, int& invalid) {
    if (!handle_) return {};
    const iconv_t cd = iconv_t(handle_);
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    bool flushed = false;
    while (!flushed) {
        if (out.size() - done < 16) out.resize(out.size() * 2);
        char* to = out.data() + done;
        std::size_t toLeft = out.size() - done;
        // Once the input is used up, a last call ends a stateful set's
        // shift sequence and leaves the decoder in its initial state.
        const bool last = inLeft == 0;
        const std::size_t r = last ? iconv(cd, nullptr, nullptr, &to, &toLeft) : iconv(cd, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        done = std::size_t(to - out.data());
        if (r != std::size_t(-1)) {
            flushed = last;
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (last) break;
        if (out.size() - done < 3) out.resize(out.size() * 2);
        out.replace(done, 3, "\xEF\xBF\xBD");  // U+FFFD
        done += 3;
        ++invalid;
        if (error == EILSEQ) {
            ++in;
            --inLeft;
        } else {
            inLeft = 0;  // the input ends inside a character
        }
    }
    out.resize(done);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

bool FromCharset(std::string_view bytes, std::string_view charset, QString& text, int& invalid) {
    TCharsetDecoder decoder(charset);
    text = decoder.Decode(bytes, invalid);
    return decoder.Known();
}

std::string CodePageCharset(int codePage) {
    if (codePage == 10000) return "MACINTOSH";
    return "CP" + std::to_string(codePage);
}

}  // namespace tavora
