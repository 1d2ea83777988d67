#include "foundation/TextConvert.h"

#include <QByteArray>
#include <cerrno>
#include <initializer_list>
#include <utility>
#include <iconv.h>

#include "foundation/CodePage.h"

namespace tavora {

QString FromLatin1Charset(std::string_view bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }

// ---- TCharsetCodec ----

namespace {

bool RunIconv(void* handle, const std::string& in, std::string& out) {
    const iconv_t cd = iconv_t(handle);
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    if (::iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    if (::iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    out.assign(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
    return true;
}

}  // namespace

std::optional<TCharsetCodec> TCharsetCodec::ForEncoding(const std::string& name) {
    TCharsetCodec codec;
    std::string key;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ') key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (key.empty() || key == "ISO88591" || key == "LATIN1") {
        codec.kind_ = Kind::Latin1;
        return codec;
    }
    if (key == "UTF8") {
        codec.kind_ = Kind::Utf8;
        return codec;
    }
    for (const char* prefix : {"MICROSOFTCP", "WINDOWS", "CP"}) {
        const std::string p(prefix);
        if (key.rfind(p, 0) == 0) {
            const std::string digits = key.substr(p.size());
            if (digits.size() == 4 && digits.find_first_not_of("0123456789") == std::string::npos &&
                IsSupportedCodePage(std::stoi(digits))) {
                codec.kind_ = Kind::CodePage;
                codec.codePage_ = std::stoi(digits);
                return codec;
            }
        }
    }
    std::string iconvName = name;
    if (key.rfind("ISO8859", 0) == 0 && key.size() > 7)
        iconvName = "ISO-8859-" + key.substr(7);
    else if (key == "TIS6202533")
        iconvName = "TIS-620";
    const iconv_t to = ::iconv_open(iconvName.c_str(), "UTF-8");
    const iconv_t from = ::iconv_open("UTF-8", iconvName.c_str());
    if (to != iconv_t(-1)) codec.toSet_ = to;
    if (from != iconv_t(-1)) codec.fromSet_ = from;
    if (!codec.toSet_ || !codec.fromSet_) return std::nullopt;
    codec.kind_ = Kind::Iconv;
    return codec;
}

TCharsetCodec::TCharsetCodec(TCharsetCodec&& other) noexcept { *this = std::move(other); }

TCharsetCodec& TCharsetCodec::operator=(TCharsetCodec&& other) noexcept {
    std::swap(kind_, other.kind_);
    std::swap(codePage_, other.codePage_);
    std::swap(toSet_, other.toSet_);
    std::swap(fromSet_, other.fromSet_);
    return *this;
}

TCharsetCodec::~TCharsetCodec() {
    if (toSet_) ::iconv_close(iconv_t(toSet_));
    if (fromSet_) ::iconv_close(iconv_t(fromSet_));
}

bool TCharsetCodec::Encode(const QString& word, std::string& out) const {
    out.clear();
    switch (kind_) {
        case Kind::Utf8: out = ToUtf8(word); return true;
        case Kind::Latin1:
            for (QChar c : word) {
                if (c.unicode() > 0xFF) return false;
                out += static_cast<char>(c.unicode());
            }
            return true;
        case Kind::CodePage:
            for (char32_t cp : word.toStdU32String()) {
                unsigned char b = 0;
                if (!UnicodeToByte(cp, codePage_, b)) return false;
                out += static_cast<char>(b);
            }
            return true;
        case Kind::Iconv: return RunIconv(toSet_, ToUtf8(word), out);
    }
    return false;
}

bool TCharsetCodec::Decode(const std::string& bytes, QString& out) const {
    switch (kind_) {
        case Kind::Utf8: {
            out = FromUtf8(bytes);
            return !out.contains(QChar::ReplacementCharacter);
        }
        case Kind::Latin1: out = FromLatin1Charset(bytes); return true;
        case Kind::CodePage: out = ToUnicode(bytes, codePage_); return true;
        case Kind::Iconv: {
            std::string utf8;
            if (!RunIconv(fromSet_, bytes, utf8)) return false;
            out = FromUtf8(utf8);
            return true;
        }
    }
    return false;
}

namespace detail {
extern const char16_t WebSingleByteHigh[2][128];
}

namespace {

// The label table of the encoding standard browsers follow: every label a
// page may use, by the encoding it names. Nothing outside it is a character
// set to a browser ("utf-7" among them).
struct TEncodingLabels {
    std::string_view name;       // as the standard spells it
    std::string_view converter;  // the system converter's name; "" none
    std::initializer_list<std::string_view> labels;
    // The upper half as the standard gives it, where the system's converter
    // of the same name reads some bytes otherwise.
    const char16_t* high = nullptr;
};

const TEncodingLabels encodingTable[] = {
    {"UTF-8", "UTF-8", {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"IBM866", "CP866", {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2",
     "ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
      "latin2"}},
    {"ISO-8859-3",
     "ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
      "latin3"}},
    {"ISO-8859-4",
     "ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
      "latin4"}},
    {"ISO-8859-5",
     "ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
      "iso_8859-5:1988"}},
    {"ISO-8859-6",
     "ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e",
      "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7",
     "ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597",
      "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8",
     "ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598",
      "iso_8859-8", "iso_8859-8:1988", "visual"}},
    {"ISO-8859-8-I", "ISO-8859-8", {"csiso88598i", "iso-8859-8-i", "logical"}},
    {"ISO-8859-10",
     "ISO-8859-10",
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15", "ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", "ISO-8859-16", {"iso-8859-16"}},
    {"KOI8-R", "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    // The standard's KOI8-U has the Belarusian letters too.
    {"KOI8-U", "", {"koi8-ru", "koi8-u"}, detail::WebSingleByteHigh[0]},
    {"macintosh", "MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"windows-874", "CP874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"windows-1250", "CP1250", {"cp1250", "windows-1250", "x-cp1250"}},
    {"windows-1251", "CP1251", {"cp1251", "windows-1251", "x-cp1251"}},
    {"windows-1252",
     "CP1252",
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1",
      "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"}},
    {"windows-1253", "CP1253", {"cp1253", "windows-1253", "x-cp1253"}},
    {"windows-1254",
     "CP1254",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989",
      "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"windows-1255", "CP1255", {"cp1255", "windows-1255", "x-cp1255"}},
    {"windows-1256", "CP1256", {"cp1256", "windows-1256", "x-cp1256"}},
    {"windows-1257", "CP1257", {"cp1257", "windows-1257", "x-cp1257"}},
    {"windows-1258", "CP1258", {"cp1258", "windows-1258", "x-cp1258"}},
    {"x-mac-cyrillic", "", {"x-mac-cyrillic", "x-mac-ukrainian"}, detail::WebSingleByteHigh[1]},
    // Browsers read GBK with the decoder of its superset.
    {"GBK",
     "GB18030",
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
    {"gb18030", "GB18030", {"gb18030"}},
    {"Big5", "BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
    // The Windows supersets: the plain Shift_JIS table would even read a
    // backslash as a yen sign and "~" as an overline.
    {"Shift_JIS",
     "CP932",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {"EUC-KR",
     "CP949",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
      "ksc_5601", "windows-949"}},
    // Sets browsers refuse to read (a page in them could smuggle markup).
    {"replacement", "", {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {"UTF-16BE", "UTF-16BE", {"unicodefffe", "utf-16be"}},
    {"UTF-16LE", "UTF-16LE", {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {"x-user-defined", "", {"x-user-defined"}},
};

bool IsLabelSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

const TEncodingLabels* EncodingEntry(std::string_view label) {
    while (!label.empty() && IsLabelSpace(label.front())) label.remove_prefix(1);
    while (!label.empty() && IsLabelSpace(label.back())) label.remove_suffix(1);
    if (label.empty() || label.size() > 40) return nullptr;
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const TEncodingLabels& entry : encodingTable)
        for (const std::string_view known : entry.labels)
            if (known == lower) return &entry;
    return nullptr;
}

// The name as the system's converter takes it; "" for a name it must not be
// given (a page writes it: "/" would add the converter's own options). A
// label of the browsers' table gives the converter of its encoding; other
// names (the converter's own, "CP949" for an RTF font) pass as they are.
std::string ConverterName(std::string_view charset) {
    if (const TEncodingLabels* entry = EncodingEntry(charset)) return std::string(entry->converter);
    std::string name;
    for (const char c : charset) {
        const char l = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '-' || l == '_' || l == '.' || l == ':'))
            return {};
        name += l;
    }
    if (name.empty() || name.size() > 40) return {};
    return name;
}

}  // namespace

TCharsetDecoder::TCharsetDecoder(std::string_view charset) {
    if (const TEncodingLabels* entry = EncodingEntry(charset); entry && entry->high) {
        high_ = entry->high;
        return;
    }
    const std::string name = ConverterName(charset);
    if (name.empty()) return;
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd != iconv_t(-1)) handle_ = cd;
}

TCharsetDecoder::~TCharsetDecoder() {
    if (handle_) iconv_close(iconv_t(handle_));
}

QString TCharsetDecoder::Decode(std::string_view bytes, int& invalid) {
    if (high_) {
        QString out;
        out.reserve(qsizetype(bytes.size()));
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out += QChar(b < 0x80 ? char16_t(b) : high_[b - 0x80]);
        }
        return out;
    }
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
        // A converter may report a bad sequence after it has taken every
        // byte of it (some do at the end of the input): the byte after it is
        // skipped only when there is one, or the count would wrap and the
        // next call read past the input.
        if (error == EILSEQ && inLeft > 0) {
            ++in;
            --inLeft;
        } else {
            inLeft = 0;  // the input ends inside a character, or is used up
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

std::string EncodingOfLabel(std::string_view label) {
    const TEncodingLabels* entry = EncodingEntry(label);
    return entry ? std::string(entry->name) : std::string();
}

std::vector<std::string_view> CharsetLabels() {
    std::vector<std::string_view> all;
    for (const TEncodingLabels& entry : encodingTable) all.insert(all.end(), entry.labels.begin(), entry.labels.end());
    return all;
}

bool ReadsAsCodePage(std::string_view bytes, std::string_view charset, int codePage) {
    // Each byte value the text holds, once, besides the printable ASCII every
    // page has in its markup.
    bool present[256] = {};
    for (const char c : bytes) present[static_cast<unsigned char>(c)] = true;
    for (int b = 0x20; b < 0x7F; ++b) present[b] = true;
    std::string sample;
    QString expected;
    for (int b = 0; b < 256; ++b) {
        if (!present[b]) continue;
        sample += char(b);
        expected += QChar(ByteToUnicode(static_cast<unsigned char>(b), codePage));
    }
    // As browsers read the label, and as the set's own name reads (a checker
    // of the page takes "iso-8859-1" strictly, without the 1252 additions).
    // Each byte alone: a converter of Vietnamese would join a letter and the
    // accent after it, which browsers keep apart as the code page does.
    TCharsetDecoder browsers(charset);
    if (!browsers.Known()) return false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        int invalid = 0;
        if (browsers.Decode(std::string_view(sample).substr(std::size_t(i), 1), invalid) != expected[i] || invalid)
            return false;
    }
    std::string strict;
    for (const char c : charset) strict += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    if (strict.find('/') != std::string::npos) return false;
    const iconv_t cd = iconv_open("UTF-8", strict.c_str());
    if (cd == iconv_t(-1)) return true;  // a name only browsers know
    std::string out(sample.size() * 4 + 16, '\0');
    char* in = sample.data();
    char* to = out.data();
    std::size_t toLeft = out.size();
    // Byte by byte, each one ended at once: a set of two bytes a character
    // reads none of the high bytes alone, and the Vietnamese one holds a
    // letter back for an accent that may follow.
    bool same = true;
    for (std::size_t i = 0; i < sample.size() && same; ++i) {
        std::size_t one = 1;
        if (iconv(cd, &in, &one, &to, &toLeft) == std::size_t(-1) ||
            iconv(cd, nullptr, nullptr, &to, &toLeft) == std::size_t(-1))
            same = false;
    }
    iconv_close(cd);
    return same && QString::fromUtf8(out.data(), qsizetype(to - out.data())) == expected;
}

std::string CodePageCharset(int codePage) {
    if (codePage == 10000) return "MACINTOSH";
    return "CP" + std::to_string(codePage);
}

}  // namespace tavora
