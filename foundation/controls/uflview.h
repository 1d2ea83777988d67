// The dialogs' own file browser controls: the file list, the drive and path
// combo box and the folder tree that follow it, the folder dialog, and the
// routine that makes sure an output folder takes files.
//
// "Drives" are the root folder "/" and the mount points (platform/Drives.h).
// The list shows either the drives (with the documents and desktop folders
// and one extra folder) or one folder, filtered by masks and attributes;
// hidden files are the dot files, shortcuts are symbolic links. When
// FolderMonitorOption is 1 the list re-reads its folder every 5000 ms on a
// client of the shared timer, so it follows files that other programs add or
// remove. Renaming refuses separators, "." and ".." and names already taken.
//
// Paths are file-system bytes, "/" separated (a "\" given by a caller is read
// as "/"); folder paths end with "/".
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/controls/DialogsNew.h"
#include "foundation/uflviewCore.h"
#include "platform/Drives.h"

namespace tavora {

class TRvSingleTimer;
class TRvFileComboBox;
class TRvDirTree;

enum TFileSortType : std::uint8_t { fsName, fsSize, fsType, fsDate };

enum TAFLVviewOption : std::uint8_t { flSeeHidden, flSeeDir, flSeeFiles, flSeeSystem, flSeeReadOnly };
using TAFLVviewOptions = std::uint8_t;
constexpr TAFLVviewOptions FlvOpt(TAFLVviewOption o) { return static_cast<TAFLVviewOptions>(1u << o); }
constexpr bool HasFlvOpt(TAFLVviewOptions options, TAFLVviewOption o) { return (options & FlvOpt(o)) != 0; }

// The type names of the drive kinds (0 to 6).
extern const char* const DriveTypeNames[7];

// The drives as the last drive listing (or a new combo box) read them.
const std::vector<TDrive>& DriveMask();
void ReadDriveMask();

// ---- File list -------------------------------------------------------------------

class TRvFileListView : public QTreeWidget {
    Q_OBJECT
public:
    using TNotify = std::function<void(TRvFileListView* sender)>;

    // The columns past the visible ones: every entry keeps these sub-items.
    enum TSubItem { siSize = 0, siType = 1, siModified = 2, siKind = 3, siPath = 4, siBytes = 5 };

    explicit TRvFileListView(QWidget* parent = nullptr);
    ~TRvFileListView() override;

    // '' is the drives view; a drive root or an existing folder is shown;
    // anything else is ignored.
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& path);
    const std::string& Mask() const { return mask_; }
    // Takes the patterns between ";"; the folder is not read again.
    void SetMask(const std::string& mask);
    const std::vector<std::string>& MaskList() const { return masks_; }
    TFileSortType FileSortType() const { return fileSortType_; }
    void SetFileSortType(TFileSortType order);
    TAFLVviewOptions Options() const { return options_; }
    void SetOptions(TAFLVviewOptions options) { options_ = options; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    TRvFileComboBox* LinkedCombo() const { return linkedCombo_; }
    void SetLinkedCombo(TRvFileComboBox* combo);
    TRvDirTree* LinkedDirTree() const { return linkedDirTree_; }
    void SetLinkedDirTree(TRvDirTree* tree);

    TNotify OnDirectoryChanged;
    // After the double-click (or Enter) action of the selected entry.
    TNotify OnDblClick;
    // A public folder shown as a third special folder in the drives view.
    std::string ExtraFolder;

    void Reload();
    void ReloadAll();
    void GoUp();
    // The file of a "file" entry, or the existing target of a "link" entry;
    // "" otherwise.
    void GetItemFile(QTreeWidgetItem* item, std::string& path) const;
    // Makes the first free folder base, base (1), ... in the folder shown;
    // its entry goes into caption editing when it is next listed. Nothing in
    // the drives view.
    void NewFolder(const std::string& base, std::string& path);
    // Ends a caption edit: keep commits the typed name, otherwise the old
    // caption comes back.
    void EndEdit(bool keep);
    // One re-read of the folder (the poll client's callback).
    void Poll();
    // Makes sure no poll or sort works on the entries before they are
    // replaced (a poll interrupted by a re-listing stops by itself).
    void WaitIdle();

    // Entries: sub-items and the entry's kind ("dir", "drive", "file",
    // "link") and full path.
    static QString SubItem(const QTreeWidgetItem* item, int index);
    static std::string ItemKind(const QTreeWidgetItem* item);
    static std::string ItemPath(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindCaption(const QString& caption) const;
    int DriveCount() const { return driveCount_; }
    int SpecialCount() const { return specialCount_; }
    TRvSingleTimer* PollClient() const { return pollClient_; }
    // The caption being edited, or null.
    QWidget* CaptionEditor() const { return editor_; }

    // The order the entries are sorted by now (see CompareFileListEntries).
    int SortOrder() const { return sortOrder_; }
    void SortBy(int order);
    // The rename of an edited caption; false keeps the old caption.
    bool RenameItem(QTreeWidgetItem* item, QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class FileListDelegate;
    void ListFolder();
    void ListDrives(bool fromPoll);
    void AddEntry(const std::string& kind, const TSearchRec& rec, const std::string& fullPath, int position);
    void SetFolderColumns();
    void SetDriveColumns();
    void DoubleClickAction(QTreeWidgetItem* item);
    int OrderForSortType() const;
    void FocusFirst();
    void RefillCombo();
    std::uint32_t FileAttributeSet() const;
    // Every entry a listing of the folder would make, in listing order.
    bool SearchFolder(std::vector<std::pair<std::string, TSearchRec>>& entries, std::vector<int>& positions) const;

    int driveCount_ = 0;
    bool renameSuppress_ = false;
    TFileSortType fileSortType_ = fsType;
    QPointer<TRvDirTree> linkedDirTree_;
    QPointer<TRvFileComboBox> linkedCombo_;
    std::string mask_ = "*.*;";
    std::string directory_;
    std::vector<std::string> masks_{"*.*"};
    TAFLVviewOptions options_ = FlvOpt(flSeeHidden) | FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly);
    std::string pendingRename_;
    bool sorting_ = false;
    bool polling_ = false;
    TRvSingleTimer* pollClient_ = nullptr;
    int specialCount_ = 0;
    int sortOrder_ = 2;
    bool readOnly_ = false;
    bool shown_ = false;
    bool listed_ = false;
    bool destroying_ = false;
    bool endingEdit_ = false;
    // Counts the refills of the list; a poll that processed messages stops
    // when the entries it holds were replaced meanwhile.
    unsigned listGeneration_ = 0;
    QPointer<QWidget> editor_;
};

// ---- Drive and path combo box --------------------------------------------------------

class TRvFileComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TRvFileComboBox(QWidget* parent = nullptr);

    TRvFileListView* LinkedFileList() const { return linkedFileList_; }
    void SetLinkedFileList(TRvFileListView* list);
    // A public folder shown after the documents and desktop folders.
    std::string ExtraFolder;

    // Drives, the chain down to the list's folder, the special folders.
    void Refill();
    // The items as level ":" path; the list's current place has a leading
    // "T" ("T0:Drives" for the drives view).
    QStringList ItemTexts() const;
    // Moves the linked list to the item (as choosing it does).
    void Choose(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TRvFileListView> linkedFileList_;
    bool refilling_ = false;
    bool shown_ = false;
};

// ---- Folder tree ---------------------------------------------------------------------

class TRvDirTree : public QTreeWidget {
    Q_OBJECT
public:
    // A folder the tree is about to show ("/"-terminated path); clearing add
    // leaves it out.
    using TAddFileEvent = std::function<void(const std::string& path, bool& add)>;
    using TNotify = std::function<void(TRvDirTree* sender)>;

    explicit TRvDirTree(QWidget* parent = nullptr);
    ~TRvDirTree() override;

    TRvFileListView* LinkedFileList() const { return linkedFileList_; }
    void SetLinkedFileList(TRvFileListView* list);
    TAddFileEvent OnAddDir;
    TNotify OnDirectoryChanged;

    void Rebuild();
    void Reload();
    // Opens every level down to the folder and selects it.
    void SetDirectory(const std::string& path);
    // The selected node's folder with its trailing "/"; "" when none.
    void GetDirectory(std::string& path) const;
    std::string Directory() const;
    void NewFolder(const std::string& base, std::string& path);
    // Reads a node's sub-folders (when it has no children yet).
    void AddSubfolders(QTreeWidgetItem* node);
    // Opening a node: a drive's placeholder goes, its sub-folders and theirs
    // are read.
    void OpenNode(QTreeWidgetItem* node);
    // The rename of an edited caption; false keeps the old caption.
    bool RenameNode(QTreeWidgetItem* node, QString& caption);

    // A node's key: state letter ("z" unopened drive, "u" read) + path with
    // its trailing "/"; "" for the placeholder of an unopened drive.
    static std::string NodeKey(const QTreeWidgetItem* node);
    static std::string NodePath(const QTreeWidgetItem* node);
    static std::string MakeKey(char state, const std::string& path);
    QTreeWidgetItem* FindNode(const std::string& path) const;
    bool Ready() const { return ready_; }
    // The caption being edited, or null.
    QWidget* CaptionEditor() const { return editor_; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class DirTreeDelegate;
    bool AddFolderNode(QTreeWidgetItem* parent, const std::string& path);
    QTreeWidgetItem* ChildWithKey(QTreeWidgetItem* parent, const std::string& key) const;
    void BuildOnce();
    void MoveLinkedList();
    void SelectionChanged();

    std::map<std::string, std::string> remembered_;  // drive root -> last folder chosen there
    bool ready_ = false;
    bool loading_ = false;
    bool shown_ = false;
    bool built_ = false;
    bool destroying_ = false;
    QPointer<TRvFileListView> linkedFileList_;
    QPointer<QWidget> editor_;
};

// ---- Folder dialog -------------------------------------------------------------------

enum TPathFlags : std::uint8_t {
    pfBrowseForComputer,
    pfBrowseForPrinter,
    pfDontGoBelowDomain,
    pfReturnFSancestors,
    pfReturnOnlyFSDirs,
    pfStatusText
};
using TPathOptions = std::uint8_t;
constexpr TPathOptions PathOpt(TPathFlags f) { return static_cast<TPathOptions>(1u << f); }

class TPathDialog : public TCommonDialogRv {
public:
    TPathDialog() = default;

    TPathOptions Options() const { return options_; }
    // Stores the options and adds their browse flags (which stay once added).
    void SetOptions(TPathOptions options);
    int BrowseFlags() const { return browseFlags_; }
    std::string StatusText;
    std::string Directory;

    // Runs task-modal; true with Directory set to the chosen folder when the
    // user confirms.
    bool Execute() override;

private:
    TPathOptions options_ = PathOpt(pfReturnOnlyFSDirs) | PathOpt(pfStatusText);
    int browseFlags_ = 0;
};

// ---- Free routines ---------------------------------------------------------------------

// Proves a folder takes new files, asking for another one (with the prompt
// and why the last one failed) as long as it does not. result: the folder
// that passed, or "" when the user cancelled; then `reason`, when given,
// says why the last folder tried could not be used. The check leaves no
// folder it made behind.
void EnsureWritableFolder(const std::string& folder, const std::string& prompt, std::string& result,
                          std::string* reason = nullptr);

// Puts a document on the desktop's list of recent documents.
void AddToRecentDocs(const std::string& fileName);

}  // namespace tavora
