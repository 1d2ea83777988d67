// Fitting the columns of a flat list to their contents cheaply. A list whose
// header sizes its columns to their contents asks the view for each
// column's width on every layout; the view's own answer measures the text of
// every row, which for hundreds of rows costs tens of milliseconds each time
// (opening a window, filling it, ticking rows). The width a row needs grows
// with the number of characters it shows, so measuring the rows with the
// longest texts gives the column's width at a fraction of the cost.
#pragma once

class QStyleOptionViewItem;
class QTreeWidget;

namespace tavora {

// The width the rows of `column` of a list of top-level rows need: the
// widest of the rows whose text in that column is longest, as the list's
// delegate measures them with `option` (the view's item option); -1 for a
// list without rows. For a view's sizeHintForColumn.
int FlatColumnWidthHint(const QTreeWidget& list, const QStyleOptionViewItem& option, int column);

}  // namespace tavora
