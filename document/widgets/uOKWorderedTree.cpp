/*
 * Shows a page order as a tree. order_ holds the nodes; each row stores its node's address, and
 * items_ leads back from node to row. Structural changes go to order_ first, then Rebuild makes
 * all rows anew and the caller selects the node it worked on, so row pointers do not survive a
 * change while node pointers can. Which nodes are open is kept in the nodes: the expand and
 * collapse signals write it and Rebuild reads it. A caption edit updates its one row in place.
 */
#include "document/widgets/uOKWorderedTree.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "document/widgets/uSysIcons.h"
#include "document/uDocText.h"
#include "foundation/CodePageInfo.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// Column 0 of a row holds its node's address under this role, as a number.
constexpr int NodeRole = Qt::UserRole;

bool PlainKey(const QKeyEvent* event) {
    // The keypad modifier is not in the list, so Delete on the numeric keypad counts as a plain
    // key.
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Names the tree a drag started in. AcceptsDrop compares it as text and never turns it back into a
// pointer.
QByteArray AddressText(const void* address) { return QByteArray::number(reinterpret_cast<quintptr>(address)); }

}  // namespace

// Opens editors only where the node's caption may change, and hands the
// confirmed text to the tree, which renames the node (and its object).
class TOKWorderedTree::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TOKWorderedTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const TOrderNode* node = tree_->NodeOf(tree_->itemFromIndex(index));
        // The same condition by which Rebuild sets ItemIsEditable, asked again at the moment an
        // editor would open.
        if (tree_->readOnly_ || !tree_->order_.CanEditCaption(node, tree_->editable_)) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            tree_->CaptionEdited(tree_->itemFromIndex(index), line->text());
    }

private:
    TOKWorderedTree* tree_;
};

TOKWorderedTree::TOKWorderedTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setIconSize(QSize(16, 16));
    setItemDelegate(new Delegate(this));
    UpdateDragging();
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // While Rebuild works, expansions come from node->expanded and need no writing back, and
        // an old row may still hold the address of a node that order_ has dropped, so it must not
        // be read.
        if (rebuilding_) return;
        TOrderNode* node = NodeOf(item);
        if (!node) return;
        if (node->IsObject())
            collapseItem(item);  // object nodes never expand
        else
            node->expanded = true;
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (rebuilding_) return;
        if (TOrderNode* node = NodeOf(item)) node->expanded = false;
    });
}

TOKWorderedTree::~TOKWorderedTree() {
    // The items go while the nodes they point to still exist, and silently:
    // whoever listens to the selection may be half destroyed by now (the
    // window this tree stands in deletes it from its QWidget destructor).
    const QSignalBlocker quiet(this);
    rebuilding_ = true;
    clear();
}

int TOKWorderedTree::CodePage() const {
    TOKWset* set = order_.LinkedOKWset();
    return set ? DocumentCodePage(*set) : DefaultCodePage;
}

// ---- properties ----

void TOKWorderedTree::SetObjects(TOggettiHel kind) {
    order_.SetObjects(kind);
    Rebuild();
}

// The rows are rebuilt because their editable flags are set only in Rebuild; SetReadOnly does it
// for the same reason.
void TOKWorderedTree::SetEditable(bool editable) {
    editable_ = editable;
    UpdateDragging();
    Rebuild();
}

void TOKWorderedTree::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateDragging();
    Rebuild();
}

void TOKWorderedTree::SetLinkedOKWset(TOKWset* set) {
    order_.SetLinkedOKWset(set);
    Rebuild();
}

void TOKWorderedTree::UpdateDragging() {
    const bool on = editable_ && !readOnly_;
    setDragEnabled(on);
    setAcceptDrops(on);
    // In a scroll area the drops arrive at the viewport, so it gets the setting too.
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(on);
}

// ---- nodes and items ----

TOrderNode* TOKWorderedTree::NodeOf(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    // Returns the address without asking whether the node still exists. Between a change to order_
    // and the next Rebuild the result may be compared but not dereferenced.
    return reinterpret_cast<TOrderNode*>(item->data(0, NodeRole).value<quintptr>());
}

QTreeWidgetItem* TOKWorderedTree::ItemOf(const TOrderNode* node) const { return items_.value(node, nullptr); }

// Looks up the address without reading the node, so it can be asked about a pointer whose node may
// be gone.
bool TOKWorderedTree::Contains(const TOrderNode* node) const { return node && items_.contains(node); }

TOrderNode* TOKWorderedTree::SelectedNode() const { return NodeOf(currentItem()); }

void TOKWorderedTree::Select(const TOrderNode* node) {
    if (QTreeWidgetItem* item = ItemOf(node)) {
        setCurrentItem(item);
        scrollToItem(item);
    }
}

void TOKWorderedTree::Rebuild() {
    // Kept as an address only: the node may already be deleted, so it is not dereferenced, and
    // Contains decides below whether it is still in the tree.
    const TOrderNode* current = SelectedNode();
    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    items_.clear();
    TOKWset* set = order_.LinkedOKWset();
    // A std::function because the lambda calls itself for the children of each node; a null parent
    // item makes top-level rows.
    std::function<void(QTreeWidgetItem*, const TPageOrder::Nodes&)> add = [&](QTreeWidgetItem* parentItem,
                                                                              const TPageOrder::Nodes& nodes) {
        for (const auto& node : nodes) {
            auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
            item->setText(0, ShownText(set, node->caption));
            item->setIcon(0, SystemIcon(node->icon));
            item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node.get())));
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            // The flags follow the checks made during a drag: AcceptsDrop wants a target with a
            // record, and startDrag refuses a node without a parent.
            if (node->HasRecord()) flags |= Qt::ItemIsDropEnabled;
            if (node->Parent()) flags |= Qt::ItemIsDragEnabled;
            if (!readOnly_ && order_.CanEditCaption(node.get(), editable_)) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (node->IsObject()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            items_.insert(node.get(), item);
            add(item, node->Children());
            // The signal this sends is ignored while rebuilding_ is set. An object node stays
            // closed whatever its flag says.
            if (node->expanded && !node->IsObject()) item->setExpanded(true);
        }
    };
    add(nullptr, order_.TopNodes());
    // The node that was current stays current when it still exists.
    if (Contains(current)) setCurrentItem(ItemOf(current));
    setUpdatesEnabled(true);
    rebuilding_ = false;
}

// ---- stored lines ----

void TOKWorderedTree::Reload() {
    order_.Reload();
    Rebuild();
}

void TOKWorderedTree::LoadFromStream(TStream& stream) {
    ReportTreeLoad(order_.LoadFromStream(stream));
    Rebuild();
}

void TOKWorderedTree::ClearNodes() {
    order_.ClearNodes();
    Rebuild();
}

// ---- the order ----

TOKWoggetto* TOKWorderedTree::SelectById(std::int32_t id) {
    TOrderNode* node = order_.FindObjectNode(id);
    // An id that has no node in the order leaves the selection as it was.
    if (!node) return nullptr;
    Select(node);
    return order_.ObjectOf(node);
}

std::string TOKWorderedTree::GetSelectedChapter() const {
    const TOrderNode* node = SelectedNode();
    // No selection and a node that is not a chapter both give an empty string, just as a chapter
    // with an empty caption does.
    return node && node->IsChapter() ? node->caption : std::string();
}

TOKWoggetto* TOKWorderedTree::GetSelectedObject() const { return order_.ObjectOf(SelectedNode()); }

// ---- changes ----

TOrderNode* TOKWorderedTree::AddChapter(const std::string& caption, bool first) {
    TOrderNode* node = order_.AddChapter(SelectedNode(), caption, first);
    if (!node) return nullptr;
    // Set before Rebuild, which reads the flag: otherwise the new row could lie hidden under a
    // closed parent. AddPage does the same.
    node->Parent()->expanded = true;
    Rebuild();
    Select(node);
    // The caption opens for typing at once. The row was only made by Rebuild, so it is looked up
    // here and not earlier.
    editItem(ItemOf(node), 0);
    return node;
}

TOrderNode* TOKWorderedTree::AddPage(std::int32_t id, bool first) {
    TOrderNode* node = order_.AddPage(SelectedNode(), id, first);
    if (!node) return nullptr;
    node->Parent()->expanded = true;
    Rebuild();
    Select(node);
    return node;
}

bool TOKWorderedTree::MoveUp() {
    TOrderNode* node = SelectedNode();
    if (!editable_ || !order_.MoveUp(node)) return false;
    // The rows are new after this, but the node is still the same one, so it can be selected again
    // by its address. MoveDown works alike.
    Rebuild();
    Select(node);
    return true;
}

bool TOKWorderedTree::MoveDown() {
    TOrderNode* node = SelectedNode();
    if (!editable_ || !order_.MoveDown(node)) return false;
    Rebuild();
    Select(node);
    return true;
}

bool TOKWorderedTree::DeleteNode(TOrderNode* node) {
    // Contains also turns away nullptr and a node no longer in the tree, so callers need not
    // check. A top node has no parent and cannot be deleted.
    if (!editable_ || !Contains(node) || !node->Parent()) return false;
    try {
        // In a tree of pages the node goes without a question. For the other kinds OnDel has to
        // set `del`, so nothing is deleted without a handler.
        if (order_.Objects() != testoHtml) {
            bool del = false;
            if (OnDel) OnDel(this, node, del);
            // The handler may have changed the tree: the node must still be there.
            if (!del || !Contains(node) || !node->Parent()) return false;
        }
        // The selection moves to the next sibling, else the previous one,
        // else the parent.
        const TOrderNode* parent = node->Parent();
        const auto& siblings = parent->Children();
        // Found before the deletion, while the siblings can still be walked. With children A, B,
        // C, deleting B gives C, deleting C gives B, and deleting an only child gives the parent.
        const TOrderNode* next = parent;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() != node) continue;
            if (i + 1 < siblings.size())
                next = siblings[i + 1].get();
            else if (i > 0)
                next = siblings[i - 1].get();
            break;
        }
        // Asked before the node goes. Deleting a node that is not current leaves the selection to
        // Rebuild, which restores it.
        const bool wasCurrent = SelectedNode() == node;
        order_.DeleteNode(node);
        Rebuild();
        if (wasCurrent) Select(next);
        if (OnAfterDel) OnAfterDel(this);
        return true;
    } catch (...) {
        // A failing handler leaves the tree as it is now; the window goes on.
        Rebuild();
        return false;
    }
}

void TOKWorderedTree::CaptionEdited(QTreeWidgetItem* item, const QString& text) {
    TOrderNode* node = NodeOf(item);
    if (!node || !Contains(node)) return;
    // A name the hypertext cannot hold is refused, named; the row keeps the
    // one the node has.
    std::string caption;
    if (AcceptFieldText(order_.LinkedOKWset(), text, "Title", caption)) order_.RenameNode(node, caption);
    // Written from the node in both cases: a refused text disappears from the row, and an accepted
    // one shows as the node holds it.
    item->setText(0, ShownText(order_.LinkedOKWset(), node->caption));
    if (node->IsObject() && OnRenameItem) OnRenameItem(this);
}

// ---- keys and mouse ----

void TOKWorderedTree::keyPressEvent(QKeyEvent* event) {
    if (PlainKey(event) && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete) {
            // DeleteNode makes the checks itself, so with no selection, on a top node or in a tree
            // that is not editable the key does nothing. It is still accepted and goes no further.
            DeleteNode(SelectedNode());
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F2) {
            const TOrderNode* node = SelectedNode();
            if (node && !readOnly_ && order_.CanEditCaption(node, editable_)) editItem(ItemOf(node), 0);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void TOKWorderedTree::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The flag governs the right button here, despite its name. A right press does not reach
        // the base class, so it starts no edit or drag.
        if (LeftMouseSelect)
            if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// ---- drag and drop ----

QStringList TOKWorderedTree::mimeTypes() const { return {FromUtf8(OrderTreeMimeType), FromUtf8(ObjectListMimeType)}; }

QMimeData* TOKWorderedTree::mimeData(const QList<QTreeWidgetItem*>&) const {
    auto* data = new QMimeData;
    // Only the source tree is named, not the node: dropEvent takes the tree's current node as the
    // one being dragged.
    data->setData(FromUtf8(OrderTreeMimeType), AddressText(this));
    return data;
}

void TOKWorderedTree::startDrag(Qt::DropActions) {
    const TOrderNode* node = SelectedNode();
    if (!node || !node->Parent()) return;  // the root stays where it is
    // The drop moves the node through the order; nothing is removed here
    // whatever the drop answers.
    auto* drag = new QDrag(this);
    // mimeData does not look at its items, so an empty list will do.
    drag->setMimeData(mimeData({}));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// `own` tells the caller whether the drag began in this tree. Such a drag must also be a move that
// order_ allows onto the target; one from another tree or from an object list needs only a target
// with a record.
bool TOKWorderedTree::AcceptsDrop(const QMimeData* data, const TOrderNode* target, bool& own) const {
    own = false;
    if (!data || !editable_ || readOnly_ || !target || !target->HasRecord()) return false;
    const QString treeType = FromUtf8(OrderTreeMimeType);
    if (data->hasFormat(treeType)) {
        own = data->data(treeType) == AddressText(this);
        return !own || order_.CanMoveOnto(SelectedNode(), target);
    }
    return data->hasFormat(FromUtf8(ObjectListMimeType));
}

void TOKWorderedTree::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // No target row is checked yet, as the pointer may still move to a fitting one; dragMoveEvent
    // judges each position. Ignoring the event here would stop Qt from sending the move events.
    if (editable_ && !readOnly_ && data &&
        (data->hasFormat(FromUtf8(OrderTreeMimeType)) || data->hasFormat(FromUtf8(ObjectListMimeType))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOKWorderedTree::dragMoveEvent(QDragMoveEvent* event) {
    // Comes first because the base class sets an answer of its own on the event, which the lines
    // below replace.
    QTreeWidget::dragMoveEvent(event);  // auto-scrolling
    bool own = false;
    if (AcceptsDrop(event->mimeData(), NodeOf(itemAt(event->position().toPoint())), own))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOKWorderedTree::dropEvent(QDropEvent* event) {
    TOrderNode* target = NodeOf(itemAt(event->position().toPoint()));
    bool own = false;
    // Tested again for the point of the drop itself; this also sets `own` for the branch below.
    if (!AcceptsDrop(event->mimeData(), target, own)) {
        event->ignore();
        return;
    }
    if (own) {
        TOrderNode* node = SelectedNode();
        if (!order_.MoveOnto(node, target)) {
            event->ignore();
            return;
        }
        // Opened before Rebuild reads the flag, so that the moved node is visible under its new
        // parent.
        if (target->IsRoot() || target->IsChapter()) target->expanded = true;
        Rebuild();
        Select(node);
    } else if (OnDropFrom) {
        // For a drag from elsewhere the tree changes nothing itself: the handler gets the data and
        // the target node.
        OnDropFrom(this, event->mimeData(), target);
    }
    // Reported as a copy even after a move within the tree: a source that removes its rows after a
    // MoveAction, as Qt's item views do by default, then keeps them.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace tavora
