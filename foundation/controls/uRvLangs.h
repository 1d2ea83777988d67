// Window localisation. Every window is designed with its Italian texts and
// replaces them, when it is created, from a localisation text: plain 8-bit
// lines in the user's code page, in pairs of a key line and a value line.
//
//   "*_*" + component + "_" + property                plain text
//   "*_." + component + "_" + property + "*count"     number of list items
//   "*_." + component + "_" + property + "*item" + N  list item N (from 0)
//   "*_." + component + "_" + property + "*item" + N + "_" + P
//                                                     property P of column N
//
// The component is the object name of the window or of one of its Qt
// children; the property is the design name - "caption", "text",
// "hint", "items", "lines", "columns", "tabs" ... - which LocalizableProperties
// maps to the Qt property of each widget class. Keys are matched with whole
// lines, ignoring case; the first match wins. The value is the next line
// without its first character, decoded by UnescapeLocalization.
//
// Texts pass to the widgets as text of the user's code page (LocalText,
// foundation/uMessageText.h), with line breaks as Qt writes them (LF).
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace tavora {

// "''" gives "'", "§!" (byte 0xA7 and "!") a CR LF, "§§" one "§"; a "§"
// before any other character, or last, is dropped. The rest is copied.
std::string UnescapeLocalization(std::string_view text);

// Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no
// empty line.
std::vector<std::string> SplitLocalizationLines(std::string_view text);

// One property of a column (an item of a collection).
struct TCollectionItemProperty {
    enum Kind { String, Integer, Enumeration, Character };
    std::string name;  // lower case
    Kind kind = String;
    std::vector<QString> enumNames;  // the values of an enumeration
    std::function<QString()> get;    // an enumeration gives its value name
    std::function<void(const QString&)> set;
};

// One localisable property of an object under its design name.
struct TLocalizedProperty {
    enum Kind { String, StringList, Collection };
    std::string name;  // lower case design name
    Kind kind = String;
    std::string target;  // what it writes to; two names never share one
    std::function<QString()> getString;
    std::function<void(const QString&)> setString;
    std::function<QStringList()> getList;
    std::function<void(const QStringList&)> setList;
    std::function<int()> itemCount;
    std::function<std::vector<TCollectionItemProperty>(int item)> itemProperties;
    std::function<void(bool locked)> lockUpdates;
};

// The properties of obj that a localisation text can set. window: obj is the
// window being localised. A window or a QAction (menu item) offers caption,
// text and hint; other objects also strings, items, lines, filter, columns,
// title, tabs and imageindexes. Besides the built-in mapping of the Qt
// classes, a QString or QStringList Q_PROPERTY of the object whose name is
// one of these (ignoring case) is taken as it is.
std::vector<TLocalizedProperty> LocalizableProperties(QObject* obj, bool window);

class TRvLanguagesStore;

// The localiser of one window, made as the window's child.
class TRvLanguager : public QObject {
    Q_OBJECT
public:
    explicit TRvLanguager(QWidget* owner);

    TRvLanguagesStore* LanguagesStore() const { return store_; }
    void SetLanguagesStore(TRvLanguagesStore* store) { store_ = store; }

    // The one call a window makes when it is created. Collects the
    // properties (unless PropertiesList was read before), keeps the text's
    // lines and applies every property. No failure gets out: the window
    // keeps whatever was applied.
    void SetLocalizationString(std::string_view text);

    // "component.property" in lower case, one entry per localisable property
    // of the window and of its named children. The first read collects and
    // fixes the list: later texts no longer collect again.
    QStringList PropertiesList();
    // Collects the list again: the window, then its named children in
    // creation order (other localisers and Qt's own parts excepted).
    QStringList CollectProperties();

    // The decoded value under "*" + section + "*" + ident in the last text,
    // or def when the key line is missing or is the last line.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;

private:
    struct Entry {
        QString name;  // lower-case "component.property"
        QPointer<QObject> component;
        std::string property;
        bool window = false;
    };

    std::optional<std::string> Lookup(const QString& key) const;
    void Collect(QObject* component, bool window);
    void Apply(const Entry& entry);
    void ApplyString(const TLocalizedProperty& p, const QString& ident);
    void ApplyList(const TLocalizedProperty& p, const QString& ident);
    void ApplyCollection(const TLocalizedProperty& p, const QString& ident);

    QPointer<QWidget> owner_;
    QPointer<TRvLanguagesStore> store_;
    std::vector<Entry> entries_;
    std::vector<std::string> lines_;
    QHash<QString, int> firstLine_;  // case-folded line -> first index
    bool collected_ = false;
};

// Keeps the language list of the localisation texts and, when the list is
// written, a Pascal-like source file with one block per language that the
// texts are maintained in. Windows never write it while the program runs.
class TRvLanguagesStore : public QObject {
    Q_OBJECT
public:
    explicit TRvLanguagesStore(QObject* parent = nullptr);

    std::string DefaultLang = "eng";
    std::string LanguagesPasUnit = "c:\\FormLocalizations1.pas";

    const std::vector<std::string>& LanguagesDefines() const { return languages_; }
    // Fills the list without touching the file (never left empty).
    void LoadLanguagesDefines(std::vector<std::string> languages);
    // Stores the list and brings the file at LanguagesPasUnit up to date:
    // creates it, or adds a block for each language it lacks, copied from
    // the first block it has. False when the file could not be written.
    bool SetLanguagesDefines(std::vector<std::string> languages);

private:
    std::vector<std::string> languages_{"eng"};
};

}  // namespace tavora
