/*
 * Keeps formatting state for HTML conversion in both directions and builds the font and paragraph
 * tags that depend on it. A state is a block of style bytes plus a few separate members, and a
 * list holds the state in force together with saved ones. Push and Pop treat that list as a plain
 * stack, while PushLevel and PopLevel search it by element level, so an element can close although
 * others opened inside it are still open. The saved states and their levels sit in two parallel
 * vectors that have to change together. The size and tag helpers hold no state of their own.
 */
#include "convert/uOKWht2State.h"

#include <charconv>

#include "convert/uOKWhtmlText.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace st = rec::style;

// ---- THt2State -------------------------------------------------------------

void THt2State::Reset() {
    // Clearing has to come first, because the setters below write into this same byte array.
    Style.fill(0);
    SetFontFace("Arial");
    Set<st::Size>(10);
    Set<st::LineHeight>(LineHeightNotSet);
    Set<st::LeftIndent>(10);
    Set<st::RightIndent>(10);
    Set<st::Unit>(umMillimeters);
    Set<st::LinkSize>(-1);
    Set<st::LinkColor>(0xFF0000);
    Set<st::LinkStyle>(fsUnderline);
    Numbering = 0;
    NumberingSpare = 0;
    ScriptPosition = 0;
    FontOpen = false;
    ClassStyle = false;
    CurrentTable = nullptr;
}

std::string_view THt2State::FontFaceView() const {
    const std::size_t at = st::FontName::offset;
    // The face is stored as a length byte followed by its characters; a stored length above the
    // field's maximum is cut to it, so the view stays inside the field.
    const std::size_t n = std::min<std::size_t>(Style[at], st::FontName::max);
    return std::string_view(reinterpret_cast<const char*>(Style.data() + at + 1), n);
}

void THt2State::SetFontFace(std::string_view face) {
    const std::size_t at = st::FontName::offset;
    const std::size_t n = std::min(face.size(), st::FontName::max);
    // Bytes behind a shorter face keep their old content: "Arial" over "Courier New" leaves
    // "Arialer New" with length 5. Read the face through the length byte rather than comparing raw
    // bytes.
    Style[at] = static_cast<std::uint8_t>(n);
    std::memcpy(Style.data() + at + 1, face.data(), n);
}

void THt2State::TakeStyleRecord(const TObjectRecord& record) {
    // Numbering and ScriptPosition lie outside these bytes, so the caller sets them itself, as
    // ParagraphStart does.
    std::memcpy(Style.data(), record.data(), StateStyleBytes);
}

TMyFont THt2State::RunFont() const {
    TMyFont font;
    font.Name = FontFace();
    font.Size = Get<st::Size>();
    font.Color = Get<st::Color>();
    font.Style = StyleBits(Get<st::StyleBits>());
    font.Position = ScriptPosition;
    return font;
}

void THt2State::SetRunFont(const TMyFont& font) {
    SetFontFace(font.Name);
    Set<st::Size>(static_cast<std::int16_t>(font.Size));
    Set<st::Color>(font.Color);
    Set<st::StyleBits>(MergeStyleBits(font.Style, Get<st::StyleBits>()));
    ScriptPosition = font.Position;
}

// ---- THt2StateList -----------------------------------------------------------

namespace {

std::unique_ptr<THt2State> ResetState() {
    auto state = std::make_unique<THt2State>();
    state->Reset();
    return state;
}

std::unique_ptr<THt2State> CopyOf(const THt2State* state) {
    auto copy = std::make_unique<THt2State>();
    // A null source gives a default state, not a reset one: size 0 and an empty face instead of 10
    // and "Arial".
    if (state) *copy = *state;
    return copy;
}

// The run attributes the import carries over when a block closes.
struct TRunAttributes {
    std::uint32_t color = 0;
    std::string face;
    std::int16_t size = 0;
    std::uint8_t style = 0;
    std::int16_t linkSize = 0;
    std::uint32_t linkColor = 0;
    std::uint8_t linkStyle = 0;

    static TRunAttributes Of(const THt2State& s) {
        // The values are matched to the members by position, so their order has to follow the
        // declarations above.
        return {s.Get<st::Color>(),    s.FontFace(),           s.Get<st::Size>(),     s.Get<st::StyleBits>(),
                s.Get<st::LinkSize>(), s.Get<st::LinkColor>(), s.Get<st::LinkStyle>()};
    }
    void To(THt2State& s) const {
        s.Set<st::Color>(color);
        s.SetFontFace(face);
        s.Set<st::Size>(size);
        s.Set<st::StyleBits>(style);
        s.Set<st::LinkSize>(linkSize);
        s.Set<st::LinkColor>(linkColor);
        s.Set<st::LinkStyle>(linkStyle);
    }
};

// Fills the level slot of states saved by Push, so that one index fits both vectors.
constexpr std::uint8_t NoLevel = 255;

}  // namespace

THt2StateList::THt2StateList() : current_(ResetState()) {}

THt2StateList::~THt2StateList() { Clear(); }

void THt2StateList::Push() {
    // The flag stays set once PushLevel has run, even after Clear. The message does not stop the
    // push.
    if (leveled_) ShowInfo("bug!");
    saved_.push_back(CopyOf(current_.get()));
    levels_.push_back(NoLevel);
}

bool THt2StateList::Pop() {
    if (leveled_) ShowInfo("bug!");
    std::uint8_t style = 0, position = 0;
    if (current_) {
        style = current_->Get<st::StyleBits>();
        position = current_->ScriptPosition;
    }
    const bool existed = !saved_.empty();
    if (existed) {
        current_ = std::move(saved_.back());
        saved_.pop_back();
        levels_.pop_back();
    } else {
        current_ = ResetState();
    }
    // The saved copy may have been taken while a font tag was open; with the flag left set,
    // RunCloseTags would add a "</font>" for it.
    current_->FontOpen = false;
    current_->Set<st::StyleBits>(style);
    current_->ScriptPosition = position;
    return existed;
}

void THt2StateList::PushLevel(std::uint8_t level) {
    leveled_ = true;
    saved_.push_back(CopyOf(current_.get()));
    levels_.push_back(level);
    // Reached after Clear: both the saved entry and the new current state are then all-zero
    // defaults.
    if (!current_) current_ = CopyOf(nullptr);
}

void THt2StateList::RemoveAt(std::size_t i) {
    saved_.erase(saved_.begin() + static_cast<std::ptrdiff_t>(i));
    levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(i));
}

void THt2StateList::CutBackTo(std::size_t i) {
    // Entry i becomes current before the resize destroys it, and whatever was opened after it is
    // dropped as well. With levels 0, 1, 2, 3 and i = 1, just the table entry remains.
    current_ = std::move(saved_[i]);
    saved_.resize(i);
    levels_.resize(i);
}

void THt2StateList::CloseBlockAt(std::size_t i) {
    if (!current_) {
        current_ = std::move(saved_[i]);
        RemoveAt(i);
        return;
    }
    // Paragraph attributes, numbering and table go back to the saved state, while font and link
    // attributes live on. For a block closed while a bold element inside it is open, the text
    // after it stays bold. The copy must be taken before the move below frees the old state.
    const TRunAttributes run = TRunAttributes::Of(*current_);
    const std::uint8_t position = current_->ScriptPosition;
    current_ = std::move(saved_[i]);
    RemoveAt(i);
    run.To(*current_);
    current_->ScriptPosition = position;
}

void THt2StateList::CloseInlineAt(std::size_t i) {
    if (!current_) {
        current_ = std::move(saved_[i]);
        RemoveAt(i);
        return;
    }
    // The reverse of CloseBlockAt: the current state stays, with its paragraph attributes, and
    // takes back just the saved run attributes. ScriptPosition is not among them, so closing a
    // font inside a subscript leaves the subscript in force.
    TRunAttributes::Of(*saved_[i]).To(*current_);
    RemoveAt(i);
}

void THt2StateList::CloseScriptAt(std::size_t i) {
    if (!current_) {
        current_ = std::move(saved_[i]);
        RemoveAt(i);
        return;
    }
    // Decided before the pop below shrinks the list. With three entries and i = 1 this is false,
    // but the same test after the pop would be true.
    const bool wasLast = i + 1 == saved_.size();
    if (!wasLast) {
        current_ = std::move(saved_.back());
        saved_.pop_back();
        levels_.pop_back();
    }
    const std::uint8_t position = saved_[i]->ScriptPosition;
    RemoveAt(i);
    if (wasLast && i > 0 && levels_[i - 1] == hlInline) {
        current_ = std::move(saved_[i - 1]);
        RemoveAt(i - 1);
    }
    current_->ScriptPosition = position;
}

bool THt2StateList::PopLevel(std::uint8_t level) {
    // Read before anything is closed, so closing the last open entry still returns true.
    const bool any = !saved_.empty();
    switch (level) {
        case hlTable:
            // Counts down from the innermost entry, and an empty list ends the loop at once.
            for (std::size_t k = saved_.size(); k-- > 0;)
                if (levels_[k] == hlTable) {
                    CutBackTo(k);
                    return true;
                }
            return false;
        case hlCell:
            for (std::size_t k = saved_.size(); k-- > 0;) {
                // Open blocks, inline elements and script positions are passed over, but a table
                // stops the search. With levels 0, 1, 0, 2 a cell end finds the inner table first
                // and returns false, leaving the outer table's cell open.
                if (levels_[k] >= hlBlock) continue;
                if (levels_[k] != hlCell) return false;
                CutBackTo(k);
                return true;
            }
            return false;
        case hlBlock:
            for (std::size_t k = saved_.size(); k-- > 0;) {
                // With levels 1, 2, 3, 4 the block at index 1 closes and the entries for 3 and 4
                // stay open. A cell or table met first ends the search with nothing closed.
                if (levels_[k] >= hlInline) continue;
                if (levels_[k] == hlBlock) CloseBlockAt(k);
                break;
            }
            return any;
        case hlInline:
        case hlScript: {
            // Inline elements pass over blocks and script positions, script
            // positions over blocks and inline elements; both stop at a cell or table.
            const std::uint8_t passOver = level == hlInline ? hlScript : hlInline;
            for (std::size_t k = saved_.size(); k-- > 0;) {
                if (levels_[k] == hlBlock || levels_[k] == passOver) continue;
                if (levels_[k] == level) {
                    if (level == hlInline)
                        CloseInlineAt(k);
                    else
                        CloseScriptAt(k);
                }
                break;
            }
            return any;
        }
        default: return any;
    }
}

void THt2StateList::Clear() {
    current_.reset();
    saved_.clear();
    levels_.clear();
}

// ---- sizes -------------------------------------------------------------------

int SmallerHtmlFontSize(int points) {
    int result = points;
    // The table rises, so the last match is the largest smaller size: 13 passes 8 and 10 and ends
    // at 12.
    for (int size : HtmlFontSizes)
        if (size < points) result = size;
    return result;
}

std::string HtmlFontSizeText(int points) {
    // Each limit is a table size, so sizes between two entries round up: 13 gives "+1", which
    // HtmlFontSizePoints reads back as 14.
    if (points <= 8) return "-2";
    if (points <= 10) return "-1";
    if (points <= 12) return "+0";
    if (points <= 14) return "+1";
    if (points <= 19) return "+2";
    if (points <= 27) return "+3";
    return "+4";
}

namespace {

bool ReadInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Trailing characters make the read fail, yet value may already have changed: "12pt" stores 12
    // and returns false.
    return ec == std::errc() && ptr == end;
}

}  // namespace

int HtmlFontSizePoints(std::string_view text) {
    if (text.empty()) return 12;
    int n = 3;
    if (text[0] == '+' || text[0] == '-') {
        int delta = 0;
        // "+1" reads as 1, "-1" as -1.
        const bool ok = text[0] == '+' ? ReadInt(text.substr(1), delta) : ReadInt(text, delta);
        n = (ok ? delta : 3) + 3;
    } else if (!ReadInt(text, n)) {
        // Needed because a failed read may have left a partial number in n.
        n = 3;
    }
    // "-2" becomes size 1 and gives 8 points; "+5" becomes 8, outside the table, and gives 12.
    return n >= 1 && n <= 7 ? HtmlFontSizes[std::size_t(n - 1)] : 12;
}

int HeadingFontSize(char digit) {
    switch (digit) {
        case '1': return 27;
        case '2': return 19;
        case '3': return 14;
        case '4': return 12;
        case '5': return 10;
        case '6': return 8;
        default: return 12;
    }
}

bool IsNonDefaultFont(const TMyFont& font) {
    return !(font.Size == 12 && font.Color == 0 && SameNameAZ(font.Name, "Arial"));
}

// ---- tags --------------------------------------------------------------------

std::string TextDecoration(std::uint8_t style) {
    if ((style & fsUnderline) && (style & fsStrikeOut)) return "underline line-through";
    if (style & fsUnderline) return "underline";
    if (style & fsStrikeOut) return "line-through";
    return "none";
}

std::string RunFontTag(const TMyFont& base, const TMyFont& run, bool oldBrowsers) {
    std::string attributes;
    // These attributes are measured against the fixed default font, the style below against the
    // paragraph's base. A 14 point run in a 14 point paragraph therefore still gets size="+1"
    // here, with no style.
    if (oldBrowsers && IsNonDefaultFont(run)) {
        // The second test matters for 11 points, which differs from 12 but maps to "+0".
        if (run.Size != 12 && HtmlFontSizeText(run.Size) != "+0")
            attributes += " size=\"" + HtmlFontSizeText(run.Size) + "\"";
        if (run.Color != 0) attributes += " color=\"#" + ColorToHex(run.Color) + "\"";
        if (!SameNameAZ(run.Name, "Arial")) attributes += " face=\"" + EncodeHtmlValue(run.Name) + "\"";
    }
    std::string style;
    if (run.Color != base.Color) style += "color:#" + ColorToHex(run.Color) + ";";
    if (run.Name != base.Name) style += "font-family:'" + EncodeCssString(run.Name) + "';";
    if (run.Size != base.Size) style += "font-size:" + std::to_string(run.Size) + "pt;";
    const std::uint8_t diff = DiffStyleBits(run.Style, base.Style);
    if (diff) {
        // Just switching bold or italic off needs CSS; switching them on is done by the "<b>" and
        // "<i>" tags from RunTags.
        if ((base.Style & fsBold) && !(run.Style & fsBold)) style += "font-weight:normal;";
        if ((base.Style & fsItalic) && !(run.Style & fsItalic)) style += "font-style:normal;";
        // One property covers both lines, so the run's full value is written: strike-out over an
        // underlined base gives "line-through".
        if (diff & (fsUnderline | fsStrikeOut)) style += "text-decoration:" + TextDecoration(run.Style) + ";";
    }
    // OpenRuns takes the empty string to mean that no font tag is open.
    if (style.empty() && attributes.empty()) return {};
    std::string tag = "<font";
    if (!style.empty()) tag += " style=\"" + style + "\"";
    return tag + attributes + ">";
}

std::string RunCloseTags(const THt2State& state, bool keepFont) {
    std::string tags;
    // Innermost first, the reverse of the order in which RunTags lists the opening tags.
    if (state.ScriptPosition == 1) tags += "</sub>";
    if (state.ScriptPosition == 2) tags += "</sup>";
    const std::uint8_t style = state.Get<st::StyleBits>();
    if (style & fsItalic) tags += "</i>";
    if (style & fsBold) tags += "</b>";
    if (!keepFont && state.FontOpen) tags += "</font>";
    return tags;
}

std::string ParagraphCloseTags(const THt2State& state) {
    std::string tags;
    // Numbering must still be what it was when the paragraph opened, or the list from
    // BulletListOpen is left unclosed. Run tags have to be closed before this text is added.
    if (state.Numbering == 10) tags += "</li></ul>";
    return tags + "</div>\r\n";
}

}  // namespace tavora
