#include "foundation/RvSpellEngine.h"

#include <hunspell.hxx>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/CodePage.h"

namespace tavora {
namespace {

// Converts words between Unicode and a dictionary's character set. Windows
// code pages go through our own tables, UTF-8 and Latin-1 through Qt, any
// other set the dictionary may name (ISO 8859 parts, KOI8) through iconv.
// A word that the set cannot hold does not convert: it cannot be in the
// dictionary.
class DictionaryCodec {
public:
    static std::optional<DictionaryCodec> ForEncoding(const std::string& name) {
        DictionaryCodec codec;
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
        codec.toDictionary_ = ::iconv_open(iconvName.c_str(), "UTF-8");
        codec.fromDictionary_ = ::iconv_open("UTF-8", iconvName.c_str());
        if (codec.toDictionary_ == Invalid() || codec.fromDictionary_ == Invalid()) return std::nullopt;
        codec.kind_ = Kind::Iconv;
        return codec;
    }

    DictionaryCodec(DictionaryCodec&& other) noexcept { *this = std::move(other); }
    DictionaryCodec& operator=(DictionaryCodec&& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(codePage_, other.codePage_);
        std::swap(toDictionary_, other.toDictionary_);
        std::swap(fromDictionary_, other.fromDictionary_);
        return *this;
    }
    ~DictionaryCodec() {
        if (toDictionary_ != Invalid()) ::iconv_close(toDictionary_);
        if (fromDictionary_ != Invalid()) ::iconv_close(fromDictionary_);
    }

    bool Encode(const QString& word, std::string& out) const {
        out.clear();
        switch (kind_) {
            case Kind::Utf8: out = word.toStdString(); return true;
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
            case Kind::Iconv: return Run(toDictionary_, word.toStdString(), out);
        }
        return false;
    }

    bool Decode(const std::string& bytes, QString& out) const {
        switch (kind_) {
            case Kind::Utf8: {
                out = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
                return !out.contains(QChar::ReplacementCharacter);
            }
            case Kind::Latin1:
                out = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
                return true;
            case Kind::CodePage: out = ToUnicode(bytes, codePage_); return true;
            case Kind::Iconv: {
                std::string utf8;
                if (!Run(fromDictionary_, bytes, utf8)) return false;
                out = QString::fromStdString(utf8);
                return true;
            }
        }
        return false;
    }

private:
    enum class Kind { Latin1, Utf8, CodePage, Iconv };
    DictionaryCodec() = default;
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

    static bool Run(iconv_t cd, const std::string& in, std::string& out) {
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

    Kind kind_ = Kind::Latin1;
    int codePage_ = 0;
    iconv_t toDictionary_ = Invalid();
    iconv_t fromDictionary_ = Invalid();
};

class HunspellEngine final : public ISpellEngine {
public:
    HunspellEngine(std::unique_ptr<Hunspell> hunspell, std::string encoding, DictionaryCodec codec)
        : hunspell_(std::move(hunspell)), encoding_(std::move(encoding)), codec_(std::move(codec)) {}

    std::string Encoding() const override { return encoding_; }

    bool Spell(const QString& word) override {
        std::string bytes;
        if (!codec_.Encode(word, bytes)) return false;
        return hunspell_->spell(bytes);
    }

    QStringList Suggest(const QString& word) override {
        QStringList result;
        std::string bytes;
        if (!codec_.Encode(word, bytes)) return result;
        for (const std::string& s : hunspell_->suggest(bytes)) {
            QString text;
            if (codec_.Decode(s, text) && !text.isEmpty()) result << text;
        }
        return result;
    }

private:
    std::unique_ptr<Hunspell> hunspell_;
    std::string encoding_;
    DictionaryCodec codec_;
};

}  // namespace

std::unique_ptr<ISpellEngine> CreateHunspellEngine(const std::string& affPath, const std::string& dicPath) {
    auto hunspell = std::make_unique<Hunspell>(affPath.c_str(), dicPath.c_str());
    const char* name = hunspell->get_dic_encoding();
    std::string encoding = name ? name : "";
    std::optional<DictionaryCodec> codec = DictionaryCodec::ForEncoding(encoding);
    if (!codec) return nullptr;
    return std::make_unique<HunspellEngine>(std::move(hunspell), std::move(encoding), std::move(*codec));
}

void TFakeSpellEngine::AddWords(const QStringList& words) {
    for (const QString& w : words) words_.insert(w);
}

void TFakeSpellEngine::SetSuggestions(const QString& word, const QStringList& suggestions) {
    suggestions_.insert(word, suggestions);
}

bool TFakeSpellEngine::Spell(const QString& word) {
    Checked << word;
    return words_.contains(word) || words_.contains(word.toLower());
}

QStringList TFakeSpellEngine::Suggest(const QString& word) { return suggestions_.value(word); }

}  // namespace tavora
