// The translator of the HTML import: phases, text, entities, paragraph and
// run heads, formatting and block elements, the head and the page colours.
#include <algorithm>

#include "convert/uOKWhtmlImport.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace st = rec::style;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A font name as the tagged text carries it between double quotes.
std::string RunFaceText(std::string_view face) {
    std::string out;
    for (char c : face)
        if (c != '"' && c != '<' && c != '>' && static_cast<unsigned char>(c) >= 32) out += c;
    return out;
}

}  // namespace

void THtmlImport::PushLevel(std::uint8_t level) {
    if (States().SavedCount() < MaxImportStateDepth) States().PushLevel(level);
}

void THtmlImport::WriteRunHead() {
    const THt2State& s = State();
    Out += "<Y c";
    Out += ColorToHex(s.Get<st::Color>());
    Out += ' ';
    const std::string face = RunFaceText(s.FontFace());
    if (!face.empty()) {
        Out += "F\"";
        Out += face;
        Out += "\" ";
    }
    Out += 's';
    Out += std::to_string(s.Get<st::Size>());
    Out += " y";
    Out += std::to_string(s.Get<st::StyleBits>() & 15);
    Out += " p";
    Out += std::to_string(s.ScriptPosition);
    Out += " >";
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
        Out += "<Z S";
        Out += std::to_string(State().StyleIndex);
        Out += " A";
        Out += std::to_string(State().Get<st::Alignment>());
        Out += " >";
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

void THtmlImport::Finish() {
    if (Out.compare(0, 4, "<Z S") != 0) Out.insert(0, "<Z S0 >");
    CloseOpenTables();
}

void THtmlImport::SkipPastTag(std::size_t from) {
    const std::size_t gt = Find('>', from);
    if (gt == std::string::npos) {
        done_ = true;
        pos_ = src_.size();
    } else {
        pos_ = gt + 1;
    }
}

void THtmlImport::TranslateHtmlToken() {
    if (Done()) return;
    if (InScript) {
        if (At(pos_) == '<' && At(pos_ + 1) == '/' && NameIs(pos_ + 2, "script", false)) {
            const std::size_t gt = Find('>', pos_);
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
    if (InHead || InTitle) HeadPhase();
    else BodyPhase();
}

// ---- head ---------------------------------------------------------------------------

void THtmlImport::AddToHeadText(std::size_t tagStart) {
    if (!InHead) return;
    const std::size_t gt = Find('>', tagStart);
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
    std::string path;
    if (SourceRelativePath(Attr.Get("HREF"), path)) ParseStyleSheet(path);
}

void THtmlImport::HeadPhase() {
    const std::size_t tag = pos_;
    if (At(tag) != '<') {
        const std::size_t lt = Find('<', pos_ + 1);
        pos_ = lt == std::string::npos ? src_.size() : lt;
        return;
    }
    const std::size_t name = tag + 1;
    const char c = Lower(At(name));
    if (c == '!') {
        if (NameIs(name, "!--pageondix", false) || NameIs(name, "!-- pagondix", false)) PageMarker = true;
        else AddToHeadText(tag);
    } else if (c == '/') {
        if (NameIs(name + 1, "head", true)) {
            InHead = false;
        } else if (NameIs(name + 1, "script", false)) {
            const std::size_t gt = Find('>', tag);
            if (InHead && headScript_ != std::string::npos && gt != std::string::npos) {
                HeadText.append(src_, headScript_, gt + 1 - headScript_);
                HeadText += "\r\n";
                headScript_ = std::string::npos;
            }
        } else if (NameIs(name + 1, "title", false)) {
            if (InTitle && titleStart_ != std::string::npos) {
                std::string raw;
                for (std::size_t k = titleStart_; k < tag; ++k)
                    if (static_cast<unsigned char>(src_[k]) >= 32) raw += src_[k];
                Title = DecodeEntities(raw);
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
        if (which == "keywords") {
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
        const std::size_t gt = Find('>', tag);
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
        LastBlank = false;
        const char* p = src_.data() + pos_;
        char ch = DecodeEntityAt(p, src_.data() + src_.size());
        pos_ = std::max<std::size_t>(static_cast<std::size_t>(p - src_.data()), pos_ + 1);
        if (OwnMarkers || PageMarker || ParCount > 0) {
            if (static_cast<unsigned char>(ch) == 160 && NbspToggle) {
                ch = ' ';
                NbspToggle = false;
            } else {
                NbspToggle = true;
            }
        }
        AppendTextChar(ch);
        return;
    }
    if (c == '<') {
        BodyTag(pos_);
        return;
    }
    if (c == '>') {
        ++pos_;
        return;
    }
    const auto b = static_cast<unsigned char>(c);
    const bool blank = b == ' ';
    if (b > 32 || (blank && (Preformatted || !State().CurrentTable || ParCount > 0))) {
        if (ParCount < 0) OpenParagraph(false);
        if (!blank) {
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
        } else if (!LastBlank) {
            Out += ' ';
            LastBlank = true;
        }
    }
    NbspToggle = true;
    ++pos_;
    if (ParCount > MaxImportParagraph) OpenParagraph(false);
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
        std::string path;
        if (SourceRelativePath(Attr.Get("BACKGROUND"), path))
            if (TOKWoggetto* image = set_.AddImageFile(path)) BackImage = image->Index();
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
    if (TranslateTableTag(name, false) || TranslateObjectTag(name, false) || c == '?') {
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
        if (NameIs(name, "b", true)) bold(1);
        else if (NameIs(name, "br", true)) OpenParagraph(false);
        else if (NameIs(name, "body", false)) ReadPageColours(tag);
        break;
    case 'i':
        if (NameIs(name, "i", true)) bold(2);
        break;
    case 'u':
        if (NameIs(name, "u", true)) bold(4);
        else if (NameIs(name, "ul", true) && !OwnMarkers) OpenParagraph(false);
        break;
    case 'e':
        if (NameIs(name, "em", true)) bold(1);
        break;
    case 's':
        if (NameIs(name, "strong", false)) {
            bold(1);
        } else if (NameIs(name, "small", true)) {
            PushLevel(hlInline);
            smaller();
            WriteRunHead();
        } else if (NameIs(name, "sub", true) || NameIs(name, "sup", true)) {
            PushLevel(hlScript);
            State().ScriptPosition = NameIs(name, "sub", true) ? 1 : 2;
            PushLevel(hlInline);
            smaller();
            WriteRunHead();
        } else if (NameIs(name, "span", true)) {
            OpenParagraph(false);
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
        if (digit >= '0' && digit <= '7' && NameIs(name, std::string("h") + digit, true)) {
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
            if (ParCount > 0) OpenParagraph(false);
            OpenParagraph(false);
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
                    OpenParagraph(false);
                } else {
                    DivStyle();
                }
            }
        } else if (NameIs(name, "dl", true) || NameIs(name, "dt", false) || NameIs(name, "dd", false)) {
            OpenParagraph(false);
        }
        break;
    case 'o':
        if (NameIs(name, "ol", true) && !OwnMarkers) OpenParagraph(false);
        break;
    case 'l':
        if (NameIs(name, "listing", true)) {
            BeginPreformatted(2);
        } else if (NameIs(name, "li", true)) {
            if (!OwnMarkers && ClassList.empty()) {
                State().Numbering = 10;
                Out += "<Z S";
                Out += std::to_string(State().StyleIndex);
                Out += " A";
                Out += std::to_string(State().Get<st::Alignment>());
                Out += " N10 >";
                WriteRunHead();
                ParCount = 0;
            }
        } else {
            ImportLinkedStyleSheet(tag);
        }
        break;
    default: break;
    }
    if (!InScript) SkipPastTag(pos_);
    else if (Find('>', tag) == std::string::npos) done_ = true;
    else pos_ = Find('>', tag) + 1;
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
        NameIs(name, "strong", false) || NameIs(name, "small", false)) {
        popInline(false);
    } else if (NameIs(name, "sub", true) || NameIs(name, "sup", true)) {
        States().PopLevel(hlScript);
        WriteRunHead();
    } else if (NameIs(name, "font", false)) {
        popInline(true);
    } else if (c == 'h' && digit >= '0' && digit <= '7') {
        popInline(true);
        OpenParagraph(false);
    } else if (NameIs(name, "p", true)) {
        States().PopLevel(hlBlock);
        OpenParagraph(false);
    } else if (NameIs(name, "pre", true) || NameIs(name, "listing", false)) {
        EndPreformatted();
    } else if (NameIs(name, "div", false)) {
        States().PopLevel(hlBlock);
        ParCount = -1;
    }
}

}  // namespace tavora
