// The translator of the HTML import: phases, text, entities, paragraph and
// run heads, formatting and block elements, the head and the page colours.
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "convert/uOKWhtmlEntities.h"
#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWimportStyles.h"
#include "document/uOKWset.h"
#include "foundation/CodePage.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace st = rec::style;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string LowerText(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// A number in decimal digits, as std::to_string writes it, put at `at`;
// the position after it.
char* PutNumber(char* at, int v) { return std::to_chars(at, at + 11, v).ptr; }

char* PutText(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

}  // namespace

void THtmlImport::PushLevel(std::uint8_t level) {
    if (States().SavedCount() < MaxImportStateDepth) States().PushLevel(level);
}

void THtmlImport::WriteRunHead() {
    // Made in a buffer and added to the text at once: a run head comes with
    // nearly every paragraph and cell.
    const THt2State& s = State();
    char head[4 + 6 + 1 + 2 + st::FontName::max + 2 + 3 * (2 + 11) + 2];
    char* p = PutText(head, "<Y c");
    p = PutText(p, ColorToHex(s.Get<st::Color>()));
    *p++ = ' ';
    // The font name as the tagged text carries it between double quotes:
    // without quotes, angle brackets and control characters; no name part
    // when nothing is left.
    char* const face = p;
    p = PutText(p, "F\"");
    for (const char c : s.FontFaceView())
        if (c != '"' && c != '<' && c != '>' && static_cast<unsigned char>(c) >= 32) *p++ = c;
    p = p == face + 2 ? face : PutText(p, "\" ");
    *p++ = 's';
    p = PutNumber(p, s.Get<st::Size>());
    p = PutText(p, " y");
    p = PutNumber(p, s.Get<st::StyleBits>() & 15);
    p = PutText(p, " p");
    p = PutNumber(p, s.ScriptPosition);
    p = PutText(p, " >");
    Out.append(head, static_cast<std::size_t>(p - head));
}

void THtmlImport::OpenParagraph(bool cellStyle) {
    if (cellStyle) {
        if (TOKWoggetto* style = set_.GetObjectAt(stileParagrafo, 1)) {
            State().TakeStyleRecord(style->Rec());
            State().Numbering = style->Rec().Byte(st::Numbering::offset);
        }
        State().StyleIndex = 1;
        State().ClassStyle = false;
        ParCount = -1;
        Preformatted = false;
    } else {
        char head[4 + 11 + 2 + 11 + 2];
        char* p = PutText(head, "<Z S");
        p = PutNumber(p, State().StyleIndex);
        p = PutText(p, " A");
        p = PutNumber(p, State().Get<st::Alignment>());
        p = PutText(p, " >");
        Out.append(head, static_cast<std::size_t>(p - head));
        WriteRunHead();
        ParCount = 0;
    }
    LastBlank = false;
    NbspToggle = true;
}

void THtmlImport::ResetToDefaultStyle() {
    if (TOKWoggetto* style = set_.GetObjectAt(stileParagrafo, 0)) {
        State().TakeStyleRecord(style->Rec());
        State().Numbering = style->Rec().Byte(st::Numbering::offset);
    }
    State().StyleIndex = 0;
    State().ClassStyle = false;
    ParCount = -1;
}

void THtmlImport::MakeRoomInOut() {
    // Room for the whole text as the part of the source read so far
    // predicts it, an eighth more; at least twice the present buffer, as a
    // string grows, and no more than eight bytes a source byte beyond that.
    // A long page's text is then copied to a larger buffer once or twice
    // rather than at every doubling, each copy touching memory anew.
    const std::size_t read = std::max<std::size_t>(pos_, 1);
    const std::size_t twice = 2 * std::max(Out.capacity(), OutRoomAhead);
    const std::size_t bound = std::max(twice, 8 * src_.size());
    const double projected = std::min(double(Out.size()) * double(src_.size()) / double(read) * 1.125, double(bound));
    Out.reserve(std::max(static_cast<std::size_t>(projected), twice));
}

void THtmlImport::Finish() {
    if (Out.compare(0, 4, "<Z S") != 0) Out.insert(0, "<Z S0 >");
    CloseOpenTables();
    UnplacedJumpsToAddresses();
}

void THtmlImport::SkipPastTag(std::size_t from) {
    const std::size_t gt = TagEnd(from);
    if (gt == std::string::npos) {
        done_ = true;
        pos_ = src_.size();
    } else {
        pos_ = gt + 1;
    }
}

void THtmlImport::TranslateHtmlToken() {
    if (Done()) return;
    if (Out.size() >= OutProjectedFrom && Out.capacity() - Out.size() < OutRoomAhead) MakeRoomInOut();
    if (InScript) {
        if (At(pos_) == '<' && At(pos_ + 1) == '/' && NameIs(pos_ + 2, "script", false)) {
            const std::size_t gt = TagEnd(pos_);
            CloseScript(gt);
            InScript = false;
            SkipPastTag(pos_);
        } else {
            // Nothing of a script is text: on to its next "<".
            const std::size_t lt = Find('<', pos_ + 1);
            pos_ = lt == std::string::npos ? src_.size() : lt;
        }
        return;
    }
    if (InHead || InTitle)
        HeadPhase();
    else
        BodyPhase();
}

// ---- head ---------------------------------------------------------------------------

// Drops from a head text (one item a line, CR LF after each) the meta tags
// whose name attribute is `name` (lower case), as the export writes them.
static void DropHeadMeta(std::string& head, std::string_view name) {
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        end = end == std::string::npos ? head.size() : end + 2;
        const std::string line = LowerText(std::string_view(head).substr(start, end - start));
        if (line.compare(0, 5, "<meta") == 0 && line.find("name=\"" + std::string(name) + "\"") != std::string::npos)
            head.erase(start, end - start);
        else
            start = end;
    }
}

void THtmlImport::AddToHeadText(std::size_t tagStart) {
    // What follows the page marker of an exported page is the export's
    // own (version, author, generator, scripts): it writes it again.
    if (!InHead || PageMarker) return;
    const std::size_t gt = TagEnd(tagStart);
    if (gt == std::string::npos) return;
    HeadText.append(src_, tagStart, gt + 1 - tagStart);
    HeadText += "\r\n";
}

void THtmlImport::ImportLinkedStyleSheet(std::size_t tagStart) {
    if (!NameIs(tagStart + 1, "link", false)) return;
    ReadAttributes(tagStart);
    std::string rel = Attr.Get("REL");
    std::transform(rel.begin(), rel.end(), rel.begin(), Lower);
    if (rel != "stylesheet") return;
    const TSourceFile file = SourceFile(Attr.Get("HREF"));
    if (!file.path.empty()) {
        ParseStyleSheet(file.path);
    } else if (file.refusal == TSourceRefusal::Outside && file.exists) {
        // Only a style sheet the page may not read is told: one that is not
        // there leaves the page as a browser shows it.
        TLeftOutFile left;
        left.value = ToUnicode(Attr.Get("HREF"), codePage_).toUtf8().toStdString();
        left.real = file.real;
        left.reason = TLeftOutReason::Outside;
        left.styleSheet = true;
        LeftOut.push_back(std::move(left));
    }
}

void THtmlImport::HeadPhase() {
    const std::size_t tag = pos_;
    if (At(tag) != '<' || !StartsTag(tag)) {
        const std::size_t lt = Find('<', pos_ + 1);
        pos_ = lt == std::string::npos ? src_.size() : lt;
        return;
    }
    const std::size_t name = tag + 1;
    const char c = Lower(At(name));
    if (c == '!') {
        if (NameIs(name, "!--pageondix", false) || NameIs(name, "!-- pagondix", false)) {
            PageMarker = true;
            // The title meta tag before the marker is the export's too.
            DropHeadMeta(HeadText, "title");
        } else {
            // A comment is kept whole, up to its own end: cut at a ">"
            // inside it, the rest would be lost and the comment written back
            // open, hiding the page after it.
            std::size_t start = 0, end = 0;
            const std::size_t gt = CommentEnd(tag, start, end);
            if (gt == std::string::npos) {
                done_ = true;
                pos_ = src_.size();
                return;
            }
            if (InHead && !PageMarker) {
                HeadText.append(src_, tag, gt + 1 - tag);
                HeadText += "\r\n";
            }
            pos_ = gt + 1;
            return;
        }
    } else if (c == '/') {
        if (NameIs(name + 1, "head", true)) {
            InHead = false;
        } else if (NameIs(name + 1, "script", false)) {
            const std::size_t gt = TagEnd(tag);
            if (InHead && !PageMarker && headScript_ != std::string::npos && gt != std::string::npos) {
                HeadText.append(src_, headScript_, gt + 1 - headScript_);
                HeadText += "\r\n";
                headScript_ = std::string::npos;
            }
        } else if (NameIs(name + 1, "title", false)) {
            if (InTitle && titleStart_ != std::string::npos) {
                std::string raw;
                for (std::size_t k = titleStart_; k < tag; ++k)
                    if (static_cast<unsigned char>(src_[k]) >= 32) raw += src_[k];
                Title = DecodeHtmlReferences(raw, codePage_, Unmapped, false);
            }
            InTitle = false;
        }
    } else if (NameIs(name, "body", true)) {
        InHead = InTitle = false;
        return;  // read again in the body phase
    } else if (c == 'l') {
        ImportLinkedStyleSheet(tag);
    } else if (NameIs(name, "meta", false)) {
        ReadAttributes(tag);
        std::string which = Attr.Get("NAME");
        std::transform(which.begin(), which.end(), which.begin(), Lower);
        // The character set is the export's to declare: it writes the page
        // in the hypertext's, whatever the source was written in.
        const bool charset = LowerText(Attr.Get("HTTP-EQUIV")) == "content-type" || Attr.Has("CHARSET");
        if (charset) {
            // not kept
        } else if (which == "keywords") {
            const std::string content = Attr.Get("CONTENT");
            std::size_t start = 0;
            while (start <= content.size()) {
                std::size_t stop = content.find_first_of(",;", start);
                if (stop == std::string::npos) stop = content.size();
                std::string item = content.substr(start, stop - start);
                item.erase(0, item.find_first_not_of(' '));
                if (!item.empty()) Keywords.push_back(item);
                start = stop + 1;
            }
        } else if (which != "generator") {
            AddToHeadText(tag);
        }
    } else if (NameIs(name, "script", false)) {
        headScript_ = tag;
    } else if (NameIs(name, "title", false)) {
        InTitle = true;
        const std::size_t gt = TagEnd(tag);
        titleStart_ = gt == std::string::npos ? src_.size() : gt + 1;
    }
    SkipPastTag(tag);
}

// ---- body ---------------------------------------------------------------------------

void THtmlImport::AppendTextChar(char c) {
    switch (c) {
        case '&': Out += "&#38;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '\t': Out += "        "; break;
        case '\0': break;  // no zero byte inside tagged text
        default: Out += c; break;
    }
}

void THtmlImport::BodyPhase() {
    const char c = At(pos_);
    if (c == '&') {
        const THtmlReference ref = ReadHtmlReference(src_, pos_, false);
        pos_ += std::max<std::size_t>(ref.length, 1);
        // The page writer ends every paragraph with a no-break space; on a
        // page it wrote that space is no text, or each round trip adds one.
        if (ref.first == 0xA0 && !ref.second && (OwnMarkers || PageMarker) && EndsParagraph(pos_)) return;
        // The page writer writes a blank that follows a blank as a no-break
        // space; on a page it wrote, such a one is a blank again, so that
        // the page written anew is the same.
        const bool afterBlank = LastBlank || (!Out.empty() && Out.back() == ' ');
        LastBlank = false;
        const auto put = [&](char ch) {
            if (OwnMarkers || PageMarker) {
                if (static_cast<unsigned char>(ch) == 160 && afterBlank) ch = ' ';
            } else if (ParCount > 0) {
                if (static_cast<unsigned char>(ch) == 160 && NbspToggle) {
                    ch = ' ';
                    NbspToggle = false;
                } else {
                    NbspToggle = true;
                }
            }
            AppendTextChar(ch);
            if (Preformatted && ParCount >= 0) ++ParCount;
        };
        if (ref.length == 0) {
            put('&');  // an "&" that starts no reference is text
            return;
        }
        put(CodePointToPage(ref.first, codePage_, Unmapped));
        if (ref.second) put(CodePointToPage(ref.second, codePage_, Unmapped));
        return;
    }
    // A "<" that starts no tag, and any ">" outside a tag, is text, as a
    // browser shows it ("zpipe < in > out").
    if (c == '<' && StartsTag(pos_)) {
        BodyTag(pos_);
        return;
    }
    auto b = static_cast<unsigned char>(c);
    if (b == '\t' && Preformatted) {
        // Blanks up to the next stop of every eight columns, as a paste does.
        if (ParCount < 0) OpenParagraph(false);
        const int blanks = 8 - ParCount % 8;
        Out.append(static_cast<std::size_t>(blanks), ' ');
        ParCount += blanks;
        LastBlank = false;
        NbspToggle = true;
        ++pos_;
        if (ParCount > MaxImportParagraph) OpenParagraph(false);
        return;
    }
    if (b == '\t' || b == '\f') b = ' ';  // white space like a blank
    // A line that ends in CR alone ends as any other: browsers read it as LF.
    if (b == '\r' && At(pos_ + 1) != '\n') b = '\n';
    const bool blank = b == ' ';
    // White space before the first text of the page shows nothing.
    if ((blank || b == '\n') && Out.empty() && !Preformatted) {
        ++pos_;
        return;
    }
    if (b > 32 || (blank && (Preformatted || !State().CurrentTable || ParCount > 0))) {
        if (ParCount < 0) OpenParagraph(false);
        if (!blank) {
            if (c == '<' || c == '>')
                AppendTextChar(c);
            else
                Out += c;
            LastBlank = false;
        } else if (!LastBlank) {
            Out += ' ';
            if (!Preformatted) LastBlank = true;
        }
        ++ParCount;
    } else if (b == '\n') {
        if (Preformatted) {
            OpenParagraph(false);
        } else if (!LastBlank && ParCount > 0) {
            // As a blank between words. Before a paragraph's first text (after
            // "<div>", between blocks, between a table's cells) a line end
            // shows nothing: as a blank it would start every paragraph of a
            // page read back, and take the place of a blank of its own.
            Out += ' ';
            LastBlank = true;
        }
    }
    NbspToggle = true;
    ++pos_;
    if (ParCount > MaxImportParagraph) OpenParagraph(false);
}

bool THtmlImport::EndsParagraph(std::size_t p) const {
    // Blanks and the end tags of runs may stand between; a few of them at most.
    for (int steps = 0; steps < 16; ++steps) {
        while (p < src_.size() && IsBlankByte(src_[p])) ++p;
        if (At(p) != '<' || At(p + 1) != '/') return false;
        if (NameIs(p + 2, "div", true)) return true;
        static constexpr std::string_view runs[] = {"b", "i", "u", "s", "sub", "sup", "font", "li", "ul", "span"};
        if (std::none_of(std::begin(runs), std::end(runs), [&](std::string_view n) { return NameIs(p + 2, n, true); }))
            return false;
        const std::size_t gt = TagEnd(p);
        if (gt == std::string::npos) return false;
        p = gt + 1;
    }
    return false;
}

void THtmlImport::BeginPreformatted(int steps) {
    Preformatted = true;
    OpenParagraph(false);
    PushLevel(hlInline);
    State().SetFontFace("Courier New");
    for (int k = 0; k < steps; ++k)
        State().Set<st::Size>(static_cast<std::int16_t>(SmallerHtmlFontSize(State().Get<st::Size>())));
    WriteRunHead();
}

void THtmlImport::EndPreformatted() {
    Preformatted = false;
    States().PopLevel(hlInline);
    if (State().Get<st::Size>() > 0) WriteRunHead();
    OpenParagraph(false);
}

void THtmlImport::ReadPageColours(std::size_t tagStart) {
    ReadAttributes(tagStart);
    if (Attr.Has("BGCOLOR")) BackColor = Attr.GetColor("BGCOLOR", 0xFFFFFF);
    if (Attr.Has("TEXT")) TextColor = Attr.GetColor("TEXT", 0);
    if (Attr.Has("LINK")) LinkColor = Attr.GetColor("LINK", 255);
    if (Attr.Has("VLINK")) VisitedColor = Attr.GetColor("VLINK", 255);
    if (Attr.Has("BACKGROUND")) {
        if (TOKWoggetto* image = ImportPicture(Attr.Get("BACKGROUND"))) BackImage = image->Index();
    }
}

void THtmlImport::DivStyle() {
    std::string cls = Attr.Get("CLASS");
    std::transform(cls.begin(), cls.end(), cls.begin(), Lower);
    TOKWoggetto* style = nullptr;
    for (const auto& [name, s] : ClassList)
        if (name == cls) {
            style = s;
            break;
        }
    const bool found = style != nullptr;
    if (!style) style = set_.GetObjectAt(stileParagrafo, 0);
    if (style) {
        State().TakeStyleRecord(style->Rec());
        State().Numbering = style->Rec().Byte(st::Numbering::offset);
        State().StyleIndex = style->Index();
    }
    State().ClassStyle = found;
    std::string items;
    if (Attr.Has("STYLE")) {
        THt2State copy = State();
        ParseStyleAttribute(Attr.Get("STYLE"), copy, false);
        const THt2State& was = State();
        const auto item = [&](char letter, long long before, long long after) {
            if (before == after) return;
            items += letter;
            items += std::to_string(after);
            items += ' ';
        };
        item('A', was.Get<st::Alignment>(), copy.Get<st::Alignment>());
        item('N', was.Numbering, copy.Numbering);
        item('L', was.Get<st::LineHeight>(), copy.Get<st::LineHeight>());
        item('I', was.Get<st::FirstIndent>(), copy.Get<st::FirstIndent>());
        item('l', was.Get<st::LeftIndent>(), copy.Get<st::LeftIndent>());
        item('r', was.Get<st::RightIndent>(), copy.Get<st::RightIndent>());
        item('t', was.Get<st::SpaceBefore>(), copy.Get<st::SpaceBefore>());
        item('b', was.Get<st::SpaceAfter>(), copy.Get<st::SpaceAfter>());
        State() = copy;
    }
    Out += "<Z S";
    Out += std::to_string(State().StyleIndex);
    Out += ' ';
    Out += items;
    Out += '>';
    ParCount = 0;
    LastBlank = false;
}

void THtmlImport::BodyTag(std::size_t tag) {
    const std::size_t name = tag + 1;
    const char c = Lower(At(name));
    if (c == '/') {
        BodyEndTag(name + 1);
        SkipPastTag(pos_);
        return;
    }
    if (c == '!') {
        TranslateComment(tag);
        SkipPastTag(pos_);
        return;
    }
    // A place the page's links jump to: in front of a link or a table, in
    // the next cell for a row, else in the text the tag begins.
    std::string place = PlaceNamedBy(tag);
    const bool rowTag = c == 't' && (NameIs(name, "tr", true) || NameIs(name, "tbody", true) ||
                                     NameIs(name, "thead", true) || NameIs(name, "tfoot", true));
    if (!place.empty() && (NameIs(name, "a", true) || NameIs(name, "table", true))) {
        PlaceAnchor(place);
        place.clear();
    } else if (!place.empty() && rowTag) {
        pendingPlaces_.push_back(std::move(place));
        place.clear();
    }
    const auto placeAnchors = [&] {
        if (!place.empty()) PlaceAnchor(place);
        if (rowTag || pendingPlaces_.empty()) return;
        for (const std::string& pending : pendingPlaces_) PlaceAnchor(pending);
        pendingPlaces_.clear();
    };
    if (TranslateTableTag(name, false) || TranslateObjectTag(name, false) || c == '?') {
        placeAnchors();
        SkipPastTag(pos_);
        return;
    }
    const auto bold = [&](std::uint8_t bit) {
        PushLevel(hlInline);
        State().Set<st::StyleBits>(static_cast<std::uint8_t>(State().Get<st::StyleBits>() | bit));
        WriteRunHead();
    };
    const auto smaller = [&] {
        State().Set<st::Size>(static_cast<std::int16_t>(SmallerHtmlFontSize(State().Get<st::Size>())));
    };
    switch (c) {
        case 'b':
            if (NameIs(name, "b", true))
                bold(1);
            else if (NameIs(name, "br", true))
                OpenParagraph(false);
            else if (NameIs(name, "body", false))
                ReadPageColours(tag);
            break;
        case 'i':
            if (NameIs(name, "i", true)) bold(2);
            break;
        case 'u':
            if (NameIs(name, "u", true))
                bold(4);
            else if (NameIs(name, "ul", true))
                OpenList(tag, false);
            break;
        case 'e':
            if (NameIs(name, "em", true)) bold(1);
            break;
        case 's':
            if (NameIs(name, "s", true) || NameIs(name, "strike", true)) {
                bold(8);
            } else if (NameIs(name, "strong", false)) {
                bold(1);
            } else if (NameIs(name, "small", true)) {
                PushLevel(hlInline);
                smaller();
                WriteRunHead();
            } else if (NameIs(name, "sub", true) || NameIs(name, "sup", true)) {
                PushLevel(hlScript);
                State().ScriptPosition = NameIs(name, "sub", true) ? 1 : 2;
                PushLevel(hlInline);
                // The size stays the text's: the export writes the position
                // as <sub>/<sup>, which a browser shows smaller by itself, so
                // a smaller size here would shrink the text on every trip.
                WriteRunHead();
            } else if (NameIs(name, "span", true)) {
                // A run inside its paragraph, formatted by its STYLE.
                ReadAttributes(tag);
                PushLevel(hlInline);
                if (Attr.Has("STYLE") && !State().ClassStyle) ParseStyleAttribute(Attr.Get("STYLE"), State(), false);
                WriteRunHead();
            } else if (NameIs(name, "script", false)) {
                InScript = true;
                bodyScript_ = tag;
                pos_ = tag;
            }
            break;
        case 'f':
            if (NameIs(name, "font", true)) {
                ReadAttributes(tag);
                PushLevel(hlInline);
                if (!State().ClassStyle) {
                    if (Attr.Has("COLOR")) State().Set<st::Color>(HtmlColorToColor(Attr.Get("COLOR")));
                    std::string face;
                    if (Attr.GetFontFace("FACE", face)) State().SetFontFace(face.substr(0, 32));
                    if (Attr.Has("SIZE"))
                        State().Set<st::Size>(static_cast<std::int16_t>(HtmlFontSizePoints(Attr.Get("SIZE"))));
                }
                if (Attr.Has("STYLE")) ParseStyleAttribute(Attr.Get("STYLE"), State(), false);
                WriteRunHead();
            }
            break;
        case 'h': {
            const char digit = At(name + 1);
            TOKWoggetto* heading = nullptr;
            if (digit >= '1' && digit <= '6' && NameIs(name, std::string("h") + digit, true) &&
                (heading = ImportHeadingStyle(set_, digit - '0'))) {
                // The hypertext's heading style, so the page split at headings
                // and the exported site see the heading.
                ReadAttributes(tag);
                PushLevel(hlInline);
                State().TakeStyleRecord(heading->Rec());
                State().Numbering = 0;
                State().StyleIndex = heading->Index();
                State().ClassStyle = false;
                static constexpr std::string_view aligns[] = {"left", "right", "center", "justify"};
                const std::string align = LowerText(Attr.Get("ALIGN"));
                for (std::uint8_t k = 0; k < 4; ++k)
                    if (align == aligns[k]) State().Set<st::Alignment>(k);
                OpenParagraph(false);
            } else if (digit >= '0' && digit <= '7' && NameIs(name, std::string("h") + digit, true)) {
                ReadAttributes(tag);
                ParagraphAlignAttr(Attr.Get("ALIGN"));
                OpenParagraph(false);
                PushLevel(hlInline);
                State().Set<st::Size>(static_cast<std::int16_t>(HeadingFontSize(digit)));
                WriteRunHead();
            } else if (NameIs(name, "hr", true)) {
                OpenParagraph(false);
            } else if (NameIs(name, "head", true)) {
                InHead = true;
            }
            break;
        }
        case 'p':
            if (NameIs(name, "p", true)) {
                ReadAttributes(tag);
                PushLevel(hlBlock);
                ParagraphAlignAttr(Attr.Get("ALIGN"));
                if (itemHeadEnd_ != std::string::npos && OnlyBlanksAfter(itemHeadEnd_)) {
                    // The item's text is the paragraph's: it stays beside its number.
                    Out.resize(itemHeadEnd_);
                } else {
                    if (ParCount > 0) OpenParagraph(false);
                    OpenParagraph(false);
                }
            } else if (NameIs(name, "pre", true)) {
                BeginPreformatted(1);
            }
            break;
        case 'd':
            if (NameIs(name, "div", false)) {
                ReadAttributes(tag);
                PushLevel(hlBlock);
                if (!OwnMarkers) {
                    if (ClassList.empty()) {
                        ParagraphAlignAttr(Attr.Get("ALIGN"));
                        if (itemHeadEnd_ != std::string::npos && OnlyBlanksAfter(itemHeadEnd_))
                            Out.resize(itemHeadEnd_);
                        else
                            OpenParagraph(false);
                    } else {
                        DivStyle();
                    }
                }
            } else if (NameIs(name, "del", true)) {
                bold(8);
            } else if (NameIs(name, "dl", true) || NameIs(name, "dt", false) || NameIs(name, "dd", false)) {
                OpenParagraph(false);
            }
            break;
        case 'o':
            if (NameIs(name, "ol", true)) OpenList(tag, true);
            break;
        case 'l':
            if (NameIs(name, "listing", true)) {
                BeginPreformatted(2);
            } else if (NameIs(name, "li", true)) {
                ListItem(tag);
            } else {
                ImportLinkedStyleSheet(tag);
            }
            break;
        default: break;
    }
    placeAnchors();
    if (!InScript)
        SkipPastTag(pos_);
    else if (TagEnd(tag) == std::string::npos)
        done_ = true;
    else
        pos_ = TagEnd(tag) + 1;
}

namespace {

// An item's number as its list shows it: letters (a .. z, aa ..) or roman
// numerals, decimal for numbers these cannot write.
std::string ListLabel(std::int32_t n, char type) {
    if (n > 0 && (type == 'a' || type == 'A')) {
        std::string letters;
        for (std::int64_t k = n; k > 0; k = (k - 1) / 26)
            letters.insert(letters.begin(), static_cast<char>(type + (k - 1) % 26));
        return letters;
    }
    if (n > 0 && n < 4000 && (type == 'i' || type == 'I')) {
        static constexpr std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string roman;
        for (auto [value, text] : numerals)
            for (; n >= value; n -= value) roman += text;
        if (type == 'I')
            for (char& c : roman) c = static_cast<char>(c - 'a' + 'A');
        return roman;
    }
    return std::to_string(n);
}

// The counting a list's TYPE, its CLASS or its list-style-type asks for.
char ListType(const THtmlAttrList& attr) {
    const std::string type = attr.Get("TYPE");
    if (type.size() == 1 && std::string_view("1aAiI").find(type[0]) != std::string_view::npos) return type[0];
    std::string hint = attr.Get("CLASS") + " " + attr.Get("STYLE");
    std::transform(hint.begin(), hint.end(), hint.begin(), Lower);
    static constexpr std::pair<const char*, char> kinds[] = {
        {"lower-alpha", 'a'}, {"lower-latin", 'a'}, {"loweralpha", 'a'}, {"upper-alpha", 'A'}, {"upper-latin", 'A'},
        {"upperalpha", 'A'},  {"lower-roman", 'i'}, {"lowerroman", 'i'}, {"upper-roman", 'I'}, {"upperroman", 'I'}};
    for (auto [word, kind] : kinds)
        if (hint.find(word) != std::string::npos) return kind;
    return '1';
}

}  // namespace

bool THtmlImport::OnlyBlanksAfter(std::size_t from) const {
    if (from > Out.size()) return false;
    return std::all_of(Out.begin() + static_cast<std::ptrdiff_t>(from), Out.end(), [](char c) { return c == ' '; });
}

void THtmlImport::OpenList(std::size_t tagStart, bool ordered) {
    TList list;
    list.ordered = ordered;
    if (ordered) {
        ReadAttributes(tagStart);
        list.type = ListType(Attr);
        list.next = Attr.GetInt("START", 1);
    }
    Lists.push_back(list);
    itemHeadEnd_ = std::string::npos;
    if (!OwnMarkers && !PageMarker) OpenParagraph(false);
}

void THtmlImport::ListItem(std::size_t tagStart) {
    if (OwnMarkers || PageMarker || !ClassList.empty()) return;
    // The empty paragraph a paragraph's end inside the item before left.
    if (itemGapEnd_ != std::string::npos && itemGapEnd_ <= Out.size() && OnlyBlanksAfter(itemGapEnd_))
        Out.resize(itemGapStart_);
    itemGapStart_ = itemGapEnd_ = std::string::npos;

    std::string label;
    std::uint8_t numbering = 10;  // bulleted
    if (!Lists.empty() && Lists.back().ordered) {
        TList& list = Lists.back();
        ReadAttributes(tagStart);
        const std::int32_t number = Attr.Has("VALUE") ? Attr.GetInt("VALUE", list.next) : list.next;
        list.next = number == INT32_MAX ? number : number + 1;
        // What the text would paint for a numbered paragraph here.
        const bool follows = numberedHeadEnd_ != std::string::npos && numberedHeadEnd_ <= Out.size() &&
                             Out.find("<Z", numberedHeadEnd_) == std::string::npos;
        const std::int32_t painted = follows ? numberedRun_ + 1 : 1;
        if (list.type == '1' && number == painted) {
            numbering = 6;
            numberedRun_ = painted;
        } else {
            numbering = 0;
            label = ListLabel(number, list.type) + ". ";
        }
    }
    State().Numbering = numbering;
    Out += "<Z S";
    Out += std::to_string(State().StyleIndex);
    Out += " A";
    Out += std::to_string(State().Get<st::Alignment>());
    Out += " N";
    Out += std::to_string(State().Numbering);
    if (numbering != 0) {
        // The number or bullet hangs in the 10 mm before the item's text, as
        // the editor's list command places it beyond the paragraph's own
        // indent, a step further in for each list inside another: at no
        // indent it would stand left of the page.
        const int step = int(std::lround(ConvertUnit(umMillimeters, umPixel, 10.0f)));
        Out += " I";
        Out += std::to_string(-step);
        Out += " l";
        Out += std::to_string(State().Get<st::LeftIndent>() + step * int(std::max<std::size_t>(Lists.size(), 1)));
    }
    Out += " >";
    WriteRunHead();
    if (numbering == 6) numberedHeadEnd_ = Out.size();
    ParCount = 0;
    LastBlank = false;
    for (char c : label) AppendTextChar(c);
    ParCount = static_cast<int>(label.size());
    if (!label.empty()) LastBlank = true;
    itemHeadEnd_ = Out.size();
}

void THtmlImport::BodyEndTag(std::size_t name) {
    if (TranslateTableTag(name, true) || TranslateObjectTag(name, true)) return;
    const auto popInline = [&](bool whenSized) {
        States().PopLevel(hlInline);
        if (!whenSized || State().Get<st::Size>() > 0) WriteRunHead();
    };
    const char c = Lower(At(name));
    const char digit = At(name + 1);
    if (NameIs(name, "b", true) || NameIs(name, "i", true) || NameIs(name, "u", true) || NameIs(name, "em", true) ||
        NameIs(name, "strong", false) || NameIs(name, "small", false) || NameIs(name, "s", true) ||
        NameIs(name, "strike", true) || NameIs(name, "del", true) || NameIs(name, "span", true)) {
        popInline(false);
    } else if (NameIs(name, "ol", true) || NameIs(name, "ul", true)) {
        if (!Lists.empty()) Lists.pop_back();
        itemHeadEnd_ = std::string::npos;
        // What follows the list is no item of it.
        if (!OwnMarkers && !PageMarker) OpenParagraph(false);
    } else if (NameIs(name, "sub", true) || NameIs(name, "sup", true)) {
        States().PopLevel(hlScript);
        WriteRunHead();
    } else if (NameIs(name, "font", false)) {
        popInline(true);
    } else if (c == 'h' && digit >= '0' && digit <= '7') {
        // The heading's paragraph style ends with it: the paragraph after it
        // has the style of the one before.
        std::optional<THt2State> outer;
        for (std::size_t i = States().SavedCount(); i-- > 0;)
            if (States().LevelAt(i) == hlInline) {
                outer = States().SavedAt(i);
                break;
            }
        popInline(true);
        if (outer) {
            THt2State& now = State();
            const THt2State run = now;
            now.Style = outer->Style;
            now.Set<st::Color>(run.Get<st::Color>());
            now.SetFontFace(run.FontFace());
            now.Set<st::Size>(run.Get<st::Size>());
            now.Set<st::StyleBits>(run.Get<st::StyleBits>());
            now.Set<st::LinkSize>(run.Get<st::LinkSize>());
            now.Set<st::LinkColor>(run.Get<st::LinkColor>());
            now.Set<st::LinkStyle>(run.Get<st::LinkStyle>());
            now.StyleIndex = outer->StyleIndex;
            now.ClassStyle = outer->ClassStyle;
            now.Numbering = outer->Numbering;
        }
        OpenParagraph(false);
    } else if (NameIs(name, "p", true)) {
        States().PopLevel(hlBlock);
        const std::size_t before = Out.size();
        OpenParagraph(false);
        if (!Lists.empty()) {
            itemGapStart_ = before;
            itemGapEnd_ = Out.size();
        }
    } else if (NameIs(name, "pre", true) || NameIs(name, "listing", false)) {
        EndPreformatted();
    } else if (NameIs(name, "div", false)) {
        States().PopLevel(hlBlock);
        ParCount = -1;
    }
}

}  // namespace tavora
