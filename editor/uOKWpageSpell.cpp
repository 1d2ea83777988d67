#include "editor/uOKWpageSpell.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbox.h"
#include "foundation/CodePage.h"
#include "foundation/RvSpellThread.h"
#include "foundation/RvSpellers.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

bool IsSearchSeparator(unsigned char c) {
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Lower case of every byte in a code page; bytes whose lower case the code
// page cannot hold stay as they are.
const std::array<unsigned char, 256>& LowerTable(int codePage) {
    static int tableCodePage = -1;
    static std::array<unsigned char, 256> table{};
    if (tableCodePage != codePage) {
        for (int b = 0; b < 256; ++b) {
            const QChar lower = QChar(ByteToUnicode(static_cast<unsigned char>(b), codePage)).toLower();
            unsigned char out = static_cast<unsigned char>(b);
            if (!UnicodeToByte(lower.unicode(), codePage, out)) out = static_cast<unsigned char>(b);
            table[std::size_t(b)] = out;
        }
        tableCodePage = codePage;
    }
    return table;
}

std::string Lowered(const std::string& text) {
    const auto& table = LowerTable(OpenDocumentCodePage());
    std::string out = text;
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

TParInfoForThread& InfoOf(TSpellThreadInfo* info) { return *static_cast<TParInfoForThread*>(info); }

std::size_t TextHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The paragraph holds the text that was handed out.
bool StillHolds(const TOKWparag& p, const TParInfoForThread& info) {
    return p.Text.size() == info.TextSize && TextHash(p.Text) == info.TextHash;
}

}  // namespace

int FindInText(const std::string& text, const std::string& what, int from, TRvSearchTypes options) {
    if (what.empty()) return 0;
    from = std::max(from, 1);
    const bool matchCase = (options & SearchBit(stMatchCase)) != 0;
    const bool wholeWord = (options & SearchBit(stWholeWord)) != 0;
    // The text is read where it stands, lowered byte by byte as it is
    // compared: a search that goes on from a place in a long paragraph costs
    // what it passes, not a copy of the paragraph.
    static const std::array<unsigned char, 256> identity = [] {
        std::array<unsigned char, 256> table{};
        for (std::size_t b = 0; b < table.size(); ++b) table[b] = static_cast<unsigned char>(b);
        return table;
    }();
    const auto& table = matchCase ? identity : LowerTable(OpenDocumentCodePage());
    const auto at = [&](std::size_t i) { return table[static_cast<unsigned char>(text[i])]; };
    const std::string w = matchCase ? what : Lowered(what);
    const std::size_t n = text.size(), m = w.size();
    const unsigned char head = static_cast<unsigned char>(w[0]);
    for (std::size_t i = std::size_t(from - 1); i + m <= n; ++i) {
        if (at(i) != head) continue;
        std::size_t k = 1;
        while (k < m && at(i + k) == static_cast<unsigned char>(w[k])) ++k;
        if (k < m) continue;
        if (wholeWord) {
            if (i > 0 && !IsSearchSeparator(at(i - 1))) continue;
            if (i + m < n && !IsSearchSeparator(at(i + m))) continue;
        }
        return int(i) + 1;
    }
    return 0;
}

std::vector<int> PlacesReplacedInTurn(const std::string& text, const std::string& what, const std::string& replacement,
                                      int first, TRvSearchTypes options) {
    std::vector<int> places;
    const std::size_t n = text.size(), m = what.size();
    if (m == 0 || first < 0 || std::size_t(first) + m > n) return places;
    const bool matchCase = (options & SearchBit(stMatchCase)) != 0;
    const bool wholeWord = (options & SearchBit(stWholeWord)) != 0;
    const auto& lower = LowerTable(OpenDocumentCodePage());
    const auto fold = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return matchCase ? b : lower[b];
    };
    const std::string w = matchCase ? what : Lowered(what);
    // The last character of the text as the replacements so far leave it,
    // up to the end of the last place; -1 when there is none.
    int lastNew = -1;
    const auto replaced = [&](std::size_t start) {
        if (!replacement.empty())
            lastNew = fold(replacement.back());
        else if (start > 0 && (places.empty() || std::size_t(places.back()) + m < start))
            lastNew = fold(text[start - 1]);
        else if (start == 0)
            lastNew = -1;
        places.push_back(int(start));
    };
    replaced(std::size_t(first));
    for (std::size_t i = std::size_t(first) + m; i + m <= n; ++i) {
        std::size_t k = 0;
        while (k < m && fold(text[i + k]) == static_cast<unsigned char>(w[k])) ++k;
        if (k < m) continue;
        if (wholeWord) {
            const std::size_t end = std::size_t(places.back()) + m;
            const int before = i > end ? fold(text[i - 1]) : lastNew;
            if (before >= 0 && !IsSearchSeparator(static_cast<unsigned char>(before))) continue;
            if (i + m < n && !IsSearchSeparator(fold(text[i + m]))) continue;
        }
        replaced(i);
        i += m - 1;
    }
    return places;
}

TOKWpageSpell::TOKWpageSpell(std::function<TOKWbox*()> body, ISpellPageFrame& frame)
    : body_(std::move(body)), frame_(frame), self_(std::make_shared<TOKWpageSpell*>(this)) {}

TOKWpageSpell::~TOKWpageSpell() {
    *self_ = nullptr;
    timer_.reset();
    thread_.reset();
}

// ---- background check ----

void TOKWpageSpell::StartSpellTimer(TSpellCheckMode mode) {
    timerMode_ = mode;
    timer_ = CurrentClock().StartSingleShot(SpellDelayMs, [this] { SpellTimerTick(); });
}

bool TOKWpageSpell::SpellTimerActive() const { return timer_ && timer_->Active(); }

void TOKWpageSpell::SpellTimerTick() {
    const std::optional<TSpellCheckMode> mode = timerMode_;
    timer_.reset();
    if (mode) RunSpellCheck(*mode);
}

void TOKWpageSpell::RunSpellCheck(TSpellCheckMode mode) {
    TOKWbox* body = body_ ? body_() : nullptr;
    if (!body) return;
    CancelSpellCheck();
    TRvSpellChecker* checker = frame_.LinkedSpellChecker();
    if (!frame_.AutoSpellCheck() || frame_.ReadOnly() || !checker || !checker->IsOpen()) return;

    auto info = std::make_unique<TParInfoForThread>();
    info->Root = std::make_unique<TOKWpar>(nullptr, body);
    info->Current = info->Root.get();
    info->Mode = mode;
    info->Generation = generation_;
    TParInfoForThread* raw = info.get();
    finished_ = false;
    thread_ = std::make_unique<TRvSpellThread>(
        *checker,
        [this](TRvSpellThread& thread, std::string_view& text, int&, TSpellThreadInfo* i) {
            SpellNextParagraph(thread, text, InfoOf(i));
        },
        [this](TRvSpellChecker&, int, int position, int length, TSpellThreadInfo* i) {
            SpellMisspelled(length, position, InfoOf(i));
        },
        [this](TRvSpellThread&, TSpellThreadInfo* i) { SpellParagraphDone(InfoOf(i)); },
        [this](TRvSpellThread& thread, TSpellThreadInfo* i) {
            SpellFinished(thread, static_cast<TParInfoForThread*>(i));
        },
        std::move(info));
    raw->Thread = thread_.get();
}

void TOKWpageSpell::CancelSpellCheck() {
    timer_.reset();
    timerMode_.reset();
    reportedKnown_ = false;
    reportedFits_ = false;
    // A new generation: whatever the old walk still reports is dropped.
    ++generation_;
    if (std::unique_ptr<TRvSpellThread> thread = std::move(thread_)) thread->Stop();
}

void TOKWpageSpell::StopSpellCheck() {
    finished_ = false;
    // The check runs on this thread, between clock ticks: stopping it ends
    // it here and now (its end event sets the finished flag), so there is
    // nothing to wait for.
    CancelSpellCheck();
}

void TOKWpageSpell::RestartSpellCheckAll() { StartSpellTimer(TSpellCheckMode::Every); }

bool TOKWpageSpell::BoxOnPage(const TOKWbox* box) const {
    TOKWbox* body = body_ ? body_() : nullptr;
    if (!box || !body) return false;
    if (box == body) return true;
    // Cells of tables, at any depth.
    std::vector<const TOKWbox*> pending{body};
    while (!pending.empty()) {
        const TOKWbox* b = pending.back();
        pending.pop_back();
        for (const auto& p : b->Paragraphs) {
            if (!p) continue;
            for (int i = 0; i < int(p->Text.size()); ++i) {
                ITableCells* table = TableCellsOf(p->ObjectAt(i));
                if (!table) continue;
                for (std::int32_t r = 0; r < table->RowCount(); ++r) {
                    for (std::int32_t c = 0; c < table->ColumnCount(); ++c) {
                        const TOKWbox* cell = table->CellAt(r, c);
                        if (cell == box) return true;
                        if (cell) pending.push_back(cell);
                    }
                }
            }
        }
    }
    return false;
}

TOKWparag* TOKWpageSpell::ReportedParagraph(const TParInfoForThread& info) const {
    if (info.Generation != generation_ || !thread_ || info.Thread != thread_.get()) return nullptr;
    if (!info.Paragraph || !BoxOnPage(info.ParagraphBox)) return nullptr;
    const auto& list = info.ParagraphBox->Paragraphs;
    if (info.ParaIndex < 0 || info.ParaIndex >= std::int32_t(list.size())) return nullptr;
    TOKWparag* p = list[std::size_t(info.ParaIndex)].get();
    if (p != info.Paragraph || !StillHolds(*p, info)) return nullptr;
    return p;
}

TOKWparag* TOKWpageSpell::PlacedParagraph(const TParInfoForThread& info) const {
    if (info.Generation != generation_ || !thread_ || info.Thread != thread_.get()) return nullptr;
    if (!info.Paragraph || !BoxOnPage(info.ParagraphBox)) return nullptr;
    const auto& list = info.ParagraphBox->Paragraphs;
    if (info.ParaIndex < 0 || info.ParaIndex >= std::int32_t(list.size())) return nullptr;
    TOKWparag* p = list[std::size_t(info.ParaIndex)].get();
    return p == info.Paragraph ? p : nullptr;
}

TOKWpar* TOKWpageSpell::Descend(TOKWpar* walker, TParRange range) {
    while (walker->EnterCells(range)) {
        TOKWpar* child = walker->NextChild();
        if (!child) break;  // every cell done: the table's own paragraph
        walker = child;
    }
    return walker;
}

TOKWpar* TOKWpageSpell::Advance(TOKWpar* walker) {
    if (walker->Next()) return walker;
    TOKWpar* parent = walker->Parent();
    if (parent) parent->DropChild(walker);
    return parent;
}

bool TOKWpageSpell::NextSpellText(TParInfoForThread& info, std::string_view& text) {
    text = {};
    for (;;) {
        if (!info.Current) {
            info.Root.reset();
            return false;
        }
        TOKWpar* walker = Descend(info.Current, TParRange::All);
        info.Current = walker;
        bool handedOut = false;
        if (TOKWparag* p = walker->Current()) {
            info.ParaIndex = walker->Index;
            info.ParagraphBox = walker->Box();
            info.Paragraph = p;
            if (p->SpellMarker.empty() || info.Mode != TSpellCheckMode::Changed) {
                info.TextSize = p->Text.size();
                info.TextHash = TextHash(p->Text);
                text = p->Text;
                reportedKnown_ = false;
                reportedFits_ = false;
                // Checked, no error yet: what the check finds marks it.
                p->SpellMarker.assign(text.size());
                handedOut = true;
            }
        }
        info.Current = Advance(walker);
        if (handedOut) return true;
    }
}

void TOKWpageSpell::SpellNextParagraph(TRvSpellThread& thread, std::string_view& text, TParInfoForThread& info) {
    text = {};
    if (info.Generation != generation_ || &thread != thread_.get()) return;  // an old walk ends
    // Asked before handing out: a paragraph handed out is marked as checked,
    // and a walk that stops now would never check it.
    if (frame_.SwitchingToPreview()) {
        thread.Terminate();
        return;
    }
    while (NextSpellText(info, text) && text.empty()) {
    }
}

void TOKWpageSpell::SpellMisspelled(int count, int start, TParInfoForThread& info) {
    // The reports of one paragraph all come within one step of the check,
    // when nothing edits the paragraph: where it stands is looked up once,
    // and once it was found to hold the text handed out, that is not asked
    // again. Comparing the whole text and walking the page for every
    // misspelt word made the check of a long paragraph quadratic.
    if (!reportedKnown_) {
        reported_ = PlacedParagraph(info);
        reportedKnown_ = true;
    }
    TOKWparag* p = reported_;
    if (!p || start < 0 || count < 0) return;
    if (!reportedFits_) {
        if (!StillHolds(*p, info)) return;
        reportedFits_ = true;
    }
    if (std::size_t(start) + std::size_t(count) > p->Text.size()) return;
    if (p->SpellMarker.size() != p->Text.size()) p->SpellMarker.assign(p->Text.size());
    p->SpellMarker.mark(std::size_t(start), std::size_t(count));
}

void TOKWpageSpell::SpellParagraphDone(TParInfoForThread& info) {
    TOKWparag* p = ReportedParagraph(info);
    // A table's own paragraph is a single blank: nothing of it to repaint.
    if (p && p->Text != " ") p->Invalidate();
}

void TOKWpageSpell::SpellFinished(TRvSpellThread& thread, TParInfoForThread* info) {
    if (info) {
        info->Current = nullptr;
        info->Root.reset();
    }
    finished_ = true;
    if (&thread == thread_.get()) thread_.reset();
}

// ---- search ----

void TOKWpageSpell::NewRoot() {
    current_ = nullptr;
    root_.reset();
    if (TOKWbox* body = body_ ? body_() : nullptr) {
        root_ = std::make_unique<TOKWpar>(nullptr, body);
        current_ = root_.get();
    }
}

bool TOKWpageSpell::PrepareSearch() {
    NewRoot();
    searchOptions_ = frame_.SearchOptions();
    return true;
}

bool TOKWpageSpell::StartAtPosition(TOKWbox& box, TParaCharPos startPos, TParaCharPos endPos) {
    startAtPosition_ = true;
    startBox_ = &box;
    startPos_ = startPos;
    endPos_ = endPos;
    // The chain from the box outwards: each level's box and paragraph.
    std::vector<TOKWbox*> boxes{&box};
    std::vector<std::int32_t> indices{startPos.Para};
    TOKWbox* inner = &box;
    while (inner->IsTableCell() && inner->Table && inner->Table->HoldingBox()) {
        TOKWbox* holder = inner->Table->HoldingBox();
        const std::int32_t index = holder->IndexOfTableParagraph(inner->TableObject);
        if (index < 0) break;
        boxes.insert(boxes.begin(), holder);
        indices.insert(indices.begin(), index);
        inner = holder;
    }
    TOKWbox* body = body_ ? body_() : nullptr;
    // A position past the start of its paragraph lies in the paragraph's own
    // text, which the walk reaches after the paragraph's cells.
    if (root_ && body && boxes.front() == body) current_ = root_->PositionAt(boxes, indices, endPos.Char > 0);
    return true;
}

bool TOKWpageSpell::NextText(std::string& text, TParRange range) {
    const std::string* shown = nullptr;
    const bool more = NextTextView(shown, range);
    if (shown)
        text = *shown;
    else
        text.clear();
    return more;
}

bool TOKWpageSpell::NextTextView(const std::string*& text, TParRange range) {
    text = nullptr;
    if (!current_) {
        root_.reset();
        return false;
    }
    TOKWpar* walker = Descend(current_, range);
    paraIndex_ = walker->Index;
    currentBox_ = walker->Box();
    if (TOKWparag* p = walker->Current()) {
        if (range == TParRange::All || p->Kind == pkBody) {
            text = &p->Text;
            foundIndex_ = paraIndex_;
        }
    }
    current_ = Advance(walker);
    return true;
}

void TOKWpageSpell::SelectAndShow(TOKWbox& box, TParaCharPos start, TParaCharPos end) {
    if (box.HasSelection) box.InvalidateAll();  // the old highlight goes
    box.SetSelection(start, end);
    box.CaretShown = !box.HasSelection && box.Focused && !box.ReadOnly;
    box.InvalidateAll();
    // A cell is painted inside its table's paragraph.
    if (box.IsTableCell() && box.Table && box.Table->HoldingBox()) box.Table->HoldingBox()->InvalidateAll();
    frame_.FocusBox(box);
    box.PlaceCaretAfterChange();
}

bool TOKWpageSpell::FindNext(const std::string& what) {
    static const std::string none;
    const std::string* text = nullptr;
    int position = 0;
    while (position == 0 && NextTextView(text, TParRange::Body)) {
        int from = 1;
        // The cells of the start paragraph's tables come before its own
        // text: they are searched whole, and the start position holds for
        // the paragraph's text. Taken by the first cell, the paragraph was
        // searched from its start again and gave back what was already
        // found (or passed) before the position.
        if (startAtPosition_ && currentBox_ == startBox_ && paraIndex_ == startPos_.Para) {
            startAtPosition_ = false;
            from = endPos_.Char + 1;
        }
        position = FindInText(text ? *text : none, what, from, searchOptions_);
    }
    startAtPosition_ = false;
    const bool found = position > 0;
    const int length = found ? int(what.size()) : 0;
    if (!found) position = 1;
    if (currentBox_ && BoxOnPage(currentBox_) && foundIndex_ >= 0 &&
        foundIndex_ < std::int32_t(currentBox_->Paragraphs.size()))
        SelectAndShow(*currentBox_, {foundIndex_, position - 1}, {foundIndex_, position - 1 + length});
    current_ = nullptr;
    root_.reset();
    return found;
}

bool TOKWpageSpell::FoundBefore(const std::string& what, const TOKWbox& box, TParaCharPos pos) {
    PrepareSearch();
    startAtPosition_ = false;
    std::string text;
    bool found = false;
    while (!found) {
        // At a paragraph's first character the walk stands before the cells
        // of its tables too (a search from there enters them).
        if (pos.Char <= 0 && current_ && current_->Box() == &box && current_->Index == pos.Para &&
            current_->Children.empty())
            break;
        if (!NextText(text, TParRange::Body)) break;
        if (currentBox_ == &box && paraIndex_ == pos.Para) {
            // The paragraph of the position: only what begins before it.
            const int at = FindInText(text, what, 1, searchOptions_);
            found = at > 0 && at <= pos.Char;
            break;
        }
        found = FindInText(text, what, 1, searchOptions_) > 0;
    }
    current_ = nullptr;
    root_.reset();
    return found;
}

// ---- interactive spell check ----

void TOKWpageSpell::PrepareSpellDialog() {
    startAtPosition_ = false;
    stopBox_ = nullptr;
    dialogProblems_ = 0;
    if (TRvSpellChecker* checker = frame_.LinkedSpellChecker()) {
        std::weak_ptr<TOKWpageSpell*> self = self_;
        const auto page = [self]() -> TOKWpageSpell* {
            const auto s = self.lock();
            return s ? *s : nullptr;
        };
        checker->OnMisspelling = [page](void*, int status, int position, int length) {
            if (TOKWpageSpell* p = page()) p->SpellDialogMisspelling(status, position, length);
        };
        checker->OnChangeText = [page](void*, int position, int length, const std::string& word, TSpellChange kind) {
            if (TOKWpageSpell* p = page()) p->SpellDialogChangeText(position, length, word, kind);
        };
        checker->OnGetPar = [page](void*, std::string& text, int& start) {
            text.clear();
            if (TOKWpageSpell* p = page()) p->SpellDialogGetParagraph(text, start);
        };
        checker->OnEnd = [page](void*) {
            if (TOKWpageSpell* p = page()) p->SpellDialogEnd();
        };
        checker->OnOpen = nullptr;
        checker->OnClose = nullptr;
        checker->OnResume = nullptr;
    }
    if (body_ && body_()) NewRoot();
}

namespace {

// Where the word under `at` begins: left from it while the character before
// is not a blank.
int WordStart(const std::string& text, int at) {
    int i = std::clamp(at, 0, int(text.size()));
    while (i > 0 && text[std::size_t(i - 1)] != ' ') --i;
    return i;
}

}  // namespace

void TOKWpageSpell::StopAtPosition(TOKWbox& box, TParaCharPos pos) {
    stopBox_ = &box;
    stopPos_ = pos;
}

bool TOKWpageSpell::IsPageStart(const TOKWbox& box, TParaCharPos pos) const {
    const TOKWbox* body = body_ ? body_() : nullptr;
    // The body's first paragraph comes after the header lines.
    const std::int32_t first = box.FirstBodyIndex();
    if (&box != body || pos.Para > first) return false;
    if (pos.Para < first || first >= std::int32_t(box.Paragraphs.size())) return true;
    return WordStart(box.Paragraphs[std::size_t(first)]->Text, pos.Char) == 0;
}

void TOKWpageSpell::SpellDialogGetParagraph(std::string& text, int& startPos) {
    text.clear();
    bool first = true;
    // The header and footer lines are another page's text, shown here only:
    // a change made in them would reach neither page. They give "" and are
    // passed over, with their tables, as the search passes them.
    while (NextText(text, TParRange::Body)) {
        if (first && startAtPosition_) {
            // The paragraph of the start position: checking begins at the
            // word under the start character.
            startAtPosition_ = false;
            startPos = WordStart(text, startPos_.Char) - 1;
        }
        first = false;
        if (stopBox_ && currentBox_ == stopBox_ && paraIndex_ == stopPos_.Para) {
            // The stop: the text before its word is the last given.
            text.resize(std::size_t(WordStart(text, stopPos_.Char)));
            stopBox_ = nullptr;
            current_ = nullptr;
            root_.reset();
            return;
        }
        if (!text.empty()) return;
    }
    startAtPosition_ = false;
}

void TOKWpageSpell::SpellDialogMisspelling(int, int bufPos, int len) {
    ++dialogProblems_;
    if (highlightedBox_ && BoxOnPage(highlightedBox_)) highlightedBox_->ClearSelection();
    highlightedBox_ = nullptr;
    if (!currentBox_ || !BoxOnPage(currentBox_)) return;
    highlightedBox_ = currentBox_;
    if (foundIndex_ < 0 || foundIndex_ >= std::int32_t(currentBox_->Paragraphs.size())) return;
    const TOKWparag* p = currentBox_->Paragraphs[std::size_t(foundIndex_)].get();
    if (!p || bufPos < 0 || len < 0 || std::size_t(bufPos) + std::size_t(len) > p->Text.size()) return;
    SelectAndShow(*currentBox_, {foundIndex_, bufPos}, {foundIndex_, bufPos + len});
}

void TOKWpageSpell::SpellDialogChangeText(int bufPos, int len, const std::string& newWord, TSpellChange) {
    if (changedBox_ && BoxOnPage(changedBox_)) changedBox_->ClearSelection();
    changedBox_ = nullptr;
    if (!currentBox_ || !BoxOnPage(currentBox_)) return;
    TOKWbox& box = *currentBox_;
    changedBox_ = &box;
    if (foundIndex_ < 0 || foundIndex_ >= std::int32_t(box.Paragraphs.size())) return;
    const TOKWparag* p = box.Paragraphs[std::size_t(foundIndex_)].get();
    // A range the paragraph no longer holds (it was edited meanwhile) is
    // left alone rather than cut somewhere else.
    if (!p || bufPos < 0 || len <= 0 || std::size_t(bufPos) + std::size_t(len) > p->Text.size()) return;
    SelectAndShow(box, {foundIndex_, bufPos}, {foundIndex_, bufPos + len});
    if (TOKWTextAttributes* attributes = box.GetTextAttributes()) attributes->ReplaceSelection(newWord);
    box.ClearSelection();
}

void TOKWpageSpell::SpellDialogEnd() {
    if (highlightedBox_ && BoxOnPage(highlightedBox_)) highlightedBox_->ClearSelection();
    highlightedBox_ = nullptr;
    current_ = nullptr;
    root_.reset();
}

}  // namespace tavora
