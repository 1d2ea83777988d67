/*
 * Finds Hunspell dictionaries for a language and runs the spell check on top of them. A search
 * tries the folder in SpellerFolder, then the shared folders, first for the exact locale and then
 * for its primary language. The opened checker turns bytes of the text's code page into Unicode,
 * cuts out words, normalises them and asks its change lists, options, ignore list, user words and
 * finally the engine. The buffer methods form a loop: SetBuffer, then CheckBuffer, then one method
 * that answers the problem found, then CheckBuffer again. Nearly all state lives from opening to
 * closing; only the user dictionary goes to disk.
 */
#include "foundation/RvSpellers.h"

#include "foundation/CodePage.h"

#include <QByteArrayView>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/RegistryStore.h"
#include "platform/TextBytes.h"

namespace tavora {

// Searched ahead of the shared folders; while it is empty, the search in it finds nothing.
// ScanLocalLexicons compares it with the name it scanned last, so a new value takes effect at the
// next search without any call.
std::string SpellerFolder;

namespace {

namespace fs = std::filesystem;

// Dictionary names of each language, best first, in the order the local
// table is built. Languages not listed use their primary language's.
struct DictionaryRow {
    int lcid;
    const char* names;  // blank-separated
};

// Row order is also the order in which ListSpellerLanguages and LocalLexicons give languages. A
// regional row lists regional names only: 3084 has just "fr_CA", and it is FindSpellEngine that
// goes on to 1036 and "fr_FR" when that is not installed.
constexpr DictionaryRow kDictionaries[] = {
    {1033, "en_US en"},
    {1025, "ar_SA ar"},
    {1026, "bg_BG bg"},
    {1027, "ca_ES ca"},
    {1029, "cs_CZ cs"},
    {1030, "da_DK da"},
    {1031, "de_DE de_DE_frami de"},
    {1032, "el_GR el"},
    {1034, "es_ES es"},
    {1035, "fi_FI fi"},
    {1036, "fr_FR fr"},
    {1037, "he_IL he"},
    {1038, "hu_HU hu"},
    {1039, "is_IS is"},
    {1040, "it_IT it"},
    {1042, "ko_KR ko"},
    {1043, "nl_NL nl"},
    {1044, "nb_NO nb no_NO no"},
    {1045, "pl_PL pl"},
    {1046, "pt_BR"},
    {1048, "ro_RO ro"},
    {1049, "ru_RU ru"},
    {1050, "hr_HR hr"},
    {1051, "sk_SK sk"},
    {1052, "sq_AL sq"},
    {1053, "sv_SE sv"},
    {1054, "th_TH th"},
    {1055, "tr_TR tr"},
    {1057, "id_ID id"},
    {1058, "uk_UA uk"},
    {1059, "be_BY be"},
    {1060, "sl_SI sl"},
    {1061, "et_EE et"},
    {1062, "lv_LV lv"},
    {1063, "lt_LT lt"},
    {1065, "fa_IR fa"},
    {1066, "vi_VN vi"},
    {1067, "hy_AM hy"},
    {1069, "eu_ES eu"},
    {1071, "mk_MK mk"},
    {1078, "af_ZA af"},
    {1079, "ka_GE ka"},
    {1080, "fo_FO fo"},
    {1081, "hi_IN hi"},
    {1086, "ms_MY ms"},
    {1087, "kk_KZ kk"},
    {1089, "sw_KE sw"},
    {1106, "cy_GB cy"},
    {1110, "gl_ES gl"},
    {2055, "de_CH de_CH_frami"},
    {2057, "en_GB"},
    {2058, "es_MX"},
    {2060, "fr_BE"},
    {2064, "it_CH"},
    {2067, "nl_BE"},
    {2068, "nn_NO nn"},
    {2070, "pt_PT pt"},
    {2074, "sr_Latn_RS sr-Latn"},
    {2077, "sv_FI"},
    {3079, "de_AT de_AT_frami"},
    {3081, "en_AU"},
    {3084, "fr_CA"},
    {3098, "sr_RS sr"},
    {4103, "de_LU"},
    {4105, "en_CA"},
    {4108, "fr_CH"},
    {5127, "de_LI"},
    {5129, "en_NZ"},
    {5132, "fr_LU"},
    {6153, "en_IE"},
    {7177, "en_ZA"},
    {9226, "es_CO"},
    {11274, "es_AR"},
    {13322, "es_CL"},
};

// The closing zero is handled like a blank, so the last name is stored by the same branch as the
// others, and a run of blanks gives no empty names.
std::vector<std::string> SplitNames(const char* names) {
    std::vector<std::string> out;
    std::string current;
    for (const char* p = names;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!current.empty()) out.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Dictionaries must be plain files: a device or a pipe named by a setting
// would never finish reading.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both files must be there under the same name, so an .aff without its .dic passes the search on
// to the next name. The two paths are left alone when nothing is found.
bool FindInFolder(const std::string& folder, TLanguage lcid, std::string& aff, std::string& dic) {
    if (folder.empty()) return false;
    for (const std::string& name : DictionaryNames(lcid)) {
        const std::string a = JoinPath(folder, name + ".aff");
        const std::string d = JoinPath(folder, name + ".dic");
        if (IsRegularFile(a) && IsRegularFile(d)) {
            aff = a;
            dic = d;
            return true;
        }
    }
    return false;
}

// The result of scanning SpellerFolder, kept with the folder name it was made from so that a
// change of folder can be noticed.
struct LocalTable {
    bool built = false;
    std::string folder;
    std::vector<TLocalLexicon> rows;
};

LocalTable& Local() {
    static LocalTable table;
    return table;
}

// A static inside a function is built at its first use, so the list is ready even for code that
// runs while other globals are being set up.
std::vector<std::string>& Folders() {
    static std::vector<std::string> folders{"/usr/share/hunspell", "/usr/share/myspell/dicts"};
    return folders;
}

TSpellerDialogFactory& DialogFactory() {
    static TSpellerDialogFactory factory;
    return factory;
}

// Plain replacement of the first "%s", not printf formatting: a percent sign inside the path stays
// ordinary text, and a pattern without "%s" comes back unchanged.
std::string FormatPath(const char* pattern, const std::string& path) {
    std::string text = pattern;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// --- words

constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char16_t kOptionalHyphen = 0x1F;     // the program's own soft hyphen
constexpr char16_t kNonBreakingHyphen = 0x1E;  // the program's own hard hyphen

bool IsWordStart(QChar c) { return c.isLetterOrNumber(); }

// Marks and soft hyphens continue a word but cannot begin one. Without the soft hyphens here, a
// word with a hyphenation point inside would be checked as two halves.
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QChar(kSoftHyphen) || c == QChar(kOptionalHyphen);
}

// Characters that belong to a word only between two of its letters.
bool IsJoiner(QChar c) {
    // 0x2019 is the curly apostrophe and 0x2011 the Unicode non-breaking hyphen; Normalise later
    // turns both into their plain forms.
    return c == u'\'' || c == QChar(0x2019) || c == u'-' || c == QChar(kNonBreakingHyphen) || c == QChar(0x2011);
}

// The next word at or after `from`: [start, end).
bool NextWord(const QString& text, qsizetype from, qsizetype& start, qsizetype& end) {
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n && !IsWordStart(text[i])) ++i;
    if (i >= n) return false;
    // The first character is known to be a letter or digit, so the word has at least one
    // character. Callers that continue from its end rely on this to move forward.
    start = i++;
    while (i < n) {
        if (IsWordChar(text[i])) {
            ++i;
        } else if (IsJoiner(text[i]) && i + 1 < n && IsWordStart(text[i + 1])) {
            // The joiner and the letter after it are taken together, so "don't" is one word, while
            // in "dogs' tails" the first word ends before the apostrophe.
            i += 2;
        } else {
            break;
        }
    }
    end = i;
    return true;
}

// The word just before `start` when only blanks stand between them.
bool PreviousWord(const QString& text, qsizetype start, QString& word) {
    qsizetype j = start - 1;
    while (j >= 0 && text[j].isSpace()) --j;
    // With j still at start - 1 there was no blank between the words. Anything but blanks in
    // between, such as the comma in "no, no", also means there is no previous word to compare.
    if (j == start - 1 || j < 0 || !IsWordChar(text[j])) return false;
    qsizetype k = j;
    while (k > 0) {
        if (IsWordChar(text[k - 1])) {
            --k;
        } else if (IsJoiner(text[k - 1]) && k >= 2 && IsWordChar(text[k - 2])) {
            // Steps over the joiner and the character before it, the mirror of what NextWord does
            // going forward.
            k -= 2;
        } else {
            break;
        }
    }
    word = text.mid(k, j + 1 - k);
    return true;
}

// The word as dictionaries and lists know it: without soft hyphens, with
// plain hyphens and apostrophes.
QString Normalise(const QString& word) {
    // The result can be shorter than the word in the text, so positions and lengths must be taken
    // from the original. It is empty when the input holds nothing but soft hyphens, which is why
    // callers test for that.
    QString out;
    out.reserve(word.size());
    for (QChar c : word) {
        const char16_t u = c.unicode();
        if (u == kSoftHyphen || u == kOptionalHyphen) continue;
        if (u == kNonBreakingHyphen || u == 0x2011)
            out += u'-';
        else if (u == 0x2019)
            out += u'\'';
        else
            out += c;
    }
    return out;
}

bool HasLetters(const QString& word) {
    return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

// One small letter refuses the word, and at least one capital is needed: "A-1" passes, "123" does
// not, nor does a word in a script without case.
bool IsAllCaps(const QString& word) {
    bool upper = false;
    for (QChar c : word) {
        if (c.isLower()) return false;
        if (c.isUpper()) upper = true;
    }
    return upper;
}

// I to MMMCMXCIX in the usual form, all in capitals or all in small letters.
bool IsRomanNumeral(const QString& word) {
    static const QRegularExpression upper(
        QStringLiteral("^(?=[MDCLXVI])M{0,3}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$"));
    static const QRegularExpression lower(
        QStringLiteral("^(?=[mdclxvi])m{0,3}(cm|cd|d?c{0,3})(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})$"));
    return upper.match(word).hasMatch() || lower.match(word).hasMatch();
}

// Edits (insert, delete, replace, swap two neighbours) from a to b.
int EditDistance(const QString& a, const QString& b) {
    // d[i][j] holds the edits that turn the first i characters of a into the first j of b, so each
    // cell needs only cells filled before it and the last one is the answer.
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(static_cast<std::size_t>(n + 1), std::vector<int>(static_cast<std::size_t>(m + 1)));
    // Against an empty prefix the only way is to delete or insert each character, which gives the
    // counts 0, 1, 2 and so on along both edges.
    for (qsizetype i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours counts as one edit: "teh" to "the" reaches d[3][3] from d[1][1]
            // = 0 and gives 1, where two replacements would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// A suggestion in the case of the word it replaces.
QString MatchCase(const QString& suggestion, const QString& word) {
    // The lines below read the first character of both strings, so empty ones must leave here.
    if (suggestion.isEmpty() || word.isEmpty()) return suggestion;
    // A single capital does not count as all capitals: for "A" the suggestion "an" becomes "An",
    // not "AN".
    if (word.size() > 1 && IsAllCaps(word)) return suggestion.toUpper();
    // Case is only raised, not lowered: "Paris" offered for "pariz" keeps its capital.
    if (word[0].isUpper() && suggestion[0].isLower()) return suggestion[0].toUpper() + suggestion.mid(1);
    return suggestion;
}

// --- the user dictionary file: UTF-8, one word a line

enum class ReadResult { Read, Missing, Failed };

// Missing is kept apart from Failed because SaveUserWord may create a missing file anew, but must
// not overwrite one whose words it could not read.
ReadResult ReadWordFile(const std::string& path, std::vector<QString>& words) {
    words.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    // Tested before opening, since opening a pipe for reading would wait until something writes to
    // it.
    if (!S_ISREG(st.st_mode)) return ReadResult::Failed;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadResult::Failed;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has not failed and is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A list written by hand in the user's code page reads as that.
    TUnicodeDecoder utf8(TUnicodeDecoder::Encoding::Utf8);
    QString text = utf8.Decode(bytes);
    // A decoding error sends the whole file through the user's code page, not just the line that
    // has it, so one file is not read in two encodings.
    if (utf8.HasError()) text = ToUnicode(bytes, CurrentEnvironment().codePage);
    // A byte order mark left in place would become part of the first word, which would then not
    // match in any text.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        line = line.trimmed();
        // Blank lines are dropped here and are therefore gone from the file once SaveUserWord has
        // rewritten it.
        if (!line.isEmpty()) words.push_back(line);
    }
    return ReadResult::Read;
}

}  // namespace

// ---------------------------------------------------------------------------
// Finding dictionaries

const std::vector<std::string>& DictionaryFolders() { return Folders(); }

// These folders are not cached, so the new list counts from the next search on.
void SetDictionaryFolders(std::vector<std::string> folders) { Folders() = std::move(folders); }

// Looks up the exact locale only and gives an empty list for one without a row. Going on to the
// primary language is left to the callers.
std::vector<std::string> DictionaryNames(TLanguage lcid) {
    for (const DictionaryRow& row : kDictionaries)
        if (row.lcid == lcid) return SplitNames(row.names);
    return {};
}

void ScanLocalLexicons() {
    LocalTable& table = Local();
    // The folder is scanned again only when its name changes. Files added to or removed from the
    // same folder meanwhile do not alter the table.
    if (table.built && table.folder == SpellerFolder) return;
    table.built = true;
    table.folder = SpellerFolder;
    table.rows.clear();
    for (const DictionaryRow& row : kDictionaries) {
        TLocalLexicon lexicon;
        lexicon.lcid = row.lcid;
        if (FindInFolder(SpellerFolder, row.lcid, lexicon.affPath, lexicon.dicPath)) table.rows.push_back(lexicon);
    }
}

// Gives what the last scan left and does not scan itself, so ScanLocalLexicons must be called
// first. The next scan of another folder replaces the rows behind this reference.
const std::vector<TLocalLexicon>& LocalLexicons() { return Local().rows; }

bool FindSpellEngine(std::string& affPath, std::string& dicPath, TLanguage lcid) {
    // Looks for one exact locale, in the local table first, so a dictionary in SpellerFolder wins
    // over a shared one for the same language.
    const auto find = [&](TLanguage id) {
        ScanLocalLexicons();
        for (const TLocalLexicon& row : LocalLexicons()) {
            if (row.lcid == id) {
                affPath = row.affPath;
                dicPath = row.dicPath;
                return true;
            }
        }
        for (const std::string& folder : DictionaryFolders())
            if (FindInFolder(folder, id, affPath, dicPath)) return true;
        return false;
    };
    // The exact locale is tried in every folder before the primary language in any: for 3084 a
    // shared "fr_CA" comes before a local "fr_FR".
    if (find(lcid)) return true;
    const TLanguage primary = PrimaryLanguage(lcid);
    // When the locale is its own primary language, a second search would only repeat the first.
    return primary != lcid && find(primary);
}

std::string MissingDictionaryText(TLanguage lcid) {
    std::vector<std::string> names = DictionaryNames(lcid);
    // Follows the same fallback as FindSpellEngine, so the files named in the message are ones the
    // search would accept.
    if (names.empty()) names = DictionaryNames(PrimaryLanguage(lcid));
    std::string text = "No spelling dictionary for " + GetLanguageName(lcid) + " was found";
    if (names.empty()) return text + ": spell checking needs a Hunspell dictionary of that language.";
    std::string files;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) files += " or ";
        files += names[i] + ".aff and " + names[i] + ".dic";
    }
    std::string folders;
    std::vector<std::string> all;
    if (!SpellerFolder.empty()) all.push_back(SpellerFolder);
    for (const std::string& f : DictionaryFolders()) all.push_back(f);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Joins three folders as "a, b or c": the last one gets "or", those before it a comma.
        if (i) folders += i + 1 == all.size() ? " or " : ", ";
        folders += all[i];
    }
    // Debian names its packages by language, adding the country only where
    // it has several of one language.
    const std::string& first = names.front();
    // Takes the part before the underscore, or the whole name when there is none.
    std::string language = first.substr(0, first.find('_'));
    std::string package = "hunspell-" + language;
    // The length test keeps substr from starting beyond the end of a name without a country, which
    // would throw. "en_US" gives "hunspell-en-US" here, "fr_FR" only "hunspell-fr".
    if ((language == "en" || language == "de" || language == "pt") && first.size() > language.size())
        package += "-" + first.substr(language.size() + 1);
    // Debian package names use small letters and no underscores, so "hunspell-en-US" ends as
    // "hunspell-en-us".
    for (char& c : package) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    text += ": spell checking needs the Hunspell files " + files;
    if (!folders.empty()) text += " in " + folders;
    text += ".\n\nInstall the dictionary of the language, on Debian with\n    sudo apt-get install " + package +
            "\n(\"apt-cache search hunspell\" lists them all), or choose the folder that holds it under "
            "Tools > Program options > Spell.";
    return text;
}

int ListSpellerLanguages(std::vector<TSpellerLanguage>& list, TLanguageNameKind nameKind) {
    list.clear();
    std::vector<TLanguage> ids;
    for (const DictionaryRow& row : kDictionaries) {
        std::string aff, dic;
        for (const std::string& folder : DictionaryFolders()) {
            if (FindInFolder(folder, row.lcid, aff, dic)) {
                ids.push_back(row.lcid);
                // One folder is enough; without the break a language found in two shared folders
                // would be listed twice.
                break;
            }
        }
    }
    ScanLocalLexicons();
    // Adds languages found only in SpellerFolder, after the shared ones, and skips those already
    // collected.
    for (const TLocalLexicon& row : LocalLexicons())
        if (std::find(ids.begin(), ids.end(), row.lcid) == ids.end()) ids.push_back(row.lcid);

    // A kind outside the enumeration, for instance from a stored number, is read as the full name.
    const TLanguageNameKind kind =
        nameKind >= lnLocalized && nameKind <= lnAbbreviated ? TLanguageNameKind(nameKind) : lnLocalized;
    for (TLanguage id : ids) {
        std::string aff, dic;
        // Tests the files that opening would really use. If the local copy is unreadable, the
        // language is left out even when a shared folder has a readable one.
        if (FindSpellEngine(aff, dic, id) && ::access(aff.c_str(), R_OK) == 0 && ::access(dic.c_str(), R_OK) == 0)
            list.push_back({GetLanguageInfo(id, kind), id});
    }
    return static_cast<int>(list.size());
}

// Affects checkers that have not built their dialog yet; CheckWithDialog keeps a dialog once it is
// made.
void SetSpellerDialogFactory(TSpellerDialogFactory factory) { DialogFactory() = std::move(factory); }

// ---------------------------------------------------------------------------
// Word lists

void TRvSpellChecker::WordList::Add(const QString& word) {
    // The second set holds the word in capitals, so Contains can recognise a word written in
    // capitals whatever case it was added in.
    exact_.insert(word);
    upper_.insert(word.toUpper());
}

bool TRvSpellChecker::WordList::Contains(const QString& word) const {
    if (word.isEmpty()) return false;
    if (exact_.contains(word)) return true;
    // A listed "eBook" is accepted as "EBook" here and as "EBOOK" by the line below, but "ebook"
    // is refused: capitals may be added to a listed word, not taken away.
    if (word[0].isUpper() && exact_.contains(word[0].toLower() + word.mid(1))) return true;
    return IsAllCaps(word) && upper_.contains(word);
}

void TRvSpellChecker::WordList::Clear() {
    exact_.clear();
    upper_.clear();
}

// ---------------------------------------------------------------------------
// The checker

TRvSpellChecker::TRvSpellChecker() {
    MisspellFont.Color = 0x000000FF;  // red
    MisspellFont.MisspellOptions = MisspellFontBit(mfoColor);
}

TRvSpellChecker::~TRvSpellChecker() {
    // Closing here tells nobody: the owner may be half gone already.
    dialog_.reset();
    // The dialog was made for this checker, so it is freed while the engine still stands.
    engine_.reset();
}

void TRvSpellChecker::SetOptions(TSpellOptions options) {
    options_ = options;
    Changed();
}

void TRvSpellChecker::SetLanguage(TLanguage lcid) {
    // The engine belongs to the language it was opened for, so a change while open is ignored
    // without a message, as is an unknown locale. Close first, then set the language.
    if (open_ || !IsValidLanguage(lcid)) return;
    language_ = lcid;
    Changed();
    // The dialog outlives Close, so an existing one has to be given the new language's caption and
    // character set.
    if (dialog_) {
        dialog_->SetCaption(DialogCaption());
        dialog_->SetSuggestionCharset(GetLanguageCharset(language_));
    }
}

void TRvSpellChecker::SetUseMS(bool use) {
    if (use == useMS_) return;
    // Closing also drops the ignore and change lists, and the checker is not opened again here;
    // the caller must do that.
    Close();
    useMS_ = use;
}

void TRvSpellChecker::Open() {
    if (open_) return;
    std::string aff, dic;
    // Having no dictionary is not an error here: the checker stays closed without a message, so
    // callers must look at whether it is open afterwards.
    if (!FindSpellEngine(aff, dic, language_)) return;
    for (const std::string* path : {&aff, &dic}) {
        // The local table may be older than the files, and the search does not test whether they
        // can be read, so both are checked again before the engine gets them.
        if (!IsRegularFile(*path) || ::access(path->c_str(), R_OK) != 0) {
            const std::string message = FormatPath("Error loading spell file %s", FileNameText(*path));
            ShowError(message);
            // Thrown before anything has changed, so the checker is still closed and can be opened
            // again later.
            throw ESpellError(message);
        }
    }
    std::unique_ptr<ISpellEngine> engine = EngineFactory ? EngineFactory(aff, dic) : CreateHunspellEngine(aff, dic);
    if (!engine) return;  // a dictionary the engine refuses: stays closed
    OpenWith(std::move(engine));
}

void TRvSpellChecker::OpenWith(std::unique_ptr<ISpellEngine> engine) {
    // The checker takes over the engine in any case: one passed while already open, is freed on
    // return.
    if (open_ || !engine) return;
    engine_ = std::move(engine);
    open_ = true;
    Changed();
    // open_ is set already, so the handler sees an open checker. The user dictionary is loaded
    // only afterwards, so UserDictionaryFolder is read after the handler has run.
    if (OnOpen) OnOpen(this);
    LoadUserDictionary();
}

void TRvSpellChecker::Close() {
    if (!open_) return;
    // Cleared first, so a second Close from within the steps below returns at once and OnClose
    // fires once for each opening.
    open_ = false;
    engine_.reset();
    // The ignore and change lists last for one session only. The user words are dropped from
    // memory but come back from their file at the next opening.
    ignored_.Clear();
    userWords_.Clear();
    changeAlways_.clear();
    changeOnce_.clear();
    customDictionaryPath_.clear();
    hasError_ = false;
    Changed();
    if (OnClose) OnClose(this);
}

void TRvSpellChecker::SetOpen(bool open) {
    if (open == open_) return;
    if (open)
        Open();
    else
        Close();
}

// An empty customDictionaryPath_ means there is no file to save to. It is set only after a
// successful read, so a file that could not be read is not written later.
void TRvSpellChecker::LoadUserDictionary() {
    customDictionaryPath_.clear();
    userWords_.Clear();
    std::string folder = UserDictionaryFolder;
    std::error_code ec;
    // Only the default folder is created when missing; a folder set by the caller must exist
    // already, or the session has no user dictionary file.
    if (folder.empty()) {
        folder = RegistryStore::DefaultFolder();
        fs::create_directories(folder, ec);
    }
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    const std::string path = JoinPath(folder, "custom.dic");
    // O_EXCL creates an empty file only when there is none and leaves an existing one untouched.
    // The result needs no check here, because the read that follows decides whether the file can
    // be used.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    std::vector<QString> words;
    if (ReadWordFile(path, words) != ReadResult::Read) return;  // checking goes on without it
    customDictionaryPath_ = path;
    for (const QString& w : words) userWords_.Add(w);
}

void TRvSpellChecker::SaveUserWord(const QString& word) {
    // Without a file the word still counts until the checker closes, since callers add it to
    // userWords_ first.
    if (customDictionaryPath_.empty()) return;
    // Read the file again first: another window may have added words since.
    std::vector<QString> words;
    // A file deleted since opening is not a failure: the list is then empty and the file is
    // created again with this word alone.
    bool ok = ReadWordFile(customDictionaryPath_, words) != ReadResult::Failed;
    if (ok) {
        for (const QString& w : words) userWords_.Add(w);
        // The comparison is exact, so "Word" is stored even when "word" is there already.
        if (std::find(words.begin(), words.end(), word) != words.end()) return;
        words.push_back(word);
        std::string bytes;
        // The whole list is written again as UTF-8, so a file that was read in the user's code
        // page is converted by the first word added.
        for (const QString& w : words) bytes += ToUtf8(w) + "\n";
        ok = WriteFileAtomically(customDictionaryPath_, bytes, 0600) == TAtomicWrite::Written;
    }
    if (!ok) ShowError(FormatPath("Cannot save the user dictionary %s", FileNameText(customDictionaryPath_)));
}

std::string TRvSpellChecker::DialogCaption() const { return FormatPath(Caption.c_str(), GetLanguageName(language_)); }

void TRvSpellChecker::CheckWithDialog() {
    // Cleared even when the checker is closed, so a stop from an earlier check is not taken for
    // one in this call.
    UserStopped = false;
    if (!open_) return;
    // The dialog is built at the first use and kept for later checks. Without a factory there is
    // no dialog and the call does nothing more.
    if (!dialog_ && DialogFactory()) dialog_ = DialogFactory()(*this);
    if (dialog_) dialog_->StartCheck();
}

// All or nothing: the first character the code page cannot hold gives false, and the bytes
// collected up to then are no usable result.
bool TRvSpellChecker::ToText(const QString& unicode, std::string& bytes) const {
    bytes.clear();
    for (QChar c : unicode) {
        unsigned char b = 0;
        if (!UnicodeToByte(c.unicode(), TextCodePage(), b)) return false;
        bytes += static_cast<char>(b);
    }
    return true;
}

// Expects a normalised word and an open checker, as it uses the engine without a test. The change
// lists come first, so a recorded change applies even to a word that is correct or ignored; the
// engine is asked last.
int TRvSpellChecker::WordStatus(const QString& word, QString& replacement) {
    if (word.isEmpty()) return spsOk;
    std::string bytes;
    // A replacement this document's code page cannot hold is not offered.
    if (auto it = changeAlways_.constFind(word); it != changeAlways_.cend() && ToText(*it, bytes)) {
        replacement = *it;
        return spsChangeAlways;
    }
    if (auto it = changeOnce_.constFind(word); it != changeOnce_.cend() && ToText(*it, bytes)) {
        replacement = *it;
        return spsChangeOnce;
    }
    if (!HasLetters(word)) return spsOk;  // numbers and the like
    // Words without letters have left already, so a digit here means a mixture such as "mp3".
    const bool digits = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
    if (digits && HasOption(spoIgnoreMixedDigits)) return spsOk;
    if (HasOption(spoIgnoreAllCaps) && IsAllCaps(word)) return spsOk;
    if (HasOption(spoIgnoreRomanNumerals) && IsRomanNumeral(word)) return spsOk;
    // User words count in the same way as ignored ones, so adding a word takes effect at its next
    // check without touching the engine.
    if (ignored_.Contains(word) || userWords_.Contains(word)) return spsOk;
    return engine_->Spell(word) ? spsOk : spsUnknownWord;
}

// Positions count characters of the Unicode text, while callers use them as byte offsets. That
// works only as long as the conversion gives one character for each byte.
bool TRvSpellChecker::FindProblemIn(const QString& text, std::size_t from, TSpellProblem& problem) {
    if (!open_) return false;
    // A start beyond the end is pulled back to it and finds nothing.
    qsizetype next = static_cast<qsizetype>(std::min<std::size_t>(from, static_cast<std::size_t>(text.size())));
    qsizetype start = 0, end = 0;
    while (NextWord(text, next, start, end)) {
        const QString word = Normalise(text.mid(start, end - start));
        int status = spsOk;
        QString replacement;
        QString previous;
        // Repetition is tested before the dictionary: in "the the" the second word is reported at
        // position 4, length 3. PreviousWord may look back before the starting point, so resuming
        // between the two still finds it. HasLetters keeps "10 10" from being reported.
        if (HasOption(spoFindRepeatWord) && PreviousWord(text, start, previous) && HasLetters(word) &&
            Normalise(previous).toCaseFolded() == word.toCaseFolded())
            status = spsRepeatedWord;
        if (status == spsOk) status = WordStatus(word, replacement);
        if (status != spsOk) {
            problem.status = status;
            problem.position = static_cast<std::size_t>(start);
            problem.length = static_cast<std::size_t>(end - start);
            // For an unknown or repeated word the replacement is empty, which also clears one left
            // in the structure by an earlier call.
            ToText(replacement, problem.replacement);
            return true;
        }
        next = end;
    }
    return false;
}

bool TRvSpellChecker::IsCorrect(const std::string& word) {
    // A closed checker calls every word correct, so text is not marked when there is no
    // dictionary.
    if (!open_) return true;
    QString replacement;
    return WordStatus(Normalise(ToUnicode(word, TextCodePage())), replacement) == spsOk;
}

void TRvSpellChecker::GetSuggestions(const std::string& word, std::vector<std::string>& list) {
    // A closed checker leaves the list as it was; an open one empties it first.
    if (!open_) return;
    list.clear();
    const QString key = Normalise(ToUnicode(word, TextCodePage()));
    if (key.isEmpty()) return;
    QSet<QString> seen;
    const auto add = [&](const QString& suggestion) {
        std::string bytes;
        // Suggestions that differ only in case count as one, and the first to arrive is kept.
        const QString folded = suggestion.toCaseFolded();
        if (suggestion.isEmpty() || seen.contains(folded) || !ToText(suggestion, bytes)) return;
        seen.insert(folded);
        list.push_back(bytes);
    };
    for (const QString& s : engine_->Suggest(key)) add(s);
    if (HasOption(spoSuggestFromUserDict)) {
        const QString folded = key.toCaseFolded();
        // Short words allow one edit and longer ones two: with two edits, nearly any three-letter
        // word would be close to any other.
        const int limit = key.size() <= 4 ? 1 : 2;
        std::vector<std::pair<int, QString>> near;
        for (const QString& w : userWords_.Words()) {
            const QString f = w.toCaseFolded();
            // The same word in another case is no correction, so it is not offered.
            if (f == folded) continue;
            const int d = EditDistance(f, folded);
            if (d <= limit) near.emplace_back(d, w);
        }
        // Sorts by distance and then by the word itself, so the order does not depend on how the
        // word set happens to list them.
        std::sort(near.begin(), near.end());
        for (const auto& [distance, w] : near) add(MatchCase(w, key));
    }
}

void TRvSpellChecker::IgnoreAll(const std::string& word) {
    if (!open_) return;
    const QString w = Normalise(ToUnicode(word, TextCodePage()));
    if (w.isEmpty()) return;
    ignored_.Add(w);
    Changed();
}

void TRvSpellChecker::AddToUserDictionary(const std::string& word) {
    if (!open_) return;
    const QString w = Normalise(ToUnicode(word, TextCodePage()));
    if (w.isEmpty()) return;
    userWords_.Add(w);
    Changed();
    // Saving comes last, so the word is accepted for this session even if the file cannot be
    // written.
    SaveUserWord(w);
}

bool TRvSpellChecker::FindProblem(const std::string& text, std::size_t from, TSpellProblem& problem) {
    if (!open_) return false;
    // Converts the whole text at each call; to collect all problems, CheckText converts it just
    // once.
    return FindProblemIn(ToUnicode(text, TextCodePage()), from, problem);
}

std::vector<TSpellProblem> TRvSpellChecker::CheckText(const std::string& text) {
    std::vector<TSpellProblem> problems;
    if (!open_) return problems;
    const QString unicode = ToUnicode(text, TextCodePage());
    std::size_t from = 0;
    TSpellProblem problem;
    while (FindProblemIn(unicode, from, problem)) {
        problems.push_back(problem);
        // Continues behind the reported word. A word has at least one character, so the loop moves
        // forward each time and ends.
        from = problem.position + problem.length;
    }
    return problems;
}

// Expects from to be at most the text's length, as the subtraction below is unsigned. For "hello
// world" from 0, a size of 3 gives 5, the blank after "hello", while a size of 8 falls inside
// "world" and gives 11, the end.
std::size_t TRvSpellChecker::PieceEnd(std::string_view text, std::size_t from, std::size_t pieceSize) const {
    const std::size_t n = text.size();
    // A size of 0 would let a piece end where it starts, and ForEachProblem would not advance.
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    if (n - from <= pieceSize) return n;
    const auto at = [&](std::size_t i) {
        return QChar(ByteToUnicode(static_cast<unsigned char>(text[i]), TextCodePage()));
    };
    for (std::size_t c = from + pieceSize; c < n; ++c) {
        const QChar ch = at(c);
        // A word goes on through word characters and joiners: cut elsewhere,
        // a word is seen in one piece exactly as in the whole text.
        if (IsWordChar(ch) || IsJoiner(ch)) continue;
        // Not inside a run of blanks: the next piece looks back over those
        // for the word its first word may repeat.
        if (ch.isSpace() && at(c - 1).isSpace()) continue;
        return c;
    }
    return n;
}

// Gives the start of the word before a piece, so that a repetition across the cut is seen. With
// "the the" cut at 3 it returns 0; if no word stands before the cut, it returns start itself.
std::size_t TRvSpellChecker::ContextStart(std::string_view text, std::size_t start) const {
    const auto at = [&](std::size_t i) {
        return QChar(ByteToUnicode(static_cast<unsigned char>(text[i]), TextCodePage()));
    };
    // As PreviousWord looks back: over blanks, then over one word.
    std::size_t j = start;
    while (j > 0 && at(j - 1).isSpace()) --j;
    if (j == 0 || !IsWordChar(at(j - 1))) return start;
    std::size_t k = j - 1;
    while (k > 0) {
        if (IsWordChar(at(k - 1))) {
            --k;
        } else if (IsJoiner(at(k - 1)) && k >= 2 && IsWordChar(at(k - 2))) {
            // Must take the same steps as PreviousWord, or the previous word could be cut short
            // and a repetition missed.
            k -= 2;
        } else {
            break;
        }
    }
    return k;
}

void TRvSpellChecker::ForEachProblem(std::string_view text, const std::function<bool(const TSpellProblem&)>& report,
                                     std::size_t pieceSize) {
    largestPiece_ = 0;
    const std::size_t n = text.size();
    std::size_t start = 0;
    // A report may close the checker, so open_ is looked at again before each piece.
    while (start < n && open_) {
        const std::size_t end = PieceEnd(text, start, pieceSize);
        const std::size_t context = ContextStart(text, start);
        const QString piece = ToUnicode(text.substr(context, end - context), TextCodePage());
        largestPiece_ = std::max(largestPiece_, static_cast<std::size_t>(piece.size()));
        // Skips the context, whose words were checked with the piece before and would otherwise be
        // reported twice.
        std::size_t from = start - context;
        TSpellProblem problem;
        while (from < static_cast<std::size_t>(piece.size()) && FindProblemIn(piece, from, problem)) {
            // Must come before the position is shifted: the search goes on within the piece, while
            // the report needs a place in the whole text.
            from = problem.position + problem.length;
            problem.position += context;
            // The callback may have freed the text or the checker when it returns false, so
            // neither is touched after that.
            if (!report(problem)) return;
        }
        start = end;
    }
}

// --- buffer steps

void TRvSpellChecker::SetBuffer(const std::string& text) {
    if (!open_) return;
    buffer_ = text;
    pointer_ = 0;
    state_ = 0;
    lastStatus_ = spsOk;
    hasError_ = false;
    replacement_.clear();
}

void TRvSpellChecker::MarkContinued() {
    if (!open_) return;
    state_ = 2;
}

int TRvSpellChecker::CheckBuffer() {
    if (!open_) return spsOk;
    TSpellProblem problem;
    // The search starts at pointer_, so calling this again without answering the problem finds the
    // same one.
    hasError_ = FindProblemIn(ToUnicode(buffer_, TextCodePage()), pointer_, problem);
    if (hasError_) {
        lastStatus_ = problem.status;
        errorPosition_ = problem.position;
        errorLength_ = problem.length;
        replacement_ = problem.replacement;
    } else {
        lastStatus_ = spsOk;
        pointer_ = buffer_.size();
        // With no problem left, the error position is the end of the buffer with length 0.
        errorPosition_ = buffer_.size();
        errorLength_ = 0;
        replacement_.clear();
    }
    state_ = 0;
    return lastStatus_;
}

std::string TRvSpellChecker::ErrorWord() const {
    if (!hasError_) return {};
    // Gives the word as it stands in the buffer, soft hyphens included, which is why callers
    // normalise it before using it as a key.
    return buffer_.substr(errorPosition_, errorLength_);
}

void TRvSpellChecker::ReplaceError(const std::string& newWord, std::size_t pointerAfter, TSpellChange changeKind) {
    const std::size_t position = errorPosition_, length = errorLength_;
    buffer_.replace(position, length, newWord);
    pointer_ = pointerAfter;
    hasError_ = false;
    // Called last, when buffer and pointer already hold the new state. Position and length
    // describe the old text, so a handler can make the same replacement in its own copy.
    if (OnChangeText) OnChangeText(this, static_cast<int>(position), static_cast<int>(length), newWord, changeKind);
}

void TRvSpellChecker::ChangeWord(const std::string& newWord) {
    if (!open_ || !hasError_) return;
    // The replacement is checked again, except one from "Change All": the
    // user chose it, and checking it again against the same list could
    // replace it for ever.
    const bool chosen = lastStatus_ == spsChangeAlways;
    // With "teh" at 10 replaced by "the", checking goes on at 10 and sees the new word, or at 13
    // when the change came from the "Change All" list.
    ReplaceError(newWord, errorPosition_ + (chosen ? newWord.size() : 0), TSpellChange::One);
}

void TRvSpellChecker::ChangeAndRecord(const std::string& newWord) {
    if (!open_ || !hasError_) return;
    // The wrong word must be read before ChangeWord replaces it in the buffer.
    const QString from = Normalise(ToUnicode(ErrorWord(), TextCodePage()));
    const QString to = ToUnicode(newWord, TextCodePage());
    // An entry that changes a word into itself would be reported again at every check, so it is
    // not recorded.
    if (!from.isEmpty() && from != to) {
        changeOnce_.insert(from, to);
        Changed();
    }
    ChangeWord(newWord);
}

void TRvSpellChecker::ChangeAll(const std::string& newWord) {
    if (!open_ || !hasError_) return;
    const QString from = Normalise(ToUnicode(ErrorWord(), TextCodePage()));
    const QString to = ToUnicode(newWord, TextCodePage());
    if (!from.isEmpty() && from != to) {
        changeAlways_.insert(from, to);
        Changed();
    }
    // Goes on behind the new word, for the reason given in ChangeWord.
    ReplaceError(newWord, errorPosition_ + newWord.size(), TSpellChange::All);
}

void TRvSpellChecker::DeleteWord() {
    if (!open_ || !hasError_) return;
    const std::size_t position = errorPosition_;
    // The character before the word goes with it (the blank between a word
    // and its repetition); a word at the very start has none.
    const std::size_t from = position > 0 ? position - 1 : 0;
    // In "the the cat" the second word stands at 4 with length 3, so 4 characters go from position
    // 3, leaving "the cat".
    const std::size_t count = errorLength_ + (position - from);
    buffer_.erase(from, count);
    // After that deletion 4 is the start of "cat". When the last word was deleted, the old
    // position lies beyond the end and is pulled back.
    pointer_ = std::min(position, buffer_.size());
    hasError_ = false;
    if (OnChangeText)
        OnChangeText(this, static_cast<int>(from), static_cast<int>(count), std::string(), TSpellChange::One);
}

void TRvSpellChecker::AddWord() {
    if (!open_ || !hasError_) return;
    const QString word = Normalise(ToUnicode(ErrorWord(), TextCodePage()));
    // Goes back to the start of the word, not behind it, so the next CheckBuffer checks it with
    // the new entry in place.
    pointer_ = errorPosition_;
    hasError_ = false;
    if (word.isEmpty()) return;
    userWords_.Add(word);
    Changed();
    SaveUserWord(word);
}

void TRvSpellChecker::SkipWord() {
    if (!open_ || !hasError_) return;
    // Passes over this occurrence only; the same word further on is reported again.
    pointer_ = errorPosition_ + errorLength_;
    hasError_ = false;
}

void TRvSpellChecker::SkipWordAll() {
    if (!open_ || !hasError_) return;
    const QString word = Normalise(ToUnicode(ErrorWord(), TextCodePage()));
    if (!word.isEmpty()) {
        // The word is accepted until the checker closes, here and in other texts it checks, and
        // nothing is written to the user dictionary.
        ignored_.Add(word);
        Changed();
    }
    pointer_ = errorPosition_ + errorLength_;
    hasError_ = false;
}

QString TRvSpellChecker::ShownText(std::string_view bytes) const { return ToUnicode(bytes, TextCodePage()); }

std::string TRvSpellChecker::TextBytes(const QString& text) const { return FromUnicode(text, TextCodePage()); }

}  // namespace tavora
