/*
 * Shows the contents of one folder, or the drives plus a few special folders when directory_ is
 * empty, as a flat, sortable list. SetDirectory checks a path and leads through Reload to
 * ListFolder or ListDrives, which build the items; later steps read kind, path and sizes back from
 * data roles on column 0. Poll, driven by a shared timer, compares the items with the disk and
 * processes messages on the way, so every full listing raises listGeneration_ to stop a poll still
 * under way. Captions are edited through a delegate that renames on disk before the item changes.
 */
#include "foundation/controls/uflview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <map>
#include <set>

#include "foundation/controls/uflviewShared.h"
#include "foundation/TextConvert.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRvTimer.h"
#include "platform/Desktop.h"

namespace tavora {

// Looked up by the kind of a drive. ListDrives turns a kind outside 0 to 6 into dkUnknown first,
// so the array and the kinds must stay in step.
const char* const DriveTypeNames[7] = {"Unknown",       "=======",      "Floppy Disk", "Local Drive",
                                       "Network Drive", "CD-Rom Drive", "RAM-Disk"};

namespace {

// One drive list for the whole program, shared by all views and built on first use.
std::vector<TDrive>& MaskStore() {
    static std::vector<TDrive> mask;
    return mask;
}

// All of these are stored on column 0. ModifiedRole is set just for entries whose details were
// read, and FreeRole just for drives; a drive of unknown size holds -1 in both BytesRole and
// FreeRole.
enum Role { KindRole = Qt::UserRole, PathRole, BytesRole, FreeRole, ModifiedRole };

}  // namespace

const std::vector<TDrive>& DriveMask() { return MaskStore(); }

// A failed query keeps the previous list instead of emptying it.
void ReadDriveMask() {
    std::vector<TDrive> drives;
    if (GetDrives(drives)) MaskStore() = std::move(drives);
}

namespace flview {

std::string Native(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// An empty path stays empty, because it stands for the drive list; turning it into "/" would open
// the root folder instead.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The size test keeps the root: "/srv//" becomes "/srv", but "/" stays "/".
std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsDir(const std::string& path) { return !path.empty() && QFileInfo(FromFileName(path)).isDir(); }

bool EntryExists(const std::string& path) {
    TSearchRec rec;
    return ReadSearchRec(WithoutSlash(path), rec);
}

// The theme is searched once per index; after that the icon comes from the map, which matters in a
// listing with hundreds of entries.
QIcon IconOf(int index) {
    static std::map<int, QIcon> icons;
    auto found = icons.find(index);
    if (found != icons.end()) return found->second;
    QIcon icon = QIcon::fromTheme(IconName(index), QIcon::fromTheme(IconFallbackName(index)));
    icons.emplace(index, icon);
    return icon;
}

// Without a QGuiApplication there is no cursor to set. active_ records whether this object pushed
// one, so that the destructor takes back exactly its own and nested objects stay balanced.
WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        active_ = true;
    }
}
WaitCursor::~WaitCursor() {
    if (active_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace flview

using namespace flview;

// ---- Entries -----------------------------------------------------------------------

namespace {

// Builds the sort key from the raw values in the roles, since the formatted size text would not
// sort as a number. An entry whose details were not read leaves key.modified unset.
TFileListKey KeyOf(const QTreeWidgetItem& item) {
    TFileListKey key;
    key.kind = item.data(0, KindRole).toString().toStdString();
    key.caption = ToFileName(item.text(0));
    key.size = item.data(0, BytesRole).toLongLong();
    key.freeBytes = item.data(0, FreeRole).toLongLong();
    key.typeName = item.text(1).toStdString();
    const QVariant modified = item.data(0, ModifiedRole);
    if (modified.isValid()) key.modified = modified.toLongLong();
    return key;
}

class FileListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Qt calls this from sortItems. The order comes from the view's SortOrder and not from the
    // column given to Qt; an item outside a view compares by order 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* view = qobject_cast<const TRvFileListView*>(treeWidget());
        return CompareFileListEntries(KeyOf(*this), KeyOf(other), view ? view->SortOrder() : 0) < 0;
    }
};

}  // namespace

// The caption editor: a typed name reaches the entry only through the rename.
class FileListDelegate : public QStyledItemDelegate {
public:
    // The view is both parent and partner: the delegate records the open editor in view_->editor_,
    // which EndEdit needs to commit or cancel from outside.
    explicit FileListDelegate(TRvFileListView* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        view_->editor_ = editor;
        return editor;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // Compared first, so that the late destruction of an old editor does not clear the pointer
        // to a newer one.
        if (view_->editor_ == editor) view_->editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* item = view_->itemFromIndex(index);
        if (!line || !item) return;
        QString caption = line->text();
        // The rename on disk comes first. When RenameItem refuses, the model is not written and
        // the old caption stays, so the list does not show a name the disk does not have.
        if (view_->RenameItem(item, caption)) model->setData(index, caption, Qt::EditRole);
    }

private:
    TRvFileListView* view_;
};

QString TRvFileListView::SubItem(const QTreeWidgetItem* item, int index) {
    if (!item) return {};
    switch (index) {
        case siSize:
        case siType:
        // The detail columns start after the name, hence the shift by one. What the text means
        // depends on whether folder or drive columns are set.
        case siModified: return item->text(index + 1);
        case siKind: return item->data(0, KindRole).toString();
        case siPath: return FromFileName(ItemPath(item));
        case siBytes:
            // Drives keep their total in the same role, possibly -1, so they report no byte count
            // here.
            if (item->data(0, KindRole).toString() == u"drive") return {};
            return QString::number(item->data(0, BytesRole).toLongLong());
        default: return {};
    }
}

std::string TRvFileListView::ItemKind(const QTreeWidgetItem* item) {
    return item ? item->data(0, KindRole).toString().toStdString() : std::string();
}

// The path is kept as bytes rather than as a QString, so a file name that is not valid UTF-8
// survives unchanged.
std::string TRvFileListView::ItemPath(const QTreeWidgetItem* item) {
    return item ? item->data(0, PathRole).toByteArray().toStdString() : std::string();
}

// Exact, case-sensitive match; with equal captions the first one wins, and null means none.
QTreeWidgetItem* TRvFileListView::FindCaption(const QString& caption) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(0) == caption) return topLevelItem(i);
    return nullptr;
}

// ---- File list -------------------------------------------------------------------

TRvFileListView::TRvFileListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // Qt must not sort by itself: AddEntry fills an item after inserting it, and Poll walks the
    // items by index. Sorting happens through SortBy alone.
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new FileListDelegate(this));
    // F2 is handled here (it respects ReadOnly); a click on the selected
    // entry starts editing as in any list.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    header()->setSectionsClickable(true);
    // Column 3 is "Modified" in a folder but "Free Space" in the drive list, so there it selects
    // order 4 instead of 3.
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortBy(column == 3 ? (directory_.empty() ? 4 : 3) : column); });
    SetFolderColumns();

    // Without this option pollClient_ stays null, which is why each use of it is guarded.
    if (FolderMonitorOption == 1) {
        pollClient_ = SharedTimer().NewClient();
        pollClient_->SetInterval(5000);
        pollClient_->SetOnTimer([this](TRvSingleTimer*) { Poll(); });
        if (!SharedTimer().Enabled()) ShowInfo("Programmer wake up! Multitimer not active!");
    }
}

// The timer callback holds a bare this, so the client has to be released before the view goes.
TRvFileListView::~TRvFileListView() {
    destroying_ = true;
    WaitIdle();
    if (pollClient_) SharedTimer().FreeClient(pollClient_);
    pollClient_ = nullptr;
}

void TRvFileListView::SetFolderColumns() {
    setColumnCount(4);
    setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Modified")});
    headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    headerItem()->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
}

void TRvFileListView::SetDriveColumns() {
    setColumnCount(4);
    setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Disksize"), QStringLiteral("Free Space")});
    headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

// Backslashes become slashes and a slash is added: "\srv\data" is stored as "/srv/data/". A path
// that is no folder is ignored, and an empty one opens the drive list. directory_ is set before
// the linked tree is told, so a call back with the same folder ends at the comparison.
void TRvFileListView::SetDirectory(const std::string& path) {
    std::string p = Native(path);
    if (!p.empty()) {
        if (!IsDir(p)) return;
        p = WithSlash(p);
    }
    if (p == directory_) return;
    directory_ = p;
    Reload();
    if (linkedDirTree_) linkedDirTree_->SetDirectory(directory_);
    FocusFirst();
    RefillCombo();
    if (OnDirectoryChanged) OnDirectoryChanged(this);
}

// Stores the patterns without listing again; a full listing under the new mask needs Reload.
void TRvFileListView::SetMask(const std::string& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    masks_ = SplitMask(mask);
}

// Returns when the type is unchanged, so an order picked by a header click meanwhile stays in
// force.
void TRvFileListView::SetFileSortType(TFileSortType order) {
    if (order == fileSortType_) return;
    fileSortType_ = order;
    SortBy(OrderForSortType());
}

// Translates the sort type into the same numbers the header click uses. fsDate depends on the
// mode: 3 in a folder, 4 in the drive list, where the fourth column holds free space.
int TRvFileListView::OrderForSortType() const {
    switch (fileSortType_) {
        case fsName: return 0;
        case fsSize: return 1;
        case fsType: return 2;
        case fsDate: return directory_.empty() ? 4 : 3;
    }
    return 2;
}

void TRvFileListView::SortBy(int order) {
    sorting_ = true;
    // Must be set before sortItems, because the comparison reads it from the view. The column 0
    // passed to Qt has no influence on the order.
    sortOrder_ = order;
    sortItems(0, Qt::AscendingOrder);
    sorting_ = false;
}

void TRvFileListView::SetLinkedCombo(TRvFileComboBox* combo) {
    linkedCombo_ = combo;
    if (combo) combo->Refill();
}

void TRvFileListView::SetLinkedDirTree(TRvDirTree* tree) {
    linkedDirTree_ = tree;
    if (tree) tree->SetDirectory(directory_);
}

void TRvFileListView::RefillCombo() {
    if (linkedCombo_) linkedCombo_->Refill();
}

void TRvFileListView::FocusFirst() {
    if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
}

void TRvFileListView::WaitIdle() {
    // Everything runs on the GUI thread, so a poll that is still running is
    // further down this very call stack: waiting for it here could only time
    // out. Nothing to wait for, then: such a poll notices at its next look
    // that the entries were listed anew (or the view is gone) and stops
    // without touching them; a sort never processes messages.
}

void TRvFileListView::Reload() {
    WaitIdle();
    // Tells showEvent that a listing exists, so showing the view does not build it a second time.
    listed_ = true;
    if (!directory_.empty())
        ListFolder();
    else
        ListDrives(false);
    // Tested after the listing, not before, since ListFolder may have released the client.
    if (pollClient_) pollClient_->SetEnabled(true);
}

void TRvFileListView::ReloadAll() {
    Reload();
    if (linkedDirTree_) {
        linkedDirTree_->SetDirectory(directory_);
        linkedDirTree_->Reload();
    }
    RefillCombo();
}

// Starts with every attribute and removes those whose option is off. With all three options off,
// faArchive alone remains.
std::uint32_t TRvFileListView::FileAttributeSet() const {
    std::uint32_t set = faReadOnly | faHidden | faSysFile | faArchive;
    if (!HasFlvOpt(options_, flSeeHidden)) set &= ~faHidden;
    if (!HasFlvOpt(options_, flSeeSystem)) set &= ~faSysFile;
    if (!HasFlvOpt(options_, flSeeReadOnly)) set &= ~faReadOnly;
    return set;
}

// Fills two parallel vectors. A position is the index within the one search that found the entry,
// not within entries; AddEntry uses it to limit costly lookups. The result is false just when a
// file pattern fails; failures in the folder and shortcut searches do not count.
bool TRvFileListView::SearchFolder(std::vector<std::pair<std::string, TSearchRec>>& entries,
                                   std::vector<int>& positions) const {
    auto add = [&](const char* kind, const TSearchRec& rec, int position) {
        entries.emplace_back(kind, rec);
        positions.push_back(position);
    };
    if (HasFlvOpt(options_, flSeeDir)) {
        // Sub-folders (the folder search leaves hidden and system ones out).
        std::vector<TSearchRec> found;
        FindFiles(directory_, "*", faDirectory, found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const TSearchRec& rec = found[i];
            if ((rec.attr & faDirectory) && rec.name != "." && rec.name != "..") add("dir", rec, static_cast<int>(i));
        }
        // Shortcuts.
        found.clear();
        FindFiles(directory_, "*", faReadOnly | faHidden | faSysFile | faArchive, found);
        for (std::size_t i = 0; i < found.size(); ++i)
            if (found[i].link) add("link", found[i], static_cast<int>(i));
    }
    bool ok = true;
    if (HasFlvOpt(options_, flSeeFiles)) {
        const std::uint32_t set = FileAttributeSet();
        std::set<std::string> listed;
        for (const std::string& pattern : masks_) {
            std::vector<TSearchRec> found;
            if (!FindFiles(directory_, pattern, set, found)) ok = false;
            for (std::size_t i = 0; i < found.size(); ++i) {
                const TSearchRec& rec = found[i];
                // Folders and links belong to the passes above. With flSeeDir off they are
                // therefore not listed at all.
                if ((rec.attr & faDirectory) || rec.link) continue;
                // Entries with no attributes or faNormal pass; others need at least one bit in
                // common with the set. A file marked faHidden alone is dropped while flSeeHidden
                // is off.
                if (rec.attr != 0 && rec.attr != faNormal && (rec.attr & set) == 0) continue;
                // Two patterns matching one file list it once.
                if (!listed.insert(rec.name).second) continue;
                add("file", rec, static_cast<int>(i));
            }
        }
    }
    return ok;
}

void TRvFileListView::ListFolder() {
    // Raised before clear() deletes the items, so a Poll further up the call stack sees the change
    // and leaves them alone.
    ++listGeneration_;
    WaitCursor wait;
    setUpdatesEnabled(false);
    clear();
    SetFolderColumns();
    driveCount_ = 0;
    specialCount_ = 0;
    // The entry paths below are plain concatenations and need the closing slash.
    directory_ = WithSlash(directory_);

    std::vector<std::pair<std::string, TSearchRec>> entries;
    std::vector<int> positions;
    const bool ok = SearchFolder(entries, positions);
    for (std::size_t i = 0; i < entries.size(); ++i)
        AddEntry(entries[i].first, entries[i].second, directory_ + entries[i].second.name, positions[i]);
    if (!ok && pollClient_) {
        // A folder that cannot be searched is not polled any more.
        SharedTimer().FreeClient(pollClient_);
        pollClient_ = nullptr;
    }
    setUpdatesEnabled(true);
    // Goes back to the order of fileSortType_; an order chosen by a header click does not outlive
    // a new listing.
    SortBy(OrderForSortType());
    for (int c = 0; c < columnCount(); ++c) resizeColumnToContents(c);
    RefillCombo();
}

// Inserts one item, asking GetShellInfo for name, icon and type just where details is true; the
// others get the plain file name and, unless they are folders, an icon found by name.
void TRvFileListView::AddEntry(const std::string& kind, const TSearchRec& rec, const std::string& fullPath,
                               int position) {
    auto* item = new FileListItem(this);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    int icon = -1;
    if (kind == "dir") icon = FolderIconIndex();
    QString caption, type, modified;
    // Position -2 marks the special folders from ListDrives, which always get details. Otherwise
    // position 199 still qualifies and 200 does not; as positions restart for each pattern, two
    // masks can give up to 400 files with details.
    const bool details = position == -2 || (kind != "dir" && FolderMonitorOption == 1 && position < 200);
    if (details) {
        const TShellInfo info = GetShellInfo(fullPath);
        caption = info.ok ? info.displayName : FromFileName(rec.name);
        if (info.ok) {
            icon = info.icon;
            if (kind != "dir") RegisterExtensionIcon(rec.name, info.icon);
        }
        type = info.typeName;
        modified = FormatFileTime(rec.modifiedMs);
        item->setData(0, ModifiedRole, QVariant::fromValue<qlonglong>(rec.modifiedMs));
    } else {
        if (kind != "dir") icon = FileIconIndex(rec.name);
        caption = FromFileName(rec.name);
    }
    item->setText(0, caption);
    if (icon >= 0) item->setIcon(0, IconOf(icon));
    item->setText(1, QString::fromStdString(FormatFileSize(rec.size, rec.attr)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, type);
    item->setText(3, modified);
    item->setData(0, KindRole, QString::fromStdString(kind));
    item->setData(0, PathRole, QByteArray::fromStdString(fullPath));
    item->setData(0, BytesRole, QVariant::fromValue<qlonglong>(rec.size));

    // Completes NewFolder: once the new folder shows up in the list, its caption opens for
    // editing. The pending path is cleared first so that this happens once.
    if (!pendingRename_.empty() && kind == "dir" && WithoutSlash(fullPath) == WithoutSlash(pendingRename_)) {
        pendingRename_.clear();
        setCurrentItem(item);
        editItem(item, 0);
    }
}

void TRvFileListView::ListDrives(bool fromPoll) {
    std::vector<TDrive> drives;
    if (GetDrives(drives))
        MaskStore() = std::move(drives);
    else
        ShowInfo("[KQ]Error getting logical drives!");
    const std::vector<TDrive>& mask = MaskStore();

    // driveCount_ is above 0 just while drives are on show; ListFolder resets it, so coming from a
    // folder always lists in full.
    if (driveCount_ > 0) {
        // Re-list only when a drive came or went.
        bool allFound = true;
        int present = 0;
        for (const TDrive& d : mask) {
            const TShellInfo info = GetShellInfo(d.root);
            if (!info.ok) continue;
            ++present;
            if (!FindCaption(info.displayName)) allFound = false;
        }
        // A new drive fails the caption search; a removed one upsets the count. With 3 drives and
        // 2 special folders, 5 - 2 = 3 matches 3 present drives, but not 2.
        if (allFound && topLevelItemCount() - specialCount_ == present) return;
    }

    ++listGeneration_;
    WaitCursor wait;
    setUpdatesEnabled(false);
    clear();
    SetDriveColumns();
    driveCount_ = 0;
    for (const TDrive& d : mask) {
        const TShellInfo info = GetShellInfo(d.root);
        if (!info.ok) {
            ShowInfo("[KQ]Error getting info on drive " + FileNameText(d.root));
            continue;
        }
        if (d.kind == dkNoRoot) continue;
        auto* item = new FileListItem(this);
        item->setText(0, info.displayName);
        item->setIcon(0, IconOf(info.icon));
        // Keeps the index inside DriveTypeNames.
        const int kind = d.kind >= 0 && d.kind <= 6 ? d.kind : dkUnknown;
        item->setText(1, QString::fromLatin1(DriveTypeNames[kind]));
        std::int64_t total = -1, free = -1;
        // Asking such drives for their space can take long, so SuppressDriveOption skips it. Their
        // size columns then stay blank and both values remain -1.
        const bool slow = kind == dkRemovable || kind == dkCdRom || kind == dkRemote;
        if (!(SuppressDriveOption && slow) && GetDiskSpace(d.root, total, free)) {
            item->setText(2, QString::fromStdString(FormatDiskSize(total)));
            item->setText(3, QString::fromStdString(FormatDiskSize(free)));
        }
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, KindRole, QStringLiteral("drive"));
        item->setData(0, PathRole, QByteArray::fromStdString(d.root));
        item->setData(0, BytesRole, QVariant::fromValue<qlonglong>(total));
        item->setData(0, FreeRole, QVariant::fromValue<qlonglong>(free));
        ++driveCount_;
    }

    specialCount_ = 0;
    for (const std::string& folder :
         {GetShellFolder(TShellFolder::Documents), GetShellFolder(TShellFolder::Desktop), ExtraFolder}) {
        if (folder.empty()) continue;
        TSearchRec rec;
        // The desktop may not have made every special folder; a missing one
        // is simply not shown.
        if (!ReadSearchRec(WithoutSlash(Native(folder)), rec) || !(rec.attr & faDirectory)) continue;
        AddEntry("dir", rec, WithoutSlash(Native(folder)), -2);
        // Counted apart from the drives so that the check at the top can subtract them.
        ++specialCount_;
    }
    setUpdatesEnabled(true);
    for (int c = 0; c < columnCount(); ++c) resizeColumnToContents(c);
    if (!(fromPoll && !pollClient_)) RefillCombo();
}

void TRvFileListView::Poll() {
    // The loop below processes messages, which could start a second poll inside the first.
    if (polling_) return;
    // Nothing is checked while the window is out of sight; the client is just enabled again for
    // the next round.
    if (parentWidget() && !window()->isVisible()) {
        if (pollClient_) pollClient_->SetEnabled(true);
        return;
    }
    if (!pollClient_) return;
    // Message processing may delete the view, and afterwards nothing but this local pointer can
    // tell.
    QPointer<TRvFileListView> self(this);
    pollClient_->SetEnabled(false);
    polling_ = true;
    const unsigned generation = listGeneration_;
    // The entries may be replaced while messages are processed: then the
    // poll stops without touching them again.
    auto stillOurs = [&] { return self && pollClient_ && listGeneration_ == generation; };

    // The folder has vanished: the poll falls through to ListDrives below, which lists in full as
    // driveCount_ is 0 after a folder listing.
    if (!directory_.empty() && !IsDir(directory_)) directory_.clear();

    if (!directory_.empty()) {
        std::set<std::string> noted;
        std::vector<std::string> gone;
        bool stopped = false;
        const int count = topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = topLevelItem(i);
            const std::string path = WithoutSlash(ItemPath(item));
            const std::string kind = ItemKind(item);
            noted.insert(path);
            // Paths are collected instead of item pointers, because items can be deleted while
            // messages run.
            if ((kind == "dir" && !IsDir(path)) || ((kind == "file" || kind == "link") && !EntryExists(path)))
                gone.push_back(path);
            QCoreApplication::processEvents();
            if (!self) return;
            if (!stillOurs()) {
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            // Runs backwards, since taking an item out shifts the index of those after it.
            for (int i = topLevelItemCount() - 1; i >= 0; --i) {
                const std::string path = WithoutSlash(ItemPath(topLevelItem(i)));
                if (std::find(gone.begin(), gone.end(), path) != gone.end()) delete takeTopLevelItem(i);
            }
            std::vector<std::pair<std::string, TSearchRec>> entries;
            std::vector<int> positions;
            SearchFolder(entries, positions);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::string path = directory_ + entries[i].second.name;
                // noted also holds the paths just removed, so an entry that reappears meanwhile
                // waits for the next poll. New entries go to the end, unsorted.
                if (noted.count(path)) continue;
                AddEntry(entries[i].first, entries[i].second, path, positions[i]);
            }
        }
        // The folder may have disappeared during the loop. GoUp lists anew and runs callbacks that
        // may delete the view, so polling_ is reset before it and self is tested after it. If the
        // user has moved to the drive list meanwhile, GoUp returns at once.
        if (!IsDir(directory_)) {
            polling_ = false;
            GoUp();
            if (!self) return;
        }
    }
    if (directory_.empty()) ListDrives(true);
    if (pollClient_) pollClient_->SetEnabled(true);
    polling_ = false;
}

// From "/" the target stays empty, which opens the drive list. Otherwise one level is cut per
// turn: "/a/b/c/" gives "/a/b", and "/a" if that is gone too. The loop ends at "/" at the latest.
void TRvFileListView::GoUp() {
    if (directory_.empty()) return;
    std::string target;
    if (directory_ != "/") {
        // Up to the nearest folder that still exists.
        target = WithoutSlash(directory_);
        do {
            target = target.substr(0, target.rfind('/') + 1);
            if (target.size() > 1) target = WithoutSlash(target);
        } while (target != "/" && !IsDir(target));
        target = WithSlash(target);
    }
    SetDirectory(target);
    if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus();
    FocusFirst();
}

// path comes back empty for folders, drives, a null item and links whose target does not exist.
void TRvFileListView::GetItemFile(QTreeWidgetItem* item, std::string& path) const {
    path.clear();
    const std::string kind = ItemKind(item);
    if (kind == "file") {
        path = ItemPath(item);
    } else if (kind == "link") {
        // Followed as the kernel follows it: a relative link inside a linked
        // folder leads where the kernel goes, not where its text suggests.
        const std::string target = FollowLinks(ItemPath(item));
        if (QFileInfo::exists(FromFileName(target))) path = target;
    }
}

// Creates the folder but adds no item; path stays untouched when that fails or the drive list is
// shown. The editor opens when a later listing or poll reaches pendingRename_ in AddEntry.
void TRvFileListView::NewFolder(const std::string& base, std::string& path) {
    if (directory_.empty()) return;
    const std::string candidate = FirstFreeFolderName(WithSlash(directory_), base);
    if (!QDir().mkpath(FromFileName(candidate))) return;
    path = candidate;
    pendingRename_ = candidate;
}

// Renames on disk and then updates the stored path; the caption is left to the delegate, which
// writes it on true. Drives, links, the root and an empty caption are refused.
bool TRvFileListView::RenameItem(QTreeWidgetItem* item, QString& caption) {
    if (renameSuppress_ || !item) return false;
    const std::string kind = ItemKind(item);
    if (kind != "file" && kind != "dir") return false;
    const std::string oldPath = WithoutSlash(ItemPath(item));
    if (oldPath.empty() || oldPath == "/" || caption.isEmpty()) return false;
    std::string newPath;
    if (!RenameEntry(oldPath, ToFileName(caption), newPath)) return false;
    item->setData(0, PathRole, QByteArray::fromStdString(newPath));
    return true;
}

void TRvFileListView::EndEdit(bool keep) {
    // Committing or closing can lead back here, so endingEdit_ stops a second run.
    if (!editor_ || endingEdit_) return;
    endingEdit_ = true;
    // A local copy is needed because destroyEditor may clear editor_ while the signals below are
    // handled.
    QWidget* editor = editor_;
    QAbstractItemDelegate* delegate = itemDelegate();
    if (keep) {
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (currentItem()) scrollToItem(currentItem());
    } else {
        // Makes RenameItem refuse, should closing the editor still try to commit the typed text.
        renameSuppress_ = true;
        emit delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        renameSuppress_ = false;
    }
    endingEdit_ = false;
}

// Qt's editItem passes through here as well, so a pending rename opens no editor while readOnly_
// is set. Calls with NoEditTriggers, or during an edit, go straight on to Qt.
bool TRvFileListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Only files and folders can be renamed, and only in the name column.
    if (state() != EditingState && trigger != NoEditTriggers) {
        const QTreeWidgetItem* item = itemFromIndex(index);
        const std::string kind = ItemKind(item);
        if (readOnly_ || index.column() != 0 || (kind != "file" && kind != "dir")) return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

void TRvFileListView::DoubleClickAction(QTreeWidgetItem* item) {
    const std::string kind = ItemKind(item);
    // Copied before SetDirectory, whose new listing deletes the item; item must not be used after
    // that. OnDblClick runs for every kind, with the folder already changed.
    const std::string path = ItemPath(item);
    if (kind == "dir" || (kind == "drive" && IsDir(path))) {
        SetDirectory(path);
    } else if (kind == "link") {
        const std::string target = FollowLinks(path);
        if (QFileInfo(FromFileName(target)).isDir()) SetDirectory(target);
    }
    if (OnDblClick) OnDblClick(this);
}

void TRvFileListView::keyPressEvent(QKeyEvent* event) {
    // While a caption is being edited these keys belong to the editor, so Backspace must not leave
    // the folder.
    if (state() != EditingState) {
        switch (event->key()) {
            case Qt::Key_Backspace: GoUp(); return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (QTreeWidgetItem* item = currentItem(); item && item->isSelected()) DoubleClickAction(item);
                return;
            case Qt::Key_F2:
                if (QTreeWidgetItem* item = currentItem();
                    item && !readOnly_ && (ItemKind(item) == "file" || ItemKind(item) == "dir"))
                    editItem(item, 0);
                return;
            default: break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// The base class is not called, so Qt's own double-click signals do not fire; OnDblClick takes
// their place.
void TRvFileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && item->isSelected()) DoubleClickAction(item);
    event->accept();
}

void TRvFileListView::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    // The first listing waits until the view is shown, unless SetDirectory or Reload has already
    // made one.
    if (!listed_) Reload();
    if (pollClient_) pollClient_->SetEnabled(true);
}

void TRvFileListView::hideEvent(QHideEvent* event) {
    QTreeWidget::hideEvent(event);
    // The client stays enabled while hidden; Poll itself checks whether the window is visible.
    if (pollClient_) pollClient_->SetEnabled(true);
}

}  // namespace tavora
