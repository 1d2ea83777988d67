// The file list's companions: drive and path combo box, folder tree, folder
// dialog, and the folder routines.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>

#include "foundation/controls/uflview.h"
#include "foundation/controls/uflviewShared.h"
#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/RecentDocs.h"

namespace tavora {

using namespace flview;

namespace {

// Keeps a file list's folder in step with a drive combo box and a folder tree, and lets the user
// pick a folder that takes files. The list's folder is the shared state: the combo rebuilds its
// rows from it and changes it in Choose, while the tree follows through SetDirectory and moves the
// list only on a click or key release, so being moved does not echo back. Lookups work on the
// "level:path" text of a combo row and the key of a tree node, not on captions. Tree levels are
// read on demand, so a folder's ancestors must be read before its node exists.
enum ComboRole { RawRole = Qt::UserRole, LevelRole };
// The same number as RawRole, but the two never meet: one is stored on combo items, the other on
// tree nodes.
constexpr int KeyRole = Qt::UserRole;

// The combo's list indents each item by its level while it is dropped down.
class ComboDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Only the left edge moves, 8 pixels per level, so a level 2 row starts 16 pixels in and
        // keeps its right edge.
        indented.rect.adjust(8 * index.data(LevelRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

}  // namespace

// ---- Drive and path combo box --------------------------------------------------------

TRvFileComboBox::TRvFileComboBox(QWidget* parent) : QComboBox(parent) {
    // Refreshes the drive listing that the tree and the other combo boxes share, not a private
    // copy.
    ReadDriveMask();
    setItemDelegate(new ComboDelegate(this));
    // activated is sent for the user's choices only, so the setCurrentIndex in Refill cannot move
    // the list.
    connect(this, &QComboBox::activated, this, [this](int index) { Choose(index); });
}

void TRvFileComboBox::SetLinkedFileList(TRvFileListView* list) {
    if (list == linkedFileList_) return;
    linkedFileList_ = list;
    Refill();
}

// Rebuilds the rows from the list's folder in one pass: the drives row, each drive, the chain of
// folders below the drive that holds the folder, then the special folders. Without a linked list
// the old rows stay.
void TRvFileComboBox::Refill() {
    if (!linkedFileList_ || refilling_) return;
    refilling_ = true;
    const QSignalBlocker block(this);
    clear();
    const std::string dir = linkedFileList_->Directory();
    // Row 0 is the drives view. For a real folder the value stays -1 until its row is added, and a
    // folder on no listed drive ends with no row selected.
    int current = dir.empty() ? 0 : -1;

    auto add = [this](int level, const std::string& path, const QString& shown, int icon) {
        // The raw text is what Choose parses later, so its form is fixed: "0:Drives" for the first
        // row, and for example "2:/srv/" further down.
        const QString raw =
            QString::number(level) + u':' + (level == 0 ? QStringLiteral("Drives") : FromFileName(path));
        addItem(IconOf(icon), shown);
        setItemData(count() - 1, raw, RawRole);
        setItemData(count() - 1, level, LevelRole);
        return count() - 1;
    };
    // Falls back to the path itself when the desktop has no display name for it; the icon is taken
    // in either case.
    auto shellName = [](const std::string& path, int& icon) {
        const TShellInfo info = GetShellInfo(path);
        icon = info.icon;
        return info.ok ? info.displayName : FromFileName(path);
    };

    add(0, {}, QStringLiteral("Drives"), IconIndexForFolder(QStringLiteral("/")));
    const std::vector<TDrive>& mask = DriveMask();
    const int own = dir.empty() ? -1 : DriveOfPath(mask, dir);
    for (int i = 0; i < static_cast<int>(mask.size()); ++i) {
        const std::string& root = mask[static_cast<std::size_t>(i)].root;
        int icon = 0;
        const int item = add(1, root, shellName(root, icon), icon);
        // Only the drive that holds the list's folder is unfolded; the others stay single rows.
        if (i != own) continue;
        if (dir == root) {
            current = item;
            continue;
        }
        // The chain from the drive down to the list's folder.
        std::string path = root;
        int level = 2;
        std::size_t start = root.size();
        // Adds one row per folder name. With root "/" and folder "/srv/data/", start 1 finds the
        // slash at 4 and adds "/srv/" at level 2, start 5 finds the one at 9 and adds "/srv/data/"
        // at level 3, then start is 10, the length, and the loop ends. The last row added is the
        // current one.
        while (start < dir.size()) {
            std::size_t end = dir.find('/', start);
            if (end == std::string::npos) end = dir.size();
            // An empty name, as a doubled slash gives, makes no row and uses up no level.
            if (end > start) {
                path += dir.substr(start, end - start) + "/";
                current = add(level++, path, shellName(WithoutSlash(path), icon), icon);
            }
            start = end + 1;
        }
    }
    for (const std::string& folder :
         {GetShellFolder(TShellFolder::Documents), GetShellFolder(TShellFolder::Desktop), ExtraFolder}) {
        // Special folders that are not set get no row. These rows never become the current one,
        // even when the list shows that folder; its row in the drive's chain does.
        if (folder.empty()) continue;
        int icon = 0;
        add(1, folder, shellName(WithoutSlash(folder), icon), icon);
    }
    if (current >= 0) {
        // Marks the list's place, so "2:/srv/" turns into "T2:/srv/". At most one row has the
        // mark, and Choose takes it off before parsing.
        setItemData(current, QStringLiteral("T") + itemData(current, RawRole).toString(), RawRole);
        setItemIcon(current, QIcon::fromTheme(QStringLiteral("folder-open"), itemIcon(current)));
    }
    setCurrentIndex(current);
    refilling_ = false;
}

QStringList TRvFileComboBox::ItemTexts() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i) texts << itemData(i, RawRole).toString();
    return texts;
}

void TRvFileComboBox::Choose(int index) {
    if (!linkedFileList_ || index < 0 || index >= count()) return;
    QString raw = itemData(index, RawRole).toString();
    if (raw.startsWith(u'T')) raw.remove(0, 1);
    // Cuts at the first colon only, so a colon inside a folder name survives.
    const QString path = raw.mid(raw.indexOf(u':') + 1);
    TRvFileListView* list = linkedFileList_;
    // The row number is tested as well as the text, because the first row stands for the drives
    // view and has no path of its own.
    if (index == 0 && path == u"Drives") {
        list->SetDirectory({});
        if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
        list->setFocus();
        return;
    }
    const std::string p = ToFileName(path);
    if (p.empty() || IsDir(p)) {
        list->SetDirectory(p);
        if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
        if (list->isVisible()) list->setFocus();
    } else {
        // The folder has gone since the rows were made. The list stays where it is, and the refill
        // puts the combo back on the list's folder.
        Refill();
        list->setFocus();
    }
}

void TRvFileComboBox::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    // Only the first show fills the rows; later changes come through Refill.
    if (!shown_) {
        shown_ = true;
        Refill();
    }
}

// ---- Folder tree ---------------------------------------------------------------------

class DirTreeDelegate : public QStyledItemDelegate {
public:
    explicit DirTreeDelegate(TRvDirTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The tree has to know its open caption editor: keyReleaseEvent leaves the linked list
        // alone while there is one.
        tree_->editor_ = editor;
        return editor;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // Compares first, so that the late end of an old editor does not clear the pointer to a
        // newer one.
        if (tree_->editor_ == editor) tree_->editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* node = tree_->itemFromIndex(index);
        if (!line || !node) return;
        QString caption = line->text();
        // The folder on disk is renamed first, and the node takes the new caption only if that
        // worked. A refused name leaves the old caption standing.
        if (tree_->RenameNode(node, caption)) model->setData(index, caption, Qt::EditRole);
    }

private:
    TRvDirTree* tree_;
};

TRvDirTree::TRvDirTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new DirTreeDelegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // Expanding a node is what reads its folders. A click moves the linked list, while a mere
    // change of the current node only updates the remembered folder.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { OpenNode(node); });
    connect(this, &QTreeWidget::itemClicked, this, [this] { MoveLinkedList(); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    // The current folder's drive remembers it from the start.
    const std::string cwd = WithSlash(ToFileName(QDir::currentPath()));
    const int drive = DriveOfPath(DriveMask(), cwd);
    // Reload falls back on this entry when no earlier selection can be restored.
    if (drive >= 0) remembered_[DriveMask()[static_cast<std::size_t>(drive)].root] = cwd;
}

TRvDirTree::~TRvDirTree() {
    // From here on SelectionChanged returns at once and leaves the remembered folders alone.
    destroying_ = true;
    ready_ = false;
}

// Both the stored keys and the ones searched for are built here, so they compare byte for byte:
// 'u' with "/srv" gives "u/srv/".
std::string TRvDirTree::MakeKey(char state, const std::string& path) { return state + WithSlash(path); }

std::string TRvDirTree::NodeKey(const QTreeWidgetItem* node) {
    // A null node and a drive's placeholder, which has no key data, both give "". Callers use that
    // to tell them from real folders.
    return node ? StdBytes(node->data(0, KeyRole).toByteArray()) : std::string();
}

std::string TRvDirTree::NodePath(const QTreeWidgetItem* node) {
    const std::string key = NodeKey(node);
    // Drops the state letter, so "u/srv/" becomes "/srv/".
    return key.empty() ? key : key.substr(1);
}

// Searches one level only; a null parent means the drives at the top.
QTreeWidgetItem* TRvDirTree::ChildWithKey(QTreeWidgetItem* parent, const std::string& key) const {
    const int n = parent ? parent->childCount() : topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : topLevelItem(i);
        if (NodeKey(child) == key) return child;
    }
    return nullptr;
}

void TRvDirTree::SetLinkedFileList(TRvFileListView* list) {
    linkedFileList_ = list;
    // Moving to the list's folder also builds the tree if it has not been shown yet.
    if (list) SetDirectory(list->Directory());
}

void TRvDirTree::BuildOnce() {
    // The first show and the first SetDirectory both come through here, and whichever is earlier
    // does the build.
    if (!built_) Rebuild();
}

// Replaces all nodes with one closed node per drive, so the selection and the levels read so far
// are lost. Call Reload to keep the selection.
void TRvDirTree::Rebuild() {
    // OnAddDir runs in the middle of the build; a call back into Rebuild from there must not clear
    // the nodes being made.
    if (loading_) return;
    loading_ = true;
    built_ = true;
    // Keeps SelectionChanged quiet while nodes come and go, so that the remembered folders outlive
    // the rebuild.
    ready_ = false;
    WaitCursor wait;
    setUpdatesEnabled(false);
    clear();
    // The shared listing is read only when it is empty. Otherwise the tree uses it as it stands,
    // so a rebuild alone does not notice a new mount point.
    if (DriveMask().empty()) ReadDriveMask();
    for (const TDrive& drive : DriveMask()) {
        bool add = true;
        if (OnAddDir) OnAddDir(drive.root, add);
        if (!add) continue;
        const TShellInfo info = GetShellInfo(drive.root);
        auto* node = new QTreeWidgetItem(this);
        node->setText(0, info.ok ? info.displayName : DriveDisplayName(drive.root));
        node->setIcon(0, IconOf(info.icon));
        // The 'z' says that the drive's folder has not been read; OpenNode changes it to 'u'.
        node->setData(0, KeyRole, QtBytes(MakeKey('z', drive.root)));
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        // A child without a key, there only to give the closed drive an expand button without
        // touching its disk.
        auto* placeholder = new QTreeWidgetItem(node);
        placeholder->setText(0, QStringLiteral("drive content"));
    }
    ready_ = true;
    setUpdatesEnabled(true);
    if (currentItem()) scrollToItem(currentItem(), QAbstractItemView::PositionAtTop);
    loading_ = false;
}

bool TRvDirTree::AddFolderNode(QTreeWidgetItem* parent, const std::string& path) {
    // Keys are unique among a node's children: a mount point is reachable
    // both as a drive of its own and as a folder of the drive that holds it.
    const std::string key = MakeKey('u', path);
    // False tells the caller that no node was made.
    if (ChildWithKey(parent, key)) return false;
    const TShellInfo info = GetShellInfo(WithoutSlash(path));
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, info.ok ? info.displayName : FromFileName(WithoutSlash(path)));
    node->setIcon(0, IconOf(info.ok ? info.icon : FolderIconIndex()));
    node->setData(0, KeyRole, QtBytes(key));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return true;
}

// Reads one level below a node, once: existing children are taken as the complete answer. An
// unopened drive counts as having children because of its placeholder, so OpenNode has to remove
// that first. A folder without sub-folders is read again on each call.
void TRvDirTree::AddSubfolders(QTreeWidgetItem* node) {
    if (!node || node->childCount() > 0) return;
    const std::string path = NodePath(node);
    if (path.empty()) return;
    std::vector<TSearchRec> found;
    FindFiles(path, "*", faReadOnly | faHidden | faSysFile | faDirectory | faArchive, found);
    std::vector<std::string> names;
    for (const TSearchRec& rec : found) {
        if (rec.name == "." || rec.name == "..") continue;
        // A symbolic link counts as a folder when its target is one.
        const bool folder = (rec.attr & faDirectory) || (rec.link && IsDir(path + rec.name));
        if (!folder) continue;
        bool add = true;
        if (OnAddDir) OnAddDir(path + rec.name + "/", add);
        if (add) names.push_back(rec.name);
    }
    // Sorts without regard to case, then by bytes where that gives a tie. "Data" and "data" can
    // both exist here, and the second test puts "Data" first every time.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = QString::compare(FromFileName(a), FromFileName(b), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    for (const std::string& name : names)
        if (!AddFolderNode(node, path + name + "/")) break;
}

void TRvDirTree::OpenNode(QTreeWidgetItem* node) {
    if (!node) return;
    WaitCursor wait;
    const std::string key = NodeKey(node);
    if (!key.empty() && key[0] == 'z') {
        // takeChildren hands the items over to the caller, so they have to be deleted here.
        for (QTreeWidgetItem* placeholder : node->takeChildren()) delete placeholder;
        // The state changes before the read, so a second opening does not throw the real
        // sub-folders away as if they were the placeholder.
        node->setData(0, KeyRole, QtBytes(MakeKey('u', key.substr(1))));
        AddSubfolders(node);
    }
    // One level further, so that each child shows an expand button exactly
    // when it has sub-folders.
    for (int i = 0; i < node->childCount(); ++i) AddSubfolders(node->child(i));
}

void TRvDirTree::GetDirectory(std::string& path) const {
    QTreeWidgetItem* node = currentItem();
    // The current node counts only while it is also selected; otherwise the result is "".
    path = node && node->isSelected() ? NodePath(node) : std::string();
}

std::string TRvDirTree::Directory() const {
    std::string path;
    GetDirectory(path);
    return path;
}

// Looks among the nodes already read and reads nothing itself, so null can also mean that the
// folder's level has not been opened. SetDirectory does the reading walk.
QTreeWidgetItem* TRvDirTree::FindNode(const std::string& path) const {
    const std::string p = WithSlash(Native(path));
    QTreeWidgetItem* node = nullptr;
    std::size_t best = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const std::string root = NodePath(topLevelItem(i));
        // The longest matching root wins: for "/media/disk/a/" both "/" and "/media/disk/" fit,
        // and the second is taken. The closing slash of a root keeps "/media/disk/" from matching
        // "/media/disk2/".
        if (!root.empty() && p.compare(0, root.size(), root) == 0 && root.size() > best) {
            node = topLevelItem(i);
            best = root.size();
        }
    }
    if (!node) return nullptr;
    std::string walked = NodePath(node);
    // Grows the path by one name per step. For "/srv/data/" under "/" it tries "/srv/", then
    // "/srv/data/", and stops when the lengths are equal. The trailing slash of the path
    // guarantees that find succeeds.
    while (walked.size() < p.size()) {
        const std::size_t end = p.find('/', walked.size());
        walked = p.substr(0, end + 1);
        node = ChildWithKey(node, MakeKey('u', walked));
        if (!node) return nullptr;
    }
    return node;
}

void TRvDirTree::SetDirectory(const std::string& path) {
    const std::string p = WithSlash(Native(path));
    BuildOnce();
    // Asking for the folder already selected ends here, without OnDirectoryChanged, which stops
    // two linked controls from calling each other in turn.
    if (p.empty() || p == Directory()) return;
    const bool isRoot =
        std::any_of(DriveMask().begin(), DriveMask().end(), [&](const TDrive& d) { return d.root == p; });
    // A drive root is accepted from the listing without looking at the disk; other paths must be
    // existing folders.
    if (!isRoot && !IsDir(p)) return;
    WaitCursor wait;

    // The drive: the top node whose folder is the longest start of the path.
    QTreeWidgetItem* node = nullptr;
    std::size_t best = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const std::string root = NodePath(topLevelItem(i));
        if (!root.empty() && p.compare(0, root.size(), root) == 0 && root.size() > best) {
            node = topLevelItem(i);
            best = root.size();
        }
    }
    bool found = node != nullptr;
    if (node) {
        // An unopened drive needs OpenNode to swap its placeholder for real folders; AddSubfolders
        // would do nothing on it.
        if (NodeKey(node)[0] == 'z')
            OpenNode(node);
        else
            AddSubfolders(node);
        std::string walked = NodePath(node);
        while (walked.size() < p.size()) {
            walked = p.substr(0, p.find('/', walked.size()) + 1);
            QTreeWidgetItem* child = ChildWithKey(node, MakeKey('u', walked));
            // The folder has no node, for instance because OnAddDir left it out. The selection
            // then stays as it was.
            if (!child) {
                found = false;
                break;
            }
            // Reads the level in which the next step looks for its child.
            AddSubfolders(child);
            node = child;
        }
    }
    if (found && node) {
        // Changes the tree's selection only. The linked list is not moved from here, which lets
        // SetLinkedFileList pass in the list's own folder.
        setCurrentItem(node);
        scrollToItem(node, QAbstractItemView::PositionAtTop);
    }
    if (OnDirectoryChanged) OnDirectoryChanged(this);
}

void TRvDirTree::Reload() {
    // Taken before Rebuild, which deletes the selected node.
    const std::string dir = Directory();
    Rebuild();
    if (!dir.empty()) SetDirectory(dir);
    // The folder could not be selected again, so its drive's root is tried next.
    if (!currentItem() && !dir.empty()) {
        const int drive = DriveOfPath(DriveMask(), dir);
        if (drive >= 0) SetDirectory(DriveMask()[static_cast<std::size_t>(drive)].root);
    }
    // With nothing selected, the first drive opens at the folder last chosen there, or at its root
    // when none is remembered.
    if (!currentItem() && topLevelItemCount() > 0) {
        QTreeWidgetItem* first = topLevelItem(0);
        const std::string root = NodePath(first);
        const auto remembered = remembered_.find(root);
        const std::string path = remembered == remembered_.end() ? root : remembered->second;
        SetDirectory(path);
        // The remembered folder may have been deleted; the drive's own node is the last resort.
        if (Directory() != path) setCurrentItem(first);
    }
}

void TRvDirTree::SelectionChanged() {
    if (!ready_ || destroying_) return;
    QTreeWidgetItem* node = currentItem();
    const std::string path = NodePath(node);
    // No node, or a drive's placeholder: there is no folder to remember.
    if (path.empty()) return;
    while (node->parent()) node = node->parent();
    // The loop above has climbed to the drive, so selecting "/srv/data/" is stored under "/".
    remembered_[NodePath(node)] = path;
}

void TRvDirTree::NewFolder(const std::string& base, std::string& path) {
    const std::string dir = Directory();
    // Without a selected folder nothing is made, and path keeps the caller's value, as it does
    // when creation fails.
    if (dir.empty()) return;
    const std::string candidate = FirstFreeFolderName(dir, base);
    if (!QDir().mkpath(FromFileName(candidate))) return;
    // A full reload is needed because AddSubfolders skips a node that already has children, and so
    // would not see the new folder.
    Reload();
    SetDirectory(candidate);
    path = candidate;
    // Checks that the new folder really got selected; otherwise the caption editor would open on
    // some other node.
    if (currentItem() && Directory() == WithSlash(candidate)) editItem(currentItem(), 0);
}

bool TRvDirTree::RenameNode(QTreeWidgetItem* node, QString& caption) {
    if (!node || !node->parent() || caption.isEmpty()) return false;  // drives keep their names
    const std::string oldPath = WithoutSlash(NodePath(node));
    if (oldPath.empty() || oldPath == "/") return false;
    std::string newPath;
    // The disk comes first: if the rename is refused, no key has changed yet.
    if (!RenameEntry(oldPath, ToFileName(caption), newPath)) return false;
    // Keys are made as every lookup makes them, so the renamed folder and
    // what was read below it can be entered at once.
    const std::string oldPrefix = WithSlash(oldPath), newPrefix = WithSlash(newPath);
    // Visits the renamed node and everything read below it, since each key holds the full path.
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* n = pending.back();
        pending.pop_back();
        const std::string key = NodeKey(n);
        // Position 0 is the state letter, so the old path is compared from 1. Renaming
        // "/srv/data/" to "/srv/old/" turns "u/srv/data/" into "u/srv/old/" and "u/srv/data/x/"
        // into "u/srv/old/x/".
        if (key.size() > oldPrefix.size() && key.compare(1, oldPrefix.size(), oldPrefix) == 0)
            n->setData(0, KeyRole, QtBytes(MakeKey(key[0], newPrefix + key.substr(1 + oldPrefix.size()))));
        for (int i = 0; i < n->childCount(); ++i) pending.push_back(n->child(i));
    }
    if (OnDirectoryChanged) OnDirectoryChanged(this);
    return true;
}

bool TRvDirTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Drives and the placeholder of an unopened drive keep their captions.
    if (state() != EditingState && trigger != NoEditTriggers) {
        const QTreeWidgetItem* node = itemFromIndex(index);
        if (!node || !node->parent() || NodeKey(node).empty()) return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

void TRvDirTree::MoveLinkedList() {
    const std::string dir = Directory();
    // The list moves before the callback, so a handler finds it already asked to go to the new
    // folder. With no folder selected the path is "", which is the list's drives view.
    if (linkedFileList_) linkedFileList_->SetDirectory(dir);
    if (OnDirectoryChanged) OnDirectoryChanged(this);
}

void TRvDirTree::keyReleaseEvent(QKeyEvent* event) {
    // Acting on the release and ignoring auto-repeat means that holding an arrow key down reads
    // one folder at the end, not each one passed. Key releases during a caption edit do not count.
    if (state() != EditingState && !editor_ && !event->isAutoRepeat()) MoveLinkedList();
    QTreeWidget::keyReleaseEvent(event);
}

void TRvDirTree::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        BuildOnce();
    }
}

// ---- Folder dialog -------------------------------------------------------------------

void TPathDialog::SetOptions(TPathOptions options) {
    // The browse flags of the platform dialog, kept for callers that read
    // them; once added they stay.
    static constexpr int flags[] = {0x1000, 0x2000, 0x0002, 0x0008, 0x0001, 0x0004};
    // The table above is indexed by TPathFlags, so both must keep the same order. With
    // pfReturnOnlyFSDirs (4) and pfStatusText (5) the loop adds 0x0001 and 0x0004, which gives
    // 0x0005. Execute does not use these flags.
    options_ = options;
    for (int f = pfBrowseForComputer; f <= pfStatusText; ++f)
        if (options & PathOpt(static_cast<TPathFlags>(f))) browseFlags_ |= flags[f];
}

bool TPathDialog::Execute() {
    // The status text becomes the window title.
    QFileDialog dialog(QApplication::activeWindow(), FromUtf8(StatusText));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QString chosen = FromFileName(Native(Directory));
    if (!chosen.isEmpty()) dialog.setDirectory(chosen);
    // Every folder the user moves to is the answer so far.
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [&chosen](const QString& path) {
        // Tracks folders only, and serves as the answer if the dialog reports no selection.
        if (QFileInfo(path).isDir()) chosen = path;
    });
    // A cancelled dialog leaves Directory as the caller set it.
    if (RunTaskModal(dialog) != QDialog::Accepted) return false;
    const QStringList selected = dialog.selectedFiles();
    // An explicit selection outranks the folder last moved to.
    if (!selected.isEmpty()) chosen = selected.first();
    Directory = ToFileName(chosen);
    return true;
}

// ---- Free routines ---------------------------------------------------------------------

void EnsureWritableFolder(const std::string& folder, const std::string& prompt, std::string& result,
                          std::string* reason) {
    // Cleared first, so that every way out other than a passed probe gives "".
    result.clear();
    std::string why;
    try {
        std::string current = Native(folder);
        // Each round probes one folder and, if that fails, asks for another. There is no limit on
        // the rounds: only a folder that passes, a cancel or an exception ends them. An empty
        // folder skips the probe and asks without a reason.
        while (true) {
            if (current.empty())
                why.clear();
            else if (ProbeWritableFolder(current, &why)) {
                result = current;
                if (reason) reason->clear();
                return;
            }
            TPathDialog dialog;
            std::string status = prompt;
            // Puts the reason in brackets after the prompt: "Choose a folder" and "disk full" give
            // "Choose a folder (disk full)", while an empty prompt gives just "disk full". Both
            // tests see the prompt alone, since the right side is built before it is appended.
            if (!why.empty()) status += (status.empty() ? "" : " (") + why + (status.empty() ? "" : ")");
            if (!status.empty()) dialog.StatusText = status;
            if (!dialog.Execute()) {
                result.clear();
                // This is the reason of the last failed probe, or "" when no folder had been
                // given.
                if (reason) *reason = why;
                return;
            }
            current = dialog.Directory;
        }
    } catch (const std::exception& e) {
        // An exception ends like a cancel, with its text as the reason, and does not reach the
        // caller.
        result.clear();
        if (reason) *reason = e.what();
    } catch (...) {
        result.clear();
    }
}

void AddToRecentDocs(const std::string& fileName) {
    AddToRecentDocuments(Native(fileName), QApplication::applicationDisplayName());
}

}  // namespace tavora
