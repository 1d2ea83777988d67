/*
 * Shows a hypertext's objects of one kind as rows that carry an object id and the entry they were
 * made from, and looks the object up by id when it is needed. A change of hypertext or kind runs
 * through Reload, which filters, sorts and builds the rows in one go. A confirmed caption goes
 * from the delegate to CaptionEdited, which renames the object and then writes the name it took
 * into the row. A watcher registered with the hypertext removes rows when a page, the document or
 * the hypertext itself goes.
 */
#include "document/widgets/uOKWListView.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <algorithm>

#include "document/uDocText.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/widgets/uSysIcons.h"
#include "foundation/CodePageInfo.h"
#include "platform/TextBytes.h"

namespace tavora {

// A row with the bytes it was made from, which the sort compares.
class TOKWListView::Item : public QTreeWidgetItem {
public:
    // The type UserType + 1 marks the rows made here; CaptionEdited and SortByColumn test it
    // before they cast a QTreeWidgetItem to Item.
    explicit Item(TListEntry e) : QTreeWidgetItem(UserType + 1), entry(std::move(e)) {}
    TListEntry entry;
};

// Edits captions only, and hands a confirmed text to the list instead of
// writing it into the row: the row shows the name the object really took.
class TOKWListView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TOKWListView* list) : QStyledItemDelegate(list), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // A null editor tells Qt that the cell cannot be edited. This keeps the other columns
        // fixed, although ItemIsEditable is set for the whole row.
        if (index.column() != 0 || list_->readOnly_) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        list_->CaptionEdited(list_->itemFromIndex(index), line->text());
    }
    QWidget* Editor() const { return editor_; }

private:
    TOKWListView* list_;
    // Lets StopEditing close the open editor. The QPointer turns null when Qt deletes the editor,
    // so a finished edit leaves no dangling pointer; it is mutable because createEditor is const.
    mutable QPointer<QWidget> editor_;
};

// Takes the rows of a page away as it is deleted, all rows as another
// document replaces the hypertext's, and lets go of a hypertext that is
// destroyed before the list.
class TOKWListView::Watcher : public IPageWatcher {
public:
    explicit Watcher(TOKWListView& list) : list_(list) {}
    void PageGoing(std::int32_t page) override {
        const std::int32_t id = MakeObjectId(testoHtml, page);
        // Runs backwards because taking a row moves the later ones up by one: forwards, the row
        // after a removed one would be skipped. takeTopLevelItem hands over ownership, hence the
        // delete.
        for (int i = list_.topLevelItemCount() - 1; i >= 0; --i)
            if (ItemId(list_.topLevelItem(i)) == id) delete list_.takeTopLevelItem(i);
    }
    // Its rows name the going document's objects, which the same numbers
    // would find in the next one: they go.
    void DocumentGoing() override { list_.clear(); }
    void HypertextGoing() override {
        // Set to null before the rows go, so that nothing reaches the dying hypertext through the
        // list and the destructor does not try to unregister from it.
        list_.set_ = nullptr;
        list_.clear();
    }

private:
    TOKWListView& list_;
};

TOKWListView::TOKWListView(QWidget* parent) : QTreeWidget(parent), watcher_(std::make_unique<Watcher>(*this)) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setIconSize(QSize(16, 16));
    // Owned by the list as its QObject parent; setItemDelegate takes no ownership, and delegate_
    // is a plain pointer to it.
    delegate_ = new Delegate(this);
    setItemDelegate(delegate_);

    QStringList titles;
    for (const char* title : ListColumnTitles) titles << FromUtf8(title);
    setHeaderLabels(titles);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // As the last section does not stretch, each column gets a width of its own, at first that of
    // its heading. WidenTitleColumn may enlarge column 0 later.
    for (int i = 0; i < ListColumnCount; ++i) header()->resizeSection(i, header()->sectionSizeHint(i));
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column >= 0 && column <= 3) SortByColumn(column);
    });
}

TOKWListView::~TOKWListView() {
    // The watcher must be unregistered before it is destroyed with the members. set_ is already
    // null when the hypertext went first.
    if (set_) set_->RemovePageWatcher(watcher_.get());
}

int TOKWListView::CodePage() const { return set_ ? DocumentCodePage(*set_) : DefaultCodePage; }

void TOKWListView::SetLinkedOKWset(TOKWset* set) {
    // Setting the same hypertext again only refills the rows; otherwise the watcher moves from the
    // old one to the new, so it is never registered twice.
    if (set_ != set) {
        if (set_) set_->RemovePageWatcher(watcher_.get());
        if (set) set->AddPageWatcher(watcher_.get());
    }
    set_ = set;
    Reload();
}

void TOKWListView::SetObjects(TOggettiHel kind) {
    objects_ = kind;
    Reload();
}

void TOKWListView::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // An editor still open is dropped here, since CaptionEdited does not ask for readOnly_ when a
    // text is confirmed.
    if (readOnly) StopEditing(false);
}

// The entry is moved into the item first and read from there, so the shown texts and the bytes the
// sort compares have one source. The row is not in the list yet: the caller adds it.
TOKWListView::Item* TOKWListView::MakeItem(TListEntry entry) {
    auto* item = new Item(std::move(entry));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
    item->setFlags(flags);
    item->setText(0, ShownText(set_, item->entry.caption));
    item->setIcon(0, SystemIcon(item->entry.icon));
    item->setData(0, Qt::UserRole, item->entry.id);
    // Column 0 is the caption, so subItems[0] goes to column 1, subItems[1] to column 2 and so on.
    for (std::size_t i = 0; i < item->entry.subItems.size(); ++i)
        item->setText(static_cast<int>(i) + 1, ShownText(set_, item->entry.subItems[i]));
    return item;
}

void TOKWListView::Reload() {
    clear();
    if (!set_) return;
    setUpdatesEnabled(false);
    TListFilter filter;
    if (OnFilter) filter = [this](TOKWoggetto& object, bool& accept) { OnFilter(this, object, accept); };
    std::vector<TListEntry> entries = ListEntries(*set_, objects_, filter);
    // Sorted as plain entries before there are rows. An order chosen by a click on a heading is
    // therefore not kept over a reload.
    SortListEntries(entries, 1, CodePage());
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (TListEntry& entry : entries) items.append(MakeItem(std::move(entry)));
    addTopLevelItems(items);
    // Called once the rows are in, because the wanted width is measured from them.
    WidenTitleColumn();
    setUpdatesEnabled(true);
    if (OnReload) OnReload(this);
}

// The title column starts at its heading's width; once titles are listed it
// grows to show them, up to two thirds of the list, and never shrinks here
// (a width the user set wider is kept).
void TOKWListView::WidenTitleColumn() {
    if (topLevelItemCount() == 0) return;
    // The limit is never below 160 pixels: a viewport of 600 allows 400, while one of 210 would
    // allow 140 and gets 160.
    const int limit = std::max(160, viewport()->width() * 2 / 3);
    const int wanted = std::min(sizeHintForColumn(0), limit);
    if (header()->sectionSize(0) < wanted) header()->resizeSection(0, wanted);
}

QTreeWidgetItem* TOKWListView::AddObject(TOKWoggetto& object) {
    if (object.IsFree()) return nullptr;
    Item* item = MakeItem(AddedEntry(object, objects_));
    // Appended at the end, not sorted in, and OnFilter is not asked.
    addTopLevelItem(item);
    return item;
}

std::int32_t TOKWListView::ItemId(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem* TOKWListView::SelectedItem() const {
    // Walks the rows from the top because selectedItems() promises no order; with several rows
    // selected the topmost counts.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) return topLevelItem(i);
    return nullptr;
}

std::int32_t TOKWListView::GetSelectedId() const { return ItemId(SelectedItem()); }

TOKWoggetto* TOKWListView::GetItemObject(QTreeWidgetItem* item) const {
    if (!item || !set_) return nullptr;
    return set_->GetObject(ItemId(item));
}

TOKWoggetto* TOKWListView::GetSelectedObject() const { return GetItemObject(SelectedItem()); }

void TOKWListView::GetSelectedObjects(std::vector<TOKWoggetto*>& list) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->isSelected() && ItemId(item) != 0) list.push_back(GetItemObject(item));
    }
}

void TOKWListView::SelectAll(std::vector<TOKWoggetto*>& list, bool withIdZero) {
    selectAll();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (withIdZero || ItemId(item) != 0) list.push_back(GetItemObject(item));
    }
}

void TOKWListView::SelectObject(std::int32_t id) {
    if (!set_) return;
    // An id that has no row leaves the current row and the selection as they are.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (ItemId(item) == id) {
            setCurrentItem(item);
            scrollToItem(item);
            return;
        }
    }
}

void TOKWListView::StopEditing(bool scroll) {
    QTreeWidgetItem* item = SelectedItem();
    if (busy_ || !item) return;
    // While busy_ is set, a nested StopEditing or CaptionEdited returns at once, so nothing that
    // closing the editor sets off can rename the object.
    busy_ = true;
    // Closed without committing: the row keeps the caption it had.
    if (QWidget* editor = delegate_->Editor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    if (scroll) scrollToItem(item, QAbstractItemView::EnsureVisible);
    busy_ = false;
}

// The order matters: the text is first checked against the hypertext, which fills `typed`, then
// OnAcceptCaption is asked, and only then is the object renamed. Once OnEditStart was called, both
// ways out call OnEditStop; a row without a live object returns before either.
void TOKWListView::CaptionEdited(QTreeWidgetItem* item, const QString& text) {
    if (busy_ || !item) return;
    TOKWoggetto* object = GetItemObject(item);
    if (!object || object->IsFree()) return;
    if (OnEditStart) OnEditStart(this);
    // A name the hypertext cannot hold is refused by the column's heading,
    // as the window shows it; the row keeps the name the object has.
    std::string typed;
    if (!AcceptFieldText(set_, text, ToUtf8(NameHeading()), typed) ||
        (OnAcceptCaption && !OnAcceptCaption(*object, typed))) {
        if (OnEditStop) OnEditStop(this);
        return;
    }
    const std::string stored = RenameListObject(*object, typed);
    // The sort compares the entry, not the shown text: without this line the row would go on
    // sorting by its old name.
    if (item->type() == QTreeWidgetItem::UserType + 1) static_cast<Item*>(item)->entry.caption = stored;
    item->setText(0, ShownText(set_, stored));
    if (OnEditStop) OnEditStop(this);
}

void TOKWListView::SetNameHeading(const QString& heading) {
    headerItem()->setText(0, heading);
    // The column was sized for the heading it had: the new one shows whole.
    header()->resizeSection(0, std::max(header()->sectionSize(0), header()->sectionSizeHint(0)));
}

QString TOKWListView::NameHeading() const { return headerItem()->text(0); }

void TOKWListView::SortByColumn(int column) {
    if (column < 0 || column > 3) return;
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // The items themselves are taken out and put back, so the pointers in `current` and `selected`
    // stay valid. The view forgets its selection and current row meanwhile, which is why both are
    // noted first and restored below.
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    const int codePage = CodePage();
    auto entryOf = [](QTreeWidgetItem* row) -> const TListEntry* {
        return row->type() == QTreeWidgetItem::UserType + 1 ? &static_cast<Item*>(row)->entry : nullptr;
    };
    // Stable, so rows equal in this column keep the order they had: sorting by column 0 and then
    // by column 1 leaves equal column 1 values ordered by column 0.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const TListEntry* ea = entryOf(a);
        const TListEntry* eb = entryOf(b);
        return ea && eb && CompareListEntries(*ea, *eb, column, codePage) < 0;
    });
    addTopLevelItems(rows);
    // NoUpdate moves the current row without selecting it, so the loop below alone decides which
    // rows are selected.
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected) row->setSelected(true);
}

void TOKWListView::keyPressEvent(QKeyEvent* event) {
    const bool plain =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // A key with one of these modifiers, or pressed during a caption edit, goes on to the base
    // class.
    if (plain && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete) {
            // Starts as false, so without an OnDel handler nothing is deleted. The code below
            // removes the row only; what becomes of the object is up to the handler.
            bool del = false;
            if (OnDel) OnDel(this, SelectedItem(), del);
            // Looked up again: the handler may have refilled the list.
            if (QTreeWidgetItem* item = del ? SelectedItem() : nullptr) {
                delete item;
                if (OnAfterDel) OnAfterDel(this);
            }
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F2) {
            if (QTreeWidgetItem* item = SelectedItem(); item && !readOnly_) editItem(item, 0);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void TOKWListView::mousePressEvent(QMouseEvent* event) {
    // A right press does not reach the base class, so it starts neither an edit nor a drag.
    // OnClick is called even when there is no row under the pointer.
    if (event->button() == Qt::RightButton) {
        if (RightMouseSelect) {
            if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
            if (OnClick) OnClick(this);
        }
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

QStringList TOKWListView::mimeTypes() const { return {FromUtf8(ObjectListMimeType)}; }

QMimeData* TOKWListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
    // A list at address 4096 with the rows 5 and 9 dragged gives "4096:5,9". The address is a
    // decimal number and means something only within this process.
    QByteArray text = QByteArray::number(reinterpret_cast<quintptr>(this)) + ':';
    bool first = true;
    for (QTreeWidgetItem* item : items) {
        if (!first) text += ',';
        text += QByteArray::number(ItemId(item));
        first = false;
    }
    auto* data = new QMimeData;
    data->setData(FromUtf8(ObjectListMimeType), text);
    return data;
}

void TOKWListView::startDrag(Qt::DropActions) {
    const QList<QTreeWidgetItem*> items = selectedItems();
    if (items.isEmpty()) return;
    // A copy, always: the rows stay where they are, whatever the target does.
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void SelectNextListItem(QTreeWidget& list, const QString& text) {
    const QString wanted = text.toLower();
    const int count = list.topLevelItemCount();
    int from = 0;
    for (int i = 0; i < count; ++i)
        if (list.topLevelItem(i)->isSelected()) {
            from = i + 1;
            break;
        }
    // From the row after the selected one round to the selected one itself:
    // a search for the row already selected finds it again, and one that
    // finds nothing leaves the selection as it was.
    for (int n = 0; n < count; ++n) {
        // With five rows and row 2 selected, `from` is 3 and the rows are tried as 3, 4, 0, 1, 2.
        // When the last row is selected `from` equals the count, and the remainder brings it back
        // to 0; an empty list never gets here. An empty text is contained in each caption, so it
        // just moves on by one row.
        QTreeWidgetItem* item = list.topLevelItem((from + n) % count);
        if (item->text(0).toLower().contains(wanted)) {
            list.clearSelection();
            list.setCurrentItem(item);
            list.scrollToItem(item);
            return;
        }
    }
}

}  // namespace tavora
