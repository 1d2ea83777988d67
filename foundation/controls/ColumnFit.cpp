#include "foundation/controls/ColumnFit.h"

#include <QAbstractItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavora {

namespace {

// How many of the longest texts are measured: enough that a text of narrow
// letters does not hide a slightly shorter one of wide letters.
constexpr std::size_t Candidates = 8;

}  // namespace

int FlatColumnWidthHint(const QTreeWidget& list, const QStyleOptionViewItem& option, int column) {
    const int rows = list.topLevelItemCount();
    // (length, row), kept as a heap whose front is the shortest kept.
    std::vector<std::pair<qsizetype, int>> longest;
    longest.reserve(Candidates + 1);
    const auto longer = [](const std::pair<qsizetype, int>& a, const std::pair<qsizetype, int>& b) {
        return a.first > b.first;
    };
    for (int row = 0; row < rows; ++row) {
        const QTreeWidgetItem* item = list.topLevelItem(row);
        if (item->isHidden()) continue;
        const qsizetype length = item->text(column).size();
        if (longest.size() == Candidates && length <= longest.front().first) continue;
        longest.emplace_back(length, row);
        std::push_heap(longest.begin(), longest.end(), longer);
        if (longest.size() > Candidates) {
            std::pop_heap(longest.begin(), longest.end(), longer);
            longest.pop_back();
        }
    }
    if (longest.empty()) return -1;
    const QAbstractItemModel* model = list.model();
    int width = 0;
    for (const auto& [length, row] : longest) {
        const QModelIndex index = model->index(row, column);
        if (const QAbstractItemDelegate* delegate = list.itemDelegateForIndex(index))
            width = std::max(width, delegate->sizeHint(option, index).width());
    }
    return width;
}

}  // namespace tavora
