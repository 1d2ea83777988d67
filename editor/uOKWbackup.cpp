#include "editor/uOKWbackup.h"

#include <algorithm>
#include <atomic>

#include "document/uOKWtesto.h"
#include "editor/uOKWtagged.h"
#include "platform/Streams.h"

namespace tavora {

// ---- pages and chains ----

TObjectControl* TTextPage::RestoreObject(std::unique_ptr<TOKWoggetto> object, std::int32_t index) {
    if (!object || index < 0) return nullptr;
    TOKWoggetto* raw = object.get();
    if (TOKWtesto* text = WorkingText())
        text->AdoptObject(std::move(object));
    else
        keptObjects.push_back(std::move(object));
    // A page view is also the host of its controls; a page without one still
    // lets the visual factory make a control.
    static TControlHost detached;
    auto* host = dynamic_cast<TControlHost*>(this);
    TObjectControl* visual = raw->CreateVisual(host ? host : &detached);
    if (visual) {
        if (TOKWundoIndiciList* registry = UndoIndices()) {
            // A visual that registered itself on creation leaves that place.
            const std::int32_t own = visual->ControlIndex();
            if (own >= 0 && own != index && registry->Get(own) == static_cast<void*>(visual))
                registry->Put(nullptr, own);
            registry->Put(visual, index);
        }
        visual->SetControlIndex(index);
    }
    return visual;
}

std::vector<std::int32_t> UndoChainOf(TOKWbox& box) {
    std::vector<std::int32_t> chain;
    TTextPage* page = box.Page;
    if (!page || page->FrameSetUndoIndex() < 0 || page->PageUndoIndex() < 0) return chain;
    const std::int32_t control = box.GetUndoIndex();
    if (control < 0) return chain;
    chain = {control, page->PageUndoIndex(), page->FrameSetUndoIndex()};
    page->MarkModified();
    return chain;
}

TOKWbox* FindBox(TOKWbackup& backup, bool report) {
    if (backup.Chain.empty()) return nullptr;
    void* found = backup.WalkChain(report);
    if (!found || backup.Chain.size() < 3) return nullptr;
    return dynamic_cast<TOKWbox*>(static_cast<TObjectControl*>(found));
}

void MoveBoxSteps(TOKWundoList& list, const std::vector<std::int32_t>& chain, std::int32_t from, std::int32_t by) {
    if (chain.empty() || by == 0) return;
    list.ChangeSteps([&](TOKWbackup& step) {
        if (step.Chain != chain) return true;
        if (auto* range = dynamic_cast<TboBackup*>(&step)) {
            if (range->SavedStart.Para < from || range->NewStart.Para < from) return false;
            for (TParaCharPos* pos : {&range->SavedStart, &range->SavedEnd, &range->NewStart, &range->NewEnd})
                pos->Para += by;
        } else if (auto* deleted = dynamic_cast<TcancelBackup*>(&step)) {
            if (deleted->SavedStart.Para < from) return false;
            deleted->SavedStart.Para += by;
            deleted->SavedEnd.Para += by;
        }
        return true;
    });
}

void JoinCommandSteps(const TOKWbackup* before, const TOKWbackup* step) {
    if (before && step && step->UndoList) step->UndoList->JoinToStepBefore(*step, *before);
}

std::uint64_t BoxStepSerial(const TOKWbackup* step) {
    if (const auto* range = dynamic_cast<const TboBackup*>(step)) return range->Serial;
    if (const auto* deleted = dynamic_cast<const TcancelBackup*>(step)) return deleted->Serial;
    return 0;
}

namespace {

// `keep`: control indices of objects that a restore placed again in the
// text it read; they stay even when they also still stand in a freed table.
void FreeObjectAndInner(TOKWbox& box, TOKWoggetto* object, int level, const std::vector<std::int32_t>* keep) {
    if (!object) return;
    // The objects standing in a table's cells go with the table: their
    // controls would otherwise stay registered (an undo step would take them
    // up again instead of making them anew) while still holding on to the
    // cell they stood in, which goes with the table's control below.
    ITableCells* table = level <= MaxTableNesting ? TableCellsOf(object) : nullptr;
    if (table) {
        // Each once: freeing may free the object itself (one the page kept).
        std::vector<TOKWoggetto*> inner;
        for (std::int32_t r = 0; r < table->RowCount(); ++r)
            for (std::int32_t c = 0; c < table->ColumnCount(); ++c)
                if (TOKWbox* cell = table->CellAt(r, c))
                    for (const auto& p : cell->Paragraphs)
                        if (p)
                            for (TOKWoggetto* o : p->Objects)
                                if (o && o != object && std::find(inner.begin(), inner.end(), o) == inner.end() &&
                                    !(keep &&
                                      std::find(keep->begin(), keep->end(), o->GetControlIndex()) != keep->end()))
                                    inner.push_back(o);
        for (TOKWoggetto* o : inner) FreeObjectAndInner(box, o, level + 1, keep);
    }
    const std::int32_t index = object->GetControlIndex();
    if (TOKWundoIndiciList* registry = box.UndoIndices()) {
        if (index >= 0 && registry->Get(index) == static_cast<void*>(object->Visual())) registry->Put(nullptr, index);
    }
    // The control goes with the object's place in the text: an object the
    // working text keeps (until its commit, which registers only what the
    // text still shows) must not stay on the page, drawn and taking keys,
    // once the text no longer holds it. A redo makes it anew from its stream.
    object->FreeVisual();
    if (box.Page) {
        auto& kept = box.Page->keptObjects;
        const auto it = std::find_if(kept.begin(), kept.end(), [object](const auto& o) { return o.get() == object; });
        if (it != kept.end()) kept.erase(it);
    }
}

}  // namespace

void FreeInlineObject(TOKWbox& box, TOKWoggetto* object) { FreeObjectAndInner(box, object, 0, nullptr); }

TUndoFrameSet::TUndoFrameSet(TOKWset& hypertext) : hypertext_(&hypertext) {
    index_ = hypertext_->RegisterFrameSet(this);
}

TUndoFrameSet::~TUndoFrameSet() {
    if (hypertext_ && hypertext_->FrameSetAt(index_) == this) hypertext_->LeaveFrameSet(index_);
}

void TUndoFrameSet::HypertextGoing() {
    if (hypertext_ && hypertext_->FrameSetAt(index_) == this) hypertext_->LeaveFrameSet(index_);
    hypertext_ = nullptr;
    Boxes.clear();
    for (std::int32_t i = 0; i <= pages_.LastIndex(); ++i) pages_.Put(nullptr, i);
}

void TUndoFrameSet::RelayoutFramePages() {
    for (TOKWbox* box : Boxes)
        if (box && !box->Paragraphs.empty()) {
            box->RereadParagraphs(0, std::int32_t(box->Paragraphs.size()) - 1);
            box->LayoutParagraphs(0, std::int32_t(box->Paragraphs.size()) - 1);
        }
}

std::int32_t TUndoFrameSet::AddPage(TTextPage& page) {
    // The first free place: a page shown again after its editor let it go
    // (a save that failed) takes its old number, and the undo steps kept
    // for it find it there.
    std::int32_t index = 0;
    while (index <= pages_.LastIndex() && pages_.Get(index) != nullptr) ++index;
    if (index > pages_.LastIndex())
        index = pages_.Add(static_cast<IUndoPage*>(&page));
    else
        pages_.Put(static_cast<IUndoPage*>(&page), index);
    page.pageUndoIndex = index;
    page.frameSetUndoIndex = index_;
    return index;
}

void TUndoFrameSet::RemovePage(TTextPage& page) {
    if (page.pageUndoIndex >= 0 && pages_.Get(page.pageUndoIndex) == static_cast<IUndoPage*>(&page))
        pages_.Put(nullptr, page.pageUndoIndex);
}

// ---- shared pieces of the box backups ----

namespace {

std::uint64_t NextBoxStepSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void WriteZero(TStream& stream) {
    const char zero = 0;
    stream.Write(&zero, 1);
}

// Saves every inline object of paragraph p (those of table cells too) as an
// object stream under its control index.
void SaveObjectsOf(const TOKWparag& p, int fromChar, int toChar, std::vector<TboBackup::TSavedObject>& out) {
    const int end = toChar < 0 ? int(p.Text.size()) : std::min(toChar, int(p.Text.size()));
    for (int i = std::max(fromChar, 0); i < end; ++i) {
        TOKWoggetto* obj = p.ObjectAt(i);
        if (!obj) continue;
        TboBackup::TSavedObject saved;
        saved.ControlIndex = obj->GetControlIndex();
        saved.Kind = obj->Kind();
        TMemoryStream stream;
        obj->SaveToStream(stream);
        saved.Stream = stream.Bytes();
        ITableCells* table = TableCellsOf(obj);
        if (table)
            for (std::int32_t r = 0; r < table->RowCount(); ++r)
                for (std::int32_t c = 0; c < table->ColumnCount(); ++c) {
                    TOKWbox* cell = table->CellAt(r, c);
                    saved.Cells.push_back(cell ? cell->GetUndoIndex() : -1);
                }
        if (saved.ControlIndex >= 0) out.push_back(std::move(saved));
        if (table) {
            for (std::int32_t r = 0; r < table->RowCount(); ++r)
                for (std::int32_t c = 0; c < table->ColumnCount(); ++c)
                    if (TOKWbox* cell = table->CellAt(r, c))
                        for (const auto& cp : cell->Paragraphs) SaveObjectsOf(*cp, 0, -1, out);
        }
    }
}

// Makes the saved objects that the page no longer has.
void RecreateObjects(TOKWbox& box, const std::vector<TboBackup::TSavedObject>& objects) {
    TOKWundoIndiciList* registry = box.UndoIndices();
    if (!registry || !box.Page) return;
    for (const auto& saved : objects) {
        if (saved.ControlIndex < 0 || registry->Get(saved.ControlIndex)) continue;
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(AsKind(saved.Kind));
        obj->SetHypertext(box.GetHypertext());
        TMemoryStream stream(saved.Stream);
        if (!obj->LoadFromStream(stream)) continue;
        auto* table = dynamic_cast<ITableCells*>(box.Page->RestoreObject(std::move(obj), saved.ControlIndex));
        if (!table) continue;
        // The new cells take the places of the old ones.
        std::size_t k = 0;
        for (std::int32_t r = 0; r < table->RowCount(); ++r)
            for (std::int32_t c = 0; c < table->ColumnCount(); ++c, ++k) {
                TOKWbox* cell = table->CellAt(r, c);
                const std::int32_t want = k < saved.Cells.size() ? saved.Cells[k] : -1;
                if (!cell || want < 0 || cell->UndoIndex == want) continue;
                if (void* held = registry->Get(want); held && held != static_cast<TObjectControl*>(cell)) continue;
                if (cell->UndoIndex >= 0 && registry->Get(cell->UndoIndex) == static_cast<TObjectControl*>(cell))
                    registry->Put(nullptr, cell->UndoIndex);
                registry->Put(static_cast<TObjectControl*>(cell), want);
                cell->UndoIndex = want;
            }
    }
}

// Reads `count` paragraphs (or until the text ends) into the box from index
// `at` on; answers how many were inserted.
std::int32_t ReadParagraphsInto(TOKWbox& box, TMemoryStream& stream, std::int32_t at, std::int32_t count,
                                TTaggedMode mode, std::uint8_t kind) {
    std::int32_t inserted = 0;
    while (inserted < count && stream.Position() < stream.Size()) {
        auto p = std::make_unique<TOKWparag>(&box);
        p->Kind = kind;
        const std::int64_t before = stream.Position();
        const bool ended = p->ReadTagged(stream, mode);
        if (stream.Position() == before) break;
        box.Paragraphs.insert(box.Paragraphs.begin() + (at + inserted), std::move(p));
        ++inserted;
        if (ended) break;
    }
    return inserted;
}

TParaCharPos Normalised(TParaCharPos pos) {
    if (pos.Para < 0 || pos.Char < 0) return {0, 0};
    return pos;
}

// Removes paragraphs [first, last] (last first), collecting the control
// indices of their inline objects; answers the top of the first and the
// bottom + 1 of the last.
void RemoveRange(TOKWbox& box, std::int32_t first, std::int32_t last, std::vector<std::int32_t>& ids, std::int32_t& top,
                 std::int32_t& bottom) {
    const std::int32_t n = std::int32_t(box.Paragraphs.size());
    top = 0;
    bottom = 0;
    if (n == 0) return;
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    top = box.Paragraphs[std::size_t(first)]->Top;
    bottom = box.Paragraphs[std::size_t(last)]->Bottom + 1;
    for (std::int32_t i = first; i <= last; ++i) box.Paragraphs[std::size_t(i)]->CollectObjectIds(ids, 0, -1);
    for (std::int32_t i = last; i >= first; --i) box.Paragraphs.erase(box.Paragraphs.begin() + i);
}

// Frees the objects of `ids` (those of the paragraphs a restore removed) that
// the paragraphs [at, at + read) it read do not hold again.
void FreeRemaining(TOKWbox& box, std::vector<std::int32_t>& ids, std::int32_t at, std::int32_t read) {
    std::vector<std::int32_t> placed;
    for (std::int32_t i = at; i < at + read; ++i) box.Paragraphs[std::size_t(i)]->CollectObjectIds(placed, 0, -1);
    for (std::int32_t id : placed) ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    TOKWundoIndiciList* registry = box.UndoIndices();
    if (!registry) return;
    for (std::int32_t id : ids)
        if (TOKWoggetto* obj = ObjectByUndoIndex(*registry, id)) FreeObjectAndInner(box, obj, 0, &placed);
}

std::uint8_t KindAt(const TOKWbox& box, std::int32_t index) {
    if (index < box.HeaderCount) return pkHeader;
    if (index >= std::int32_t(box.Paragraphs.size()) - box.FooterCount) return pkFooter;
    return pkBody;
}

struct LockGuard {
    explicit LockGuard(TOKWbox& b) : box(b) { box.BeginUpdate(); }
    ~LockGuard() { box.EndUpdate(); }
    TOKWbox& box;
};

}  // namespace

// ---- paragraph ranges ----

TboBackup::TboBackup(std::uint8_t mode, std::string caption)
    : TOKWbackup(mode, std::move(caption)), Serial(NextBoxStepSerial()) {}

TboBackup::~TboBackup() = default;

namespace {

void SaveParagraphs(TboBackup& b, TOKWbox& box, std::int32_t first, std::int32_t last) {
    b.Text.clear();
    b.Objects.clear();
    b.SavedCount = 0;
    const std::int32_t n = std::int32_t(box.Paragraphs.size());
    TMemoryStream stream;
    if (n > 0) {
        first = std::clamp(first, 0, n - 1);
        last = std::clamp(last, first, n - 1);
        for (std::int32_t i = first; i <= last; ++i) {
            TOKWparag& p = *box.Paragraphs[std::size_t(i)];
            p.WriteTagged(stream, wmInEditor);
            SaveObjectsOf(p, 0, -1, b.Objects);
            ++b.SavedCount;
        }
    }
    WriteZero(stream);
    b.Text = stream.Bytes();
}

}  // namespace

TboBackup* TboBackup::Create(TOKWbox& box, std::uint8_t mode, const std::string& caption) {
    TParaCharPos start, end;
    box.GetSelStart(start);
    box.GetSelEnd(end);
    return CreateRange(box, mode, caption, start, end);
}

TboBackup* TboBackup::CreateRange(TOKWbox& box, std::uint8_t mode, const std::string& caption, TParaCharPos start,
                                  TParaCharPos end) {
    TOKWset* set = box.GetHypertext();
    if (!set) return nullptr;
    std::unique_ptr<TboBackup> b(new TboBackup(mode, caption));
    b->Hypertext = set;
    b->UndoList = &set->UndoList();
    b->Chain = UndoChainOf(box);
    set->Modified = true;
    start = Normalised(start);
    end = Normalised(end);
    if (end.Para < start.Para) end = start;
    b->SavedStart = b->NewStart = start;
    b->SavedEnd = b->NewEnd = end;
    b->Pending = box.PendingFormat();
    SaveParagraphs(*b, box, start.Para, end.Para);
    return static_cast<TboBackup*>(Push(std::move(b)));
}

void TboBackup::SetNewRange(TParaCharPos start, TParaCharPos end) {
    NewStart = Normalised(start);
    NewEnd = Normalised(end);
    if (NewEnd.Para < NewStart.Para) NewEnd = NewStart;
}

void* TboBackup::Restore() {
    TOKWbox* box = FindBox(*this);
    if (!box) return nullptr;
    LockGuard lock(*box);
    std::vector<std::int32_t> ids;
    std::int32_t top = 0, bottom = 0;
    const std::uint8_t kind = KindAt(*box, std::max(NewStart.Para, 0));
    const bool hadParagraphs = !box->Paragraphs.empty();
    RemoveRange(*box, NewStart.Para, NewEnd.Para, ids, top, bottom);
    RecreateObjects(*box, Objects);
    TMemoryStream stream(Text);
    const std::int32_t at = std::clamp(SavedStart.Para, 0, std::int32_t(box->Paragraphs.size()));
    const std::int32_t read = ReadParagraphsInto(*box, stream, at, SavedCount, wmInEditor, kind);
    FreeRemaining(*box, ids, at, read);
    if (!box->Paragraphs.empty()) {
        if (!hadParagraphs) top = box->Paragraphs.front()->FirstTop();
        const std::int32_t last = std::max(at, at + read - 1);
        TParaCharPos s = SavedStart, e = SavedEnd;
        s.Para = std::min(s.Para, std::int32_t(box->Paragraphs.size()) - 1);
        e.Para = std::clamp(e.Para, s.Para, last);
        box->LayoutRange({at, 0}, {last, 0}, top, bottom, false);
        box->SetSelection(s, e);
        box->UpdateWidth();
    }
    box->SelectionChanged();
    // The caret is back where it stood: so is the format chosen there.
    if (Pending.Any() && !box->HasSelection) {
        box->SetPendingFormat(Pending);
        if (box->OnSelectionChanged) box->OnSelectionChanged(*box);
    }
    return box;
}

std::unique_ptr<TOKWbackup> TboBackup::MakeReverse() {
    TOKWbox* box = FindBox(*this, false);
    if (!box) return nullptr;
    std::unique_ptr<TboBackup> reverse(new TboBackup(Mode == bmUndo ? bmRedo : bmUndo, Caption));
    reverse->Hypertext = Hypertext;
    reverse->UndoList = UndoList;
    reverse->Chain = Chain;
    reverse->SavedStart = NewStart;
    reverse->SavedEnd = NewEnd;
    SaveParagraphs(*reverse, *box, NewStart.Para, NewEnd.Para);
    return reverse;
}

void TboBackup::ReverseRestored(TOKWbackup& reverse) {
    auto& r = static_cast<TboBackup&>(reverse);
    const std::int32_t last = SavedStart.Para + std::max(SavedCount, 1) - 1;
    r.SetNewRange(SavedStart, {last, SavedStart.Para == last ? SavedEnd.Char : 0});
}

// ---- deleted selections ----

TcancelBackup::TcancelBackup(std::uint8_t mode, std::string caption)
    : TOKWbackup(mode, std::move(caption)), Serial(NextBoxStepSerial()) {}

TcancelBackup::~TcancelBackup() = default;

TcancelBackup* TcancelBackup::Create(TOKWbox& box, std::uint8_t mode, const std::string& caption) {
    TOKWset* set = box.GetHypertext();
    if (!set) return nullptr;
    std::unique_ptr<TcancelBackup> b(new TcancelBackup(mode, caption));
    b->Hypertext = set;
    b->UndoList = &set->UndoList();
    b->Chain = UndoChainOf(box);
    set->Modified = true;
    TParaCharPos start, end;
    box.GetSelStart(start);
    box.GetSelEnd(end);
    start = Normalised(start);
    end = Normalised(end);
    if (end.Para < start.Para) end = start;
    b->SavedStart = start;
    b->SavedEnd = end;
    const std::int32_t n = std::int32_t(box.Paragraphs.size());
    TMemoryStream stream;
    if (n > 0) {
        const std::int32_t first = std::clamp(start.Para, 0, n - 1);
        const std::int32_t last = std::clamp(end.Para, first, n - 1);
        for (std::int32_t i = first; i <= last; ++i) {
            TOKWparag& p = *box.Paragraphs[std::size_t(i)];
            const int from = i == first ? start.Char : 0;
            const int to = i == last ? end.Char : -1;
            p.CollectObjectIds(b->ObjectIndices, from, to);
            SaveObjectsOf(p, from, to, b->Objects);
            // Whole paragraphs; the range decides which tables keep their cells.
            p.WriteTaggedRange(stream, (i == first || i == last) ? wmUndoSelection : wmText, from,
                               to < 0 ? int(p.Text.size()) : to);
        }
    }
    WriteZero(stream);
    b->Text = stream.Bytes();
    return static_cast<TcancelBackup*>(Push(std::move(b)));
}

void* TcancelBackup::Restore() {
    TOKWbox* box = FindBox(*this);
    if (!box) return nullptr;
    LockGuard lock(*box);
    box->ClearSelection();
    std::vector<std::int32_t> ids;
    std::int32_t top = 0, bottom = 0;
    const bool hadParagraphs = !box->Paragraphs.empty();
    const std::uint8_t kind = KindAt(*box, std::max(SavedStart.Para, 0));
    RemoveRange(*box, SavedStart.Para, SavedStart.Para + std::max(RemainingCount, 1) - 1, ids, top, bottom);
    RecreateObjects(*box, Objects);
    TMemoryStream stream(Text);
    const std::int32_t at = std::clamp(SavedStart.Para, 0, std::int32_t(box->Paragraphs.size()));
    const std::int32_t read = ReadParagraphsInto(*box, stream, at, SavedEnd.Para - SavedStart.Para + 1, wmText, kind);
    FreeRemaining(*box, ids, at, read);
    if (!box->Paragraphs.empty()) {
        if (!hadParagraphs) top = box->Paragraphs.front()->FirstTop();
        const std::int32_t last = std::max(at, at + read - 1);
        TParaCharPos e = SavedEnd;
        e.Para = std::clamp(e.Para, at, last);
        box->LayoutRange({at, 0}, {last, 0}, top, bottom, false);
        const bool oneChar = SavedStart.Para == SavedEnd.Para && SavedEnd.Char - SavedStart.Char == 1;
        const bool paragraphBreak = SavedEnd.Para == SavedStart.Para + 1 && SavedEnd.Char == 0 &&
                                    std::int32_t(box->Paragraphs[std::size_t(at)]->Text.size()) == SavedStart.Char;
        if (oneChar || paragraphBreak) {
            // A single deleted character comes back with the caret before it.
            box->SetSelection(SavedStart, SavedStart);
            box->CaretShown = true;
        } else {
            box->SetSelection(SavedStart, e);
        }
        box->UpdateWidth();
    }
    box->SelectionChanged();
    ObjectIndices.clear();
    Objects.clear();
    Text.clear();
    return box;
}

std::unique_ptr<TOKWbackup> TcancelBackup::MakeReverse() {
    TOKWbox* box = FindBox(*this, false);
    if (!box) return nullptr;
    // Redoing puts the paragraph that remained after the deletion back.
    std::unique_ptr<TboBackup> reverse(new TboBackup(Mode == bmUndo ? bmRedo : bmUndo, Caption));
    reverse->Hypertext = Hypertext;
    reverse->UndoList = UndoList;
    reverse->Chain = Chain;
    reverse->SavedStart = reverse->SavedEnd = SavedStart;
    SaveParagraphs(*reverse, *box, SavedStart.Para, SavedStart.Para + std::max(RemainingCount, 1) - 1);
    return reverse;
}

void TcancelBackup::ReverseRestored(TOKWbackup& reverse) {
    auto& r = static_cast<TboBackup&>(reverse);
    r.SetNewRange(SavedStart, SavedEnd);
}

}  // namespace tavora
