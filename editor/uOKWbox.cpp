#include "editor/uOKWbox.h"

#include <algorithm>

#include "document/uOKWlistItems.h"
#include "foundation/CodePage.h"
#include "platform/Environment.h"

namespace tavora {

// ---- seams ----

bool ITableCells::GetCellPos(const TOKWbox* cell, std::int32_t& row, std::int32_t& col) const {
    for (std::int32_t r = 0; r < RowCount(); ++r)
        for (std::int32_t c = 0; c < ColumnCount(); ++c)
            if (CellAt(r, c) == cell) {
                row = r;
                col = c;
                return true;
            }
    return false;
}

TOKWbox* ITableCells::NeighbourCell(std::int32_t row, std::int32_t col, int direction) const {
    const std::int32_t rows = RowCount(), cols = ColumnCount();
    if (rows <= 0 || cols <= 0) return nullptr;
    switch (direction) {
        case 1:  // left, wrapping to the end of the previous row
            if (col > 0) {
                --col;
            } else if (row > 0) {
                --row;
                col = cols - 1;
            } else {
                return nullptr;
            }
            break;
        case 2:  // right, wrapping to the start of the next row
            if (col < cols - 1) {
                ++col;
            } else if (row < rows - 1) {
                ++row;
                col = 0;
            } else {
                return nullptr;
            }
            break;
        case 3:
            if (row <= 0) return nullptr;
            --row;
            break;
        case 4:
            if (row >= rows - 1) return nullptr;
            ++row;
            break;
        case 5:
            row = rows - 1;
            col = cols - 1;
            break;
        case 6:
        case 8:
            row = 0;
            col = 0;
            break;
        case 7:
            row = rows - 1;
            col = 0;
            break;
        default: return nullptr;
    }
    return CellAt(row, col);
}

TOKWoggetto* ObjectByUndoIndex(const TOKWundoIndiciList& list, std::int32_t index) {
    void* entry = list.Get(index);
    if (!entry) return nullptr;
    auto* control = static_cast<TObjectControl*>(entry);
    if (auto* inl = dynamic_cast<IInlineControl*>(control)) return inl->Object();
    if (auto* table = dynamic_cast<ITableCells*>(control)) return table->TableObject();
    return nullptr;
}

IInlineControl* InlineControlOf(const TOKWoggetto* object) {
    if (!object || !object->Visual()) return nullptr;
    return dynamic_cast<IInlineControl*>(object->Visual());
}

ITableCells* TableCellsOf(const TOKWoggetto* object) {
    if (!object || object->Kind() != tabellaHtml || !object->Visual()) return nullptr;
    return dynamic_cast<ITableCells*>(object->Visual());
}

bool IsWordSeparator(unsigned char ch) {
    return (ch >= 32 && ch <= 34) || (ch >= 39 && ch <= 47) || (ch >= 58 && ch <= 63) || (ch >= 123 && ch <= 126) ||
           ch == 147 || ch == 148;
}

// ---- the box ----

TOKWbox::TOKWbox(ITextMeasurer* measurer) : measurer_(measurer) {}

TOKWbox::~TOKWbox() {
    if (Page) Page->CancelSpellCheck();
    while (!Paragraphs.empty()) Paragraphs.pop_back();
    if (UndoIndex >= 0) {
        if (TOKWundoIndiciList* reg = UndoIndices()) {
            if (reg->Get(UndoIndex) == static_cast<TObjectControl*>(this)) reg->Put(nullptr, UndoIndex);
        }
    }
}

ITextMeasurer& TOKWbox::Measurer() const {
    if (measurer_) return *measurer_;
    static TFixedTextMeasurer fallback;
    return fallback;
}

TOKWundoIndiciList* TOKWbox::UndoIndices() const { return Page ? Page->UndoIndices() : nullptr; }

TOKWtesto* TOKWbox::WorkingText() const { return Page ? Page->WorkingText() : nullptr; }

std::int32_t TOKWbox::GetUndoIndex() {
    if (UndoIndex < 0) {
        if (TOKWundoIndiciList* reg = UndoIndices()) UndoIndex = reg->Add(static_cast<TObjectControl*>(this));
    }
    return UndoIndex;
}

int TOKWbox::TextCodePage() const { return HypertextCodePage(Hypertext); }

TFontKey TOKWbox::FontKeyOf(const TMyFont& font) const {
    TFontKey k;
    k.Name = font.Name;
    k.Size = font.Size;
    k.Style = TFontStyles(font.Style & 0x0F);
    k.CodePage = TextCodePage();
    return k;
}

TFontId TOKWbox::FontIdOf(const TMyFont& font) const { return Measurer().FontId(FontKeyOf(font)); }

// ---- update lock ----

void TOKWbox::BeginUpdate() {
    if (++updateLock_ == 1 && Page) Page->CancelSpellCheck();
}

void TOKWbox::EndUpdate() {
    if (updateLock_ > 0) --updateLock_;
    if (updateLock_ == 0 && Page && ((Loaded && !IsTableCell()) || IsTableCell()))
        Page->StartSpellTimer(TSpellCheckMode::Changed);
    if (updateLock_ == 0) Unlocked();
}

TOKWoggetto* TOKWbox::ObjectByUndoIndex(std::int32_t index) {
    const TOKWundoIndiciList* list = UndoIndices();
    return list ? tavora::ObjectByUndoIndex(*list, index) : nullptr;
}

// ---- selection ----

namespace {

bool Before(const TTextPos& a, const TTextPos& b) {
    return a.ParaIndex < b.ParaIndex || (a.ParaIndex == b.ParaIndex && a.CharIndex < b.CharIndex);
}

}  // namespace

void TOKWbox::SetSelection(TParaCharPos start, TParaCharPos end) {
    EndEditRuns();
    SetSelectionInRun(start, end);
}

void TOKWbox::SetSelectionInRun(TParaCharPos start, TParaCharPos end) {
    Caret = ResolvePos(start);
    if (start == end) {
        HasSelection = false;
        return;
    }
    TTextPos a = ResolvePos(start), e = ResolvePos(end);
    if (Before(e, a)) std::swap(a, e);
    SelAnchor = a;
    SelEnd = e;
    HasSelection = true;
    SelectionShown = true;
    CaretShown = false;
}

bool TOKWbox::KeepCaretInBody() {
    if (HeaderCount <= 0 && FooterCount <= 0) return false;
    const std::int32_t first = FirstBodyIndex(), last = LastBodyIndex();
    if (first > last || first < 0 || last >= std::int32_t(Paragraphs.size())) return false;
    const auto inBody = [&](const TTextPos& pos) { return pos.ParaIndex >= first && pos.ParaIndex <= last; };
    if (inBody(Caret) && (!HasSelection || (inBody(SelAnchor) && inBody(SelEnd)))) return false;
    TParaCharPos place{Caret.ParaIndex, Caret.CharIndex};
    if (Caret.ParaIndex < first)
        place = {first, 0};
    else if (Caret.ParaIndex > last)
        place = {last, std::int32_t(Paragraphs[std::size_t(last)]->Text.size())};
    SetSelection(place, place);
    SelectionShown = false;
    return true;
}

void TOKWbox::ClearSelection() {
    HasSelection = false;
    SelectionShown = false;
}

const TTextPos& TOKWbox::SelStartPos() const { return Before(SelEnd, SelAnchor) ? SelEnd : SelAnchor; }

const TTextPos& TOKWbox::SelEndPos() const { return Before(SelEnd, SelAnchor) ? SelAnchor : SelEnd; }

bool TOKWbox::IsInSelection(const TTextPos& pos) const {
    if (!HasSelection) return false;
    return !Before(pos, SelStartPos()) && !Before(SelEndPos(), pos);
}

void TOKWbox::GetSelStart(TParaCharPos& pos) const {
    const TTextPos& p = HasSelection ? SelStartPos() : Caret;
    pos = {p.ParaIndex, p.CharIndex};
}

void TOKWbox::GetSelEnd(TParaCharPos& pos) const {
    const TTextPos& p = HasSelection ? SelEndPos() : Caret;
    pos = {p.ParaIndex, p.CharIndex};
}

// ---- invalidation ----

void TOKWbox::Invalidate(const QRect& rect) {
    if (rect.isEmpty()) return;
    invalid_ = invalid_.united(rect);
}

QRect TOKWbox::TakeInvalid() {
    QRect r = invalid_;
    invalid_ = QRect();
    return r;
}

void TOKWbox::InvalidateAll() { Invalidate(QRect(0, 0, std::max(width_, 1), std::max(height_, 1))); }

}  // namespace tavora
