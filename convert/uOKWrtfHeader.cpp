#include "convert/uOKWrtfHeader.h"

#include <algorithm>
#include <memory>

#include "convert/uOKWconv.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

std::int16_t I16(std::int64_t v) { return std::int16_t(std::clamp<std::int64_t>(v, -32768, 32767)); }

void SetBit(TObjectRecord& r, std::uint8_t bit, int toggle) {
    if (toggle < 0) return;
    std::uint8_t bits = r.Get<rec::style::StyleBits>();
    bits = toggle ? std::uint8_t(bits | bit) : std::uint8_t(bits & ~bit);
    r.Set<rec::style::StyleBits>(bits);
}

// up and dn: the position each gives; -1 leaves it.
int RaisePosition(std::int32_t v, bool up) {
    if (v == RtfNoValue || (v >= 1 && v <= 10000)) return up ? 2 : 1;
    if (v >= -10000 && v <= -1) return up ? 1 : 2;
    if (v == 0) return 0;
    return -1;
}

}  // namespace

void ApplyFormatWord(TObjectRecord& r, const TRtfWord& w, const TRtfHeader& header, bool styleSheet) {
    const std::string& n = w.name;
    const std::int32_t v = w.value;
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
                if (styleSheet && px < 0) px = 0;
                if (n == "sb")
                    r.Set<rec::style::SpaceBefore>(I16(px));
                else
                    r.Set<rec::style::SpaceAfter>(I16(px));
            } else if (n == "sl") {
                if (!RtfHasNumber(v)) return;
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
                if (RtfHasNumber(v) && v >= 0) r.SetStr<rec::style::FontName>(header.FontName(v).substr(0, 32));
            } else if (n == "fs") {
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
                if (styleSheet ? px == 0 : (px >= 0 && px <= 2)) px += MinIndentPx();
                r.Set<rec::style::RightIndent>(I16(px));
            }
            return;
        case 'p':
            if (n == "plain") {
                r.Set<rec::style::StyleBits>(0);
                r.Set<rec::style::Size>(10);
            }
            return;
        default:
            return;
    }
}

std::string TRtfHeader::FontName(std::int32_t number) const {
    for (const auto& [n, name] : fonts_)
        if (n == number) return name;
    return "Arial";
}

std::uint32_t TRtfHeader::ColorAt(std::int32_t index) const {
    return index >= 0 && std::size_t(index) < colors_.size() ? colors_[std::size_t(index)] : 0;
}

std::int32_t TRtfHeader::MapStyle(std::int32_t rtfNumber) const {
    for (std::size_t k = 0; k < styleNumbers_.size(); ++k)
        if (styleNumbers_[k] == rtfNumber) return styleIndices_[k];
    return 0;
}

void TRtfHeader::ApplyStyleWords(TObjectRecord& style, const TRtfWords& words) const {
    for (const TRtfWord& w : words) ApplyFormatWord(style, w, *this, true);
    const std::int16_t left = style.Get<rec::style::LeftIndent>();
    if (left == 0 || left == -style.Get<rec::style::FirstIndent>())
        style.Set<rec::style::LeftIndent>(I16(left + MinIndentPx()));
}

void TRtfHeader::RegisterStyle(TOKWoggetto*& style, const std::string& name, std::int32_t rtfNumber) {
    TOKWoggetto* found = set_.FindSameStyle(*style);
    if (!found && !name.empty()) found = set_.GetStyleByName(name);
    if (found && name.starts_with("heading") && !SameNameAZ(found->GetName(), name)) found = set_.GetStyleByName(name);
    if (found) {
        delete style;
        style = found;
    } else {
        if (!name.empty()) style->SetName(set_.UniqueStyleName(name).substr(0, 32));
        style->Register(-1);
        if (!style->Registered()) {
            delete style;
            style = set_.GetObjectAt(stileParagrafo, 0);
        }
    }
    styleNumbers_.push_back(rtfNumber);
    styleIndices_.push_back(style ? style->Index() : 0);
}

void TRtfHeader::ReadFontTable(TRtfCursor& c) {
    while (true) {
        SkipBreaksAndBlank(c);
        if (!c.LooksAt("{\\f")) {
            SkipGroup(c, 1);
            return;
        }
        c.Skip();
        TRtfWords words;
        ReadControlWords(c, words);
        const std::int32_t number = words.empty() ? 0 : words.front().value;
        SkipLineBreaks(c);
        while (c.Peek() == '{') {
            SkipNextGroup(c);
            SkipBreaksAndBlank(c);
        }
        const std::size_t start = c.pos;
        while (!c.AtEnd() && c.Peek() != ';' && c.Peek() != '{' && c.Peek() != '}') c.Skip();
        fonts_.emplace_back(number, std::string(c.data.substr(start, c.pos - start)));
        SkipGroup(c, 1);
    }
}

bool TRtfHeader::ReadColorTable(TRtfCursor& c) {
    SkipLineBreaks(c);
    if (c.Peek() != '{') return false;
    c.Skip();
    SkipLineBreaks(c);
    if (!c.LooksAt("\\colortbl")) return false;  // just inside that group
    c.Skip(9);
    while (true) {
        TRtfWords words;
        ReadControlWords(c, words);
        const auto part = [&](const char* name) {
            const std::int32_t v = ControlValue(name, words);
            return std::uint32_t(RtfHasNumber(v) ? std::clamp(v, 0, 255) : 0);
        };
        const std::uint32_t color =
            RtfPresent(ControlValue("red", words)) ? part("red") | part("green") << 8 | part("blue") << 16 : 0;
        SkipLineBreaks(c);
        if (c.Peek() != ';') {
            SkipGroup(c, 1);
            return true;
        }
        c.Skip();
        colors_.push_back(color);
    }
}

void TRtfHeader::ReadStyleSheet(TRtfCursor& c) {
    while (true) {
        SkipBreaksAndBlank(c);
        if (c.Peek() != '{') {
            SkipGroup(c, 1);
            return;
        }
        c.Skip();
        TRtfWords words;
        ReadControlWords(c, words);
        if (words.empty() && c.LooksAt("\\*")) {
            SkipGroup(c, 1);
            continue;
        }
        const std::int32_t s = ControlValue("s", words);
        const std::int32_t number = RtfHasNumber(s) ? s : 0;
        auto made = std::make_unique<TOKWoggetto>();
        made->SetKind(stileParagrafo);
        made->SetHypertext(&set_);
        made->Release();
        made->InitNew();
        std::uint8_t numbering = 0;
        SkipLineBreaks(c);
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
        std::string name = DecodeEntities(text.substr(0, text.find(';')));
        if (name.empty()) name = "Normal";
        const std::int32_t based = ControlValue("sbasedon", words);
        if (RtfHasNumber(based) && based >= 0) {
            if (TOKWoggetto* base = set_.GetObjectAt(stileParagrafo, MapStyle(based))) {
                made->Rec() = base->Rec();
                made->SetStatus(1);
            }
        }
        ApplyStyleWords(made->Rec(), words);
        if (!RtfPresent(ControlValue("fs", words))) made->Rec().Set<rec::style::Size>(10);
        if (made->Rec().Get<rec::style::Numbering>() == 0) made->Rec().Set<rec::style::Numbering>(numbering);
        TOKWoggetto* style = made.release();
        RegisterStyle(style, name, number);
        SkipGroup(c, 1);
    }
}

bool TRtfHeader::ReadHeaderGroups(TRtfCursor& c) {
    bool read = false;
    while (true) {
        SkipLineBreaks(c);
        if (c.Peek() != '\\') return read;
        const std::size_t at = c.pos;
        c.Skip();
        bool starred = false;
        if (c.Peek() == '*' && c.Peek(1) == '\\') {
            starred = true;
            c.Skip(2);
        }
        std::size_t start = c.pos;
        while ((c.Peek() >= 'a' && c.Peek() <= 'z') || (c.Peek() >= 'A' && c.Peek() <= 'Z')) c.Skip();
        const std::string_view word = c.data.substr(start, c.pos - start);
        if (starred && c.Peek() == ' ') c.Skip();
        if (!starred && word == "stylesheet") {
            ReadStyleSheet(c);
        } else if (starred || word == "revtbl" || word == "info" || word == "listtable" ||
                   word == "listoverridetable") {
            SkipGroup(c, 1);
            c.Back();  // the group's closing brace stays unread
        } else {
            c.pos = at;
            return read;
        }
        read = true;
    }
}

bool TRtfHeader::ReadHeader(TRtfCursor& c) {
    if (!styleNumbers_.empty()) {
        ShowWarning("Mi sa che non stai usando l'oggetto correttamente.");
        return false;
    }
    if (!c.LooksAt("{\\rtf1")) return false;
    c.Skip(6);
    SkipBreaksAndBlank(c);
    TRtfWords words;
    ReadControlWords(c, words);
    const std::int32_t deff = ControlValue("deff", words);
    if (RtfHasNumber(deff)) DefaultFont = deff;
    SkipLineBreaks(c);
    [&] {
        if (c.Peek() != '{') return;
        c.Skip();
        TRtfWords first;
        ReadControlWords(c, first);
        if (ControlValue("fonttbl", first) != RtfNoValue) return;
        ReadFontTable(c);
        if (!ReadColorTable(c)) return;
        SkipLineBreaks(c);
        if (c.Peek() != '{') {
            TRtfWords more;
            ReadControlWords(c, more);
            SkipLineBreaks(c);
            if (c.Peek() != '{') return;
        }
        c.Skip();
        for (int k = 0; k < RtfHeaderGroups; ++k) {
            // A group that opens with no header word is the body's.
            if (!ReadHeaderGroups(c)) {
                c.Back();
                return;
            }
            int ch = c.Peek();
            c.Skip();
            if (ch == '}') {
                ch = c.Peek();
                c.Skip();
            }
            // A group past the last one read here is the body's, entered there.
            if (ch != '{' || k == RtfHeaderGroups - 1) {
                if (ch >= 0) c.Back();
                return;
            }
        }
    }();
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
