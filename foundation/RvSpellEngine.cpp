/*
 * Puts two word sources behind one spelling interface: a Hunspell dictionary and a word list in
 * memory. The factory loads the dictionary, asks it for its encoding and finds a codec for that
 * name. The engine then encodes each word on the way in and decodes each suggestion on the way
 * out.
 */
#include "foundation/RvSpellEngine.h"

#include <hunspell.hxx>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/TextConvert.h"

namespace tavora {
namespace {

class HunspellEngine final : public ISpellEngine {
public:
    HunspellEngine(std::unique_ptr<Hunspell> hunspell, std::string encoding, TCharsetCodec codec)
        : hunspell_(std::move(hunspell)), encoding_(std::move(encoding)), codec_(std::move(codec)) {}

    std::string Encoding() const override { return encoding_; }

    bool Spell(const QString& word) override {
        std::string bytes;
        // A word that the dictionary's character set cannot hold cannot be in it, so it counts as
        // misspelled without asking Hunspell.
        if (!codec_.Encode(word, bytes)) return false;
        return hunspell_->spell(bytes);
    }

    QStringList Suggest(const QString& word) override {
        QStringList result;
        std::string bytes;
        if (!codec_.Encode(word, bytes)) return result;
        for (const std::string& s : hunspell_->suggest(bytes)) {
            QString text;
            // A suggestion that fails to decode is dropped, and the others keep their order.
            if (codec_.Decode(s, text) && !text.isEmpty()) result << text;
        }
        return result;
    }

private:
    std::unique_ptr<Hunspell> hunspell_;
    std::string encoding_;
    TCharsetCodec codec_;
};

}  // namespace

std::unique_ptr<ISpellEngine> CreateHunspellEngine(const std::string& affPath, const std::string& dicPath) {
    auto hunspell = std::make_unique<Hunspell>(affPath.c_str(), dicPath.c_str());
    const char* name = hunspell->get_dic_encoding();
    std::string encoding = name ? name : "";
    std::optional<TCharsetCodec> codec = TCharsetCodec::ForEncoding(encoding);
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
    // A listed "house" accepts "House" and "HOUSE" through the lower-case form, while a listed
    // "Paris" refuses "paris".
    return words_.contains(word) || words_.contains(word.toLower());
}

QStringList TFakeSpellEngine::Suggest(const QString& word) { return suggestions_.value(word); }

}  // namespace tavora
