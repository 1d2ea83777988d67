#include "document/uOKWlistItems.h"

#include "document/uDocText.h"

#include <QChar>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "foundation/CodePage.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"

namespace tavora {

const char* const ListColumnTitles[ListColumnCount] = {"Title", "Size", "File name", "# page", ""};

namespace {

constexpr std::uint8_t ListedDbRole = 11;

std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.find_last_of(".\\/:");
    if (dot == std::string::npos || name[dot] != '.') return {};
    return name.substr(dot);
}

// Icon of an internet link by its address: "F..." (ftp) the generic icon,
// "H..." and any ".htm..." address a web page, "M..." (mailto) a message.
int InternetLinkIcon(const std::string& caption) {
    int icon = DefaultIconIndex;
    const char first = caption.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    if (first == 'F')
        icon = DefaultIconIndex;
    else if (first == 'H')
        icon = FileIconIndex("i.htm");
    else if (first == 'M')
        icon = FileIconIndex("i.msg");
    if (LowerAZ(ExtensionOf(caption)).substr(0, 4) == ".htm") icon = FileIconIndex("i.htm");
    return icon;
}

int IconOf(const TOKWoggetto& object, TOggettiHel listed, const std::string& caption, bool withDbloc) {
    switch (listed) {
        case testoHtml: return FileIconIndex("i.txt");
        case internetLink: return InternetLinkIcon(caption);
        case genLink:
        case immagine: return FileIconIndex(object.GetFileName());
        case keyword: return -1;
        case custom: return FileIconIndex("i.ini");
        case dbloc: return withDbloc ? FileIconIndex("i.dsn") : DefaultIconIndex;
        default: return DefaultIconIndex;
    }
}

void FillSubItems(TListEntry& entry, const TOKWoggetto& object) {
    entry.id = object.GetId();
    entry.subItems.push_back(std::to_string(object.GetDataSize()));
    entry.subItems.push_back(object.GetFileName());
    if (object.Kind() == testoHtml) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(object.Index()) & 0xFFFFFFu);
        entry.subItems.push_back(std::to_string(object.Index()));
        entry.subItems.push_back(hex);
    }
}

// "0" + text read as a number, as the size and page columns compare.
std::int64_t ColumnNumber(const std::string& text) {
    std::int64_t value = 0;
    const std::string digits = "0" + text;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

int Sign(std::int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

TListEntry ReloadEntry(const TOKWoggetto& object, TOggettiHel listed) {
    TListEntry entry;
    entry.caption = object.GetName();
    entry.icon = IconOf(object, listed, entry.caption, true);
    FillSubItems(entry, object);
    return entry;
}

TListEntry AddedEntry(const TOKWoggetto& object, TOggettiHel listed) {
    TListEntry entry;
    if (object.IsHypertextLink()) {
        const std::string description = object.GetDescription();
        entry.caption = description.substr(0, description.find('|'));
        entry.icon = FileIconIndex("i.okw");
    } else {
        entry.caption = object.GetName();
        entry.icon = IconOf(object, listed, entry.caption, false);
    }
    FillSubItems(entry, object);
    return entry;
}

std::vector<TListEntry> ListEntries(TOKWset& set, TOggettiHel kind, const TListFilter& filter) {
    std::vector<TListEntry> entries;
    const std::int32_t count = set.Count(kind);
    for (std::int32_t i = 0; i < count; ++i) {
        TOKWoggetto* object = set.GetObjectAt(kind, i);
        if (!object || object->IsFree()) continue;
        bool accept = !object->IsHypertextLink();
        if (kind == dbloc) accept = object->Rec().Get<rec::db::Role>() == ListedDbRole;
        if (filter) filter(*object, accept);
        if (accept) entries.push_back(ReloadEntry(*object, kind));
    }
    return entries;
}

int CompareListEntries(const TListEntry& a, const TListEntry& b, int column, int codePage) {
    if (column == 0) return Sign(LowerBytes(a.caption, codePage).compare(LowerBytes(b.caption, codePage)));
    const std::size_t sub = static_cast<std::size_t>(column - 1);
    if (column < 1 || column > 3 || sub >= a.subItems.size() || sub >= b.subItems.size()) return 0;
    if (column == 2) return Sign(LowerBytes(a.subItems[sub], codePage).compare(LowerBytes(b.subItems[sub], codePage)));
    return Sign(ColumnNumber(a.subItems[sub]) - ColumnNumber(b.subItems[sub]));
}

void SortListEntries(std::vector<TListEntry>& entries, int column, int codePage) {
    std::stable_sort(entries.begin(), entries.end(), [column, codePage](const TListEntry& a, const TListEntry& b) {
        return CompareListEntries(a, b, column, codePage) < 0;
    });
}

std::string RenameListObject(TOKWoggetto& object, const std::string& text) {
    std::string name = text;
    TOKWset* set = object.Hypertext();
    if (!SameNameAZ(text, object.GetName()) && set && (object.Kind() == keyword || object.Kind() == stileParagrafo))
        name = set->UniqueName(text, object.Kind());
    object.SetName(name);
    if (set) set->Modified = true;
    return object.GetName();
}

std::string LowerBytes(std::string_view text, int codePage) {
    std::string lower(text);
    for (char& c : lower) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            if (byte >= 'A' && byte <= 'Z') c = static_cast<char>(byte + 32);
            continue;
        }
        const char16_t unicode = ByteToUnicode(byte, codePage);
        const char16_t folded = QChar(unicode).toLower().unicode();
        unsigned char back = 0;
        if (folded != unicode && UnicodeToByte(folded, codePage, back)) c = static_cast<char>(back);
    }
    return lower;
}

int DocumentCodePage(TOKWset& set) { return CodePageForCharset(set, set.GetFontCharSet()); }

int HypertextCodePage(TOKWset* set) { return set ? DocumentCodePage(*set) : OpenDocumentCodePage(); }

}  // namespace tavora
