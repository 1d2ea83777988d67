#include "foundation/CodePage.h"

#include <QList>
#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

#include "platform/Environment.h"

namespace tavora {

namespace detail {
extern const char16_t CodePageHigh[9][128];
}

namespace {

const char16_t* HighHalf(int codePage) {
    if (!IsSupportedCodePage(codePage)) codePage = DefaultCodePage;
    return detail::CodePageHigh[codePage - 1250];
}

// Reverse lookup of one page, built on first use.
struct Reverse {
    // code point (0x80..0xFFFF) -> byte, 0 = none
    std::array<unsigned char, 0x10000> bytes{};
};

// Each page's table is built when that page is first asked for: all nine at
// once were half a megabyte of fresh memory for the one a document uses.
const Reverse& ReverseOf(int codePage) {
    if (!IsSupportedCodePage(codePage)) codePage = DefaultCodePage;
    static std::array<std::once_flag, 9> once;
    static std::array<const Reverse*, 9> tables{};
    const auto i = static_cast<std::size_t>(codePage - 1250);
    std::call_once(once[i], [i] {
        auto* table = new Reverse;
        for (int b = 0; b < 128; ++b) table->bytes[detail::CodePageHigh[i][b]] = static_cast<unsigned char>(0x80 + b);
        tables[i] = table;
    });
    return *tables[i];
}

}  // namespace

bool IsSupportedCodePage(int codePage) { return codePage >= 1250 && codePage <= 1258; }

int CodePageOfCharset(int charset) {
    switch (charset) {
        case 238: return 1250;
        case 204: return 1251;
        case 161: return 1253;
        case 162: return 1254;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 163: return 1258;
        default: return 1252;
    }
}

int CharsetOfCodePage(int codePage) {
    switch (codePage) {
        case 1250: return 238;
        case 1251: return 204;
        case 1253: return 161;
        case 1254: return 162;
        case 1255: return 177;
        case 1256: return 178;
        case 1257: return 186;
        case 1258: return 163;
        default: return 0;
    }
}

char16_t ByteToUnicode(unsigned char byte, int codePage) {
    if (byte < 0x80) return byte;
    return HighHalf(codePage)[byte - 0x80];
}

bool UnicodeToByte(char32_t codePoint, int codePage, unsigned char& byte) {
    if (codePoint < 0x80) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    if (codePoint > 0xFFFF) return false;
    unsigned char b = ReverseOf(codePage).bytes[codePoint];
    if (b == 0) return false;
    byte = b;
    return true;
}

QString ToUnicode(std::string_view bytes, int codePage) {
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    const char16_t* high = HighHalf(codePage);
    QChar* dst = out.data();
    for (unsigned char c : bytes) *dst++ = QChar(c < 0x80 ? char16_t(c) : high[c - 0x80]);
    return out;
}

std::string FromUnicode(const QString& text, int codePage, char fallback) {
    int unmapped = 0;
    return FromUnicode(text, codePage, fallback, unmapped);
}

std::string FromUnicode(const QString& text, int codePage, char fallback, int& unmapped) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    unmapped = 0;
    for (char32_t cp : text.toUcs4()) {
        unsigned char b;
        if (UnicodeToByte(cp, codePage, b)) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(fallback);
            ++unmapped;
        }
    }
    return out;
}

namespace {
std::function<int()>& OpenDocumentSource() {
    static std::function<int()> source;
    return source;
}
}  // namespace

void SetOpenDocumentCodePageSource(std::function<int()> source) { OpenDocumentSource() = std::move(source); }

int OpenDocumentCodePage() {
    const std::function<int()>& source = OpenDocumentSource();
    const int codePage = source ? source() : CurrentEnvironment().codePage;
    return IsSupportedCodePage(codePage) ? codePage : DefaultCodePage;
}

QString OpenDocumentText(std::string_view bytes) { return ToUnicode(bytes, OpenDocumentCodePage()); }

std::string UnmappedFieldMessage(std::string_view field, int codePage) {
    const std::string page = codePage ? " (code page " + std::to_string(codePage) + ")" : std::string();
    return "\"" + std::string(field) + "\" holds letters that are not in the hypertext's character set" + page +
           ". Change the text or the font charset.";
}

}  // namespace tavora
