// The list of a hypertext's objects of one kind that the library dialogs
// (images, files, links, keywords, styles, custom objects) and the page lists
// of export and print show: icon, name, size, archive file name and, for
// pages, index and hexadecimal index. Objects can be renamed in place,
// deleted through the owner's event, selected several at a time and found by
// text. Each row keeps the object id, not the object.
//
// The list only shows the document: reload it after the document changed.
// A page deleted while it is listed loses its row at once, and a hypertext
// destroyed under the list leaves it empty.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/uOKWlistItems.h"
#include "foundation/u3Const.h"

class QMimeData;

namespace tavora {

class TOKWoggetto;
class TOKWset;

// MIME type of the rows dragged out of an object list: the source list and
// the ids, as "list-address:id,id,...".
inline constexpr const char* ObjectListMimeType = "application/x-tavora-object-list";

class TOKWListView : public QTreeWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TFilterEvent = std::function<void(QObject* sender, TOKWoggetto& object, bool& accept)>;
    using TRvDelEvent = std::function<void(QObject* sender, QTreeWidgetItem* item, bool& del)>;

    explicit TOKWListView(QWidget* parent = nullptr);
    ~TOKWListView() override;

    // Setting either refills the list (empties it without a hypertext).
    void SetLinkedOKWset(TOKWset* set);
    TOKWset* LinkedOKWset() const { return set_; }
    void SetObjects(TOggettiHel kind);
    TOggettiHel Objects() const { return objects_; }
    // No renaming in place.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }

    // Pressing the right mouse button selects the row under the pointer and
    // counts as a click (OnClick).
    bool RightMouseSelect = true;
    TNotifyEvent OnReload;
    TNotifyEvent OnEditStart;
    TNotifyEvent OnEditStop;
    TNotifyEvent OnAfterDel;
    TNotifyEvent OnClick;
    TFilterEvent OnFilter;
    TRvDelEvent OnDel;
    // Asked with a confirmed caption before the object takes it; false keeps
    // the old name (the handler tells the user why).
    std::function<bool(TOKWoggetto& object, const std::string& text)> OnAcceptCaption;

    // The heading of the name column, as the window shows what its rows
    // are ("Keyword", "Style name"); a renamed row the hypertext cannot hold
    // is refused by this name.
    void SetNameHeading(const QString& heading);
    QString NameHeading() const;

    // Refills the rows from the hypertext, sorted by size.
    void Reload();
    // Adds the row of a non-free object; nullptr for a free one.
    QTreeWidgetItem* AddObject(TOKWoggetto& object);
    // The first selected row in list order, or nullptr.
    QTreeWidgetItem* SelectedItem() const;
    std::int32_t GetSelectedId() const;
    TOKWoggetto* GetSelectedObject() const;
    TOKWoggetto* GetItemObject(QTreeWidgetItem* item) const;
    // Appends the object of every selected row, leaving out id 0 (the first page).
    void GetSelectedObjects(std::vector<TOKWoggetto*>& list) const;
    // Selects every row and appends its object; id 0 only with the flag.
    void SelectAll(std::vector<TOKWoggetto*>& list, bool withIdZero);
    // Selects the row of the id and scrolls it into view.
    void SelectObject(std::int32_t id);
    // Ends a caption edit without taking the edited text; with `scroll` the
    // row is scrolled fully into view.
    void StopEditing(bool scroll);
    // Ascending order by column 0..3 (what a click on the header does).
    void SortByColumn(int column);
    // A caption is being edited.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // The row's id; -1 for nullptr.
    static std::int32_t ItemId(const QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    class Item;
    class Delegate;
    friend class Delegate;

    Item* MakeItem(TListEntry entry);
    void WidenTitleColumn();
    // A caption edit was confirmed with this text.
    void CaptionEdited(QTreeWidgetItem* item, const QString& text);
    int CodePage() const;

    class Watcher;
    std::unique_ptr<Watcher> watcher_;
    TOKWset* set_ = nullptr;
    TOggettiHel objects_ = testoHtml;
    bool readOnly_ = false;
    bool busy_ = false;
    Delegate* delegate_ = nullptr;
};

// Selects the first row after the one selected whose caption contains the
// text (letter case ignored), going round to the first row and on to the
// selected one itself. When no row matches, the selection stays.
void SelectNextListItem(QTreeWidget& list, const QString& text);

}  // namespace tavora
