/*
 * Shows the hypertexts of one server section as a sortable list, with a combo box that picks the
 * section and a bar that shows and stops the transfer. All three work on the client the bar holds.
 * Loading the sections fetches the user's rights and fills the combo; choosing a row sets that
 * section in the client and then reloads the list, which reads the client's index. That order
 * matters, because the list takes its section from the client and not from the combo. Stopping a
 * transfer empties both views.
 */
#include "publish/widgets/u3internetViews.h"

#include <QApplication>
#include <QDateTime>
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
#include <vector>

#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "publish/uServerText.h"

namespace tavora {

namespace {

// The extension's server, its listings and these settings are text of the
// extension's code page (ServerText, publish/uServerText.h).

std::string Extension(const QString& name) {
    // The part from the last dot on, dot included: "a.b.htm" gives ".htm", and a name without a
    // dot gives an empty string. Case is kept, so ".HTM" and ".htm" are different types.
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? std::string() : ServerBytes(name.mid(dot));
}

// The publishing date as the index holds it: the user's short date and long
// time; "now" when it cannot be read.
QDateTime PublishedAt(const QString& text) {
    const QLocale locale = QLocale::system();
    // Text that does not fit this format gives an invalid date, so a caller has to test isValid()
    // before comparing.
    QDateTime t =
        locale.toDateTime(text, locale.dateFormat(QLocale::ShortFormat) + " " + locale.timeFormat(QLocale::LongFormat));
    return t;
}

}  // namespace

// ---- transfer bar -----------------------------------------------------------

// The bar shows itself only while a request runs.
TOndix3TxRxBar::TOndix3TxRxBar(QWidget* parent)
    : TClientTransferBar({75, 83, 59, 150, Qt::AlignLeft | Qt::AlignVCenter, false, true}, parent) {
    // It lies over the window's status line: drawn opaque, not mixed with it.
    setAutoFillBackground(true);
    hide();
}

void TOndix3TxRxBar::TransferProgress(std::int64_t& done, std::int64_t& total) const { comm_->Progress(done, total); }

QString TOndix3TxRxBar::TransferText() const { return ServerText(comm_->TraceText()); }

void TOndix3TxRxBar::AbortTransfer() {
    comm_->Abort();
    // Stopping drops the client's sections and index: the views show none
    // either, so nothing listed can be fetched from a section no longer chosen.
    if (LinkedOndixCombo) LinkedOndixCombo->Forget();
    if (LinkedOndixList) LinkedOndixList->Reload();
}

// ---- hypertext list -------------------------------------------------------------

int CompareOndixItems(const QTreeWidgetItem* a, const QTreeWidgetItem* b, TFileSortType kind, bool reversed) {
    // Names compare as UTF-8 bytes, so case counts: "Zoo" comes before "apple".
    const std::string na = ToUtf8(a->text(0)), nb = ToUtf8(b->text(0));
    const auto byName = [&] { return na < nb ? -1 : (nb < na ? 1 : 0); };
    int r = 0;
    switch (kind) {
        case fsName: r = byName(); break;
        case fsSize: {
            // The leading "0" turns an empty size into 0 and leaves a number as it is: "01234"
            // reads as 1234. Text that is no number also counts as 0.
            const qlonglong sa = ("0" + a->text(1)).toLongLong(), sb = ("0" + b->text(1)).toLongLong();
            r = sa < sb ? -1 : (sb < sa ? 1 : 0);
            break;
        }
        case fsType: {
            const std::string ea = Extension(a->text(0)), eb = Extension(b->text(0));
            r = ea < eb ? -1 : (eb < ea ? 1 : byName());
            break;
        }
        default: {
            const QDateTime da = PublishedAt(a->text(2)), db = PublishedAt(b->text(2));
            // When either date cannot be read, r stays 0 and the two rows count as equal.
            if (da.isValid() && db.isValid()) r = da > db ? -1 : (db > da ? 1 : 0);  // newest first
            break;
        }
    }
    // Reversing only flips the sign, so rows that compare equal stay equal in both directions.
    return reversed ? -r : r;
}

TOndix3ListView::TOndix3ListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(4);
    setHeaderLabels({"Title", "Size", "Modified", "Version"});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    // Title and Size sort by their own column, the other two by date. The click does not change
    // sortType_, so the next Reload sorts by the stored type again.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortItems(column == colTitle ? fsName : column == colSize ? fsSize : fsDate);
    });
    connect(this, &QTreeWidget::itemClicked, this, [this] {
        if (OnItemClick) OnItemClick();
    });
}

TOndix3Comm* TOndix3ListView::Comm() const { return LinkedOndixBar ? LinkedOndixBar->Comm() : nullptr; }

void TOndix3ListView::SetFileSortType(TFileSortType value) {
    if (value == sortType_) return;
    sortType_ = value;
    SortItems(value);
}

// Taking a row out passes its ownership to the vector, and adding it back returns it, so nothing
// may leave the method in between. Rows are taken from the front to keep their present order,
// which the stable sort preserves among equal rows.
void TOndix3ListView::SortItems(TFileSortType kind, bool reversed) {
    std::vector<QTreeWidgetItem*> items;
    while (topLevelItemCount() > 0) items.push_back(takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(), [kind, reversed](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareOndixItems(a, b, kind, reversed) < 0;
    });
    for (QTreeWidgetItem* item : items) addTopLevelItem(item);
}

void TOndix3ListView::Reload() {
    TOndix3Comm* comm = Comm();
    // Without a client or a chosen section the rows go without any request, and StatusText stays
    // as it was.
    if (!comm || comm->SectionUrl().empty()) {
        clear();
    } else if (comm->LoadIndex() == 200) {
        clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        const auto& names = comm->IndexEntries();
        for (const std::string& entry : names) {
            auto* item = new QTreeWidgetItem(this);
            item->setIcon(0, icon);
            // An entry is title, size, version and date, separated by quote marks. In
            // Guide"2048"3"01/02/2020 the marks are at 5, 10 and 12, giving "Guide", "2048", "3"
            // and the rest as the date. Version comes before the date here, though the columns
            // show them the other way round.
            const std::size_t q1 = entry.find('"');
            if (q1 == std::string::npos) {
                item->setText(colTitle, ServerText(entry));
                continue;
            }
            const std::size_t q2 = entry.find('"', q1 + 1);
            const std::size_t q3 = q2 == std::string::npos ? std::string::npos : entry.find('"', q2 + 1);
            // Takes the text after the mark at from, up to the one at to. A missing first mark
            // gives an empty field and a missing second one takes the rest, so Guide"2048 still
            // gets its size.
            auto field = [&](std::size_t from, std::size_t to) {
                if (from == std::string::npos) return std::string();
                return entry.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
            };
            item->setText(colTitle, ServerText(entry.substr(0, q1)));
            item->setText(colSize, ServerText(field(q1, q2)));
            item->setText(colVersion, ServerText(field(q2, q3)));
            item->setText(colModified, ServerText(field(q3, std::string::npos)));
        }
        SortItems(sortType_);
        for (int c = 0; c < columnCount(); ++c) resizeColumnToContents(c);
        StatusText = names.empty() ? "No hypertext available for this section.\nHypertexts list received."
                                   : "Hypertexts list received.";
    } else {
        clear();
        if (comm->IndexUnreadable()) {
            // An empty list here would pass for an empty section: the
            // reason it could not be read is told instead.
            StatusText = comm->StatusText();
            if (OnStatus) OnStatus(this, StatusText);
        } else {
            StatusText = "Can not contact server." + comm->StatusText();
        }
    }
    if (OnReload) OnReload();
}

void TOndix3ListView::DeleteSelected() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    TOndix3Comm* comm = Comm();
    if (selected.isEmpty() || !comm) return;
    if (comm->Pass.empty()) {
        ShowInfo("Enter password!");
        return;
    }
    // Leaves without a message when no section is chosen or the client is busy with another
    // request.
    if (comm->SectionUrl().empty() || comm->Busy()) return;
    std::string list;
    for (QTreeWidgetItem* item : selected) {
        list += ServerBytes(item->text(colTitle)) + ",";
        // Only the question is shortened, to 220 bytes of names; the run below still goes through
        // the whole selection.
        if (list.size() > 220) break;
    }
    list = list.substr(0, 220) + "... ";
    if (AskYesNo("I'm deleting: " + list + "\n" + "Are you sure?\rRemember you can't undo.", idNo) != idYes) return;
    // A step that fails ends the run with its reason; "completed" is said
    // only when every one was.
    std::vector<QTreeWidgetItem*> deleted;
    std::string outcome = "Deletion completed.";
    for (QTreeWidgetItem* item : selected) {
        // 200 means deleted, 0 stopped, and -5 that the hypertexts list could not be brought up to
        // date. Whatever is not 200 ends the run.
        const int result = comm->DeleteHypertext(ServerBytes(item->text(colTitle)));
        if (result == 200) {
            deleted.push_back(item);
            continue;
        }
        // A stop has said so already, and took the sections with it.
        if (result == 0) {
            outcome.clear();
            break;
        }
        outcome = (result == -5 ? "Hypertexts list upgrade not correctly completed.\n"
                                : "Deletion  not correctly completed.\n") +
                  comm->StatusText();
        // The steps before it were done: the run did not leave everything.
        if (!deleted.empty()) {
            outcome += "\nDeleted before it:";
            for (std::size_t i = 0; i < deleted.size(); ++i)
                outcome += (i ? ", " : " ") + ServerBytes(deleted[i]->text(colTitle));
            outcome += ".";
        }
        // With five rows selected and the third failing, 2 + 1 < 5 adds this line; when the fifth
        // fails, 4 + 1 < 5 is false and nothing was left untried.
        if (deleted.size() + 1 < static_cast<std::size_t>(selected.size()))
            outcome += "\nThe other selected hypertexts were not deleted.";
        break;
    }
    for (QTreeWidgetItem* item : deleted) delete item;
    Reload();
    if (outcome.empty()) return;
    // What the run did is told last: a list that cannot be read again after
    // it tells its own reason first, and must not hide it.
    if (deleted.size() == static_cast<std::size_t>(selected.size()) && comm->IndexUnreadable())
        outcome += "\nThe list of the section could not be read again: " + comm->StatusText();
    StatusText = outcome;
    if (OnStatus) OnStatus(this, StatusText);
}

void TOndix3ListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && RightMouseSelect) {
        if (QTreeWidgetItem* item = itemAt(event->pos())) {
            // A right press on a row already selected keeps a multiple selection; on another row
            // it selects that row alone.
            if (!item->isSelected()) {
                clearSelection();
                item->setSelected(true);
            }
            // NoUpdate moves the current row without touching the selection settled above.
            setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            if (OnItemClick) OnItemClick();
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void TOndix3ListView::keyPressEvent(QKeyEvent* event) {
    // Delete counts only without Shift, Ctrl or Alt, and not in a read-only list or during an
    // edit. Otherwise the key goes to the base class.
    if (event->key() == Qt::Key_Delete &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && !ReadOnly &&
        state() != QAbstractItemView::EditingState) {
        DeleteSelected();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- section list ---------------------------------------------------------------

TOndix3ComboBox::TOndix3ComboBox(QWidget* parent) : QComboBox(parent) {
    // Qt emits activated for the user's choice only, so the setCurrentIndex calls in this class do
    // not come back through UserChoice.
    connect(this, &QComboBox::activated, this, &TOndix3ComboBox::UserChoice);
}

void TOndix3ComboBox::UserChoice(int index) {
    // A choice is ignored while sections are loading or an earlier choice is still being carried
    // out.
    if (updating_ || index < 0) return;
    updating_ = true;
    SelectSection(index);
    updating_ = false;
}

void TOndix3ComboBox::UpdateIcons() {
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int i = 0; i < count(); ++i) setItemIcon(i, i == chosen_ ? open : closed);
}

int TOndix3ComboBox::LoadSections(int index) {
    struct Updating {
        bool& flag;
        // Sets the flag for the whole load and clears it on every return path.
        explicit Updating(bool& f) : flag(f) { flag = true; }
        ~Updating() { flag = false; }
    } updating(updating_);
    // Without this reset, reloading with the index chosen before would make SelectSection return
    // early and leave the section unset.
    chosen_ = -1;
    clear();
    if (!LinkedOndixBar) return -1;
    TOndix3Comm* comm = LinkedOndixBar->Comm();
    comm->Abort();
    const int result = comm->LoadRights();
    std::string message;
    if (result == 200) {
        for (const TOndixRight& right : comm->Rights()) addItem(ServerText(right.description));
        // Qt makes the first row added to an empty combo current; this undoes it, so no section
        // looks chosen before SelectSection runs.
        setCurrentIndex(-1);
        UpdateIcons();
        message = count() > 0 ? "Rights list received."
                              : "On remote system, selected user have no rights Please check the setup.";
    } else if (result == -6) {
        message = "Can not contact server.\n" + comm->StatusText();
    } else if (result >= 1 && result <= 1000) {
        // Covers the other replies in this range, such as 404. Any result outside the cases here
        // leaves the message empty, and the empty text still replaces the old status.
        message = "Rights list not found on server.\n" + comm->StatusText();
    }
    if (TOndix3ListView* list = LinkedOndixBar->LinkedOndixList) {
        list->StatusText = message;
        if (list->OnStatus) list->OnStatus(this, message);
    }
    // SelectSection reloads the list itself. With no valid index to choose, the list is reloaded
    // here instead, after the message was passed on, since Reload may set its own StatusText.
    if (result == 200 && index >= 0 && index < count()) {
        SelectSection(index);
    } else if (TOndix3ListView* list = LinkedOndixBar->LinkedOndixList) {
        list->Reload();
    }
    return result;
}

void TOndix3ComboBox::Forget() {
    // Keeps the emptying silent, so handlers of the combo's signals do not take it for a change of
    // section.
    const QSignalBlocker block(this);
    chosen_ = -1;
    clear();
}

void TOndix3ComboBox::SelectSection(int index) {
    // Choosing the section already open does nothing, so it causes no new request.
    if (index == chosen_ || index < 0 || index >= count()) return;
    chosen_ = index;
    setCurrentIndex(index);
    UpdateIcons();
    if (LinkedOndixBar) {
        // The row number serves as the index of the right, because LoadSections adds one row for
        // each right in the client's order. Sorting or filtering the combo would break this.
        LinkedOndixBar->Comm()->SelectSection(index);
        if (TOndix3ListView* list = LinkedOndixBar->LinkedOndixList) list->Reload();
    }
    if (OnSezChange) OnSezChange();
}

}  // namespace tavora
