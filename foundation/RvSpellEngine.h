// The dictionary engine under the spell checker: it answers only "is this word
// in the dictionary" and "what could it be". Everything else the checker
// offers (word splitting, the ignore and change lists, the user dictionary,
// the ignore options, repeated words) is the checker's own work, so any engine
// behaves the same under it.
//
// Words cross this interface as Unicode; an engine converts them to its
// dictionary's own character set. Engines belong to the GUI thread.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace tavora {

class ISpellEngine {
public:
    virtual ~ISpellEngine() = default;
    // The dictionary's character set as the dictionary names it ("UTF-8",
    // "ISO8859-1", ...).
    virtual std::string Encoding() const = 0;
    // True when the word is in the dictionary.
    virtual bool Spell(const QString& word) = 0;
    // Replacements for the word, best first.
    virtual QStringList Suggest(const QString& word) = 0;
};

// A Hunspell dictionary: an .aff and a .dic file, nothing but data. Null when
// the dictionary's character set is one that words cannot be converted to.
// The files are expected to exist; the caller checks them first.
std::unique_ptr<ISpellEngine> CreateHunspellEngine(const std::string& affPath, const std::string& dicPath);

// The engine tests use: a word list in memory and suggestions set by hand.
// A word in lower case is also accepted capitalised or in capitals, as
// dictionaries do.
class TFakeSpellEngine : public ISpellEngine {
public:
    TFakeSpellEngine() = default;
    explicit TFakeSpellEngine(const QStringList& words) { AddWords(words); }

    void AddWords(const QStringList& words);
    // What Suggest gives for the word (nothing unless set).
    void SetSuggestions(const QString& word, const QStringList& suggestions);

    std::string Encoding() const override { return "UTF-8"; }
    bool Spell(const QString& word) override;
    QStringList Suggest(const QString& word) override;

    // Every word Spell was asked about, in order.
    QStringList Checked;

private:
    QSet<QString> words_;
    QHash<QString, QStringList> suggestions_;
};

}  // namespace tavora
