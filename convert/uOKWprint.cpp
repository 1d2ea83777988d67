/*
 * Prints a page of a hypertext: its tagged text is read into paragraphs, laid out in printer dots
 * as one long flow, and cut into sheets while it is drawn. TOKWpageP::Riempi drives a page: it
 * sets the scale factors, has the page's mirror box made and prints it. Paragraphs keep text,
 * character records, font runs and objects side by side; the reader fills them, Layout measures
 * them and Print draws from them. Tables hold boxes of their own, so reading, layout and printing
 * all recurse. PrintState and the page's print area are shared, so the factors must be set before
 * anything is converted to dots.
 */
#include "convert/uOKWprint.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "convert/uOKWprinter.h"
#include "convert/uPageSetup.h"
#include "document/uOKWformOptions.h"
#include "document/uOKWpicture.h"
#include "document/uOKWheader.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWform.h"
#include "editor/uOKWpaste.h"
#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Const.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundInt(double v) { return int(std::lround(v)); }

// Where a page body starts without space before, in pixels.
constexpr int DefaultGlobalMarginPx = 8;
// At most this many sheets for one page: a damaged layout cannot print forever.
constexpr int MaxSheetsPerPage = 5000;
// How deep tables may stand in table cells while reading.
constexpr int MaxPrintTableDepth = 16;

// One counter for all nested readers. ReadRef raises it before LoadCells and lowers it after, so
// it tells how many tables enclose the text being read.
int& ReadDepth() {
    static int depth = 0;
    return depth;
}

// Tables whose cells are being read: one standing in its own cell is not read again.
std::vector<const void*>& TablesBeingRead() {
    // Used as a stack: ReadRef pushes a table before LoadCells and pops it afterwards, so a search
    // here finds just the tables that enclose the current text.
    static std::vector<const void*> tables;
    return tables;
}

// The code page of the text a print object shows: its page's hypertext's.
int CodePageOf(const TPrintual* box) { return box && box->Page ? box->Page->CodePage() : DefaultCodePage; }

// A font the document names, its name read in the document's code page.
QFont MakeFont(const TPrintFont& f, int codePage) {
    // An empty name becomes Arial and a size of zero or less becomes 10 points, because Qt wants a
    // point size above zero.
    QFont font(f.Name.empty() ? QStringLiteral("Arial") : ToUnicode(f.Name, codePage));
    font.setPointSizeF(f.Size > 0 ? f.Size : 10);
    font.setBold(f.Style & fsBold);
    font.setItalic(f.Style & fsItalic);
    font.setUnderline(f.Style & fsUnderline);
    font.setStrikeOut(f.Style & fsStrikeOut);
    return font;
}

// Red lies in the lowest byte and blue in the third, so 0x0000FF is pure red. Higher bits are
// ignored.
QColor ColorOf(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Takes a snapshot by value: ReadRun stores it in FontRuns, while the style object it came from
// goes on changing with the next run.
TPrintFont FontOfStyle(const TOKWFontStyle& s) {
    TPrintFont f;
    f.Name = s.GetName();
    f.Size = s.GetSize();
    f.Style = s.GetStyle();
    f.Color = s.GetColor();
    f.Position = s.GetPosition();
    return f;
}

// The on-page extent of an object's mirror, in dots.
void PrintExtent(TOKWpageP& page, TOKWoggetto& obj, int& width, int& height) {
    // An object without a print mirror leaves here with no width and no height, so it takes no
    // room in the line.
    width = height = 0;
    auto* mirror = dynamic_cast<TPrintual*>(obj.Printual());
    if (!mirror) return;
    if (dynamic_cast<TZadTableP*>(mirror)) {
        // LayoutTable has already worked in dots, so a table's size must not be scaled again.
        width = mirror->FWidth;
        height = mirror->FHeight;
        return;
    }
    if (auto* rectangle = dynamic_cast<TZadRectangleP*>(mirror)) {
        if (rectangle->IsControl()) {
            // Where the page shows it: screen pixels as the text's.
            width = PixelsToDotsX(mirror->FWidth);
            height = PixelsToDotsY(mirror->FHeight);
            return;
        }
        // No room, and the height the page gives a hidden mark.
        if (rectangle->IsHidden() || (obj.Kind() == shortObj && obj.Status() != status::small::LinkPlaceholder)) {
            width = 0;
            height = PixelsToDotsY(10);
            return;
        }
    }
    // The image scale is in hundredths of a dot per pixel: at 625 a picture 50 pixels wide takes
    // 625 * 50 / 100 = 312 dots, the fraction being dropped.
    width = page.ImageScaleDotsX * mirror->FWidth / 100;
    height = page.ImageScaleDotsY * mirror->FHeight / 100;
}

// A bounded walk over tagged text: never reads past the end or a zero byte.
class TPrintCursor {
public:
    // Holds the string by reference, so the string must outlive the cursor. The end is the first
    // zero byte or the string's size, and a start position behind it is pulled back to it.
    TPrintCursor(const std::string& bytes, std::size_t pos) : b_(bytes), pos_(pos) {
        end_ = bytes.find('\0');
        if (end_ == std::string::npos) end_ = bytes.size();
        if (pos_ > end_) pos_ = end_;
    }
    bool AtEnd() const { return pos_ >= end_; }
    // Gives a zero byte past the end. No byte before the end is zero, so callers may look ahead
    // and compare without testing the position first.
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < end_ ? b_[pos_ + ahead] : '\0'; }
    void Skip(std::size_t n) { pos_ = std::min(end_, pos_ + n); }
    std::size_t Pos() const { return pos_; }
    std::size_t End() const { return end_; }
    const char* Ptr() const { return b_.data() + pos_; }
    const std::string& Bytes() const { return b_; }
    void Seek(std::size_t pos) { pos_ = std::min(end_, pos); }
    // The pointer must point into this cursor's own string, since the position is the distance
    // from its first byte.
    void SetPtr(const char* p) { pos_ = std::min(end_, std::size_t(p - b_.data())); }
    // Past the next `c` (to the end when there is none).
    void SkipPast(char c) {
        while (pos_ < end_ && b_[pos_] != c) ++pos_;
        if (pos_ < end_) ++pos_;
    }
    // Past the next occurrence of `text`.
    void SkipPastText(std::string_view text) {
        // The search runs over the bytes before the end only, so a match behind a zero byte is not
        // found; without a match the cursor goes to the end and the rest is skipped.
        const std::size_t at = std::string_view(b_.data(), end_).find(text, pos_);
        pos_ = at == std::string_view::npos ? end_ : at + text.size();
    }

private:
    const std::string& b_;
    std::size_t pos_;
    std::size_t end_;
};

// One "letter value" item of a head. Answers false for a value cut short.
struct THeadItem {
    char letter = 0;
    std::string value;
    bool quoted = false;
    // Cleared for a value cut short. The item still stands in the list, but IntOf and ColorOfItem
    // refuse it.
    bool ok = true;
};

// The items of a head from the cursor (behind "<Z" or "<Y") to its ">".
std::vector<THeadItem> ReadHeadItems(TPrintCursor& c) {
    // Items follow each other as a letter and its value. From S2 F"Arial" > come S with 2 and F
    // with Arial: the blank ends the number, the second quote ends the name, and the closing
    // bracket ends the head and is consumed.
    std::vector<THeadItem> items;
    while (!c.AtEnd()) {
        const char ch = c.Peek();
        if (ch == '>') {
            c.Skip(1);
            break;
        }
        if (ch == ' ') {
            c.Skip(1);
            continue;
        }
        THeadItem item;
        item.letter = ch;
        c.Skip(1);
        if (c.Peek() == '"') {
            item.quoted = true;
            c.Skip(1);
            while (!c.AtEnd() && c.Peek() != '"' && c.Peek() != '>') {
                item.value += c.Peek();
                c.Skip(1);
            }
            if (c.Peek() == '"') {
                c.Skip(1);
            } else {
                // A bracket ends an open quote too. It is left unread here, so the next turn of
                // the loop takes it as the end of the head.
                item.ok = false;
                ShowInfo("Truncated line!");
            }
        } else {
            // A number ends at the blank written after it, within 12 characters.
            std::size_t n = 0;
            while (!c.AtEnd() && c.Peek() != ' ' && c.Peek() != '>' && n <= 12) {
                item.value += c.Peek();
                c.Skip(1);
                ++n;
            }
            // A number must be followed by a blank. For S2> the item is kept with ok cleared, the
            // cursor moves behind the bracket and reading of this head stops, so the paragraph's
            // text is not taken for items.
            if (c.Peek() != ' ') {
                item.ok = false;
                ShowError("Truncated line!");
                c.SkipPast('>');
                items.push_back(item);
                break;
            }
        }
        items.push_back(item);
    }
    return items;
}

// The whole value must be a number: 12 passes, 12x fails because two of its three characters were
// used, and a number too large for int throws and fails too. v may have been written even when the
// answer is false, so use it only after true.
bool IntOf(const THeadItem& item, int& v) {
    if (!item.ok || item.value.empty()) return false;
    try {
        std::size_t used = 0;
        v = std::stoi(item.value, &used);
        return used == item.value.size();
    } catch (...) {
        return false;
    }
}

// Takes exactly six hex digits and leaves color as it was for anything else, so a bad value falls
// back to what the caller had.
bool ColorOfItem(const THeadItem& item, TColor& color) {
    if (!item.ok || item.value.size() != 6) return false;
    for (char ch : item.value)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    color = HexColorToColor(item.value);
    return true;
}

// Walks items in a fixed order: an item out of order is not seen.
class TOrderedItems {
public:
    // Each letter is sought in the order string from behind the last match. With the order cFsigyp
    // and the items s, F, p, s takes slot 2, F is not found from slot 3 on and is dropped, and p
    // takes slot 6. The slots point into the given list, which must outlive this object and must
    // not grow.
    TOrderedItems(const std::vector<THeadItem>& items, std::string_view order) : items_(items), order_(order) {
        for (const THeadItem& item : items_) {
            const std::size_t at = order_.find(item.letter, next_);
            if (at == std::string_view::npos) continue;
            slots_.resize(order_.size(), nullptr);
            slots_[at] = &item;
            next_ = at + 1;
        }
        // Gives the table its full length even when no item matched, so At can be asked for every
        // slot of the order.
        slots_.resize(order_.size(), nullptr);
    }
    // The slot must be below the length of the order string. nullptr means that the head does not
    // have the item.
    const THeadItem* At(std::size_t slot) const { return slots_[slot]; }

private:
    const std::vector<THeadItem>& items_;
    std::string_view order_;
    std::size_t next_ = 0;
    std::vector<const THeadItem*> slots_;
};

// A letter's position here is the slot number ReadHead asks for, so a letter put in the middle
// shifts all the numbers after it. S stands twice, at 0 for the style number and at 17 for the
// link size; the search going forward tells them apart.
constexpr std::string_view HeadOrder = "ScFsypPANMLIlrtbCSY";
// The positions are the slot numbers used in ReadRun.
constexpr std::string_view RunOrder = "cFsigyp";

// Reads one paragraph from a cursor that it shares with the readers before and after it, and with
// the cells of any table met on the way. Chars has one record more than Text has bytes: the last
// one belongs to the character still to come, so a font run can be noted on it before that
// character is read. Link and run font start afresh with each paragraph.
class TParagraphReaderP {
public:
    TParagraphReaderP(TOKWparagP& para, TPrintCursor& c) : p_(para), c_(c) {}
    // True at the end of the text.
    bool Run();
    // Set once a head with a usable style number was read. ReadParagraphs keeps the paragraph only
    // then.
    bool HeadRead = false;

private:
    bool ReadHead();
    void ReadRef();
    void ReadRun();
    void Append(unsigned char ch);
    void AppendObject(TOKWoggetto& obj);
    TPrintFont Current() const;
    void UseFont(const TPrintFont& f);

    TOKWparagP& p_;
    TPrintCursor& c_;
    // The font of the run in effect, without what a link adds; Current puts the link on top.
    TPrintFont base_;
    // The reference of the link being read, -1 outside links.
    std::int32_t link_ = -1;
    QChar previous_;
    bool hasPrevious_ = false;
    // Metrics are kept as long as the font stays that of measured_, since making them for every
    // character would be slow.
    std::unique_ptr<QFontMetricsF> metrics_;
    TPrintFont measured_;
};

// The link's style bits are toggled, not added: run bits 5 with link bits 4 give 1, so a bit set
// in both is cleared. A negative link size keeps the run's size. Black printing comes last and
// overrides the link colour as well.
TPrintFont TParagraphReaderP::Current() const {
    TPrintFont f = base_;
    if (link_ != -1) {
        f.Color = p_.Style.GetLinkColor();
        f.Style = std::uint8_t(f.Style ^ (p_.Style.GetLinkStyle() & 0x0F));
        if (p_.Style.GetLinkSize() >= 0) f.Size = p_.Style.GetLinkSize();
    }
    if (p_.Box->Page && p_.Box->Page->PrintAsBlack) f.Color = 0;
    return f;
}

// Measures on the printer's device when there is one, so that advances come out in the dots the
// page is laid out in. A new font forgets the previous character, because a kerning pair across
// two fonts has no meaning.
void TParagraphReaderP::UseFont(const TPrintFont& f) {
    if (metrics_ && f == measured_) return;
    QPaintDevice* device = p_.Box->Page && p_.Box->Page->Printer() ? p_.Box->Page->Printer()->MeasureDevice() : nullptr;
    metrics_ = device ? std::make_unique<QFontMetricsF>(MakeFont(f, CodePageOf(p_.Box)), device)
                      : std::make_unique<QFontMetricsF>(MakeFont(f, CodePageOf(p_.Box)));
    measured_ = f;
    hasPrevious_ = false;
}

// The style number is the one item a head must have: without it, or with a negative one, the
// answer is false and Run ends the whole text there. The style object is set first and the head's
// own values after it, so that they override the style's. Items that are missing or malformed
// leave the style's value.
bool TParagraphReaderP::ReadHead() {
    c_.Skip(2);
    const std::vector<THeadItem> items = ReadHeadItems(c_);
    const TOrderedItems ordered(items, HeadOrder);
    int style = -1;
    if (!ordered.At(0) || !IntOf(*ordered.At(0), style) || style < 0) return false;
    TOKWParaStyle& s = p_.Style;
    TOKWset* set = p_.Box->Page && p_.Box->Page->PageText ? p_.Box->Page->PageText->Hypertext() : nullptr;
    TOKWoggetto* styleObj = set ? set->GetObjectAt(stileParagrafo, style) : nullptr;
    // A freed slot of the style list counts as no style.
    if (styleObj && styleObj->IsFree()) styleObj = nullptr;
    s.SetStyleObject(styleObj);
    int v = 0;
    TColor color = 0;
    const auto item = [&](std::size_t slot) { return ordered.At(slot); };
    if (item(1) && ColorOfItem(*item(1), color)) s.SetColor(color);
    if (item(2) && item(2)->ok && !item(2)->value.empty()) s.SetName(item(2)->value.substr(0, 20));
    if (item(3) && IntOf(*item(3), v)) s.SetSize(v);
    if (item(4) && IntOf(*item(4), v)) s.SetStyle(MergeStyleBits(std::uint8_t(v), s.GetStyle()));
    if (item(5) && IntOf(*item(5), v)) s.SetPosition(std::uint8_t(v));
    if (item(6) && IntOf(*item(6), v)) s.SetAttributeP(std::uint8_t(v));
    if (item(7) && IntOf(*item(7), v)) s.SetAlignment(std::uint8_t(v));
    if (item(8) && IntOf(*item(8), v)) s.SetNumbering(std::uint8_t(v));
    // The value is checked against the first and last unit before the cast, so that no number
    // outside the enumeration gets in.
    if (item(9) && IntOf(*item(9), v) && v >= umCentimetres && v <= umPixel) s.SetUnit(TUnitOfMeasure(v));
    if (item(10) && IntOf(*item(10), v)) s.SetLineHeightPx(v);
    if (item(11) && IntOf(*item(11), v)) s.SetFirstIndentPx(v);
    if (item(12) && IntOf(*item(12), v)) s.SetLeftIndentPx(v);
    if (item(13) && IntOf(*item(13), v)) s.SetRightIndentPx(v);
    if (item(14) && IntOf(*item(14), v)) s.SetSpaceBeforePx(v);
    if (item(15) && IntOf(*item(15), v)) s.SetSpaceAfterPx(v);
    if (item(16) && ColorOfItem(*item(16), color)) s.SetLinkColor(color);
    if (item(17) && IntOf(*item(17), v)) s.SetLinkSize(v);
    if (item(18) && IntOf(*item(18), v)) s.SetLinkStyle(MergeStyleBits(std::uint8_t(v), s.GetLinkStyle()));
    // Runs change Style.Font only. The paragraph's own values stay as the head gave them, and
    // ReadRun returns to them for what a run leaves out.
    s.Font.Assign(s);
    base_ = p_.ParagraphFont();
    return true;
}

// Fills the waiting last record, adds the byte to Text and then a new waiting record; the three
// steps must stay together, or the indexes of Text and Chars drift apart.
void TParagraphReaderP::Append(unsigned char ch) {
    const TPrintFont font = Current();
    UseFont(font);
    TCharP& rec = p_.Chars.back();
    const QChar q(ByteToUnicode(ch, CodePageOf(p_.Box)));
    const double height = metrics_->height();
    double ascent = metrics_->ascent();
    double h = height;
    // Position 1 is drawn half a font height lower, so it needs that room below: a height of 40
    // becomes 60 while the ascent stays as it is.
    if (font.Position == 1)
        h = height + height / 2;
    else if (font.Position == 2)
        ascent = ascent + height / 2;
    // Kerning pairs count: the width of the pair less the previous character's.
    double advance = metrics_->horizontalAdvance(q);
    // Example: if the pair AV is 38 wide and A alone 20, V advances by 18.
    if (hasPrevious_) {
        const QString pair = QString(previous_) + q;
        advance = metrics_->horizontalAdvance(pair) - metrics_->horizontalAdvance(previous_);
    }
    rec.Advance = RoundInt(advance);
    rec.Width = rec.Advance;
    rec.Height = RoundInt(h);
    rec.Ascent = RoundInt(ascent);
    rec.Link = link_;
    previous_ = q;
    hasPrevious_ = true;
    p_.Text.push_back(char(ch));
    p_.Chars.emplace_back();
}

// A blank stands in Text for the object, and the Object index tells it from a real blank; code
// that looks for blanks to break at or to widen must test both. The size taken here is
// provisional, for Layout measures objects again once the line's width is known. ReadRef found the
// object through the page, so Page is set.
void TParagraphReaderP::AppendObject(TOKWoggetto& obj) {
    TCharP& rec = p_.Chars.back();
    int w = 0, h = 0;
    PrintExtent(*p_.Box->Page, obj, w, h);
    rec.Advance = rec.Width = w;
    rec.Height = h;
    rec.Ascent = h;
    rec.Object = int(p_.Objects.size());
    rec.Link = link_;
    p_.Objects.push_back(&obj);
    p_.Text.push_back(' ');
    p_.Chars.emplace_back();
    hasPrevious_ = false;
}

void TParagraphReaderP::ReadRef() {
    // "<$" + 8 hex digits + ">"
    std::uint32_t id = 0;
    // Peek answers zero past the end, which is no hex digit, so a reference cut short by the end
    // of the text is dropped just like a malformed one.
    for (std::size_t i = 0; i < 8; ++i) {
        const char ch = c_.Peek(2 + i);
        if (!std::isxdigit(static_cast<unsigned char>(ch))) {
            c_.SkipPast('>');
            return;
        }
        id = id * 16 +
             std::uint32_t(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10));
    }
    c_.Skip(10);
    if (c_.Peek() == '>') c_.Skip(1);
    // The top byte tells what the reference is. FF00002A names the page's object 42, while
    // 0000002A opens a link whose reference is 42. Values of the top byte not tested below leave
    // the text unchanged.
    const std::uint8_t top = std::uint8_t(id >> 24);
    if (top == 0xFF) {
        TOKWtesto* text = p_.Box->Page ? p_.Box->Page->PageText : nullptr;
        TOKWoggetto* obj = text ? text->GetPrintObject(std::int32_t(id & 0xFFFFFF)) : nullptr;
        if (!obj || !obj->Printual()) return;
        // An object stands in the text once.
        if (std::find(p_.Objects.begin(), p_.Objects.end(), obj) != p_.Objects.end()) return;
        if (auto* table = dynamic_cast<TZadTableP*>(obj->Printual())) {
            auto& reading = TablesBeingRead();
            // A table inside itself, directly or through another table, would be read without end.
            // Such a table, and one nested too deep, is left out of the paragraph.
            if (table == p_.Box || ReadDepth() >= MaxPrintTableDepth ||
                std::find(reading.begin(), reading.end(), table) != reading.end())
                return;
            // The texts of the cells follow the table's reference in the same bytes. LoadCells
            // moves pos behind the last cell, and the cursor must go on from there, or the cells
            // would be read as text of this box.
            std::size_t pos = c_.Pos();
            ++ReadDepth();
            reading.push_back(table);
            table->LoadCells(*p_.Box, c_.Bytes(), pos);
            reading.pop_back();
            --ReadDepth();
            c_.Seek(pos);
        }
        AppendObject(*obj);
        return;
    }
    // The link stays in effect until the closing tag in Run or the end of the paragraph.
    if (top == 0 || top == 3 || top == 0x6F) {
        link_ = std::int32_t(id);
        hasPrevious_ = false;
    }
}

// A run is described against the paragraph's font, not against the run before it: a size set by
// one run does not last into the next unless it is repeated.
void TParagraphReaderP::ReadRun() {
    c_.Skip(2);
    const std::vector<THeadItem> items = ReadHeadItems(c_);
    const TOrderedItems ordered(items, RunOrder);
    TOKWFontStyle& f = p_.Style.Font;
    int v = 0;
    TColor color = 0;
    // A value the head leaves out is the paragraph font's.
    const TPrintFont para = p_.ParagraphFont();
    if (ordered.At(0) && ColorOfItem(*ordered.At(0), color))
        f.SetColor(color);
    else
        f.SetColor(para.Color);
    if (ordered.At(1) && ordered.At(1)->ok && !ordered.At(1)->value.empty())
        f.SetName(ordered.At(1)->value.substr(0, 20));
    else
        f.SetName(para.Name);
    if (ordered.At(2) && IntOf(*ordered.At(2), v))
        f.SetSize(v);
    else
        f.SetSize(para.Size);
    // With a style item the bits start from the run in effect, without one from the paragraph.
    // Then the italic and bold items set or clear their bit: in a bold paragraph a run with just
    // i1 is bold and italic. The style item is merged last.
    const bool hasStyle = ordered.At(5) && IntOf(*ordered.At(5), v);
    std::uint8_t bits = hasStyle ? f.GetStyle() : para.Style;
    if (ordered.At(3) && IntOf(*ordered.At(3), v)) bits = std::uint8_t(v == 1 ? bits | fsItalic : bits & ~fsItalic);
    if (ordered.At(4) && IntOf(*ordered.At(4), v)) bits = std::uint8_t(v == 1 ? bits | fsBold : bits & ~fsBold);
    if (ordered.At(5) && IntOf(*ordered.At(5), v)) bits = MergeStyleBits(std::uint8_t(v), bits);
    f.SetStyle(bits);
    if (ordered.At(6) && IntOf(*ordered.At(6), v))
        f.SetPosition(std::uint8_t(v));
    else
        f.SetPosition(para.Position);
    const TPrintFont run = FontOfStyle(f);
    TCharP& next = p_.Chars.back();
    // Two run heads may follow each other with no character between. The second then replaces the
    // first in its slot, so a character refers to one run at most.
    if (next.FontRun >= 0) {
        p_.FontRuns[std::size_t(next.FontRun)] = run;
    } else {
        next.FontRun = int(p_.FontRuns.size());
        p_.FontRuns.push_back(run);
    }
    base_ = run;
}

// Answers true when the text has ended, by its closing tag, by the end of the bytes or by an
// unusable head, and false when another paragraph head waits at the cursor. The stores are emptied
// first, and Chars gets its one waiting record.
bool TParagraphReaderP::Run() {
    p_.Text.clear();
    p_.Chars.assign(1, TCharP{});
    p_.FontRuns.clear();
    p_.Objects.clear();
    // Up to the paragraph head.
    for (;;) {
        if (c_.AtEnd()) return true;
        if (c_.Peek() != '<') {
            c_.Skip(1);
            continue;
        }
        const char letter = c_.Peek(1);
        if (letter == 'Z') break;
        // The tag T closes a text. It is consumed, so that after one cell the cursor stands at the
        // start of the next.
        if (letter == 'T') {
            c_.SkipPast('>');
            return true;
        }
        c_.SkipPast('>');
    }
    if (!ReadHead()) return true;
    HeadRead = true;
    while (!c_.AtEnd()) {
        const char ch = c_.Peek();
        if (ch == '<') {
            const char letter = c_.Peek(1);
            // The head of the next paragraph is left unread: the next reader has to find it.
            if (letter == 'Z') break;
            if (letter == 'T') {
                c_.SkipPast('>');
                return true;
            }
            // Everything between D, F or R and its small-letter counterpart is passed over and
            // does not print. Of other unknown tags just the tag itself is skipped, and the text
            // after it prints.
            if (letter == '$')
                ReadRef();
            else if (letter == '%') {
                c_.SkipPast('>');
                link_ = -1;
                hasPrevious_ = false;
            } else if (letter == 'Y')
                ReadRun();
            else if (letter == 'D')
                c_.SkipPastText("<d>");
            else if (letter == 'F')
                c_.SkipPastText("<f>");
            else if (letter == 'R')
                c_.SkipPastText("<r>");
            else
                c_.SkipPast('>');
            continue;
        }
        if (ch == '&') {
            const char* p = c_.Ptr();
            const char* stop = p + (c_.End() - c_.Pos());
            const char decoded = DecodeEntityAt(p, stop);
            // When decoding has not moved the pointer, one byte is skipped all the same, so the
            // loop advances on every turn.
            c_.SetPtr(p > c_.Ptr() ? p : c_.Ptr() + 1);
            if (static_cast<unsigned char>(decoded) >= 32) Append(static_cast<unsigned char>(decoded));
            continue;
        }
        c_.Skip(1);
        // Control bytes such as line ends take no place in the paragraph; codes below 32 that come
        // out of entities are dropped in the same way.
        if (static_cast<unsigned char>(ch) < 32) continue;
        Append(static_cast<unsigned char>(ch));
    }
    return c_.AtEnd();
}

}  // namespace

// ---- unit state ----

TPrintState& PrintState() {
    // One state for the whole program. Riempi fills in the factors and the printable width for
    // each page it prints.
    static TPrintState state;
    return state;
}

// Goes from pixels to millimetres, to hundredths of a millimetre, to dots, so FactorX is dots per
// hundredth of a millimetre. At 0.236 a length of 10 mm gives 1000 * 0.236 = 236 dots. Before
// Riempi has set the factor the result has no meaning.
int PixelsToDotsX(int pixels) {
    return RoundInt(ConvertUnit(umPixel, umMillimeters, float(pixels)) * 100.0 * PrintState().FactorX);
}
int PixelsToDotsY(int pixels) {
    return RoundInt(ConvertUnit(umPixel, umMillimeters, float(pixels)) * 100.0 * PrintState().FactorY);
}

// ---- TPrintual ----

void TPrintual::SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    FWidth = width;
    FHeight = height;
}
void TPrintual::SetLeft(int v) {
    if (v != Left) SetBounds(v, Top, FWidth, FHeight);
}
void TPrintual::SetTop(int v) {
    if (v != Top) SetBounds(Left, v, FWidth, FHeight);
}
void TPrintual::SetWidth(int v) {
    if (v != FWidth) SetBounds(Left, Top, v, FHeight);
}
void TPrintual::SetHeight(int v) {
    if (v != FHeight) SetBounds(Left, Top, FWidth, v);
}

// Adds Left from this object up to the outermost box, whose own Left is not counted because it has
// no parent. A picture at 5 in a cell at 20 in a table at 100 gives 125.
int TPrintual::AbsLeft() const {
    if (!ParentP) return 0;
    int sum = 0;
    for (const TPrintual* p = this; p && p->ParentP; p = p->ParentP) sum += p->Left;
    return sum;
}

// The sum is a position in the page's long flow, not on a sheet; adding PrintOffsetY turns it into
// a position on the current sheet.
int TPrintual::AbsTop() const {
    if (!ParentP) return 0;
    int sum = 0;
    for (const TPrintual* p = this; p && p->ParentP; p = p->ParentP) sum += p->Top;
    return sum;
}

void TZadPrintual::SetObject(TOKWoggetto* obj) {
    if (obj == Obj) return;
    Obj = obj;
    ObjectChanged();
}

// ---- TOKWparagP ----

TPrintFont TOKWparagP::ParagraphFont() const {
    // Reads the paragraph's own values and not Style.Font, which holds the font of the run read
    // last.
    TPrintFont f;
    f.Name = Style.GetName();
    f.Size = Style.GetSize();
    f.Style = Style.GetStyle();
    f.Color = Style.GetColor();
    f.Position = Style.GetPosition();
    return f;
}

// PrintBody asks this to choose between printing by rows of a table and moving or cutting the
// paragraph as plain text.
bool TOKWparagP::HoldsTable() const {
    for (TOKWoggetto* obj : Objects)
        if (obj && dynamic_cast<TZadTableP*>(obj->Printual())) return true;
    return false;
}

int TOKWparagP::SpaceBefore() const { return PixelsToDotsY(Style.GetSpaceBeforePx()); }

// Breaks the text into lines for the box's LayoutWidth and returns the top for the next paragraph.
// Line tops count from the first line, that is from below the space before. It can be run again
// with another width, as LayoutTable does several times for each cell, so everything an earlier
// run left must be set anew.
int TOKWparagP::Layout(int top) {
    Top = top;
    const int W = Box->LayoutWidth;
    AvailWidth = W;
    const int numbering = Style.GetNumbering();
    const int left = PixelsToDotsX(Style.GetLeftIndentPx()) + Box->CellPadding;
    const int right = PixelsToDotsX(Style.GetRightIndentPx()) + Box->CellPadding;
    int first = PixelsToDotsX(Style.GetFirstIndentPx());
    // With a number or a mark, a negative first indent moves the mark alone: the text of the first
    // line starts at the left indent, and Print sets the mark in front of it.
    if ((numbering == 6 || numbering == 10) && first < 0) first = 0;
    // Width is what Print moves by, Advance what was measured. Justifying and printing change
    // Width, so it starts from Advance again.
    for (TCharP& ch : Chars) ch.Width = ch.Advance;

    Lines.clear();
    const int n = int(Text.size());
    TOKWlineP line;
    line.First = 0;
    line.Indent = left + first;
    // Example: in a box 1000 wide with left 50, first 30 and right 20, the first line has 900 dots
    // and the later ones 930.
    int avail = W - left - first - right;
    int remaining = avail;
    // The index behind the last blank of the line and the room that was left there: this is where
    // the line ends if the next word does not fit.
    int breakPos = -1;
    int breakRemaining = 0;
    int lineTop = 0;

    const auto closeLine = [&](TOKWlineP& l, int rem, bool last) {
        int height = 0;
        for (int i = l.First; i < l.First + l.Count; ++i) {
            const TCharP& c = Chars[std::size_t(i)];
            // The height reaches down to the lowest character: in a line with ascent 30, a
            // character of ascent 20 and height 40 starts 10 lower and needs 50.
            height = std::max(height, l.Ascent - c.Ascent + c.Height);
        }
        l.Height = height == 0 ? 20 : height;
        // Uses the avail of the line being closed, so a line must be closed before newLine sets
        // the value for the next one.
        l.Used = avail - rem;
        switch (Style.GetAlignment()) {
            case 1: l.AlignOffset = rem; break;
            case 2: l.AlignOffset = rem / 2; break;
            case 3: {
                l.AlignOffset = 0;
                // The last line of a paragraph stays as it is, and so does a line without spare
                // room.
                if (last || rem <= 0) break;
                std::vector<int> blanks;
                for (int i = l.First; i < l.First + l.Count - 1; ++i)
                    if (Text[std::size_t(i)] == ' ' && Chars[std::size_t(i)].Object < 0) blanks.push_back(i);
                // A line without a blank before its last character stays left.
                if (blanks.empty()) break;
                // Example: 17 spare dots over 5 blanks give 3 each with 2 left over, so the first
                // two blanks grow by 4 and the others by 3, together 17.
                const int each = rem / int(blanks.size());
                int extra = rem % int(blanks.size());
                for (int i : blanks) {
                    Chars[std::size_t(i)].Width += each + (extra > 0 ? 1 : 0);
                    if (extra > 0) --extra;
                }
                break;
            }
            default: l.AlignOffset = 0;
        }
        // A line height given by the style replaces the measured one, even when the characters are
        // higher.
        const int fixed = PixelsToDotsY(Style.GetLineHeightPx());
        if (Style.GetLineHeightPx() > 0 && fixed > 0) l.Height = fixed;
        l.Top = lineTop;
        lineTop += l.Height;
        Lines.push_back(l);
    };
    const auto add = [&](int i) {
        const TCharP& c = Chars[std::size_t(i)];
        remaining -= c.Advance;
        ++line.Count;
        line.Ascent = std::max(line.Ascent, c.Ascent);
        // The blank that stands for an object is not a place to break here; that case is handled
        // where a character does not fit.
        if (Text[std::size_t(i)] == ' ' && c.Object < 0) {
            breakPos = i + 1;
            breakRemaining = remaining;
        }
        // The line has run over. The width that would have held it is noted: in a box of 500 with
        // 40 dots missing it is 540. LayoutCell widens the cell to this value.
        if (remaining < 0) Box->NeededWidth = std::max(Box->NeededWidth, W - remaining);
    };
    // Lines after the first start at the left indent, without the first indent.
    const auto newLine = [&](int firstChar) {
        line = TOKWlineP{};
        line.First = firstChar;
        line.Indent = left;
        avail = W - left - right;
        remaining = avail;
        breakPos = -1;
    };

    for (int i = 0; i < n; ++i) {
        TCharP& c = Chars[std::size_t(i)];
        // An object's size can depend on the room in its line, so it is measured here and not
        // taken from the reader. A table lays itself out for that width, which leads back into
        // this method for its cells.
        if (c.Object >= 0 && std::size_t(c.Object) < Objects.size()) {
            TOKWoggetto& obj = *Objects[std::size_t(c.Object)];
            auto* mirror = dynamic_cast<TPrintual*>(obj.Printual());
            if (auto* table = dynamic_cast<TZadTableP*>(mirror)) {
                table->SetAvailableWidth(avail);
            } else if (auto* zad = dynamic_cast<TZadPrintual*>(mirror)) {
                // Adjusted once for a parent box; an object that comes under another box is
                // adjusted again.
                if (zad->ParentP != Box || !zad->Adjusted) {
                    zad->ParentP = Box;
                    zad->Adjusted = true;
                    zad->AdjustSize();
                }
                zad->ReadPictureSize(avail);
            }
            int w = 0, h = 0;
            PrintExtent(*Box->Page, obj, w, h);
            c.Advance = c.Width = w;
            c.Height = h;
            int align = 4;
            if (obj.Kind() == shortObj)
                align = 5;
            else if (obj.Kind() == immagineNew)
                align = obj.GetAlignment();
            // Alignment 3 hangs the object below the base line, 4 centres it there and the others
            // stand on it. A table has 4: alone in its line and 300 high, it gives the line an
            // ascent of 150 and a height of 150 - 150 + 300 = 300.
            c.Ascent = align == 3 ? 0 : align == 4 ? h / 2 : h;
            // The final position is known when the line is drawn. Until then the mirror is parked
            // far to the left, and the flag tells Print to place it.
            obj.PlacementPending = true;
            if (mirror) mirror->Left = -20000;
        }
        // A character that would fill the line to the last dot does not count as fitting: some
        // room must remain after it.
        if (remaining - c.Advance > 0) {
            add(i);
        } else if (line.Count > 0) {
            // A real blank would have set breakPos in add, so this is the case of an object just
            // before: the line may break behind a picture or a table too.
            if (i > 0 && Text[std::size_t(i - 1)] == ' ' && breakPos < 0) {
                breakPos = i;
                breakRemaining = remaining;
            }
            // There is no place to break, so the word goes on past the margin and add records the
            // width it needs.
            if (breakPos < 0 || breakPos <= line.First) {
                add(i);
            } else {
                const int from = breakPos;
                TOKWlineP closing = line;
                closing.Count = from - line.First;
                // The ascent so far counts the word that now moves to the next line, so it is
                // taken again from the characters that stay.
                closing.Ascent = 0;
                for (int k = closing.First; k < from; ++k)
                    closing.Ascent = std::max(closing.Ascent, Chars[std::size_t(k)].Ascent);
                closeLine(closing, breakRemaining, false);
                newLine(from);
                // The start of the broken word moves to the new line before the character that did
                // not fit.
                for (int k = from; k < i; ++k) add(k);
                add(i);
            }
        } else {
            // The first character alone is too wide, for example a large picture: it gets the line
            // to itself, and the next character starts a new one.
            add(i);
            closeLine(line, 0, i == n - 1);
            if (i < n - 1)
                newLine(i + 1);
            else {
                line.Count = -1;  // closed
            }
        }
    }
    // An empty paragraph comes here with no characters and gets one line, 20 dots high unless the
    // style sets a line height.
    if (line.Count >= 0) closeLine(line, remaining, true);
    if (Lines.empty()) {
        TOKWlineP empty;
        closeLine(empty, 0, true);
    }
    const TOKWlineP& last = Lines.back();
    // Bottom is the last dot that belongs to the paragraph, both spaces included. With top 100,
    // space before 10, space after 5 and a last line at 40 that is 20 high, it is 174, and the
    // next paragraph starts at 175.
    Bottom = Top + SpaceBefore() + PixelsToDotsY(Style.GetSpaceAfterPx()) + last.Top + last.Height - 1;
    return Bottom + 1;
}

void TOKWparagP::PlaceTables() {
    // Gives tables their Top and parent before they are drawn, because SheetEnd needs absolute row
    // positions to choose where a sheet ends. The pending flag stays set, so Print still does the
    // full placing, Left included.
    const int textTop = SpaceBefore() + Top;
    for (const TOKWlineP& line : Lines)
        for (int k = line.First; k < line.First + line.Count && k < int(Chars.size()); ++k) {
            const TCharP& c = Chars[std::size_t(k)];
            if (c.Object < 0 || std::size_t(c.Object) >= Objects.size() || !Objects[std::size_t(c.Object)]) continue;
            TOKWoggetto& obj = *Objects[std::size_t(c.Object)];
            auto* table = dynamic_cast<TZadTableP*>(obj.Printual());
            if (!table || !obj.PlacementPending) continue;
            table->Top = textTop + line.Top + line.Ascent - c.Ascent;
            table->ParentP = Box;
        }
}

// Draws the lines that lie between windowTop and windowBottom, both in coordinates of the box and
// the second one exclusive. A paragraph cut by a sheet is printed once per sheet with another
// window, so nothing may be carried over from one call to the next except the placing of objects,
// which is done once.
void TOKWparagP::Print(int windowTop, bool blackText, int windowBottom) {
    TOKWpageP& page = *Box->Page;
    QPainter* painter = page.Canvas();
    if (!painter || Lines.empty()) return;
    const int boxLeft = Box->AbsLeft();
    const int boxTop = Box->AbsTop();
    const int textTop = SpaceBefore() + Top;  // box coordinates
    const int offX = page.PrintOffsetX();
    const int offY = page.PrintOffsetY();
    const int x0 = offX + boxLeft;
    painter->setBackgroundMode(Qt::TransparentMode);
    const TPrintFont paraFont = ParagraphFont();
    // Sets the painter up and gives the font back as it was really used, black when asked for, so
    // that the caller can restore it after an object was drawn.
    const auto useFont = [&](TPrintFont f) {
        if (blackText) f.Color = 0;
        painter->setFont(MakeFont(f, CodePageOf(Box)));
        painter->setPen(ColorOf(f.Color));
        return f;
    };

    // The numbering mark.
    const int numbering = Style.GetNumbering();
    if (numbering == 6 || numbering == 10) {
        const int left = PixelsToDotsX(Style.GetLeftIndentPx()) + Box->CellPadding;
        const int firstPx = Style.GetFirstIndentPx();
        const int first = PixelsToDotsX(firstPx);
        const TOKWlineP& line = Lines.front();
        const int firstAscent = Text.empty() ? line.Ascent : Chars.front().Ascent;
        const int y = textTop + line.Top + line.Ascent - firstAscent;
        // The mark belongs to the sheet its top lies on; a paragraph continued on the next sheet
        // does not repeat it.
        if (y >= windowTop && y < windowBottom) {
            TPrintFont f = paraFont;
            QString mark;
            if (numbering == 6) {
                mark = QString::number(Number) + ". ";
            } else {
                // The symbol font's "w" is a black diamond; DejaVu Sans has it.
                f.Name = "DejaVu Sans";
                mark = QString(QChar(0x25C6));
            }
            f = useFont(f);
            const QFontMetricsF fm(painter->font(), painter->device());
            int x;
            if (first < 0)
                x = left + first;
            else if (numbering == 6) {
                const int tw = RoundInt(fm.horizontalAdvance(mark));
                // Example: with the left indent at 200 and a number 60 wide, a first indent of 0
                // puts the number at 140, before the text, and a first indent of 80 puts it at
                // 200, in the space the indent leaves.
                x = first < tw ? left - tw : left;
            } else {
                // The mark needs a first indent of at least 10 pixels to stand inside it;
                // otherwise it goes 10 pixels to the left of the text.
                x = firstPx > 9 ? left : PixelsToDotsX(Style.GetLeftIndentPx() - 10) + Box->CellPadding;
            }
            painter->drawText(QPointF(x0 + x, offY + boxTop + y + fm.ascent()), mark);
        }
    }

    // A line of a table cell prints on the one sheet its top lies on: a row
    // taller than a sheet is split between its lines, never printed twice.
    // A line holding a table goes on as long as the table does: the table
    // prints each of its rows on its own sheet.
    const bool cellLines = Box->IsTableBox();
    const auto holdsTable = [this](const TOKWlineP& line) {
        for (int k = line.First; k < line.First + line.Count && k < int(Chars.size()); ++k) {
            const int object = Chars[std::size_t(k)].Object;
            if (object >= 0 && std::size_t(object) < Objects.size() && Objects[std::size_t(object)] &&
                dynamic_cast<TZadTableP*>(Objects[std::size_t(object)]->Printual()))
                return true;
        }
        return false;
    };
    for (const TOKWlineP& line : Lines) {
        const int lineTop = textTop + line.Top;
        const bool meets = lineTop + line.Height >= windowTop && lineTop < windowBottom;
        // Example for a window from 1000 to 2000: a cell's line at 1990 that is 40 high prints
        // here, and not again in the window that starts at 2000. Lines of the page body print in
        // every window they touch.
        if (cellLines ? !((lineTop >= windowTop && lineTop < windowBottom) || (meets && holdsTable(line))) : !meets)
            continue;
        int x = x0 + line.AlignOffset + line.Indent;
        const int baseline = textTop + line.Top + line.Ascent;  // box coordinates
        TPrintFont font = useFont(paraFont);
        // Every line finds its font from the start of the paragraph, since the lines before it may
        // have been printed on another sheet or not at all.
        TPrintFont runFont = paraFont;
        std::int32_t link = -1;
        int shift = 0;
        const auto shiftOf = [&](const TPrintFont& f) {
            return f.Position == 1 ? RoundInt(QFontMetricsF(painter->font(), painter->device()).height() / 2) : 0;
        };
        // Fonts in effect at the line's start: the runs before it.
        for (int i = 0; i < line.First && i < int(Chars.size()); ++i)
            if (Chars[std::size_t(i)].FontRun >= 0) runFont = FontRuns[std::size_t(Chars[std::size_t(i)].FontRun)];
        const auto linkFont = [&](TPrintFont f) {
            f.Style = std::uint8_t(f.Style ^ (Style.GetLinkStyle() & 0x0F));
            f.Color = Style.GetLinkColor();
            if (Style.GetLinkSize() > 0) f.Size = Style.GetLinkSize();
            return f;
        };
        // A link that runs on from the line above must be taken up here, for the loop below acts
        // when the link changes.
        if (line.First > 0 && Chars[std::size_t(line.First)].Link != -1) {
            link = Chars[std::size_t(line.First)].Link;
            font = useFont(linkFont(runFont));
        } else {
            font = useFont(runFont);
        }
        shift = shiftOf(font);
        int i = line.First;
        const int end = line.First + line.Count;
        while (i < end) {
            TCharP& c = Chars[std::size_t(i)];
            const unsigned char ch = static_cast<unsigned char>(Text[std::size_t(i)]);
            // Characters that need handling of their own: a blank may have been widened, a font
            // run or a changed link sets a new font, and an object is drawn by its mirror. All
            // others can be drawn together.
            const bool special = ch == ' ' || c.FontRun >= 0 || c.Object >= 0 || c.Link != link;
            if (!special) {
                // A run of plain characters with one text call.
                int j = i;
                // The width that Layout gave these characters, to be compared with the width of
                // the text drawn in one piece.
                int stored = 0;
                while (j < end) {
                    const TCharP& d = Chars[std::size_t(j)];
                    if (Text[std::size_t(j)] == ' ' || d.FontRun >= 0 || d.Object >= 0 || d.Link != link) break;
                    stored += d.Width;
                    ++j;
                }
                const QString run =
                    ToUnicode(std::string_view(Text).substr(std::size_t(i), std::size_t(j - i)), CodePageOf(Box));
                const QFontMetricsF fm(painter->font(), painter->device());
                const int drawn = RoundInt(fm.horizontalAdvance(run));
                const int ascent = RoundInt(fm.ascent());
                const int y = offY + boxTop + baseline + shift;
                // Up to 4 dots of difference are accepted, and the next text starts where Layout
                // expects it. Beyond that each character is drawn by itself, so the error cannot
                // pile up over a long run.
                if (std::abs(drawn - stored) <= 4) {
                    painter->drawText(QPointF(x, y), run);
                    x += stored;
                } else {
                    for (int k = i; k < j; ++k) {
                        // The run is indexed by byte offset, so this relies on one QChar for each
                        // byte of the text.
                        const QChar q = run[k - i];
                        // The width with kerning is that of the pair less that of the next
                        // character: if AV is 38 wide and V 20, A takes 18. The last character of
                        // the run has no pair.
                        const double w = k + 1 < j ? fm.horizontalAdvance(QString(q) + run[k - i + 1]) -
                                                         fm.horizontalAdvance(run[k - i + 1])
                                                   : fm.horizontalAdvance(q);
                        painter->drawText(QPointF(x, y), QString(q));
                        Chars[std::size_t(k)].Width = RoundInt(w);
                        x += Chars[std::size_t(k)].Width;
                    }
                }
                (void)ascent;
                i = j;
                continue;
            }
            // The run comes before the link, so that when both change at one character the link's
            // font is built on the new run.
            if (c.FontRun >= 0) {
                runFont = FontRuns[std::size_t(c.FontRun)];
                font = useFont(link != -1 ? linkFont(runFont) : runFont);
                shift = shiftOf(font);
            }
            if (c.Link != link) {
                link = c.Link;
                font = useFont(link != -1 ? linkFont(runFont) : runFont);
                shift = shiftOf(font);
            }
            if (c.Object >= 0 && std::size_t(c.Object) < Objects.size()) {
                TOKWoggetto& obj = *Objects[std::size_t(c.Object)];
                if (auto* mirror = dynamic_cast<TPrintual*>(obj.Printual())) {
                    // The place is stored relative to the box, because AbsLeft and AbsTop add the
                    // parents again. It is set once, and on later sheets just the page's offset
                    // changes.
                    if (obj.PlacementPending) {
                        mirror->Left = x - boxLeft - offX;
                        mirror->Top = baseline - c.Ascent;
                        mirror->ParentP = Box;
                        obj.PlacementPending = false;
                    }
                    mirror->Print();
                    // The object's mirror may have changed the painter's font and pen, so the
                    // text's own are set again.
                    painter->setFont(MakeFont(font, CodePageOf(Box)));
                    painter->setPen(ColorOf(blackText ? 0 : font.Color));
                }
            } else if (ch != ' ') {
                painter->drawText(QPointF(x, offY + boxTop + baseline + shift),
                                  QString(QChar(ByteToUnicode(ch, CodePageOf(Box)))));
            }
            // Blanks draw nothing and just move on; the extra width of a justified line lies in
            // their Width.
            x += c.Width;
            ++i;
        }
    }
}

// ---- TOKWboxP ----

TOKWboxP::TOKWboxP(TOKWpageP* page) : TPrintual(page) {}
TOKWboxP::~TOKWboxP() = default;

void TOKWboxP::SetBounds(int left, int top, int width, int height) {
    // The page's box keeps a least width so that its text has room to lay out. Cells are exempt,
    // for their widths come from the table.
    if (!IsTableBox() && Page && width < 2 * MinInner) width = 2 * MinInner;
    TPrintual::SetBounds(left, top, width, height);
}

bool TOKWboxP::IsOpaque() const {
    if (Transparent) return false;
    if (BackPicture) return BackPicture->IsOpaque();
    return true;
}

// pos goes in as the start and comes back as the place where this text ended, so the cells of a
// table can be read one after another from the same bytes.
void TOKWboxP::ReadParagraphs(const std::string& bytes, std::size_t& pos, TPrintParaKind kind) {
    TPrintCursor c(bytes, pos);
    for (;;) {
        const std::size_t before = c.Pos();
        auto para = std::make_unique<TOKWparagP>(this);
        para->Kind = kind;
        TParagraphReaderP reader(*para, c);
        const bool ended = reader.Run();
        if (reader.HeadRead) {
            para->Index = int(Paragraphs.size());
            Paragraphs.push_back(std::move(para));
        }
        // The test for an unmoved cursor ends the loop even when a reader consumed nothing.
        if (ended || c.Pos() == before || c.AtEnd()) break;
    }
    pos = c.Pos();
}

// Puts header, body and footer into one list, in the order they print, and lays them out as one
// flow. The box must have its width before, since the layout width is taken from it.
void TOKWboxP::LoadPageText() {
    if (!Page || !Page->PageText) return;
    TOKWtesto& text = *Page->PageText;
    if (text.Rec().Get<rec::page::TextVersion>() == 1) {
        ShowError("Internal error: a text in the old format reached printing!");
        return;
    }
    Paragraphs.clear();
    const auto readText = [&](TOKWtesto* t, TPrintParaKind kind) -> int {
        // A page without a header or footer counts zero paragraphs for it.
        if (!t) return 0;
        if (!t->MainBlock()) t->LoadMainBlock();
        if (!t->MainBlock()) return 0;
        const std::string bytes(reinterpret_cast<const char*>(t->MainBlock()->Bytes().data()),
                                t->MainBlock()->Bytes().size());
        const std::size_t before = Paragraphs.size();
        std::size_t pos = 0;
        ReadParagraphs(bytes, pos, kind);
        return int(Paragraphs.size() - before);
    };
    HeaderCount = readText(text.HeaderCopy(), TPrintParaKind::Header);
    readText(&text, TPrintParaKind::Body);
    FooterCount = readText(text.FooterCopy(), TPrintParaKind::Footer);
    for (std::size_t i = 0; i < Paragraphs.size(); ++i) Paragraphs[i]->Index = int(i);
    LayoutWidth = FWidth;
    NeededWidth = LayoutWidth;
    int top = 0;
    // A first paragraph with a space before brings its own distance from the top. Otherwise the
    // hypertext's global margin is used, or the default one when the hypertext is missing or gives
    // a negative value.
    if (!Paragraphs.empty() && Paragraphs.front()->SpaceBefore() == 0) {
        TOKWset* set = text.Hypertext();
        int margin = set ? set->GetGlobalMargin() : -1;
        if (margin < 0) margin = DefaultGlobalMarginPx;
        top = PixelsToDotsY(margin);
    }
    LayoutAll(top);
}

void TOKWboxP::LayoutAll(int top) {
    NeededWidth = LayoutWidth;
    for (auto& p : Paragraphs) top = p->Layout(top);
}

// Lays the cell out at its current width and then takes the width its content really needs: a cell
// of 300 with a word that needs 340 becomes 340 wide. An empty cell is as high as its padding.
void TOKWboxP::LayoutCell(int x, int y) {
    LayoutWidth = FWidth;
    NeededWidth = LayoutWidth;
    int top = 0;
    int bottom = 0;
    for (auto& p : Paragraphs) {
        top = p->Layout(top);
        bottom = p->Bottom;
    }
    SetBounds(x, y, NeededWidth, bottom + CellPadding);
}

void TOKWboxP::DrawBackground(const QRect& rect) {
    QPainter* painter = Page ? Page->Canvas() : nullptr;
    if (!painter || Transparent) return;
    painter->save();
    painter->setPen(Qt::NoPen);
    if (BackPicture) {
        TOKWpicture* picture = BackPicture->GetPicture();
        // A background picture that cannot be shown leaves the paper as it is; the colour is not
        // used in its place.
        if (!picture || picture->Empty()) {
            painter->restore();
            return;
        }
        if (!picture->IsOpaque() && !IsTableBox()) painter->fillRect(rect, ColorOf(BackColor));
        // Tiles step by the picture's display size, converted to dots.
        int w = BackPicture->Kind() == immagineNew ? BackPicture->Rec().Get<rec::pimg::Width>() : picture->Width();
        int h = BackPicture->Kind() == immagineNew ? BackPicture->Rec().Get<rec::pimg::Height>() : picture->Height();
        if (BackPicture->Kind() == immagine) {
            w = BackPicture->Rec().Get<rec::image::Width>();
            h = BackPicture->Rec().Get<rec::image::Height>();
            // A stored size of zero or less falls back to the size of the picture itself.
            if (w <= 0) w = picture->Width();
            if (h <= 0) h = picture->Height();
        }
        const int stepX = Page->ImageScaleDotsX * w / 100;
        const int stepY = Page->ImageScaleDotsY * h / 100;
        // A tile without size draws nothing (and would never advance).
        if (stepX > 0 && stepY > 0) {
            int x0, y0;
            TOKWset* set = Page->PageText ? Page->PageText->Hypertext() : nullptr;
            if (!IsTableBox()) {
                // The pattern starts at or before the edge of the rectangle, at a multiple of the
                // tile: with an edge at 130 and a step of 50 it starts at 100, and the clip cuts
                // off the 30 dots outside.
                x0 = stepX * (rect.left() / stepX);
                y0 = stepY * (rect.top() / stepY);
            } else if (set && set->Header().Byte(hdr::TableImagesAtOrigin)) {
                // A setting of the hypertext makes each cell start its picture at its own corner.
                x0 = rect.left();
                y0 = rect.top();
            } else {
                x0 = stepX * (rect.left() / stepX) - Left % stepX;
                y0 = stepY * (rect.top() / stepY) - Top % stepY;
            }
            QImage tile = picture->Image();
            QImage white(tile.size(), QImage::Format_RGB32);
            white.fill(Qt::white);
            {
                QPainter p(&white);
                p.drawImage(0, 0, tile);
            }
            // The tiles at the edges reach beyond the rectangle, so drawing is clipped to it.
            painter->setClipRect(rect);
            for (int y = y0; y < rect.bottom() + 1; y += stepY)
                for (int x = x0; x < rect.right() + 1; x += stepX) painter->drawImage(QRect(x, y, stepX, stepY), white);
        }
    } else {
        painter->fillRect(rect, ColorOf(BackColor));
    }
    painter->restore();
}

void TOKWboxP::Print() {
    if (IsTableBox())
        PrintCell();
    else
        PrintBody();
}

// Draws the background first, then the border, then the text, each over the one before.
void TOKWboxP::PrintCell() {
    QPainter* painter = Page->Canvas();
    if (!painter) return;
    const QRect rect(Page->PrintOffsetX() + AbsLeft(), Page->PrintOffsetY() + AbsTop(), FWidth, FHeight);
    if (Page->PrintTableBackground) DrawBackground(rect);
    if (CellBorder > 0) {
        // The border is given for a page 1024 pixels wide: on paper 4800 dots wide a border of 1
        // becomes 4800 / 1024, that is 4 dots, and at least 1.
        const int pen = std::max(1, CellBorder * Page->Printer()->PageWidth() / 1024);
        painter->save();
        QPen p(Qt::black);
        p.setWidth(pen);
        p.setJoinStyle(Qt::MiterJoin);
        painter->setPen(p);
        painter->setBrush(Qt::NoBrush);
        // The outline lies inside the cell's rectangle.
        painter->drawRect(
            QRectF(rect.left() + pen / 2.0, rect.top() + pen / 2.0, rect.width() - pen, rect.height() - pen));
        painter->restore();
    }
    // The print area is in coordinates of the page's flow and a paragraph wants its own box's, so
    // the cell's absolute top is taken off.
    const QRect& area = Page->PrintArea();
    const int absTop = AbsTop();
    for (auto& p : Paragraphs) {
        if (p->Bottom + 1 + absTop < area.top() || p->Top - 1 + absTop > area.bottom()) continue;
        // QRect::bottom is the last dot inside, while Print wants the first one outside, hence the
        // added 1.
        p->Print(area.top() - absTop, Page->PrintAsBlack, area.bottom() + 1 - absTop);
    }
}

// Cuts the flow into sheets. R is where the current sheet begins in the flow, and the print area
// always starts there while a sheet is filled. A paragraph that fits is printed on the sheet; one
// that does not is moved to the next sheet whole, cut when it is longer than a sheet, or split
// between rows when it holds a table.
void TOKWboxP::PrintBody() {
    TPrinterDevice* printer = Page->Printer();
    TPageSetupDialog* setup = Page->SetupDialog;
    if (!printer || !setup) return;
    // Example: 7000 dots of paper with margins of 1000 and 1000 at a factor of 0.236 leave 7000 -
    // 472 = 6528.
    const int H = printer->PageHeight() - RoundInt((setup->MarginTop() + setup->MarginBottom()) * setup->FactorY());
    const int width = printer->PageWidth() - RoundInt((setup->MarginLeft() + setup->MarginRight()) * setup->FactorX());
    const int sheetH = std::max(1, H);
    int R = 0;
    Page->SetPrintArea(QRect(0, 0, width, sheetH));
    const QRect sheet(0, 0, printer->PageWidth(), printer->PageHeight());
    if (Page->PrintPageBackground) DrawBackground(sheet);

    // Numbering: a numbered paragraph takes the next number; any other resets.
    int number = 1;
    for (auto& p : Paragraphs) {
        if (p->Style.GetNumbering() == 6)
            p->Number = number++;
        else
            number = 1;
    }

    const int boxTop = AbsTop();
    // A paragraph holding a table prints only what lies between `top` and
    // `bottom` (exclusive) of the flow: its rows, cells and lines each on
    // one sheet, its drawings held to the sheet's printable part.
    const auto printTableBand = [&](TOKWparagP& para, int top, int bottom) {
        QPainter* painter = Page->Canvas();
        // The shorter area keeps the table from printing rows that belong to the next sheet. Its
        // top is unchanged, so the offset on the paper stays the same.
        Page->SetPrintArea(QRect(0, top, width, std::max(1, bottom - top)));
        if (painter) {
            painter->save();
            painter->setClipRect(QRect(0, Page->PrintOffsetY() + top, printer->PageWidth(), bottom - top));
        }
        para.Print(top, Page->PrintAsBlack, bottom);
        if (painter) painter->restore();
        // Later paragraphs and the loop's own tests count on an area of full sheet height.
        Page->SetPrintArea(QRect(0, top, width, sheetH));
    };
    int sheets = 1;
    std::size_t i = 0;
    while (i < Paragraphs.size()) {
        TOKWparagP& para = *Paragraphs[i];
        const int p = std::max(0, para.Top);
        const int q = std::max(p, para.Bottom);
        const QRect area = Page->PrintArea();
        const int areaTop = area.top();
        const int areaBottom = area.top() + sheetH;  // exclusive
        // Both comparisons use the flow: the sheet takes in areaTop and ends before areaBottom.
        const bool meets = q + boxTop >= areaTop && p + boxTop < areaBottom;
        // The paragraph ends on this sheet, whether it began here or on an earlier one, so it is
        // finished and the next one is tried on the same sheet.
        if (meets && q + boxTop < areaBottom) {
            if (para.HoldsTable())
                printTableBand(para, areaTop, areaBottom);
            else
                para.Print(areaTop, Page->PrintAsBlack, areaBottom);
            ++i;
            continue;
        }
        bool skip = false;
        const int oldR = R;
        if (meets) {
            if (para.HoldsTable()) {
                // The sheet ends between two rows (or, in a row taller than
                // a sheet, between its lines); the next starts right there.
                int end = areaBottom;
                // The tables must have their tops before SheetEnd is asked, as it reckons with
                // absolute positions.
                para.PlaceTables();
                for (TOKWoggetto* obj : para.Objects)
                    if (auto* table = obj ? dynamic_cast<TZadTableP*>(obj->Printual()) : nullptr)
                        end = std::min(end, table->SheetEnd(areaTop, areaBottom));
                // No row boundary lies below the top of the sheet, so the sheet is filled to its
                // end; otherwise the flow would stand still.
                if (end <= areaTop) end = areaBottom;
                printTableBand(para, areaTop, end);
                R = end;
            } else if (sheetH - (q - p) > 0) {
                // The paragraph fits on a sheet but not on the rest of this one. With sheets of
                // 1000 from 0, a paragraph from 900 to 1100 prints nothing here, and the next
                // sheet starts at 900.
                R = p > R ? p : R + sheetH;
            } else {
                // Longer than a sheet: this part is printed now, and the same paragraph comes up
                // again with the next window.
                para.Print(areaTop, Page->PrintAsBlack, areaBottom);
                R = R + sheetH;
            }
        } else {
            R = R + sheetH;
            skip = q + boxTop < areaBottom;
        }
        // Every sheet break moves on by at least one dot.
        if (R <= oldR) R = oldR + 1;
        // Stops the page when the limit is reached; what remains of the flow is not printed.
        if (++sheets > MaxSheetsPerPage) break;
        // The new area is set for the new sheet before anything is drawn on it, as the offset that
        // all drawing uses follows from it.
        Page->SetPrintArea(QRect(0, R, width, sheetH));
        printer->NewPage();
        if (Page->PrintPageBackground) DrawBackground(sheet);
        if (skip) ++i;
    }
}

// ---- TZadTableP ----

void TZadTableP::SetTable(TOKWoggetto* table) {
    // The same table keeps its cells. Another one, or nullptr, drops them, and with them the
    // paragraphs read into them.
    if (table == TableObj) return;
    TableObj = table;
    Rows.clear();
    if (!table) return;
    const TObjectRecord& r = table->Rec();
    const int rows = r.Get<rec::table::Rows>();
    const int cols = r.Get<rec::table::Columns>();
    if (!table->MainBlock()) table->LoadMainBlock();
    const TMemoryStream* data = table->MainBlock();
    const int padding = PixelsToDotsX(r.Get<rec::table::Padding>());
    for (int row = 0; row < rows; ++row) {
        Rows.emplace_back();
        for (int col = 0; col < cols; ++col) {
            auto cell = std::make_unique<TOKWboxP>(Page);
            cell->TableObj = table;
            cell->Transparent = false;
            cell->BackPicture = nullptr;
            // The block holds 4 bytes for each cell, row after row: in a table of 3 columns the
            // cell in row 2, column 1, both counted from 0, is at (2 * 3 + 1) * 4 = 28.
            const std::size_t at = std::size_t(row * cols + col) * 4;
            // A missing or short block leaves the remaining cells without a background.
            if (data && at + 4 <= data->Bytes().size()) {
                std::uint32_t code = 0;
                std::memcpy(&code, data->Bytes().data() + at, 4);
                // Below this limit the code is a plain colour in its low 24 bits. Otherwise it may
                // name a picture by its index in those bits; a picture that is not found makes the
                // cell transparent.
                if (code < 0x2000000u) {
                    cell->BackColor = code & 0xFFFFFF;
                } else if (rec::table::IsBackgroundPicture(std::int32_t(code))) {
                    TOKWset* set = table->Hypertext();
                    cell->BackPicture = set ? set->GetObjectAt(immagine, std::int32_t(code & 0xFFFFFF)) : nullptr;
                    if (!cell->BackPicture) cell->Transparent = true;
                } else {
                    cell->Transparent = true;
                }
            } else {
                cell->Transparent = true;
            }
            cell->CellPadding = padding;
            cell->CellBorder = r.Get<rec::table::Border>();
            Rows.back().push_back(std::move(cell));
        }
    }
}

// Reads the cells row by row, each from where the one before stopped, so the grid built by
// SetTable must match the order of the texts.
void TZadTableP::LoadCells(TOKWboxP& box, const std::string& bytes, std::size_t& pos) {
    Page = box.Page;
    ParentP = &box;
    // Any value except -1 makes SetAvailableWidth lay the table out as soon as a different width
    // comes; with -1 it would just note the width.
    LastAvailWidth = 30000;
    LayoutWidth = box.FWidth;
    FWidth = box.FWidth;
    for (auto& row : Rows)
        for (auto& cell : row) {
            cell->FWidth = 3000;
            cell->ParentP = this;
            cell->Page = Page;
            cell->Paragraphs.clear();
            cell->ReadParagraphs(bytes, pos, TPrintParaKind::Body);
        }
}

// Called by Layout for each line a table stands in. The same width again does nothing, which
// spares a new layout of all the cells.
void TZadTableP::SetAvailableWidth(int width) {
    if (width == LastAvailWidth || !TableObj) return;
    if (LastAvailWidth != -1) {
        const TObjectRecord& r = TableObj->Rec();
        int w;
        if (r.Get<rec::table::WidthInPercent>()) {
            const int percent = r.Get<rec::table::WidthPercent>();
            // Example: in a line of 2000 dots, 60 percent gives 1200, and anything above 100
            // percent gives 2000.
            w = percent > 100 ? width : width * percent / 100;
        } else {
            w = LayoutWidth >= 30 ? LayoutWidth : (Page->ImageScaleDotsX / 100) * r.Get<rec::table::WidthPixels>();
        }
        // LayoutTable shrinks the columns to this width, so it has to be set before the call.
        FitWidth = width;
        LayoutTable(w);
    }
    LastAvailWidth = width;
}

// Works in three steps: the width each column wants, a common shrinking when the sum is wider than
// the paper, and the final layout with the position of each cell. The cells are laid out several
// times on the way, and the last time decides.
void TZadTableP::LayoutTable(int W) {
    if (!TableObj) return;
    const TObjectRecord& r = TableObj->Rec();
    const int S = PixelsToDotsX(r.Get<rec::table::Spacing>());
    // The record has room for the modes and widths of MaxColumns columns, so no more than these
    // are read.
    const int C = Rows.empty() ? 0 : std::min(int(Rows.front().size()), int(rec::table::MaxColumns));
    LayoutWidth = W;
    Clipped = false;
    const auto scaled = [this](int pixels) { return pixels * Page->ImageScaleDotsX / 100; };
    // The widest cell of column `c` laid out `w` wide: a cell is never
    // narrower than its widest word or picture.
    const auto widest = [this](int c, int w) {
        int out = w;
        for (auto& row : Rows) {
            if (std::size_t(c) >= row.size()) continue;
            TOKWboxP& cell = *row[std::size_t(c)];
            cell.FWidth = w;
            cell.ParentP = this;
            cell.LayoutCell(0, 0);
            out = std::max(out, cell.FWidth);
        }
        return out;
    };

    // The columns as the page shows them: a column of pixels and a free one
    // (the import's "natural" width) take their widest content, a free one
    // at least its least width; the percent columns share what they leave,
    // in proportion to their values.
    std::vector<int> kind(static_cast<std::size_t>(C)), want(static_cast<std::size_t>(C));
    for (int c = 0; c < C; ++c) {
        kind[std::size_t(c)] = r.Byte(rec::table::WidthModesOffset + std::size_t(c));
        want[std::size_t(c)] = r.At<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * std::size_t(c));
    }
    int percentSum = 0;
    // There is a gap before, between and after the columns: with a width of 1000, gaps of 10 and 3
    // columns, 960 remain to share.
    int left = std::max(W - S * (C + 1), 10);
    for (int c = 0; c < C; ++c) {
        int& w = want[std::size_t(c)];
        switch (kind[std::size_t(c)]) {
            // A percent column takes nothing from the room yet; it is given its share below, when
            // the other columns are known.
            case 0: percentSum += w; continue;
            case 1: w = widest(c, scaled(w)); break;
            case 2: w = widest(c, scaled(30)); break;
            default: w = scaled(w);
        }
        left -= w;
    }
    // Keeps the division below from a zero when there is no percent column or all their values are
    // 0.
    percentSum = std::max(percentSum, 1);
    left = std::max(left, 0);
    // Carries over what the divisions lose. Three columns of 33 sharing 200 dots have 6600 / 99 =
    // 66 with 66 left over; after the second one the carry is 132, above 99, so the widths are 66,
    // 67 and 66.
    std::int64_t carry = 0;
    for (int c = 0; c < C; ++c) {
        if (kind[std::size_t(c)] != 0) continue;
        const std::int64_t share = std::int64_t(want[std::size_t(c)]) * left;
        want[std::size_t(c)] = int(share / percentSum);
        carry += share % percentSum;
        if (carry > percentSum) {
            ++want[std::size_t(c)];
            carry -= percentSum;
        }
    }
    // Paper does not scroll: a table wider than the line it stands in is
    // made narrower, every column in proportion, its text wrapping in it.
    const int room = FitWidth > 0 ? FitWidth - S * (C + 1) : 0;
    std::int64_t total = 0;
    for (const int w : want) total += w;
    // Example: columns of 600 and 900 with room for 1000 become 400 and 600. The product is taken
    // in 64 bits so that it cannot overflow, and no column falls below one dot.
    if (room > 0 && total > room)
        for (int& w : want) w = std::max(1, int(std::int64_t(w) * room / total));

    // Each column as wide as its widest cell at that width.
    std::vector<int> colX(std::size_t(C), S), colW(std::size_t(C), 0);
    int x = S;
    // A narrowed column may hold a word that does not wrap so far, so it is measured again and may
    // come out wider than planned. Then all its cells are laid out at that common width, or their
    // alignment would differ.
    for (int c = 0; c < C; ++c) {
        colX[std::size_t(c)] = x;
        colW[std::size_t(c)] = widest(c, want[std::size_t(c)]);
        for (auto& row : Rows)
            if (std::size_t(c) < row.size()) {
                row[std::size_t(c)]->FWidth = colW[std::size_t(c)];
                row[std::size_t(c)]->LayoutCell(x, 0);
            }
        x += colW[std::size_t(c)] + S;
    }
    int y = S;
    for (auto& row : Rows) {
        int h = 0;
        for (int c = 0; c < C && std::size_t(c) < row.size(); ++c) h = std::max(h, row[std::size_t(c)]->FHeight);
        // All cells of a row get the height of the highest one, so that backgrounds and borders
        // end on one line.
        for (int c = 0; c < C && std::size_t(c) < row.size(); ++c)
            row[std::size_t(c)]->TPrintual::SetBounds(colX[std::size_t(c)], y, colW[std::size_t(c)], h);
        y += h + S;
    }
    // Includes the gap after the last row: with gaps of 10, rows of 100 and 50 give 10 + 110 + 60
    // = 180.
    FHeight = y;
    FWidth = x;
    // What a word or a picture too wide for the paper keeps out of it is
    // told, never dropped in silence.
    Clipped = FitWidth > 0 && FWidth > FitWidth;
    // Counts layouts and not tables, as a table may be laid out more than once; Riempi asks just
    // whether the count is above zero.
    if (Clipped) ++PrintState().ClippedTables;
}

void TZadTableP::Print() {
    const QRect& area = Page->PrintArea();
    for (auto& row : Rows)
        for (auto& cell : row) {
            const int top = cell->AbsTop();
            // A cell prints on the sheet its row starts on; a row that began
            // on an earlier sheet goes on only when it was split there.
            const bool starts = top >= area.top() && top <= area.bottom();
            // Example: with an area from 1000, a row at 900 that is 300 high reaches 1200 and goes
            // on here.
            const bool continues = top < area.top() && top + cell->FHeight > area.top();
            if (starts || continues) cell->Print();
        }
}

// Tells where, in the flow, a sheet from top to bottom should end so that no row is cut without
// need. The table must have been placed before, since the rows' positions come from AbsTop.
int TZadTableP::SheetEnd(int top, int bottom) const {
    for (const auto& row : Rows) {
        if (row.empty()) continue;
        int rowTop = row.front()->AbsTop(), rowBottom = rowTop;
        for (const auto& cell : row) {
            rowTop = std::min(rowTop, cell->AbsTop());
            rowBottom = std::max(rowBottom, cell->AbsTop() + cell->FHeight);
        }
        // Example: on a sheet from 0 to 1000 with rows 0 to 400, 400 to 900 and 900 to 1200, the
        // third one does not end in time, and as it starts below the top the sheet ends at 900.
        if (rowBottom <= bottom) continue;
        // The first row that does not end on the sheet: moved whole to the
        // next one when it starts below the sheet's top.
        if (rowTop > top) return std::min(rowTop, bottom);
        // Taller than what is left of a sheet: split, between the rows of
        // the tables its cells hold when there are any.
        int end = bottom;
        for (const auto& cell : row)
            for (const auto& para : cell->Paragraphs) {
                // Tables inside the cell need their own Top before they can be asked in turn.
                para->PlaceTables();
                for (TOKWoggetto* obj : para->Objects)
                    if (auto* inner = obj ? dynamic_cast<TZadTableP*>(obj->Printual()) : nullptr)
                        end = std::min(end, inner->SheetEnd(top, bottom));
            }
        return end;
    }
    return bottom;
}

// ---- pictures ----

void DrawPrintPicture(QPainter& painter, const QImage& image, int x, int y, int scaleX, int scaleY) {
    // The scales are hundredths of a dot for each pixel of the image.
    if (image.isNull()) return;
    const int width = image.width();
    const int height = image.height();
    const int areaWidth = PrintState().PrintAreaWidth;
    if (areaWidth > 0 && width * scaleX / 100 > areaWidth) {
        // Too wide for the paper: the picture is narrowed to the printable width and its height in
        // the same ratio. With 4000 dots of room, 1000 pixels at 500 would need 5000, so the ratio
        // is 0.8 and both scales become 400.
        const double ratio = double(areaWidth) * 100 / width / scaleX;
        scaleX = RoundInt(double(areaWidth) * 100 / width);
        scaleY = RoundInt(scaleY * ratio);
    }
    // Transparent parts print white.
    QImage composed(image.size(), QImage::Format_RGB32);
    composed.fill(Qt::white);
    {
        QPainter p(&composed);
        p.drawImage(0, 0, image);
    }
    painter.drawImage(QRect(x, y, width * scaleX / 100, height * scaleY / 100), composed);
}

// Takes the display size stored in the record, in pixels, and ignores the room in the line;
// PrintExtent makes dots of it.
void TZadImageP::ReadPictureSize(int) {
    if (!Obj) return;
    TObjectRecord& r = Obj->Rec();
    FWidth = r.Get<rec::pimg::Width>();
    FHeight = r.Get<rec::pimg::Height>();
}

bool TZadImageP::IsOpaque() const {
    if (!Obj) return true;
    TOKWpicture* picture = Obj->GetPicture();
    return picture ? picture->IsOpaque() : true;
}

void TZadImageP::Print() {
    if (!Obj || !Page || !Page->Canvas()) return;
    TObjectRecord& r = Obj->Rec();
    TOKWpicture* picture = Obj->GetPicture();
    // Declared out here because shown may point to it until the image has been drawn.
    TPicture external;
    const TPicture* shown = picture && !picture->Empty() ? picture : nullptr;
    if (!shown && r.Get<rec::pimg::MainPicture>() == -1) {
        // Only a regular, readable picture file of bounded size is loaded.
        const std::string file = Obj->GetAttribute("externalfile");
        int w = 0, h = 0;
        if (!file.empty() && ProbeExternalPicture(file, w, h)) {
            external.LoadFromFile(file);
            if (!external.Empty()) {
                // An outside picture prints at its own size: natural and display size are set
                // alike, so the scale below comes out as the plain image scale.
                r.Set<rec::pimg::NaturalWidth>(rec::StoredPictureSize(external.Width()));
                r.Set<rec::pimg::NaturalHeight>(rec::StoredPictureSize(external.Height()));
                r.Set<rec::pimg::Width>(rec::StoredPictureSize(external.Width()));
                r.Set<rec::pimg::Height>(rec::StoredPictureSize(external.Height()));
                shown = &external;
            }
        }
    }
    if (!shown) return;
    QImage image = shown->Image();
    if (image.isNull() && !shown->MetafileBytes().empty()) image = MetafilePlaceholder(shown->MetafileBytes());
    if (image.isNull()) return;
    const int X = Page->PrintOffsetX() + AbsLeft();
    const int Y = Page->PrintOffsetY() + AbsTop();
    const int natW = r.Get<rec::pimg::NaturalWidth>();
    const int natH = r.Get<rec::pimg::NaturalHeight>();
    const int dispW = r.Get<rec::pimg::Width>();
    const int dispH = r.Get<rec::pimg::Height>();
    int SX, SY;
    // A natural size of 0 prints at the display size.
    if (natW > 0 && natH > 0) {
        // Example: at an image scale of 600, a picture 200 pixels wide that is shown at 100 gets
        // 300, and 200 * 300 / 100 = 600 dots are 100 pixels at that scale.
        SX = Page->ImageScaleDotsX * dispW / natW;
        SY = Page->ImageScaleDotsY * dispH / natH;
    } else {
        SX = image.width() > 0 ? Page->ImageScaleDotsX * dispW / image.width() : Page->ImageScaleDotsX;
        SY = image.height() > 0 ? Page->ImageScaleDotsY * dispH / image.height() : Page->ImageScaleDotsY;
    }
    if (SX <= 0 || SY <= 0) return;
    DrawPrintPicture(*Page->Canvas(), image, X, Y, SX, SY);
    const int pageHeight = Page->Printer()->PageHeight();
    const int printed = image.height() * SY / 100;
    // Notes the top of a picture that runs over the sheet's lower edge though it is lower than two
    // thirds of a sheet; the highest such place is kept. On paper of 6000 dots, a picture at 5000
    // that is 1500 high sets 5000.
    if (Y + printed > pageHeight && printed < pageHeight * 2 / 3 && Y < PrintState().SheetBreakHint)
        PrintState().SheetBreakHint = Y;
}

// Sizes stay in screen pixels here, and PrintExtent and Print convert them. For an object that is
// no control, just the hidden mark is decided and the size is left alone.
void TZadRectangleP::AdjustSize() {
    if (!Obj) return;
    int width = 0, height = 0;
    control_ = FormControlSize(*Obj, width, height);
    const std::uint8_t status = Obj->Status();
    hidden_ = Obj->Kind() == inizioForm || (Obj->Kind() == inputStat && status == status::field::Hidden) ||
              (Obj->Kind() == inputDin && (status == status::dyn::LiveList || status == status::dyn::ServerHtml));
    if (control_) {
        FWidth = width;
        // The line gives a field some height beyond its box. Print takes the same amount off
        // again, so the two must change together.
        FHeight = height + FormFieldExtraHeight;
    }
}

namespace {

std::string FieldBlock(TOKWoggetto& obj) {
    // Works on a copy, so taking off the zero bytes at the end does not touch the object's block.
    // An object without a block gives an empty text.
    const std::string* bytes = MainBytes(obj);
    std::string block = bytes ? *bytes : std::string();
    while (!block.empty() && block.back() == '\0') block.pop_back();
    return block;
}

// The value a field shows: what was typed into the page copied for print,
// else the value the field starts with.
std::string ShownValue(TOKWoggetto& obj) {
    std::string value = obj.GetAttribute("thevaluetoprint");
    // Just static fields have a starting value here; a dynamic one without a typed value stays
    // empty.
    if (value.empty() && obj.Kind() == inputStat) {
        if (obj.Status() == status::field::TextArea) {
            if (obj.Rec().Get<rec::field::InitialValue>() != 0) value = TextAreaValue(FieldBlock(obj));
        } else {
            value = obj.Rec().GetStr<rec::field::Value>();
        }
    }
    return value;
}

}  // namespace

// Draws a form field or button as a still picture. Hidden marks and other objects without a
// control are left at once. The painter's state is saved first, and each way out must restore it,
// for the text around the field goes on with the same painter.
void TZadRectangleP::Print() {
    if (!Obj || !Page || !Page->Canvas() || !control_) return;
    QPainter& painter = *Page->Canvas();
    painter.save();
    const int x = Page->PrintOffsetX() + AbsLeft();
    const int y = Page->PrintOffsetY() + AbsTop();
    // The control without the line's extra height, as the page places it.
    const QRectF box(x, y, PixelsToDotsX(FWidth), PixelsToDotsY(FHeight - FormFieldExtraHeight));
    // One screen pixel in dots, at least 1; frames, insets and ticks are measured in it, so they
    // look alike on any printer.
    const double px = std::max(1, PixelsToDotsX(1));
    const QColor frame(0x7A, 0x7A, 0x7A);
    QPen pen(Page->PrintAsBlack ? QColor(Qt::black) : frame);
    pen.setWidthF(px);
    pen.setJoinStyle(Qt::MiterJoin);
    // A pen draws half its width on either side of the path, so the path is drawn in by half a pen
    // to keep the frame inside the box.
    const QRectF inner = box.adjusted(px / 2, px / 2, -px / 2, -px / 2);
    TPrintFont f;
    f.Name = "Arial";
    f.Size = 9;
    painter.setFont(MakeFont(f, CodePageOf(this)));
    const QFontMetricsF fm(painter.font(), painter.device());
    const auto text = [&](const QRectF& where, const std::string& bytes, Qt::Alignment align) {
        // Sets the pen each time, as the callers leave pens for frames or none at all.
        painter.setPen(Qt::black);
        painter.drawText(where, int(align) | Qt::TextSingleLine, ToUnicode(bytes, CodePageOf(this)));
    };
    const QRectF padded = box.adjusted(3 * px, 0, -3 * px, 0);
    const std::uint8_t status = Obj->Status();
    // Static and dynamic fields have separate lists of status values, so a status means something
    // only together with the kind.
    const bool dynamic = Obj->Kind() == inputDin;

    if (Obj->Kind() == bottoneCGI) {
        TOKWset* set = Obj->Hypertext();
        const std::int32_t image = Obj->Rec().Get<rec::button::Image>();
        // With -1 the button shows its caption; otherwise the low 24 bits are the index of its
        // picture, and a picture that is not found leaves the place blank.
        if (image != -1) {
            TOKWoggetto* picture = set ? set->GetObjectAt(immagine, image & 0xFFFFFF) : nullptr;
            TOKWpicture* shown = picture ? picture->GetPicture() : nullptr;
            if (shown && !shown->Empty()) painter.drawImage(box, shown->Image());
        } else {
            painter.setPen(pen);
            painter.setBrush(Page->PrintAsBlack ? QColor(Qt::white) : QColor(0xE1, 0xE1, 0xE1));
            painter.drawRoundedRect(inner, 2 * px, 2 * px);
            text(box, Obj->Rec().GetStr<rec::button::Caption>(), Qt::AlignCenter);
        }
        painter.restore();
        return;
    }
    const bool box13 = !dynamic && (status == status::field::Radio || status == status::field::Check);
    if (box13) {
        const bool checked = Obj->Rec().Get<rec::field::Checked>() != 0;
        painter.setPen(pen);
        painter.setBrush(Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        if (status == status::field::Radio) {
            painter.drawEllipse(inner);
            if (checked) {
                painter.setBrush(Qt::black);
                painter.setPen(Qt::NoPen);
                // The two numbers are radii, so the dot is half as wide and half as high as the
                // box.
                painter.drawEllipse(box.center(), box.width() / 4, box.height() / 4);
            }
        } else {
            painter.drawRect(inner);
            if (checked) {
                QPen tick(Qt::black);
                tick.setWidthF(1.5 * px);
                painter.setPen(tick);
                const QPolygonF mark{QPointF(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52),
                                     QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72),
                                     QPointF(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28)};
                painter.drawPolyline(mark);
            }
        }
        painter.restore();
        return;
    }
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    painter.drawRect(inner);
    const bool list = dynamic ? status == status::dyn::List : status == status::field::List;
    const bool combo = dynamic ? status == status::dyn::Combo : status == status::field::Combo;
    const bool memo = dynamic ? status == status::dyn::Memo : status == status::field::TextArea;
    if (list || combo) {
        const std::string block = dynamic ? std::string() : FieldBlock(*Obj);
        const TOptionFill fill = FillOptions(block, {}, list && Obj->Rec().Get<rec::field::Multiple>() != 0);
        if (combo) {
            // The drop-down button at the right, as wide as the box is high.
            const QRectF arrow(box.right() - box.height(), box.top(), box.height(), box.height());
            painter.setBrush(Page->PrintAsBlack ? QColor(Qt::white) : QColor(0xE1, 0xE1, 0xE1));
            painter.drawRect(arrow.adjusted(px / 2, px / 2, -px / 2, -px / 2));
            painter.setBrush(Qt::black);
            painter.setPen(Qt::NoPen);
            const QPointF c = arrow.center();
            const double a = arrow.height() / 6;
            painter.drawPolygon(QPolygonF{QPointF(c.x() - a, c.y() - a / 2), QPointF(c.x() + a, c.y() - a / 2),
                                          QPointF(c.x(), c.y() + a / 2)});
            // Without a chosen option the combo shows an empty field. The text ends before the
            // button.
            if (fill.ItemIndex >= 0 && fill.ItemIndex < int(fill.Items.size()))
                text(padded.adjusted(0, 0, -box.height(), 0), fill.Items[std::size_t(fill.ItemIndex)],
                     Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            const double row = PixelsToDotsY(MetricListItemHeight);
            double top = box.top() + 2 * px;
            // Just rows that fit whole are drawn: in a box 100 high with rows of 30 and a start at
            // 4, the rows at 4, 34 and 64 fit, and one at 94 does not.
            for (std::size_t i = 0; i < fill.Items.size() && top + row <= box.bottom(); ++i, top += row) {
                const QRectF line(box.left() + px, top, box.width() - 2 * px, row);
                // With several choices allowed the list of marks decides; where it does not reach,
                // the single index does.
                const bool selected = i < fill.Selected.size() ? fill.Selected[i] : int(i) == fill.ItemIndex;
                if (selected) painter.fillRect(line, QColor(0xD0, 0xD0, 0xD0));
                text(line.adjusted(2 * px, 0, 0, 0), fill.Items[i], Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        painter.restore();
        return;
    }
    // Other dynamic fields keep just their frame.
    if (dynamic) {
        painter.restore();
        return;
    }
    std::string value = ShownValue(*Obj);
    if (memo) {
        // Lines as typed, clipped to the box.
        painter.setClipRect(box);
        const double row = fm.height();
        double top = box.top() + 2 * px;
        std::size_t from = 0;
        // The end itself is a valid start, so an empty last line takes its turn, and the loop then
        // ends because from goes one beyond it.
        while (from <= value.size() && top < box.bottom()) {
            std::size_t to = value.find_first_of("\r\n", from);
            if (to == std::string::npos) to = value.size();
            text(QRectF(padded.left(), top, padded.width(), row), value.substr(from, to - from),
                 Qt::AlignLeft | Qt::AlignTop);
            top += row;
            // A carriage return with a line feed counts as one line end: in a, CR, LF, b the
            // second line starts at index 3.
            if (to < value.size() && value[to] == '\r' && to + 1 < value.size() && value[to + 1] == '\n') ++to;
            from = to + 1;
        }
    } else {
        // A password shows as many stars as it has characters.
        if (status == status::field::Password) value.assign(value.size(), '*');
        painter.setClipRect(box);
        text(padded, value, Qt::AlignLeft | Qt::AlignVCenter);
    }
    painter.restore();
}

// ---- TOKWpageP ----

TOKWpageP::~TOKWpageP() { ReleaseMirror(); }

// The vertical offset depends on the top of the area, so it is marked as unknown whenever the area
// changes.
void TOKWpageP::SetPrintArea(const QRect& area) {
    printArea_ = area;
    offsetY_ = -1;
}

// Computed once and kept, -1 meaning not yet known: unlike the vertical offset it is the same for
// all sheets. Riempi resets it for each page.
int TOKWpageP::PrintOffsetX() {
    if (offsetX_ == -1 && SetupDialog) offsetX_ = RoundInt(SetupDialog->MarginLeft() * SetupDialog->FactorX());
    return offsetX_ < 0 ? 0 : offsetX_;
}

// Turns flow positions into paper positions. With a margin of 200 dots and a sheet that begins at
// 900 the offset is -700, so what stands at 900 prints at 200. An offset that really is -1 is
// simply computed again.
int TOKWpageP::PrintOffsetY() {
    if (offsetY_ == -1 && SetupDialog)
        offsetY_ = RoundInt(SetupDialog->MarginTop() * SetupDialog->FactorY()) - printArea_.top();
    return offsetY_;
}

int TOKWpageP::CodePage() const {
    const TOKWoggetto* text = SourceObject ? SourceObject : PageText;
    return HypertextCodePage(text ? text->Hypertext() : nullptr);
}

QPainter* TOKWpageP::Canvas() const { return printer_ ? printer_->Canvas() : nullptr; }

std::string PrintJobTitle(const TOKWtesto& page) {
    // Both kinds of slash are looked for, so a path of either style is cut to the file name. A
    // page without a hypertext gives an empty name.
    std::string file = page.Hypertext() ? page.Hypertext()->OKWFileName : std::string();
    const std::size_t cut = file.find_last_of("\\/");
    if (cut != std::string::npos) file = file.substr(cut + 1);
    // The file name is the file system's, the page name the document's.
    const QString title = "TAVORA, " + FromFileName(file) +
                          " from pag: " + ToUnicode(page.GetName(), HypertextCodePage(page.Hypertext()));
    return ToUtf8(title);
}

// Prints one page as a part of a job: beginDoc opens the job, endDoc closes it, and pages between
// them pass false for both. Missing arguments are reported and nothing prints, while a missing
// printer or a job that does not start throws. The object passed in is returned, whether or not
// its mirror could be made.
TOKWoggetto* TOKWpageP::Riempi(TOKWtesto* obj, TPageSetupDialog* setup, bool beginDoc, bool endDoc) {
    if (!setup) {
        ShowError("pagesetupdialog=NIL");
        return obj;
    }
    SetupDialog = setup;
    if (!obj) {
        ShowInfo("Invalid use of TOKWpageP.Riempi");
        return nullptr;
    }
    // Lets go of the page printed before, so one TOKWpageP can print several pages in turn.
    ReleaseMirror();
    // A registered page is printed from a working copy that copy_ owns. A page that is not
    // registered is used directly and stays the caller's.
    if (obj->Registered()) {
        copy_ = obj->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Print, nullptr, nullptr);
        PageText = copy_.get();
        SourceObject = obj;
        PageIndex = obj->Index();
    } else {
        PageText = obj;
        SourceObject = nullptr;
        PageIndex = -1;
    }
    if (!PageText) return obj;
    printer_ = setup->Device();
    if (!printer_) throw ENoPrinter();
    if (beginDoc) {
        // Reset at the start of the job and read at its end, so one message covers all the pages.
        PrintState().ClippedTables = 0;
        printer_->SetTitle(PrintJobTitle(*obj));
        printer_->BeginDoc();
    } else if (printer_->Printing()) {
        // Each page of a job starts on a sheet of its own.
        printer_->NewPage();
    }
    if (!printer_->Printing()) throw EPrinterFailure("the print job did not start");
    PrintableWidth = printer_->PageWidth() - RoundInt((setup->MarginLeft() + setup->MarginRight()) * setup->FactorX());
    PrintableHeight =
        printer_->PageHeight() - RoundInt((setup->MarginTop() + setup->MarginBottom()) * setup->FactorY());
    // These must be set before CreatePrintual and Print, as every conversion from pixels to dots
    // reads them.
    PrintState().PrintAreaWidth = PrintableWidth;
    PrintState().FactorX = setup->FactorX();
    PrintState().FactorY = setup->FactorY();
    ImageScaleDotsX = RoundInt(ImageScale * setup->FactorX());
    ImageScaleDotsY = RoundInt(ImageScale * setup->FactorY());
    offsetX_ = -1;
    // A provisional area; PrintBody sets the real one before it draws.
    SetPrintArea(QRect(0, 0, 200, 200));
    // Mirror is a plain pointer that this class does not free; a text whose mirror is no box
    // prints nothing.
    Mirror = dynamic_cast<TOKWboxP*>(PageText->CreatePrintual(this));
    if (Mirror) Mirror->Print();
    if (endDoc) {
        printer_->EndDoc();
        if (PrintState().ClippedTables > 0)
            ShowInfo("A table is wider than the space between the margins: its right part may be cut off.");
    }
    return obj;
}

void TOKWpageP::ReleaseMirror() {
    // Cleared before the text goes, so that it is never left pointing at the mirror of a text that
    // was let go. The working copy is freed; of a page that belongs to the caller just the header
    // and footer copies are.
    Mirror = nullptr;
    if (copy_) {
        copy_.reset();
    } else if (PageText) {
        PageText->FreeHeaderFooter();
    }
    PageText = nullptr;
    SourceObject = nullptr;
}

// ---- factories ----

void InstallPrintMirrors() {
    SetTextPrintFactory([](TOKWtesto& text, void* owner) -> std::unique_ptr<TTextPrintBox> {
        // The owner comes as a bare pointer and the cast cannot check it: whoever creates a mirror
        // must pass a TOKWpageP or nullptr.
        auto* page = static_cast<TOKWpageP*>(owner);
        if (!page) return nullptr;
        auto box = std::make_unique<TOKWboxP>(page);
        // The width is set first because LoadPageText takes the layout width from the box.
        box->SetBounds(0, 0, page->PrintableWidth, page->PrintableHeight);
        box->BackPicture = text.GetImage();
        box->BackColor = text.Rec().Get<rec::page::BackColor>();
        // Without a parent this box is the origin from which AbsLeft and AbsTop count.
        box->ParentP = nullptr;
        return box;
    });
    // nullptr means that the object has no place in print: ReadRef then leaves it out of the
    // paragraph.
    SetPrintFactory([](TOKWoggetto& obj, void* owner) -> std::unique_ptr<TObjectControl> {
        auto* page = static_cast<TOKWpageP*>(owner);
        if (!page) return nullptr;
        const std::uint8_t sub = obj.Status();
        const auto rectangle = [&]() -> std::unique_ptr<TObjectControl> {
            auto r = std::make_unique<TZadRectangleP>(page);
            r->SetObject(&obj);
            return r;
        };
        switch (obj.Kind()) {
            case tabellaHtml: {
                auto t = std::make_unique<TZadTableP>(page);
                // Needs the page given to the constructor, since each cell is made with it, and
                // the factors, since the padding is converted to dots here.
                t->SetTable(&obj);
                return t;
            }
            case shortObj:
                if (sub == status::small::PlaceholderPanel ||
                    (sub >= status::small::Comment && sub <= status::small::LinkPlaceholder))
                    return rectangle();
                return nullptr;
            case immagineNew: {
                auto i = std::make_unique<TZadImageP>(page);
                i->SetObject(&obj);
                return i;
            }
            case inputStat:
                if ((sub >= status::field::Edit && sub <= status::field::TextArea) ||
                    (sub >= status::field::Radio && sub <= status::field::Combo) || sub == status::field::Floating)
                    return rectangle();
                return nullptr;
            case inputDin:
                if (sub == status::dyn::Memo || sub == status::dyn::List || sub == status::dyn::Combo ||
                    sub == status::dyn::LiveList || sub == status::dyn::ServerHtml)
                    return rectangle();
                return nullptr;
            case bottoneCGI:
            case inizioForm:
            case multiMedia: return rectangle();
            default: return nullptr;
        }
    });
}

}  // namespace tavora
