// Paragraph layout (line breaking, alignment, inline objects) and the box's
// re-layout of paragraph ranges, its bounds and the page's scroll ranges.
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"

namespace tavora {

namespace {

// Holds a box's update lock (and a page body's automatic scroll range) for a scope.
class LayoutLock {
public:
    explicit LayoutLock(TOKWbox* box, bool suspendRange = false) : box_(box), range_(suspendRange) {
        if (!box_) return;
        box_->BeginUpdate();
        if (range_ && box_->Page && !box_->IsTableCell()) box_->Page->SuspendAutoRange();
    }
    ~LayoutLock() {
        if (!box_) return;
        if (range_ && box_->Page && !box_->IsTableCell()) box_->Page->ResumeAutoRange();
        box_->EndUpdate();
    }
    LayoutLock(const LayoutLock&) = delete;
    LayoutLock& operator=(const LayoutLock&) = delete;

private:
    TOKWbox* box_;
    bool range_;
};

}  // namespace

namespace {

std::uint64_t Mix(std::uint64_t key, std::uint64_t value) {
    key ^= value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2);
    return key * 0x100000001B3ull;
}

std::uint64_t MixFont(std::uint64_t key, const TMyFont& f) {
    key = Mix(key, std::hash<std::string>{}(f.Name));
    key = Mix(key, (std::uint64_t(f.Style) << 40) ^ (std::uint64_t(f.Position) << 32) ^ std::uint64_t(f.Color));
    return Mix(key, std::uint64_t(std::uint32_t(f.Size)));
}

// Keys of lines that hold objects: never met twice.
std::atomic<std::uint64_t> g_uniqueKey{1};

}  // namespace

std::uint64_t TOKWparag::LineKey(const TOKWline& line) const { return LineKey(line, RunIndexAt(line.First)); }

std::uint64_t TOKWparag::LineKey(const TOKWline& line, std::int32_t run) const {
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (std::int32_t v : {line.Count, line.Ascent, line.Height, line.AlignOffset, line.StartX, line.UsedWidth})
        key = Mix(key, std::uint64_t(std::uint32_t(v)));
    const std::int32_t end = std::min<std::int32_t>(line.First + line.Count, std::int32_t(Text.size()));
    if (line.First < 0 || end > std::int32_t(Chars.size())) return Mix(key, g_uniqueKey++);
    // The font in effect, as the paint finds it: the run at the line's start,
    // then each run that starts on the line, shown as link text or not.
    TMyFont base = run >= 0 && run < std::int32_t(Runs.size()) && Runs[std::size_t(run)]
                       ? RunFont(*Runs[std::size_t(run)])
                       : ParagraphFont();
    std::int32_t link = -2;
    // The marks are walked along with the characters, not looked up for each.
    const std::vector<TSpellMarks::TRun>& marks = SpellMarker.Runs();
    std::size_t markRun = SpellMarker.FirstRunAfter(std::size_t(std::max(line.First, 0)));
    for (std::int32_t k = line.First; k < end; ++k) {
        const TCharRec& r = Chars[std::size_t(k)];
        if (r.ObjIndex >= 0) return Mix(key, g_uniqueKey++);
        const bool runStarts =
            r.RunIndex >= 0 && r.RunIndex < std::int32_t(Runs.size()) && Runs[std::size_t(r.RunIndex)];
        if (runStarts) base = RunFont(*Runs[std::size_t(r.RunIndex)]);
        if (runStarts || r.LinkId != link || k == line.First) key = MixFont(key, DisplayFont(base, r.LinkId != -1));
        link = r.LinkId;
        while (markRun < marks.size() && marks[markRun].End <= std::size_t(k)) ++markRun;
        const char mark = markRun < marks.size() && marks[markRun].Start <= std::size_t(k) ? '!' : ' ';
        key = Mix(key, (std::uint64_t(std::uint8_t(Text[std::size_t(k)])) << 56) ^
                           (std::uint64_t(std::uint8_t(mark)) << 48) ^
                           (std::uint64_t(std::uint32_t(r.DrawWidth)) << 16) ^ std::uint64_t(std::uint32_t(r.LinkId)));
        key = Mix(key, (std::uint64_t(std::uint32_t(r.Height)) << 32) ^ std::uint64_t(std::uint32_t(r.Ascent)));
    }
    return key;
}

bool TOKWparag::PaintsByLines() const {
    const std::uint8_t numbering = Style.GetNumbering();
    return numbering != 6 && numbering != 10 && Kind != pkHeader && Kind != pkFooter;
}

std::int32_t TOKWparag::Layout(std::int32_t top) { return Layout(top, TParaEdit{-1, -1, 0, false}); }

namespace {

// Puts `fresh` in the place of v[from, to): only the elements after it move,
// and only when the count changes.
template <class T>
void Splice(std::vector<T>& v, std::size_t from, std::size_t to, std::vector<T>&& fresh) {
    const std::size_t common = std::min(to - from, fresh.size());
    std::move(fresh.begin(), fresh.begin() + std::ptrdiff_t(common), v.begin() + std::ptrdiff_t(from));
    if (fresh.size() > common) {
        v.insert(v.begin() + std::ptrdiff_t(from + common),
                 std::make_move_iterator(fresh.begin() + std::ptrdiff_t(common)), std::make_move_iterator(fresh.end()));
    } else if (to - from > common) {
        v.erase(v.begin() + std::ptrdiff_t(from + common), v.begin() + std::ptrdiff_t(to));
    }
}

}  // namespace

std::int32_t TOKWparag::Layout(std::int32_t top, const TParaEdit& edit, TLayoutChange* change) {
    LayoutLock lock(Box, true);
    NormaliseRecords();
    const int n = int(Text.size());

    // The old lines are kept before the change and again from the first
    // line after it that starts where an old line started; they are only
    // trusted when they were laid out for this width and place and cover
    // the old text exactly, and when no inline object needs placing again.
    std::size_t keepBefore = 0;  // old lines kept as they are
    bool hasObjects = false;
    for (const TOKWoggetto* obj : Objects)
        if (obj) hasObjects = true;
    bool incremental = !hasObjects && edit.From >= 0 && Box && LayoutWidth == Box->LayoutWidth && Top == top &&
                       FontHeight > 0 && !Lines.empty() && LaidLines.size() == Lines.size() && edit.End >= edit.From &&
                       edit.End <= n;
    if (incremental) {
        int expect = 0;
        for (const TOKWline& line : Lines) {
            if (line.First != expect || line.Count < 0) incremental = false;
            expect += line.Count;
        }
        if (expect != n - edit.Delta) incremental = false;
    }
    // The old lines stay where they are while the changed ones are broken
    // again: the lines before and after the change are never copied, so an
    // edit in a long paragraph costs the lines it reaches, not all of them.
    const std::vector<TOKWline>& oldLines = Lines;
    if (incremental) {
        // The line holding the first changed character; the one before it
        // may take back words the change shortened.
        const auto after = std::upper_bound(Lines.begin() + 1, Lines.end(), edit.From,
                                            [](int from, const TOKWline& l) { return from < l.First; });
        const std::size_t holding = std::size_t(after - Lines.begin()) - 1;
        keepBefore = holding > 0 ? holding - 1 : 0;
    }

    Top = top;
    Bottom = top;
    if (Box) LayoutWidth = Box->LayoutWidth;
    if (FontHeight <= 0) GetFontMetrics();

    const std::int32_t firstWidth = FirstLineWidth();
    const std::int32_t otherWidth = LayoutWidth - LeftIndent() - RightIndent();
    const std::int32_t spaceBefore = Style.GetSpaceBeforePx();
    const std::int32_t spaceAfter = Style.GetSpaceAfterPx();
    const std::int32_t fixedHeight = Style.GetLineHeightPx();
    const std::uint8_t align = Style.GetAlignment();

    // The lines laid out anew; in an incremental layout they take the
    // place of the old lines from keepBefore on.
    std::vector<TOKWline> lines;
    if (incremental) {
        lines.reserve(4);
    } else if (n > 4096 && otherWidth > 0) {
        // A long paragraph (a text file on one line) takes about as many
        // lines as its width fills, plus what breaking at blanks leaves
        // over: sized from the widths, the list is neither grown by
        // doubling nor held at a guess many times too large.
        std::int64_t total = 0;
        for (int i = 0; i < n; ++i) total += std::max(Chars.WidthAt(std::size_t(i)), 0);
        const std::int64_t estimate = total * 5 / (4 * std::int64_t(otherWidth)) + 2;
        lines.reserve(std::size_t(std::min<std::int64_t>(estimate, n + 1)));
    } else {
        lines.reserve(std::size_t(n / 40 + 1));
    }
    // Set when a line starts where an old line started, past the change:
    // that old line and all after it stand as they were.
    std::size_t resumeAt = 0;
    bool resumed = false;

    // State of the line being filled.
    std::int32_t available = firstWidth;
    std::int32_t remaining = firstWidth;
    int breakAt = -1;  // first character after the last blank that fit
    std::int32_t remainingAtBreak = 0;

    auto noteWidth = [&](std::int32_t rem) {
        if (rem < 0 && Box) Box->NoteContentWidth(LayoutWidth - rem);
    };

    auto startLine = [&](int first, std::int32_t width, bool firstLine) {
        if (incremental && !firstLine && first >= edit.End) {
            const int oldFirst = first - edit.Delta;
            auto it = std::lower_bound(oldLines.begin(), oldLines.end(), oldFirst,
                                       [](const TOKWline& l, int f) { return l.First < f; });
            if (it != oldLines.end() && it->First == oldFirst && it != oldLines.begin()) {
                resumeAt = std::size_t(it - oldLines.begin());
                resumed = true;
                return;
            }
        }
        TOKWline line(this);
        if (firstLine) line.StartX += FirstIndent();
        line.First = first;
        lines.push_back(line);
        available = width;
        remaining = width;
        breakAt = -1;
    };

    // A table cell grows with its text; a page body's range follows it.
    auto reachBox = [&](const TOKWline& line) {
        if (!Box) return;
        const std::int32_t reach = spaceBefore + line.Top + line.Height;
        const std::int32_t bottomInBox = Top + reach;
        if (bottomInBox > Box->Height()) {
            if (Box->IsTableCell()) {
                Box->SetBoundsRaw(Box->Left(), Box->Top(), Box->Width(), bottomInBox);
            } else if (Box->Page) {
                Box->Page->SetVScroll(bottomInBox - spaceAfter, Box->Page->VScrollPos());
            }
        }
    };

    auto finishLine = [&](TOKWline& line, std::int32_t rem, bool lastLine) {
        std::int32_t height = 0;
        for (int i = line.First; i < line.First + line.Count; ++i) {
            const TCharRec& r = Chars[std::size_t(i)];
            height = std::max(height, line.Ascent + r.Height - r.Ascent);
        }
        if (line.Count == 0) {
            height = FontHeight;
            if (line.Ascent == 0 && !Chars.empty()) line.Ascent = Chars.back().Ascent;
        }
        line.AlignOffset = 0;
        switch (align) {
            case 1:  // right
                line.AlignOffset = std::max(rem, 0);
                break;
            case 2:  // centre
                line.AlignOffset = std::max(rem, 0) / 2;
                break;
            case 3:  // justify: spread the rest over the blanks, never on the last line
                if (!lastLine && rem > 0) {
                    int blanks = 0;
                    const int end = line.First + line.Count - 1;  // the line's last character takes nothing
                    for (int i = line.First; i < end; ++i)
                        if (Text[std::size_t(i)] == ' ') ++blanks;
                    if (blanks > 0) {
                        const std::int32_t share = rem / blanks;
                        std::int32_t extra = rem % blanks;
                        for (int i = line.First; i < end; ++i) {
                            if (Text[std::size_t(i)] != ' ') continue;
                            Chars.SetDrawWidth(std::size_t(i),
                                               Chars.WidthAt(std::size_t(i)) + share + (extra > 0 ? 1 : 0));
                            if (extra > 0) --extra;
                        }
                        rem = 0;
                    }
                }
                break;
            default: break;
        }
        line.UsedWidth = available - rem;
        if (fixedHeight > 0) height = fixedHeight;
        line.Height = height;
        reachBox(line);
    };

    std::int32_t resumeTop = 0;
    bool bailOut = false;

    int startAt = 0;
    if (incremental && keepBefore < oldLines.size()) {
        const TOKWline& from = oldLines[keepBefore];
        startAt = from.First;
        if (keepBefore == 0) {
            startLine(0, firstWidth, true);
        } else {
            startLine(startAt, otherWidth, false);
            lines.back().Top = from.Top;
        }
    } else {
        startLine(0, firstWidth, true);
    }
    for (int i = startAt; i < n && !resumed; ++i) {
        TCharRec rec = Chars[std::size_t(i)];
        // Justification of an earlier layout does not carry over (a kept
        // line gets its own back).
        const std::int32_t drawBefore = rec.DrawWidth;
        rec.DrawWidth = rec.Width;
        if (drawBefore != rec.Width) Chars.SetDrawWidth(std::size_t(i), rec.Width);
        if (TOKWoggetto* obj = hasObjects ? ObjectAt(i) : nullptr) {
            IInlineControl* control = InlineControlOf(obj);
            if (control) {
                // A table learns here which box holds it (after a paste or an undo too).
                if (Box) control->AttachTo(*Box);
                control->SetAvailableWidth(available);
            }
            int w = 0, h = 0;
            obj->GetVisualExtent(Box && Box->ReadOnly ? 1 : 0, w, h);
            rec.Width = rec.DrawWidth = w;
            rec.Height = h;
            switch (obj->GetAlignment()) {
                case 3: rec.Ascent = 0; break;      // top
                case 4: rec.Ascent = h / 2; break;  // middle on the baseline
                default: rec.Ascent = h; break;     // bottom
            }
            obj->PlacementPending = true;
            if (control) control->Park();
            Chars.Set(std::size_t(i), rec);
        }
        const std::int32_t w = rec.Width;
        TOKWline* line = &lines.back();

        auto add = [&](bool mayBreak) {
            line->Count++;
            remaining -= w;
            line->Ascent = std::max(line->Ascent, rec.Ascent);
            if (mayBreak && Text[std::size_t(i)] == ' ') {
                breakAt = i + 1;
                remainingAtBreak = remaining;
            }
            noteWidth(remaining);
        };

        if (remaining - w > 0) {
            add(true);
        } else if (line->Count > 0) {
            if (breakAt < 0 && Text[std::size_t(i - 1)] == ' ') {
                breakAt = i;
                remainingAtBreak = remaining;
            }
            if (breakAt >= 0) {
                // The words after the last break move down.
                const int moveFrom = breakAt;
                line->Count = moveFrom - line->First;
                finishLine(*line, remainingAtBreak, false);
                const std::int32_t nextTop = line->Top + line->Height;
                startLine(moveFrom, otherWidth, false);
                if (resumed) {
                    Chars.SetDrawWidth(std::size_t(i), drawBefore);
                    resumeTop = nextTop;
                    break;
                }
                line = &lines.back();
                line->Top = nextTop;
                for (int k = moveFrom; k < i; ++k) {
                    const TCharRec& m = Chars[std::size_t(k)];
                    line->Count++;
                    remaining -= m.Width;
                    line->Ascent = std::max(line->Ascent, m.Ascent);
                }
                noteWidth(remaining);
                add(true);
            } else {
                // A word longer than the line stays on it and overflows.
                add(false);
            }
        } else {
            // A line taken up again fills its first word without measuring
            // it against the line: a character wider than a whole line
            // there is left to the full layout.
            if (incremental && keepBefore > 0 && line == &lines.front()) {
                bailOut = true;
                break;
            }
            // Too wide even for an empty line: it stands alone.
            add(false);
            if (i < n - 1) {
                finishLine(*line, remaining, false);
                const std::int32_t nextTop = line->Top + line->Height;
                startLine(i + 1, otherWidth, false);
                if (resumed) {
                    resumeTop = nextTop;
                    break;
                }
                lines.back().Top = nextTop;
            }
        }
    }
    if (bailOut) {
        Top = top;
        return Layout(top, TParaEdit{-1, -1, 0, false}, change);
    }
    // Lines laid out anew: [firstFresh, freshEnd) of Lines.
    const std::size_t firstFresh = incremental ? keepBefore : 0;
    std::int32_t moved = 0;  // how far the kept lines after the change move down
    if (!resumed) finishLine(lines.back(), remaining, true);
    const std::size_t freshEnd = firstFresh + lines.size();
    if (incremental) {
        // The old lines [keepBefore, oldEnd) give way to the fresh ones; those
        // after them only move with the text.
        const std::size_t oldEnd = resumed ? resumeAt : Lines.size();
        if (resumed) moved = resumeTop - Lines[resumeAt].Top;
        Splice(Lines, keepBefore, oldEnd, std::move(lines));
        if (edit.Delta != 0 || moved != 0) {
            for (std::size_t k = freshEnd; k < Lines.size(); ++k) {
                Lines[k].First += edit.Delta;
                Lines[k].Top += moved;
            }
        }
        std::vector<TLaidLine> replaced(LaidLines.begin() + std::ptrdiff_t(keepBefore),
                                        LaidLines.begin() + std::ptrdiff_t(oldEnd));
        Splice(LaidLines, keepBefore, oldEnd, std::vector<TLaidLine>(freshEnd - firstFresh));
        if (change) change->Replaced = std::move(replaced);
        // The last line reaches as far down as the box has to.
        if (resumed) reachBox(Lines.back());
    } else {
        Lines = std::move(lines);
        if (change) change->Replaced = std::move(LaidLines);
        LaidLines.assign(Lines.size(), TLaidLine{});
    }
    const std::int32_t contentTop = ContentTop();
    // The run in effect is carried from line to line: looking it up again
    // for every line would scan back over the whole paragraph each time.
    std::int32_t run = -1;
    int scanned = 0;
    if (firstFresh < Lines.size() && firstFresh > 0) {
        scanned = Lines[firstFresh].First;
        run = RunIndexAt(scanned - 1);
    }
    const bool keysKept = resumed && edit.KeysKept;
    for (std::size_t k = firstFresh; k < Lines.size(); ++k) {
        const TOKWline& line = Lines[k];
        if (k >= freshEnd && keysKept) {
            // What the kept lines show is what they showed: they only move.
            if (moved == 0) break;
            LaidLines[k].Top += moved;
            continue;
        }
        const int upTo = std::min<int>(line.First, int(Chars.size()) - 1);
        for (; scanned <= upTo; ++scanned) {
            const std::int32_t r = Chars.RunIndexAt(std::size_t(scanned));
            if (r >= 0 && r < std::int32_t(Runs.size()) && Runs[std::size_t(r)]) run = r;
        }
        LaidLines[k] = {contentTop + line.Top, line.Height, LineKey(line, run)};
    }
    if (change) {
        change->From = firstFresh;
        change->Fresh = freshEnd - firstFresh;
        change->Moved = moved;
        change->TailSame = freshEnd == Lines.size() || keysKept;
    }
    const TOKWline& last = Lines.back();
    const std::int32_t next = top + spaceBefore + last.Top + last.Height + spaceAfter;
    Bottom = next - 1;
    return next;
}

// ---------------------------------------------------------------------------

void TOKWbox::NoteContentWidth(std::int32_t width) { ContentWidth = std::max(ContentWidth, width); }

std::int32_t TOKWbox::LastBodyIndex() const { return std::int32_t(Paragraphs.size()) - FooterCount - 1; }

std::int32_t TOKWbox::TextHeight() const {
    if (Paragraphs.empty()) return 0;
    const TOKWparag& last = *Paragraphs.back();
    return last.Bottom + 1 - last.Style.GetSpaceAfterPx();
}

std::int32_t TOKWbox::LayoutAll() {
    if (Paragraphs.empty()) return 0;
    LayoutLock lock(this);
    std::int32_t y = Paragraphs.front()->FirstTop();
    for (auto& p : Paragraphs) y = p->Layout(y);
    return y;
}

void TOKWbox::SetScrollAfterText(std::int32_t textHeight, std::int32_t oldRange) {
    if (!Page) return;
    // No cap: text far down the page stays reachable.
    const std::int32_t pos = std::max(0, textHeight + Page->VScrollPos() - oldRange);
    Page->SetVScroll(textHeight, pos);
}

void TOKWbox::SetBoundsRaw(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TOKWbox::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    if (!Page || IsTableCell() || inBoundsChange_) {
        SetBoundsRaw(left, top, width, height);
        return;
    }
    inBoundsChange_ = true;
    width = std::max(width, 2 * HalfMinWidth);
    bool relaid = false;
    std::int32_t textHeight = 0;
    const std::int32_t oldRange = Page->VScrollRange();
    if ((width != width_ || Page->ClientWidth() != LayoutWidth) && !IsUpdateLocked() && !Paragraphs.empty()) {
        LayoutLock lock(this);
        LayoutWidth = ContentWidth = Page->ClientWidth();
        const std::int32_t textEnd = LayoutAll();
        textHeight = textEnd - Paragraphs.back()->Style.GetSpaceAfterPx();
        std::int32_t wanted = Page->ClientWidth();
        if (height > textEnd && textEnd < Page->ClientHeight()) wanted += Page->PageWidth() - Page->ClientWidth();
        height = std::max(height, textEnd);
        if (ContentWidth > LayoutWidth) {
            Page->SetHScroll(ContentWidth, Page->HScrollPos());
        } else {
            Page->SetHScroll(0, 0);
        }
        width = std::max({width, ContentWidth, wanted});
        relaid = true;
    }
    SetBoundsRaw(left, top, width, height);
    if (relaid) {
        SetScrollAfterText(textHeight, oldRange);
        Page->NotifyPageResized(width_, height_);
        PlaceCaretAfterChange();
        InvalidateAll();
    }
    inBoundsChange_ = false;
}

void TOKWbox::LayoutRange(TParaCharPos startPos, TParaCharPos endPos, std::int32_t top, std::int32_t oldBottom,
                          bool select, const TParaEdit* edit) {
    if (Paragraphs.empty()) return;
    LayoutLock lock(this);
    const std::int32_t last = std::int32_t(Paragraphs.size()) - 1;
    const std::int32_t first = std::clamp(startPos.Para, 0, last);
    const std::int32_t stop = std::clamp(endPos.Para, 0, last);
    const std::int32_t oldContent = ContentWidth;
    const std::int32_t oldWidth = width_;
    // The lines as they were laid out and painted: only those that show
    // something else now, or stand elsewhere, are painted again. A range
    // laid out to be selected is painted whole: its highlight changes.
    // The edited paragraph tells which of its lines it laid out anew and
    // hands back what they replaced: a long paragraph is not copied and
    // compared line by line for a change in one place.
    std::vector<std::vector<TLaidLine>> before;
    TLayoutChange change;
    const bool reported = edit && !select;
    if (!select) {
        before.resize(std::size_t(stop - first + 1));
        for (std::int32_t i = reported ? first + 1 : first; i <= stop; ++i)
            before[std::size_t(i - first)] = Paragraphs[std::size_t(i)]->LaidLines;
    }
    std::int32_t y = top;
    for (std::int32_t i = first; i <= stop; ++i)
        y = edit && i == first ? Paragraphs[std::size_t(i)]->Layout(y, *edit, reported ? &change : nullptr)
                               : Paragraphs[std::size_t(i)]->Layout(y);
    if (ContentWidth != oldContent) UpdateWidth();
    if (select) SetSelection(startPos, endPos);
    if (y != oldBottom) ShiftParagraphs(y - oldBottom, stop + 1);
    const bool sameWidth = width_ == oldWidth && ContentWidth == oldContent;
    const std::int32_t w = std::max(width_, 0);
    for (std::int32_t i = first; i <= stop; ++i) {
        TOKWparag& p = *Paragraphs[std::size_t(i)];
        if (reported && i == first) {
            InvalidateChangedLines(p, change, sameWidth);
            continue;
        }
        const std::vector<TLaidLine>* old = select ? nullptr : &before[std::size_t(i - first)];
        if (!old || old->empty() || !sameWidth || !p.PaintsByLines()) {
            // The paragraph's place, its lines kept for the next time.
            Invalidate(QRect(0, p.Top, w, p.Bottom + 1 - p.Top));
            continue;
        }
        for (std::size_t k = 0; k < p.LaidLines.size(); ++k) {
            const TLaidLine& now = p.LaidLines[k];
            if (k < old->size() && (*old)[k].Top == now.Top && (*old)[k].Height == now.Height &&
                (*old)[k].Key == now.Key)
                continue;
            Invalidate(QRect(0, now.Top, w, now.Height));
        }
        // Lines that are gone leave their place to the background.
        for (std::size_t k = p.LaidLines.size(); k < old->size(); ++k)
            Invalidate(QRect(0, (*old)[k].Top, w, (*old)[k].Height));
    }
}

void TOKWbox::InvalidateChangedLines(const TOKWparag& p, const TLayoutChange& change, bool sameWidth) {
    const std::int32_t w = std::max(width_, 0);
    if ((change.From == 0 && change.Replaced.empty()) || !sameWidth || !p.PaintsByLines()) {
        Invalidate(QRect(0, p.Top, w, p.Bottom + 1 - p.Top));
        return;
    }
    const std::vector<TLaidLine>& now = p.LaidLines;
    const std::size_t freshEnd = std::min(change.From + change.Fresh, now.size());
    for (std::size_t k = change.From; k < freshEnd; ++k) {
        const std::size_t o = k - change.From;
        if (o < change.Replaced.size() && change.Replaced[o].Top == now[k].Top &&
            change.Replaced[o].Height == now[k].Height && change.Replaced[o].Key == now[k].Key)
            continue;
        Invalidate(QRect(0, now[k].Top, w, now[k].Height));
    }
    // Old lines with no fresh line in their place leave it to what comes next.
    for (std::size_t o = change.Fresh; o < change.Replaced.size(); ++o)
        Invalidate(QRect(0, change.Replaced[o].Top, w, change.Replaced[o].Height));
    // The lines after the change show what they showed; when they moved,
    // the strip they cover now and covered before is painted again as one.
    if (freshEnd < now.size() && (change.Moved != 0 || !change.TailSame)) {
        const std::int32_t from = now[freshEnd].Top;
        const std::int32_t to = now.back().Top + now.back().Height;
        const std::int32_t lo = std::min(from, from - change.Moved);
        const std::int32_t hi = std::max(to, to - change.Moved);
        Invalidate(QRect(0, lo, w, hi - lo));
    }
}

void TOKWbox::LayoutParagraphs(std::int32_t first, std::int32_t last) {
    if (Paragraphs.empty()) return;
    const std::int32_t n = std::int32_t(Paragraphs.size());
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, 0, n - 1);
    LayoutRange({first, 0}, {last, 0}, Paragraphs[std::size_t(first)]->Top, Paragraphs[std::size_t(last)]->Bottom + 1,
                false);
    PlaceCaretAfterChange();
}

void TOKWbox::LayoutEditedParagraph(std::int32_t index, const TParaEdit& edit) {
    if (Paragraphs.empty()) return;
    index = std::clamp(index, 0, std::int32_t(Paragraphs.size()) - 1);
    const TOKWparag& p = *Paragraphs[std::size_t(index)];
    LayoutRange({index, 0}, {index, 0}, p.Top, p.Bottom + 1, false, &edit);
    PlaceCaretAfterChange();
}

void TOKWbox::RelayoutParagraphsOf(TOKWbox& box, std::int32_t first, std::int32_t last) {
    if (box.Paragraphs.empty()) return;
    const std::int32_t n = std::int32_t(box.Paragraphs.size());
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, 0, n - 1);
    box.LayoutRange({first, 0}, {last, 0}, box.Paragraphs[std::size_t(first)]->Top,
                    box.Paragraphs[std::size_t(last)]->Bottom + 1, false);
}

void TOKWbox::ShiftParagraphs(std::int32_t delta, std::int32_t fromIndex) {
    LayoutLock lock(this);
    const std::int32_t n = std::int32_t(Paragraphs.size());
    if (!IsTableCell() && Page && n > 0) {
        // Text that gets shorter leaves the strip between its new and its old end bare.
        const std::int32_t oldEnd = Paragraphs.back()->Bottom + 1;
        const std::int32_t from = std::min(oldEnd, oldEnd + delta);
        Invalidate(QRect(0, from, std::max(width_, 0), Page->ClientHeight() + oldEnd - from));
    }
    fromIndex = std::max(fromIndex, 0);
    for (std::int32_t i = fromIndex; i < n; ++i) Paragraphs[std::size_t(i)]->ShiftBy(delta);
    if (n > 0) {
        const TOKWparag& last = *Paragraphs.back();
        if (IsTableCell()) {
            SetBoundsRaw(left_, top_, width_, last.Bottom + 1);
            if (Table) {
                if (TOKWbox* holder = Table->HoldingBox()) {
                    const std::int32_t idx = holder->IndexOfTableParagraph(TableObject);
                    if (idx >= 0) RelayoutParagraphsOf(*holder, idx, idx);
                }
            }
        } else if (Page) {
            SetScrollAfterText(last.Bottom + 1 - last.Style.GetSpaceAfterPx(), Page->VScrollRange());
        }
    }
    for (std::int32_t i = fromIndex; i < n; ++i) Paragraphs[std::size_t(i)]->Invalidate();
}

void TOKWbox::UpdateWidth() {
    if (IsTableCell()) {
        SetBoundsRaw(left_, top_, ContentWidth, height_);
        if (Table) Table->CellWidthChanged(*this);
    } else if (Page) {
        if (ContentWidth > LayoutWidth) {
            Page->SetHScroll(ContentWidth, Page->HScrollPos());
        } else {
            Page->SetHScroll(0, 0);
        }
    }
}

void TOKWbox::RelayoutAll(std::int32_t left, std::int32_t top) {
    if (IsUpdateLocked() || Paragraphs.empty()) return;
    LayoutLock lock(this);
    ContentWidth = LayoutWidth;
    const std::int32_t end = LayoutAll();
    SetBoundsRaw(left, top, ContentWidth, end + CellPadding);
    PlaceCaretAfterChange();
}

void TOKWbox::PlaceCaretAfterChange() {
    if (CaretShown) {
        TTextPos p;
        ResolvePos(Caret, p);
        Caret = p;
        return;
    }
    TTextPos a, e;
    ResolvePos(SelAnchor, a);
    ResolvePos(SelEnd, e);
    if (HasSelection) {
        const bool swap = a.ParaIndex > e.ParaIndex || (a.ParaIndex == e.ParaIndex && a.CharIndex > e.CharIndex);
        if (swap) std::swap(a, e);
        SelAnchor = a;
        SelEnd = e;
        Caret = a;
    } else {
        TTextPos c;
        ResolvePos(Caret, c);
        Caret = c;
    }
}

bool TOKWbox::IsTableParagraph(std::int32_t index) const {
    if (index < 0 || index >= std::int32_t(Paragraphs.size())) return false;
    return Paragraphs[std::size_t(index)]->TableObjectOf() != nullptr;
}

ITableCells* TOKWbox::TableOfParagraph(const TOKWparag* para) const { return para ? para->TableOf() : nullptr; }

std::int32_t TOKWbox::IndexOfTableParagraph(const TOKWoggetto* tableObj) const {
    if (!tableObj) return -1;
    for (std::int32_t i = std::int32_t(Paragraphs.size()) - 1; i >= 0; --i) {
        const TOKWparag& p = *Paragraphs[std::size_t(i)];
        if (!p.Text.empty() && p.ObjectAt(0) == tableObj) return i;
    }
    return -1;
}

bool TOKWbox::IsAtParagraphEnd(TParaCharPos pos) const {
    if (pos.Para < 0) return false;
    if (pos.Para >= std::int32_t(Paragraphs.size())) return true;
    return pos.Char >= std::int32_t(Paragraphs[std::size_t(pos.Para)]->Text.size());
}

bool TOKWbox::IsInLastBodyParagraph(TParaCharPos pos) const { return pos.Para >= LastBodyIndex(); }

std::int32_t TOKWbox::IndexOf(const TOKWparag* para) const {
    for (std::size_t i = 0; i < Paragraphs.size(); ++i)
        if (Paragraphs[i].get() == para) return std::int32_t(i);
    return -1;
}

std::int32_t TOKWbox::GetScrollTop() const {
    if (IsTableCell() || !Page) return 0;
    return Page->VScrollPos();
}

std::int32_t TOKWbox::GetVisibleWidth() const {
    if (IsTableCell() || !Page) return width_;
    return Page->ClientWidth();
}

}  // namespace tavora
