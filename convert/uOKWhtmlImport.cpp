// The lexical half of the HTML import: attributes, CSS and style sheets.
#include "convert/uOKWhtmlImport.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <sstream>

#include "convert/uOKWhtmlEntities.h"
#include "convert/uOKWhtmlSource.h"
#include "convert/uOKWhtmlText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "foundation/CodePage.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace st = rec::style;

namespace {

// A code point as UTF-8, the form file names and kept values take.
void AppendUtf8(std::string& out, char32_t c) {
    // Surrogates and values past the Unicode range have no UTF-8 form, so U+FFFD is written for
    // them.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string LowerText(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}
// Covers 9 to 32, so a zero byte is not a blank; the tag scanner tests for it separately.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) >= 9 && static_cast<unsigned char>(c) <= 32; }

std::int16_t Clamp16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX)); }

// Decimal digits read with saturation; def when there are none.
long long SaturatedNumber(std::string_view digits, long long def) {
    if (digits.empty()) return def;
    long long v = 0;
    for (char c : digits) {
        // One character that is no digit discards the whole number: "50%" and "12px" both give
        // def.
        if (c < '0' || c > '9') return def;
        // The cap lies far above the int range yet leaves room for another multiplication by ten,
        // so any count of digits stays without overflow and the callers' clamps see a large value.
        v = std::min<long long>(v * 10 + (c - '0'), 1LL << 40);
    }
    return v;
}

}  // namespace

// ---- attributes ----------------------------------------------------------------------

bool THtmlAttrList::Has(std::string_view name) const { return Find(name) != nullptr; }

// Gives a pointer into Values, good until the list changes, or null when the attribute is absent.
// If a tag repeats a name, the first one counts.
const std::string* THtmlAttrList::Find(std::string_view name) const {
    // The stored names are upper case; the name asked for is compared as
    // upper case letter by letter rather than copied upper-cased for every
    // lookup, as each tag asks for several.
    const auto same = [name](const std::string& stored) {
        if (stored.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (stored[i] != Upper(name[i])) return false;
        return true;
    };
    for (std::size_t k = 0; k < Names.size(); ++k)
        if (same(Names[k])) return &Values[k];
    return nullptr;
}

std::string THtmlAttrList::Get(std::string_view name) const {
    const std::string* value = Find(name);
    return value ? *value : std::string();
}

int THtmlAttrList::GetInt(std::string_view name, int def) const {
    const std::string* v = Find(name);
    if (!v) return def;
    std::string_view digits = *v;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // SaturatedNumber gives no negative result of its own, so LLONG_MIN can only mean that no
    // number was read. "-5" becomes -5, while "-" alone or "10%" gives def.
    const long long n = SaturatedNumber(digits, LLONG_MIN);
    if (n == LLONG_MIN) return def;
    return static_cast<int>(std::clamp<long long>(negative ? -n : n, INT_MIN, INT_MAX));
}

std::uint32_t THtmlAttrList::GetColor(std::string_view name, std::uint32_t def) const {
    const std::string* v = Find(name);
    if (!v || HasNonHexAfterFirst(*v)) return def;
    return HtmlColorToColor(*v);
}

// Takes the first face of a list: "Arial, Helvetica" gives "Arial". An absent attribute leaves
// value untouched and returns false; one that is present but empty returns true with an empty
// name.
bool THtmlAttrList::GetFontFace(std::string_view name, std::string& value) const {
    const std::string* found = Find(name);
    if (!found) return false;
    value = *found;
    value = value.substr(0, value.find(','));
    value = value.substr(0, value.find(';'));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return true;
}

// Finds the ">" that closes a tag, stepping over quoted values, so that in alt="a>b"> the second
// ">" is returned. A quote opens a value only directly after "=" and blanks; a stray apostrophe
// elsewhere cannot hide the end of the tag.
std::size_t HtmlTagEnd(std::string_view source, std::size_t from) {
    bool valueNext = false;  // after "=" and any blanks
    for (std::size_t i = from; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '>') return i;
        if ((c == '"' || c == '\'') && valueNext) {
            const std::size_t close = source.find(c, i + 1);
            // For a quote that is not closed the first ">" after from ends the tag; otherwise the
            // rest of the page would count as part of the value.
            if (close == std::string_view::npos) return source.find('>', from);
            i = close;
            valueNext = false;
        } else if (c == '=') {
            valueNext = true;
        } else if (!IsBlankOrControl(c)) {
            valueNext = false;
        }
    }
    return std::string_view::npos;
}

// Here p is the first letter of the tag's name, behind the "<". The result is the position of the
// closing ">", or p itself with an empty list when there is none. If origins is given, it runs
// parallel to the list's Values and holds the source offset of each byte of each value.
std::size_t ScanTagAttributes(std::string_view source, std::size_t p, THtmlAttrList& list,
                              std::vector<std::vector<std::size_t>>* origins) {
    list.Clear();
    if (origins) origins->clear();
    std::vector<std::size_t> valueAt;
    const auto at = [&](std::size_t i) { return i < source.size() ? source[i] : '\0'; };
    std::size_t i = p;
    while (i < source.size() && !IsBlankOrControl(at(i)) && at(i) != '>' && at(i) != '\0') ++i;
    while (i < source.size() && IsBlankOrControl(at(i))) ++i;
    const std::size_t end = HtmlTagEnd(source, i);
    if (end == std::string_view::npos) return p;
    char quote = 0;
    bool valueFlag = false;
    std::string name, value;
    const auto store = [&] {
        // Single quotes left inside double ones, as in "'x'", are taken off too. The offsets lose
        // the same two ends, or they would no longer match the value's bytes.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value.pop_back();
            value.erase(0, 1);
            if (origins) {
                valueAt.pop_back();
                valueAt.erase(valueAt.begin());
            }
        }
        std::transform(name.begin(), name.end(), name.begin(), Upper);
        list.Names.push_back(std::move(name));
        list.Values.push_back(std::move(value));
        if (origins) origins->push_back(std::move(valueAt));
        name.clear();
        value.clear();
        valueAt.clear();
        valueFlag = false;
    };
    for (; i <= end; ++i) {
        const char c = source[i];
        bool ordinary = false;
        // The loop ends without storing here; the value read so far is stored after it.
        if (i == end && quote) break;  // a quoted value is cut at the tag's end
        if (c == '"' || c == '\'') {
            if (!quote)
                quote = c;
            else if (quote == c) {
                // The closing quote completes the pair at once, so a="1"b="2" gives two attributes
                // although no blank parts them.
                quote = 0;
                store();
            } else
                ordinary = true;
        } else if (c == '=') {
            if (!quote && !valueFlag)
                valueFlag = true;
            else
                ordinary = true;
        } else if (c == ' ' || c == '\r' || c == '\n' || c == '>') {
            if (quote)
                ordinary = true;
            else {
                std::size_t j = i;
                while (j < end && IsBlankOrControl(source[j])) ++j;
                // Blanks around "=" belong to the pair.
                const bool joins =
                    c != '>' && ((!valueFlag && !name.empty() && source[j] == '=') || (valueFlag && value.empty()));
                // In "width = 5" the blank before "=" and the one after it are both skipped this
                // way. Setting i to j - 1 lets the loop's own step land on the character at j.
                if (joins) {
                    i = j - 1;
                    continue;
                }
                // A name without "=" is stored too, with an empty value, so that Has finds
                // attributes such as NOWRAP.
                if (valueFlag || !name.empty()) store();
                if (c == '>') break;
                while (i + 1 < end && IsBlankOrControl(source[i + 1])) ++i;
            }
        } else {
            ordinary = true;
        }
        // Control characters are dropped even inside quotes, so a value broken over two lines is
        // joined without its line break. The offset is noted only for a byte that is kept, which
        // keeps origins in step.
        if (ordinary && static_cast<unsigned char>(c) > 31) {
            (valueFlag ? value : name) += c;
            if (valueFlag && origins) valueAt.push_back(i);
        }
    }
    if (valueFlag) store();
    return end;
}

// ---- the links of an import ----------------------------------------------------------

namespace {

// The high half of a hash, which a slot keeps (the low bits choose the slot).
std::uint32_t HashTag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> (4 * sizeof hash)); }

}  // namespace

// Gives the link kept for the address or -1. A slot's item is the index in items_ plus one, so 0
// can mark an empty slot. The test for an empty table must come first, as SlotOf needs at least
// one slot.
std::int32_t THtmlLinkTable::Find(std::string_view address) const {
    if (slots_.empty()) return -1;
    const TSlot& slot = slots_[SlotOf(address, std::hash<std::string_view>{}(address))];
    return slot.item ? items_[slot.item - 1].second : -1;
}

void THtmlLinkTable::Put(std::string_view address, std::int32_t link, bool replace) {
    // At most half the slots are filled, which guarantees SlotOf an empty slot to stop at. With 64
    // slots the table grows before a 33rd item goes in. This must happen before the slot is looked
    // up, since growing moves every item to a new place.
    if ((items_.size() + 1) * 2 > slots_.size()) Grow();
    const std::size_t hash = std::hash<std::string_view>{}(address);
    TSlot& slot = slots_[SlotOf(address, hash)];
    if (slot.item) {
        // An address already listed keeps its first link unless the caller asks for the new one.
        if (replace) items_[slot.item - 1].second = link;
        return;
    }
    items_.emplace_back(std::string(address), link);
    slot = {HashTag(hash), static_cast<std::uint32_t>(items_.size())};
}

// Returns the slot holding the address, or the empty slot where it belongs. It starts at the low
// bits of the hash and steps on, wrapping at the end. The kept high half is compared first, so
// most other addresses are passed without comparing strings.
std::size_t THtmlLinkTable::SlotOf(std::string_view address, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = HashTag(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TSlot& slot = slots_[at];
        if (!slot.item || (slot.hash == tag && items_[slot.item - 1].first == address)) return at;
    }
}

// Resolves a remembered object number, giving null unless it still names an object of the expected
// kind that is not free. Callers keep numbers rather than pointers, and a number may outlast its
// object.
TOKWoggetto* THtmlImportCache::Live(std::int32_t id, TOggettiHel kind) const {
    if (id < 0 || !Hypertext()) return nullptr;
    TOKWoggetto* object = Hypertext()->GetObject(id);
    return object && object->Kind() == kind && !object->IsFree() ? object : nullptr;
}

// Forgets what refers to objects by number. The pages in Places stay listed; just their jumps go
// back to -1, which Live takes as no object.
void THtmlImportCache::ObjectsGone() {
    Links.Clear();
    LinksListed = false;
    for (auto& [path, page] : Places) std::fill(page.jumps.begin(), page.jumps.end(), -1);
}

void THtmlLinkTable::Grow() {
    // Starting at 64 and doubling keeps the size a power of two, which the mask below and the one
    // in SlotOf depend on.
    slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), TSlot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const std::size_t hash = std::hash<std::string_view>{}(items_[k].first);
        // The addresses in items_ are all different, so the first empty slot will do and no
        // strings are compared. The items keep their places; only the slots are built anew.
        std::size_t at = hash & mask;
        while (slots_[at].item) at = (at + 1) & mask;
        slots_[at] = {HashTag(hash), static_cast<std::uint32_t>(k + 1)};
    }
}

// ---- CSS -------------------------------------------------------------------------------

std::vector<std::string> CssItems(std::string_view declarations) {
    // Property and value are both lowered, so callers compare with lower case text. Leading blanks
    // go and empty items are left out: "; COLOR: Red" gives the single item "color: red".
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= declarations.size()) {
        std::size_t stop = declarations.find(';', start);
        if (stop == std::string_view::npos) stop = declarations.size();
        std::string_view item = declarations.substr(start, stop - start);
        while (!item.empty() && static_cast<unsigned char>(item.front()) < '!') item.remove_prefix(1);
        if (!item.empty()) items.push_back(LowerText(item));
        // After the last item start becomes size + 1, which ends the loop.
        start = stop + 1;
    }
    return items;
}

bool CssValue(const std::vector<std::string>& items, std::string_view property, std::string& value) {
    for (const std::string& item : items) {
        // The item must be at least two characters longer than the property, so "color:" with
        // nothing behind it does not count as found. The first matching item wins, and value is
        // left alone when none matches.
        if (item.size() <= property.size() + 1 || item.compare(0, property.size(), property) != 0) continue;
        const char next = item[property.size()];
        // The name must end here, so that asking for "font" does not find "font-size".
        if (!(static_cast<unsigned char>(next) <= 32 || next == ':')) continue;
        const std::size_t colon = item.find(':');
        std::string_view v = colon == std::string::npos ? std::string_view() : std::string_view(item).substr(colon + 1);
        while (!v.empty() && static_cast<unsigned char>(v.front()) < '!') v.remove_prefix(1);
        while (!v.empty() && static_cast<unsigned char>(v.back()) < '!') v.remove_suffix(1);
        if (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
        if (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
        value = std::string(v);
        return true;
    }
    return false;
}

int CssFontSize(std::string_view value) {
    // Sizes are taken in points only; every other unit or keyword gives 10. For "12.5pt" the
    // digits stop at the point and the result is 12.
    if (value.find("pt") == std::string_view::npos) return 10;
    std::string digits;
    for (char c : value) {
        if (c == ',' || c == '.') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    return Clamp16(SaturatedNumber(digits, 10));
}

int CssLength(std::string_view value) {
    if (value.empty()) return 0;
    std::string number;
    // Signs, digits and separators are gathered from the whole text and a comma becomes a point,
    // so "12,5mm" is read as 12.5.
    for (char c : value)
        if (c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9')) number += c == ',' ? '.' : c;
    double n = 1;
    {
        double parsed = 0;
        const char* first = number.data();
        const char* last = first + number.size();
        const auto [ptr, ec] = std::from_chars(first, last, parsed);
        // The number is used only if it was read to its last character; otherwise n stays 1.
        if (!number.empty() && ec == std::errc() && ptr == last && std::isfinite(parsed)) n = parsed;
    }
    static constexpr std::pair<std::string_view, TUnitOfMeasure> units[] = {
        {"cm", umCentimetres}, {"mm", umMillimeters}, {"in", umInches},
        {"pt", umPoints},      {"pc", umPica},        {"px", umPixel}};
    // A length without a known unit is read as millimetres. Units are tried in the order of the
    // table, and the first one found anywhere in the value is used.
    TUnitOfMeasure unit = umMillimeters;
    for (const auto& [name, u] : units)
        if (value.find(name) != std::string_view::npos) {
            unit = u;
            break;
        }
    // Bounds the number before the conversion, so that the rounding gets a value it can represent;
    // the result is then held to 16 bits.
    n = std::clamp(n, -1e6, 1e6);
    return Clamp16(std::llround(ConvertUnit(unit, umPixel, static_cast<float>(n))));
}

// Carries CSS declarations into a style. A property that is missing, or has a value not handled
// here, leaves the style's own setting as it was, so several calls can build on one another. With
// linkOnly just the link's size, colour and style bits are set.
void ParseStyleAttribute(std::string_view declarations, THt2State& style, bool linkOnly) {
    const std::vector<std::string> items = CssItems(declarations);
    std::string v;
    // Bit 1 is bold, 2 italic, 4 underline and 8 line-through. The work starts from the current
    // bits, and the last two exclude each other: bold underlined text (5) given "line-through"
    // becomes (5 | 8) without 4, that is 9.
    const auto bits = [&](std::uint8_t current) {
        std::uint8_t b = current;
        if (CssValue(items, "font-style", v)) {
            if (v == "italic")
                b |= 2;
            else if (v == "normal")
                b &= static_cast<std::uint8_t>(~2);
        }
        if (CssValue(items, "font-weight", v)) {
            if (v == "bold")
                b |= 1;
            else if (v == "normal")
                b &= static_cast<std::uint8_t>(~1);
        }
        if (CssValue(items, "text-decoration", v)) {
            if (v == "underline")
                b = static_cast<std::uint8_t>((b | 4) & ~8);
            else if (v == "line-through")
                b = static_cast<std::uint8_t>((b | 8) & ~4);
        }
        return b;
    };
    if (linkOnly) {
        if (CssValue(items, "font-size", v)) style.Set<st::LinkSize>(static_cast<std::int16_t>(CssFontSize(v)));
        // Only colours written with "#" are taken; a colour name leaves the old colour in place.
        if (CssValue(items, "color", v) && !v.empty() && v[0] == '#') style.Set<st::LinkColor>(HtmlColorToColor(v));
        style.Set<st::LinkStyle>(bits(style.Get<st::LinkStyle>()));
        return;
    }
    if (CssValue(items, "font-family", v)) style.SetFontFace(v.substr(0, 32));
    if (CssValue(items, "font-size", v)) style.Set<st::Size>(static_cast<std::int16_t>(CssFontSize(v)));
    if (CssValue(items, "color", v) && !v.empty() && v[0] == '#') style.Set<st::Color>(HtmlColorToColor(v));
    style.Set<st::StyleBits>(bits(style.Get<st::StyleBits>()));
    // The numbers pair each property with its case in the switch below; the two must be changed
    // together.
    const std::pair<std::string_view, int> lengths[] = {{"line-height", 0}, {"margin-left", 1},   {"margin-right", 2},
                                                        {"margin-top", 3},  {"margin-bottom", 4}, {"text-indent", 5}};
    for (const auto& [name, field] : lengths) {
        if (!CssValue(items, name, v)) continue;
        const auto px = static_cast<std::int16_t>(CssLength(v));
        switch (field) {
            case 0: style.Set<st::LineHeight>(px); break;
            case 1: style.Set<st::LeftIndent>(px); break;
            case 2: style.Set<st::RightIndent>(px); break;
            case 3: style.Set<st::SpaceBefore>(px); break;
            case 4: style.Set<st::SpaceAfter>(px); break;
            default: style.Set<st::FirstIndent>(px); break;
        }
    }
    // These codes follow the order of the names in ParagraphAlignAttr, which stores the index as
    // the alignment.
    if (CssValue(items, "text-align", v)) {
        if (v == "left")
            style.Set<st::Alignment>(0);
        else if (v == "right")
            style.Set<st::Alignment>(1);
        else if (v == "center")
            style.Set<st::Alignment>(2);
        else if (v == "justify")
            style.Set<st::Alignment>(3);
    }
    if (CssValue(items, "list-style-type", v)) {
        if (v == "disc")
            style.Numbering = 10;
        else if (v == "decimal")
            style.Numbering = 6;
        else if (v == "none")
            style.Numbering = 0;
    }
}

// ---- the import's lexer services --------------------------------------------------------

THtmlImport::THtmlImport(TOKWset& set, TOKWtoHtml* conv)
    : Cache(std::make_shared<THtmlImportCache>(set)),
      set_(set),
      conv_(conv),
      states_(std::make_unique<THt2StateList>()) {
    codePage_ = DocumentCodePage(set);
}

THtmlImport::~THtmlImport() = default;

// Makes the object ready for another page: all state of the page before is cleared, while Cache
// and the Unmapped count are not among the fields reset here. lostChars must be sorted by offset,
// as the loop below and the binary search in ReadAttributes rely on it.
void THtmlImport::Start(std::string source, const std::string& fileName, const std::string& root,
                        std::vector<THtmlLostChar> lostChars) {
    src_ = std::move(source);
    lost_ = std::move(lostChars);
    if (src_.find('\0') != std::string::npos) {
        // The zero bytes go; the lost characters keep the offsets of theirs.
        std::size_t dropped = 0, next = 0;
        // Each offset is lowered by the number of zero bytes before it. With a zero byte at 1, a
        // lost character at 3 moves to 2. The erasing comes afterwards, since the loop needs the
        // old positions.
        for (std::size_t i = 0; i < src_.size() && next < lost_.size(); ++i) {
            while (next < lost_.size() && lost_[next].offset == i) lost_[next++].offset -= dropped;
            if (src_[i] == '\0') ++dropped;
        }
        src_.erase(std::remove(src_.begin(), src_.end(), '\0'), src_.end());
    }
    pos_ = 0;
    done_ = false;
    folder_ = FolderOf(fileName);
    root_ = root;
    Out.clear();
    Title.clear();
    HeadText.clear();
    Keywords.clear();
    BackColor.reset();
    TextColor.reset();
    LinkColor.reset();
    VisitedColor.reset();
    BackImage.reset();
    LeftOut.clear();
    Attr.Clear();
    states_ = std::make_unique<THt2StateList>();
    ParCount = 0;
    InHead = InScript = Preformatted = LastBlank = OwnMarkers = PageMarker = false;
    titleRead_ = false;
    NbspToggle = true;
    ClassList.clear();
    Lists.clear();
    CurrentTable = nullptr;
    headScript_ = bodyScript_ = std::string::npos;
    ahead_.clear();
    atEnd_.fill(false);
    pendingPlaces_.clear();
    nextAnchor_ = 0;
    numberedHeadEnd_ = itemHeadEnd_ = itemGapStart_ = itemGapEnd_ = std::string::npos;
    numberedRun_ = 0;
    FindPlaceLinks();
}

// Searches the source for needle without regard to case and remembers the last answer for each
// needle. The needle must be given in lower case, because only the source's letters are lowered.
// An empty needle is not found.
std::size_t THtmlImport::FindAhead(std::string_view needle, std::size_t from) {
    TAhead* cached = nullptr;
    for (TAhead& a : ahead_)
        if (a.needle == needle) cached = &a;
    // If a search from 100 found 500, nothing lies between, so a search from 300 has the same
    // answer, while one from 501 must look again. A failed search holds for every later start,
    // which spares reading to the end of the page each time.
    if (cached && from >= cached->from && (cached->found == std::string::npos || cached->found >= from))
        return cached->found;
    std::size_t found = std::string::npos;
    if (!needle.empty())
        for (std::size_t i = from; i + needle.size() <= src_.size(); ++i) {
            std::size_t k = 0;
            while (k < needle.size() && Lower(src_[i + k]) == needle[k]) ++k;
            if (k == needle.size()) {
                found = i;
                break;
            }
        }
    if (!cached) {
        ahead_.push_back({std::string(needle), from, found});
    } else {
        cached->from = from;
        cached->found = found;
    }
    return found;
}

std::size_t THtmlImport::Find(char c, std::size_t from) const {
    return from >= src_.size() ? std::string::npos : src_.find(c, from);
}

// Fills Attr from the tag whose "<" is at tagStart. Values ends up decoded in the document's code
// page, and Unicode holds the same values as UTF-8, index for index. Offsets are asked for only
// when the page has lost characters to look up.
void THtmlImport::ReadAttributes(std::size_t tagStart) {
    std::vector<std::vector<std::size_t>> origins;
    ScanTagAttributes(src_, tagStart + 1, Attr, lost_.empty() ? nullptr : &origins);
    // Each value as the page wrote it, before the code page had its say:
    // file names are looked up by this form.
    Attr.Unicode.resize(Attr.Values.size());
    for (std::size_t k = 0; k < Attr.Values.size(); ++k) {
        const std::string& value = Attr.Values[k];
        // A "?" may stand for a lost character and an "&" may start a reference, so neither can be
        // copied unseen.
        const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && c != '?' && c != '&';
        });
        if (plain) {
            Attr.Unicode[k] = value;
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '&') {
                const THtmlReference ref = ReadHtmlReference(value, i, true);
                if (ref.length > 0) {
                    AppendUtf8(text, ref.first);
                    if (ref.second) AppendUtf8(text, ref.second);
                    // One less than the length, because the loop adds the last step itself.
                    i += ref.length - 1;
                    continue;
                }
            }
            // A "?" whose source offset is listed in lost_ stands for a character the code page
            // could not hold, and that character is written instead. One the page really contains
            // is not listed and passes on as it is.
            if (value[i] == '?' && k < origins.size() && i < origins[k].size()) {
                const std::size_t at = origins[k][i];
                const auto found = std::lower_bound(lost_.begin(), lost_.end(), at,
                                                    [](const THtmlLostChar& l, std::size_t o) { return l.offset < o; });
                if (found != lost_.end() && found->offset == at) {
                    AppendUtf8(text, found->codePoint);
                    continue;
                }
            }
            text += ToUtf8(ToUnicode(std::string_view(&value[i], 1), codePage_));
        }
        Attr.Unicode[k] = std::move(text);
    }
    // Must come last: decoding shortens the values, after which the offsets in origins would no
    // longer fit their bytes, and a decoded "&" could be taken for the start of another reference.
    DecodeAttributeValues(Attr);
}

std::string THtmlImport::FileValue(std::string_view name) const {
    // Names are compared exactly, so the name must be given in upper case, unlike with Find. Where
    // the list has no Unicode form for an entry, the value in the code page is converted instead.
    for (std::size_t k = 0; k < Attr.Names.size(); ++k)
        if (Attr.Names[k] == name) return k < Attr.Unicode.size() ? Attr.Unicode[k] : FileValueOf(Attr.Values[k]);
    return {};
}

std::string THtmlImport::FileValueOf(std::string_view value) const {
    // A name of ASCII characters alone, as nearly every link is, reads the
    // same in both and needs no conversion.
    const bool ascii =
        std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(value) : ToUtf8(ToUnicode(value, codePage_));
}

void THtmlImport::DecodeAttributeValues(THtmlAttrList& list) {
    // Reads by the rules for attribute values, so "?a=1&copy=2" stays whole; characters that do
    // not fit the code page add to Unmapped.
    for (std::string& value : list.Values)
        if (value.find('&') != std::string::npos) value = DecodeHtmlReferences(value, codePage_, Unmapped, true);
}

bool THtmlImport::SourceRelativePath(std::string_view value, std::string& path) const {
    // An empty path means that no file was found, so path is overwritten in either case.
    path = SourceFile(FileValueOf(value)).path;
    return !path.empty();
}

TSourceFile THtmlImport::SourceFile(std::string_view value) const {
    return Cache->Paths.Find(root_, AllowedFolders, folder_, value);
}

// Returns true when the value is not an alignment, false when it was recognised. An empty value
// counts as "left".
bool THtmlImport::ParagraphAlignAttr(std::string_view value) {
    const std::string v = value.empty() ? std::string("left") : LowerText(value);
    static constexpr std::string_view names[] = {"left", "right", "center", "justify"};
    for (std::uint8_t k = 0; k < 4; ++k)
        if (v == names[k]) {
            // Under any other style index the alignment is not applied, yet the value still counts
            // as recognised.
            if (State().StyleIndex == 0 || State().StyleIndex == 1) State().Set<st::Alignment>(k);
            return false;
        }
    return true;
}

// Reads the paragraph styles from a style sheet and adds each class with its style to ClassList. A
// comment line names the "div." rule after it, which starts a style; an "a." rule of the same
// class adds the link's look and completes it. If the file is missing, too large or cannot be
// opened, ClassList stays as it was.
void THtmlImport::ParseStyleSheet(const std::string& fileName) {
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec) ||
        std::filesystem::file_size(fileName, ec) > MaxHtmlImportBytes || ec)
        return;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // Only the sheet the site export wrote holds this program's styles, and
    // only what follows its signature: rules added before it, and every rule
    // of a sheet another program wrote ("div.note" of a manual), style the
    // site's boxes, not its paragraphs. Such a sheet must not make the page
    // pass for an exported one, whose lists are the styles' numbering.
    std::size_t i = 0;
    // Blanks at the end of the line are ignored; apart from them the signature must be the whole
    // line.
    const auto signature = [](std::string_view line) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        return line == OwnStyleSheetSignature;
    };
    while (i < lines.size() && !signature(lines[i])) ++i;
    if (i == lines.size()) return;
    ++i;
    std::string pending;
    std::unique_ptr<TOKWoggetto> building;
    std::string buildingClass;
    std::vector<TOKWoggetto*> registered;  // styles this sheet made
    // The declarations of the rule on line i; i ends on the rule's last line.
    const auto readBlock = [&]() {
        const std::size_t brace = lines[i].find('{');
        std::string text = brace == std::string::npos ? std::string() : lines[i].substr(brace + 1);
        // The closing brace is looked for from the next line on, so a rule is expected to span at
        // least two lines. If none follows, the block runs to the end of the sheet and i ends at
        // lines.size(), which also ends the main loop.
        while (++i < lines.size()) {
            const std::size_t close = lines[i].find('}');
            if (close != std::string::npos) {
                text += lines[i].substr(0, close);
                break;
            }
            text += lines[i];
        }
        std::string cleaned;
        // Drops blanks at the start and after each ";", which removes the indentation of the
        // joined lines but keeps blanks inside a value.
        bool atStart = true;
        for (char c : text) {
            if (atStart && static_cast<unsigned char>(c) <= 32) continue;
            atStart = c == ';';
            cleaned += c;
        }
        return cleaned;
    };
    const auto className = [](const std::string& lower, std::size_t from) {
        // Stops at a blank, a tab or "{" only, so "a.note:hover {" gives "note:hover", which does
        // not match the class "note".
        const std::size_t stop = lower.find_first_of(" \t{", from);
        return lower.substr(from, stop == std::string::npos ? std::string::npos : stop - from);
    };
    // Loads the style's record into a state, applies the declarations and writes it back. Starting
    // from the present record lets the "a." rule add to what the "div." rule set. Numbering is
    // copied by hand both ways, because ParseStyleAttribute sets it in a member of its own.
    const auto apply = [&](TOKWoggetto& style, const std::string& declarations, bool linkOnly) {
        THt2State s;
        s.TakeStyleRecord(style.Rec());
        s.Numbering = style.Rec().Byte(st::Numbering::offset);
        ParseStyleAttribute(declarations, s, linkOnly);
        std::copy(s.Style.begin(), s.Style.end(), style.Rec().data());
        style.Rec().SetByte(st::Numbering::offset, s.Numbering);
    };
    const auto finish = [&]() {
        // Without a style under construction there is nothing to do, so calling this again after a
        // completed rule does no harm.
        if (!building) return;
        TOKWoggetto* taken = nullptr;
        // A style with equal attributes is reused if the sheet gives no name or the same one.
        TOKWoggetto* same = set_.FindSameStyle(*building);
        if (same && (pending.empty() || SameNameAZ(same->GetName(), pending)))
            taken = same;
        else if (!pending.empty()) {
            // Another style that happens to have the same attributes does not
            // hide the one of the rule's name: a sheet read again (every page
            // of a site links it) reuses its styles instead of copying them.
            // A style of the document with that name is reused; one this
            // sheet made is not, so two rules under one comment stay two styles.
            taken = set_.GetStyleByName(pending);
            if (std::find(registered.begin(), registered.end(), taken) != registered.end()) taken = nullptr;
        }
        if (!taken) {
            // A rule before any comment is named after its class.
            building->SetName(set_.UniqueStyleName(pending.empty() ? buildingClass : pending));
            building->Register(-1);
            // Once registered, the object is let go by building and must not be destroyed here.
            // One that failed to register is still owned, is destroyed by the reset below and
            // leaves its class out of ClassList.
            if (building->Registered()) {
                taken = building.release();
                registered.push_back(taken);
            }
        }
        building.reset();
        if (taken) ClassList.emplace_back(buildingClass, taken);
    };
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string lower = LowerText(line);
        if (line.compare(0, 2, "/*") == 0) {
            pending = line.size() >= 6 ? line.substr(3, line.size() - 6) : std::string();
        } else if (lower.compare(0, 4, "div.") == 0) {
            // The style before this one may have had no "a." rule, so it is completed now, before
            // building and buildingClass are replaced.
            finish();
            buildingClass = className(lower, 4);
            building = std::make_unique<TOKWoggetto>();
            building->SetKind(stileParagrafo);
            building->SetHypertext(&set_);
            building->Release();
            building->InitNew();
            apply(*building, readBlock(), false);
        } else if (lower.compare(0, 2, "a.") == 0) {
            const std::string cls = className(lower, 2);
            // The block is read even when the class does not match, so that i moves past it and
            // its lines are not taken for rules.
            const std::string declarations = readBlock();
            // Only an "a." rule after its own "div." rule counts. Completing the style empties
            // building, so a second such rule is passed over.
            if (building && cls == buildingClass) {
                apply(*building, declarations, true);
                finish();
            }
        }
    }
    // Completes the last style if no "a." rule has done so.
    finish();
}

}  // namespace tavora
