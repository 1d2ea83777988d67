// The page-order tree: shows a hypertext's page order (or the order of the
// custom prototypes) with chapters and lets the user add, move, delete and
// rename nodes. The nodes and every operation on them live in TPageOrder
// (document/uOKWorder.h); this control shows them and turns keys, mouse,
// caption edits and drops into those operations.
//
// Changes stay in the nodes until Store writes them into the tree object;
// the windows that edit the order call it when they close. Whoever destroys
// the hypertext first sets the linked hypertext to nullptr.
#pragma once

#include <QHash>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/uOKWorder.h"

class QMimeData;

namespace tavora {

class TOKWoggetto;
class TOKWset;

// MIME type of a node dragged out of a page-order tree: the source tree's
// address, so a drop knows whether it moves a node of its own tree.
inline constexpr const char* OrderTreeMimeType = "application/x-tavora-order-tree";

class TOKWorderedTree : public QTreeWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TRvDelEvent = std::function<void(QObject* sender, TOrderNode* node, bool& del)>;
    // A drop from another tree or an object list over a node with a record.
    using TDropEvent = std::function<void(QObject* sender, const QMimeData* data, TOrderNode* target)>;

    explicit TOKWorderedTree(QWidget* parent = nullptr);
    ~TOKWorderedTree() override;

    // The kind ordered: testoHtml (pages) or custom (prototypes).
    void SetObjects(TOggettiHel kind);
    TOggettiHel Objects() const { return order_.Objects(); }
    // The user may add, move, delete and rename nodes.
    void SetEditable(bool editable);
    bool Editable() const { return editable_; }
    // No caption editing and no dragging at all.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }
    // Changing the hypertext clears the nodes; Reload shows its order.
    void SetLinkedOKWset(TOKWset* set);
    TOKWset* LinkedOKWset() const { return order_.LinkedOKWset(); }

    // Pressing the right mouse button selects the node under the pointer.
    bool LeftMouseSelect = true;
    TRvDelEvent OnDel;          // asked before a prototype node is deleted
    TNotifyEvent OnAfterDel;    // after a node was deleted
    TNotifyEvent OnRenameItem;  // after a page or prototype node got a new caption
    TDropEvent OnDropFrom;

    TPageOrder& Order() { return order_; }
    const TPageOrder& Order() const { return order_; }

    void Reload();
    void Store() { order_.Store(); }
    void SaveToStream(TStream& stream) const { order_.SaveToStream(stream); }
    // Reads the lines and reports skipped ones.
    void LoadFromStream(TStream& stream);
    void ResetStoredTree() { order_.ResetStoredTree(); }
    // Frees the nodes and their records and removes every item.
    virtual void ClearNodes();

    // Selects the first node of the object; its object, or nullptr when no
    // node has the id.
    TOKWoggetto* SelectById(std::int32_t id);
    void GetPagesInOrder(std::vector<TOKWoggetto*>& list) const { order_.GetPagesInOrder(list); }
    void GetOutline(std::vector<std::pair<std::string, TOKWoggetto*>>& outline) const { order_.GetOutline(outline); }
    // The caption of the selected node when it is a chapter, else "".
    std::string GetSelectedChapter() const;
    TOKWoggetto* GetSelectedObject() const;
    TOrderNode* SelectedNode() const;

    // Add under the selected node (see TPageOrder); the new node is
    // selected, a new chapter's caption opened for editing.
    TOrderNode* AddChapter(const std::string& caption, bool first);
    TOrderNode* AddPage(std::int32_t id, bool first);
    // Only when editable; move the selected node among its siblings.
    bool MoveUp();
    bool MoveDown();
    // Only when editable; never the root. A prototype node goes only when
    // OnDel agrees; a page node at once. No document object is released.
    bool DeleteNode(TOrderNode* node);

    // A caption is being edited.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    QTreeWidgetItem* ItemOf(const TOrderNode* node) const;
    TOrderNode* NodeOf(const QTreeWidgetItem* item) const;
    // Re-displays the nodes (after changes made through Order()).
    void Rebuild();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Delegate;
    friend class Delegate;

    void CaptionEdited(QTreeWidgetItem* item, const QString& text);
    void UpdateDragging();
    void Select(const TOrderNode* node);
    // Whether a drag may end over `target`; `own` when it comes from this tree.
    bool AcceptsDrop(const QMimeData* data, const TOrderNode* target, bool& own) const;
    bool Contains(const TOrderNode* node) const;
    int CodePage() const;

    TPageOrder order_;
    QHash<const TOrderNode*, QTreeWidgetItem*> items_;
    bool editable_ = false;
    bool readOnly_ = false;
    bool rebuilding_ = false;
};

}  // namespace tavora
