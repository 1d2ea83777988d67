// The controls that show an FTP server in the publishing dialog: the transfer
// bar (Stop button, gauge and status while its wrapper works), the remote
// folder list and the remote path combo. List and combo reach the server only
// through the wrapper of the bar they are linked to.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/controls/uflview.h"
#include "publish/uRvFtp.h"
#include "publish/widgets/uTransferBar.h"

namespace tavora {

class TRvFTPlistView;
class TRvFTPComboBox;

class TRvFtpTxRxBar : public TClientTransferBar<TRvFtpComm> {
    Q_OBJECT
public:
    explicit TRvFtpTxRxBar(QWidget* parent = nullptr);

    QPointer<TRvFTPComboBox> LinkedFTPCombo;
    QPointer<TRvFTPlistView> LinkedFTPList;

protected:
    void TransferProgress(std::int64_t& done, std::int64_t& total) const override;
    QString TransferText() const override;
    void AbortTransfer() override;
};

class TRvFTPlistView : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { colName = 0, colSize = 1, colType = 2, colDate = 3 };

    explicit TRvFTPlistView(QWidget* parent = nullptr);

    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& value);
    TFileSortType FileSortType() const { return sortType_; }
    void SetFileSortType(TFileSortType value);
    bool RightMouseSelect = true;
    bool ReadOnly = false;
    bool ReloadPending = true;
    QPointer<TRvFTPComboBox> LinkedFTPCombo;
    QPointer<TRvFtpTxRxBar> LinkedFTPbar;
    std::function<void(const std::string& text)> OnStatus;
    std::function<void()> OnReload;
    std::function<void()> OnDirectoryChange;
    // Why the last listing failed, as the server replied ("502 ..."), or
    // what stopped it (InterruptedByUser after the user's Stop; the list is then empty); empty
    // after a listing that worked.
    std::string ListingFailure;

    void Reload();
    void Disconnect();
    void GoUp();
    void OpenSelected();
    // The double click on the selected item.
    void DblClick() { Open(true); }
    // Result: the reply code; -1 without bar or wrapper or while busy (the
    // user is told).
    int NewFolder(const std::string& name);
    void RenameSelected();
    void DeleteSelected();
    std::string SelectedType() const;
    std::string ItemFileName(const QTreeWidgetItem* item) const;
    std::string FindFolder(const std::string& name) const;
    // The size the listing gives the file `name`; false when it lists no
    // such file.
    bool ListedFile(const std::string& name, std::int64_t& size) const;
    // Files just stored into the folder shown (names relative to it, with
    // their sizes) enter the list as the server now holds them, without
    // listing the folder again; a name below a sub-folder adds that folder.
    void NoteStored(const std::vector<std::pair<std::string, std::int64_t>>& files);
    // Sorts by a sort type (the columns are in the same order); `reversed`
    // turns the order round.
    void SortItems(TFileSortType key, bool reversed = false);
    // A caption is being edited.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The column's width from the rows with the longest texts, not from
    // every row (see FlatColumnWidthHint).
    int sizeHintForColumn(int column) const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TRvFtpComm* Comm() const;
    void Open(bool fromDoubleClick);
    QTreeWidgetItem* AddEntry(const std::string& name, std::int64_t size, const char* type, double date);
    // A row not yet in the list; its date as shown, when known already.
    static QTreeWidgetItem* MakeEntry(const std::string& name, std::int64_t size, const char* type, double date,
                                      const QString* dateText = nullptr);
    static void SortRows(QList<QTreeWidgetItem*>& rows, TFileSortType key, bool reversed = false);
    void CaptionEdited(QTreeWidgetItem* item);
    // A request of a listing or a folder change answered 0.
    void Stopped();

    std::string directory_ = "/";
    TFileSortType sortType_ = fsType;
    bool filling_ = false;
};

class TRvFTPComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TRvFTPComboBox(QWidget* parent = nullptr);
    QPointer<TRvFTPlistView> LinkedFTPList;
    QPointer<TRvFtpTxRxBar> LinkedFTPbar;
    bool Rebuilding = false;

    void Rebuild();
    void ShowHost(const std::string& host);
    // The user chose the item at index.
    void Choose(int index);
};

// The remote sort order (exposed for the tests): <0, 0, >0.
int CompareRemoteItems(const QTreeWidgetItem* a, const QTreeWidgetItem* b, TFileSortType key, bool reversed = false);

}  // namespace tavora
