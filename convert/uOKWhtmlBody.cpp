// The page text writer: paragraphs, runs, entities, links and tables of a
// page's tagged text.
#include "convert/uOKWhtmlBody.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "convert/uOKWhtmlText.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "foundation/u3Const.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

bool IsHexDigitChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsLinkKind(int kind) {
    return kind == testoHtml || kind == internetLink || kind == zipLink || kind == genLink || kind == programma ||
           kind == speclink;
}

std::int32_t ParseNumber(std::string_view text) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    std::from_chars(first, last, value);
    return value;
}

// A length in pixels in a paragraph's unit, as a style sheet writes it.
std::string CssLength(std::int32_t pixels, std::uint8_t unit) {
    const std::uint8_t u = unit < CssUnitNames.size() ? unit : std::uint8_t(umPixel);
    const float value = ConvertUnit(umPixel, TUnitOfMeasure(u), float(pixels));
    return std::to_string(std::lround(value)) + std::string(CssUnitNames[u]);
}

}  // namespace

// Reads the attributes of a paragraph or run head in their fixed order: each
// is its letter(s) and value followed by one blank; one that is not next is
// absent and the reader stays where it is.
class THeadReader {
public:
    explicit THeadReader(std::string_view inside) : s_(inside) {}

    bool Int(char letter, std::int32_t& value) {
        std::string_view raw;
        if (!Raw(letter, raw)) return false;
        value = ParseNumber(raw);
        return true;
    }
    bool Color(char letter, std::uint32_t& value) {
        std::string_view raw;
        if (!Raw(letter, raw)) return false;
        value = HexColorToColor(raw);
        return true;
    }
    bool Face(std::string& face) {
        SkipBlanks();
        if (p_ + 1 >= s_.size() || s_[p_] != 'F' || s_[p_ + 1] != '"') return false;
        const std::size_t close = s_.find('"', p_ + 2);
        if (close == std::string_view::npos) {
            ShowInfo(std::string(TruncatedLineMessage));
            p_ = s_.size();
            return false;
        }
        face.assign(s_.substr(p_ + 2, close - p_ - 2));
        p_ = close + 1;
        return true;
    }

private:
    void SkipBlanks() {
        while (p_ < s_.size() && s_[p_] == ' ') ++p_;
    }
    bool Raw(char letter, std::string_view& raw) {
        SkipBlanks();
        if (p_ >= s_.size() || s_[p_] != letter) return false;
        const std::size_t blank = s_.find(' ', p_ + 1);
        if (blank == std::string_view::npos) {
            ShowError(std::string(TruncatedLineMessage));
            p_ = s_.size();
            return false;
        }
        raw = s_.substr(p_ + 1, blank - p_ - 1);
        p_ = blank + 1;
        return true;
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

THtmlBodyWalk::THtmlBodyWalk(TOKWtoHtml& converter, int& flags, THtmlContext& context, TOKWoggetto& page, bool ownText)
    : conv_(converter),
      set_(page.Hypertext() ? page.Hypertext() : converter.LinkedOKWset()),
      flags_(flags),
      ctx_(context),
      page_(page),
      text_(dynamic_cast<TOKWtesto*>(&page)),
      ownText_(ownText) {
    states_.Current()->Reset();
    baseFont_.Name = "Arial";
    runFont_ = baseFont_;
}

std::string THtmlBodyWalk::Run() {
    // A frame page that must not be shown alone sends the reader to the
    // page it belongs to, at the anchor the link named.
    if (ownText_ && ctx_.Mode == wmVariant && page_.Kind() == testoHtml &&
        page_.Rec().Get<rec::page::NoSingleFrame>() != 0) {
        out_ += "<script language=javascript>\n<!--\nif(self.name==top.name){\nlocation.href=\"" +
                EncodeJsString(conv_.PageHref(&page_, wmPage)) + "\"+location.hash\n}\n// -->\n</script>\n";
    }
    // A copy: nothing the walk does reaches the page's own bytes.
    const std::string* bytes = MainBytes(page_);
    const std::string text = bytes ? bytes->substr(0, TaggedTextEnd(*bytes)) : std::string();
    out_.reserve(out_.size() + text.size() * 2);
    Walk(text);
    CloseAtEnd();
    if (formsOpened_ > 0) out_ += "</form>";
    return std::move(out_);
}

TOKWoggetto* THtmlBodyWalk::Resolve(std::uint32_t id) const {
    const std::uint8_t top = std::uint8_t(id >> 24);
    if (top == WorkingIdTop) return nullptr;
    if (top == LocalIdTop) return text_ ? text_->GetObjectByRef(std::int32_t(id)) : nullptr;
    TOKWoggetto* object = set_ ? set_->GetObject(std::int32_t(id)) : nullptr;
    return object && !object->IsFree() ? object : nullptr;
}

void THtmlBodyWalk::Walk(std::string_view text) {
    TTagScanner scanner(text);
    std::size_t p = 0;
    const std::size_t end = scanner.End();
    while (p < end) {
        const char c = text[p];
        if (c == '<') {
            scanner.Seek(p);
            TTagInfo tag;
            if (!scanner.Next(tag) || tag.offset != p) break;  // a tag left open ends the text
            const std::string_view whole = tag.In(text);
            const char letter = tag.letter;
            if (letter == '$') {
                if (tag.isRef) {
                    if (TOKWoggetto* object = Resolve(tag.id)) {
                        if (IsLinkKind(object->Kind()))
                            LinkStart(*object);
                        else if (object->Kind() == tabellaHtml)
                            TableStart(*object);
                        else
                            WriteObject(*object);
                    }
                }
                p = tag.End();
            } else if (letter == '%') {
                CloseLink();
                p = tag.End();
            } else if (letter == 'D' || letter == 'F' || letter == 'R') {
                const char close[4] = {'<', char(letter + ('a' - 'A')), '>', '\0'};
                const std::size_t found = text.substr(0, end).find(close, tag.End());
                if (found == std::string_view::npos) break;
                p = found + 3;
            } else if (letter == 'T') {
                CellEnd();
                p = tag.End();
            } else if (letter == 'Y') {
                RunHead(whole.substr(2, whole.size() - 3));
                p = tag.End();
            } else if (letter == 'Z') {
                ParagraphStart(whole);
                p = tag.End();
            } else {
                p = tag.End();
            }
            continue;
        }
        if (c == '&') {
            const char* start = text.data() + p;
            const char* q = start;
            DecodeEntityAt(q, text.data() + end);
            if (q <= start) q = start + 1;
            FontChange();
            out_.append(start, std::size_t(q - start));
            previousBlank_ = false;
            cellEmpty_ = false;
            p += std::size_t(q - start);
            continue;
        }
        cellEmpty_ = false;
        unsigned char ch = static_cast<unsigned char>(c);
        if (ch == ' ' && previousBlank_) {
            ch = 160;  // a blank after a blank stays visible; the text keeps its blank
        } else {
            previousBlank_ = ch == ' ';
        }
        FontChange();
        // Most characters stand for themselves: no string made for them.
        if (ch >= 32 && ch < 127 && ch != '<' && ch != '>')
            out_ += char(ch);
        else
            out_ += EncodeEntity(ch);
        ++p;
        // With no run waiting to be opened, the plain characters up to the
        // next blank, tag or entity are copied at once: each would do just
        // what the one above did.
        if (!runPending_) {
            std::size_t q = p;
            while (q < end && text[q] > ' ' && text[q] < 127 && text[q] != '<' && text[q] != '>' && text[q] != '&') ++q;
            if (q > p) {
                out_.append(text.data() + p, q - p);
                previousBlank_ = false;
                p = q;
            }
        }
    }
}

// ---- paragraphs and runs ----

void THtmlBodyWalk::ReadFontAttributes(THeadReader& reader, TMyFont& font) {
    std::uint32_t color = 0;
    std::int32_t n = 0;
    std::string face;
    if (reader.Color('c', color)) font.Color = color;
    if (reader.Face(face)) font.Name = face;
    if (reader.Int('s', n)) font.Size = n;
    if (reader.Int('i', n)) font.Style = n == 1 ? (font.Style | fsItalic) : (font.Style & ~fsItalic);
    if (reader.Int('g', n)) font.Style = n == 1 ? (font.Style | fsBold) : (font.Style & ~fsBold);
    // All four style bits: bold, italic, underline and strike-out.
    if (reader.Int('y', n)) font.Style = std::uint8_t((font.Style & ~0x0F) | (n & 0x0F));
    if (reader.Int('p', n)) font.Position = std::uint8_t(n);
}

void THtmlBodyWalk::RunHead(std::string_view inside) {
    if (!runPending_) runFont_ = baseFont_;
    THeadReader reader(inside);
    ReadFontAttributes(reader, runFont_);
    runPending_ = true;
}

void THtmlBodyWalk::ParagraphStart(std::string_view head) {
    previousBlank_ = false;
    // The link ends with its paragraph's element.
    CloseLink();
    // The pseudo-paragraph that carries the page-placed objects.
    if (head == "<Z S0 f0 >") return;

    THeadReader reader(head.substr(2, head.size() - 3));
    std::int32_t index = 0;
    if (!reader.Int('S', index)) return;
    TOKWoggetto* style = set_ ? set_->GetObjectAt(stileParagrafo, index) : nullptr;
    if (!style || style->IsFree()) return;
    const TObjectRecord& r = style->Rec();
    styleIndex_ = index;
    baseFont_.Name = r.GetStr<rec::style::FontName>();
    baseFont_.Size = r.Get<rec::style::Size>();
    baseFont_.Color = r.Get<rec::style::Color>();
    baseFont_.Style = r.Get<rec::style::StyleBits>();
    baseFont_.Position = r.Get<rec::style::Position>();
    paragraphLink_ = {r.Get<rec::style::LinkSize>(), r.Get<rec::style::LinkColor>(), r.Get<rec::style::LinkStyle>()};

    THt2State& state = *states_.Current();
    if (paragraphOpen_) out_ += "&#160;" + CloseRuns() + ParagraphCloseTags(state);
    out_ += CloseRuns();  // runs outside any paragraph end before it
    out_ += "<div";

    runFont_ = baseFont_;
    ReadFontAttributes(reader, runFont_);
    runPending_ = false;

    state.TakeStyleRecord(r);
    state.Numbering = r.Get<rec::style::Numbering>();
    state.ScriptPosition = r.Get<rec::style::Position>();
    state.SetRunFont(runFont_);

    std::int32_t n = 0;
    std::uint32_t color = 0;
    reader.Int('P', n);
    std::string css;
    if (reader.Int('A', n)) {
        state.Set<rec::style::Alignment>(std::uint8_t(n));
        if (std::size_t(n) < HtmlAlignNames.size()) css += "text-align: " + std::string(HtmlAlignNames[n]) + ";";
    }
    const std::uint8_t align = state.Get<rec::style::Alignment>();
    if (align != 0 && align < HtmlAlignNames.size()) out_ += " align=\"" + std::string(HtmlAlignNames[align]) + "\"";
    if (reader.Int('N', n)) {
        state.Numbering = std::uint8_t(n);
        css += n == 6 ? "list-style-type:decimal;" : n == 10 ? "list-style-type:disc;" : "list-style-type:none;";
    }
    if (reader.Int('M', n)) state.Set<rec::style::Unit>(std::uint8_t(n));
    const auto length = [&](char letter, auto field, const char* name) {
        std::int32_t v = 0;
        if (!reader.Int(letter, v)) return;
        state.Set<decltype(field)>(std::int16_t(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX)));
        css += std::string(name) + CssLength(v, state.Get<rec::style::Unit>()) + ";";
    };
    length('L', rec::style::LineHeight{}, "line-height: ");
    length('I', rec::style::FirstIndent{}, "text-indent: ");
    length('l', rec::style::LeftIndent{}, "margin-left: ");
    length('r', rec::style::RightIndent{}, "margin-right: ");
    length('t', rec::style::SpaceBefore{}, "margin-top: ");
    length('b', rec::style::SpaceAfter{}, "margin-bottom: ");
    if (reader.Color('C', color)) state.Set<rec::style::LinkColor>(color);
    if (reader.Int('S', n)) state.Set<rec::style::LinkSize>(std::int16_t(n));
    if (reader.Int('Y', n))
        state.Set<rec::style::LinkStyle>(std::uint8_t(state.Get<rec::style::LinkStyle>() | (n & 7)));

    out_ += " class=\"s" + std::to_string(index) + "\"";
    out_ += css.empty() ? ">" : " style=\"" + css + "\">";
    out_ += "\n";

    switch (state.Numbering) {
        case 6:
            out_ += "<!lisnum>" + std::to_string(counter_) + ". <!/lisnum>";
            ++counter_;
            break;
        case 10:
            // The item stands in a list of its own, so that the page nests
            // validly (a form may start between two bulleted paragraphs).
            out_ += std::string(BulletListOpen);
            counter_ = 1;
            break;
        default: counter_ = 1; break;
    }

    OpenRuns(runFont_);
    state.FontOpen = !open_.font.empty();
    reopen_ = false;
    paragraphOpen_ = true;
}

// ---- run tags ----
//
// The run tags open at any time are kept in one order, outermost first: the
// font tag, "<b>", "<i>", then "<sub>" or "<sup>". A change closes the open
// tags from the first one that differs, innermost first, and opens the new
// ones in the same order, so that tags always close in the element that
// opened them. A link closes them before its "<a" and before its "</a>";
// they are opened again (reopen_) at the next text.

namespace {

// The tags of a run, outermost first: (open, close).
std::vector<std::pair<std::string, std::string_view>> RunTags(const std::string& font, bool bold, bool italic,
                                                              std::uint8_t position) {
    std::vector<std::pair<std::string, std::string_view>> tags;
    if (!font.empty()) tags.emplace_back(font, "</font>");
    if (bold) tags.emplace_back("<b>", "</b>");
    if (italic) tags.emplace_back("<i>", "</i>");
    if (position == 1) tags.emplace_back("<sub>", "</sub>");
    if (position == 2) tags.emplace_back("<sup>", "</sup>");
    return tags;
}

}  // namespace

THtmlBodyWalk::TOpenRun THtmlBodyWalk::WantedRun(const TMyFont& font) const {
    return {RunFontTag(baseFont_, font, conv_.ExpCompatibleOB), (font.Style & fsBold) != 0,
            (font.Style & fsItalic) != 0, std::uint8_t(font.Position == 1 || font.Position == 2 ? font.Position : 0)};
}

void THtmlBodyWalk::OpenRuns(const TMyFont& font) {
    const TOpenRun want = WantedRun(font);
    const auto now = RunTags(open_.font, open_.bold, open_.italic, open_.position);
    const auto next = RunTags(want.font, want.bold, want.italic, want.position);
    std::size_t same = 0;
    while (same < now.size() && same < next.size() && now[same].first == next[same].first) ++same;
    for (std::size_t k = now.size(); k > same; --k) out_ += now[k - 1].second;
    for (std::size_t k = same; k < next.size(); ++k) out_ += next[k].first;
    open_ = want;
}

std::string THtmlBodyWalk::CloseRuns() {
    std::string tags;
    const auto now = RunTags(open_.font, open_.bold, open_.italic, open_.position);
    for (std::size_t k = now.size(); k > 0; --k) tags += now[k - 1].second;
    open_ = {};
    if (THt2State* state = states_.Current()) state->FontOpen = false;
    return tags;
}

void THtmlBodyWalk::FontChange() {
    if (!runPending_ && !reopen_) return;
    THt2State& state = *states_.Current();
    // A pending run, or the run in force again after a link's tag.
    const TMyFont run = runPending_ ? runFont_ : state.RunFont();
    OpenRuns(run);
    state.SetRunFont(run);
    state.FontOpen = !open_.font.empty();
    runPending_ = false;
    reopen_ = false;
}

void THtmlBodyWalk::CloseAtEnd() {
    FontChange();
    // A text with fewer cell ends than its tables have cells (damaged or
    // imported text): the open cells, rows and tables are closed here, the
    // inner tables first.
    CloseLink();
    while (!tables_.empty()) {
        TOpenTable& top = tables_.back();
        const TObjectRecord& r = top.table->Rec();
        top.cells = std::max<int>(r.Get<rec::table::Columns>(), 1) * std::max<int>(r.Get<rec::table::Rows>(), 1);
        CellEnd();
    }
    const THt2State& state = *states_.Current();
    if (paragraphOpen_) out_ += "&#160;" + CloseRuns() + ParagraphCloseTags(state);
    out_ += CloseRuns();
    paragraphOpen_ = false;
}

// ---- links ----

TLinkLook THtmlBodyWalk::StateLinkLook() const {
    const THt2State& s = *states_.Current();
    return {s.Get<rec::style::LinkSize>(), s.Get<rec::style::LinkColor>(), s.Get<rec::style::LinkStyle>()};
}

std::string THtmlBodyWalk::OpenLinkTag(TOKWoggetto& link) {
    return conv_.LinkOpenTag(link, styleIndex_, paragraphLink_, StateLinkLook(), flags_, ctx_);
}

void THtmlBodyWalk::LinkStart(TOKWoggetto& link) {
    out_ += CloseRuns();
    if (openLink_) out_ += "</a>";
    if (link.Kind() == genLink && ctx_.Files) AddOnce(*ctx_.Files, &link);
    if (link.Kind() == programma && ctx_.Files) {
        if (TOKWoggetto* image = link.GetImage()) AddOnce(*ctx_.Files, image);
    }
    openLink_ = &link;
    out_ += OpenLinkTag(link) + ">";
    reopen_ = true;
}

// ---- tables ----

std::string THtmlBodyWalk::Background(std::uint32_t value) {
    if (value < 0x1000000u) return " bgcolor=\"#" + ColorToHex(value) + "\"";
    if (rec::table::IsBackgroundPicture(std::int32_t(value))) {
        TOKWoggetto* image = set_ ? set_->GetObjectAt(immagine, std::int32_t(value & 0xFFFFFFu)) : nullptr;
        if (!image || image->IsFree()) return {};
        if (ctx_.Files) AddOnce(*ctx_.Files, image);
        return " background=\"" + conv_.PageHref(image, ctx_.Mode) + "\"";
    }
    return {};
}

void THtmlBodyWalk::TableStart(TOKWoggetto& table) {
    CloseLink();
    cellEmpty_ = false;
    previousBlank_ = false;
    counter_ = 1;
    THt2State& state = *states_.Current();
    out_ += CloseRuns();
    reopen_ = false;
    const std::uint8_t align = state.Get<rec::style::Alignment>();
    const std::int16_t rightMargin = state.Get<rec::style::RightIndent>();
    states_.Push();
    states_.Current()->Reset();
    tables_.push_back({&table, 0, paragraphOpen_});

    const TObjectRecord& r = table.Rec();
    out_ += "<table";
    if (align == 1) {
        out_ += " style=\"margin-left:auto;margin-right:" +
                std::to_string(std::lround(ConvertUnit(umPixel, umMillimeters, float(rightMargin)))) + "mm\"";
    } else if (align == 2) {
        out_ += " style=\"margin-left:auto;margin-right:auto\"";
    }
    out_ += " width=\"";
    out_ += r.Get<rec::table::WidthInPercent>() ? std::to_string(r.Get<rec::table::WidthPercent>()) + "%"
                                                : std::to_string(r.Get<rec::table::WidthPixels>());
    out_ += "\" border=\"" + std::to_string(r.Get<rec::table::Border>()) + "\" cellpadding=\"" +
            std::to_string(r.Get<rec::table::Padding>()) + "\" cellspacing=\"" +
            std::to_string(r.Get<rec::table::Spacing>()) + "\"";
    out_ += Background(std::uint32_t(r.Get<rec::table::Background>()));
    out_ += conv_.ObjectHtmlAttributes(table, flags_, ctx_);
    out_ += ">\n";
    CellEnd();
    paragraphOpen_ = false;
}

void THtmlBodyWalk::CloseLink() {
    if (!openLink_) return;
    out_ += CloseRuns() + "</a>";
    openLink_ = nullptr;
    reopen_ = true;
}

void THtmlBodyWalk::CellEnd() {
    if (tables_.empty()) return;
    // A link never reaches over a cell's end.
    CloseLink();
    TOpenTable& top = tables_.back();
    const TObjectRecord& r = top.table->Rec();
    // A damaged record still gets one row of one cell: the table is always
    // written with rows and cells around its text.
    const int cols = std::max<int>(r.Get<rec::table::Columns>(), 1);
    const int rows = std::max<int>(r.Get<rec::table::Rows>(), 1);
    const int a = top.cells++;
    if (a < cols * rows) {
        const int row = a / cols;
        const int e = a % cols;
        THt2State& state = *states_.Current();
        // Only a paragraph the cell opened is closed.
        const std::string close = (cellEmpty_ ? std::string("&#160;") : std::string()) + CloseRuns() +
                                  (paragraphOpen_ ? ParagraphCloseTags(state) : std::string());
        reopen_ = false;
        if (e > 0) {
            out_ += close + "</td>\n";
        } else {
            if (a > 0) out_ += close + "</td></tr>\n";
            out_ += "<tr>\n";
        }
        state.Reset();
        cellEmpty_ = true;
        out_ += "<td";
        if (e < rec::table::MaxColumns) {
            const std::uint8_t mode = r.Byte(rec::table::WidthModesOffset + std::size_t(e));
            const std::int16_t width = r.At<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * std::size_t(e));
            if (mode == 0)
                out_ += " width=\"" + std::to_string(width) + "%\"";
            else if (mode == 1)
                out_ += " width=\"" + std::to_string(width) + "\"";
        }
        const std::uint8_t valign = r.Get<rec::table::Byte96>();
        out_ += " valign=\"" + std::string(VerticalAlignNames[valign < VerticalAlignNames.size() ? valign : 0]) + "\"";
        if (const std::string* cells = MainBytes(*top.table)) {
            const std::size_t at = (std::size_t(row) * std::size_t(cols) + std::size_t(e)) * 4;
            if (at + 4 <= cells->size()) {
                std::uint32_t value = 0;
                std::memcpy(&value, cells->data() + at, 4);
                out_ += " " + Background(value);
            }
        }
        out_ += ">\n";
    } else {
        THt2State& state = *states_.Current();
        out_ += (cellEmpty_ ? "&#160;" : "") + std::string("\n") + CloseRuns() +
                (paragraphOpen_ ? ParagraphCloseTags(state) : std::string()) + "</td></tr></table>";
        reopen_ = false;
        cellEmpty_ = false;
        states_.Pop();
        // The paragraph that holds the table ends with it; its runs were
        // closed when the table started.
        const THt2State& restored = *states_.Current();
        if (top.paragraphWasOpen) out_ += ParagraphCloseTags(restored);
        tables_.pop_back();
    }
    paragraphOpen_ = false;
}

// ---- the body tag, the walk's entry point and shared helpers ----

namespace {

// True when text[at] ("&") starts an entity: "&name;", "&#digits;" or
// "&#x" hex digits ";".
bool StartsEntity(std::string_view text, std::size_t at) {
    std::size_t p = at + 1;
    const auto isAlnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (p < text.size() && text[p] == '#') {
        ++p;
        const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        if (hex) ++p;
        const std::size_t digits = p;
        while (p < text.size() && (hex ? IsHexDigitChar(text[p]) : (text[p] >= '0' && text[p] <= '9'))) ++p;
        return p > digits && p < text.size() && text[p] == ';';
    }
    const std::size_t name = p;
    while (p < text.size() && isAlnum(text[p])) ++p;
    return p > name && p < text.size() && text[p] == ';';
}

}  // namespace

std::string EscapeTextareaText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&' && !StartsEntity(text, i))
            out += "&#38;";  // a lone "&" is text
        else
            out += c;
    }
    return out;
}

}  // namespace tavora
