#include "shell/uReaderHistory.h"

#include <QComboBox>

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

}  // namespace tavora
