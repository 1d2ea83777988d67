/*
 * Translates a window in place and keeps the unit file that holds one block of strings per
 * language. TRvLanguager lists the named objects below its owner, and LocalizableProperties gives
 * each a set of getters and setters under design names such as caption or hint.
 * SetLocalizationString splits the text into lines, indexes them, and then applies every listed
 * property by looking up a key line and taking the line after it as the value. ReadString answers
 * from the same lines, so it finds nothing before that call. TRvLanguagesStore works apart from
 * this: it adds blocks for languages the file lacks and writes it back.
 */
#include "foundation/controls/uRvLangs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <array>
#include <charconv>

#include "foundation/uMessageText.h"
#include "foundation/controls/ComCtrls95.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

constexpr char Section = '\xA7';  // "§" in the code pages of the texts

// These two lists decide which design names are looked for and in which order properties are
// listed and applied. Windows and actions use the short one, other objects the long one.
constexpr std::array<const char*, 3> WindowNames{"caption", "text", "hint"};
constexpr std::array<const char*, 11> ComponentNames{"caption", "text",    "hint",  "strings", "items",       "lines",
                                                     "filter",  "columns", "title", "tabs",    "imageindexes"};

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as blanks,
// and accented letters would be trimmed away.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Control characters go along with spaces, so a line break that was unescaped at either end of a
// value is removed too.
std::string TrimBytes(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

QString TrimText(const QString& text) {
    int begin = 0;
    int end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

// A decimal integer with an optional sign; nullopt for anything else,
// including a number out of range.
std::optional<int> ParseDecimal(std::string_view text) {
    // from_chars accepts a leading minus but no plus, so the plus is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The end pointer must have reached the end of the text: "12" gives 12, while "12px" stops at
    // the p and gives nullopt.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Localisation text for a widget: Qt breaks lines with LF alone.
QString ForWidget(std::string_view bytes) {
    QString text = LocalText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// ---- The mapping from design names to Qt properties ----

TLocalizedProperty StringProperty(const char* name, const char* target, std::function<QString()> get,
                                  std::function<void(const QString&)> set) {
    TLocalizedProperty p;
    p.name = name;
    p.kind = TLocalizedProperty::String;
    // The target is the Qt property behind the design name. LocalizableProperties compares it to
    // avoid listing one Qt property under two names.
    p.target = target;
    p.getString = std::move(get);
    p.setString = std::move(set);
    return p;
}

TLocalizedProperty ListProperty(const char* name, const char* target, std::function<QStringList()> get,
                                std::function<void(const QStringList&)> set) {
    TLocalizedProperty p;
    p.name = name;
    p.kind = TLocalizedProperty::StringList;
    p.target = target;
    p.getList = std::move(get);
    p.setList = std::move(set);
    return p;
}

// A Qt property of the object, read and written through the meta-object.
TLocalizedProperty QtStringProperty(QObject* obj, const char* name, const char* qtName) {
    // The closures keep the bare pointers, so obj has to outlive the descriptor, and qtName has to
    // be a literal or a name stored in the meta-object.
    return StringProperty(
        name, qtName, [obj, qtName] { return obj->property(qtName).toString(); },
        [obj, qtName](const QString& v) { obj->setProperty(qtName, v); });
}

// AlignmentName and AlignmentOf address these by position, so the order must stay as it is.
const std::vector<QString> AlignmentNames{"taLeftJustify", "taRightJustify", "taCenter"};

// An alignment with neither the right nor the centre flag, including one never set, reads as left.
QString AlignmentName(Qt::Alignment a) {
    if (a & Qt::AlignRight) return AlignmentNames[1];
    if (a & Qt::AlignHCenter) return AlignmentNames[2];
    return AlignmentNames[0];
}

// The result replaces all flags of the header item, so vertical centring has to be given again
// with each horizontal choice.
Qt::Alignment AlignmentOf(const QString& name) {
    if (name == AlignmentNames[1]) return Qt::AlignRight | Qt::AlignVCenter;
    if (name == AlignmentNames[2]) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The columns of a list view: alignment, caption and width of each.
TLocalizedProperty ColumnsOfTree(QTreeWidget* tree) {
    TLocalizedProperty p;
    p.name = "columns";
    p.kind = TLocalizedProperty::Collection;
    p.target = "columns";
    // Count and items are closures rather than stored values, so ApplyCollection sees the columns
    // as they are when the translation is applied.
    p.itemCount = [tree] { return tree->columnCount(); };
    p.lockUpdates = [tree](bool locked) { tree->setUpdatesEnabled(!locked); };
    p.itemProperties = [tree](int i) {
        QTreeWidgetItem* header = tree->headerItem();
        return std::vector<TCollectionItemProperty>{
            {"alignment", TCollectionItemProperty::Enumeration, AlignmentNames,
             [header, i] { return AlignmentName(Qt::Alignment(header->textAlignment(i))); },
             [header, i](const QString& v) { header->setTextAlignment(i, AlignmentOf(v)); }},
            {"caption",
             TCollectionItemProperty::String,
             {},
             [header, i] { return header->text(i); },
             [header, i](const QString& v) { header->setText(i, v); }},
            {"width",
             TCollectionItemProperty::Integer,
             {},
             [tree, i] { return QString::number(tree->columnWidth(i)); },
             [tree, i](const QString& v) { tree->setColumnWidth(i, v.toInt()); }},
        };
    };
    return p;
}

TLocalizedProperty ColumnsOfTable(QTableWidget* table) {
    TLocalizedProperty p;
    p.name = "columns";
    p.kind = TLocalizedProperty::Collection;
    p.target = "columns";
    p.itemCount = [table] { return table->columnCount(); };
    p.lockUpdates = [table](bool locked) { table->setUpdatesEnabled(!locked); };
    p.itemProperties = [table](int i) {
        // A table has no header item for a column until one is set. Creating it here, even for a
        // read, means the accessors below never meet a null pointer; the table takes ownership of
        // it.
        auto header = [table, i] {
            QTableWidgetItem* item = table->horizontalHeaderItem(i);
            if (!item) {
                item = new QTableWidgetItem;
                table->setHorizontalHeaderItem(i, item);
            }
            return item;
        };
        return std::vector<TCollectionItemProperty>{
            {"alignment", TCollectionItemProperty::Enumeration, AlignmentNames,
             [header] { return AlignmentName(Qt::Alignment(header()->textAlignment())); },
             [header](const QString& v) { header()->setTextAlignment(AlignmentOf(v)); }},
            {"caption",
             TCollectionItemProperty::String,
             {},
             [header] { return header()->text(); },
             [header](const QString& v) { header()->setText(v); }},
            {"width",
             TCollectionItemProperty::Integer,
             {},
             [table, i] { return QString::number(table->columnWidth(i)); },
             [table, i](const QString& v) { table->setColumnWidth(i, v.toInt()); }},
        };
    };
    return p;
}

// Fills out with the properties of standard Qt classes. An action ends after caption and hint, a
// window after hint and title, and any other widget gets its hint plus what the first matching
// class in the chain offers. A TPage95Control is kept out of the tab widget branch, so it gets no
// list of tabs here.
void BuiltInProperties(QObject* obj, bool window, std::vector<TLocalizedProperty>& out) {
    if (auto* action = qobject_cast<QAction*>(obj)) {
        out.push_back(StringProperty(
            "caption", "text", [action] { return action->text(); },
            [action](const QString& v) { action->setText(v); }));
        // A menu item's hint goes to the status bar.
        out.push_back(StringProperty(
            "hint", "statusTip", [action] { return action->statusTip(); },
            [action](const QString& v) { action->setStatusTip(v); }));
        return;
    }
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget) return;
    out.push_back(QtStringProperty(widget, "hint", "toolTip"));
    if (window) {
        out.push_back(QtStringProperty(widget, "caption", "windowTitle"));
        return;
    }
    if (qobject_cast<QMenu*>(widget) || qobject_cast<QGroupBox*>(widget)) {
        out.push_back(QtStringProperty(widget, "caption", "title"));
    } else if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)) {
        out.push_back(QtStringProperty(widget, "caption", "text"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        out.push_back(QtStringProperty(edit, "text", "text"));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // On a combo box that is not editable setCurrentText only selects an entry with that text
        // and otherwise changes nothing.
        out.push_back(StringProperty(
            "text", "currentText", [combo] { return combo->currentText(); },
            [combo](const QString& v) { combo->setCurrentText(v); }));
        out.push_back(ListProperty(
            "items", "items",
            [combo] {
                QStringList items;
                for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
                return items;
            },
            [combo](const QStringList& items) {
                // Index and text are read first because clear resets both, and filling an empty
                // box can select its first entry by itself. With entry 2 chosen, a new list of
                // three keeps 2, while a list of two leaves nothing chosen. Signals are not
                // blocked, so slots connected to the index run during the exchange.
                const int current = combo->currentIndex();
                const QString text = combo->currentText();
                combo->clear();
                combo->addItems(items);
                // Translating the list keeps the choice.
                combo->setCurrentIndex(current < items.size() ? current : -1);
                // Text typed into an editable box belongs to no entry and was lost in clear, so it
                // is put back.
                if (combo->isEditable() && current < 0) combo->setEditText(text);
            }));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        out.push_back(ListProperty(
            "items", "items",
            [list] {
                QStringList items;
                for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
                return items;
            },
            [list](const QStringList& items) {
                // The row is read before clear drops it. If the new list is too short for it, no
                // row is selected again.
                const int row = list->currentRow();
                list->clear();
                list->addItems(items);
                if (row < items.size()) list->setCurrentRow(row);
            }));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        out.push_back(ListProperty(
            "lines", "plainText", [plain] { return plain->toPlainText().split(QLatin1Char('\n')); },
            [plain](const QStringList& lines) { plain->setPlainText(lines.join(QLatin1Char('\n'))); }));
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        out.push_back(ListProperty(
            "lines", "plainText", [rich] { return rich->toPlainText().split(QLatin1Char('\n')); },
            [rich](const QStringList& lines) { rich->setPlainText(lines.join(QLatin1Char('\n'))); }));
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        out.push_back(ColumnsOfTree(tree));
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        out.push_back(ColumnsOfTable(table));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget); tabs && !qobject_cast<TPage95Control*>(widget)) {
        // The pages stay; only the labels of those there are change.
        out.push_back(ListProperty(
            "tabs", "tabs",
            [tabs] {
                QStringList texts;
                for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
                return texts;
            },
            [tabs](const QStringList& texts) {
                for (int i = 0; i < tabs->count() && i < texts.size(); ++i) tabs->setTabText(i, texts[i]);
            }));
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        // Unlike a tab widget, a bare bar is made to match the list in length. Four tabs and two
        // texts lose the last two tabs, and removing from the end leaves the indexes of the others
        // alone; surplus texts become new tabs.
        out.push_back(ListProperty(
            "tabs", "tabs",
            [bar] {
                QStringList texts;
                for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
                return texts;
            },
            [bar](const QStringList& texts) {
                while (bar->count() > texts.size()) bar->removeTab(bar->count() - 1);
                for (int i = 0; i < texts.size(); ++i) {
                    if (i < bar->count())
                        bar->setTabText(i, texts[i]);
                    else
                        bar->addTab(texts[i]);
                }
            }));
    }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string UnescapeLocalization(std::string_view text) {
    // Works on the undecoded bytes: a doubled quote becomes one, "§!" a line break and "§§" a
    // single sign. So "It''s§!on" becomes "It's", CR LF, "on". A lone quote passes unchanged,
    // while a lone "§" is dropped, also at the very end.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else if (c == Section) {
            if (i + 1 >= text.size()) break;
            const char next = text[i + 1];
            if (next == '!') {
                out += "\r\n";
                ++i;
            } else if (next == Section) {
                out += Section;
                ++i;
            }
            // Any other character after "§" is read as usual.
        } else {
            out += c;
        }
    }
    return out;
}

// CR LF, a single CR and a single LF each end one line. Empty lines in between are kept, since a
// value is found by its position after the key: "a", CR LF, CR LF, "b" gives three lines. A line
// end at the close of the text adds no empty line.
std::vector<std::string> SplitLocalizationLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
        lines.emplace_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

// Gathers the built-in properties first, then matching Q_PROPERTYs, and returns them sorted by
// design name. A null object gives an empty list.
std::vector<TLocalizedProperty> LocalizableProperties(QObject* obj, bool window) {
    std::vector<TLocalizedProperty> found;
    if (!obj) return found;
    BuiltInProperties(obj, window, found);

    // Q_PROPERTYs named like a design property, for the program's own
    // controls (a page's caption, a tab strip's image indexes ...).
    const bool narrow = window || qobject_cast<QAction*>(obj);
    const QMetaObject* meta = obj->metaObject();
    // A name is taken if either the design name or the Qt property is already listed. A label
    // shows this: its caption already targets "text", so the later design name "text" is not
    // listed for the same property.
    auto taken = [&found](const std::string& name, const std::string& target) {
        for (const TLocalizedProperty& p : found)
            if (p.name == name || p.target == target) return true;
        return false;
    };
    auto consider = [&](const char* name) {
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty mp = meta->property(i);
            // Names are compared without case, so the design name "imageindexes" finds a property
            // spelled imageIndexes. The first match settles the search, even when it is read-only,
            // already listed or of a type other than string or string list.
            if (FromUtf8(mp.name()).compare(FromUtf8(name), Qt::CaseInsensitive) != 0) continue;
            if (!mp.isWritable() || taken(name, mp.name())) return;
            // This points into the meta-object's own data, not into a temporary, so the closures
            // may keep it.
            const char* qtName = mp.name();
            if (mp.metaType().id() == QMetaType::QString) {
                found.push_back(QtStringProperty(obj, name, qtName));
            } else if (mp.metaType().id() == QMetaType::QStringList) {
                found.push_back(ListProperty(
                    name, qtName, [obj, qtName] { return obj->property(qtName).toStringList(); },
                    [obj, qtName](const QStringList& v) { obj->setProperty(qtName, v); }));
            }
            return;
        }
    };
    if (narrow)
        for (const char* name : WindowNames) consider(name);
    else
        for (const char* name : ComponentNames) consider(name);

    // In the order of the design names.
    std::vector<TLocalizedProperty> ordered;
    // The order counts beyond display, because properties are applied in it: a combo box gets its
    // text before its items. Moving out of found is fine here, as the names in each list are
    // distinct and no element is asked for twice.
    auto take = [&](const char* name) {
        for (TLocalizedProperty& p : found)
            if (p.name == name) ordered.push_back(std::move(p));
    };
    if (narrow)
        for (const char* name : WindowNames) take(name);
    else
        for (const char* name : ComponentNames) take(name);
    return ordered;
}

// ---------------------------------------------------------------------------
// TRvLanguager

TRvLanguager::TRvLanguager(QWidget* owner) : QObject(owner), owner_(owner) {}

// Only the first call walks the window; later ones return the names of the stored entries. The
// flag is set here and not in CollectProperties, so SetLocalizationString lists the window anew on
// each call until this method has run, and from then on works from the stored listing.
QStringList TRvLanguager::PropertiesList() {
    if (!collected_) {
        collected_ = true;
        return CollectProperties();
    }
    QStringList names;
    for (const Entry& e : entries_) names << e.name;
    return names;
}

// Rebuilds the entries from nothing: the owner first, as the window, then its descendants at every
// depth, since findChildren searches recursively by default.
QStringList TRvLanguager::CollectProperties() {
    entries_.clear();
    if (owner_) {
        Collect(owner_, true);
        for (QObject* child : owner_->findChildren<QObject*>()) {
            if (qobject_cast<TRvLanguager*>(child)) continue;
            Collect(child, false);
        }
    }
    QStringList names;
    for (const Entry& e : entries_) names << e.name;
    return names;
}

void TRvLanguager::Collect(QObject* component, bool window) {
    // The listing shows the object name in lower case, for instance "bok.caption". Lookups do not
    // use that form; Apply builds its key from objectName again.
    const QString name = component->objectName();
    // Unnamed objects and Qt's own parts are no components of the design.
    if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) return;
    // Entries added before an exception stay in the list.
    try {
        for (const TLocalizedProperty& p : LocalizableProperties(component, window))
            entries_.push_back(Entry{name.toLower() + QLatin1Char('.') + FromUtf8(p.name), component, p.name, window});
    } catch (...) {
        // A failure ends the listing for this component.
    }
}

// Needs no earlier call, as the window is listed here if PropertiesList has not done so.
// Exceptions end here and do not reach the caller.
void TRvLanguager::SetLocalizationString(std::string_view text) {
    try {
        if (!collected_) CollectProperties();
        lines_ = SplitLocalizationLines(text);
        // The index stores positions in lines_, so both have to be replaced together.
        firstLine_.clear();
        firstLine_.reserve(int(lines_.size()));
        for (int i = 0; i < int(lines_.size()); ++i) {
            // Every line goes into the index, values as well as keys, because nothing marks a line
            // as a key. Case is folded here and in Lookup alike, and of equal lines the first one
            // counts.
            const QString key = LocalText(lines_[i]).toCaseFolded();
            if (!firstLine_.contains(key)) firstLine_.insert(key, i);
        }
        for (const Entry& entry : entries_) {
            try {
                Apply(entry);
            } catch (...) {
                // The property stays as it was; the next one is applied.
            }
        }
    } catch (...) {
        // The window opens with what was applied so far.
    }
}

// Gives nullopt if the key is not found or is the very last line, with no value after it.
std::optional<std::string> TRvLanguager::Lookup(const QString& key) const {
    const auto it = firstLine_.constFind(key.toCaseFolded());
    if (it == firstLine_.constEnd()) return std::nullopt;
    const size_t valueLine = size_t(it.value()) + 1;
    if (valueLine >= lines_.size()) return std::nullopt;
    const std::string& line = lines_[valueLine];
    // The first character of a value line is a lead-in and is cut off: "=Close" gives "Close". An
    // empty line gives an empty string, not nullopt, and so counts as a translation; it is handled
    // apart because substr(1) on an empty view throws.
    return UnescapeLocalization(line.empty() ? std::string_view() : std::string_view(line).substr(1));
}

// Section "Msg" and ident "Saved" make the key "*Msg*Saved". The value comes back untrimmed and in
// the bytes of the text; a missing key or an exception gives def.
std::string TRvLanguager::ReadString(std::string_view section, std::string_view ident, std::string_view def) const {
    try {
        std::string key = "*";
        key.append(section);
        key += '*';
        key.append(ident);
        if (std::optional<std::string> value = Lookup(LocalText(key))) return *value;
    } catch (...) {
    }
    return std::string(def);
}

void TRvLanguager::Apply(const Entry& entry) {
    QObject* component = entry.component;
    if (!component) return;
    // The descriptors are built again here, because an entry keeps only the object, the design
    // name and whether it is the window.
    for (const TLocalizedProperty& p : LocalizableProperties(component, entry.window)) {
        if (p.name != entry.property) continue;
        const QString ident = component->objectName() + QLatin1Char('_') + FromUtf8(p.name);
        switch (p.kind) {
            case TLocalizedProperty::String: ApplyString(p, ident); break;
            case TLocalizedProperty::StringList: ApplyList(p, ident); break;
            case TLocalizedProperty::Collection: ApplyCollection(p, ident); break;
        }
        return;
    }
}

void TRvLanguager::ApplyString(const TLocalizedProperty& p, const QString& ident) {
    const std::optional<std::string> value = Lookup(QStringLiteral("*_*") + ident);
    // For the caption of an object named BOk the key is "*_*BOk_caption". Without a translation
    // the property gets its own text back, trimmed, so the setter runs in either case.
    p.setString(value ? ForWidget(TrimBytes(*value)) : TrimText(p.getString()));
}

// The items of an object named Units are read from "*_.Units_items*count" and then
// "*_.Units_items*item0", "*item1" and so on.
void TRvLanguager::ApplyList(const TLocalizedProperty& p, const QString& ident) {
    const QString base = QStringLiteral("*_.") + ident;
    const std::optional<std::string> countText = Lookup(base + QStringLiteral("*count"));
    const int count = ParseDecimal(TrimBytes(countText ? *countText : "0")).value_or(0);
    // A count that is missing, not a number or not positive leaves the present list untouched.
    if (count <= 0) return;
    QStringList items;
    for (int n = 0; n < count; ++n) {
        const std::optional<std::string> item = Lookup(base + QStringLiteral("*item") + QString::number(n));
        // A missing item becomes an empty string, so those after it keep their positions. Items
        // are not trimmed, unlike single strings.
        items << (item ? ForWidget(*item) : QString());
    }
    p.setList(items);
}

// The number of items comes from the control, not from the text, so columns are translated but
// never added or removed. The caption of the first column of an object named Files has the key
// "*_.Files_columns*item0_caption".
void TRvLanguager::ApplyCollection(const TLocalizedProperty& p, const QString& ident) {
    const QString base = QStringLiteral("*_.") + ident;
    p.lockUpdates(true);
    // Exceptions must not leave this function before the unlocking at its end, or the control
    // would stay without updates. The inner handler skips one property, this one ends the whole
    // collection.
    try {
        const int count = p.itemCount();
        for (int n = 0; n < count; ++n) {
            for (const TCollectionItemProperty& item : p.itemProperties(n)) {
                try {
                    const QString key =
                        base + QStringLiteral("*item") + QString::number(n) + QLatin1Char('_') + FromUtf8(item.name);
                    const std::optional<std::string> value = Lookup(key);
                    // Without a translation the current value is trimmed and goes through the same
                    // conversion, so a column width is simply set to itself.
                    const QString text = value ? ForWidget(TrimBytes(*value)) : TrimText(item.get());
                    switch (item.kind) {
                        case TCollectionItemProperty::String: item.set(text); break;
                        case TCollectionItemProperty::Integer:
                            // The number is written anew, so "+120" arrives as "120"; text that is
                            // no number becomes 0.
                            item.set(QString::number(ParseDecimal(ToUtf8(text)).value_or(0)));
                            break;
                        case TCollectionItemProperty::Enumeration:
                            // Case is ignored in the text, but the setter gets the listed
                            // spelling, which AlignmentOf compares exactly. An unknown name
                            // changes nothing.
                            for (const QString& name : item.enumNames)
                                if (name.compare(text, Qt::CaseInsensitive) == 0) {
                                    item.set(name);
                                    break;
                                }
                            break;
                        case TCollectionItemProperty::Character:
                            if (!text.isEmpty()) item.set(text.left(1));
                            break;
                    }
                } catch (...) {
                }
            }
        }
    } catch (...) {
    }
    p.lockUpdates(false);
}

// ---------------------------------------------------------------------------
// TRvLanguagesStore

namespace {

const std::string Comments =
    "\r\n//STRING mantained by RvLanguagesStore.\r\n//Please modify only strings marked by {##>} {<##}.";
// SetLanguagesDefines searches for this text byte by byte to find where a block ends, so changing
// it would leave the blocks of existing files without a recognised end.
const std::string EndBlock = "\r\n{$endif}//RvLanguagesStore";

// Accepts both kinds of slash and cuts only the last extension: "lang/Texts.pas" gives "Texts",
// and "a.b.pas" gives "a.b".
std::string UnitName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Writes an empty block for each language between the const and implementation lines, the two
// marks SetLanguagesDefines requires of a file it extends.
std::string FreshUnit(const std::string& path, const std::vector<std::string>& languages) {
    std::string text = "unit " + UnitName(path) + ";" + "\r\ninterface" + "\r\n" + "\r\nconst" + "\r\n";
    for (const std::string& lang : languages)
        text += Comments + "\r\n{$ifdef " + lang + "}" + "\r\n" + EndBlock + "\r\n" + "\r\n";
    text += "\r\nimplementation";
    text += "\r\nend.";
    return text;
}

}  // namespace

TRvLanguagesStore::TRvLanguagesStore(QObject* parent) : QObject(parent) {}

void TRvLanguagesStore::LoadLanguagesDefines(std::vector<std::string> languages) {
    // An empty list falls back to the default language, so there is at least one block to write.
    if (languages.empty()) languages.push_back(DefaultLang);
    languages_ = std::move(languages);
}

// Adds a block for each language that has none. Blocks already there are left as they are, also
// those of languages no longer in the list. The file is written even if nothing was missing, and
// the result tells whether that succeeded.
bool TRvLanguagesStore::SetLanguagesDefines(std::vector<std::string> languages) {
    LoadLanguagesDefines(std::move(languages));
    const QString path = FromFileName(LanguagesPasUnit);

    std::string text;
    QFile existing(path);
    // Opened without text mode, so CR LF pairs stay intact; the marks searched for below contain
    // them.
    if (existing.exists() && existing.open(QIODevice::ReadOnly)) {
        text = StdBytes(existing.readAll());
        existing.close();
    }
    // A text without both marks is replaced by a fresh unit, because new blocks need the
    // implementation line as their place of insertion.
    if (text.empty() || text.find("\r\nconst") == std::string::npos ||
        text.find("\r\nimplementation") == std::string::npos)
        text = FreshUnit(LanguagesPasUnit, languages_);

    std::vector<std::string> missing;
    std::optional<std::string> blockTemplate;
    for (const std::string& lang : languages_) {
        // The closing brace is part of the search text, so a language EN is not found in the block
        // of ENG.
        const std::string head = "\r\n{$ifdef " + lang + "}";
        const size_t at = text.find(head);
        if (at == std::string::npos) {
            missing.push_back(lang);
            continue;
        }
        // The first listed language that has a block lends its strings to the new ones, which then
        // start with the same entries.
        if (!blockTemplate) {
            // The 2 skips the CR LF after the opening line, which is written again in front of the
            // copy. In a fresh block the end mark follows at once, so the copy is empty. The limit
            // keeps substr within the text when the opening line stands at its end.
            const size_t start = std::min(at + head.size() + 2, text.size());
            const size_t end = text.find(EndBlock, start);
            blockTemplate = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
    }
    if (!missing.empty()) {
        std::string blocks;
        for (const std::string& lang : missing)
            blocks += Comments + "\r\n{$ifdef " + lang + "}" + "\r\n" + blockTemplate.value_or("") + EndBlock + "\r\n" +
                      "\r\n";
        // All blocks go in together, in the order of the list, ahead of the first implementation
        // line. The check above, or FreshUnit, has made sure that line is there; without it insert
        // would throw.
        text.insert(text.find("\r\nimplementation"), blocks);
    }

    // Written over as every file the user names: a file someone shares keeps
    // its mode, owner and group.
    return WriteFileAtomically(LanguagesPasUnit, text, UserFileMode) == TAtomicWrite::Written;
}

}  // namespace tavora
