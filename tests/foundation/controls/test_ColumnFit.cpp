#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "foundation/controls/ColumnFit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// A list that fits its columns as the program's lists do, and can still ask
// the view's own measure of every row.
class FittedList : public QTreeWidget {
public:
    FittedList() {
        setColumnCount(2);
        setRootIsDecorated(false);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    int sizeHintForColumn(int column) const override {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return FlatColumnWidthHint(*this, option, column);
    }
    int EveryRowHint(int column) const { return QTreeWidget::sizeHintForColumn(column); }
};

TEST(FlatColumnWidthHint, FitsTheWidestRowWhereverItIs) {
    FittedList list;
    EXPECT_EQ(list.sizeHintForColumn(0), -1);  // no rows
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < 400; ++i) {
        // Short names and one long one far below the first screen, checked
        // rows with icons as the export list has them; a few narrow names
        // with more letters than the widest.
        QString name = "page " + QString::number(i);
        if (i == 350) name = "A MUCH WIDER PAGE TITLE";
        if (i % 100 == 7) name = QString(30, QChar(u'i'));
        auto* row = new QTreeWidgetItem({name, QString::number(i * 37)});
        row->setCheckState(0, i % 2 ? Qt::Checked : Qt::Unchecked);
        row->setIcon(0, qApp->style()->standardIcon(QStyle::SP_FileIcon));
        rows.append(row);
    }
    list.addTopLevelItems(rows);
    list.resize(300, 120);
    list.show();
    QApplication::processEvents();
    for (int column : {0, 1}) EXPECT_EQ(list.sizeHintForColumn(column), list.EveryRowHint(column)) << column;
    EXPECT_GE(list.header()->sectionSize(0), list.EveryRowHint(0));
}

TEST(FlatColumnWidthHint, LeavesHiddenRowsOut) {
    FittedList list;
    auto* wide = new QTreeWidgetItem({QString(60, 'W'), ""});
    list.addTopLevelItems({new QTreeWidgetItem({"one", ""}), wide});
    wide->setHidden(true);
    const int shown = list.sizeHintForColumn(0);
    wide->setHidden(false);
    EXPECT_LT(shown, list.sizeHintForColumn(0));
}

}  // namespace
}  // namespace tavora
