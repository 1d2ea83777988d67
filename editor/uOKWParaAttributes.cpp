/*
 * Reads paragraph formatting from the caret paragraph and writes it to every paragraph from the
 * selection's start to its end. Most setters share one frame: lock the box, record an undo step
 * while the old state is intact, change each paragraph, lay the range out again. Changes that
 * affect character widths also re-read the paragraphs before a layout. MakeStyleObject turns the
 * caret paragraph's format into a new style object, and Assign copies formatting between two
 * boxes' attributes through the same getters and setters.
 */
#include "editor/uOKWParaAttributes.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWcommandsKit.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "platform/Streams.h"

namespace tavora {

using cmdkit::TBoxLock;

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// whatever the locale: 1.5 gives "1.5" and 10 gives "10".
std::string FloatCaptionText(float value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

TOKWParaAttributes::TOKWParaAttributes(TOKWbox& box) : Box(box) {}

namespace {

// The caret paragraph, or nullptr.
TOKWparag* CaretParagraph(const TOKWbox& box) {
    // Either caret index may be negative, and the paragraph index may lie past the end; each case
    // counts as having no caret paragraph.
    const std::int32_t k = box.Caret.ParaIndex;
    if (k < 0 || box.Caret.CharIndex < 0 || k >= std::int32_t(box.Paragraphs.size())) return nullptr;
    return box.Paragraphs[std::size_t(k)].get();
}

// Falls back to a shared default style, so the reference stays valid and the getters need no null
// check of their own.
const TOKWParaStyle& CaretStyle(const TOKWbox& box) {
    static const TOKWParaStyle none;
    const TOKWparag* p = CaretParagraph(box);
    return p ? p->Style : none;
}

// The selected paragraphs: from the selection start's to the selection end's.
void SelectedParagraphs(const TOKWbox& box, std::int32_t& first, std::int32_t& last) {
    TParaCharPos s, e;
    cmdkit::SelectionEnds(box, s, e);
    first = s.Para;
    last = e.Para;
}

// The common frame of a setter: lock, step, every selected paragraph, re-layout.
void ForSelected(TOKWbox& box, const std::string& captionText, bool record,
                 const std::function<void(TOKWparag&)>& change) {
    if (box.Paragraphs.empty()) return;
    TBoxLock lock(box);
    // The step has to be recorded before the first change, or undo would bring back the new
    // format.
    if (record) TboBackup::Create(box, bmUndo, captionText);
    std::int32_t first, last;
    SelectedParagraphs(box, first, last);
    for (std::int32_t k = first; k <= last; ++k) change(*box.Paragraphs[std::size_t(k)]);
    box.LayoutParagraphs(first, last);
}

}  // namespace

bool TOKWParaAttributes::IsUnavailable() const { return CaretParagraph(Box) == nullptr; }

std::uint8_t TOKWParaAttributes::GetAlignment() const { return CaretStyle(Box).GetAlignment(); }

void TOKWParaAttributes::SetAlignment(std::uint8_t value) {
    static const char* const captions[] = {"Align to left", "Align to right", "Center", "Justify"};
    if (Box.Paragraphs.empty()) return;
    TBoxLock lock(Box);
    // A value outside 0..3 is stored all the same but records no step.
    if (value <= 3) TboBackup::Create(Box, bmUndo, captions[value]);
    std::int32_t first, last;
    SelectedParagraphs(Box, first, last);
    bool wasJustified = false;
    for (std::int32_t k = first; k <= last; ++k) {
        TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
        // The old alignment must be looked at before it is overwritten; one justified paragraph in
        // the range is enough to have the whole range measured again.
        if (p.Style.GetAlignment() == 3) wasJustified = true;
        p.Style.SetAlignment(value);
    }
    // Justification widened the drawn widths of blanks: measure them again.
    if (wasJustified) Box.RereadParagraphs(first, last);
    Box.LayoutParagraphs(first, last);
}

std::uint8_t TOKWParaAttributes::GetNumbering() const { return CaretStyle(Box).GetNumbering(); }

void TOKWParaAttributes::SetNumbering(std::uint8_t value) {
    ForSelected(Box, "Numbering " + std::to_string(value), true, [value](TOKWparag& p) {
        const std::uint8_t before = p.Style.GetNumbering();
        p.Style.SetNumbering(value);
        const TUnitOfMeasure unit = p.Style.GetUnit();
        // Only the change from no numbering shifts the indents; going from one numbering kind to
        // another leaves them alone, so repeated changes don't push the text further right.
        if (value != 0 && before == 0) {
            // The number or bullet hangs in the first 10 mm.
            const float tenMm = ConvertUnit(umMillimeters, unit, 10.0f);
            // The first line keeps its place while the others move right: with millimeters and a
            // left indent of 5, the first indent becomes -10 and the left one 15, so the first
            // line still starts at 5.
            p.Style.SetFirstIndent(-tenMm);
            p.Style.SetLeftIndent(p.Style.GetLeftIndent() + tenMm);
        } else if (value == 0) {
            // The left indent takes in the first indent before that is zeroed, so the first line
            // stays where it was: -38 and 57 pixels become 0 and 19.
            p.Style.SetLeftIndentPx(p.Style.GetLeftIndentPx() + p.Style.GetFirstIndentPx());
            p.Style.SetFirstIndentPx(0);
        }
    });
}

// The name comes out empty when there is no caret paragraph or its style has no style object.
void TOKWParaAttributes::GetStyleName(std::string& name) const {
    name.clear();
    if (const TOKWoggetto* style = CaretStyle(Box).StyleObj) name = style->Rec().GetStr<rec::style::Name>();
}

std::string TOKWParaAttributes::GetStyleName() const {
    std::string name;
    GetStyleName(name);
    return name;
}

void TOKWParaAttributes::SetStyle(const std::string& styleName) {
    if (Box.Paragraphs.empty()) return;
    TBoxLock lock(Box);
    TboBackup::Create(Box, bmUndo, "Style " + styleName);
    TOKWset* set = Box.GetHypertext();
    TOKWoggetto* style = set ? set->GetStyleByName(styleName) : nullptr;
    if (!style) return;
    std::int32_t first, last;
    SelectedParagraphs(Box, first, last);
    for (std::int32_t k = first; k <= last; ++k) {
        TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
        if (p.Style.StyleObj == style) {
            // Re-applying a paragraph's own style removes its local character format.
            for (std::size_t i = 0; i < p.Chars.size(); ++i) p.Chars.SetRunIndex(i, -1);
            p.Runs.clear();
        } else {
            p.Style.SetStyleObject(style);
            // Local character runs survive a change to a different style and are only pointed at
            // the new style object; empty run slots are skipped.
            for (auto& run : p.Runs)
                if (run) run->StyleObj = style;
        }
        p.Style.ClearOverrides();
    }
    Box.RereadParagraphs(first, last);
    Box.LayoutParagraphs(first, last);
    Box.SelectionChanged();
}

TUnitOfMeasure TOKWParaAttributes::GetUnit() const { return CaretStyle(Box).GetUnit(); }

// Unlike the other setters, this one takes no lock, records no undo step and starts no layout.
void TOKWParaAttributes::SetUnit(TUnitOfMeasure unit) {
    if (Box.Paragraphs.empty()) return;
    std::int32_t first, last;
    SelectedParagraphs(Box, first, last);
    for (std::int32_t k = first; k <= last; ++k) Box.Paragraphs[std::size_t(k)]->Style.SetUnit(unit);
}

float TOKWParaAttributes::GetLineHeight() const { return CaretStyle(Box).GetLineHeight(); }
// The number counts in each paragraph's own unit, so paragraphs with different units can end up
// with different heights. The same goes for the spacings and indents below.
void TOKWParaAttributes::SetLineHeight(float value) {
    ForSelected(Box, "Line height " + FloatCaptionText(value), true,
                [value](TOKWparag& p) { p.Style.SetLineHeight(value); });
}

float TOKWParaAttributes::GetSpaceBefore() const { return CaretStyle(Box).GetSpaceBefore(); }
void TOKWParaAttributes::SetSpaceBefore(float value) {
    ForSelected(Box, "Top margin " + FloatCaptionText(value), true,
                [value](TOKWparag& p) { p.Style.SetSpaceBefore(value); });
}

float TOKWParaAttributes::GetSpaceAfter() const { return CaretStyle(Box).GetSpaceAfter(); }
void TOKWParaAttributes::SetSpaceAfter(float value) {
    ForSelected(Box, "Bottom margin " + FloatCaptionText(value), true,
                [value](TOKWparag& p) { p.Style.SetSpaceAfter(value); });
}

float TOKWParaAttributes::GetFirstIndent() const {
    const TOKWparag* p = CaretParagraph(Box);
    return p ? p->Style.GetFirstIndent() : 0.0f;
}
// A negative value makes the first line start left of the others, as numbering does.
void TOKWParaAttributes::SetFirstIndent(float value) {
    ForSelected(Box, "First line indent " + FloatCaptionText(value), true,
                [value](TOKWparag& p) { p.Style.SetFirstIndent(value); });
}

float TOKWParaAttributes::GetLeftIndent() const { return CaretStyle(Box).GetLeftIndent(); }
void TOKWParaAttributes::SetLeftIndent(float value) {
    ForSelected(Box, "Left margin " + FloatCaptionText(value), true,
                [value](TOKWparag& p) { p.Style.SetLeftIndent(value); });
}

float TOKWParaAttributes::GetRightIndent() const { return CaretStyle(Box).GetRightIndent(); }
void TOKWParaAttributes::SetRightIndent(float value) {
    ForSelected(Box, "Right margin " + FloatCaptionText(value), true,
                [value](TOKWparag& p) { p.Style.SetRightIndent(value); });
}

TColor TOKWParaAttributes::GetLinkColor() const { return CaretStyle(Box).GetLinkColor(); }
void TOKWParaAttributes::SetLinkColor(TColor color) {
    ForSelected(Box, "Link color " + ColorCaptionName(color), true,
                [color](TOKWparag& p) { p.Style.SetLinkColor(color); });
    // Linked characters are measured in the link format.
    std::int32_t first, last;
    SelectedParagraphs(Box, first, last);
    if (!Box.Paragraphs.empty()) {
        // ForSelected has already laid the range out, but with the old character widths; the
        // re-read must come before this second layout for the new ones to count.
        Box.RereadParagraphs(first, last);
        Box.LayoutParagraphs(first, last);
    }
}

std::int32_t TOKWParaAttributes::GetLinkSize() const { return CaretStyle(Box).GetLinkSize(); }
void TOKWParaAttributes::SetLinkSize(std::int32_t size) {
    ForSelected(Box, "Link size " + std::to_string(size), true, [size](TOKWparag& p) { p.Style.SetLinkSize(size); });
    std::int32_t first, last;
    SelectedParagraphs(Box, first, last);
    if (!Box.Paragraphs.empty()) {
        // The link size changes the widths of linked characters, so they are measured again before
        // the final layout.
        Box.RereadParagraphs(first, last);
        Box.LayoutParagraphs(first, last);
    }
}

TFontStyles TOKWParaAttributes::GetLinkStyle() const { return CaretStyle(Box).GetLinkStyle(); }
void TOKWParaAttributes::SetLinkStyle(TFontStyles bits) {
    ForSelected(Box, "Link style: " + StyleBitsName(bits), true, [bits](TOKWparag& p) { p.Style.SetLinkStyle(bits); });
    std::int32_t first, last;
    SelectedParagraphs(Box, first, last);
    if (!Box.Paragraphs.empty()) {
        Box.RereadParagraphs(first, last);
        Box.LayoutParagraphs(first, last);
    }
}

// The caller owns the result, which is nullptr without a caret paragraph or a hypertext. The
// paragraph's style object is copied first and the paragraph's own values are laid over it, so
// fields not set below keep what the style had.
std::unique_ptr<TOKWoggetto> TOKWParaAttributes::MakeStyleObject() const {
    const TOKWparag* p = CaretParagraph(Box);
    TOKWset* set = Box.GetHypertext();
    if (!p || !set) return nullptr;
    auto obj = std::make_unique<TOKWoggetto>();
    obj->SetHypertext(set);
    obj->SetKind(stileParagrafo);
    obj->Release();
    obj->InitNew();
    if (TOKWoggetto* style = p->Style.StyleObj) {
        TMemoryStream stream;
        style->SaveToStream(stream);
        // Writing leaves the stream at its end; reading has to start from 0.
        stream.SetPosition(0);
        obj->LoadFromStream(stream);
    }
    const TOKWParaStyle& s = p->Style;
    auto& r = obj->Rec();
    const auto px = [&s](float inUnit) {
        // Lengths go into the record as whole pixels, rounded to the nearest (12.6 gives 13), even
        // though the Unit field keeps the paragraph's own unit. They must fit 16 bits.
        return static_cast<std::int16_t>(std::lround(ConvertUnit(s.GetUnit(), umPixel, inUnit)));
    };
    r.Set<rec::style::Alignment>(s.GetAlignment());
    r.Set<rec::style::LinkSize>(static_cast<std::int16_t>(s.GetLinkSize()));
    r.Set<rec::style::LinkColor>(s.GetLinkColor());
    r.Set<rec::style::LinkStyle>(s.GetLinkStyle());
    r.Set<rec::style::LeftIndent>(px(s.GetLeftIndent()));
    r.Set<rec::style::RightIndent>(px(s.GetRightIndent()));
    r.Set<rec::style::SpaceBefore>(px(s.GetSpaceBefore()));
    r.Set<rec::style::SpaceAfter>(px(s.GetSpaceAfter()));
    r.Set<rec::style::LineHeight>(px(s.GetLineHeight()));
    r.Set<rec::style::FirstIndent>(px(s.GetFirstIndent()));
    r.Set<rec::style::Unit>(s.GetUnit());
    r.Set<rec::style::Numbering>(s.GetNumbering());
    r.Set<rec::style::Position>(0);
    return obj;
}

// Reads the other object's caret paragraph and writes to this box's selection; a source of another
// type throws EConvertError. The style object itself is not carried over. The setters run one by
// one, so a single call can record many undo steps.
void TOKWParaAttributes::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TOKWParaAttributes*>(&source);
    if (!other) throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
    SetAlignment(other->GetAlignment());
    // Numbering goes before the indents because switching it on shifts them; the copied indents
    // then overwrite that shift. The unit also goes before the lengths, so that their numbers are
    // taken in the source's unit.
    SetNumbering(other->GetNumbering());
    SetUnit(other->GetUnit());
    SetLineHeight(other->GetLineHeight());
    SetFirstIndent(other->GetFirstIndent());
    SetLeftIndent(other->GetLeftIndent());
    SetRightIndent(other->GetRightIndent());
    SetSpaceBefore(other->GetSpaceBefore());
    SetSpaceAfter(other->GetSpaceAfter());
    SetLinkColor(other->GetLinkColor());
    SetLinkSize(other->GetLinkSize());
    SetLinkStyle(other->GetLinkStyle());
}

}  // namespace tavora
