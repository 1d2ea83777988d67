/*
 * Reads the opening part of an RTF document into tables the body reader can ask: fonts with their
 * code pages, colours, paragraph styles and list formats. ReadHeader walks the document's first
 * words and groups, hands each group to ReadHeaderGroup, which picks the reader for its table, and
 * leaves the cursor where the body begins. Styles become objects of the hypertext, built by
 * applying their control words through ApplyFormatWord, which looks up fonts and colours in the
 * tables read so far. Later lookups by RTF number answer with a fallback when the number is
 * unknown. One reader serves one document, because the tables are only added to.
 */
#include "convert/uOKWrtfHeader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "convert/uOKWconv.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// Saturates instead of wrapping: 40000 is stored as 32767, not as a negative number.
std::int16_t I16(std::int64_t v) { return std::int16_t(std::clamp<std::int64_t>(v, -32768, 32767)); }

// A negative toggle leaves the bit alone, 0 clears it and anything above sets it. The other style
// bits keep their values.
void SetBit(TObjectRecord& r, std::uint8_t bit, int toggle) {
    if (toggle < 0) return;
    std::uint8_t bits = r.Get<rec::style::StyleBits>();
    bits = toggle ? std::uint8_t(bits | bit) : std::uint8_t(bits & ~bit);
    r.Set<rec::style::StyleBits>(bits);
}

// up and dn: the position each gives; -1 leaves it.
int RaisePosition(std::int32_t v, bool up) {
    // Position 1 is what "sub" stores and 2 what "super" stores. A word without a number counts as
    // a positive one, and a negative number turns the direction round: "up" with -6 gives 1, "dn"
    // with -6 gives 2. Beyond 10000 either way the answer is -1.
    if (v == RtfNoValue || (v >= 1 && v <= 10000)) return up ? 2 : 1;
    if (v >= -10000 && v <= -1) return up ? 1 : 2;
    if (v == 0) return 0;
    return -1;
}

// The Windows code page of an RTF font character set; 0 for the ANSI,
// default and symbol sets and any the format does not define.
int CharsetCodePage(std::int32_t charset) {
    switch (charset) {
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 130: return 1361;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 255: return 437;
        default: return 0;
    }
}

}  // namespace

// Applies one control word to a style record. The first letter picks the case and the whole name
// is then compared, so a word that is not handled changes nothing. Words must be applied in
// document order, since a later one overwrites an earlier one. `styleSheet` changes only how
// paragraph spacing and the right indent are adjusted.
void ApplyFormatWord(TObjectRecord& r, const TRtfWord& w, const TRtfHeader& header, bool styleSheet) {
    // Compared as views: a length that differs answers at once, where the
    // string's own comparison called memcmp for every candidate.
    const std::string_view n = w.name;
    const std::int32_t v = w.value;
    // The switch below reads n[0], so an empty name must leave here.
    if (n.empty()) return;
    switch (n[0]) {
        case 'b':
            if (n == "b") SetBit(r, 1, RtfToggle(v));
            return;
        case 'i':
            if (n == "i") SetBit(r, 2, RtfToggle(v));
            return;
        case 's':
            if (n == "strike") {
                SetBit(r, 8, RtfToggle(v));
            } else if (n == "sub") {
                r.Set<rec::style::Position>(1);
            } else if (n == "super") {
                r.Set<rec::style::Position>(2);
            } else if (n == "sb" || n == "sa") {
                if (!RtfHasNumber(v)) return;
                int px = RtfTwipsToPx(v);
                // A style cannot have negative spacing, while the same word outside the style
                // sheet keeps its negative value.
                if (styleSheet && px < 0) px = 0;
                if (n == "sb")
                    r.Set<rec::style::SpaceBefore>(I16(px));
                else
                    r.Set<rec::style::SpaceAfter>(I16(px));
            } else if (n == "sl") {
                if (!RtfHasNumber(v)) return;
                // Negative heights are kept as negative pixels but stop at -31999, so that they
                // cannot collide with -32000, the mark stored for zero and every positive value.
                r.Set<rec::style::LineHeight>(v < 0 ? I16(std::max(RtfTwipsToPx(v), -31999)) : std::int16_t(-32000));
            }
            return;
        case 'u':
            if (n == "ul" || n == "uld" || n == "uldb")
                SetBit(r, 4, RtfToggle(v));
            else if (n == "ulnone")
                SetBit(r, 4, 0);
            else if (n == "up") {
                const int p = RaisePosition(v, true);
                if (p >= 0) r.Set<rec::style::Position>(std::uint8_t(p));
            }
            return;
        case 'd':
            if (n == "dn") {
                const int p = RaisePosition(v, false);
                if (p >= 0) r.Set<rec::style::Position>(std::uint8_t(p));
            }
            return;
        case 'n':
            if (n == "nosupersub") r.Set<rec::style::Position>(0);
            return;
        case 'f':
            if (n == "f") {
                // A font number missing from the table gives the fallback name, and a name is cut
                // to 32 bytes.
                if (RtfHasNumber(v) && v >= 0) r.SetStr<rec::style::FontName>(header.FontName(v).substr(0, 32));
            } else if (n == "fs") {
                // RTF counts font sizes in half points: 24 gives 12, and 25 also gives 12 because
                // the division drops the half.
                if (RtfHasNumber(v) && v >= 0) r.Set<rec::style::Size>(I16(v / 2));
            } else if (n == "fi") {
                if (RtfHasNumber(v)) r.Set<rec::style::FirstIndent>(I16(RtfTwipsToPx(v)));
            }
            return;
        case 'c':
            if (n == "cf" && RtfHasNumber(v) && v >= 0) r.Set<rec::style::Color>(header.ColorAt(v));
            return;
        case 'q':
            if (n.size() == 2 && RtfPresent(v)) {
                const char a = n[1];
                if (a == 'l') r.Set<rec::style::Alignment>(0);
                if (a == 'r') r.Set<rec::style::Alignment>(1);
                if (a == 'c') r.Set<rec::style::Alignment>(2);
                if (a == 'j') r.Set<rec::style::Alignment>(3);
            }
            return;
        case 'l':
            if (n == "li" && RtfHasNumber(v)) r.Set<rec::style::LeftIndent>(I16(RtfTwipsToPx(v)));
            return;
        case 'r':
            if (n == "ri" && RtfHasNumber(v)) {
                int px = RtfTwipsToPx(v);
                // In the style sheet only an indent of exactly 0 gets the minimum added. Elsewhere
                // 0 to 2 pixels do, so 2 pixels stay 2 in a style but become 2 plus the minimum in
                // the body. Negative indents are kept.
                if (styleSheet ? px == 0 : (px >= 0 && px <= 2)) px += MinIndentPx();
                r.Set<rec::style::RightIndent>(I16(px));
            }
            return;
        case 'p':
            if (n == "plain") {
                // Only the style bits and the size are reset; font, colour and position keep what
                // earlier words gave them.
                r.Set<rec::style::StyleBits>(0);
                r.Set<rec::style::Size>(10);
            }
            return;
        default: return;
    }
}

std::string TRtfHeader::FontName(std::int32_t number) const {
    // When a number was defined twice the first entry wins.
    for (const auto& [n, name] : fonts_)
        if (n == number) return name;
    return "Arial";
}

int TRtfHeader::FontCodePage(std::int32_t number) const {
    for (const auto& [n, codePage] : fontCodePages_)
        if (n == number) return codePage;
    return 0;
}

TCharsetDecoder* TRtfHeader::Decoder(int codePage) {
    // A decoder is kept even when its character set is not known, so a bad code page is looked up
    // once and answers nullptr from then on. The header owns the decoders; callers must not delete
    // them.
    auto it = decoders_.find(codePage);
    if (it == decoders_.end())
        it = decoders_.emplace(codePage, std::make_unique<TCharsetDecoder>(CodePageCharset(codePage))).first;
    return it->second->Known() ? it->second.get() : nullptr;
}

std::uint32_t TRtfHeader::ColorAt(std::int32_t index) const {
    // An index outside the table, or a table that was never read, gives colour 0.
    return index >= 0 && std::size_t(index) < colors_.size() ? colors_[std::size_t(index)] : 0;
}

std::int32_t TRtfHeader::MapStyle(std::int32_t rtfNumber) const {
    // The two vectors run in parallel: entry k of one belongs to entry k of the other. A number
    // not registered yet gives index 0, the same answer as for the first style.
    for (std::size_t k = 0; k < styleNumbers_.size(); ++k)
        if (styleNumbers_[k] == rtfNumber) return styleIndices_[k];
    return 0;
}

void TRtfHeader::ApplyStyleWords(TObjectRecord& style, const TRtfWords& words) const {
    for (const TRtfWord& w : words) ApplyFormatWord(style, w, *this, true);
    const std::int16_t left = style.Get<rec::style::LeftIndent>();
    // The second test catches a hanging indent whose first line starts at the margin: left 20 with
    // first -20 puts that line at 0. Adding the minimum to the left indent moves the whole
    // paragraph and keeps the hang.
    if (left == 0 || left == -style.Get<rec::style::FirstIndent>())
        style.Set<rec::style::LeftIndent>(I16(left + MinIndentPx()));
}

// Takes over `style` and may delete it: afterwards the caller's pointer names the object that
// really stands for the style, either an existing one or the one passed in. A style that equals an
// existing one is shared first, then one of the same name.
void TRtfHeader::RegisterStyle(TOKWoggetto*& style, const std::string& name, std::int32_t rtfNumber) {
    TOKWoggetto* found = set_.FindSameStyle(*style);
    if (!found && !name.empty()) found = set_.GetStyleByName(name);
    // A heading must keep its own name even if another style looks the same. The match is then
    // replaced by a lookup by name, and when that finds nothing a new style is registered below.
    if (found && IsHeadingName(name) && !SameNameAZ(found->GetName(), name)) found = set_.GetStyleByName(name);
    if (found) {
        delete style;
        style = found;
    } else {
        if (!name.empty()) style->SetName(set_.UniqueStyleName(name).substr(0, 32));
        style->Register(-1);
        // If the hypertext does not accept the style, its first paragraph style stands in, which
        // may be missing; hence the null test below.
        if (!style->Registered()) {
            delete style;
            style = set_.GetObjectAt(stileParagrafo, 0);
        }
    }
    // Both vectors must grow together, or MapStyle pairs numbers with the wrong styles. ReadHeader
    // also takes a non-empty list as the sign that a header was read.
    styleNumbers_.push_back(rtfNumber);
    styleIndices_.push_back(style ? style->Index() : 0);
}

// Expects the cursor behind the table's opening word and passes the table's closing brace.
void TRtfHeader::ReadFontTable(TRtfCursor& c) {
    // Entries in groups ("{\f0\froman{\*\panose ..}Times;}") or one after
    // the other in the table itself ("\f0\fswiss Helvetica;\f1 Menlo;").
    TRtfWords words;  // one list for the whole table
    while (!c.AtEnd()) {
        SkipBreaksAndBlank(c);
        const int ch = c.Peek();
        if (ch == '}') {
            c.Skip();
            return;
        }
        const bool grouped = ch == '{';
        if (grouped) c.Skip();
        words.clear();
        ReadControlWords(c, words);
        const std::int32_t f = ControlValue("f", words);
        // Without a numbered "f" the value of the entry's first word serves as the font number,
        // and 0 when it has no words.
        const std::int32_t number = RtfHasNumber(f) ? f : (words.empty() ? 0 : words.front().value);
        std::string name;
        while (!c.AtEnd() && c.Peek() != ';' && c.Peek() != '}') {
            if (c.Peek() == '{') {
                SkipNextGroup(c);
            } else if (c.Peek() == '\\') {
                const std::size_t before = c.pos;
                ReadControlWords(c, words);
                // ReadControlWords does not move over an escape it cannot read as a word. Skipping
                // the backslash and the byte after it keeps this loop from standing still.
                if (c.pos == before) c.Skip(2);
            } else if (c.Peek() == '\r' || c.Peek() == '\n') {
                c.Skip();
            } else {
                name.push_back(char(c.Peek()));
                c.Skip();
            }
        }
        if (c.Peek() == ';') c.Skip();
        // An empty entry, such as a stray semicolon, is not recorded.
        if (!words.empty() || !name.empty()) {
            fonts_.emplace_back(number, name);
            const std::int32_t cpg = ControlValue("cpg", words);
            // An explicit code page within range wins over the character set: cpg 1251 with
            // fcharset 0 gives 1251, and fcharset 204 alone also gives 1251. When neither yields a
            // page, nothing is stored and FontCodePage answers 0.
            const int codePage = RtfHasNumber(cpg) && cpg > 0 && cpg < 100000
                                     ? int(cpg)
                                     : CharsetCodePage(ControlValue("fcharset", words));
            if (codePage > 0) fontCodePages_.emplace_back(number, codePage);
        }
        // A grouped entry is left through its closing brace, whatever still stands in it. In an
        // ungrouped table a byte that gave neither a word nor a name is passed, since otherwise
        // the outer loop would never advance.
        if (grouped)
            SkipGroup(c, 1);
        else if (words.empty() && name.empty() && c.Peek() != '}' && !c.AtEnd())
            c.Skip();
    }
}

// Answers false without moving when the cursor is not at the table's word; otherwise it reads the
// whole group and passes its end.
bool TRtfHeader::ReadColorTable(TRtfCursor& c) {
    if (!c.LooksAt("\\colortbl")) return false;  // just inside that group
    c.Skip(9);
    TRtfWords words;  // one list for the whole table
    while (true) {
        words.clear();
        while (c.Peek() == ' ') c.Skip();
        ReadControlWords(c, words);
        while (c.Peek() == ' ' || c.Peek() == '\r' || c.Peek() == '\n') c.Skip();
        // A missing component counts as 0 and others are held to 0..255, so none can spill into
        // its neighbour's byte.
        const auto part = [&](const char* name) {
            const std::int32_t v = ControlValue(name, words);
            return std::uint32_t(RtfHasNumber(v) ? std::clamp(v, 0, 255) : 0);
        };
        // Red is the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. An
        // entry without "red", such as the empty one that usually opens the table, becomes 0 but
        // still takes an index, which keeps the later indices right.
        const std::uint32_t color =
            RtfPresent(ControlValue("red", words)) ? part("red") | part("green") << 8 | part("blue") << 16 : 0;
        // Only a semicolon completes an entry. Anything else ends the table, and a colour read
        // just before it is dropped.
        if (c.Peek() != ';') {
            SkipGroup(c, 1);
            return true;
        }
        c.Skip();
        colors_.push_back(color);
    }
}

// Reads one style per group until something other than a group follows, then leaves the table.
// Each style is registered before the next is read, because a later one may be based on it.
void TRtfHeader::ReadStyleSheet(TRtfCursor& c) {
    TRtfWords words;  // one list for the whole table
    while (true) {
        SkipBreaksAndBlank(c);
        if (c.Peek() != '{') {
            SkipGroup(c, 1);
            return;
        }
        c.Skip();
        words.clear();
        ReadControlWords(c, words);
        // A starred entry, such as a character style, is no paragraph style and is passed whole.
        if (words.empty() && c.LooksAt("\\*")) {
            SkipGroup(c, 1);
            continue;
        }
        const std::int32_t s = ControlValue("s", words);
        // An entry without a number is style 0, which is how RTF writes its default style.
        const std::int32_t number = RtfHasNumber(s) ? s : 0;
        auto made = std::make_unique<TOKWoggetto>();
        made->SetKind(stileParagrafo);
        made->SetHypertext(&set_);
        made->Release();
        made->InitNew();
        std::uint8_t numbering = 0;
        SkipLineBreaks(c);
        // Groups may stand between the style's words and its name. A numbering group gives 6 for
        // body levels and 10 otherwise; the other groups are passed. Words after such a group
        // still belong to the style.
        while (c.Peek() == '{') {
            const std::size_t start = c.pos;
            SkipNextGroup(c);
            const std::string_view group = c.data.substr(start, c.pos - start);
            if (group.starts_with("{\\*\\pn") || group.starts_with("{\\pn"))
                numbering = group.find("\\pnlvlbody") != std::string_view::npos ? 6 : 10;
            ReadControlWords(c, words);
            SkipLineBreaks(c);
        }
        int footnote = 0;
        std::string text;
        ReadRtfText(c, footnote, text);
        // The name ends at the semicolon: "Normal;" gives "Normal". Without one the whole text is
        // the name.
        std::string name = DecodeEntities(text.substr(0, text.find(';')));
        if (name.empty()) name = "Normal";
        // Headings by name in any case, or by outline level, take the
        // hypertext's heading names, which the page splitting looks for.
        const std::int32_t outline = ControlValue("outlinelevel", words);
        // Outline levels count from 0 and headings from 1, so level 0 becomes "heading 1" and
        // level 8 "heading 9". The level overrides whatever name the style had.
        if (RtfHasNumber(outline) && outline >= 0 && outline <= 8)
            name = "heading " + std::to_string(outline + 1);
        else if (IsHeadingName(name))
            for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const std::int32_t based = ControlValue("sbasedon", words);
        if (RtfHasNumber(based) && based >= 0) {
            if (TOKWoggetto* base = set_.GetObjectAt(stileParagrafo, MapStyle(based))) {
                // The whole record is copied, so this must come before the style's own words are
                // applied, or it would wipe them out. A base that has not been read yet maps to
                // index 0.
                made->Rec() = base->Rec();
                made->SetStatus(status::inuse::InUse);
            }
        }
        ApplyStyleWords(made->Rec(), words);
        // The size is not inherited: a style that names none gets 10, even if its base has
        // another.
        if (!RtfPresent(ControlValue("fs", words))) made->Rec().Set<rec::style::Size>(10);
        // Numbering inherited from the base is kept; the style's own group only fills in when
        // there is none.
        if (made->Rec().Get<rec::style::Numbering>() == 0) made->Rec().Set<rec::style::Numbering>(numbering);
        // RegisterStyle may delete the object, so the unique_ptr has to give it up first.
        TOKWoggetto* style = made.release();
        RegisterStyle(style, name, number);
        SkipGroup(c, 1);
    }
}

namespace {

// Groups whose content is not document text. The font, colour, style and list tables stand here
// too, but ReadHeaderGroup tests for those before it asks this list.
constexpr std::string_view SkippedDestinations[] = {
    "info",         "revtbl",       "rsidtbl",    "generator", "themedata",   "colorschememapping",
    "latentstyles", "datastore",    "filetbl",    "pgdsctbl",  "xmlnstbl",    "mmathPr",
    "userprops",    "docvar",       "fchars",     "lchars",    "defchp",      "defpap",
    "upr",          "nonesttables", "nonshppict", "template",  "listpicture", "wgrffmtfilter",
    "protusertbl",  "stylesheet",   "fonttbl",    "colortbl",  "listtable",   "listoverridetable",
    "themedata",    "ftnsep",       "ftnsepc",    "aftnsep",   "aftnsepc",    "ftncn",
    "aftncn",       "pgptbl",       "operator",   "title",     "author",      "subject",
    "keywords",     "comment",      "doccomm",    "company",   "creatim",     "revtim",
    "printim",      "buptim"};

// Starred destinations the body reads.
bool IsBodyDestination(std::string_view w) {
    // A starred group is normally passed over; these words are the exceptions and leave the group
    // to the body.
    constexpr std::string_view read[] = {"field",      "fldrslt",   "fldinst", "shppict",  "nesttableprops",
                                         "annotation", "atnauthor", "pn",      "footnote", "bkmkstart",
                                         "pict",       "header",    "headerl", "headerf",  "headerr",
                                         "footer",     "footerl",   "footerf", "footerr"};
    for (const std::string_view r : read)
        if (r == w) return true;
    return false;
}

bool IsLetterByte(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// At a group's opening brace: true when its first word (after "\*") is one
// the body reads.
bool OpensBodyDestination(TRtfCursor c) {
    // The cursor is a copy, so looking ahead does not move the caller's.
    c.Skip();
    SkipLineBreaks(c);
    if (c.Peek() == '\\' && c.Peek(1) == '*') c.Skip(2);
    SkipLineBreaks(c);
    if (c.Peek() != '\\') return false;
    c.Skip();
    const std::size_t start = c.pos;
    while (IsLetterByte(c.Peek())) c.Skip();
    return IsBodyDestination(c.data.substr(start, c.pos - start));
}

// Words that give a character or a break: a group holding one shows text.
bool IsTextWord(std::string_view w) {
    // Some of these are layout marks rather than characters, yet losing them with a skipped group
    // would change the page.
    return w == "par" || w == "line" || w == "tab" || w == "cell" || w == "row" || w == "pict" || w == "bullet" ||
           w == "emdash" || w == "endash" || w == "lquote" || w == "rquote" || w == "ldblquote" || w == "rdblquote" ||
           w == "emspace" || w == "enspace" || w == "page" || w == "sect" || w == "chftn";
}

// True when the group at the position (at its opening brace) would show
// any text; reading stops at the first sign of it.
bool GroupShowsText(TRtfCursor c) {
    // Counts braces on a copy of the cursor; the group is over when the depth returns to 0. A
    // group cut off by the end of the data shows nothing.
    int depth = 0;
    while (!c.AtEnd()) {
        const int ch = c.Peek();
        if (ch == '{') {
            ++depth;
            c.Skip();
        } else if (ch == '}') {
            c.Skip();
            if (--depth <= 0) return false;
        } else if (ch == '\\') {
            const int next = c.Peek(1);
            if (next == '*') {
                // A starred group shows nothing: past it.
                c.Skip(2);
                // SkipGroup passes the closing brace as well, so the depth has to be lowered here
                // and not by the brace branch.
                SkipGroup(c, 1);
                if (--depth <= 0) return false;
            } else if (IsLetterByte(next)) {
                c.Skip();
                const std::size_t start = c.pos;
                while (IsLetterByte(c.Peek())) c.Skip();
                const std::string_view w = c.data.substr(start, c.pos - start);
                // "u" gives a character only when a number follows it.
                if (IsTextWord(w) || (w == "u" && (c.Peek() == '-' || (c.Peek() >= '0' && c.Peek() <= '9'))))
                    return true;
                // Raw bytes follow this word and may contain braces, so the scan stops with the
                // answer that keeps the group.
                if (w == "bin") return true;
                ReadRtfParameter(c);
                if (c.Peek() == ' ') c.Skip();
            } else {
                return true;  // a symbol, an escaped character or a line end
            }
        } else if (ch == '\r' || ch == '\n') {
            c.Skip();
        } else {
            // A blank too: the one that ends a word was passed with it.
            return true;
        }
    }
    return false;
}

// Words that begin the body's first paragraph or row: what follows them is
// the body's, groups that show nothing included.
bool StartsBody(const TRtfWords& words) {
    for (const TRtfWord& w : words)
        if (w.name == "pard" || w.name == "trowd" || w.name == "intbl" || w.name == "itap") return true;
    return false;
}

}  // namespace

namespace {

// One step of a scan over a group's content: a control word read (its name
// and value given back), a brace, or any other byte passed over.
enum class TStep { Word, Open, Close, Other, End };
// `name` and `value` are set only when a Word is returned, and `name` points into the cursor's
// data.
TStep NextStep(TRtfCursor& c, std::string_view& name, std::int32_t& value) {
    if (c.AtEnd()) return TStep::End;
    const int ch = c.Peek();
    if (ch == '{') {
        c.Skip();
        return TStep::Open;
    }
    if (ch == '}') {
        c.Skip();
        return TStep::Close;
    }
    if (ch == '\\' && IsLetterByte(c.Peek(1))) {
        c.Skip();
        const std::size_t start = c.pos;
        while (IsLetterByte(c.Peek())) c.Skip();
        name = c.data.substr(start, c.pos - start);
        const std::size_t digits = c.pos;
        if (c.Peek() == '-') c.Skip();
        std::int64_t v = 0;
        bool any = false;
        while (c.Peek() >= '0' && c.Peek() <= '9') {
            // Capping at each digit keeps a long run of digits from overflowing: 99999999999 stops
            // at 2^31 and the clamp below makes it 2147483647. With a minus sign 2^31 still fits
            // as the lowest value.
            v = std::min<std::int64_t>(v * 10 + (c.Peek() - '0'), 1LL << 31);
            any = true;
            c.Skip();
        }
        if (any && c.data[digits] == '-') v = -v;
        value = any ? std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)) : RtfNoValue;
        if (c.Peek() == ' ') c.Skip();
        // Raw bytes are passed here, after the blank that ends the word, so that braces among them
        // do not upset the callers' depth.
        if (name == "bin" && any && v > 0) c.Skip(std::size_t(v));
        return TStep::Word;
    }
    // An escaped brace or backslash is passed with its backslash, so it is not taken for the start
    // or end of a group.
    c.Skip(ch == '\\' ? 2 : 1);
    return TStep::Other;
}

}  // namespace

// Works by depth: 1 is the table itself, 2 a list, 3 a level of that list. `listDepth` and
// `levelDepth` are -1 outside such a group, so words in deeper groups are not mistaken for a
// list's or level's own.
void TRtfHeader::ReadListTable(TRtfCursor& c) {
    int depth = 1, listDepth = -1, levelDepth = -1;
    bool opened = false;
    std::string_view name;
    std::int32_t value = 0;
    while (true) {
        const TStep step = NextStep(c, name, value);
        if (step == TStep::End) return;
        if (step == TStep::Open) {
            ++depth;
            opened = true;
            continue;
        }
        if (step == TStep::Close) {
            if (depth == levelDepth) levelDepth = -1;
            if (depth == listDepth) listDepth = -1;
            if (--depth <= 0) return;
            continue;
        }
        // True only for the step right after an opening brace: a group's kind is given by its
        // first word.
        const bool first = opened;
        opened = false;
        if (step != TStep::Word) continue;
        if (first && name == "list" && depth == 2) {
            lists_.emplace_back();
            listDepth = depth;
        } else if (first && name == "listlevel" && listDepth > 0 && depth == listDepth + 1) {
            // -1 means that no number format has been read for this level. The levels stay in file
            // order, which makes the position in the vector the level number.
            lists_.back().formats.push_back(-1);
            levelDepth = depth;
        } else if (name == "listid" && depth == listDepth && listDepth > 0) {
            lists_.back().id = value;
        } else if ((name == "levelnfc" || name == "levelnfcn") && levelDepth > 0 && depth == levelDepth &&
                   lists_.back().formats.back() < 0) {
            lists_.back().formats.back() = RtfHasNumber(value) ? value : 0;
        }
    }
}

void TRtfHeader::ReadListOverrides(TRtfCursor& c) {
    int depth = 1;
    std::int32_t id = 0, ls = RtfAbsent;
    std::string_view name;
    std::int32_t value = 0;
    while (true) {
        const TStep step = NextStep(c, name, value);
        if (step == TStep::End) return;
        if (step == TStep::Open) {
            if (++depth == 2) id = 0, ls = RtfAbsent;
        } else if (step == TStep::Close) {
            // The pair is stored when the override's group closes, so its two words may come in
            // either order. A group without "ls" is dropped, and words in deeper groups are
            // ignored.
            if (depth == 2 && ls != RtfAbsent) overrides_.emplace_back(ls, id);
            if (--depth <= 0) return;
        } else if (step == TStep::Word && depth == 2) {
            if (name == "listid") id = value;
            if (name == "ls") ls = value;
        }
    }
}

// Goes from the paragraph's "ls" number through the override to the list id, and from there to the
// level's format. The first override with that number decides; if its list is missing or has no
// levels the answer is 0, no numbering.
std::uint8_t TRtfHeader::ListNumbering(std::int32_t ls, std::int32_t level) const {
    for (const auto& [number, id] : overrides_) {
        if (number != ls) continue;
        for (const TList& list : lists_) {
            if (list.id != id || list.formats.empty()) continue;
            // A level beyond those defined uses the last one: level 5 of a list with three formats
            // reads index 2. The list is known not to be empty here, so the upper bound is at
            // least 0.
            const std::size_t k =
                std::size_t(std::clamp<std::int32_t>(level, 0, std::int32_t(list.formats.size()) - 1));
            const std::int32_t nfc = list.formats[k];
            // RTF uses 255 for a level that shows no number. A level whose format was never read
            // is still -1 and counts as numbered.
            if (nfc == 255) return 0;
            return nfc == 23 ? 10 : 6;  // 23: a bullet
        }
        return 0;
    }
    return 0;
}

bool IsHeadingName(std::string_view name) {
    // Only the first nine bytes are tested, so "heading 10" and "Heading 2 Char" pass too. The
    // length test must come first, as the others index up to byte 8.
    if (name.size() < 9 || name[7] != ' ' || name[8] < '1' || name[8] > '9') return false;
    for (std::size_t k = 0; k < 7; ++k)
        if ((name[k] | 0x20) != "heading"[k]) return false;
    return true;
}

bool IsRtfSkippedDestination(std::string_view word) {
    for (const std::string_view w : SkippedDestinations)
        if (w == word) return true;
    return false;
}

// Words that are absent or lack a number leave the current value. ReadHeader calls this for every
// run of words between groups, so the last value given wins.
void TRtfHeader::TakeDocumentWords(const TRtfWords& words) {
    const std::int32_t deff = ControlValue("deff", words);
    if (RtfHasNumber(deff)) DefaultFont = deff;
    const std::int32_t cpg = ControlValue("ansicpg", words);
    if (RtfHasNumber(cpg)) SourceCodePage = cpg;
    const std::int32_t uc = ControlValue("uc", words);
    if (RtfHasNumber(uc) && uc >= 0) UnicodeSkip = std::min(uc, 16);
}

// Expects the cursor just behind a group's opening brace. True means the group was used up,
// closing brace included; false means the cursor is back where it was.
bool TRtfHeader::ReadHeaderGroup(TRtfCursor& c) {
    const std::size_t at = c.pos;
    SkipLineBreaks(c);
    bool starred = false;
    if (c.Peek() == '\\' && c.Peek(1) == '*') {
        starred = true;
        c.Skip(2);
        SkipLineBreaks(c);
    }
    if (c.Peek() != '\\' || !IsLetterByte(c.Peek(1))) {
        c.pos = at;
        return false;
    }
    const std::size_t wordAt = c.pos;
    c.Skip();
    const std::size_t start = c.pos;
    while (IsLetterByte(c.Peek())) c.Skip();
    const std::string_view word = c.data.substr(start, c.pos - start);
    if (word == "fonttbl") {
        ReadRtfParameter(c);
        ReadFontTable(c);
    } else if (word == "colortbl") {
        // ReadColorTable checks for its own word, so the cursor goes back to the backslash.
        c.pos = wordAt;
        ReadColorTable(c);
    } else if (word == "stylesheet") {
        if (c.Peek() == ' ') c.Skip();
        ReadStyleSheet(c);
    } else if (word == "listtable") {
        ReadListTable(c);
    } else if (word == "listoverridetable") {
        // A starred group with an unknown word may be ignored by the rules of RTF. An unknown
        // group without the star is handed back, since it may hold text.
        ReadListOverrides(c);
    } else if (IsRtfSkippedDestination(word) || (starred && !IsBodyDestination(word))) {
        SkipGroup(c, 1);
    } else {
        c.pos = at;
        return false;
    }
    return true;
}

bool TRtfHeader::ReadHeader(TRtfCursor& c) {
    // A header that was read leaves at least one style number behind, so this catches a second
    // call, which would add to the tables of the first.
    if (!styleNumbers_.empty()) {
        ShowWarning("Internal error: the RTF reader cannot be used twice.");
        return false;
    }
    if (!c.LooksAt("{\\rtf1")) return false;
    c.Skip(6);
    if (c.Peek() == ' ') c.Skip();
    TRtfWords words;  // one list for the whole header
    while (!c.AtEnd()) {
        // Words before a header group are the document's; words before
        // anything else are left to the body, which may need them (a table
        // can open the document).
        const std::size_t at = c.pos;
        words.clear();
        ReadControlWords(c, words);
        TakeDocumentWords(words);
        SkipLineBreaks(c);
        if (c.Peek() == '{' && !StartsBody(words)) {
            const std::size_t group = c.pos;
            c.Skip();
            if (ReadHeaderGroup(c)) continue;
            // Both tests below expect to stand on the opening brace.
            c.pos = group;
            // A group that shows nothing is the header's too, unless the
            // body reads it (paragraph numbering, fields, pictures ...).
            if (!OpensBodyDestination(c) && !GroupShowsText(c)) {
                SkipNextGroup(c);
                continue;
            }
        }
        // A blank here is the body's first text: the words before it had
        // theirs.
        c.pos = at;
        SkipLineBreaks(c);
        break;
    }
    // Without a style sheet the body still needs a style for number 0. The empty name passed on
    // keeps RegisterStyle from searching by name or renaming the object, which is already called
    // "Normal".
    if (styleNumbers_.empty()) {
        auto normal = std::make_unique<TOKWoggetto>();
        normal->SetKind(stileParagrafo);
        normal->SetHypertext(&set_);
        normal->Release();
        normal->InitNew();
        normal->SetName("Normal");
        TOKWoggetto* style = normal.release();
        RegisterStyle(style, "", 0);
    }
    return true;
}

}  // namespace tavora
