// The paragraph commands of a text box: getters read the caret paragraph,
// setters change every paragraph from the selection start to the selection
// end (the caret paragraph without a selection), each setter being one undo
// step with a caption. The attributes live in each paragraph's TOKWParaStyle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/uOKWoggetto.h"
#include "foundation/u3Const.h"
#include "platform/VclFont.h"

namespace tavora {

class TOKWbox;

// A length as a caption shows it: the shortest decimal form, "." separated.
std::string FloatCaptionText(float value);

class TOKWParaAttributes : public TPersistent {
public:
    explicit TOKWParaAttributes(TOKWbox& box);
    const char* ClassName() const override { return "TOKWParaAttributes"; }

    TOKWbox& Box;

    // The box has no caret paragraph to read.
    bool IsUnavailable() const;

    std::uint8_t GetAlignment() const;
    void SetAlignment(std::uint8_t value);
    std::uint8_t GetNumbering() const;
    void SetNumbering(std::uint8_t value);
    void GetStyleName(std::string& name) const;
    std::string GetStyleName() const;
    void SetStyle(const std::string& styleName);
    TUnitOfMeasure GetUnit() const;
    void SetUnit(TUnitOfMeasure unit);
    float GetLineHeight() const;
    void SetLineHeight(float value);
    float GetSpaceBefore() const;
    void SetSpaceBefore(float value);
    float GetSpaceAfter() const;
    void SetSpaceAfter(float value);
    float GetFirstIndent() const;
    void SetFirstIndent(float value);
    float GetLeftIndent() const;
    void SetLeftIndent(float value);
    float GetRightIndent() const;
    void SetRightIndent(float value);
    TColor GetLinkColor() const;
    void SetLinkColor(TColor color);
    std::int32_t GetLinkSize() const;
    void SetLinkSize(std::int32_t size);
    TFontStyles GetLinkStyle() const;
    void SetLinkStyle(TFontStyles bits);

    // A new, unregistered paragraph-style object made from the caret
    // paragraph (its style object's copy with the paragraph's current values).
    std::unique_ptr<TOKWoggetto> MakeStyleObject() const;
    // From another TOKWParaAttributes, each attribute one step; anything
    // else raises EConvertError.
    void Assign(const TPersistent& source);
};

}  // namespace tavora
