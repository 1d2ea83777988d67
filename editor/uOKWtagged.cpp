// Reading and writing tagged text (see editor/uOKWtagged.h for the format).
//
// The reader parses the stream's memory in place through one cursor that
// treats the end of the buffer like the zero byte that ends a text: no input,
// however damaged or cut short, makes it look outside the buffer, and the
// stream position is only set once a paragraph is done.
#include "editor/uOKWtagged.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

constexpr const char* TruncatedLine = "Truncated line!";
constexpr const char* OldTextInBox = "Internal error: a text in the old format reached the page editor!";

// Reference ids: top byte of the 32-bit value.
constexpr std::uint8_t RefObject = 0xFF;
constexpr std::uint8_t RefLocal = 0x6F;
// Paragraph heads keep font names up to this length.
constexpr std::size_t HeadNameLimit = 20;

std::int32_t BodyCount(const TOKWbox& box) {
    return std::int32_t(box.Paragraphs.size()) - std::max(box.HeaderCount, 0) - std::max(box.FooterCount, 0);
}

// ---------------------------------------------------------------- cursor

// A read position inside [begin, end). Every byte at or past `end` reads as
// 0, so a text cut short looks exactly like one ended by its zero byte, and
// no operation moves past a zero byte or the end.
class TTagCursor {
public:
    TTagCursor(const char* begin, const char* end, std::size_t offset)
        : begin_(begin), end_(end), p_(begin + std::min<std::size_t>(offset, std::size_t(end - begin))) {}

    char Peek(std::size_t k = 0) const { return k < std::size_t(end_ - p_) ? p_[k] : '\0'; }
    // The text goes on at the cursor (no zero byte, not the end).
    bool More() const { return Peek() != '\0'; }
    bool Is(std::string_view s) const {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (Peek(i) != s[i]) return false;
        return true;
    }
    // Bytes from the cursor to the end of the paragraph (the next paragraph
    // or cell end, a zero byte or the text's end): at least as many as the
    // characters the paragraph holds from here.
    // Only the paragraph's own bytes are looked at: a search for the zero
    // byte through the rest of the text would make a page of many
    // paragraphs quadratic.
    std::size_t BytesToParagraphEnd() const {
        const char* stop = end_;
        for (const char* q = p_;
             (q = static_cast<const char*>(std::memchr(q, '<', std::size_t(end_ - q)))) && q + 1 < end_; ++q)
            if (q[1] == 'Z' || q[1] == 'T') {
                stop = q;
                break;
            }
        const char* zero = static_cast<const char*>(std::memchr(p_, '\0', std::size_t(stop - p_)));
        return std::size_t((zero ? zero : stop) - p_);
    }
    // Steps over up to n bytes of text; stops at the text's end.
    void Skip(std::size_t n) {
        while (n-- > 0 && More()) ++p_;
    }
    // Moves behind the next `c`; false, with the cursor at the text's end,
    // when the text ends first.
    bool SkipPast(char c) {
        while (More()) {
            if (*p_++ == c) return true;
        }
        return false;
    }
    // Moves to the next `c` without crossing the text's end.
    bool SeekTo(char c) {
        while (More()) {
            if (*p_ == c) return true;
            ++p_;
        }
        return false;
    }
    // Moves to the next occurrence of `s`; false at the text's end.
    bool SeekTo(std::string_view s) {
        while (More()) {
            if (Is(s)) return true;
            ++p_;
        }
        return false;
    }
    const char* Ptr() const { return p_; }
    const char* End() const { return end_; }
    void SetPtr(const char* p) { p_ = std::clamp(p, begin_, end_); }
    std::size_t Offset() const { return std::size_t(p_ - begin_); }
    void SetOffset(std::size_t offset) { p_ = begin_ + std::min<std::size_t>(offset, std::size_t(end_ - begin_)); }

private:
    const char* begin_;
    const char* end_;
    const char* p_;
};

// ---------------------------------------------------------------- attributes

// Integer attribute: its letter at the cursor, then the value up to the next
// blank within 12 bytes (or those 12 bytes when no blank stands there).
bool ReadIntAttr(TTagCursor& c, char letter, std::int32_t& value, std::string* raw = nullptr) {
    if (c.Peek() != letter) return false;
    constexpr std::size_t Window = 12;
    std::size_t k = 0;
    for (; k < Window; ++k) {
        const char b = c.Peek(1 + k);
        if (b == '\0') {
            ShowError(TruncatedLine);
            c.Skip(1 + k);
            return false;
        }
        if (b == ' ') break;
    }
    const char* digits = c.Ptr() + 1;
    if (raw) raw->assign(digits, k);
    value = ParseIntN(digits, int(k));
    // Past the blank, or past the 13th byte when there was none.
    c.Skip(1 + k + 1);
    return true;
}

// Sizes and lengths: a style object keeps them in 16 bits, and nothing
// further on expects more; a text that names more is brought into range.
bool ReadLengthAttr(TTagCursor& c, char letter, std::int32_t& value) {
    if (!ReadIntAttr(c, letter, value)) return false;
    value = std::clamp<std::int32_t>(value, INT16_MIN, INT16_MAX);
    return true;
}

std::uint8_t Byte7(std::int32_t value) { return std::uint8_t(value & 0x7F); }

bool ReadColorAttr(TTagCursor& c, char letter, TColor& value) {
    std::int32_t ignored = 0;
    std::string raw;
    if (!ReadIntAttr(c, letter, ignored, &raw)) return false;
    value = HexColorToColor(raw);
    return true;
}

// F"name" followed by a blank.
bool ReadNameAttr(TTagCursor& c, std::string& name) {
    if (c.Peek() != 'F' || c.Peek(1) != '"') return false;
    c.Skip(2);
    const char* start = c.Ptr();
    if (!c.SeekTo('"')) {
        ShowInfo(TruncatedLine);
        return false;
    }
    // Held the way it will be written again.
    name = TaggedFontName(std::string_view(start, std::size_t(c.Ptr() - start)));
    c.Skip(1);
    if (c.Peek() == ' ') c.Skip(1);
    return true;
}

// ---------------------------------------------------------------- id maps

struct TIdMaps {
    const TIdMap* m1 = nullptr;
    const TIdMap* m2 = nullptr;
    const TIdMap* m3 = nullptr;
    const TIdMap* m4 = nullptr;
};

// Position of `value` in `from`; -1 when it is not there or `to` has no
// entry at that position.
std::ptrdiff_t MapPos(const TIdMap* from, const TIdMap* to, std::int32_t value) {
    if (!from || !to) return -1;
    const auto it = std::find(from->begin(), from->end(), value);
    if (it == from->end()) return -1;
    const std::ptrdiff_t i = it - from->begin();
    return i < std::ptrdiff_t(to->size()) ? i : -1;
}

std::int32_t MapControlIndex(const TIdMaps& maps, std::int32_t index) {
    const std::ptrdiff_t i = MapPos(maps.m1, maps.m2, index);
    return i < 0 ? index : (*maps.m2)[std::size_t(i)] & 0xFFFFFF;
}

std::int32_t MapStyle(const TIdMaps& maps, std::int32_t style) {
    const std::ptrdiff_t i = MapPos(maps.m3, maps.m4, MakeObjectId(stileParagrafo, style));
    return i < 0 ? style : IdIndex((*maps.m4)[std::size_t(i)]);
}

std::int32_t MapLocalLink(const TIdMaps& maps, std::int32_t id) {
    if (!maps.m3) return id;
    const std::ptrdiff_t i = MapPos(maps.m3, maps.m4, id);
    return i < 0 ? -1 : (*maps.m4)[std::size_t(i)];
}

// ---------------------------------------------------------------- reading

// What one reading of a text shares across its paragraphs and table cells.
struct TReadSession {
    // Objects already placed in the text: a second reference to one of them
    // stays a blank, so no object stands (and is owned) twice.
    std::unordered_set<const TOKWoggetto*> placed;
    // Nesting of the cells being read (0 = the text itself).
    int tableDepth = 0;
    // Boxes whose paragraphs are being read right now, outermost first.
    std::vector<const TOKWbox*> reading;
};

// True when one of the table's cells is a box being read: the table would
// stand inside itself, and reading its cells would drop the paragraph that
// is being read.
bool HoldsBoxBeingRead(const ITableCells& table, const TReadSession& session) {
    const std::int32_t rows = table.RowCount();
    const std::int32_t cols = table.ColumnCount();
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < cols; ++c)
            if (std::find(session.reading.begin(), session.reading.end(), table.CellAt(r, c)) != session.reading.end())
                return true;
    return false;
}

class TBoxLock {
public:
    explicit TBoxLock(TOKWbox* box) : box_(box) {
        if (box_) box_->BeginUpdate();
    }
    ~TBoxLock() {
        if (box_) box_->EndUpdate();
    }
    TBoxLock(const TBoxLock&) = delete;
    TBoxLock& operator=(const TBoxLock&) = delete;

private:
    TOKWbox* box_;
};

bool ReadParagraph(TOKWparag& para, TMemoryStream& stream, TTaggedMode mode, const TIdMaps& maps,
                   TReadSession& session);

// The reading loop of a box: create a paragraph, append it, read it; stop when
// the text ended, nothing was read, or the stream is used up. A paragraph
// that read nothing is dropped, unless it is the only one of a body or cell
// (there has to be one to put the caret in). Answers how many were added.
std::int32_t ReadParagraphList(TOKWbox& box, std::uint8_t kind, TMemoryStream& stream, TTaggedMode mode,
                               const TIdMaps& maps, TReadSession& session, bool keepOne) {
    std::int32_t made = 0;
    for (;;) {
        const std::int64_t before = stream.Position();
        if (made > 0 && before >= stream.Size()) break;
        auto para = std::make_unique<TOKWparag>(&box);
        para->Kind = kind;
        TOKWparag* p = para.get();
        box.Paragraphs.push_back(std::move(para));
        ++made;
        const bool ended = ReadParagraph(*p, stream, mode, maps, session);
        if (stream.Position() == before && !ended) {
            if (!keepOne || made > 1) {
                box.Paragraphs.pop_back();
                --made;
            }
            break;
        }
        if (ended || stream.Position() >= stream.Size()) break;
    }
    return made;
}

// A table's cells read their texts from the stream, row by row.
void ReadTableCells(ITableCells& table, TMemoryStream& stream, TTaggedMode mode, std::uint8_t kind, const TIdMaps& maps,
                    TReadSession& session) {
    ++session.tableDepth;
    const std::int32_t rows = table.RowCount();
    const std::int32_t cols = table.ColumnCount();
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            TOKWbox* cell = table.CellAt(r, c);
            if (!cell) continue;
            TBoxLock lock(cell);
            cell->Paragraphs.clear();
            cell->HeaderCount = 0;
            cell->FooterCount = 0;
            ReadParagraphList(*cell, kind, stream, mode, maps, session, true);
        }
    }
    --session.tableDepth;
}

// True when `box` is a cell of `table`, or a cell of a table that stands in
// one of its cells, and so on up. Such a table cannot stand in the box.
bool StandsIn(const TOKWbox* box, const TOKWoggetto* table) {
    for (int level = 0; box && level <= MaxTableNesting + 1; ++level) {
        if (box->TableObject == table) return true;
        box = box->Table ? box->Table->HoldingBox() : nullptr;
    }
    return false;
}

// Ascent of an inline object's character from its vertical alignment: top 0,
// middle half its height, bottom (anything else) its whole height.
std::int32_t ObjectAscent(const TOKWoggetto& obj, std::int32_t height) {
    switch (obj.GetAlignment()) {
        case 3: return 0;
        case 4: return height / 2;
        default: return height;
    }
}

class TParagraphReader {
public:
    TParagraphReader(TOKWparag& para, TMemoryStream& stream, TTaggedMode mode, const TIdMaps& maps,
                     TReadSession& session)
        : p_(para),
          stream_(stream),
          mode_(mode),
          maps_(maps),
          session_(session),
          c_(stream.Bytes().data(), stream.Bytes().data() + stream.Bytes().size(),
             std::size_t(std::clamp<std::int64_t>(stream.Position(), 0, stream.Size()))) {}

    bool Run();

private:
    void Reset();
    bool ReadHead();
    void Finish();
    void SetPosition() { stream_.SetPosition(std::int64_t(c_.Offset())); }
    TMyFont Display() const { return p_.DisplayFont(base_, link_ != -1); }
    // The record of the next character (the end record once reading ends):
    // kept here until its character is complete, then appended.
    TCharRec& Pending() { return pending_; }
    void AppendPending(char ch);
    void AppendChar(unsigned char ch);
    void ReadReference();
    void ReadRunHead();
    void SkipLegacyBlock(char letter);

    TOKWparag& p_;
    TMemoryStream& stream_;
    TTaggedMode mode_;
    const TIdMaps& maps_;
    TReadSession& session_;
    TTagCursor c_;
    TMyFont base_;            // paragraph font, or the font of the run in effect
    std::int32_t link_ = -1;  // link being read
    int previous_ = NoPreviousChar;
    TCharRec pending_;
};

void TParagraphReader::Reset() {
    p_.Text.clear();
    p_.SpellMarker.clear();
    p_.Chars.clear();
    pending_ = TCharRec{};
    p_.Runs.clear();
    p_.Objects.clear();
    p_.Lines.clear();
}

// A paragraph always leaves the reader whole: one record more than its
// characters and its characters on one first line (layout re-breaks it).
void TParagraphReader::Finish() {
    if (p_.Lines.empty()) p_.AddLine();
    const TFontMetrics fm = p_.GetFontMetrics();
    TCharRec& end = pending_;
    if (p_.Text.empty()) {
        end.Height = fm.Height;
        end.Ascent = fm.Ascent;
    } else if (end.Height <= 0) {
        TCharRec probe;
        int prev = NoPreviousChar;
        p_.MeasureInto(probe, Display(), ' ', prev);
        end.Height = probe.Height;
        end.Ascent = probe.Ascent;
    }
    p_.Chars.push_back(end);
    TOKWline& line = p_.Lines.front();
    line.First = 0;
    line.Count = std::int32_t(p_.Text.size());
    std::int32_t height = 0, ascent = 0;
    for (std::size_t i = 0; i < p_.Text.size(); ++i) {
        height = std::max(height, p_.Chars[i].Height);
        ascent = std::max(ascent, p_.Chars[i].Ascent);
    }
    if (height <= 0) {
        height = p_.FontHeight > 0 ? p_.FontHeight : 20;
        ascent = std::min(fm.Ascent, height);
    }
    line.Height = height;
    line.Ascent = ascent;
}

bool TParagraphReader::ReadHead() {
    // "<Z " and the style number; the position is the head's ">" when that
    // number is missing.
    c_.Skip(3);
    std::int32_t style = -1;
    if (!ReadIntAttr(c_, 'S', style) || style < 0) {
        c_.SeekTo('>');
        return false;
    }
    style = MapStyle(maps_, style);
    TOKWoggetto* styleObj = nullptr;
    if (TOKWset* set = p_.Box ? p_.Box->GetHypertext() : nullptr) {
        styleObj = set->GetObjectAt(stileParagrafo, style);
        if (!styleObj || styleObj->IsFree()) styleObj = set->GetObjectAt(stileParagrafo, 0);
    }
    TOKWParaStyle& s = p_.Style;
    s.SetStyleObject(styleObj);

    // Attributes in their fixed order; one out of order is not seen.
    TColor color = 0;
    std::int32_t v = 0;
    std::string name;
    if (ReadColorAttr(c_, 'c', color)) s.SetColor(color);
    if (ReadNameAttr(c_, name) && !name.empty()) s.SetName(name.substr(0, HeadNameLimit));
    if (ReadLengthAttr(c_, 's', v)) s.SetSize(v);
    if (ReadIntAttr(c_, 'y', v)) s.SetStyle(MergeStyleBits(std::uint8_t(v), s.GetStyle()));
    // These bytes are written with 7 bits; they are read the same way, so a
    // value keeps what it writes.
    if (ReadIntAttr(c_, 'p', v)) s.SetPosition(Byte7(v));
    if (ReadIntAttr(c_, 'P', v)) s.SetAttributeP(Byte7(v));
    if (ReadIntAttr(c_, 'A', v)) s.SetAlignment(Byte7(v));
    if (ReadIntAttr(c_, 'N', v)) s.SetNumbering(Byte7(v));
    // A unit this program does not know is left out rather than stored.
    if (ReadIntAttr(c_, 'M', v) && v >= umCentimetres && v <= umPixel) s.SetUnit(TUnitOfMeasure(v));
    if (ReadLengthAttr(c_, 'L', v)) s.SetLineHeightPx(v);
    if (ReadLengthAttr(c_, 'I', v)) s.SetFirstIndentPx(v);
    if (ReadLengthAttr(c_, 'l', v)) s.SetLeftIndentPx(v);
    if (ReadLengthAttr(c_, 'r', v)) s.SetRightIndentPx(v);
    if (ReadLengthAttr(c_, 't', v)) s.SetSpaceBeforePx(v);
    if (ReadLengthAttr(c_, 'b', v)) s.SetSpaceAfterPx(v);
    if (ReadColorAttr(c_, 'C', color)) s.SetLinkColor(color);
    if (ReadLengthAttr(c_, 'S', v)) s.SetLinkSize(v);
    if (ReadIntAttr(c_, 'Y', v)) s.SetLinkStyle(MergeStyleBits(std::uint8_t(v), s.GetLinkStyle()));
    s.Font.Assign(s);
    base_ = p_.ParagraphFont();

    // Whatever else the head holds (a repeated attribute, a page-object
    // marker) is stepped over.
    c_.SkipPast('>');
    p_.AddLine();
    return true;
}

void TParagraphReader::AppendPending(char ch) {
    p_.Text.push_back(ch);
    p_.Chars.push_back(pending_);
    pending_ = TCharRec{};
    pending_.LinkId = link_;
}

void TParagraphReader::AppendChar(unsigned char ch) {
    TCharRec& rec = Pending();
    p_.MeasureInto(rec, Display(), ch, previous_);
    AppendPending(char(ch));
}

void TParagraphReader::ReadReference() {
    // "<$" + 8 hex digits + ">"; the digits are copied out so that a tag cut
    // short reads its missing digits as 0 without looking past the text.
    char digits[9] = {};
    for (std::size_t i = 0; i < 8; ++i) digits[i] = c_.Peek(2 + i);
    std::uint8_t top = 0;
    std::uint32_t low = 0;
    const std::uint32_t value = SplitHex8(digits, top, low);
    c_.Skip(11);

    if (top == RefObject) {
        const std::int32_t index = MapControlIndex(maps_, std::int32_t(low));
        TOKWoggetto* obj = nullptr;
        if (const TOKWundoIndiciList* list = p_.Box ? p_.Box->UndoIndices() : nullptr)
            obj = ObjectByUndoIndex(*list, index);
        // The first reference to an object places it; another one would make
        // the object stand (and be owned) twice. A table never stands inside
        // itself.
        if (obj && obj->Kind() == tabellaHtml) {
            const ITableCells* cells = TableCellsOf(obj);
            if (StandsIn(p_.Box, obj) || (cells && HoldsBoxBeingRead(*cells, session_))) obj = nullptr;
        }
        if (obj && !session_.placed.insert(obj).second) obj = nullptr;

        TCharRec& rec = Pending();
        if (obj) {
            ITableCells* cells = obj->Kind() == tabellaHtml ? TableCellsOf(obj) : nullptr;
            if (cells && mode_ == wmText) {
                if (c_.Is("<@>")) {
                    c_.Skip(3);
                } else if (session_.tableDepth < MaxTableNesting) {
                    SetPosition();
                    ReadTableCells(*cells, stream_, mode_, p_.Kind, maps_, session_);
                    c_.SetOffset(std::size_t(std::clamp<std::int64_t>(stream_.Position(), 0, stream_.Size())));
                }
            }
            int w = 0, h = 0;
            obj->GetVisualExtent(p_.Box && p_.Box->ReadOnly ? 1 : 0, w, h);
            // The cells above appended records of their own paragraphs only;
            // this paragraph's pending record is still the last one.
            TCharRec& pending = Pending();
            pending.Width = pending.DrawWidth = w;
            pending.Height = h;
            pending.Ascent = ObjectAscent(*obj, h);
            pending.ObjIndex = std::int32_t(p_.Objects.size());
            p_.Objects.push_back(obj);
        } else {
            // An object the page does not know: a blank without width.
            int prev = NoPreviousChar;
            p_.MeasureInto(rec, Display(), ' ', prev);
            rec.Width = rec.DrawWidth = 0;
        }
        AppendPending(' ');
        previous_ = NoPreviousChar;
    } else if (top == RefLocal || top < 4) {
        link_ = top == RefLocal ? MapLocalLink(maps_, std::int32_t(value)) : std::int32_t(value);
    }
    Pending().LinkId = link_;
}

void TParagraphReader::ReadRunHead() {
    c_.Skip(3);
    TColor color = 0;
    std::string name;
    std::int32_t size = 0, italic = 0, bold = 0, style = 0, position = 0;
    const bool hasColor = ReadColorAttr(c_, 'c', color);
    const bool hasName = ReadNameAttr(c_, name);
    const bool hasSize = ReadLengthAttr(c_, 's', size);
    const bool hasItalic = ReadIntAttr(c_, 'i', italic);
    const bool hasBold = ReadIntAttr(c_, 'g', bold);
    const bool hasStyle = ReadIntAttr(c_, 'y', style);
    const bool hasPosition = ReadIntAttr(c_, 'p', position);
    c_.SkipPast('>');

    TCharRec& rec = Pending();
    TOKWFontStyle* run = nullptr;
    if (rec.RunIndex >= 0 && rec.RunIndex < std::int32_t(p_.Runs.size()))
        run = p_.Runs[std::size_t(rec.RunIndex)].get();
    // A new run starts from the paragraph's values; a second head at the
    // same character changes the run the first one made.
    const bool fresh = run == nullptr;
    if (fresh) {
        auto made = std::make_unique<TOKWFontStyle>();
        made->StyleObj = p_.Style.StyleObj;
        run = made.get();
        rec.RunIndex = std::int32_t(p_.Runs.size());
        p_.Runs.push_back(std::move(made));
    }
    const TOKWParaStyle& ps = p_.Style;
    if (hasColor)
        run->SetColor(color);
    else if (fresh)
        run->SetColor(ps.GetColor());
    if (hasName)
        run->SetName(name);
    else if (fresh)
        run->SetName(ps.GetName());
    if (hasSize)
        run->SetSize(size);
    else if (fresh)
        run->SetSize(ps.GetSize());
    TFontStyles bits = fresh ? (hasItalic || hasBold ? TFontStyles(0) : ps.GetStyle()) : run->GetStyle();
    if (hasItalic) bits = italic == 1 ? TFontStyles(bits | fsItalic) : TFontStyles(bits & ~fsItalic);
    if (hasBold) bits = bold == 1 ? TFontStyles(bits | fsBold) : TFontStyles(bits & ~fsBold);
    if (hasStyle) bits = MergeStyleBits(std::uint8_t(style), bits);
    if (fresh || hasItalic || hasBold || hasStyle) run->SetStyle(bits);
    if (hasPosition)
        run->SetPosition(Byte7(position));
    else if (fresh)
        run->SetPosition(ps.GetPosition());

    base_ = p_.RunFont(*run);
    previous_ = NoPreviousChar;
}

// "<D", "<F" or "<R" opens a block that ends with "<d>", "<f>" or "<r>".
void TParagraphReader::SkipLegacyBlock(char letter) {
    const char close[4] = {'<', char(letter - 'A' + 'a'), '>', '\0'};
    c_.Skip(2);
    if (c_.SeekTo(std::string_view(close, 3))) c_.Skip(3);
}

bool TParagraphReader::Run() {
    TBoxLock lock(p_.Box);
    struct Reading {
        TReadSession& session;
        Reading(TReadSession& s, const TOKWbox* box) : session(s) { session.reading.push_back(box); }
        ~Reading() { session.reading.pop_back(); }
    } reading(session_, p_.Box);
    Reset();
    if (!c_.SeekTo('<')) {
        Finish();
        return false;
    }
    if (!ReadHead()) {
        SetPosition();
        Finish();
        return false;
    }
    // The text and its records take their room once: grown by doubling, a
    // long paragraph (a whole text file on one line) would hold its records
    // one and a half times over while they are copied to the larger block.
    const std::size_t most = c_.BytesToParagraphEnd();
    p_.Text.reserve(most);
    p_.Chars.reserve(most + 1);

    bool ended = true;
    while (c_.More()) {
        const char ch = c_.Peek();
        if (ch == '<') {
            const char tag = c_.Peek(1);
            if (tag == '$') {
                ReadReference();
            } else if (tag == '%') {
                link_ = -1;
                Pending().LinkId = -1;
                c_.SkipPast('>');
            } else if (tag == 'D' || tag == 'F' || tag == 'R') {
                SkipLegacyBlock(tag);
            } else if (tag == 'T') {
                c_.Skip(3);
                SetPosition();
                Finish();
                return true;
            } else if (tag == 'Y') {
                ReadRunHead();
            } else if (tag == 'Z') {
                ended = false;
                break;
            } else {
                c_.Skip(1);
                c_.SkipPast('>');
            }
            continue;
        }
        unsigned char byte = static_cast<unsigned char>(ch);
        if (ch == '&') {
            const char* q = c_.Ptr();
            byte = static_cast<unsigned char>(DecodeEntityAt(q, c_.End()));
            if (q == c_.Ptr()) q = c_.Ptr() + 1;
            c_.SetPtr(q);
        } else {
            c_.Skip(1);
        }
        // Control bytes are no characters (the stored text blanks repeated
        // run heads with them).
        if (byte < 32) continue;
        AppendChar(byte);
    }
    SetPosition();
    Finish();
    return ended;
}

bool ReadParagraph(TOKWparag& para, TMemoryStream& stream, TTaggedMode mode, const TIdMaps& maps,
                   TReadSession& session) {
    TParagraphReader reader(para, stream, mode, maps, session);
    return reader.Run();
}

// ---------------------------------------------------------------- writing

// Tables whose cells are being written (the writer's nesting level).
thread_local int writeTableDepth = 0;

void AppendInt(std::string& out, char letter, std::int64_t value) {
    out += letter;
    out += std::to_string(value);
    out += ' ';
}

void AppendColor(std::string& out, char letter, TColor color) {
    out += letter;
    out += ColorToHex(color);
    out += ' ';
}

void AppendName(std::string& out, const std::string& name) {
    out += "F\"";
    out += TaggedFontName(name);
    out += "\" ";
}

void AppendFullFont(std::string& out, const TMyFont& f) {
    AppendColor(out, 'c', f.Color);
    AppendName(out, f.Name);
    AppendInt(out, 's', f.Size);
    AppendInt(out, 'y', f.Style & 0x0F);
    AppendInt(out, 'p', f.Position & 0x7F);
}

// A run writes what it sets against its style. The reader gives a run the
// paragraph's value for anything its head leaves out, so a run that follows
// its style where the paragraph does not writes that value too.
void AppendRunOverrides(std::string& out, const TOKWFontStyle& run, const TOKWParaStyle& para) {
    if (run.Override[faColor] || run.GetColor() != para.GetColor()) AppendColor(out, 'c', run.GetColor());
    if (run.Override[faName] || run.GetName() != para.GetName()) AppendName(out, run.GetName());
    if (run.Override[faSize] || run.GetSize() != para.GetSize()) AppendInt(out, 's', run.GetSize());
    if (run.Override[faStyle] || StyleBits(run.GetStyle()) != StyleBits(para.GetStyle()))
        AppendInt(out, 'y', run.GetStyle() & 0x0F);
    if (run.Override[faPosition] || run.GetPosition() != para.GetPosition())
        AppendInt(out, 'p', run.GetPosition() & 0x7F);
}

void AppendEscaped(std::string& out, char ch) {
    switch (ch) {
        case '&': out += "&#38;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += ch; break;
    }
}

void WriteString(TStream& stream, std::string& out) {
    if (!out.empty()) stream.WriteBytes(out);
    out.clear();
}

}  // namespace

// ---------------------------------------------------------------- public

std::string TaggedFontName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name)
        if (ch != '"' && ch != '>' && static_cast<unsigned char>(ch) >= 32) out += ch;
    return out;
}

void WriteWorkingRef(TOKWoggetto& object, TStream& stream, TTaggedMode mode, bool inRange) {
    std::string tag = "<$FF" + IntToHexLower(std::uint32_t(object.GetControlIndex()) & 0xFFFFFF, 6) + ">";
    stream.WriteBytes(tag);
    ITableCells* cells = object.Kind() == tabellaHtml ? TableCellsOf(&object) : nullptr;
    if (!cells) return;
    const bool withCells = mode == wmText || (mode == wmUndoSelection && inRange);
    if (mode == wmUndoSelection && !inRange) {
        stream.WriteBytes("<@>");
        return;
    }
    if (!withCells) return;
    if (writeTableDepth >= MaxTableNesting) {
        stream.WriteBytes("<@>");
        return;
    }
    ++writeTableDepth;
    const std::int32_t rows = cells->RowCount();
    const std::int32_t cols = cells->ColumnCount();
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            TOKWbox* cell = cells->CellAt(r, c);
            // Every cell writes at least one paragraph: a bare "<T>" would
            // not read back as an empty cell.
            if (cell && BodyCount(*cell) > 0)
                cell->WriteBodyText(stream);
            else
                stream.WriteBytes("<Z S0 >");
            stream.WriteBytes("<T>");
        }
    }
    --writeTableDepth;
}

void TOKWparag::WriteTagged(TStream& stream, TTaggedMode mode) {
    WriteTaggedRange(stream, mode, 0, static_cast<int>(Text.size()));
}

void TOKWparag::WriteTaggedRange(TStream& stream, TTaggedMode mode, int fromChar, int toChar) {
    const int len = static_cast<int>(Text.size());
    // Tables between the given ends carry their cells (mode 3 writes the whole
    // text regardless).
    const int rangeFrom = std::max(fromChar, 0);
    const int rangeTo = toChar < 0 || toChar > len ? len : toChar;
    int from = rangeFrom;
    int to = rangeTo;
    if (mode == wmUndoSelection) {
        from = 0;
        to = len;
    }
    const bool startsWithTable = TableObjectOf() != nullptr;
    const bool zHead = mode != wmContinuation || startsWithTable;

    std::string out;
    const TOKWParaStyle& s = Style;
    if (zHead) {
        out += "<Z S";
        out += std::to_string(s.StyleObj ? s.StyleObj->Index() : 0);
        out += ' ';
    } else {
        out += "<Y ";
        AppendFullFont(out, ParagraphFont());
    }
    if (s.Override[paColor]) AppendColor(out, 'c', s.GetColor());
    if (s.Override[paName]) AppendName(out, s.GetName());
    if (s.Override[paSize]) AppendInt(out, 's', s.GetSize());
    if (s.Override[paStyle]) AppendInt(out, 'y', s.GetStyle() & 0x0F);
    if (s.Override[paPosition]) AppendInt(out, 'p', s.GetPosition() & 0x7F);
    if (zHead) {
        if (s.Override[paAttributeP]) AppendInt(out, 'P', s.GetAttributeP() & 0x7F);
        if (s.Override[paAlignment]) AppendInt(out, 'A', s.GetAlignment() & 0x7F);
        if (s.Override[paNumbering]) AppendInt(out, 'N', s.GetNumbering() & 0x7F);
        if (s.Override[paUnit]) AppendInt(out, 'M', int(s.GetUnit()) & 0x7F);
        if (s.Override[paLineHeight]) AppendInt(out, 'L', s.GetLineHeightPx());
        if (s.Override[paFirstIndent]) AppendInt(out, 'I', s.GetFirstIndentPx());
        if (s.Override[paLeftIndent]) AppendInt(out, 'l', s.GetLeftIndentPx());
        if (s.Override[paRightIndent]) AppendInt(out, 'r', s.GetRightIndentPx());
        if (s.Override[paSpaceBefore]) AppendInt(out, 't', s.GetSpaceBeforePx());
        if (s.Override[paSpaceAfter]) AppendInt(out, 'b', s.GetSpaceAfterPx());
        if (s.Override[paLinkColor]) AppendColor(out, 'C', s.GetLinkColor());
        if (s.Override[paLinkSize]) AppendInt(out, 'S', s.GetLinkSize());
        if (s.Override[paLinkStyle]) AppendInt(out, 'Y', s.GetLinkStyle() & 0x0F);
    }
    out += '>';

    // The font in effect follows every run from the start, so that a copy
    // from the middle can open with it.
    TMyFont working = ParagraphFont();
    std::int32_t link = -1;
    // The run head written last, as [start, end) of `out`; -1 when none can
    // be taken back (something was written or flushed after it).
    std::ptrdiff_t runHeadStart = -1;
    std::size_t runHeadEnd = 0;
    const auto openRunHead = [&]() {
        if (runHeadStart >= 0 && runHeadEnd == out.size()) out.resize(std::size_t(runHeadStart));
        runHeadStart = std::ptrdiff_t(out.size());
    };

    for (int i = 0; i < to; ++i) {
        const TCharRec rec = std::size_t(i) < Chars.size() ? Chars[std::size_t(i)] : TCharRec{};
        const TOKWFontStyle* run = rec.RunIndex >= 0 && rec.RunIndex < std::int32_t(Runs.size())
                                       ? Runs[std::size_t(rec.RunIndex)].get()
                                       : nullptr;
        if (run) {
            if (i >= from) {
                openRunHead();
                out += "<Y ";
                AppendRunOverrides(out, *run, Style);
                out += '>';
                runHeadEnd = out.size();
            }
            working = RunFont(*run);
        } else if (i == from && i > 0) {
            openRunHead();
            out += "<Y ";
            AppendFullFont(out, working);
            out += '>';
            runHeadEnd = out.size();
        }
        if (i < from) continue;
        if (rec.LinkId != link) {
            if (rec.LinkId == -1)
                out += "<%>";
            else
                out += "<$" + IntToHexLower(std::uint32_t(rec.LinkId), 8) + ">";
            link = rec.LinkId;
        }
        TOKWoggetto* obj = ObjectAt(i);
        if (obj) {
            WriteString(stream, out);
            runHeadStart = -1;
            WriteWorkingRef(*obj, stream, mode, i >= rangeFrom && i < rangeTo);
            continue;
        }
        const char ch = Text[std::size_t(i)];
        // A control byte would not read back (and a zero byte would end the
        // whole text there): it is not written.
        if (static_cast<unsigned char>(ch) < 32) continue;
        AppendEscaped(out, ch);
    }
    if (link != -1) out += "<%>";
    WriteString(stream, out);
}

bool TOKWparag::ReadTagged(TStream& stream, TTaggedMode mode) {
    return ReadTaggedMapped(stream, mode, nullptr, nullptr, nullptr, nullptr);
}

bool TOKWparag::ReadTaggedMapped(TStream& stream, TTaggedMode mode, const TIdMap* map1, const TIdMap* map2,
                                 const TIdMap* map3, const TIdMap* map4) {
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    if (!memory) return false;
    TReadSession session;
    return ReadParagraph(*this, *memory, mode, TIdMaps{map1, map2, map3, map4}, session);
}

// ---------------------------------------------------------------- page objects

void WritePageObjects(TStream& stream, const std::vector<TOKWoggetto*>& objects) {
    for (TOKWoggetto* obj : objects) {
        if (!obj) continue;
        stream.WriteBytes(PageObjectHead);
        WriteWorkingRef(*obj, stream, wmText, true);
    }
}

namespace {

std::vector<TOKWoggetto*> ReadPageObjectsIn(TMemoryStream& stream, TOKWbox& box, TReadSession& session) {
    std::vector<TOKWoggetto*> objects;
    const std::string& bytes = stream.Bytes();
    for (;;) {
        const std::int64_t pos = stream.Position();
        if (pos < 0 || stream.Size() - pos <= std::int64_t(PageObjectHead.size())) break;
        if (std::string_view(bytes).substr(std::size_t(pos), PageObjectHead.size()) != PageObjectHead) break;
        TOKWparag holder(&box);
        ReadParagraph(holder, stream, wmText, TIdMaps{}, session);
        for (TOKWoggetto* obj : holder.Objects) {
            if (obj) {
                objects.push_back(obj);
                break;
            }
        }
        // The objects belong to the page, not to the paragraph that read them.
        holder.Objects.clear();
        if (stream.Position() == pos) break;
    }
    return objects;
}

}  // namespace

std::vector<TOKWoggetto*> ReadPageObjects(TStream& stream, TOKWbox& box) {
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    if (!memory) return {};
    TReadSession session;
    return ReadPageObjectsIn(*memory, box, session);
}

// ---------------------------------------------------------------- text box

void TOKWbox::WriteBodyText(TStream& stream) {
    const std::int32_t count = std::int32_t(Paragraphs.size());
    const std::int32_t first = std::clamp(HeaderCount, 0, count);
    const std::int32_t last = std::clamp(count - FooterCount, first, count);
    for (std::int32_t i = first; i < last; ++i) Paragraphs[std::size_t(i)]->WriteTagged(stream, wmText);
}

void TOKWbox::SaveText() {
    TOKWtesto* text = WorkingText();
    if (!text) return;
    if (!text->MainBlock()) text->SetMainBlock(std::make_unique<TMemoryStream>());
    text->Rec().Set<rec::page::TextVersion>(2);
    TMemoryStream& stream = *text->MainBlock();
    stream.Clear();
    if (Page) WritePageObjects(stream, Page->PageObjects());
    WriteBodyText(stream);
    const char zero = '\0';
    stream.Write(&zero, 1);
}

namespace {

// With `releaseBody` the body's bytes are let go once read, before the
// layout takes its room: the box holds the text from then on.
void LoadParagraphsIn(TOKWbox& box, std::uint8_t kind, TStream* stream, TStream* headerStream, TStream* footerStream,
                      const TIdMaps& maps, TReadSession& session, bool releaseBody = false) {
    if (!stream) return;
    {
        TBoxLock lock(&box);
        box.Paragraphs.clear();
        box.HeaderCount = 0;
        box.FooterCount = 0;
        if (auto* header = dynamic_cast<TMemoryStream*>(headerStream)) {
            header->SetPosition(0);
            box.HeaderCount = ReadParagraphList(box, pkHeader, *header, wmText, maps, session, false);
        }
        if (auto* body = dynamic_cast<TMemoryStream*>(stream))
            ReadParagraphList(box, kind, *body, wmText, maps, session, true);
        if (auto* footer = dynamic_cast<TMemoryStream*>(footerStream)) {
            footer->SetPosition(0);
            box.FooterCount = ReadParagraphList(box, pkFooter, *footer, wmText, maps, session, false);
        }
        // A box always holds a body paragraph to put the caret in (a stream
        // of another class reads nothing).
        if (BodyCount(box) <= 0) {
            auto para = std::make_unique<TOKWparag>(&box);
            para->Kind = kind;
            TMemoryStream empty(std::string("<Z S0 >") + '\0');
            ReadParagraph(*para, empty, wmText, TIdMaps{}, session);
            box.Paragraphs.insert(box.Paragraphs.begin() + box.HeaderCount, std::move(para));
        }
    }
    if (releaseBody)
        if (auto* body = dynamic_cast<TMemoryStream*>(stream)) {
            std::string().swap(body->Bytes());  // gives the room back, not only the size
            body->SetPosition(0);
        }
    if (!box.IsTableCell()) {
        box.LayoutWidth = box.Width();
        box.ContentWidth = box.Width();
        box.LayoutAll();
        box.UpdateWidth();
        if (box.Page) box.Page->SetVScroll(box.TextHeight(), box.Page->VScrollPos());
    }
}

}  // namespace

void TOKWbox::LoadParagraphs(std::uint8_t kind, TStream* stream, TStream* headerStream, TStream* footerStream,
                             const TIdMap* map1, const TIdMap* map2, const TIdMap* map3, const TIdMap* map4) {
    TReadSession session;
    LoadParagraphsIn(*this, kind, stream, headerStream, footerStream, TIdMaps{map1, map2, map3, map4}, session);
}

void TOKWbox::LoadText() {
    TOKWtesto* text = WorkingText();
    if (!text) return;
    if (!text->MainBlock() && text->MainInDocumentFile()) text->LoadMainBlock();
    if (!text->MainBlock()) text->InitNew();
    if (!text->MainBlock()) text->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >") + '\0'));
    TMemoryStream& stream = *text->MainBlock();
    stream.SetPosition(0);
    if (text->Rec().Get<rec::page::TextVersion>() == 1) {
        ShowError(OldTextInBox);
        return;
    }
    TStream* header = nullptr;
    TStream* footer = nullptr;
    if (TOKWtesto* h = text->HeaderCopy()) header = h->MainBlock();
    if (TOKWtesto* f = text->FooterCopy()) footer = f->MainBlock();

    // One reading for the page objects and the paragraphs: an object placed
    // by either is not placed again.
    TReadSession session;
    std::vector<TOKWoggetto*> objects = ReadPageObjectsIn(stream, *this, session);
    if (Page) Page->SetPageObjects(objects);
    LoadParagraphsIn(*this, pkBody, &stream, header, footer, TIdMaps{}, session, text->GivesTextToBox());
    BodyStart(Caret);
    CaretShown = false;
    Loaded = true;
}

void TOKWbox::SaveBackground(TStream& stream) {
    const std::int32_t color = std::int32_t(BackgroundColor);
    const std::uint8_t bytes[4] = {std::uint8_t(color), std::uint8_t(color >> 8), std::uint8_t(color >> 16),
                                   std::uint8_t(color >> 24)};
    stream.Write(bytes, 4);
    if (BackgroundPicture) BackgroundPicture->SaveToStream(stream);
}

void TOKWbox::LoadBackground(TStream& stream) {
    if (stream.Size() == 0) return;
    stream.SetPosition(0);
    std::uint8_t bytes[4] = {};
    if (!stream.ReadExact(bytes, 4)) return;
    BackgroundColor = TColor(bytes[0]) | TColor(bytes[1]) << 8 | TColor(bytes[2]) << 16 | TColor(bytes[3]) << 24;
    BackgroundPicture = nullptr;
    if (stream.Position() < stream.Size()) {
        TOKWset* set = GetHypertext();
        auto loaded = std::make_unique<TOKWoggetto>();
        loaded->SetHypertext(set);
        // Only an image can be a background picture.
        if (loaded->LoadFromStream(stream) && set && loaded->Kind() == immagine) {
            TOKWoggetto* same = set->GetObjectAt(loaded->Kind(), loaded->Index());
            if (same && same != loaded.get() && !same->IsFree() && same->SameContent(*loaded)) {
                BackgroundPicture = same;
            } else if (TOKWoggetto* found = set->FindSameObject(*loaded)) {
                BackgroundPicture = found;
            } else {
                loaded->Register(-1);
                if (loaded->Registered()) BackgroundPicture = loaded.release();
            }
        }
    }
    if (TOKWtesto* text = WorkingText()) {
        text->Rec().Set<rec::page::BackColor>(BackgroundColor);
        text->Rec().Set<rec::page::BackImage>(BackgroundPicture ? BackgroundPicture->Index() : -1);
    }
}

std::string EscapeTaggedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) AppendEscaped(out, ch);
    return out;
}

}  // namespace tavora
