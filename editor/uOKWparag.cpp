#include "editor/uOKWparag.h"

#include <algorithm>

#include "editor/uOKWbox.h"
#include "foundation/u3Const.h"

namespace tavora {

namespace {

// Measuring without a box (a paragraph being built on its own).
ITextMeasurer& FallbackMeasurer() {
    static TFixedTextMeasurer measurer;
    return measurer;
}

TFontKey PlainKey(const TMyFont& f) {
    TFontKey k;
    k.Name = f.Name;
    k.Size = f.Size;
    k.Style = TFontStyles(f.Style & 0x0F);
    return k;
}

}  // namespace

TOKWline::TOKWline(TOKWparag* parag) : Parag(parag) {
    if (parag) StartX = parag->LeftIndent();
}

TOKWparag::TOKWparag(TOKWbox* box) : Box(box) {}

TOKWparag::~TOKWparag() = default;

void TOKWparag::AdoptObject(std::unique_ptr<TOKWoggetto> object) {
    if (object) owned_.push_back(std::move(object));
}

void TOKWparag::NormaliseRecords() {
    const std::size_t want = Text.size() + 1;
    if (Chars.size() < want) {
        TCharRec end;
        if (!Chars.empty()) end.LinkId = Chars.back().LinkId;
        Chars.resize(want, end);
        for (std::size_t i = 0; i < Chars.size(); ++i) {
            TCharRec r = Chars[i];
            if (r.ObjIndex >= 0 && r.ObjIndex >= std::int32_t(Objects.size())) {
                r.ObjIndex = -1;
                Chars.Set(i, r);
            }
        }
    } else if (Chars.size() > want) {
        Chars.resize(want);
    }
}

void TOKWparag::InitEmpty() {
    Chars.clear();
    Lines.clear();
    Text.clear();
    TCharRec end;
    const TFontMetrics m = GetFontMetrics();
    end.Height = m.Height;
    end.Ascent = m.Ascent;
    Chars.push_back(end);
    TOKWline& line = AddLine();
    line.Height = FontHeight > 0 ? FontHeight : 20;
    line.Ascent = m.Ascent;
}

TOKWline& TOKWparag::AddLine() {
    Lines.emplace_back(this);
    Lines.back().StartX += FirstIndent();
    return Lines.back();
}

TFontMetrics TOKWparag::GetFontMetrics() {
    TFontMetrics m;
    if (Box) {
        ITextMeasurer& ms = Box->Measurer();
        m = ms.Metrics(Box->FontIdOf(ParagraphFont()));
    } else {
        ITextMeasurer& ms = FallbackMeasurer();
        m = ms.Metrics(ms.FontId(PlainKey(ParagraphFont())));
    }
    FontHeight = m.Height;
    return m;
}

TSizeI TOKWparag::MeasureChar(TFontId font, unsigned char ch, int& previous) {
    ITextMeasurer& ms = Box ? Box->Measurer() : FallbackMeasurer();
    TSizeI size;
    size.cx = ms.Advance(font, previous, ch);
    size.cy = ms.Metrics(font).Height;
    previous = ch;
    return size;
}

void TOKWparag::MeasureInto(TCharRec& rec, const TMyFont& font, unsigned char ch, int& previous) {
    ITextMeasurer& ms = Box ? Box->Measurer() : FallbackMeasurer();
    const TFontId id = Box ? Box->FontIdOf(font) : ms.FontId(PlainKey(font));
    const TFontMetrics m = ms.Metrics(id);
    const TSizeI size = MeasureChar(id, ch, previous);
    rec.Width = rec.DrawWidth = size.cx;
    rec.Height = m.Height;
    rec.Ascent = m.Ascent;
    // Sub- and superscript take half a font height below or above the text.
    if (font.Position == 1) {
        rec.Height += m.Height / 2;
    } else if (font.Position == 2) {
        rec.Height += m.Height / 2;
        rec.Ascent += m.Height / 2;
    }
}

std::int32_t TOKWparag::LeftIndent() const {
    std::int32_t v = Style.GetLeftIndentPx();
    if (Box && Box->IsTableCell()) v += Box->CellPadding;
    return v;
}

std::int32_t TOKWparag::RightIndent() const {
    std::int32_t v = Style.GetRightIndentPx();
    if (Box && Box->IsTableCell()) v += Box->CellPadding;
    return v;
}

std::int32_t TOKWparag::FirstIndent() const {
    const std::int32_t v = Style.GetFirstIndentPx();
    const std::uint8_t n = Style.GetNumbering();
    // A hanging indent of a list paragraph is where the label goes, not the text.
    if (v < 0 && (n == 6 || n == 10)) return 0;
    return v;
}

std::int32_t TOKWparag::FirstLineWidth() const { return LayoutWidth - LeftIndent() - RightIndent() - FirstIndent(); }

std::int32_t TOKWparag::FirstTop() const {
    const std::int32_t before = Style.GetSpaceBeforePx();
    if (Box && Box->IsTableCell()) return before + Box->CellPadding;
    if (before > 0) return 0;
    int margin = -1;
    if (Box && Box->Hypertext) margin = Box->Hypertext->GetGlobalMargin();
    return margin == -1 ? DefaultGlobalMargin : margin;
}

std::int32_t TOKWparag::ContentTop() const { return Top + Style.GetSpaceBeforePx(); }

bool TOKWparag::HasObjectAt(int index) const { return ObjectAt(index) != nullptr; }

TOKWoggetto* TOKWparag::ObjectAt(int index) const {
    if (index < 0 || index >= int(Chars.size())) return nullptr;
    const std::int32_t o = Chars[std::size_t(index)].ObjIndex;
    if (o < 0 || o >= std::int32_t(Objects.size())) return nullptr;
    return Objects[std::size_t(o)];
}

std::int32_t TOKWparag::LinkRangeAt(int index, int& start, int& stop) const {
    if (index < 0 || index >= int(Chars.size())) return -1;
    const std::int32_t id = Chars.LinkIdAt(std::size_t(index));
    if (id == -1) return -1;
    int s = index;
    while (s > 0 && Chars.LinkIdAt(std::size_t(s - 1)) == id) --s;
    int e = index;
    const int last = int(Chars.size()) - 1;
    while (e < last && Chars.LinkIdAt(std::size_t(e)) == id) ++e;
    start = s;
    stop = e;
    return id;
}

TOKWoggetto* TOKWparag::TableObjectOf() const {
    if (Text.empty() || Text[0] != ' ') return nullptr;
    TOKWoggetto* obj = ObjectAt(0);
    return obj && obj->Kind() == tabellaHtml ? obj : nullptr;
}

ITableCells* TOKWparag::TableOf() const { return TableCellsOf(TableObjectOf()); }

void TOKWparag::ShiftBy(std::int32_t delta) {
    Top += delta;
    Bottom += delta;
    for (TLaidLine& line : LaidLines) line.Top += delta;
    for (TOKWoggetto* obj : Objects) {
        if (!obj) continue;
        obj->PlacementPending = true;
        if (IInlineControl* c = InlineControlOf(obj)) c->Park();
    }
}

void TOKWparag::Invalidate() {
    LaidLines.clear();
    if (!Box) return;
    Box->Invalidate(QRect(0, Top, std::max(Box->Width(), 0), Bottom + 1 - Top));
}

// ---- fonts ----

TMyFont TOKWparag::ParagraphFont() const {
    TMyFont f;
    f.Name = Style.GetName();
    f.Size = Style.GetSize();
    f.Style = Style.GetStyle();
    f.Color = Style.GetColor();
    f.Position = Style.GetPosition();
    return f;
}

TMyFont TOKWparag::RunFont(const TOKWFontStyle& run) const {
    TMyFont f;
    f.Name = run.GetName();
    f.Size = run.GetSize();
    f.Style = run.GetStyle();
    f.Color = run.GetColor();
    f.Position = run.GetPosition();
    return f;
}

TMyFont TOKWparag::DisplayFont(const TMyFont& base, bool inLink) const {
    if (!inLink) return base;
    const std::int32_t linkSize = Style.GetLinkSize();
    // With a link size of its own, linked text keeps the paragraph's face
    // whatever runs say; otherwise the run's face, size and style carry over.
    TMyFont f = linkSize > 0 ? ParagraphFont() : base;
    f.Color = Style.GetLinkColor();
    f.Style = TFontStyles((f.Style ^ Style.GetLinkStyle()) & 0x0F);
    if (linkSize > 0) f.Size = linkSize;
    return f;
}

std::int32_t TOKWparag::RunIndexAt(int index) const {
    if (Chars.empty() || Runs.empty()) return -1;
    int i = std::min(index, int(Chars.size()) - 1);
    for (; i >= 0; --i) {
        const std::int32_t r = Chars.RunIndexAt(std::size_t(i));
        if (r >= 0 && r < std::int32_t(Runs.size()) && Runs[std::size_t(r)]) return r;
    }
    return -1;
}

TMyFont TOKWparag::FontAt(int index) const {
    const std::int32_t r = RunIndexAt(index);
    const TMyFont base = r >= 0 ? RunFont(*Runs[std::size_t(r)]) : ParagraphFont();
    bool inLink = false;
    if (index >= 0 && index < int(Chars.size())) inLink = Chars.LinkIdAt(std::size_t(index)) != -1;
    return DisplayFont(base, inLink);
}

// ---- editing helpers ----

void TOKWparag::MeasureAgain(int from, int to) {
    NormaliseRecords();
    const int len = int(Text.size());
    from = std::max(from, 0);
    to = std::min(to, len);
    for (int i = from; i < to; ++i) {
        if (ObjectAt(i)) continue;
        TCharRec r = Chars[std::size_t(i)];
        const bool runStarts =
            r.RunIndex >= 0 && r.RunIndex < std::int32_t(Runs.size()) && Runs[std::size_t(r.RunIndex)];
        int previous = NoPreviousChar;
        if (i > 0 && !runStarts && !ObjectAt(i - 1)) previous = static_cast<unsigned char>(Text[std::size_t(i - 1)]);
        const TCharRec keep = r;
        MeasureInto(r, FontAt(i), static_cast<unsigned char>(Text[std::size_t(i)]), previous);
        r.RunIndex = keep.RunIndex;
        r.ObjIndex = keep.ObjIndex;
        r.LinkId = keep.LinkId;
        Chars.Set(std::size_t(i), r);
    }
    // The end record as reading leaves it: no run, link or width, and the
    // height of a blank in the font in effect after the last character.
    TCharRec end;
    if (Text.empty()) {
        const TFontMetrics fm = GetFontMetrics();
        end.Height = fm.Height;
        end.Ascent = fm.Ascent;
    } else {
        const std::int32_t run = RunIndexAt(len - 1);
        TCharRec probe;
        int previous = NoPreviousChar;
        MeasureInto(probe, DisplayFont(run >= 0 ? RunFont(*Runs[std::size_t(run)]) : ParagraphFont(), false), ' ',
                    previous);
        end.Height = probe.Height;
        end.Ascent = probe.Ascent;
    }
    Chars.SetBack(end);
}

void TOKWparag::InsertText(int at, std::string_view bytes) {
    NormaliseRecords();
    at = std::clamp(at, 0, int(Text.size()));
    if (bytes.empty()) return;
    const int n = int(bytes.size());

    // The new characters continue the character before them; at the start
    // of the paragraph they join the run that starts there.
    const int from = at > 0 ? at - 1 : at;
    std::int32_t link = -1;
    if (at > 0 && Chars.LinkIdAt(std::size_t(at - 1)) == Chars.LinkIdAt(std::size_t(at)))
        link = Chars.LinkIdAt(std::size_t(at));
    const TMyFont font = DisplayFont(
        RunIndexAt(from) >= 0 ? RunFont(*Runs[std::size_t(RunIndexAt(from))]) : ParagraphFont(), link != -1);
    std::int32_t movedRun = -1;
    if (at == 0 && Chars.RunIndexAt(0) >= 0) {
        movedRun = Chars.RunIndexAt(0);
        Chars.SetRunIndex(0, -1);
    }

    std::vector<TCharRec> recs(static_cast<std::size_t>(n));
    int previous = at > 0 ? static_cast<unsigned char>(Text[std::size_t(at - 1)]) : NoPreviousChar;
    for (int i = 0; i < n; ++i) {
        TCharRec& r = recs[std::size_t(i)];
        r.LinkId = link;
        MeasureInto(r, font, static_cast<unsigned char>(bytes[std::size_t(i)]), previous);
    }
    recs[0].RunIndex = movedRun;
    Text.insert(std::size_t(at), bytes);
    Chars.insert(std::size_t(at), recs);

    // The character after the insertion now follows another one.
    const int next = at + n;
    if (next < int(Text.size())) {
        TCharRec r = Chars[std::size_t(next)];
        if (r.ObjIndex < 0 && r.RunIndex < 0) {
            int prev = static_cast<unsigned char>(Text[std::size_t(next - 1)]);
            const TCharRec keep = r;
            MeasureInto(r, FontAt(next), static_cast<unsigned char>(Text[std::size_t(next)]), prev);
            r.RunIndex = keep.RunIndex;
            r.ObjIndex = keep.ObjIndex;
            r.LinkId = keep.LinkId;
            Chars.Set(std::size_t(next), r);
        }
    }
    SpellMarker.clear();
}

void TOKWparag::DeleteText(int from, int to) {
    NormaliseRecords();
    const int len = int(Text.size());
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    if (from == to) return;
    std::int32_t lastRun = -1;
    for (int i = from; i < to; ++i)
        if (Chars.RunIndexAt(std::size_t(i)) >= 0) lastRun = Chars.RunIndexAt(std::size_t(i));
    if (lastRun >= 0 && Chars.RunIndexAt(std::size_t(to)) < 0) Chars.SetRunIndex(std::size_t(to), lastRun);
    Text.erase(std::size_t(from), std::size_t(to - from));
    Chars.erase(std::size_t(from), std::size_t(to));
    if (from > 0 && from < int(Text.size())) {
        TCharRec r = Chars[std::size_t(from)];
        if (r.ObjIndex < 0 && r.RunIndex < 0) {
            int prev = static_cast<unsigned char>(Text[std::size_t(from - 1)]);
            const TCharRec keep = r;
            MeasureInto(r, FontAt(from), static_cast<unsigned char>(Text[std::size_t(from)]), prev);
            r.RunIndex = keep.RunIndex;
            r.ObjIndex = keep.ObjIndex;
            r.LinkId = keep.LinkId;
            Chars.Set(std::size_t(from), r);
        }
    }
    SpellMarker.clear();
}

std::int32_t CharX(const TOKWline& line, const TOKWparag& parag, int charIndex) {
    std::int32_t x = line.StartX + line.AlignOffset;
    const int stop = std::min(charIndex, int(parag.Chars.size()));
    for (int i = line.First; i < stop; ++i) x += parag.Chars.DrawWidthAt(std::size_t(i));
    return x;
}

}  // namespace tavora
