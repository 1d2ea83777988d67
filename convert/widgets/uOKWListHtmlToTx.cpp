/*
 * Lists the parts of a hypertext to export, one tickable row each: fixed files such as the style
 * sheet, the pages, and the images and files in use. Reload makes the rows from the hypertext and
 * from the namer, which supplies folder and file names; PendingPages and UsedFiles narrow the
 * choice and must be set before it runs. Each row keeps an identifier in the title column's user
 * data, an object id or a row constant, from which ItemObject and ItemFileNames work. SortRows
 * orders the rows for both Reload and Sort, and CheckedData returns what is ticked.
 */
#include "convert/widgets/uOKWListHtmlToTx.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <algorithm>
#include <string>
#include <unordered_set>

#include "convert/uOKWexpFormats.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/controls/ColumnFit.h"

namespace tavora {

namespace {

// Every column is named, also those only the list fills by position.
[[maybe_unused]] constexpr int colTitle = 0, colSize = 1, colType = 2, colFile = 3, colFrameSize = 4, colFrameFile = 5,
                               colVersion = 6;

// The files of one folder: its names read at once, each size asked of the
// folder opened once. A name the folder does not hold is answered without
// asking the system; each question cost more than the rest of a row.
class TFolderFiles {
public:
    explicit TFolderFiles(const std::string& folder)
        : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A folder that does not open, for instance because it does not exist yet, makes every
        // name count as absent.
        if (fd_ < 0) return;
        // The listing gets its own duplicate of the descriptor because closedir closes the one it
        // was given, while fd_ must stay open for the later size questions.
        const int listing = ::dup(fd_);
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir) {
            if (listing >= 0) ::close(listing);
            // From now on an empty names_ must not be read as an empty folder: each non-empty name
            // is asked of the system.
            read_ = false;
            return;
        }
        while (const dirent* entry = ::readdir(dir)) names_.insert(entry->d_name);
        ::closedir(dir);
    }
    ~TFolderFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFolderFiles(const TFolderFiles&) = delete;
    TFolderFiles& operator=(const TFolderFiles&) = delete;
    // The size of a regular file (links followed), as text; "" for none.
    QString SizeText(const std::string& name) const {
        struct stat st {};
        if (!Stat(name, st) || !S_ISREG(st.st_mode)) return QString();
        return QString::number(static_cast<qulonglong>(st.st_size));
    }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return Stat(name, st);
    }

private:
    bool Stat(const std::string& name, struct stat& st) const {
        if (fd_ < 0 || name.empty()) return false;
        // A name below a sub-folder is not in the list of the folder's own.
        if (read_ && name.find('/') == std::string::npos && !names_.count(name)) return false;
        return ::fstatat(fd_, name.c_str(), &st, 0) == 0;
    }
    int fd_;
    bool read_ = true;
    std::unordered_set<std::string> names_;
};

std::int64_t Number(const QString& text, std::int64_t fallback) {
    bool ok = false;
    const std::int64_t n = text.toLongLong(&ok);
    return ok ? n : fallback;
}

}  // namespace

TOKWListHtmlToTx::TOKWListHtmlToTx(QWidget* parent) : QTreeWidget(parent) {
    setHeaderLabels({"Title", "Size", "Type", "File", "Size", "File for frame", "Version"});
    setRootIsDecorated(false);
    // SortRows decides the order; the widget's own sorting would compare the cell texts and
    // override it.
    setSortingEnabled(false);
    // One line of text a row: the row height is measured once, not for each
    // row on every layout, which would size the columns to their contents again
    // for every row (hundreds of pages or server files).
    setUniformRowHeights(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        switch (column) {
            case colTitle: SetFileSortType(fsName); break;
            case colSize: SetFileSortType(fsSize); break;
            case colType: SetFileSortType(fsType); break;
            case colVersion: SetFileSortType(fsVersion); break;
            default: break;
        }
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Editing a title renames its object.
        if (column != colTitle || signalsBlocked()) return;
        if (TOKWoggetto* object = ItemObject(item)) {
            object->SetName(DocumentBytes(namer_ ? namer_->LinkedOKWset() : nullptr, item->text(colTitle)));
        }
    });
}

std::int32_t TOKWListHtmlToTx::ItemData(const QTreeWidgetItem* item) {
    return item ? item->data(colTitle, Qt::UserRole).toInt() : 0;
}

TOKWoggetto* TOKWListHtmlToTx::ItemObject(const QTreeWidgetItem* item) const {
    if (!item || !namer_ || !namer_->LinkedOKWset()) return nullptr;
    const std::int32_t id = ItemData(item);
    // Negative data never names an object, so such a row is answered with null before the
    // hypertext is asked.
    if (id < 0) return nullptr;
    TOKWoggetto* object = namer_->LinkedOKWset()->GetObject(id);
    // An id can outlast its object; one that has been freed is treated as gone, so callers need
    // only test for null.
    return object && !object->IsFree() ? object : nullptr;
}

void TOKWListHtmlToTx::SetFileSortType(TOKWListHtmlToTx::TFileSortType value) {
    if (value == sortType_) return;
    sortType_ = value;
    Sort();
}

QTreeWidgetItem* TOKWListHtmlToTx::MakeRow(const QStringList& columns, std::int32_t data, bool checked,
                                           const QString& iconName, QHash<QString, QIcon>& icons) {
    // The item is made without a tree, so filling it sends no change signals; it belongs to the
    // caller until addTopLevelItems hands it over.
    auto* item = new QTreeWidgetItem(columns);
    item->setData(colTitle, Qt::UserRole, data);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(colTitle, checked ? Qt::Checked : Qt::Unchecked);
    // Every page shows the same icon: it is looked up once a name.
    auto icon = icons.find(iconName);
    if (icon == icons.end()) {
        static QFileIconProvider provider;
        icon = icons.insert(iconName, provider.icon(QFileInfo(iconName)));
    }
    item->setIcon(colTitle, *icon);
    return item;
}

void TOKWListHtmlToTx::Reload() {
    const QSignalBlocker block(this);
    clear();
    TOKWset* set = namer_ ? namer_->LinkedOKWset() : nullptr;
    if (!set) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    const std::string folder = namer_->ExportPath();
    const TFolderFiles files(folder);
    const bool html = ListType == ltHtml;
    // The rows are made apart and enter the list at once, in order: one at a
    // time, each was a change of the list's model.
    QList<QTreeWidgetItem*> rows;
    QHash<QString, QIcon> icons;
    const auto add = [&](const QStringList& columns, std::int32_t data, bool checked, const QString& iconName) {
        rows.append(MakeRow(columns, data, checked, iconName, icons));
        return rows.back();
    };
    // One table for every name of the list, so they agree with the export's.
    TNameTableScope names(*namer_);
    // The fixed files start ticked, unlike pages and objects, and appear only in an HTML list; a
    // size stays empty while the file is not yet in the folder.
    if (html) {
        const std::string css = namer_->StyleSheetName(), js = namer_->ScriptFileName();
        add({"Text styles", files.SizeText(css), "CSS", FromFileName(css), "", "", ""}, rowStyleSheet, true, "i.ini");
        add({"Search", files.SizeText(SearchPageName), "JS", SearchPageName, "", "", ""}, rowSearchPage, true, "i.ini");
        add({"Shopping cart / Scripts", files.SizeText(js), "JS", FromFileName(js), "", "", ""}, rowScript, true,
            "i.ini");
    }
    // Pages are listed as the page tree orders them, the home page first.
    if (PendingPages.empty())
        PendingPages = PagesInTreeOrder(*set);
    else
        SortPagesInTreeOrder(*set, PendingPages);
    // Counts only the rows made, so a freed page leaves no gap: for indexes 2, 5, 7 with 5 freed,
    // 2 gets position 0 and 7 gets 1.
    int position = 0;
    for (const std::int32_t index : PendingPages) {
        TOKWoggetto* page = set->GetObjectAt(testoHtml, index);
        if (!page || page->IsFree()) continue;
        QString size, file, frameSize, frameFile;
        if (html) {
            const std::string name = namer_->PageFileName(page, wmPage);
            size = files.SizeText(name);
            file = FromFileName(name);
            const std::string frame = namer_->PageFileName(page, wmVariant);
            // The frame columns are filled only if that file is already on disk; ItemFileNames
            // later reads a filled size column as the sign that a frame file belongs to the row.
            if (!frame.empty() && files.Exists(frame)) {
                frameSize = files.SizeText(frame);
                frameFile = FromFileName(frame);
            }
        }
        QTreeWidgetItem* row = add({ShownText(*set, page->GetName()), size, "Page", file, frameSize, frameFile,
                                    QString::number(page->GetChangeStamp())},
                                   page->GetId(), false, "i.txt");
        row->setData(colType, Qt::UserRole, position++);
    }
    // The page choice serves one Reload; the next one finds the list empty and takes what
    // PagesInTreeOrder returns, unless it is set again.
    PendingPages.clear();
    if (html) {
        for (const auto& [kind, type] : {std::pair{immagine, "Image"}, std::pair{genLink, "File"}}) {
            for (std::int32_t i = 0; i < set->Count(kind); ++i) {
                TOKWoggetto* object = set->GetObjectAt(kind, i);
                if (!object || object->IsFree()) continue;
                // Compared by pointer, so UsedFiles must hold objects of this same hypertext; an
                // object that is not in it gets no row.
                if (std::find(UsedFiles.begin(), UsedFiles.end(), object) == UsedFiles.end()) continue;
                const std::string name = namer_->PageFileName(object, wmPage);
                add({ShownText(*set, object->GetName()), QString::number(object->GetDataSize()), type,
                     FromFileName(name), "", "", QString::number(object->GetChangeStamp())},
                    object->GetId(), false, FromFileName(name));
            }
        }
    }
    SortRows(rows);
    addTopLevelItems(rows);
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // The hook still runs with this widget's signals blocked, so ticks it sets send no
    // itemChanged. It is not called when there is no hypertext.
    if (OnReload) OnReload(*this);
}

void TOKWListHtmlToTx::Sort() {
    const QSignalBlocker block(this);
    // Taking the rows out loses the current item, so it is remembered and set again; the blocker
    // keeps listeners from seeing either change.
    QTreeWidgetItem* current = currentItem();
    // All rows out and back in one move each.
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    SortRows(rows);
    addTopLevelItems(rows);
    if (current) setCurrentItem(current);
}

void TOKWListHtmlToTx::SortRows(QList<QTreeWidgetItem*>& rows) const {
    const auto less = [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        switch (sortType_) {
            case fsName: return a->text(colTitle).toLower() < b->text(colTitle).toLower();
            // The leading 0 lets an empty size be read as a number: an empty text becomes "0", and
            // "1200" becomes "01200", which is still 1200.
            case fsSize: return Number("0" + a->text(colSize), 0) < Number("0" + b->text(colSize), 0);
            case fsType:
                if (a->text(colType) != b->text(colType)) return a->text(colType) < b->text(colType);
                // Pages keep the page tree's order.
                if (a->data(colType, Qt::UserRole).isValid() && b->data(colType, Qt::UserRole).isValid())
                    return a->data(colType, Qt::UserRole).toInt() < b->data(colType, Qt::UserRole).toInt();
                return a->text(colTitle) < b->text(colTitle);
            case fsVersion: {
                const auto va = Number(a->text(colVersion), 0), vb = Number(b->text(colVersion), 0);
                if (va != vb) return va < vb;
                if (a->text(colSize) != b->text(colSize)) return a->text(colSize) < b->text(colSize);
                return a->text(colTitle).toLower() < b->text(colTitle).toLower();
            }
        }
        return false;
    };
    // Rows the comparison calls equal keep their earlier order, so after Reload pages of the same
    // size still stand in tree order.
    std::stable_sort(rows.begin(), rows.end(), less);
}

void TOKWListHtmlToTx::ItemFileNames(QTreeWidgetItem* item, std::string& fileName, std::string& frameFileName) {
    fileName.clear();
    frameFileName.clear();
    if (!item || !namer_) return;
    // Names are appended to the folder directly, so a non-empty export path has to end in its own
    // separator.
    const std::string folder = namer_->ExportPath();
    TNameTableScope names(*namer_);
    switch (ItemData(item)) {
        case rowSearchPage: fileName = folder + SearchPageName; break;
        case rowFolder: fileName = folder; break;
        case rowScript: fileName = folder + namer_->ScriptFileName(); break;
        case rowStyleSheet: fileName = folder + namer_->StyleSheetName(); break;
        default:
            if (TOKWoggetto* object = ItemObject(item)) {
                fileName = folder + namer_->PageFileName(object, wmPage);
                if (!item->text(colFrameSize).isEmpty())
                    frameFileName = folder + namer_->PageFileName(object, wmVariant);
            }
    }
    // A frame file equal to the page's own is dropped, so a caller using both names does not
    // handle one file twice.
    if (frameFileName == fileName) frameFileName.clear();
}

void TOKWListHtmlToTx::SetItemVersion(int index, std::int32_t version) {
    // An index out of range gives a null item and so no object, and nothing is stored. The row's
    // text is left alone; RefreshVersions brings it up to date.
    if (TOKWoggetto* object = ItemObject(topLevelItem(index))) object->SetChangeStamp(version);
}

void TOKWListHtmlToTx::CheckNewerThan(std::int32_t version, const std::map<std::int32_t, std::int32_t>& held) {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        // A row without a readable version takes the fallback, a high stamp, so it is ticked
        // unless the stamp it is compared with is at least as high.
        const std::int64_t v = Number(item->text(colVersion), 0xF00000);
        const auto kept = held.find(ItemData(item));
        // A stamp kept for this very row replaces the common one. With version 10 and 12 held for
        // id 7, and rows 7 and 8 both at version 11, row 7 is unticked (11 > 12 fails) and row 8
        // is ticked (11 > 10).
        const std::int32_t than = kept != held.end() ? kept->second : version;
        item->setCheckState(colTitle, v > than ? Qt::Checked : Qt::Unchecked);
    }
}

void TOKWListHtmlToTx::RefreshVersions() {
    // Only the texts change: rows are not sorted again, even if the version is the sort key.
    const QSignalBlocker block(this);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (TOKWoggetto* object = ItemObject(topLevelItem(i)))
            topLevelItem(i)->setText(colVersion, QString::number(object->GetChangeStamp()));
}

std::vector<std::int32_t> TOKWListHtmlToTx::CheckedData() const {
    std::vector<std::int32_t> data;
    // Row constants of ticked fixed files come back among the object ids, in the order shown, so
    // callers must tell them apart.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->checkState(colTitle) == Qt::Checked) data.push_back(ItemData(topLevelItem(i)));
    return data;
}

void TOKWListHtmlToTx::SetAllChecked(bool checked) {
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setCheckState(colTitle, checked ? Qt::Checked : Qt::Unchecked);
}

int TOKWListHtmlToTx::sizeHintForColumn(int column) const {
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return FlatColumnWidthHint(*this, option, column);
}

void TOKWListHtmlToTx::mousePressEvent(QMouseEvent* event) {
    // The base class acts first; the right button then makes the row under the pointer current and
    // reports it as clicked in column 0, whichever column was hit. A press on empty space selects
    // nothing here.
    QTreeWidget::mousePressEvent(event);
    if (RightMouseSelect && event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
            setCurrentItem(item);
            emit itemClicked(item, 0);
        }
    }
}

}  // namespace tavora
