// The spell checker: dictionaries by language, word checks and suggestions,
// the user dictionary, and the buffer steps the interactive dialog walks
// through.
//
// Dictionaries are Hunspell's data files (an .aff and a .dic), found by the
// language's dictionary names first in SpellerFolder, then in the system's
// dictionary folders. Only those data files are ever read: nothing named by
// a setting is loaded as code.
//
// What the checker adds on top of the dictionary engine, and keeps while it
// is open: the ignore list ("Skip All"), the two change lists ("Change" and
// "Change All"), the user dictionary (a word list file in the user's config
// folder), and the options that ignore all-capital words, words with digits
// and Roman numerals, report repeated words and suggest from the user
// dictionary.
//
// Text is bytes of the document's code page (`CodePage`); positions and
// lengths are byte offsets in that text.
//
// Everything here runs on the GUI thread. A background check hands a
// paragraph's text to ForEachProblem, FindProblem or CheckText, which touch
// neither the dialog's buffer nor the document, and drops what it found when
// the paragraph changed meanwhile, or when Generation() moved on (the
// language, options or lists changed).
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CodePageInfo.h"
#include "foundation/Langs.h"
#include "foundation/RvSpellEngine.h"
#include "platform/VclFont.h"

namespace tavora {

class ESpellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Finding dictionaries

// The folder the "SpellPath" option names (set by the main window and the
// options window); searched before the system's folders. May be empty.
extern std::string SpellerFolder;

// The system's dictionary folders, searched after SpellerFolder, in order.
// By default "/usr/share/hunspell" and "/usr/share/myspell/dicts".
const std::vector<std::string>& DictionaryFolders();
// Replaces them (tests use a folder of their own).
void SetDictionaryFolders(std::vector<std::string> folders);

// The dictionary file names (without ".aff"/".dic") a language is looked up
// by, best first: 1033 gives "en_US", "en". Empty for a language whose
// dictionary is that of its primary language (3082 uses 1034's).
std::vector<std::string> DictionaryNames(TLanguage lcid);

// One dictionary found in SpellerFolder.
struct TLocalLexicon {
    TLanguage lcid = 0;
    std::string affPath;
    std::string dicPath;
};

// Rebuilds the table of SpellerFolder's dictionaries when SpellerFolder is
// not the folder it was last built for; otherwise does nothing. One row per
// language, for its first dictionary name present there.
void ScanLocalLexicons();
const std::vector<TLocalLexicon>& LocalLexicons();

// The dictionary of a language: SpellerFolder's first, then the system
// folders'; when the language has none, the same for its primary language
// (2058 Spanish (Mexico) without its own dictionary uses 1034's).
bool FindSpellEngine(std::string& affPath, std::string& dicPath, TLanguage lcid);

// What the user is told when a language has no dictionary: the language,
// the files looked for and where, and how to install them.
std::string MissingDictionaryText(TLanguage lcid);

struct TSpellerLanguage {
    std::string name;  // GetLanguageInfo of the chosen kind
    TLanguage lcid = 0;
};

// The languages that have a usable dictionary of their own in the system
// folders or SpellerFolder, named by nameKind. Returns how many.
int ListSpellerLanguages(std::vector<TSpellerLanguage>& list, TLanguageNameKind nameKind);

// ---------------------------------------------------------------------------
// The checker

// What a check reports.
enum TSpellStatus : int {
    spsOk = 0,
    spsUnknownWord = 1,
    spsChangeAlways = 2,  // replace at once by Replacement()
    spsChangeOnce = 3,    // unknown; offer Replacement() first
    spsBadHyphenation = 4,
    spsCapitalization = 5,
    spsAbbreviation = 6,
    spsNoMoreSuggestions = 8,
    spsUncappedSentence = 10,
    spsRepeatedWord = 11,
    spsExtraSpaces = 12,
    spsMissingSpace = 13,
    spsInitialNumeral = 14,
};

// Options, one bit each (option n is bit n), as settings store them.
enum TSpellOption {
    spoSuggestFromUserDict,
    spoIgnoreAllCaps,
    spoIgnoreMixedDigits,
    spoIgnoreRomanNumerals,
    spoFindUncappedSentences,
    spoFindMissingSpaces,
    spoFindRepeatWord,
    spoFindExtraSpaces,
    spoFindSpacesBeforePunc,
    spoFindSpacesAfterPunc,
    spoRateSuggestions,
    spoFindInitialNumerals,
};
using TSpellOptions = std::uint16_t;
constexpr TSpellOptions SpellOptionBit(TSpellOption option) { return TSpellOptions(1u << option); }
inline constexpr TSpellOptions DefaultSpellOptions =
    SpellOptionBit(spoSuggestFromUserDict) | SpellOptionBit(spoIgnoreAllCaps) | SpellOptionBit(spoIgnoreMixedDigits) |
    SpellOptionBit(spoIgnoreRomanNumerals);

// Which attributes of the misspelling font are applied to misspelt text.
enum TMisspellFontOption { mfoName, mfoSize, mfoHeight, mfoColor, mfoPitch, mfoStyle };
using TMisspellFontOptions = std::uint8_t;
constexpr TMisspellFontOptions MisspellFontBit(TMisspellFontOption option) {
    return TMisspellFontOptions(1u << option);
}

class TMisspellFont : public TFont {
public:
    TMisspellFontOptions MisspellOptions = 0;
    const char* ClassName() const override { return "TMisspellFont"; }
};

class TRvSpellChecker;

// The interactive dialog lives with the widgets; it registers a factory at
// start and the checker makes one on its first dialog check.
class ISpellerDialog {
public:
    virtual ~ISpellerDialog() = default;
    virtual void StartCheck() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetSuggestionCharset(int charset) = 0;
};
using TSpellerDialogFactory = std::function<std::unique_ptr<ISpellerDialog>(TRvSpellChecker& checker)>;
void SetSpellerDialogFactory(TSpellerDialogFactory factory);

// One problem in a text.
struct TSpellProblem {
    int status = spsOk;
    std::size_t position = 0;  // from the start of the text
    std::size_t length = 0;
    std::string replacement;  // statuses 2 and 3
};

// Events. The sender is whoever fires: the dialog for OnGetPar, OnMisspelling
// and OnEnd, the checker for the others.
using TMisspellEvent = std::function<void(void* sender, int status, int position, int length)>;
// A change of one word (also a deletion), or one made by "Change All".
enum class TSpellChange : std::uint8_t { One, All };
using TChangeTextEvent =
    std::function<void(void* sender, int position, int length, const std::string& newWord, TSpellChange changeKind)>;
using TGetParEvent = std::function<void(void* sender, std::string& text, int& startPosition)>;
using TSpellNotifyEvent = std::function<void(void* sender)>;

// Makes the engine of a dictionary (tests give a fake); null = rejected.
using TSpellEngineFactory =
    std::function<std::unique_ptr<ISpellEngine>(const std::string& affPath, const std::string& dicPath)>;

class TRvSpellChecker {
public:
    TRvSpellChecker();
    ~TRvSpellChecker();
    TRvSpellChecker(const TRvSpellChecker&) = delete;
    TRvSpellChecker& operator=(const TRvSpellChecker&) = delete;

    // --- properties
    TSpellOptions Options() const { return options_; }
    // Takes effect at once, also while open.
    void SetOptions(TSpellOptions options);
    bool HasOption(TSpellOption option) const { return (options_ & SpellOptionBit(option)) != 0; }

    TLanguage Language() const { return language_; }
    // Only while closed and only for a valid locale; tells an existing
    // dialog its new caption and suggestion charset.
    void SetLanguage(TLanguage lcid);

    bool UseMS() const { return useMS_; }
    // A change closes the checker.
    void SetUseMS(bool use);

    std::string Caption = "Spell check %s";  // "%s": the language name
    std::string RegistryPathForWinPos;
    TMisspellFont MisspellFont;
    bool ModalDialog = true;
    bool ShowProgressWin = true;
    bool WaitUserStartToBegin = false;
    bool UserStopped = false;   // the user closed the dialog
    bool ShowSkipPage = false;  // the dialog offers "&Skip page"
    // The code page of the text handed in; 0 (the default) asks the open
    // document's at every use, so a character set chosen for the document
    // holds at once for checks, suggestions and the dialog.
    int CodePage = 0;
    int TextCodePage() const { return CodePage ? CodePage : OpenDocumentCodePage(); }
    // The checked text's bytes as the dialog shows them, and a word the user
    // typed there as the text's bytes (a letter the page lacks as "?").
    QString ShownText(std::string_view bytes) const;
    std::string TextBytes(const QString& text) const;
    // Where the user dictionary is kept; "" for the user's config folder.
    std::string UserDictionaryFolder;
    // Null: Hunspell.
    TSpellEngineFactory EngineFactory;

    TMisspellEvent OnMisspelling;
    TChangeTextEvent OnChangeText;
    TGetParEvent OnGetPar;
    TSpellNotifyEvent OnOpen, OnClose, OnEnd, OnResume;

    // --- opening
    bool IsOpen() const { return open_; }
    // Finds the dictionary of Language and opens it. Nothing when none is
    // found or the engine rejects it; a dictionary file that cannot be read
    // shows "Errore loading Spell File %s" and raises it as ESpellError.
    void Open();
    // Opens with an engine already made (tests; a caller that chose its own).
    void OpenWith(std::unique_ptr<ISpellEngine> engine);
    // Drops the engine and the session's lists; fires OnClose.
    void Close();
    void SetOpen(bool open);
    // The user dictionary file in use; "" when there is none.
    const std::string& CustomDictionaryPath() const { return customDictionaryPath_; }
    // Moves on whenever what a check would answer may have changed.
    std::uint64_t Generation() const { return generation_; }

    // --- the dialog
    std::string DialogCaption() const;
    // Clears UserStopped; when open, makes the dialog on first use and starts it.
    void CheckWithDialog();
    ISpellerDialog* Dialog() const { return dialog_.get(); }

    // --- words
    // True while closed.
    bool IsCorrect(const std::string& word);
    // The engine's suggestions (and, with spoSuggestFromUserDict, near words
    // of the user dictionary), without repeats, as text of CodePage.
    void GetSuggestions(const std::string& word, std::vector<std::string>& list);
    void IgnoreAll(const std::string& word);
    // Adds the word and saves the user dictionary file.
    void AddToUserDictionary(const std::string& word);

    // --- texts (background check, pop-up menus)
    // The first problem at or after byte `from`; false when none or closed.
    bool FindProblem(const std::string& text, std::size_t from, TSpellProblem& problem);
    // Every problem, each search going on after the previous problem.
    std::vector<TSpellProblem> CheckText(const std::string& text);
    // The same problems, handed to `report` one after another until it
    // returns false; positions are from the start of `text`. The text is
    // converted a piece of about `pieceSize` bytes at a time, cut between two
    // words, so that checking a paragraph of a whole imported file never
    // holds a converted copy of all of it (two bytes a character).
    static constexpr std::size_t PieceSize = 64 * 1024;
    void ForEachProblem(std::string_view text, const std::function<bool(const TSpellProblem&)>& report,
                        std::size_t pieceSize = PieceSize);
    // The most characters one piece of ForEachProblem converted, with the
    // words before it that a repeated word is compared with.
    std::size_t LargestPiece() const { return largestPiece_; }

    // --- buffer steps of the dialog (each does nothing while closed)
    void SetBuffer(const std::string& text);
    // The buffer goes on from the previous one.
    void MarkContinued();
    // Checks from the text pointer on; the error is then ErrorPosition() and
    // ErrorLength().
    int CheckBuffer();
    // Replaces the error; the replacement is checked again (except that of a
    // status 2, which the user chose already).
    void ChangeWord(const std::string& newWord);
    // As ChangeWord, and the word is offered this replacement first later on.
    void ChangeAndRecord(const std::string& newWord);
    // Replaces the error, and every later occurrence is replaced at once.
    void ChangeAll(const std::string& newWord);
    // Deletes the error together with the character before it.
    void DeleteWord();
    // Adds the error to the user dictionary; the word is checked again.
    void AddWord();
    void SkipWord();
    // Skips the error and ignores the word from now on.
    void SkipWordAll();

    const std::string& BufferText() const { return buffer_; }
    std::size_t TextPointer() const { return pointer_; }
    // Bytes from the text pointer to the end.
    std::size_t Count() const { return buffer_.size() - pointer_; }
    int LastStatus() const { return lastStatus_; }
    bool HasError() const { return hasError_; }
    std::size_t ErrorPosition() const { return errorPosition_; }
    std::size_t ErrorLength() const { return errorLength_; }
    std::string ErrorWord() const;
    // The replacement a status 2 or 3 brings.
    const std::string& Replacement() const { return replacement_; }

private:
    // A word list with the case rules of dictionaries: a word in lower case
    // also matches capitalised and in capitals, any word in capitals.
    class WordList {
    public:
        void Add(const QString& word);
        bool Contains(const QString& word) const;
        void Clear();
        const QSet<QString>& Words() const { return exact_; }

    private:
        QSet<QString> exact_;
        QSet<QString> upper_;
    };

    int WordStatus(const QString& word, QString& replacement);
    bool FindProblemIn(const QString& text, std::size_t from, TSpellProblem& problem);
    // Where a piece of `text` that starts at `from` may end: at the first
    // character from `from + pieceSize` on that ends any word before it and
    // is no blank after a blank; text.size() when there is none.
    std::size_t PieceEnd(std::string_view text, std::size_t from, std::size_t pieceSize) const;
    // Where the converted piece starting at `start` begins: before it the
    // word the piece's first word may repeat.
    std::size_t ContextStart(std::string_view text, std::size_t start) const;
    bool ToText(const QString& unicode, std::string& bytes) const;
    void LoadUserDictionary();
    void SaveUserWord(const QString& word);
    void ReplaceError(const std::string& newWord, std::size_t pointerAfter, TSpellChange changeKind);
    void Changed() { ++generation_; }

    TSpellOptions options_ = DefaultSpellOptions;
    TLanguage language_ = DefaultLanguage;
    bool useMS_ = true;
    bool open_ = false;
    std::unique_ptr<ISpellEngine> engine_;
    std::unique_ptr<ISpellerDialog> dialog_;
    std::string customDictionaryPath_;
    std::uint64_t generation_ = 0;
    std::size_t largestPiece_ = 0;

    WordList ignored_;
    WordList userWords_;
    QHash<QString, QString> changeAlways_;
    QHash<QString, QString> changeOnce_;

    std::string buffer_;
    std::size_t pointer_ = 0;
    int state_ = 0;  // 2 while the buffer continues the previous one
    int lastStatus_ = spsOk;
    bool hasError_ = false;
    std::size_t errorPosition_ = 0;
    std::size_t errorLength_ = 0;
    std::string replacement_;
};

}  // namespace tavora
