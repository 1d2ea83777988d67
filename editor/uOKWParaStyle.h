// Paragraph and run formats relative to a paragraph style.
//
// A paragraph of a text box points at a style object (a document object of
// kind stileParagrafo) and holds, for each of its attributes, either its own
// value (an override) or nothing, in which case the style's value applies. A
// font run does the same for its five character attributes. Changing the
// style object therefore changes every paragraph and run that does not
// override the changed attribute.
//
// Override rule, the same for every attribute: a setter compares the value
// with the style's (names case-sensitively); the flag is set when they differ,
// and only then is the own value stored; an equal value clears the flag, so
// the paragraph follows the style again. A getter answers the own value when
// flagged, else the style's.
//
// Without a style object there is nothing to follow: a setter stores its value
// and sets the flag, and a getter answers the own field, which starts at the
// neutral values below (black, no face name, 10 points, no style bits, normal
// position, left aligned, no numbering, lengths in pixels and 0, link size -1
// = the paragraph's size).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "document/uOKWoggetto.h"
#include "foundation/u3Const.h"
#include "foundation/u3MyFont.h"
#include "platform/VclFont.h"

namespace tavora {

class TOKWParaStyle;

// Character attributes of one font run; the order is that of the override flags.
enum TFontAttr : int { faColor, faName, faSize, faStyle, faPosition, FontAttrCount };

class TOKWFontStyle : public TPersistent {
public:
    TColor Color = 0;           // 0x00BBGGRR
    std::string Name;           // face name
    std::int32_t Size = 10;     // points
    TFontStyles Style = 0;      // fsBold | fsItalic | fsUnderline | fsStrikeOut
    std::uint8_t Position = 0;  // 0 normal, 1 subscript, 2 superscript
    // The paragraph's style object; not owned (it belongs to the hypertext).
    TOKWoggetto* StyleObj = nullptr;
    // Which attributes are the run's own, indexed by TFontAttr.
    std::array<bool, FontAttrCount> Override{};

    TOKWFontStyle() = default;
    const char* ClassName() const override { return "TOKWFontStyle"; }

    void SetColor(TColor value);
    void SetName(const std::string& value);
    void SetSize(std::int32_t value);
    void SetStyle(TFontStyles value);
    void SetPosition(std::uint8_t value);

    TColor GetColor() const;
    std::string GetName() const;
    std::int32_t GetSize() const;
    TFontStyles GetStyle() const;
    std::uint8_t GetPosition() const;

    // From a TOKWFontStyle or TOKWParaStyle (taking its style object too), a
    // TFont (position unchanged) or a TMyFont; anything else raises
    // EConvertError.
    void Assign(const TPersistent& source);
    // Into a TFont (name, size, style, colour) or a TMyFont (those and the
    // position); anything else raises EConvertError.
    void AssignTo(TPersistent& dest) const;
};

// Paragraph attributes; the order is that of the override flags and of the
// tag letters of the paragraph head: c F s y p P A N M L I l r t b Y C S.
enum TParaAttr : int {
    paColor,
    paName,
    paSize,
    paStyle,
    paPosition,
    paAttributeP,
    paAlignment,
    paNumbering,
    paUnit,
    paLineHeight,
    paFirstIndent,
    paLeftIndent,
    paRightIndent,
    paSpaceBefore,
    paSpaceAfter,
    paLinkStyle,
    paLinkColor,
    paLinkSize,
    ParaAttrCount
};

class TOKWParaStyle : public TPersistent {
public:
    TColor Color = 0;               // font colour
    std::string Name;               // font name
    std::int32_t Size = 10;         // font size, points
    TFontStyles Style = 0;          // style bits
    std::uint8_t Position = 0;      // 0 normal, 1 subscript, 2 superscript
    std::uint8_t Alignment = 0;     // 0 left, 1 right, 2 center, 3 justify
    std::uint8_t AttributeP = 0;    // kept, written and read with the paragraph only
    std::uint8_t Numbering = 0;     // 0 none, 6 numbered, 10 bullet
    TUnitOfMeasure Unit = umPixel;  // unit in which the lengths are shown
    std::int32_t LineHeight = 0;    // pixels; 0 = from the characters
    std::int32_t FirstIndent = 0;   // pixels; negative = hanging
    std::int32_t LeftIndent = 0;    // pixels
    std::int32_t RightIndent = 0;   // pixels
    std::int32_t SpaceBefore = 0;   // pixels
    std::int32_t SpaceAfter = 0;    // pixels
    TFontStyles LinkStyle = 0;      // style bits of linked text
    TColor LinkColor = 0;           // colour of linked text
    std::int32_t LinkSize = -1;     // size of linked text; -1 = the paragraph's size
    // Which attributes are the paragraph's own, indexed by TParaAttr.
    std::array<bool, ParaAttrCount> Override{};
    // The paragraph's style object; not owned (it belongs to the hypertext).
    TOKWoggetto* StyleObj = nullptr;
    // The paragraph's running font: its own font as a run record, the base on
    // which link formatting is laid.
    TOKWFontStyle Font;

    TOKWParaStyle() = default;
    const char* ClassName() const override { return "TOKWParaStyle"; }

    // Points the paragraph and its running font at obj; flags and own values
    // stay and now count against obj.
    void SetStyleObject(TOKWoggetto* obj);
    // The paragraph follows its style in every attribute again (the running
    // font keeps its overrides).
    void ClearOverrides();

    void SetColor(TColor value);
    void SetName(const std::string& value);
    void SetSize(std::int32_t value);
    void SetStyle(TFontStyles value);
    void SetPosition(std::uint8_t value);
    void SetAlignment(std::uint8_t value);
    void SetAttributeP(std::uint8_t value);
    void SetNumbering(std::uint8_t value);
    void SetUnit(TUnitOfMeasure value);
    void SetLinkColor(TColor value);
    void SetLinkSize(std::int32_t value);
    void SetLinkStyle(TFontStyles value);

    TColor GetColor() const;
    std::string GetName() const;
    std::int32_t GetSize() const;
    TFontStyles GetStyle() const;
    std::uint8_t GetPosition() const;
    std::uint8_t GetAlignment() const;
    std::uint8_t GetAttributeP() const;
    std::uint8_t GetNumbering() const;
    TUnitOfMeasure GetUnit() const;
    TColor GetLinkColor() const;
    std::int32_t GetLinkSize() const;
    TFontStyles GetLinkStyle() const;

    // Lengths in pixels.
    void SetLineHeightPx(std::int32_t value);
    void SetFirstIndentPx(std::int32_t value);
    void SetLeftIndentPx(std::int32_t value);
    void SetRightIndentPx(std::int32_t value);
    void SetSpaceBeforePx(std::int32_t value);
    void SetSpaceAfterPx(std::int32_t value);
    std::int32_t GetLineHeightPx() const;
    std::int32_t GetFirstIndentPx() const;
    std::int32_t GetLeftIndentPx() const;
    std::int32_t GetRightIndentPx() const;
    std::int32_t GetSpaceBeforePx() const;
    std::int32_t GetSpaceAfterPx() const;

    // The same lengths in the paragraph's current unit: a setter takes the
    // value to the nearest whole pixel, a getter converts the pixels back (so
    // it need not answer exactly what was set).
    void SetLineHeight(float value);
    void SetFirstIndent(float value);
    void SetLeftIndent(float value);
    void SetRightIndent(float value);
    void SetSpaceBefore(float value);
    void SetSpaceAfter(float value);
    float GetLineHeight() const;
    float GetFirstIndent() const;
    float GetLeftIndent() const;
    float GetRightIndent() const;
    float GetSpaceBefore() const;
    float GetSpaceAfter() const;

    // From a TOKWParaStyle (every attribute, lengths through the unit), a
    // TOKWFontStyle (its style object and character attributes), a TFont or a
    // TMyFont; the running font is assigned from the same source. Anything
    // else raises EConvertError.
    void Assign(const TPersistent& source);
    // Into a TFont (name, size, style, colour) or a TMyFont (those and the
    // position); anything else raises EConvertError.
    void AssignTo(TPersistent& dest) const;

private:
    std::int32_t UnitToPixels(float value) const;
    float PixelsToUnit(std::int32_t px) const;
};

}  // namespace tavora
