// Text positions: hit testing, placing a position on its line, and the caret
// moves by character, word, line and paragraph with the cell-crossing codes.
#include <algorithm>

#include "editor/uOKWbox.h"

namespace tavora {

namespace {

// The last line whose first character is not after `ch`.
std::int32_t LineOfChar(const TOKWparag& p, std::int32_t ch) {
    // Zero is also the answer for a paragraph without lines, so callers must check Lines before
    // indexing with it.
    std::int32_t line = 0;
    // Lines are in text order: bisect for long paragraphs.
    std::int32_t lo = 0, hi = std::int32_t(p.Lines.size()) - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        if (p.Lines[std::size_t(mid)].First <= ch) {
            line = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return line;
}

// The first character of a line at or right of x.
std::int32_t CharAtX(const TOKWparag& p, const TOKWline& line, std::int32_t x) {
    std::int32_t cx = line.StartX + line.AlignOffset;
    std::int32_t k = line.First;
    const std::int32_t end = line.First + line.Count;
    // Compares left edges, without rounding to the nearer side. With 10-pixel characters from 0, x
    // 15 steps through 10 and 20 and returns index 2. An x past the text returns one past the
    // line's last character.
    while (k < end && cx < x) {
        cx += p.Chars.DrawWidthAt(std::size_t(k));
        ++k;
    }
    return k;
}

}  // namespace

// Fills the pixel fields of a position from its paragraph, character and line indexes. A null
// Parag means there is no such paragraph; Height -1 with a valid Parag means the paragraph has no
// lines yet to stand on.
void TOKWbox::PlacePos(TTextPos& pos) const {
    if (pos.ParaIndex < 0 || pos.ParaIndex >= std::int32_t(Paragraphs.size())) {
        pos.Parag = nullptr;
        pos.Height = -1;
        return;
    }
    const TOKWparag& p = *Paragraphs[std::size_t(pos.ParaIndex)];
    pos.Parag = Paragraphs[std::size_t(pos.ParaIndex)].get();
    // The character is pulled into range here, while ResolvePos rejects one outside the text. The
    // inner max keeps the clamp's upper bound from dropping below its lower one when Chars is
    // empty.
    pos.CharIndex = std::clamp(pos.CharIndex, 0, std::max(std::int32_t(p.Chars.size()) - 1, 0));
    if (p.Lines.empty()) {
        pos.Height = -1;
        return;
    }
    // A line index in range is trusted even if the character also starts the next line; that is
    // how a caret can stand at the end of a wrapped line. Passing -1 asks for the line to be
    // looked up.
    if (pos.LineIndex < 0 || pos.LineIndex >= std::int32_t(p.Lines.size()))
        pos.LineIndex = LineOfChar(p, pos.CharIndex);
    const TOKWline& line = p.Lines[std::size_t(pos.LineIndex)];
    pos.X = CharX(line, p, pos.CharIndex);
    pos.Top = p.ContentTop() + line.Top;
    pos.Height = line.Height;
    // At the end of the text there is no character to cover, so RightX stays equal to X.
    pos.RightX = pos.X;
    if (pos.CharIndex < std::int32_t(p.Text.size())) pos.RightX += p.Chars.DrawWidthAt(std::size_t(pos.CharIndex));
}

// Ignores the line index it is given and finds the line from the character alone, so a position at
// a line break lands on the later line. StartMove, LineStart and LineEnd restore the caller's line
// afterwards.
void TOKWbox::ResolvePos(const TTextPos& pos, TTextPos& resolved) const {
    resolved = pos;
    if (pos.ParaIndex < 0 || pos.ParaIndex >= std::int32_t(Paragraphs.size())) {
        resolved.Parag = nullptr;
        resolved.Height = -1;
        return;
    }
    const TOKWparag& p = *Paragraphs[std::size_t(pos.ParaIndex)];
    // An index equal to the text size is valid: it is the position after the last character.
    if (pos.CharIndex < 0 || pos.CharIndex > std::int32_t(p.Text.size())) {
        resolved.Parag = nullptr;
        resolved.Height = -1;
        return;
    }
    resolved.LineIndex = LineOfChar(p, pos.CharIndex);
    PlacePos(resolved);
}

TTextPos TOKWbox::ResolvePos(TParaCharPos pos) const {
    TTextPos p;
    p.ParaIndex = pos.Para;
    p.CharIndex = pos.Char;
    TTextPos r;
    ResolvePos(p, r);
    return r;
}

// Finds the paragraph, then the line, then the character under a point, settling for the nearest
// when the point lies outside them. The result is left at its default if the range is empty or the
// paragraph found has no lines.
void TOKWbox::PosFromPoint(TParRange range, std::int32_t x, std::int32_t y, TTextPos& pos) const {
    pos = TTextPos();
    std::int32_t first, last;
    if (range == TParRange::Body) {
        first = HeaderCount;
        last = LastBodyIndex();
    } else if (range == TParRange::All) {
        first = 0;
        last = std::int32_t(Paragraphs.size()) - 1;
    } else {
        return;
    }
    // Indexing below relies on this: both ends exist and the range holds at least one paragraph.
    if (first > last || first < 0 || last >= std::int32_t(Paragraphs.size())) return;

    // The paragraph whose extent holds y (above the range: the first, below: the last).
    auto lowOf = [&](std::int32_t i) { return Paragraphs[std::size_t(i)]->ContentTop(); };
    auto highOf = [&](std::int32_t i) {
        const TOKWparag& p = *Paragraphs[std::size_t(i)];
        return p.Bottom + p.Style.GetSpaceBeforePx();
    };
    std::int32_t idx;
    if (y < lowOf(first)) {
        idx = first;
    } else if (y > highOf(last)) {
        idx = last;
    } else {
        std::int32_t lo = first, hi = last;
        idx = last;
        // Bisects by vertical extent, which requires paragraphs to be stacked in index order.
        while (lo <= hi) {
            const std::int32_t mid = (lo + hi) / 2;
            if (y < lowOf(mid)) {
                hi = mid - 1;
            } else if (y > highOf(mid)) {
                lo = mid + 1;
            } else {
                idx = mid;
                break;
            }
            // Matters when y falls in a gap between two paragraphs: the search ends with lo at the
            // one below, so a point between paragraphs 2 and 3 selects 3.
            idx = std::clamp(lo, first, last);
        }
    }
    const TOKWparag& p = *Paragraphs[std::size_t(idx)];
    if (p.Lines.empty()) return;

    const std::int32_t contentTop = p.ContentTop();
    std::int32_t li = 0;
    for (std::int32_t i = 0; i < std::int32_t(p.Lines.size()); ++i)
        if (contentTop + p.Lines[std::size_t(i)].Top <= y) li = i;
    const TOKWline& line = p.Lines[std::size_t(li)];
    const bool lastLine = li == std::int32_t(p.Lines.size()) - 1;

    std::int32_t cx = line.StartX + line.AlignOffset;
    std::int32_t ch = -1;
    const std::int32_t end = line.First + line.Count;
    for (std::int32_t k = line.First; k < end; ++k) {
        const std::int32_t w = p.Chars.DrawWidthAt(std::size_t(k));
        // The character whose right edge lies beyond x wins, so x left of the line gives its first
        // character and x exactly on an edge gives the character to the right. With 10-pixel
        // characters from 0, x 15 gives index 1, with X 10 and RightX 20.
        if (x < cx + w) {
            ch = k;
            break;
        }
        cx += w;
    }
    std::int32_t right;
    if (ch < 0) {
        // Right of the line's end: the end of the paragraph on its last line,
        // otherwise before the line's last character.
        if (lastLine || line.Count == 0) {
            ch = end;
            right = cx;
        } else {
            // Index `end` would be the first character of the next line, so the hit stays on the
            // last character of this one. At this point cx is the line's right edge and must go
            // back by that character's width.
            ch = end - 1;
            cx -= p.Chars.DrawWidthAt(std::size_t(ch));
            right = cx + p.Chars.DrawWidthAt(std::size_t(ch));
        }
    } else {
        right = cx + p.Chars.DrawWidthAt(std::size_t(ch));
    }
    pos.Parag = Paragraphs[std::size_t(idx)].get();
    pos.ParaIndex = idx;
    pos.LineIndex = li;
    pos.CharIndex = ch;
    pos.Top = contentTop + line.Top;
    pos.Height = line.Height;
    pos.X = cx;
    pos.RightX = right;
}

// PosFromPoint also returns a position for points beside the text; this tells whether the point
// really lies in the character's rectangle, edges included. The position's pixel fields must
// already be filled.
bool TOKWbox::IsOverChar(std::int32_t x, std::int32_t y, const TTextPos& pos) const {
    return x >= pos.X && x <= pos.RightX && y >= pos.Top && y <= pos.Top + pos.Height;
}

std::int32_t TOKWbox::LinkAtPos(const TTextPos& pos) const {
    if (IsTable) return -1;
    if (pos.ParaIndex < 0 || pos.ParaIndex >= std::int32_t(Paragraphs.size())) return -1;
    const TOKWparag& p = *Paragraphs[std::size_t(pos.ParaIndex)];
    std::int32_t c = pos.CharIndex;
    // A position after the last character takes that character's link. In an empty text c becomes
    // -1 and the next test returns no link.
    if (c >= std::int32_t(p.Text.size())) c = std::int32_t(p.Text.size()) - 1;
    if (c < 0 || c >= std::int32_t(p.Chars.size())) return -1;
    return p.Chars.LinkIdAt(std::size_t(c));
}

// ---- caret moves ----

// Every move starts from the position placed on its line (a position at a
// line break keeps the line it names) and clears the crossing code.
bool TOKWbox::StartMove(const TTextPos& pos, TTextPos& cur) {
    CellCrossing = ccNone;
    // On failure the caller still gets `cur` as the resolved position, and the moves return it as
    // their result without going further.
    ResolvePos(pos, cur);
    if (!cur.Parag) return false;
    const TOKWparag& p = *cur.Parag;
    if (pos.LineIndex >= 0 && pos.LineIndex < std::int32_t(p.Lines.size())) {
        const TOKWline& kept = p.Lines[std::size_t(pos.LineIndex)];
        if (pos.CharIndex >= kept.First && pos.CharIndex <= kept.First + kept.Count) {
            cur.LineIndex = pos.LineIndex;
            PlacePos(cur);
        }
    }
    return !p.Lines.empty();
}

void TOKWbox::CharLeft(const TTextPos& pos, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    if (cur.CharIndex > 0) {
        // Standing after a table, the move does not step over it: the position stays and the code
        // with CrossParag tells CrossCell which table to enter.
        if (para.TableObjectOf()) {
            CellCrossing = ccEnterLeft;
            CrossParag = &para;
            return;
        }
        newPos.CharIndex--;
        if (newPos.LineIndex > 0 && newPos.CharIndex < para.Lines[std::size_t(newPos.LineIndex)].First)
            newPos.LineIndex--;
        PlacePos(newPos);
        return;
    }
    // The first body paragraph is a barrier: header paragraphs are not reached by moving left, and
    // a caret within them also reports leaving the box.
    if (cur.ParaIndex <= HeaderCount) {
        CellCrossing = ccLeftOut;
        return;
    }
    newPos.ParaIndex--;
    TOKWparag& prev = *Paragraphs[std::size_t(newPos.ParaIndex)];
    newPos.CharIndex = std::int32_t(prev.Text.size());
    newPos.LineIndex = std::max(std::int32_t(prev.Lines.size()) - 1, 0);
    PlacePos(newPos);
    // The position after the table is filled in as well, so newPos is a usable place in this box
    // even before CrossCell is asked for the cell.
    if (prev.TableObjectOf()) {
        CellCrossing = ccEnterLeft;
        CrossParag = &prev;
    }
}

void TOKWbox::CharRight(const TTextPos& pos, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    if (cur.CharIndex >= std::int32_t(para.Text.size())) {
        // Paragraphs after the last body one are not entered; the caret stays and the code reports
        // leaving to the right.
        if (cur.ParaIndex >= LastBodyIndex()) {
            CellCrossing = ccRightOut;
            return;
        }
        newPos.ParaIndex++;
        newPos.CharIndex = 0;
        newPos.LineIndex = 0;
        PlacePos(newPos);
        TOKWparag& next = *Paragraphs[std::size_t(newPos.ParaIndex)];
        // Arriving in front of a table already counts as entering it, so one key press goes from
        // the text before it into a cell.
        if (next.TableObjectOf()) {
            CellCrossing = ccEnterRight;
            CrossParag = &next;
        }
        return;
    }
    // The caret stands before the table object here, since the end of the text was handled above.
    if (para.TableObjectOf()) {
        CellCrossing = ccEnterRight;
        CrossParag = &para;
        return;
    }
    newPos.CharIndex++;
    const TOKWline& line = para.Lines[std::size_t(newPos.LineIndex)];
    if (newPos.CharIndex >= line.First + line.Count && newPos.LineIndex < std::int32_t(para.Lines.size()) - 1)
        newPos.LineIndex++;
    PlacePos(newPos);
}

void TOKWbox::LineDown(const TTextPos& pos, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    // The column comes from the caret's present x and is not remembered between moves, so passing
    // through a short line can shift it.
    const std::int32_t oldX = cur.X;
    TOKWparag* target = &para;
    if (cur.LineIndex >= std::int32_t(para.Lines.size()) - 1) {
        if (cur.ParaIndex >= LastBodyIndex()) {
            CellCrossing = ccDownOut;
            return;
        }
        newPos.ParaIndex++;
        newPos.LineIndex = 0;
        target = Paragraphs[std::size_t(newPos.ParaIndex)].get();
        // No return here: the position in the table's paragraph is still computed below, beside
        // the crossing code.
        if (target->TableObjectOf()) {
            CellCrossing = ccEnterDown;
            CrossParag = target;
        }
    } else {
        newPos.LineIndex++;
    }
    if (target->Lines.empty()) return;
    // CharAtX may return the index just past a wrapped line. The line index set above is in range,
    // so PlacePos keeps the caret on that line instead of the next.
    newPos.CharIndex = CharAtX(*target, target->Lines[std::size_t(newPos.LineIndex)], oldX);
    PlacePos(newPos);
}

void TOKWbox::LineUp(const TTextPos& pos, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    const std::int32_t oldX = cur.X;
    TOKWparag* target = &para;
    if (cur.LineIndex > 0) {
        newPos.LineIndex--;
    } else if (cur.ParaIndex <= HeaderCount) {
        // Unlike LineDown this does not return: the target is still the current line, and the
        // caret is placed again from its own x.
        CellCrossing = ccUpOut;
    } else {
        newPos.ParaIndex--;
        target = Paragraphs[std::size_t(newPos.ParaIndex)].get();
        // Moving up enters the previous paragraph at its bottom line; max keeps the index at 0
        // when there are no lines.
        newPos.LineIndex = std::max(std::int32_t(target->Lines.size()) - 1, 0);
        if (target->TableObjectOf()) {
            CellCrossing = ccEnterUp;
            CrossParag = target;
        }
    }
    if (target->Lines.empty()) return;
    newPos.CharIndex = CharAtX(*target, target->Lines[std::size_t(newPos.LineIndex)], oldX);
    PlacePos(newPos);
}

// Goes to the start of the previous paragraph even from the middle of one: paragraph 5, character
// 8 leads to paragraph 4, character 0. A table there raises no enter code.
void TOKWbox::ParagraphUp(const TTextPos& pos, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    (void)para;
    if (cur.ParaIndex <= HeaderCount) {
        CellCrossing = ccUpOut;
        return;
    }
    newPos.ParaIndex--;
    newPos.CharIndex = 0;
    newPos.LineIndex = 0;
    PlacePos(newPos);
}

// Goes to the start of the next paragraph; in the last body paragraph the caret stays where it is
// and ccDownOut is set.
void TOKWbox::ParagraphDown(const TTextPos& pos, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    (void)para;
    if (cur.ParaIndex >= LastBodyIndex()) {
        CellCrossing = ccDownOut;
        return;
    }
    newPos.ParaIndex++;
    newPos.CharIndex = 0;
    newPos.LineIndex = 0;
    PlacePos(newPos);
}

void TOKWbox::LineStart(const TTextPos& pos, TTextPos& newPos) const {
    TTextPos cur;
    ResolvePos(pos, cur);
    newPos = cur;
    if (!cur.Parag) return;
    // The caller's line wins over the resolved one. After LineEnd on a wrapped line the character
    // also starts the next line, and without this Home would go to that next line.
    if (pos.LineIndex >= 0 && pos.LineIndex < std::int32_t(cur.Parag->Lines.size())) newPos.LineIndex = pos.LineIndex;
    newPos.CharIndex = cur.Parag->Lines[std::size_t(newPos.LineIndex)].First;
    PlacePos(newPos);
}

void TOKWbox::LineEnd(const TTextPos& pos, TTextPos& newPos) const {
    TTextPos cur;
    ResolvePos(pos, cur);
    newPos = cur;
    if (!cur.Parag) return;
    if (pos.LineIndex >= 0 && pos.LineIndex < std::int32_t(cur.Parag->Lines.size())) newPos.LineIndex = pos.LineIndex;
    const TOKWline& line = cur.Parag->Lines[std::size_t(newPos.LineIndex)];
    // On a wrapped line this is the same index as the next line's First; the line index alone
    // keeps the caret at the right-hand end.
    newPos.CharIndex = line.First + line.Count;
    PlacePos(newPos);
}

// With `whole` set, finds the start of the word at the caret and stays if already there; otherwise
// goes to the start of the word before. In "ab cd", from 4 both give 3; from 3, whole stays at 3
// and the plain move gives 0.
void TOKWbox::WordLeft(const TTextPos& pos, bool whole, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    const std::string& t = para.Text;
    const std::int32_t n = std::int32_t(t.size());
    // The cast keeps bytes above 127 from reaching the separator test as negative values.
    auto sep = [&](std::int32_t i) { return IsWordSeparator(static_cast<unsigned char>(t[std::size_t(i)])); };
    std::int32_t i = std::min(cur.CharIndex, n);
    if (!whole || (i > 0 && !sep(i - 1))) --i;
    while (i >= 0 && i < n && sep(i)) --i;
    // Also reached from character 0 in the plain move, where the first step back already gives -1.
    if (i < 0) {
        // Nothing but separators before: the end of the previous paragraph.
        if (cur.ParaIndex <= HeaderCount) {
            CellCrossing = ccLeftOut;
            return;
        }
        newPos.ParaIndex--;
        TOKWparag& prev = *Paragraphs[std::size_t(newPos.ParaIndex)];
        newPos.CharIndex = std::int32_t(prev.Text.size());
        newPos.LineIndex = std::max(std::int32_t(prev.Lines.size()) - 1, 0);
        PlacePos(newPos);
        return;
    }
    while (i > 0 && !sep(i - 1)) --i;
    newPos.CharIndex = i;
    // The scan may have crossed several lines, so the old line index is dropped and PlacePos looks
    // it up from the character.
    newPos.LineIndex = -1;
    PlacePos(newPos);
}

// With `whole` set, goes to the end of the word at the caret plus the spaces after it; otherwise
// to the start of a following word. In "ab cd ef", from 0 both give 3; from the space at 2, whole
// gives 3 while the plain move passes "cd" and gives 6.
void TOKWbox::WordRight(const TTextPos& pos, bool whole, TTextPos& newPos) {
    TTextPos cur;
    const bool ok = StartMove(pos, cur);
    newPos = cur;
    if (!ok) return;
    TOKWparag& para = *cur.Parag;
    const std::string& t = para.Text;
    const std::int32_t n = std::int32_t(t.size());
    auto sep = [&](std::int32_t i) { return IsWordSeparator(static_cast<unsigned char>(t[std::size_t(i)])); };
    std::int32_t i = cur.CharIndex;
    // At the end of the text the move stops at the next paragraph's start and does not look for a
    // word there.
    if (i >= n) {
        if (cur.ParaIndex >= LastBodyIndex()) {
            CellCrossing = ccRightOut;
            return;
        }
        newPos.ParaIndex++;
        newPos.CharIndex = 0;
        newPos.LineIndex = 0;
        PlacePos(newPos);
        return;
    }
    if (!whole) {
        while (i < n && sep(i)) ++i;
        if (i < n) ++i;
    }
    while (i < n && !sep(i)) ++i;
    // The whole-word form takes spaces and leaves other separators outside, so punctuation after
    // the word stops it.
    if (whole) {
        while (i < n && t[std::size_t(i)] == ' ') ++i;
    } else {
        while (i < n && sep(i)) ++i;
    }
    newPos.CharIndex = i;
    newPos.LineIndex = -1;
    PlacePos(newPos);
}

void TOKWbox::BodyStart(TTextPos& pos) const { pos = ResolvePos(TParaCharPos{HeaderCount, 0}); }

// With no valid last body paragraph the length falls back to 0, and ResolvePos then returns a
// position with a null Parag.
void TOKWbox::BodyEnd(TTextPos& pos) const {
    const std::int32_t i = LastBodyIndex();
    const std::int32_t len =
        i >= 0 && i < std::int32_t(Paragraphs.size()) ? std::int32_t(Paragraphs[std::size_t(i)]->Text.size()) : 0;
    pos = ResolvePos(TParaCharPos{i, len});
}

void TOKWbox::TextStart(TTextPos& pos) const { pos = ResolvePos(TParaCharPos{0, 0}); }

// Covers every paragraph of the box, where BodyEnd stops at the last body one. An empty box gives
// index -1, which resolves to a null Parag.
void TOKWbox::TextEnd(TTextPos& pos) const {
    const std::int32_t i = std::int32_t(Paragraphs.size()) - 1;
    const std::int32_t len = i >= 0 ? std::int32_t(Paragraphs[std::size_t(i)]->Text.size()) : 0;
    pos = ResolvePos(TParaCharPos{i, len});
}

// The crossing code set by CharRight stays in CellCrossing, so the caller can check it and pass it
// to CrossCell.
void TOKWbox::CaretRight() {
    TTextPos p;
    CharRight(Caret, p);
    Caret = p;
}

void TOKWbox::CaretLeft() {
    TTextPos p;
    CharLeft(Caret, p);
    Caret = p;
}

// ---- crossing cells ----

namespace {

// The start of a box's body, going into the first cell of a leading table.
TCellMove FocusAtStart(TOKWbox* box, int depth = 0) {
    TCellMove m;
    m.Box = box;
    box->BodyStart(m.Pos);
    // A cell may itself begin with a table, so the search goes on inwards; the depth limit bounds
    // the recursion at 32 nested levels.
    if (depth < 32 && box->IsTableParagraph(box->FirstBodyIndex())) {
        if (ITableCells* t = box->Paragraphs[std::size_t(box->FirstBodyIndex())]->TableOf()) {
            if (TOKWbox* cell = t->NeighbourCell(0, 0, 6)) {
                const TCellMove inner = FocusAtStart(cell, depth + 1);
                m.Box = inner.Box;
                m.Pos = inner.Pos;
            }
        }
    }
    return m;
}

// Turns an enter code into a box and a position within the table. If there is no table or no cell,
// the result carries the code and no destination.
TCellMove EnterTable(TOKWparag* para, std::uint8_t code) {
    TCellMove m;
    m.Code = code;
    ITableCells* table = para ? para->TableOf() : nullptr;
    if (!table) return m;
    const int direction = code == ccEnterLeft ? 5 : code == ccEnterUp ? 7 : 6;
    TOKWbox* cell = table->NeighbourCell(0, 0, direction);
    if (!cell) return m;
    // Coming from the right or from below, the caret lands at the end of the cell's body. The
    // other directions start at the beginning and go down into nested leading tables.
    if (code == ccEnterLeft || code == ccEnterUp) {
        m.Box = cell;
        cell->BodyEnd(m.Pos);
    } else {
        const TCellMove start = FocusAtStart(cell);
        m.Box = start.Box;
        m.Pos = start.Pos;
    }
    return m;
}

}  // namespace

// Works out where the caret goes after a move reported a crossing. It changes no state itself: the
// caller applies the returned box and position. Enter codes use CrossParag, so they must be
// handled before another move replaces it.
TCellMove TOKWbox::CrossCell(std::uint8_t code) const {
    TCellMove m;
    m.Code = code;
    if (code >= ccEnterLeft && code <= ccEnterDown) return EnterTable(CrossParag, code);
    // The range tests here and above rely on the leave codes and the enter codes each being
    // numbered consecutively.
    if (code < ccLeftOut || code > ccDownOut || !Table) return m;

    std::int32_t row = 0, col = 0;
    if (Table->GetCellPos(this, row, col)) {
        if (TOKWbox* next = Table->NeighbourCell(row, col, code)) {
            m.Box = next;
            // Leaving left or up arrives at the neighbour's end, leaving right or down at its
            // start, so the text is passed in reading order.
            if (code == ccLeftOut || code == ccUpOut) {
                next->BodyEnd(m.Pos);
            } else {
                next->BodyStart(m.Pos);
            }
            return m;
        }
    }
    // No neighbour: out of the table into the box that holds it.
    TOKWbox* holder = Table->HoldingBox();
    if (!holder) return m;
    // The holder finds the paragraph by the table object; if it has none, there is nowhere to go
    // and the code alone is returned.
    const std::int32_t idx = holder->IndexOfTableParagraph(TableObject);
    if (idx < 0) return m;
    const std::int32_t firstBody = holder->FirstBodyIndex();
    const std::int32_t lastBody = holder->LastBodyIndex();
    auto lenOf = [&](std::int32_t i) { return std::int32_t(holder->Paragraphs[std::size_t(i)]->Text.size()); };
    // With the table in paragraph 4, left leads to the end of paragraph 3, up to its start, and
    // right or down to the start of paragraph 5. At the edge of the holder's body the caret stays
    // beside the table, before or after it in paragraph 4.
    TParaCharPos target{idx, 0};
    switch (code) {
        case ccLeftOut: target = idx > firstBody ? TParaCharPos{idx - 1, lenOf(idx - 1)} : TParaCharPos{idx, 0}; break;
        case ccRightOut:
        case ccDownOut: target = idx < lastBody ? TParaCharPos{idx + 1, 0} : TParaCharPos{idx, lenOf(idx)}; break;
        case ccUpOut: target = idx > firstBody ? TParaCharPos{idx - 1, 0} : TParaCharPos{idx, 0}; break;
        default: break;
    }
    // Two tables in a row: the caret goes straight into the next one. The table's own paragraph is
    // excluded, or leaving would lead back into the same table. Adding 4 relies on each enter code
    // lying four above its leave code.
    if (target.Para != idx && holder->IsTableParagraph(target.Para)) {
        return EnterTable(holder->Paragraphs[std::size_t(target.Para)].get(), std::uint8_t(code + 4));
    }
    m.Box = holder;
    // The indexes belong to the holder, so the holder must resolve them, not this cell.
    m.Pos = holder->ResolvePos(target);
    return m;
}

}  // namespace tavora
