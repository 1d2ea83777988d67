#include "shell/uReaderHistory.h"

#include <QComboBox>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// A history address as the list shows it: a file name in the system's
// encoding, then the page.
QString AddressText(const std::string& address) { return FromFileName(address); }

// The address is the entry's own data, the bytes it was made of (an entry
// without frames holds only that); the frames sit beside it.
constexpr int TrailRole = Qt::UserRole + 1;

}  // namespace

std::string HistoryAddress(const QComboBox& combo, int index) {
    if (index < 0 || index >= combo.count()) return {};
    return StdBytes(combo.itemData(index).toByteArray());
}

TFrameTrail HistoryTrail(const QComboBox& combo, int index) {
    if (index < 0 || index >= combo.count()) return {};
    return combo.itemData(index, TrailRole).value<TFrameTrail>();
}

bool IsHistoryPlace(const QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail) {
    return index >= 0 && index < combo.count() && HistoryAddress(combo, index) == address &&
           HistoryTrail(combo, index) == trail;
}

int NearestHistoryPlace(const QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail) {
    for (int distance = 0; distance < combo.count(); ++distance)
        for (int at : {index - distance, index + distance})
            if (IsHistoryPlace(combo, at, address, trail)) return at;
    return -1;
}

void InsertHistoryPlace(QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail) {
    combo.insertItem(index, AddressText(address), QtBytes(address));
    if (!trail.empty()) combo.setItemData(index, QVariant::fromValue(trail), TrailRole);
}

std::int32_t PageAfterDeletion(TOKWset& set) {
    const auto exists = [&set](std::int32_t page) {
        const TOKWoggetto* object = page >= 0 ? set.GetObjectAt(testoHtml, page) : nullptr;
        return object && !object->IsFree();
    };
    if (const std::int32_t cover = set.Header().I32(hdr::CoverPage); exists(cover)) return cover;
    for (std::int32_t i = 0, n = set.Count(testoHtml); i < n; ++i)
        if (exists(i)) return i;
    return -1;
}

namespace {

// The file an entry names ("" for an entry of a document without a name),
// and its page; false for an address of another form.
bool SplitEntry(const std::string& entry, std::string& file, std::int32_t& page) {
    static constexpr std::string_view scheme = "ondix://";
    const std::size_t bar = entry.rfind('|');
    if (entry.compare(0, scheme.size(), scheme) != 0 || bar == std::string::npos || bar < scheme.size()) return false;
    file = entry.substr(scheme.size(), bar - scheme.size());
    page = static_cast<std::int32_t>(std::atoi(entry.c_str() + bar + 1));
    return true;
}

// Removes the entries `gone` picks, then one of two equal entries side by
// side; the current entry stays, or the one before it takes its place.
template <class Gone>
void RemoveEntries(QComboBox& combo, Gone gone) {
    int current = combo.currentIndex();
    const auto remove = [&](int i) {
        if (i < current || (i == current && current > 0)) --current;
        combo.removeItem(i);
    };
    for (int i = combo.count() - 1; i >= 0; --i)
        if (gone(i)) remove(i);
    for (int i = combo.count() - 1; i > 0; --i)
        if (IsHistoryPlace(combo, i - 1, HistoryAddress(combo, i), HistoryTrail(combo, i))) remove(i);
    combo.setCurrentIndex(combo.count() == 0 ? -1 : std::clamp(current, 0, combo.count() - 1));
}

}  // namespace

void RemoveHistoryPage(QComboBox& combo, const std::string& file, std::int32_t page) {
    RemoveEntries(combo, [&](int i) {
        std::string named;
        std::int32_t at = -1;
        return SplitEntry(HistoryAddress(combo, i), named, at) && at == page && named == file;
    });
}

void RemoveHistoryFile(QComboBox& combo, const std::string& file) {
    RemoveEntries(combo, [&](int i) {
        std::string named;
        std::int32_t at = -1;
        return SplitEntry(HistoryAddress(combo, i), named, at) && named == file;
    });
}

void RenameHistoryFile(QComboBox& combo, const std::string& from, const std::string& to) {
    if (from == to) return;
    const bool blocked = combo.blockSignals(true);
    for (int i = 0; i < combo.count(); ++i) {
        std::string named;
        std::int32_t page = -1;
        if (!SplitEntry(HistoryAddress(combo, i), named, page) || named != from) continue;
        const std::string address = "ondix://" + to + "|" + std::to_string(page);
        combo.setItemText(i, AddressText(address));
        combo.setItemData(i, QtBytes(address));
    }
    RemoveEntries(combo, [](int) { return false; });
    combo.blockSignals(blocked);
}

}  // namespace tavora
