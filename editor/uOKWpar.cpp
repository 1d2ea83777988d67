#include "editor/uOKWpar.h"

#include <algorithm>

#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"

namespace tavora {

namespace {

// Every table of a paragraph, in text order. The text is looked through
// only when the paragraph holds a table at all: a search or a replace asks
// at every place it finds, and a long paragraph of text has none.
template <typename F>
void ForEachTable(const TOKWparag& p, F&& f) {
    if (std::none_of(p.Objects.begin(), p.Objects.end(), [](const TOKWoggetto* o) { return TableCellsOf(o); })) return;
    for (int i = 0; i < int(p.Text.size()); ++i)
        if (ITableCells* table = TableCellsOf(p.ObjectAt(i))) f(*table);
}

bool HoldsCell(const TOKWparag& p, const TOKWbox* cell) {
    bool found = false;
    ForEachTable(p, [&](ITableCells& table) {
        for (std::int32_t r = 0; r < table.RowCount() && !found; ++r)
            for (std::int32_t c = 0; c < table.ColumnCount() && !found; ++c) found = table.CellAt(r, c) == cell;
    });
    return found;
}

}  // namespace

TOKWpar::TOKWpar(TOKWpar* parent, TOKWbox* box) : parent_(parent), box_(box) {}

bool TOKWpar::Valid() const {
    if (!box_) return false;
    if (!parent_) return true;
    const TOKWparag* holder = parent_->Current();
    return holder && HoldsCell(*holder, box_);
}

std::vector<std::unique_ptr<TOKWparag>>* TOKWpar::List() const { return Valid() ? &box_->Paragraphs : nullptr; }

TOKWparag* TOKWpar::Current() const {
    const auto* list = List();
    if (!list || Index < 0 || Index >= std::int32_t(list->size())) return nullptr;
    return (*list)[std::size_t(Index)].get();
}

TOKWparag* TOKWpar::Next() {
    Children.clear();
    ChildIndex = 0;
    const auto* list = List();
    if (!list) return nullptr;
    const std::int32_t n = std::int32_t(list->size());
    if (Index < n) ++Index;
    while (Index < n && !(*list)[std::size_t(Index)]) ++Index;
    return Index < n ? (*list)[std::size_t(Index)].get() : nullptr;
}

bool TOKWpar::EnterCells(TParRange range) {
    if (!Children.empty()) return true;
    const TOKWparag* p = Current();
    if (!p) return false;
    if (range != TParRange::All && p->Kind != pkBody) return false;
    ForEachTable(*p, [&](ITableCells& table) {
        for (std::int32_t r = 0; r < table.RowCount(); ++r)
            for (std::int32_t c = 0; c < table.ColumnCount(); ++c)
                if (TOKWbox* cell = table.CellAt(r, c)) Children.push_back(std::make_unique<TOKWpar>(this, cell));
    });
    ChildIndex = 0;
    return !Children.empty();
}

TOKWpar* TOKWpar::NextChild() {
    while (ChildIndex < std::int32_t(Children.size())) {
        TOKWpar* child = Children[std::size_t(ChildIndex++)].get();
        if (child) return child;
    }
    return nullptr;
}

void TOKWpar::DropChild(TOKWpar* child) {
    for (auto& c : Children)
        if (c.get() == child) c.reset();
}

TOKWpar* TOKWpar::PositionAt(const std::vector<TOKWbox*>& boxes, const std::vector<std::int32_t>& indices,
                             bool cellsPassed) {
    if (boxes.empty() || boxes.size() != indices.size() || boxes.front() != box_) return nullptr;
    TOKWpar* walker = this;
    for (std::size_t level = 0;; ++level) {
        walker->Children.clear();
        walker->ChildIndex = 0;
        walker->Index = indices[level];
        if (level + 1 == boxes.size()) {
            // Entered and all handed out: the walk goes on with the
            // paragraph's own text. Entered again, a cell already searched
            // (and changed by a replace) would be searched once more.
            if (cellsPassed && walker->EnterCells(TParRange::All))
                walker->ChildIndex = std::int32_t(walker->Children.size());
            return walker;
        }
        if (!walker->EnterCells(TParRange::All)) return nullptr;
        // Children before the inner box's are dropped: their cells come
        // before the start position.
        TOKWpar* inner = nullptr;
        while (TOKWpar* child = walker->NextChild()) {
            if (child->Box() == boxes[level + 1]) {
                inner = child;
                break;
            }
        }
        if (!inner) return nullptr;
        walker = inner;
    }
}

}  // namespace tavora
