// The site generator's own state, reference placeholders and the page marker.
#include "convert/uOKWtoHtml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>

#include "convert/uOKWhtmlSource.h"  // the import's left-out files, which the converter holds
#include "convert/uOKWhtmlText.h"
#include "document/uOKWwrapperStream.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"

namespace tavora {

// Both are defined here because the header only declares TLeftOutFile: building or destroying the
// LeftOutFiles vector needs the full type.
TOKWtoHtml::TOKWtoHtml() = default;
TOKWtoHtml::~TOKWtoHtml() = default;

void TOKWtoHtml::ConvertStream(TStream&, TStream&) {}
void TOKWtoHtml::ImportStream(TStream&, TStream&, bool, std::int32_t) {}
// The HTML import is built with the import converters.
std::int32_t TOKWtoHtml::ImportFiles(const std::vector<std::string>& files, bool) { return ImportHtmlFiles(files); }

// On false `s` is left as it was, so the caller keeps the -20000 defaults of a fresh record.
bool TWindowSettings::Read(std::string_view bytes, TWindowSettings& s) {
    // The highest byte read below is 21, so this one check covers the unchecked indexing of both
    // lambdas.
    if (bytes.size() < 22) return false;
    // The low byte comes first. The casts to unsigned char keep a byte above 7F from spreading its
    // sign over the other one: E0 B1 becomes B1E0, which as a signed 16-bit number is -20000, "not
    // given".
    const auto i16 = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                         (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    const auto flag = [&](std::size_t at) { return bytes[at] != 0; };
    s.Left = i16(0);
    s.Top = i16(2);
    s.Width = i16(4);
    s.Height = i16(6);
    s.ScreenX = i16(8);
    s.ScreenY = i16(10);
    s.Dependent = flag(13);
    s.FullScreen = flag(15);
    s.Location = flag(16);
    s.MenuBar = flag(17);
    s.Resizable = flag(18);
    s.ScrollBars = flag(19);
    s.Status = flag(20);
    s.ToolBar = flag(21);
    return true;
}

// ---- the body stack ---------------------------------------------------------------

TOKWtoHtml::TBodyGuard::TBodyGuard(TOKWtoHtml& owner, const TOKWoggetto& page) : owner_(owner) {
    // A refused page leaves entered_ false, and the caller must ask Entered() before writing the
    // body.
    if (owner_.BodyOpen(page) || owner_.bodyStack_.size() >= MaxBodyDepth) return;
    // The stack holds the page's address, so the page must outlive the guard.
    owner_.bodyStack_.push_back(&page);
    entered_ = true;
}

TOKWtoHtml::TBodyGuard::~TBodyGuard() {
    // A refused guard pushed nothing; popping here would take off the page of an outer guard.
    // Guards must end in the reverse order of their making, as local objects do.
    if (entered_) owner_.bodyStack_.pop_back();
}

bool TOKWtoHtml::BodyOpen(const TOKWoggetto& page) const {
    return std::find(bodyStack_.begin(), bodyStack_.end(), &page) != bodyStack_.end();
}

// ---- reference placeholders -----------------------------------------------------------

namespace {

constexpr std::size_t PlaceholderLength = 14;  // "!RefI:" + 8 hex digits

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Tests the length before the digits, so a placeholder cut off by the end of the text is refused.
bool EightHex(std::string_view text, std::size_t at) {
    if (text.size() < at + 8) return false;
    for (std::size_t i = at; i < at + 8; ++i)
        if (!IsHexDigit(text[i])) return false;
    return true;
}

// Checks nothing itself: EightHex must have accepted the same position. Each digit moves the value
// up four bits, so "0000001A" gives 1, then 16 + 10 = 26, and eight digits just fill the 32 bits.
std::uint32_t Hex8(std::string_view text, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 8; ++i) value = (value << 4) | static_cast<std::uint32_t>(HexDigitValue(text[i]));
    return value;
}

}  // namespace

std::string TOKWtoHtml::RawHtmlText(const TOKWoggetto& object) {
    const TMemoryStream* block = object.SecondBlock();
    return block ? WrapperStreamCode(block->Bytes()) : std::string();
}

std::string TOKWtoHtml::ObjectDataText(TOKWoggetto& object) { return MainText(object); }

std::string TOKWtoHtml::ExpandRefs(std::string_view source, int& flags, THtmlContext& ctx, TOKWoggetto* object,
                                   TOKWset* set) {
    // The set may still be null after this; ids then find no object and their placeholders are
    // dropped.
    if (!set) set = object && object->Hypertext() ? object->Hypertext() : LinkedOKWset();
    std::string out;
    out.reserve(source.size());
    std::size_t pos = 0;
    for (;;) {
        // The search runs over the source and not over `out`, so text put in for a placeholder is
        // not expanded a second time by this loop.
        const std::size_t p = source.find("!Ref", pos);
        if (p == std::string_view::npos) {
            out.append(source.substr(pos));
            break;
        }
        out.append(source.substr(pos, p - pos));
        // From p on, the letter stands at 4, the colon at 5 and the first digit at 6. Without the
        // colon, or at the end of the text, the tag is zero and matches none of the cases below.
        const char tag = p + 5 < source.size() && source[p + 5] == ':' ? source[p + 4] : '\0';
        if ((tag == 'I' || tag == 'L' || tag == 'F' || tag == 'P') && EightHex(source, p + 6)) {
            const auto id = static_cast<std::int32_t>(Hex8(source, p + 6));
            TOKWoggetto* target = set ? set->GetObject(id) : nullptr;
            if (target && !target->IsFree()) {
                if (tag == 'P') {
                    if (target->Kind() == testoHtml) {
                        // Entered before WriteBody, so a page that embeds itself, directly or
                        // through another, ends: with A embedding B and B embedding A, the inner A
                        // is refused and adds nothing.
                        TBodyGuard guard(*this, *target);
                        if (guard.Entered()) {
                            TMemoryStream body;
                            // The same flags and ctx are passed on, so the script needs and files
                            // of the embedded body are collected for the page around it.
                            WriteBody(body, 0, false, flags, ctx, *target);
                            out += body.Bytes();
                        }
                    }
                } else {
                    // The other three letters give the same result, named as a normal page
                    // whatever ctx.Mode says.
                    out += PageHref(target, wmPage);
                    if (ctx.Files && target->Kind() != testoHtml) AddOnce(*ctx.Files, target);
                }
            }
            // Reached also when the target is missing, free or refused, which is how such a
            // placeholder vanishes from the output.
            pos = p + PlaceholderLength;
            continue;
        }
        // The eight characters after the colon are passed over without being read, since the size
        // comes from `object` and not from an id.
        if ((tag == 'X' || tag == 'Y') && source.size() >= p + PlaceholderLength) {
            if (object && object->Kind() == multiMedia) {
                const TObjectRecord& r = object->Rec();
                const int value = tag == 'X' ? r.Get<rec::media::Width>() : r.Get<rec::media::Height>();
                // A unit above 1 counts as percent; the object is left as stored.
                const std::size_t unit = std::min<std::size_t>(r.Get<rec::media::InPercent>(), 1);
                out += std::to_string(value) + std::string(PercentSuffix[unit]);
            }
            pos = p + PlaceholderLength;
            continue;
        }
        // Just the four characters are copied and the search goes on right behind them, so a valid
        // placeholder following at once is still found.
        out += "!Ref";
        pos = p + 4;
    }
    return out;
}

std::string TOKWtoHtml::ExpandObjectRefs(TOKWoggetto& object, int& flags, THtmlContext& ctx) {
    return ExpandRefs(RawHtmlText(object), flags, ctx, &object, object.Hypertext());
}

// No object is given, so size placeholders yield nothing and ids are looked up in the linked
// hypertext.
std::string TOKWtoHtml::ExpandStreamRefs(const TMemoryStream& stream, int& flags, THtmlContext& ctx) {
    return ExpandRefs(stream.Bytes(), flags, ctx);
}

std::string TOKWtoHtml::ObjectHtmlAttributes(TOKWoggetto& object, int& flags, THtmlContext& ctx) {
    // A page's block is the HTML of its own head (scripts, meta tags), never
    // attributes of a tag that names the page.
    if (object.Kind() == testoHtml) return {};
    const std::string text = ExpandObjectRefs(object, flags, ctx);
    return text.empty() ? text : " " + text;
}

// ---- page marker ------------------------------------------------------------------

namespace {

// The two forms must stay equally long (15 characters), because the reader steps over either one
// by the length of this one.
constexpr std::string_view MarkerNew = "<!-- pagOndix=\"";
constexpr std::string_view MarkerOld = "<!--pageOndix=\"";
constexpr int MarkerLines = 100;
// A hundred lines can be of any length, so this bounds the bytes read from a file: 4 << 20 is 4
// MiB.
constexpr std::size_t MarkerReadLimit = 4 << 20;

}  // namespace

// ReadPageMarkerText relies on this layout: index, semicolon, file name, double quote, all on one
// line.
std::string TOKWtoHtml::PageMarker(const TOKWoggetto& page, bool redirect) {
    TOKWset* set = page.Hypertext() ? page.Hypertext() : LinkedOKWset();
    const std::string value =
        std::to_string(page.Index()) + ";" + EncodeHtmlComment(set ? set->OKWFileName : std::string());
    if (redirect) return std::string(MarkerNew) + value + "\" REDIR -->\n";
    return "\n" + std::string(MarkerNew) + value + "\" -->\n<!-- ver" + std::string(VersionText) + " -->\n";
}

void TOKWtoHtml::ReadPageMarkerText(std::string_view text, std::int32_t& pageIndex, std::string& docFile) {
    // Cleared first, so that each early return below leaves 0 and an empty name.
    pageIndex = 0;
    docFile.clear();
    std::size_t start = 0;
    for (int line = 0; line < MarkerLines && start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view row = text.substr(start, end - start);
        // After a last line without a line end this lies past the text, and the loop condition
        // stops there.
        start = end + 1;
        std::size_t at = row.find(MarkerNew);
        if (at == std::string_view::npos) at = row.find(MarkerOld);
        if (at == std::string_view::npos) continue;
        // Both forms are equally long; the rest follows the one found.
        std::string_view rest = row.substr(at + MarkerNew.size());
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        const std::size_t semicolon = rest.find(';');
        // The first marker found decides; later lines are not tried when it is damaged.
        if (semicolon == std::string_view::npos) return;
        std::int32_t number = 0;
        const std::string_view digits = rest.substr(0, semicolon);
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The number counts only when all characters before the semicolon were used and it fits 32
        // bits: "12" gives 12, while "12a" or an empty text gives 0 and the file name is still
        // read.
        pageIndex = ec == std::errc() && ptr == digits.data() + digits.size() ? number : 0;
        const std::string_view tail = rest.substr(semicolon + 1);
        // Without a closing quote, find answers npos and the whole rest of the line is taken.
        docFile = std::string(tail.substr(0, tail.find('"')));
        const std::size_t dot = docFile.rfind('.');
        const std::size_t sep = docFile.find_last_of("/\\");
        // The dot must come after the last folder separator, so "site.okw/page" has no extension
        // here.
        const bool okw = dot != std::string::npos && (sep == std::string::npos || sep < dot) &&
                         UpperAZ(docFile.substr(dot)) == ".OKW";
        // A page of another kind of document names nothing this program opens.
        if (!okw) {
            docFile.clear();
            pageIndex = 0;
        }
        return;
    }
}

void TOKWtoHtml::ReadPageMarker(const std::string& fileName, std::int32_t& pageIndex, std::string& docFile) {
    pageIndex = 0;
    docFile.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::string text(MarkerReadLimit, '\0');
    // A file shorter than the buffer makes this read fail at its end, yet gcount still tells how
    // many bytes arrived; the resize then cuts off the unused zeros.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    ReadPageMarkerText(text, pageIndex, docFile);
}

}  // namespace tavora
