#include "shell/uReaderHistory.h"

#include <QComboBox>

#include <algorithm>

#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"

namespace tavora {

namespace {

// The address is the entry's own data, the bytes it was made of (an entry
// without frames holds only that); the frames sit beside it.
constexpr int TrailRole = Qt::UserRole + 1;

}  // namespace

std::string HistoryAddress(const QComboBox& combo, int index) {
    if (index < 0 || index >= combo.count()) return {};
    return combo.itemData(index).toByteArray().toStdString();
}

TFrameTrail HistoryTrail(const QComboBox& combo, int index) {
    if (index < 0 || index >= combo.count()) return {};
    return combo.itemData(index, TrailRole).value<TFrameTrail>();
}

bool IsHistoryPlace(const QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail) {
    return index >= 0 && index < combo.count() && HistoryAddress(combo, index) == address &&
           HistoryTrail(combo, index) == trail;
}

void InsertHistoryPlace(QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail) {
    combo.insertItem(index, QString::fromLocal8Bit(address.c_str()), QByteArray::fromStdString(address));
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

void RemoveHistoryPage(QComboBox& combo, const std::string& file, std::int32_t page) {
    const std::string gone = "ondix://" + file + "|" + std::to_string(page);
    int current = combo.currentIndex();
    const auto remove = [&](int i) {
        if (i < current || (i == current && current > 0)) --current;
        combo.removeItem(i);
    };
    for (int i = combo.count() - 1; i >= 0; --i)
        if (HistoryAddress(combo, i) == gone) remove(i);
    for (int i = combo.count() - 1; i > 0; --i)
        if (IsHistoryPlace(combo, i - 1, HistoryAddress(combo, i), HistoryTrail(combo, i))) remove(i);
    combo.setCurrentIndex(combo.count() == 0 ? -1 : std::clamp(current, 0, combo.count() - 1));
}

}  // namespace tavora
