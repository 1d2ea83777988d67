#include "publish/widgets/uRvFtpViews.h"

#include <QApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/TextBytes.h"
#include "foundation/controls/ColumnFit.h"
#include "publish/ip_misc.h"

namespace tavora {

namespace {

constexpr const char* typeDirectory = "Directory";
constexpr const char* typeFile = "File";
constexpr const char* typeLink = "Link";
constexpr int roleDate = Qt::UserRole + 1;
constexpr int roleOldName = Qt::UserRole + 2;
// The name as the server gave it, byte for byte: what every command of the
// row sends. The text shown may differ (bytes that are no UTF-8).
constexpr int roleServerName = Qt::UserRole + 3;

std::string ServerName(const QTreeWidgetItem* row) {
    const QVariant raw = row->data(TRvFTPlistView::colName, roleServerName);
    if (!raw.isValid()) return ToUtf8(row->text(TRvFTPlistView::colName));
    const QByteArray bytes = raw.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A link's row shows "name -> target"; its commands name the link alone.
std::string LinkOwnName(std::string name) {
    const std::size_t arrow = name.find(" -> ");
    if (arrow != std::string::npos) name.erase(arrow);
    return name;
}

// What a command on the row names on the server.
std::string CommandName(const QTreeWidgetItem* row) {
    const std::string name = ServerName(row);
    return row->text(TRvFTPlistView::colType) == FromUtf8(typeLink) ? LinkOwnName(name) : name;
}

void SetServerName(QTreeWidgetItem* row, const std::string& name) {
    row->setData(TRvFTPlistView::colName, roleServerName, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

// Days since 30 December 1899 as the date and time they name. The days are
// a local time already (as a listing gives it): the date and time are read
// off as they are, with no time zone applied. Through the local zone each
// row cost a look-up of the zone's rules (a file read), hundreds per listing.
QDateTime FromDays(double days) {
    constexpr qint64 msPerDay = 86400000;
    const qint64 ms = static_cast<qint64>(std::llround(days * double(msPerDay)));
    qint64 day = ms / msPerDay, rest = ms % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --day;
    }
    return QDateTime(QDate(1899, 12, 30).addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)),
                     Qt::UTC);
}

QString DateText(double days) {
    return days != 0 ? QLocale().toString(FromDays(days), QLocale::ShortFormat) : QString();
}

std::string Extension(const QString& name) {
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? std::string() : ToUtf8(name.mid(dot));
}

}  // namespace

// ---- transfer bar -----------------------------------------------------------

TRvFtpTxRxBar::TRvFtpTxRxBar(QWidget* parent)
    : TClientTransferBar({40, 48, 64, 120, Qt::AlignRight | Qt::AlignVCenter, true, false}, parent) {}

void TRvFtpTxRxBar::TransferProgress(std::int64_t& done, std::int64_t& total) const {
    done = comm_->BytesDone;
    total = comm_->BytesTotal;
}

QString TRvFtpTxRxBar::TransferText() const { return FromUtf8(comm_->StatusText); }

void TRvFtpTxRxBar::AbortTransfer() { comm_->Abort(); }

// ---- remote list --------------------------------------------------------------

namespace {

// What the remote order compares of a row, read once: sorting compared the
// rows' texts converted anew for each comparison.
struct TRemoteSortKey {
    explicit TRemoteSortKey(const QTreeWidgetItem* row)
        : item(row), type(ToUtf8(row->text(TRvFTPlistView::colType))), name(ServerName(row)) {}
    const QTreeWidgetItem* item;
    std::string type, name;
};

int CompareRemoteKeys(const TRemoteSortKey& a, const TRemoteSortKey& b, TFileSortType key, bool reversed) {
    int r = a.type < b.type ? -1 : (b.type < a.type ? 1 : 0);
    if (r == 0) {
        const auto byName = [&] { return a.name < b.name ? -1 : (b.name < a.name ? 1 : 0); };
        switch (key) {
            case fsName: r = byName(); break;
            case fsSize: {
                const qlonglong sa = ("0" + a.item->text(1)).toLongLong(), sb = ("0" + b.item->text(1)).toLongLong();
                r = sa < sb ? -1 : (sb < sa ? 1 : 0);
                break;
            }
            case fsType: {
                const std::string ea = Extension(a.item->text(0)), eb = Extension(b.item->text(0));
                r = ea < eb ? -1 : (eb < ea ? 1 : byName());
                break;
            }
            case fsDate: {
                const double da = a.item->data(TRvFTPlistView::colDate, roleDate).toDouble();
                const double db = b.item->data(TRvFTPlistView::colDate, roleDate).toDouble();
                r = da > db ? -1 : (db > da ? 1 : 0);  // newest first
                break;
            }
            default: break;
        }
    }
    return reversed ? -r : r;
}

}  // namespace

int CompareRemoteItems(const QTreeWidgetItem* a, const QTreeWidgetItem* b, TFileSortType key, bool reversed) {
    return CompareRemoteKeys(TRemoteSortKey(a), TRemoteSortKey(b), key, reversed);
}

TRvFTPlistView::TRvFTPlistView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderLabels({"Name", "Size", "Type", "Modified"});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    // One line of text a row: the row height is measured once, not for each
    // row on every layout, which would size the columns to their contents again
    // for every row (hundreds of pages or server files).
    setUniformRowHeights(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { SortItems(TFileSortType(column)); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == colName && !filling_) CaptionEdited(item);
    });
}

int TRvFTPlistView::sizeHintForColumn(int column) const {
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return FlatColumnWidthHint(*this, option, column);
}

TRvFtpComm* TRvFTPlistView::Comm() const { return LinkedFTPbar ? LinkedFTPbar->Comm() : nullptr; }

void TRvFTPlistView::SetDirectory(const std::string& value) {
    TRvFtpComm* comm = Comm();
    // A folder asked for while a request runs is refused once, with the
    // message, rather than by each step that would follow.
    if (!comm || comm->RefuseWhenBusy()) return;
    // The line says what this request does, not what the one before did.
    if (OnStatus) OnStatus(std::string());
    bool changed = false;
    std::string refusal;
    if (value != directory_) {
        std::string folder = value.empty() ? "/" : value;
        if (folder.back() != '/') folder += '/';
        const std::string old = directory_;
        directory_ = folder;
        const int reply = comm->ChangeDir(folder);
        if (reply == 0) {
            // Stopped (the connection being made, or the change): nothing
            // more goes to the server, no listing nor a new connection.
            directory_ = old;
            Stopped();
            if (OnDirectoryChange) OnDirectoryChange();
            return;
        }
        if (reply < 0 && !comm->Client.Connected()) {
            // No connection could be made: a listing would only try again,
            // for another whole time-out. The list shows nothing of a server
            // it cannot reach.
            directory_ = old;
            clear();
            ReloadPending = true;
            ListingFailure = comm->ReplyText();
            if (ListingFailure.empty()) ListingFailure = "no connection to " + comm->Client.HostName;
            if (OnReload) OnReload();
            if (OnStatus) OnStatus("Listing failed: " + ListingFailure);
            if (OnDirectoryChange) OnDirectoryChange();
            return;
        }
        if (reply / 100 != 2) {
            directory_ = old;
            refusal = "Opening the folder " + folder + " failed: " + comm->ReplyText();
        } else {
            changed = true;
        }
    }
    bool reloaded = false;
    if (changed || ReloadPending) {
        if (ReloadPending) directory_.clear();
        Reload();
        reloaded = true;
    }
    // Said after the listing, which would clear the line: the list shows
    // another folder than the one asked for, and the user is told why (and
    // why that one could not be listed either, when so).
    if (!refusal.empty() && OnStatus)
        OnStatus(reloaded && !ListingFailure.empty() ? refusal + " Listing failed: " + ListingFailure : refusal);
    if (OnDirectoryChange) OnDirectoryChange();
}

void TRvFTPlistView::SetFileSortType(TFileSortType value) {
    if (value == sortType_) return;
    sortType_ = value;
    SortItems(value);
}

QTreeWidgetItem* TRvFTPlistView::AddEntry(const std::string& name, std::int64_t size, const char* type, double date) {
    QTreeWidgetItem* item = MakeEntry(name, size, type, date);
    addTopLevelItem(item);
    return item;
}

QTreeWidgetItem* TRvFTPlistView::MakeEntry(const std::string& name, std::int64_t size, const char* type, double date,
                                           const QString* dateText) {
    auto* item = new QTreeWidgetItem;
    item->setText(colName, FromUtf8(name));
    item->setText(colSize, size > 0 ? QString::number(size) : QString());
    item->setText(colType, FromUtf8(type));
    item->setText(colDate, dateText ? *dateText : DateText(date));
    item->setData(colDate, roleDate, date);
    item->setData(colName, roleOldName, FromUtf8(name));
    SetServerName(item, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    static const QFileIconProvider icons;
    static const QIcon folder = icons.icon(QFileIconProvider::Folder), file = icons.icon(QFileIconProvider::File);
    item->setIcon(colName, std::string(type) != typeFile ? folder : file);
    return item;
}

void TRvFTPlistView::Reload() {
    TRvFtpComm* comm = Comm();
    if (!comm || comm->Client.HostName.empty()) return;
    // A reload asked for while a listing still runs leaves the list and the
    // folder to that listing.
    if (comm->RefuseWhenBusy()) return;
    if (OnStatus) OnStatus(std::string());
    if (!comm->Client.Connected()) {
        if (LinkedFTPCombo) LinkedFTPCombo->ShowHost(comm->Client.HostName);
        const std::string shown = directory_;
        directory_ = "/";
        const int connected = comm->Connect();
        if (connected == 0) {
            Stopped();
            return;
        }
        if (connected / 100 != 2) {
            // The list stays on the folder it showed, so that going up or
            // choosing another folder still leaves it.
            directory_ = shown;
            if (LinkedFTPCombo) LinkedFTPCombo->Rebuild();
            // The rows of the last listing are no answer of this one.
            clear();
            ListingFailure = comm->Reply == 0 ? std::string() : comm->ReplyText();
            // Said in the status line: a folder that cannot be entered again
            // has no box of its own.
            if (OnStatus && !ListingFailure.empty()) OnStatus("Listing failed: " + ListingFailure);
            return;
        }
    }
    bool failed = false;
    ListingFailure.clear();
    std::string folder;
    if (comm->CurrentDir(folder) == 0) {
        directory_.clear();
        Stopped();
        return;
    }
    directory_ = folder;
    if (comm->Reply / 100 == 2) {
        if (LinkedFTPCombo) LinkedFTPCombo->Rebuild();
    } else {
        directory_.clear();
        failed = true;
        if (comm->Reply != 0) ListingFailure = comm->ReplyText();
    }
    if (!failed) {
        const int listed = comm->List("");
        if (listed == 0) {
            Stopped();
            return;
        } else if (listed / 100 != 2 && comm->ReconnectAndList(directory_) / 100 != 2) {
            // An empty list here would read as an empty folder: the user is
            // told the server's reply instead.
            failed = true;
            if (comm->Reply != 0) ListingFailure = comm->ReplyText();
        }
    }
    if (failed) {
        // Whatever made the listing fail, the rows of the one before are no
        // answer of the server now (files gone since would still show).
        const QSignalBlocker block(this);
        clear();
    } else {
        const QSignalBlocker block(this);
        filling_ = true;
        clear();
        setUpdatesEnabled(false);
        ReloadPending = false;
        // The rows are made apart and enter the list at once, sorted: one at
        // a time, each made the list measure its columns again.
        QList<QTreeWidgetItem*> rows;
        // Files stored together share their date: each is written out once.
        double shownDate = 0;
        QString shownText;
        for (;;) {
            T_Filedata entry;
            comm->Client.NextEntry(entry);
            if (entry.kind == TFtpEntryKind::None) break;
            if (entry.name == "." || entry.name == "..") continue;
            const char* type = entry.kind == TFtpEntryKind::Directory ? typeDirectory
                               : entry.kind == TFtpEntryKind::Link    ? typeLink
                                                                      : typeFile;
            if (entry.date != shownDate) {
                shownDate = entry.date;
                shownText = DateText(entry.date);
            }
            rows.append(MakeEntry(entry.name, entry.size, type, entry.date, &shownText));
        }
        SortRows(rows, sortType_);
        addTopLevelItems(rows);
        setUpdatesEnabled(true);
        filling_ = false;
    }
    if (OnReload) OnReload();
    if (OnStatus) OnStatus(ListingFailure.empty() ? std::string() : "Listing failed: " + ListingFailure);
}

void TRvFTPlistView::Stopped() {
    // Stopped (a step answers 0): nothing is retried, and the rows of an
    // earlier listing go, which would read as the folder's present
    // contents; the next folder set lists again.
    clear();
    ReloadPending = true;
    TRvFtpComm* comm = Comm();
    ListingFailure = comm ? comm->StoppedText() : std::string(InterruptedByUser);
    if (OnReload) OnReload();
    if (OnStatus) OnStatus(ListingFailure);
}

void TRvFTPlistView::Disconnect() {
    directory_.clear();
    ReloadPending = true;
    // The path box and the list show nothing of a connection that is gone
    // (the next server may be another).
    clear();
    if (LinkedFTPCombo) {
        LinkedFTPCombo->Rebuilding = true;
        LinkedFTPCombo->clear();
        LinkedFTPCombo->Rebuilding = false;
    }
    if (TRvFtpComm* comm = Comm()) {
        comm->Abort();
        comm->Quit();
    }
}

void TRvFTPlistView::GoUp() {
    TRvFtpComm* comm = Comm();
    if (!comm || comm->RefuseWhenBusy() || directory_ == "/" || directory_.empty()) return;
    std::string d = directory_;
    std::size_t i = d.size() >= 2 ? d.rfind('/', d.size() - 2) : std::string::npos;
    SetDirectory(i == std::string::npos ? "/" : d.substr(0, i + 1));
}

void TRvFTPlistView::Open(bool fromDoubleClick) {
    QTreeWidgetItem* item = currentItem();
    if (!item || !item->isSelected()) {
        const auto sel = selectedItems();
        item = sel.isEmpty() ? nullptr : sel.front();
    }
    TRvFtpComm* comm = Comm();
    if (!item || !comm || comm->RefuseWhenBusy()) return;
    if (!fromDoubleClick && directory_ == "/") return;
    const std::string type = ToUtf8(item->text(colType));
    if (type != typeLink && type != typeDirectory) return;
    SetDirectory(directory_ + CommandName(item) + "/");
}

void TRvFTPlistView::OpenSelected() { Open(false); }

void TRvFTPlistView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item) setCurrentItem(item);
    Open(true);
}

void TRvFTPlistView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && RightMouseSelect) {
        if (QTreeWidgetItem* item = itemAt(event->pos())) {
            setCurrentItem(item);
            emit itemClicked(item, 0);
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void TRvFTPlistView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && !ReadOnly &&
        state() != QAbstractItemView::EditingState) {
        DeleteSelected();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

int TRvFTPlistView::NewFolder(const std::string& name) {
    TRvFtpComm* comm = Comm();
    if (!comm || comm->RefuseWhenBusy()) return -1;
    const int reply = comm->MakeDir(directory_ + name);
    Report(reply, "Making the folder " + name);
    if (reply / 100 == 2) {
        filling_ = true;
        QTreeWidgetItem* item = AddEntry(name, 0, typeDirectory, LocalNow());
        filling_ = false;
        SortItems(sortType_);
        clearSelection();
        setCurrentItem(item);
        item->setSelected(true);
        if (!ReadOnly) editItem(item, colName);
    }
    return reply;
}

void TRvFTPlistView::RenameSelected() {
    if (ReadOnly) return;
    if (QTreeWidgetItem* item = currentItem()) editItem(item, colName);
}

void TRvFTPlistView::CaptionEdited(QTreeWidgetItem* item) {
    const QString old = item->data(colName, roleOldName).toString();
    const QString now = item->text(colName);
    if (old == now) return;
    TRvFtpComm* comm = Comm();
    bool ok = false;
    if (!ReadOnly && comm && !comm->RefuseWhenBusy() && !now.isEmpty() && !now.contains(u'/')) {
        const bool link = item->text(colType) == FromUtf8(typeLink);
        const int reply =
            comm->Rename(directory_ + CommandName(item), directory_ + (link ? LinkOwnName(ToUtf8(now)) : ToUtf8(now)));
        Report(reply, "Renaming " + ToUtf8(old));
        ok = reply / 100 == 2;
    }
    filling_ = true;
    if (ok) {
        item->setData(colName, roleOldName, now);
        SetServerName(item, ToUtf8(now));
    } else {
        item->setText(colName, old);
    }
    filling_ = false;
}

void TRvFTPlistView::DeleteSelected() {
    TRvFtpComm* comm = Comm();
    const auto selected = selectedItems();
    if (!comm || selected.isEmpty() || comm->RefuseWhenBusy()) return;
    setUpdatesEnabled(false);
    std::vector<QTreeWidgetItem*> gone;
    int failed = 0, reply = 200;
    std::string name, firstFailure;
    for (QTreeWidgetItem* item : selected) {
        name = CommandName(item);
        const std::string path = directory_ + name;
        // A link is removed as a file is, whatever it points to.
        reply = item->text(colType) == FromUtf8(typeDirectory) ? comm->RemoveDir(path) : comm->DeleteFile(path);
        if (reply / 100 == 2) {
            gone.push_back(item);
            continue;
        }
        // Stopped, or no connection: the next one would only connect again.
        if (reply <= 0) break;
        // A refusal is the item's own; the others go on.
        if (failed++ == 0) firstFailure = "Deleting " + name + " failed: " + comm->ReplyText();
    }
    for (QTreeWidgetItem* item : gone) delete item;
    setUpdatesEnabled(true);
    if (reply <= 0) {
        Report(reply, "Deleting " + name);
    } else if (failed > 0) {
        // The first refusal says why; the count says how many more.
        if (OnStatus)
            OnStatus(failed == 1 ? firstFailure
                                 : firstFailure + " (" + std::to_string(failed) + " of " +
                                       std::to_string(selected.size()) + " not deleted)");
    } else if (OnStatus) {
        OnStatus(std::string());
    }
}

void TRvFTPlistView::Report(int reply, const std::string& what) {
    if (!OnStatus) return;
    TRvFtpComm* comm = Comm();
    if (reply / 100 == 2)
        OnStatus(std::string());
    else if (reply == 0)
        OnStatus(comm ? comm->StoppedText() : std::string(InterruptedByUser));
    else
        OnStatus(what + " failed: " + (comm ? comm->ReplyText() : std::string()));
}

std::string TRvFTPlistView::SelectedType() const {
    const auto sel = selectedItems();
    return sel.isEmpty() ? std::string() : ToUtf8(sel.front()->text(colType));
}

std::string TRvFTPlistView::ItemFileName(const QTreeWidgetItem* item) const {
    return item && item->text(colType) == FromUtf8(typeFile) ? ServerName(item) : std::string();
}

std::string TRvFTPlistView::FindFolder(const std::string& name) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        if (item->text(colType) == FromUtf8(typeDirectory) && ServerName(item) == name) return "/" + name;
    }
    return {};
}

bool TRvFTPlistView::ListedFile(const std::string& name, std::int64_t& size) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        if (item->text(colType) != FromUtf8(typeFile) || ServerName(item) != name) continue;
        size = item->text(colSize).toLongLong();  // empty for 0
        return true;
    }
    return false;
}

void TRvFTPlistView::NoteStored(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    if (files.empty()) return;
    const double now = LocalNow();
    const QString shownNow = DateText(now);
    // The rows are changed out of the list and come back at once: each
    // change of a row in it made the list measure its columns again (a tenth
    // of a second for a few files beside hundreds).
    QTreeWidgetItem* current = currentItem();
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    std::unordered_map<std::string, QTreeWidgetItem*> byName;  // type and name
    for (QTreeWidgetItem* row : rows) byName.emplace(ToUtf8(row->text(colType)) + '/' + ServerName(row), row);
    for (const auto& [path, size] : files) {
        const std::size_t slash = path.find('/');
        const std::string name = slash == std::string::npos ? path : path.substr(0, slash);
        const char* type = slash == std::string::npos ? typeFile : typeDirectory;
        if (name.empty()) continue;
        QTreeWidgetItem*& found = byName[std::string(type) + '/' + name];
        if (!found) {
            found = MakeEntry(name, type == typeFile ? size : 0, type, now, &shownNow);
            rows.append(found);
        } else if (type == typeFile) {
            found->setText(colSize, size > 0 ? QString::number(size) : QString());
            found->setText(colDate, shownNow);
            found->setData(colDate, roleDate, now);
        }
    }
    SortRows(rows, sortType_);
    const QSignalBlocker block(this);
    addTopLevelItems(rows);
    if (current) setCurrentItem(current);
}

void TRvFTPlistView::SortRows(QList<QTreeWidgetItem*>& rows, TFileSortType key, bool reversed) {
    std::vector<TRemoteSortKey> keys;
    keys.reserve(static_cast<std::size_t>(rows.size()));
    for (const QTreeWidgetItem* row : rows) keys.emplace_back(row);
    std::stable_sort(keys.begin(), keys.end(), [key, reversed](const TRemoteSortKey& a, const TRemoteSortKey& b) {
        return CompareRemoteKeys(a, b, key, reversed) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows[static_cast<qsizetype>(i)] = const_cast<QTreeWidgetItem*>(keys[i].item);
}

void TRvFTPlistView::SortItems(TFileSortType key, bool reversed) {
    const QSignalBlocker block(this);
    QTreeWidgetItem* current = currentItem();
    // All rows out and back in one move each: one at a time, a shown list
    // of a few hundred files took a tenth of a second and more.
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    SortRows(rows, key, reversed);
    addTopLevelItems(rows);
    if (current) setCurrentItem(current);
}

// ---- remote path combo -------------------------------------------------------

TRvFTPComboBox::TRvFTPComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &TRvFTPComboBox::Choose);
}

void TRvFTPComboBox::Rebuild() {
    if (!LinkedFTPList || !LinkedFTPbar || !LinkedFTPbar->Comm()) return;
    Rebuilding = true;
    clear();
    static QFileIconProvider icons;
    const QIcon folder = icons.icon(QFileIconProvider::Folder);
    const std::string dir = LinkedFTPList->Directory();
    // The root (the empty first component) shows as the host; other empty
    // components are skipped.
    addItem(folder, FromUtf8(LinkedFTPbar->Comm()->Client.HostName));
    std::size_t from = dir.find('/');
    from = from == std::string::npos ? dir.size() : from + 1;
    while (from < dir.size()) {
        std::size_t slash = dir.find('/', from);
        if (slash == std::string::npos) slash = dir.size();
        if (slash > from) addItem(folder, FromUtf8(dir.substr(from, slash - from)));
        from = slash + 1;
    }
    setCurrentIndex(count() - 1);
    Rebuilding = false;
}

void TRvFTPComboBox::ShowHost(const std::string& host) {
    Rebuilding = true;
    clear();
    static QFileIconProvider icons;
    addItem(icons.icon(QFileIconProvider::Folder), FromUtf8(host));
    setCurrentIndex(0);
    Rebuilding = false;
}

void TRvFTPComboBox::Choose(int index) {
    if (Rebuilding || !LinkedFTPList || index < 0) return;
    const std::string dir = LinkedFTPList->Directory();
    // Cut after the (index + 1)-th "/".
    std::size_t at = std::string::npos;
    int seen = 0;
    for (std::size_t i = 0; i < dir.size(); ++i)
        if (dir[i] == '/' && ++seen == index + 1) {
            at = i;
            break;
        }
    const std::string path = at == std::string::npos ? dir : dir.substr(0, at + 1);
    LinkedFTPList->SetDirectory(path.empty() ? "/" : path);
    Rebuild();
}

}  // namespace tavora
