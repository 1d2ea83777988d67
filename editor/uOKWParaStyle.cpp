/*
 * Gives paragraphs and font runs their effective formatting by layering own values over a shared
 * style object. The public setters and getters pass through a few templates that decide, per
 * attribute, whether the own field or the style's record counts, and keep one override flag for
 * that decision. Lengths are stored as whole pixels; the float accessors convert through the
 * paragraph's current unit on the way in and out. Assigning from another format reads the source's
 * effective values and sets them again here, so the flags are worked out anew, which requires the
 * style object to be in place before the first setter runs.
 */
#include "editor/uOKWParaStyle.h"

#include <cmath>
#include <limits>

#include "foundation/u3Units.h"

namespace tavora {

namespace {

namespace st = rec::style;

// The style's value of one attribute, widened to the in-memory type.
template <typename F, typename T>
T StyleValue(const TOKWoggetto& obj) {
    // Setters and getters both read the style through this cast, so a value obtained from the
    // style and set back unchanged compares equal and leaves the attribute following the style.
    return static_cast<T>(obj.Rec().Get<F>());
}

// The override rule: the own value is kept only where it differs from the
// style's. Without a style there is nothing to follow, so the value is kept.
template <typename F, typename T>
void SetAttr(const TOKWoggetto* obj, bool& flag, T& own, T value) {
    // With a style size of 10, setting 12 raises the flag and stores 12; setting 10 afterwards
    // lowers it. The comparison happens only here, at the moment of setting: if the style itself
    // later becomes 12, an own 12 stays flagged until the attribute is set again.
    flag = obj == nullptr || value != StyleValue<F, T>(*obj);
    // When the flag is lowered the own field keeps its old content, so the field alone does not
    // tell the effective value; read it through the getter.
    if (flag) own = value;
}

// Counterpart of SetAttr. Nothing is cached, so a changed style record shows at the next call.
// Without a style the own field is answered even if its flag is off, which can bring back a value
// left over from an earlier override.
template <typename F, typename T>
T GetAttr(const TOKWoggetto* obj, bool flag, const T& own) {
    return flag || obj == nullptr ? own : StyleValue<F, T>(*obj);
}

// Same rule as SetAttr, kept apart because the record hands out strings through GetStr rather than
// Get.
void SetNameAttr(const TOKWoggetto* obj, bool& flag, std::string& own, const std::string& value) {
    // Face names compare as stored: another letter case is another name.
    flag = obj == nullptr || value != obj->Rec().GetStr<st::FontName>();
    if (flag) own = value;
}

std::string GetNameAttr(const TOKWoggetto* obj, bool flag, const std::string& own) {
    return flag || obj == nullptr ? own : obj->Rec().GetStr<st::FontName>();
}

// Both names come from the virtual ClassName, so the message shows the actual classes: handing a
// run to a paragraph through AssignTo gives "Cannot assign a TOKWFontStyle to a TOKWParaStyle".
// That direction works only through the paragraph's Assign.
[[noreturn]] void CannotAssign(const TPersistent& source, const TPersistent& dest) {
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + dest.ClassName());
}

// Hands the five character attributes of a run or paragraph to a window-system
// font (which has no position) or to a TMyFont.
template <typename Src>
void FontAttributesTo(const Src& src, TPersistent& dest) {
    // The getters supply effective values, so the font receives the style's value wherever the
    // source has no override. The link to the style is lost: later style changes do not reach the
    // font.
    if (auto* font = dynamic_cast<TFont*>(&dest)) {
        font->Name = src.GetName();
        font->Size = src.GetSize();
        font->Style = src.GetStyle();
        font->Color = src.GetColor();
    } else if (auto* my = dynamic_cast<TMyFont*>(&dest)) {
        my->Name = src.GetName();
        my->Size = src.GetSize();
        my->Style = src.GetStyle();
        my->Color = src.GetColor();
        my->Position = src.GetPosition();
    } else {
        CannotAssign(src, dest);
    }
}

// Takes the attributes of a window-system font (position unchanged) or of a
// TMyFont through the setters; false for any other source.
template <typename Dst>
bool TakeFontAttributes(Dst& dst, const TPersistent& source) {
    // No setter runs until the source type has matched, so a false answer leaves dst untouched and
    // the caller can try something else or raise. On a match, dst keeps its own style object, and
    // each attribute equal to that style ends up without an override.
    if (auto* font = dynamic_cast<const TFont*>(&source)) {
        dst.SetColor(font->Color);
        dst.SetName(font->Name);
        dst.SetStyle(font->Style);
        dst.SetSize(font->Size);
        return true;
    }
    if (auto* my = dynamic_cast<const TMyFont*>(&source)) {
        dst.SetColor(my->Color);
        dst.SetName(my->Name);
        dst.SetStyle(my->Style);
        dst.SetSize(my->Size);
        dst.SetPosition(my->Position);
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- font run

void TOKWFontStyle::SetColor(TColor value) { SetAttr<st::Color>(StyleObj, Override[faColor], Color, value); }
void TOKWFontStyle::SetName(const std::string& value) { SetNameAttr(StyleObj, Override[faName], Name, value); }
void TOKWFontStyle::SetSize(std::int32_t value) { SetAttr<st::Size>(StyleObj, Override[faSize], Size, value); }
void TOKWFontStyle::SetStyle(TFontStyles value) { SetAttr<st::StyleBits>(StyleObj, Override[faStyle], Style, value); }
void TOKWFontStyle::SetPosition(std::uint8_t value) {
    SetAttr<st::Position>(StyleObj, Override[faPosition], Position, value);
}

TColor TOKWFontStyle::GetColor() const { return GetAttr<st::Color>(StyleObj, Override[faColor], Color); }
std::string TOKWFontStyle::GetName() const { return GetNameAttr(StyleObj, Override[faName], Name); }
std::int32_t TOKWFontStyle::GetSize() const { return GetAttr<st::Size>(StyleObj, Override[faSize], Size); }
TFontStyles TOKWFontStyle::GetStyle() const { return GetAttr<st::StyleBits>(StyleObj, Override[faStyle], Style); }
std::uint8_t TOKWFontStyle::GetPosition() const {
    return GetAttr<st::Position>(StyleObj, Override[faPosition], Position);
}

void TOKWFontStyle::Assign(const TPersistent& source) {
    if (auto* run = dynamic_cast<const TOKWFontStyle*>(&source)) {
        // The style object must come first, because each setter below compares with it. Set
        // against the former style, the flags would be wrong for the new one. If the source has no
        // style, all five attributes become overrides here.
        StyleObj = run->StyleObj;
        SetColor(run->GetColor());
        SetName(run->GetName());
        SetStyle(run->GetStyle());
        SetPosition(run->GetPosition());
        SetSize(run->GetSize());
    } else if (auto* para = dynamic_cast<const TOKWParaStyle*>(&source)) {
        // The run takes the paragraph's own character attributes, not those of the paragraph's
        // Font member.
        StyleObj = para->StyleObj;
        SetColor(para->GetColor());
        SetName(para->GetName());
        SetStyle(para->GetStyle());
        SetSize(para->GetSize());
        SetPosition(para->GetPosition());
    } else if (!TakeFontAttributes(*this, source)) {  // a TFont leaves the position as it is
        CannotAssign(source, *this);
    }
}

void TOKWFontStyle::AssignTo(TPersistent& dest) const { FontAttributesTo(*this, dest); }

// ---------------------------------------------------------------- paragraph

void TOKWParaStyle::SetStyleObject(TOKWoggetto* obj) {
    // Both pointers have to move together: the running font resolves its attributes through its
    // own StyleObj, so changing only the paragraph's would leave the font following the former
    // style. Attributes without an override take on obj's values at once.
    StyleObj = obj;
    Font.StyleObj = obj;
}

// The own fields are not reset, only hidden by the style. Without a style object the getters go on
// answering those fields, so the call then has no visible effect.
void TOKWParaStyle::ClearOverrides() { Override.fill(false); }

void TOKWParaStyle::SetColor(TColor value) { SetAttr<st::Color>(StyleObj, Override[paColor], Color, value); }
void TOKWParaStyle::SetName(const std::string& value) { SetNameAttr(StyleObj, Override[paName], Name, value); }
void TOKWParaStyle::SetSize(std::int32_t value) { SetAttr<st::Size>(StyleObj, Override[paSize], Size, value); }
void TOKWParaStyle::SetStyle(TFontStyles value) { SetAttr<st::StyleBits>(StyleObj, Override[paStyle], Style, value); }
void TOKWParaStyle::SetPosition(std::uint8_t value) {
    SetAttr<st::Position>(StyleObj, Override[paPosition], Position, value);
}
void TOKWParaStyle::SetAlignment(std::uint8_t value) {
    SetAttr<st::Alignment>(StyleObj, Override[paAlignment], Alignment, value);
}
void TOKWParaStyle::SetAttributeP(std::uint8_t value) {
    SetAttr<st::AttributeP>(StyleObj, Override[paAttributeP], AttributeP, value);
}
void TOKWParaStyle::SetNumbering(std::uint8_t value) {
    SetAttr<st::Numbering>(StyleObj, Override[paNumbering], Numbering, value);
}
// Changes only how lengths are expressed. The stored pixels stay, so the layout lengths are the
// same while the float getters answer different numbers.
void TOKWParaStyle::SetUnit(TUnitOfMeasure value) { SetAttr<st::Unit>(StyleObj, Override[paUnit], Unit, value); }
void TOKWParaStyle::SetLinkColor(TColor value) {
    SetAttr<st::LinkColor>(StyleObj, Override[paLinkColor], LinkColor, value);
}
void TOKWParaStyle::SetLinkSize(std::int32_t value) {
    SetAttr<st::LinkSize>(StyleObj, Override[paLinkSize], LinkSize, value);
}
void TOKWParaStyle::SetLinkStyle(TFontStyles value) {
    SetAttr<st::LinkStyle>(StyleObj, Override[paLinkStyle], LinkStyle, value);
}

TColor TOKWParaStyle::GetColor() const { return GetAttr<st::Color>(StyleObj, Override[paColor], Color); }
std::string TOKWParaStyle::GetName() const { return GetNameAttr(StyleObj, Override[paName], Name); }
std::int32_t TOKWParaStyle::GetSize() const { return GetAttr<st::Size>(StyleObj, Override[paSize], Size); }
TFontStyles TOKWParaStyle::GetStyle() const { return GetAttr<st::StyleBits>(StyleObj, Override[paStyle], Style); }
std::uint8_t TOKWParaStyle::GetPosition() const {
    return GetAttr<st::Position>(StyleObj, Override[paPosition], Position);
}
std::uint8_t TOKWParaStyle::GetAlignment() const {
    return GetAttr<st::Alignment>(StyleObj, Override[paAlignment], Alignment);
}
std::uint8_t TOKWParaStyle::GetAttributeP() const {
    return GetAttr<st::AttributeP>(StyleObj, Override[paAttributeP], AttributeP);
}
std::uint8_t TOKWParaStyle::GetNumbering() const {
    return GetAttr<st::Numbering>(StyleObj, Override[paNumbering], Numbering);
}
TUnitOfMeasure TOKWParaStyle::GetUnit() const { return GetAttr<st::Unit>(StyleObj, Override[paUnit], Unit); }
TColor TOKWParaStyle::GetLinkColor() const {
    return GetAttr<st::LinkColor>(StyleObj, Override[paLinkColor], LinkColor);
}
// May answer -1, which is passed on as it is; replacing it with the paragraph's size is left to
// the caller.
std::int32_t TOKWParaStyle::GetLinkSize() const {
    return GetAttr<st::LinkSize>(StyleObj, Override[paLinkSize], LinkSize);
}
TFontStyles TOKWParaStyle::GetLinkStyle() const {
    return GetAttr<st::LinkStyle>(StyleObj, Override[paLinkStyle], LinkStyle);
}

// The pixel setters are where lengths are stored and compared with the style; the float setters
// end up here too, so overrides are decided on whole pixels.
void TOKWParaStyle::SetLineHeightPx(std::int32_t value) {
    SetAttr<st::LineHeight>(StyleObj, Override[paLineHeight], LineHeight, value);
}
void TOKWParaStyle::SetFirstIndentPx(std::int32_t value) {
    SetAttr<st::FirstIndent>(StyleObj, Override[paFirstIndent], FirstIndent, value);
}
void TOKWParaStyle::SetLeftIndentPx(std::int32_t value) {
    SetAttr<st::LeftIndent>(StyleObj, Override[paLeftIndent], LeftIndent, value);
}
void TOKWParaStyle::SetRightIndentPx(std::int32_t value) {
    SetAttr<st::RightIndent>(StyleObj, Override[paRightIndent], RightIndent, value);
}
void TOKWParaStyle::SetSpaceBeforePx(std::int32_t value) {
    SetAttr<st::SpaceBefore>(StyleObj, Override[paSpaceBefore], SpaceBefore, value);
}
void TOKWParaStyle::SetSpaceAfterPx(std::int32_t value) {
    SetAttr<st::SpaceAfter>(StyleObj, Override[paSpaceAfter], SpaceAfter, value);
}

std::int32_t TOKWParaStyle::GetLineHeightPx() const {
    return GetAttr<st::LineHeight>(StyleObj, Override[paLineHeight], LineHeight);
}
std::int32_t TOKWParaStyle::GetFirstIndentPx() const {
    return GetAttr<st::FirstIndent>(StyleObj, Override[paFirstIndent], FirstIndent);
}
std::int32_t TOKWParaStyle::GetLeftIndentPx() const {
    return GetAttr<st::LeftIndent>(StyleObj, Override[paLeftIndent], LeftIndent);
}
std::int32_t TOKWParaStyle::GetRightIndentPx() const {
    return GetAttr<st::RightIndent>(StyleObj, Override[paRightIndent], RightIndent);
}
std::int32_t TOKWParaStyle::GetSpaceBeforePx() const {
    return GetAttr<st::SpaceBefore>(StyleObj, Override[paSpaceBefore], SpaceBefore);
}
std::int32_t TOKWParaStyle::GetSpaceAfterPx() const {
    return GetAttr<st::SpaceAfter>(StyleObj, Override[paSpaceAfter], SpaceAfter);
}

// The unit is the effective one, so a paragraph without its own unit reads the value in its
// style's unit.
std::int32_t TOKWParaStyle::UnitToPixels(float value) const {
    // Nearest whole pixel; a value no pixel count can hold is pinned to the
    // range rather than left to an undefined conversion.
    const double px = ConvertUnit(GetUnit(), umPixel, value);
    // NaN fails both range tests below and would otherwise reach the rounding, whose result would
    // then be unspecified.
    if (std::isnan(px)) return 0;
    if (px >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (px <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, so hanging indents round
    // symmetrically with positive ones. The range tests must stay ahead of this, as long can be 32
    // bits wide.
    return static_cast<std::int32_t>(std::lround(px));
}

// A float holds whole numbers exactly only up to 16777216, so larger pixel counts may already lose
// precision before the conversion.
float TOKWParaStyle::PixelsToUnit(std::int32_t px) const {
    return ConvertUnit(umPixel, GetUnit(), static_cast<float>(px));
}

// Rounding comes before the comparison with the style: against a style height of 20 pixels, a
// value converting to 20.3 becomes 20 and clears the override. A value converting to 0.3 becomes
// 0, which means the height is taken from the characters.
void TOKWParaStyle::SetLineHeight(float value) { SetLineHeightPx(UnitToPixels(value)); }
void TOKWParaStyle::SetFirstIndent(float value) { SetFirstIndentPx(UnitToPixels(value)); }
void TOKWParaStyle::SetLeftIndent(float value) { SetLeftIndentPx(UnitToPixels(value)); }
void TOKWParaStyle::SetRightIndent(float value) { SetRightIndentPx(UnitToPixels(value)); }
void TOKWParaStyle::SetSpaceBefore(float value) { SetSpaceBeforePx(UnitToPixels(value)); }
void TOKWParaStyle::SetSpaceAfter(float value) { SetSpaceAfterPx(UnitToPixels(value)); }

float TOKWParaStyle::GetLineHeight() const { return PixelsToUnit(GetLineHeightPx()); }
float TOKWParaStyle::GetFirstIndent() const { return PixelsToUnit(GetFirstIndentPx()); }
float TOKWParaStyle::GetLeftIndent() const { return PixelsToUnit(GetLeftIndentPx()); }
float TOKWParaStyle::GetRightIndent() const { return PixelsToUnit(GetRightIndentPx()); }
float TOKWParaStyle::GetSpaceBefore() const { return PixelsToUnit(GetSpaceBeforePx()); }
float TOKWParaStyle::GetSpaceAfter() const { return PixelsToUnit(GetSpaceAfterPx()); }

void TOKWParaStyle::Assign(const TPersistent& source) {
    if (auto* para = dynamic_cast<const TOKWParaStyle*>(&source)) {
        // Has to precede the setters, as they decide each flag against the style object set here.
        SetStyleObject(para->StyleObj);
        SetColor(para->GetColor());
        SetName(para->GetName());
        SetStyle(para->GetStyle());
        SetSize(para->GetSize());
        SetPosition(para->GetPosition());
        SetAlignment(para->GetAlignment());
        SetAttributeP(para->GetAttributeP());
        SetNumbering(para->GetNumbering());
        SetUnit(para->GetUnit());
        // The unit is now the source's, so the lengths go across in it.
        SetFirstIndent(para->GetFirstIndent());
        SetLeftIndent(para->GetLeftIndent());
        SetRightIndent(para->GetRightIndent());
        SetSpaceBefore(para->GetSpaceBefore());
        SetSpaceAfter(para->GetSpaceAfter());
        SetLineHeight(para->GetLineHeight());
        SetLinkColor(para->GetLinkColor());
        SetLinkSize(para->GetLinkSize());
        SetLinkStyle(para->GetLinkStyle());
        // The running font is rebuilt from the source paragraph's character attributes; overrides
        // held only by the source's own Font are not carried over.
        Font.Assign(*para);
    } else if (auto* run = dynamic_cast<const TOKWFontStyle*>(&source)) {
        SetStyleObject(run->StyleObj);
        SetColor(run->GetColor());
        SetName(run->GetName());
        SetStyle(run->GetStyle());
        SetSize(run->GetSize());
        SetPosition(run->GetPosition());
        Font.Assign(*run);
    } else if (TakeFontAttributes(*this, source)) {
        // The running font is compared with its own StyleObj and, for a TFont, keeps its own
        // position, which may differ from the paragraph's.
        Font.Assign(source);
    } else {
        CannotAssign(source, *this);
    }
}

// Hands out the paragraph's own character attributes; the Font member is not consulted.
void TOKWParaStyle::AssignTo(TPersistent& dest) const { FontAttributesTo(*this, dest); }

}  // namespace tavora
