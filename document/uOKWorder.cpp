#include "document/uOKWorder.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "foundation/uMsgDir.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// A whole decimal number with an optional sign, nothing else.
bool ParseDecimal(std::string_view text, std::int32_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

std::string FileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Height of the subtree below the node (0 for a leaf).
int SubtreeHeight(const TOrderNode& node) {
    int height = 0;
    for (const auto& child : node.Children()) height = std::max(height, 1 + SubtreeHeight(*child));
    return height;
}

void Visit(const TPageOrder::Nodes& nodes, const std::function<void(TOrderNode&)>& visit) {
    for (const auto& node : nodes) {
        visit(*node);
        Visit(node->Children(), visit);
    }
}

}  // namespace

bool ParseTreeLine(std::string_view line, int& level, std::int32_t& code, std::string& caption) {
    if (line.empty() || line.front() != 'a') return false;
    line.remove_prefix(1);
    const std::size_t comma1 = line.find(',');
    if (comma1 == std::string_view::npos) return false;
    const std::size_t comma2 = line.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos) return false;
    std::int32_t lv = 0, cd = 0;
    if (!ParseDecimal(line.substr(0, comma1), lv)) return false;
    if (!ParseDecimal(line.substr(comma1 + 1, comma2 - comma1 - 1), cd)) return false;
    level = lv;
    code = cd;
    caption.assign(line.substr(comma2 + 1));
    return true;
}

std::string FormatTreeLine(int level, std::int32_t code, std::string_view caption) {
    std::string line = "a" + std::to_string(level) + "," + std::to_string(code) + ",";
    for (char c : caption) line += (c == '\r' || c == '\n') ? ' ' : c;
    line += "\r\n";
    return line;
}

// ---- TOrderNode ----

int TOrderNode::Level() const {
    int level = 0;
    for (const TOrderNode* p = parent_; p; p = p->parent_) ++level;
    return level;
}

bool TOrderNode::IsDescendantOf(const TOrderNode* ancestor) const {
    if (!ancestor) return false;
    for (const TOrderNode* p = parent_; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

// ---- TPageOrder: structure ----

TPageOrder::Nodes& TPageOrder::SiblingsOf(const TOrderNode* node) {
    return node->parent_ ? node->parent_->children_ : top_;
}

TOrderNode* TPageOrder::Insert(TOrderNode* parent, std::size_t position, std::unique_ptr<TOrderNode> node) {
    Nodes& list = parent ? parent->children_ : top_;
    position = std::min(position, list.size());
    node->parent_ = parent;
    TOrderNode* placed = node.get();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(node));
    return placed;
}

std::unique_ptr<TOrderNode> TPageOrder::Detach(TOrderNode* node) {
    Nodes& list = SiblingsOf(node);
    const auto it = std::find_if(list.begin(), list.end(), [node](const auto& n) { return n.get() == node; });
    std::unique_ptr<TOrderNode> taken = std::move(*it);
    list.erase(it);
    taken->parent_ = nullptr;
    return taken;
}

void TPageOrder::ForEach(const std::function<void(TOrderNode&)>& visit) const { Visit(top_, visit); }

void TPageOrder::ClearNodes() { top_.clear(); }

void TPageOrder::SetLinkedOKWset(TOKWset* set) {
    ClearNodes();
    set_ = set;
    treeObject_ = nullptr;
}

void TPageOrder::SetObjects(TOggettiHel kind) {
    if (kind == objects_) return;
    ClearNodes();
    objects_ = kind;
    treeObject_ = nullptr;
}

int TPageOrder::IconFor(const TOrderNode::Record& record) const {
    if (std::holds_alternative<TOKWset*>(record)) return FileIconIndex("i.okw");
    if (std::holds_alternative<TOKWchapter>(record)) return FileIconIndex("i.hlp");
    if (std::holds_alternative<TOKWpageOgg>(record)) return FileIconIndex(objects_ == custom ? "i.ini" : "i.txt");
    return -1;
}

// ---- stored lines ----

void TPageOrder::Reload() {
    if (!set_) {
        treeObject_ = nullptr;
        return;
    }
    const bool wasModified = set_->Modified;
    treeObject_ = objects_ == testoHtml ? set_->GetPageTreeObject()
                  : objects_ == custom  ? set_->GetCustomTreeObject()
                                        : nullptr;
    ClearNodes();
    if (treeObject_ && treeObject_->HasMainBlock()) {
        if (treeObject_->LoadMainBlock() && treeObject_->MainBlock()) {
            TMemoryStream* block = treeObject_->MainBlock();
            block->SetPosition(0);
            ReportTreeLoad(LoadFromStream(*block));
            // Nodes of deleted objects are left out (a document saved before
            // deleting took its nodes along may still hold them): their
            // slots may be taken by a new object at any time.
            RemoveObjectNodes(top_, nullptr, [this](const TOrderNode& node) { return !ObjectOf(&node); });
        } else {
            // Lines that cannot be read from the document file stay where
            // they are: without a tree object nothing is added or stored
            // over them.
            treeObject_ = nullptr;
        }
        return;
    }

    auto root = std::make_unique<TOrderNode>();
    root->record = set_;
    root->caption = FileNameOnly(set_->OKWFileName);
    root->icon = IconFor(root->record);
    root->expanded = true;
    TOrderNode* rootNode = Insert(nullptr, 0, std::move(root));
    const std::int32_t count = set_->Count(objects_);
    for (std::int32_t i = 0; i < count; ++i) {
        TOKWoggetto* object = set_->GetObjectAt(objects_, i);
        if (!object || object->IsFree()) continue;
        auto node = std::make_unique<TOrderNode>();
        node->record = TOKWpageOgg{object->GetId()};
        node->caption = object->GetName();
        node->icon = IconFor(node->record);
        Insert(rootNode, rootNode->children_.size(), std::move(node));
    }
    Store();
    set_->Modified = wasModified;
}

std::string TPageOrder::SavedLines() const {
    std::string lines;
    ForEach([&lines](TOrderNode& node) {
        std::int32_t code = TreeCodeNone;
        std::string_view caption = node.caption;
        if (node.IsObject()) {
            code = node.ObjectId();
            caption = "x";
        } else if (node.IsChapter()) {
            code = TreeCodeChapter;
        } else if (node.IsRoot()) {
            code = TreeCodeRoot;
        }
        lines += FormatTreeLine(node.Level(), code, caption);
    });
    return lines;
}

void TPageOrder::SaveToStream(TStream& stream) const {
    if (!treeObject_ || top_.empty()) return;
    stream.WriteBytes(SavedLines());
}

void TPageOrder::Store() {
    if (!treeObject_) return;
    std::string lines = top_.empty() ? std::string() : SavedLines();
    std::string previous;
    const bool hadBlock = treeObject_->HasMainBlock();
    if (treeObject_->LoadMainBlock() && treeObject_->MainBlock()) previous = treeObject_->MainBlock()->Bytes();
    const bool changed = !hadBlock || previous != lines;
    treeObject_->SetMainBlock(std::make_unique<TMemoryStream>(std::move(lines)));
    if (changed && set_) set_->Modified = true;
}

TTreeLoadReport TPageOrder::LoadFromStream(TStream& stream) {
    ClearNodes();
    TTreeLoadReport report;

    const std::int64_t left = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    std::string text(static_cast<std::size_t>(left), '\0');
    text.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Read(text.data(), left))));
    // The text ends at a terminating zero, as stored texts do.
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);

    auto fault = [&report](int& counter, std::int64_t lineNumber) {
        ++counter;
        if (report.firstBadLine == 0) report.firstBadLine = lineNumber;
    };

    TOrderNode* last = nullptr;
    std::int64_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        // CR LF, LF and a lone CR each end a line.
        pos = end;
        if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        ++lineNumber;

        int level = 0;
        std::int32_t code = 0;
        std::string caption;
        if (!ParseTreeLine(line, level, code, caption)) {
            fault(report.undecodable, lineNumber);
            continue;
        }

        TOrderNode* parent = nullptr;
        if (last) {
            const int lastLevel = last->Level();
            if (level == lastLevel) {
                parent = last->parent_;
            } else if (level == lastLevel + 1 && level <= MaxTreeDepth) {
                parent = last;
            } else if (level >= 0 && level < lastLevel) {
                TOrderNode* ancestor = last;
                while (ancestor->Level() > level) ancestor = ancestor->parent_;
                parent = ancestor->parent_;
            } else {
                fault(report.badLevel, lineNumber);
                continue;
            }
        }

        auto node = std::make_unique<TOrderNode>();
        node->caption = std::move(caption);
        if (code == TreeCodeChapter) {
            node->record = TOKWchapter{};
        } else if (code == TreeCodeRoot) {
            node->record = set_;
            node->expanded = true;
        } else if (code != TreeCodeNone) {
            if (IdKind(code) == objects_) {
                node->record = TOKWpageOgg{code};
                if (TOKWoggetto* object = ObjectOf(node.get())) node->caption = object->GetName();
            } else {
                node->caption = "*";
            }
        }
        node->icon = IconFor(node->record);
        last = Insert(parent, parent ? parent->children_.size() : top_.size(), std::move(node));
    }
    return report;
}

void ReportTreeLoad(const TTreeLoadReport& report) {
    if (report.undecodable > 0) ShowError("error decoding nodes");
    if (report.badLevel > 0) ShowError("error loading nodes");
}

void TPageOrder::ResetStoredTree() {
    if (!set_) return;
    std::size_t field = 0;
    if (objects_ == testoHtml)
        field = hdr::PageTreeId;
    else if (objects_ == custom)
        field = hdr::CustomTreeId;
    else
        return;
    // Looked up, not made: a document without a stored tree keeps none.
    const std::int32_t id = set_->Header().I32(field);
    TOKWoggetto* object = id > 0 ? set_->GetObject(id) : nullptr;
    if (!object || !object->HasMainBlock()) return;
    object->DropMainBlock();
    set_->Modified = true;
}

// ---- the order ----

TOKWoggetto* TPageOrder::ObjectOf(const TOrderNode* node) const {
    if (!node || !node->IsObject() || !set_) return nullptr;
    TOKWoggetto* object = set_->GetObject(node->ObjectId());
    return object && !object->IsFree() ? object : nullptr;
}

TOrderNode* TPageOrder::FindObjectNode(std::int32_t id) const {
    TOrderNode* found = nullptr;
    ForEach([&](TOrderNode& node) {
        if (!found && node.IsObject() && node.ObjectId() == id) found = &node;
    });
    return found;
}

void TPageOrder::GetPagesInOrder(std::vector<TOKWoggetto*>& list) const {
    ForEach([&](TOrderNode& node) {
        if (node.IsObject()) list.push_back(ObjectOf(&node));
    });
}

void TPageOrder::GetOutline(std::vector<std::pair<std::string, TOKWoggetto*>>& outline) const {
    ForEach([&](TOrderNode& node) {
        if (node.IsChapter() || node.IsObject())
            outline.emplace_back(std::to_string(node.Level()) + "." + node.caption, ObjectOf(&node));
    });
}

// ---- changes ----

TOrderNode* TPageOrder::AddUnder(TOrderNode* selected, std::unique_ptr<TOrderNode> node, bool first) {
    if (!treeObject_ || !selected || !selected->HasRecord()) return nullptr;
    TOrderNode* parent = selected->IsChapter() || selected->IsRoot() ? selected : selected->parent_;
    if (!parent || !(parent->IsChapter() || parent->IsRoot())) return nullptr;
    if (parent->Level() + 1 > MaxTreeDepth) return nullptr;
    return Insert(parent, first ? 0 : parent->children_.size(), std::move(node));
}

TOrderNode* TPageOrder::AddChapter(TOrderNode* selected, const std::string& caption, bool first) {
    auto node = std::make_unique<TOrderNode>();
    node->record = TOKWchapter{};
    node->caption = caption;
    node->icon = IconFor(node->record);
    return AddUnder(selected, std::move(node), first);
}

TOrderNode* TPageOrder::AddPage(TOrderNode* selected, std::int32_t id, bool first) {
    if (!set_ || IdKind(id) != objects_) return nullptr;
    TOKWoggetto* object = set_->GetObject(id);
    if (!object || object->IsFree()) return nullptr;
    auto node = std::make_unique<TOrderNode>();
    node->record = TOKWpageOgg{id};
    node->caption = object->GetName();
    node->icon = IconFor(node->record);
    return AddUnder(selected, std::move(node), first);
}

bool TPageOrder::MoveUp(TOrderNode* node) {
    if (!node) return false;
    Nodes& list = SiblingsOf(node);
    const auto it = std::find_if(list.begin(), list.end(), [node](const auto& n) { return n.get() == node; });
    if (it == list.begin()) return false;
    std::iter_swap(it, it - 1);
    return true;
}

bool TPageOrder::MoveDown(TOrderNode* node) {
    if (!node) return false;
    Nodes& list = SiblingsOf(node);
    const auto it = std::find_if(list.begin(), list.end(), [node](const auto& n) { return n.get() == node; });
    if (it + 1 == list.end()) return false;
    std::iter_swap(it, it + 1);
    return true;
}

bool TPageOrder::DeleteNode(TOrderNode* node) {
    if (!node || !node->parent_) return false;
    Detach(node);
    return true;
}

bool TPageOrder::RemoveObjectNodes(Nodes& list, TOrderNode* parent,
                                   const std::function<bool(const TOrderNode&)>& drop) {
    // The list is built anew rather than erased from in place: dropping many
    // nodes of a long list one erase at a time grew with its square.
    bool removed = false;
    Nodes kept;
    kept.reserve(list.size());
    for (auto& slot : list) {
        TOrderNode& node = *slot;
        removed = RemoveObjectNodes(node.children_, &node, drop) || removed;
        if (!node.IsObject() || !drop(node)) {
            kept.push_back(std::move(slot));
            continue;
        }
        // Its children take its place (they were already looked through).
        for (auto& child : node.children_) {
            child->parent_ = parent;
            kept.push_back(std::move(child));
        }
        removed = true;
    }
    list = std::move(kept);
    return removed;
}

bool TPageOrder::ForgetObject(std::int32_t id) {
    return RemoveObjectNodes(top_, nullptr, [id](const TOrderNode& node) { return node.ObjectId() == id; });
}

void ForgetStoredTreeNodes(TOKWset& set, std::int32_t id) { ForgetStoredTreeNodes(set, std::vector<std::int32_t>{id}); }

namespace {

// Whether a line of the stored tree holds one of the ids as a number between
// two commas: one pass over the block for all of them.
bool LinesNameAny(const std::string& lines, const std::unordered_set<std::int32_t>& ids) {
    for (std::size_t comma = lines.find(','); comma != std::string::npos;) {
        const std::size_t next = lines.find(',', comma + 1);
        if (next == std::string::npos) break;
        std::int32_t value = 0;
        const char* first = lines.data() + comma + 1;
        const char* last = lines.data() + next;
        if (first != last) {
            const auto [ptr, ec] = std::from_chars(first, last, value);
            if (ec == std::errc() && ptr == last && ids.count(value) != 0) return true;
        }
        comma = next;
    }
    return false;
}

}  // namespace

void ForgetStoredTreeNodes(TOKWset& set, const std::vector<std::int32_t>& ids) {
    for (const TOggettiHel kind : {testoHtml, custom}) {
        std::unordered_set<std::int32_t> going;
        for (const std::int32_t id : ids)
            if (IdKind(id) == kind) going.insert(id);
        if (going.empty()) continue;
        const std::size_t field = kind == testoHtml ? hdr::PageTreeId : hdr::CustomTreeId;
        // Looked up, not made: a document without a stored tree keeps none.
        const std::int32_t treeId = set.Header().I32(field);
        TOKWoggetto* tree = treeId > 0 ? set.GetObject(treeId) : nullptr;
        if (!tree || !tree->HasMainBlock() || !tree->LoadMainBlock() || !tree->MainBlock()) continue;
        const std::string& lines = tree->MainBlock()->Bytes();
        // Most deletions name no node at all: the block is only rewritten
        // when one of its lines holds one of the ids.
        if (!LinesNameAny(lines, going)) continue;
        TPageOrder order;
        order.SetLinkedOKWset(&set);
        order.SetObjects(kind);
        order.treeObject_ = tree;
        TMemoryStream block(lines);
        const TTreeLoadReport report = order.LoadFromStream(block);
        // A block with lines that cannot be read is left as it is: rewriting
        // it would drop them.
        if (report.undecodable > 0 || report.badLevel > 0) continue;
        if (order.RemoveObjectNodes(order.top_, nullptr,
                                    [&going](const TOrderNode& node) { return going.count(node.ObjectId()) != 0; }))
            order.Store();
    }
}

bool TPageOrder::CanMoveOnto(const TOrderNode* dragged, const TOrderNode* target) const {
    if (!dragged || !target || !target->HasRecord()) return false;
    if (!dragged->parent_ || dragged == target || target->IsDescendantOf(dragged)) return false;
    const int newLevel = target->IsRoot() || target->IsChapter() ? target->Level() + 1 : target->Level();
    return newLevel + SubtreeHeight(*dragged) <= MaxTreeDepth;
}

bool TPageOrder::MoveOnto(TOrderNode* dragged, TOrderNode* target) {
    if (!CanMoveOnto(dragged, target)) return false;
    std::unique_ptr<TOrderNode> taken = Detach(dragged);
    if (target->IsRoot() || target->IsChapter()) {
        Insert(target, 0, std::move(taken));
    } else {
        Nodes& list = SiblingsOf(target);
        const auto it = std::find_if(list.begin(), list.end(), [target](const auto& n) { return n.get() == target; });
        Insert(target->parent_, static_cast<std::size_t>(it - list.begin()), std::move(taken));
    }
    return true;
}

bool TPageOrder::CanEditCaption(const TOrderNode* node, bool editable) const {
    if (!node) return false;
    if (node->IsRoot()) return true;
    if (node->IsChapter()) return editable;
    if (node->IsObject()) return editable && objects_ != testoHtml;
    return false;
}

bool TPageOrder::RenameNode(TOrderNode* node, const std::string& text) {
    if (!node) return false;
    node->caption = text;
    TOKWoggetto* object = ObjectOf(node);
    if (!object) return false;
    object->SetName(text);
    node->caption = object->GetName();  // the record may keep fewer characters
    if (set_) set_->Modified = true;
    return true;
}

}  // namespace tavora
