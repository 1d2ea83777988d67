// Character format commands of TOKWTextAttributes: colour, face, size, style
// bits, vertical position and link of the selection, the getters and the
// style questions.
//
// A command never changes characters directly: it changes runs. It makes a
// run start at the selection start carrying the new value and one at the
// selection end carrying the value in effect there before, so the text
// outside the selection keeps its format; the paragraphs are then written
// and read back, which normalises their runs.
#include <algorithm>
#include <functional>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWcommandsKit.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

using cmdkit::TBoxLock;

std::string PositionWord(std::uint8_t position) {
    switch (position) {
        case 0: return "Normal";
        case 1: return "Subscript";
        case 2: return "Superscript";
        default: return "";
    }
}

std::string ColorCaptionName(TColor color) {
    // The names of the colour lists (the editor does not link the controls
    // that show them).
    static const struct {
        const char* name;
        TColor color;
    } named[] = {
        {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
        {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
    };
    for (const auto& n : named)
        if (n.color == color) return n.name;
    return "#" + ColorToHex(color);
}

// One attribute of the family: how a font's value is changed, compared and
// carried into a run or a paragraph.
struct TOKWTextAttributes::TFormatOp {
    // The font with the new value (ChangeStyle: its bits transformed).
    std::function<void(TMyFont&)> apply;
    // The attribute is the same in both fonts.
    std::function<bool(const TMyFont&, const TMyFont&)> same;
    // Copies the attribute from one font into another.
    std::function<void(TMyFont&, const TMyFont&)> copy;
    // Copies the attribute from a font into a run or a paragraph.
    std::function<void(TOKWFontStyle&, const TMyFont&)> toRun;
    std::function<void(TOKWParaStyle&, const TMyFont&)> toPara;
    // The run at the selection start is made even when nothing changes there.
    bool alwaysStartRun = false;
};

namespace {

using TRunSetter = std::function<void(TOKWFontStyle&, const TMyFont&)>;

// Makes a run start at `index` carrying `font`'s attribute: a new run from
// the font when the record starts none, else the attribute set on its run.
void RunStartAt(TOKWparag& p, int index, const TMyFont& font, const TRunSetter& toRun) {
    if (TOKWFontStyle* run = cmdkit::RunOf(p, index)) {
        toRun(*run, font);
    } else if (index >= 0 && index < int(p.Chars.size())) {
        p.Chars.SetRunIndex(std::size_t(index), cmdkit::NewRun(p, font));
    }
}

// Every run starting in [from, to) gets the changed attribute; `last` takes
// the font of the last of them (unchanged when there is none).
void ChangeRuns(TOKWparag& p, int from, int to, const std::function<void(TMyFont&)>& apply, const TRunSetter& toRun,
                TMyFont& last) {
    to = std::min(to, int(p.Chars.size()));
    for (int i = std::max(from, 0); i < to; ++i) {
        TOKWFontStyle* run = cmdkit::RunOf(p, i);
        if (!run) continue;
        TMyFont f = p.RunFont(*run);
        apply(f);
        toRun(*run, f);
        last = p.RunFont(*run);
    }
}

}  // namespace

void TOKWTextAttributes::ApplyFormat(const TFormatOp& op, const std::string& captionText) {
    ClearPending();
    TBoxLock lock(Box);
    TboBackup::Create(Box, bmUndo, captionText);
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);

    std::int32_t link = -1;
    GetFontAt(WorkFont, link, fwSelEnd);
    const TMyFont endFont = WorkFont;
    TMyFont changedEnd = endFont;
    op.apply(changedEnd);
    const bool needEndRun = !op.same(endFont, changedEnd);

    TOKWparag& first = *Box.Paragraphs[std::size_t(s.Para)];
    const TMyFont startFont = cmdkit::PlainFontAt(first, std::min<int>(s.Char, int(first.Chars.size()) - 1));
    WorkFont = startFont;
    op.apply(WorkFont);
    if (op.alwaysStartRun || !op.same(startFont, WorkFont)) RunStartAt(first, s.Char, WorkFont, op.toRun);

    TOKWparag* endPara = &first;
    if (s.Para == e.Para) {
        ChangeRuns(first, s.Char, e.Char, op.apply, op.toRun, WorkFont);
    } else {
        TMyFont unused;
        ChangeRuns(first, s.Char, int(first.Chars.size()), op.apply, op.toRun, unused);
        for (std::int32_t k = s.Para + 1; k < e.Para; ++k) {
            TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
            TMyFont f = p.ParagraphFont();
            op.apply(f);
            op.toPara(p.Style, f);
            ChangeRuns(p, 0, int(p.Chars.size()), op.apply, op.toRun, unused);
        }
        TOKWparag& last = *Box.Paragraphs[std::size_t(e.Para)];
        TMyFont f = last.ParagraphFont();
        op.apply(f);
        op.toPara(last.Style, f);
        WorkFont = last.ParagraphFont();
        ChangeRuns(last, 0, e.Char, op.apply, op.toRun, WorkFont);
        endPara = &last;
    }
    if (needEndRun) {
        // The text after the selection keeps the value it had.
        TMyFont carry = WorkFont;
        op.copy(carry, endFont);
        RunStartAt(*endPara, e.Char, carry, op.toRun);
    }
    Box.RereadParagraphs(s.Para, e.Para);
    Box.LayoutParagraphs(s.Para, e.Para);
    Box.SetSelection(s, e);
}

void TOKWTextAttributes::SetColor(TColor color) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        PendingColor = color;
        HasPendingColor = true;
        return;
    }
    TFormatOp op;
    op.apply = [color](TMyFont& f) { f.Color = color; };
    op.same = [](const TMyFont& a, const TMyFont& b) { return a.Color == b.Color; };
    op.copy = [](TMyFont& d, const TMyFont& s) { d.Color = s.Color; };
    op.toRun = [](TOKWFontStyle& r, const TMyFont& f) { r.SetColor(f.Color); };
    op.toPara = [](TOKWParaStyle& p, const TMyFont& f) { p.SetColor(f.Color); };
    ApplyFormat(op, caption::ApplyColor + ColorCaptionName(color));
}

void TOKWTextAttributes::SetName(const std::string& name) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        PendingName = name;
        HasPendingName = true;
        return;
    }
    TFormatOp op;
    op.apply = [name](TMyFont& f) { f.Name = name; };
    op.same = [](const TMyFont& a, const TMyFont& b) { return a.Name == b.Name; };
    op.copy = [](TMyFont& d, const TMyFont& s) { d.Name = s.Name; };
    op.toRun = [](TOKWFontStyle& r, const TMyFont& f) { r.SetName(f.Name); };
    op.toPara = [](TOKWParaStyle& p, const TMyFont& f) { p.SetName(f.Name); };
    ApplyFormat(op, caption::ApplyFont + name);
}

void TOKWTextAttributes::SetSize(std::int32_t size) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        PendingSize = size;
        HasPendingSize = true;
        return;
    }
    TFormatOp op;
    op.apply = [size](TMyFont& f) { f.Size = size; };
    op.same = [](const TMyFont& a, const TMyFont& b) { return a.Size == b.Size; };
    op.copy = [](TMyFont& d, const TMyFont& s) { d.Size = s.Size; };
    op.toRun = [](TOKWFontStyle& r, const TMyFont& f) { r.SetSize(f.Size); };
    op.toPara = [](TOKWParaStyle& p, const TMyFont& f) { p.SetSize(f.Size); };
    ApplyFormat(op, caption::ApplyFontSize + std::to_string(size));
}

void TOKWTextAttributes::SetStyle(TFontStyles bits) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        PendingStyle = bits;
        HasPendingStyle = true;
        return;
    }
    TFormatOp op;
    op.apply = [bits](TMyFont& f) { f.Style = bits; };
    op.same = [](const TMyFont& a, const TMyFont& b) { return a.Style == b.Style; };
    op.copy = [](TMyFont& d, const TMyFont& s) { d.Style = s.Style; };
    op.toRun = [](TOKWFontStyle& r, const TMyFont& f) { r.SetStyle(f.Style); };
    op.toPara = [](TOKWParaStyle& p, const TMyFont& f) { p.SetStyle(f.Style); };
    ApplyFormat(op, caption::ApplyFontStyle + StyleBitsName(bits));
}

void TOKWTextAttributes::ChangeStyle(TFontStyles include, TFontStyles exclude) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        PendingStyle = TFontStyles((GetStyle() | include) & ~exclude);
        HasPendingStyle = true;
        return;
    }
    TFormatOp op;
    op.apply = [include, exclude](TMyFont& f) { f.Style = TFontStyles((f.Style | include) & ~exclude); };
    op.same = [](const TMyFont& a, const TMyFont& b) { return a.Style == b.Style; };
    op.copy = [](TMyFont& d, const TMyFont& s) { d.Style = s.Style; };
    op.toRun = [](TOKWFontStyle& r, const TMyFont& f) { r.SetStyle(f.Style); };
    op.toPara = [](TOKWParaStyle& p, const TMyFont& f) { p.SetStyle(f.Style); };
    op.alwaysStartRun = true;
    ApplyFormat(op, caption::ApplyFontStyle);
}

void TOKWTextAttributes::SetPosition(std::uint8_t position) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        PendingPosition = position;
        HasPendingPosition = true;
        return;
    }
    TFormatOp op;
    op.apply = [position](TMyFont& f) { f.Position = position; };
    op.same = [](const TMyFont& a, const TMyFont& b) { return a.Position == b.Position; };
    op.copy = [](TMyFont& d, const TMyFont& s) { d.Position = s.Position; };
    op.toRun = [](TOKWFontStyle& r, const TMyFont& f) { r.SetPosition(f.Position); };
    op.toPara = [](TOKWParaStyle& p, const TMyFont& f) { p.SetPosition(f.Position); };
    ApplyFormat(op, caption::ApplyFont + PositionWord(position));
}

void TOKWTextAttributes::SetLink(TOKWoggetto* obj) {
    Typing = Deleting = false;
    if (!cmdkit::HasRealSelection(Box)) {
        ShowWarning("Selection must exists!");
        return;
    }
    ClearPending();
    TBoxLock lock(Box);
    TboBackup::Create(Box, bmUndo, caption::InsertLink);
    std::int32_t id = -1;
    if (obj) {
        TOKWtesto* text = Box.WorkingText();
        id = text ? obj->IsContainedIn(text) : obj->GetId();
    }
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);
    for (std::int32_t k = s.Para; k <= e.Para; ++k) {
        TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
        const int from = k == s.Para ? s.Char : 0;
        // Inside one paragraph [start, end); across paragraphs the first one
        // to its end record, middle ones whole, the last one [0, end).
        const int to = k == e.Para ? e.Char : int(p.Chars.size());
        for (int i = from; i < to && i < int(p.Chars.size()); ++i) p.Chars.SetLinkId(std::size_t(i), id);
    }
    Box.RereadParagraphs(s.Para, e.Para);
    Box.LayoutParagraphs(s.Para, e.Para);
    Box.SetSelection(s, e);
}

// ---- getters ----

TOKWparag* TOKWTextAttributes::GetCurrentFont(TMyFont& font, std::int32_t& linkId) {
    return GetFontAt(font, linkId, cmdkit::HasRealSelection(Box) ? fwSelStart : fwBeforeCaret);
}

TColor TOKWTextAttributes::GetColor() {
    if (HasPendingColor) return PendingColor;
    std::int32_t link;
    GetCurrentFont(WorkFont, link);
    return WorkFont.Color;
}

std::string TOKWTextAttributes::GetName() {
    if (HasPendingName) return PendingName;
    std::int32_t link;
    GetCurrentFont(WorkFont, link);
    return WorkFont.Name;
}

std::int32_t TOKWTextAttributes::GetSize() {
    if (HasPendingSize) return PendingSize;
    std::int32_t link;
    GetCurrentFont(WorkFont, link);
    return WorkFont.Size;
}

TFontStyles TOKWTextAttributes::GetStyle() {
    if (HasPendingStyle) return PendingStyle;
    std::int32_t link;
    GetCurrentFont(WorkFont, link);
    return WorkFont.Style;
}

std::uint8_t TOKWTextAttributes::GetPosition() {
    if (HasPendingPosition) return PendingPosition;
    std::int32_t link;
    GetCurrentFont(WorkFont, link);
    return WorkFont.Position;
}

TOKWoggetto* TOKWTextAttributes::GetLink() {
    std::int32_t link = -1;
    TMyFont font;
    GetCurrentFont(font, link);
    if (link == -1) return nullptr;
    if (TOKWtesto* text = Box.WorkingText()) return text->GetObjectByRef(link);
    if (TOKWset* set = Box.GetHypertext()) return set->GetObject(link);
    return nullptr;
}

void TOKWTextAttributes::StoreInStyle(TOKWoggetto& styleObj) {
    if (styleObj.Kind() != stileParagrafo) return;
    auto& r = styleObj.Rec();
    r.SetStr<rec::style::FontName>(GetName().substr(0, 32));
    r.Set<rec::style::Size>(static_cast<std::int16_t>(GetSize()));
    r.Set<rec::style::Color>(GetColor());
    r.Set<rec::style::StyleBits>(GetStyle());
    r.Set<rec::style::Position>(0);
}

bool TOKWTextAttributes::DiffersFromStyle(const std::string& styleName) {
    std::int32_t link = -1;
    TOKWparag* p = GetCurrentFont(WorkFont, link);
    TOKWset* set = Box.GetHypertext();
    TOKWoggetto* style = set ? set->GetStyleByName(styleName) : nullptr;
    // A name no style bears differs from whatever the text shows.
    if (!style || !p) return true;
    if (HasPendingSize) WorkFont.Size = PendingSize;
    if (HasPendingColor) WorkFont.Color = PendingColor;
    if (HasPendingName) WorkFont.Name = PendingName;
    if (HasPendingStyle) WorkFont.Style = PendingStyle;
    if (HasPendingPosition) WorkFont.Position = PendingPosition;
    // A paragraph with no overrides of its own answers the style's values.
    TOKWParaStyle pure;
    pure.SetStyleObject(style);
    const bool same = pure.GetSize() == WorkFont.Size && pure.GetColor() == WorkFont.Color &&
                      pure.GetName() == WorkFont.Name && pure.GetStyle() == WorkFont.Style &&
                      pure.GetPosition() == WorkFont.Position;
    const bool overrides = std::any_of(p->Style.Override.begin(), p->Style.Override.end(), [](bool b) { return b; });
    return !same || overrides;
}

void TOKWTextAttributes::Assign(const TPersistent& source) {
    if (auto* font = dynamic_cast<const TFont*>(&source)) {
        SetColor(font->Color);
        SetName(font->Name);
        SetStyle(font->Style);
        SetSize(font->Size);
    } else if (auto* my = dynamic_cast<const TMyFont*>(&source)) {
        SetColor(my->Color);
        SetName(my->Name);
        SetStyle(my->Style);
        SetSize(my->Size);
        SetPosition(my->Position);
    } else if (auto* other = dynamic_cast<const TOKWTextAttributes*>(&source)) {
        auto& src = const_cast<TOKWTextAttributes&>(*other);
        const TColor color = src.GetColor();
        const std::string name = src.GetName();
        const TFontStyles style = src.GetStyle();
        const std::int32_t size = src.GetSize();
        const std::uint8_t position = src.GetPosition();
        TOKWoggetto* link = src.GetLink();
        SetColor(color);
        SetName(name);
        SetStyle(style);
        SetSize(size);
        SetPosition(position);
        SetLink(link);
    } else {
        throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
    }
}

void TOKWTextAttributes::AssignTo(TPersistent& dest) {
    if (auto* font = dynamic_cast<TFont*>(&dest)) {
        font->Color = GetColor();
        font->Name = GetName();
        font->Style = GetStyle();
        font->Size = GetSize();
    } else if (auto* my = dynamic_cast<TMyFont*>(&dest)) {
        my->Color = GetColor();
        my->Name = GetName();
        my->Style = GetStyle();
        my->Size = GetSize();
        my->Position = GetPosition();
    } else if (auto* other = dynamic_cast<TOKWTextAttributes*>(&dest)) {
        other->Assign(*this);
    } else {
        throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + dest.ClassName());
    }
}

}  // namespace tavora
