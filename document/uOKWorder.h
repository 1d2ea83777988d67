// The order of a hypertext's pages, with chapters, as the user arranges it in
// the page-order tree. The same structure orders the custom prototypes of the
// object library. It drives the contents page, help projects, export order
// and print order.
//
// The tree is stored as text lines in the main data block of the hypertext's
// page-order tree object (custom-objects tree object for prototypes), one
// line per node in tree order (each node before its children), CR LF after
// each:
//
//   "a" level "," code "," caption
//
// level is the node's depth (0 for the root). code is the object id of an
// object node (caption "x": object captions are not stored, they are the
// objects' display names when loaded), -3 for a chapter, -2 for the root
// (the hypertext itself) and -1 for a node without record.
//
// TPageOrder holds the nodes and every operation on them; the tree control
// (document/widgets/uOKWorderedTree.h) shows them and turns keys, mouse and
// drops into these operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/u3Const.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;
class TStream;

// Codes of the stored lines that are not object ids.
inline constexpr std::int32_t TreeCodeNone = -1;
inline constexpr std::int32_t TreeCodeRoot = -2;
inline constexpr std::int32_t TreeCodeChapter = -3;
// Nesting deeper than this is refused when loading: no real outline comes
// near it, and a damaged block must not build a tree too deep to walk.
inline constexpr int MaxTreeDepth = 200;

// Splits a stored line: "a", the level up to the first ",", the code up to
// the second ",", the caption is the rest (commas included). False, with the
// outputs unchanged, for a line that does not begin with "a", lacks a comma
// or whose level or code is not a whole decimal number in range.
bool ParseTreeLine(std::string_view line, int& level, std::int32_t& code, std::string& caption);
// One stored line with its CR LF. A line break inside the caption would
// split the line, so CR and LF in it are written as blanks.
std::string FormatTreeLine(int level, std::int32_t code, std::string_view caption);

// Records of the nodes.
struct TOKWchapter {};
struct TOKWpageOgg {
    std::int32_t id = 0;
};

class TOrderNode {
public:
    // None: a leftover line of another kind; Hypertext: the root.
    using Record = std::variant<std::monostate, TOKWset*, TOKWchapter, TOKWpageOgg>;

    bool HasRecord() const { return !std::holds_alternative<std::monostate>(record); }
    bool IsRoot() const { return std::holds_alternative<TOKWset*>(record); }
    bool IsChapter() const { return std::holds_alternative<TOKWchapter>(record); }
    bool IsObject() const { return std::holds_alternative<TOKWpageOgg>(record); }
    // The object id of an object node; -1 for others.
    std::int32_t ObjectId() const { return IsObject() ? std::get<TOKWpageOgg>(record).id : -1; }

    TOrderNode* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TOrderNode>>& Children() const { return children_; }
    // Depth: 0 for a top-level node.
    int Level() const;
    // True when this node lies below `ancestor` (not when it is the node).
    bool IsDescendantOf(const TOrderNode* ancestor) const;

    Record record;
    std::string caption;
    int icon = -1;
    // The node shows its children (kept across re-displays of the tree).
    bool expanded = false;

private:
    friend class TPageOrder;
    TOrderNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TOrderNode>> children_;
};

// Faults met while loading stored lines. Each faulty line is skipped.
struct TTreeLoadReport {
    int undecodable = 0;            // not of the form above
    int badLevel = 0;               // a jump of more than one level, or too deep
    std::int64_t firstBadLine = 0;  // 1-based line number of the first fault
};

class TPageOrder {
public:
    using Nodes = std::vector<std::unique_ptr<TOrderNode>>;

    TPageOrder() = default;
    TPageOrder(const TPageOrder&) = delete;
    TPageOrder& operator=(const TPageOrder&) = delete;

    // Changing the hypertext removes the nodes and forgets the tree object.
    void SetLinkedOKWset(TOKWset* set);
    TOKWset* LinkedOKWset() const { return set_; }
    // The kind ordered: testoHtml (pages) or custom (prototypes). Another
    // kind removes the nodes and forgets the tree object until a reload.
    void SetObjects(TOggettiHel kind);
    TOggettiHel Objects() const { return objects_; }
    // The object whose main data block stores the lines; nullptr before a
    // reload, without a hypertext, or for a kind that has no tree object.
    TOKWoggetto* TreeObject() const { return treeObject_; }

    const Nodes& TopNodes() const { return top_; }
    bool Empty() const { return top_.empty(); }
    // Every node in tree order.
    void ForEach(const std::function<void(TOrderNode&)>& visit) const;

    // Finds the tree object (made when missing) and reads its lines; when it
    // has none, builds the root and one node per non-free object of the kind
    // in index order and stores that at once (the document's Modified flag
    // is left as it was: the fresh tree only writes down the default order).
    // Stored lines that cannot be read from the document file leave the tree
    // empty and without tree object, so nothing is stored over them.
    void Reload();
    // Writes the lines into the tree object's main data block (made when
    // missing). Marks the document modified when the stored lines changed.
    void Store();
    // Appends the lines of all nodes; nothing without a tree object.
    void SaveToStream(TStream& stream) const;
    // Replaces the nodes by the lines from the stream's position to its end.
    // Faulty lines are skipped; the caller reports them (ReportTreeLoad).
    TTreeLoadReport LoadFromStream(TStream& stream);
    // Drops the stored lines of the kind's tree object, so the next reload
    // builds a fresh tree.
    void ResetStoredTree();
    void ClearNodes();

    // ---- the order ----
    // The first object node with the id, or nullptr.
    TOrderNode* FindObjectNode(std::int32_t id) const;
    // The live (non-free) object of an object node; nullptr for any other
    // node and for an object that was deleted.
    TOKWoggetto* ObjectOf(const TOrderNode* node) const;
    // For each object node in tree order, its object or nullptr.
    void GetPagesInOrder(std::vector<TOKWoggetto*>& list) const;
    // For each chapter and object node in tree order: level "." caption, and
    // the object (nullptr for chapters).
    void GetOutline(std::vector<std::pair<std::string, TOKWoggetto*>>& outline) const;

    // ---- changes ----
    // A new chapter, or a node of an existing object of the kind, placed as
    // first or last child of the selected root or chapter (of the parent of
    // a selected object node). nullptr when nothing was added.
    TOrderNode* AddChapter(TOrderNode* selected, const std::string& caption, bool first);
    TOrderNode* AddPage(TOrderNode* selected, std::int32_t id, bool first);
    // One place up or down among the node's siblings; false at the end.
    bool MoveUp(TOrderNode* node);
    bool MoveDown(TOrderNode* node);
    // Removes the node and its children; never a top-level node. No
    // document object is touched.
    bool DeleteNode(TOrderNode* node);
    // Removes every node of the object id; the children of each take its
    // place. True when a node went. Ids name table slots, which a new object
    // takes over once its object was deleted: a node left behind would put
    // that new object where the deleted one stood.
    bool ForgetObject(std::int32_t id);
    // Whether dropping `dragged` onto `target` moves it: the target must
    // have a record, and the node must be neither top-level, the target,
    // nor an ancestor of it.
    bool CanMoveOnto(const TOrderNode* dragged, const TOrderNode* target) const;
    // Moves `dragged` onto the root or a chapter as its first child, onto an
    // object node just before it. False when CanMoveOnto refuses.
    bool MoveOnto(TOrderNode* dragged, TOrderNode* target);
    // Chapter captions may be edited when editable, the root's always,
    // object nodes only in a tree of prototypes that is editable.
    bool CanEditCaption(const TOrderNode* node, bool editable) const;
    // Sets the caption; an object node's object takes the text as its name.
    // True when an object was renamed.
    bool RenameNode(TOrderNode* node, const std::string& text);

    // The icon of a node record: root "i.okw", chapter "i.hlp", page
    // "i.txt", prototype "i.ini".
    int IconFor(const TOrderNode::Record& record) const;

private:
    friend void ForgetStoredTreeNodes(TOKWset& set, const std::vector<std::int32_t>& ids);
    TOrderNode* Insert(TOrderNode* parent, std::size_t position, std::unique_ptr<TOrderNode> node);
    std::unique_ptr<TOrderNode> Detach(TOrderNode* node);
    Nodes& SiblingsOf(const TOrderNode* node);
    TOrderNode* AddUnder(TOrderNode* selected, std::unique_ptr<TOrderNode> node, bool first);
    std::string SavedLines() const;
    // Removes the object nodes that `drop` picks, lifting their children.
    bool RemoveObjectNodes(Nodes& list, TOrderNode* parent, const std::function<bool(const TOrderNode&)>& drop);

    TOKWset* set_ = nullptr;
    TOggettiHel objects_ = testoHtml;
    TOKWoggetto* treeObject_ = nullptr;
    Nodes top_;
};

// Drops the nodes of an object id from the stored tree of its kind (pages or
// prototypes): called when the object is deleted and when its slot is taken
// by a new object. Only a tree the document already stores is touched. The
// list form reads and rewrites each tree once for all the ids.
void ForgetStoredTreeNodes(TOKWset& set, std::int32_t id);
void ForgetStoredTreeNodes(TOKWset& set, const std::vector<std::int32_t>& ids);

// Shows "error decoding nodes" and "error loading nodes" once each for the
// faults of one load (not once per line: a damaged block would otherwise
// bury the user under boxes).
void ReportTreeLoad(const TTreeLoadReport& report);

}  // namespace tavora
