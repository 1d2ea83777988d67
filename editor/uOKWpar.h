// The paragraph walker: visits the paragraphs of a page body in order and,
// at a paragraph that holds tables, the paragraphs of every cell, row by row,
// before the table's own paragraph. The background spell check, the text
// search and the interactive spell check all walk a page this way.
//
// A walker reads one box's paragraph list; the walkers of the cells met at
// its current paragraph are its children and are owned by it. Walkers keep
// no paragraph pointers between steps, only indices, and every step checks
// them against the text as it is now: a cell walker whose cell is no longer
// in its parent's paragraph (the table was deleted or re-read) reads as
// finished and never touches the box it remembers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/uOKWparag.h"
#include "foundation/RvSpellThread.h"

namespace tavora {

class TOKWbox;
class TOKWparag;

class TOKWpar {
public:
    // Over the paragraphs of `box`; Index 0, no children.
    TOKWpar(TOKWpar* parent, TOKWbox* box);
    TOKWpar(const TOKWpar&) = delete;
    TOKWpar& operator=(const TOKWpar&) = delete;

    TOKWbox* Box() const { return box_; }
    TOKWpar* Parent() const { return parent_; }
    std::int32_t Index = 0;
    // The next child NextChild hands out.
    std::int32_t ChildIndex = 0;
    std::vector<std::unique_ptr<TOKWpar>> Children;

    // The paragraph at Index; nullptr past the end (or for an empty slot).
    TOKWparag* Current() const;
    // Moves to the next paragraph, skipping empty slots; the children are
    // forgotten. nullptr at the end.
    TOKWparag* Next();
    // True when children exist already; otherwise makes one child per cell
    // of every table of the current paragraph (All: of every paragraph;
    // otherwise of body paragraphs only, not of header or footer ones) and
    // answers whether any was made.
    bool EnterCells(TParRange range);
    // The next child, or nullptr when all were handed out.
    TOKWpar* NextChild();
    // Frees a child that has finished (its slot stays, empty).
    void DropChild(TOKWpar* child);
    // Places the chain of walkers at a position inside nested cells: `boxes`
    // from the outermost (this walker's box) inwards, `indices` the paragraph
    // of each level (for an outer level: the paragraph holding the next
    // inner box's table). The innermost walker, or nullptr when a level does
    // not match (the walk then has no current walker). `cellsPassed`: the
    // position lies inside the innermost paragraph's own text, which the walk
    // reaches after the cells of that paragraph's tables; they are not handed
    // out again.
    TOKWpar* PositionAt(const std::vector<TOKWbox*>& boxes, const std::vector<std::int32_t>& indices,
                        bool cellsPassed = false);
    // The walker's box is still where it was found: the root always, a cell
    // while its parent's current paragraph still holds it.
    bool Valid() const;

private:
    // The box's list, or nullptr when the walker is no longer valid.
    std::vector<std::unique_ptr<TOKWparag>>* List() const;

    TOKWpar* parent_;
    TOKWbox* box_;
};

// What a background check carries from one paragraph to the next: the walk,
// and which paragraph the last text came from. The spell thread owns it.
class TParInfoForThread : public TSpellThreadInfo {
public:
    std::unique_ptr<TOKWpar> Root;
    TOKWpar* Current = nullptr;
    // The paragraph last handed out: its index in Current's list at the time,
    // its box and the paragraph itself. The paragraph pointer is only ever
    // compared, never followed, before the box's list confirms it.
    std::int32_t ParaIndex = -1;
    TOKWbox* ParagraphBox = nullptr;
    TOKWparag* Paragraph = nullptr;
    // The length and a fingerprint of the text handed out; a report is
    // applied only while the paragraph still holds a text of both. No copy
    // of the text is kept: the check reads the paragraph's own text, within
    // one step of the thread, when nothing edits it.
    std::size_t TextSize = 0;
    std::size_t TextHash = 0;
    TSpellCheckMode Mode = TSpellCheckMode::Changed;
    // The walk this info belongs to; reports of another walk are dropped.
    std::uint64_t Generation = 0;
    TRvSpellThread* Thread = nullptr;
};

}  // namespace tavora
