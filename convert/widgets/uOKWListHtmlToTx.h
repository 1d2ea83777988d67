// The export list: a list with check boxes of what an export consists of -
// the three shared files of a site, one row per page with the sizes of its
// exported files and its version, and the images and files the pages use.
// The export dialog lets the user tick pages in it; publishing resolves rows
// to the files in the export folder and ticks what changed since the last
// publication. Every name comes from the HTML converter, so the list shows
// the names the export writes.
#pragma once

#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/uOKWexpFormats.h"
#include "convert/uOKWtoHtml.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;

// Row data of the shared files.
inline constexpr std::int32_t rowStyleSheet = -1, rowScript = -2, rowFolder = -3, rowSearchPage = -4;

class TOKWListHtmlToTx : public QTreeWidget {
    Q_OBJECT
public:
    explicit TOKWListHtmlToTx(QWidget* parent = nullptr);

    // The list's own sort orders (the file views' share the name but sort
    // by date rather than version).
    enum TFileSortType { fsName, fsSize, fsType, fsVersion };
    TFileSortType FileSortType() const { return sortType_; }
    void SetFileSortType(TFileSortType value);
    bool RightMouseSelect = true;
    // The converter whose folder, prefix and names the list shows. Not
    // owned; whoever destroys the converter first sets nullptr.
    void SetLinkedOKWtoHtml(TOKWtoHtml* converter) { namer_ = converter; }
    TOKWtoHtml* LinkedOKWtoHtml() const { return namer_; }
    std::function<void(TOKWListHtmlToTx&)> OnReload;
    TRvListType ListType = ltHtml;

    // Pages to show at the next Reload (all when empty); emptied by Reload.
    std::vector<std::int32_t> PendingPages;
    // Objects whose data files the site needs (an export fills it).
    std::vector<TOKWoggetto*> UsedFiles;

    void Reload();
    // Full paths of a row's file and of its frame variant ("" when none).
    void ItemFileNames(QTreeWidgetItem* item, std::string& fileName, std::string& frameFileName);
    void SetItemVersion(int index, std::int32_t version);
    // Ticks exactly the rows whose version is above `version`, or above the
    // version `held` gives the row's object (what the server holds of an
    // object that an earlier publication left out); an empty or non-numeric
    // version counts as newer than any.
    void CheckNewerThan(std::int32_t version, const std::map<std::int32_t, std::int32_t>& held = {});
    void RefreshVersions();
    // The row's data: an object id, or one of the row codes above.
    static std::int32_t ItemData(const QTreeWidgetItem* item);
    // Ticked rows' data, in list order.
    std::vector<std::int32_t> CheckedData() const;
    void SetAllChecked(bool checked);

    // The column's width from the rows with the longest texts, not from
    // every row (see FlatColumnWidthHint).
    int sizeHintForColumn(int column) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TOKWoggetto* ItemObject(const QTreeWidgetItem* item) const;
    void Sort();
    void SortRows(QList<QTreeWidgetItem*>& rows) const;
    // A row not yet in the list; `icons` keeps the icons looked up so far.
    static QTreeWidgetItem* MakeRow(const QStringList& columns, std::int32_t data, bool checked,
                                    const QString& iconName, QHash<QString, QIcon>& icons);

    TOKWtoHtml* namer_ = nullptr;
    TFileSortType sortType_ = fsType;
};

}  // namespace tavora
