// The light character format of the page engine: the attributes of a run of
// text as held in memory, written into page text, compared between runs and
// handed to the window system's font when text is measured or painted.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/VclFont.h"

namespace tavora {

// Raised for an assignment between classes that cannot take each other.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMyFont : public TPersistent {
public:
    std::string Name;           // face name; empty after construction
    TFontStyles Style = 0;      // fsBold | fsItalic | fsUnderline | fsStrikeOut
    TColor Color = 0;           // 0x00BBGGRR or a system colour; black
    std::int32_t Size = 10;     // points
    std::uint8_t Position = 0;  // 0 normal, 1 subscript, 2 superscript

    const char* ClassName() const override { return "TMyFont"; }

    // Copies into a window-system font: name, size, style and colour (the
    // position has no counterpart there).
    void AssignTo(TFont& dest) const;
    // Copies all five fields.
    void AssignTo(TMyFont& dest) const;
    // Dispatches on the destination's class; any other class raises
    // EConvertError and leaves the destination unchanged.
    void AssignTo(TPersistent& dest) const;
    // Assign works the same way in both directions.
    void Assign(const TMyFont& source) { source.AssignTo(*this); }

    bool operator==(const TMyFont& o) const {
        return Name == o.Name && Style == o.Style && Color == o.Color && Size == o.Size && Position == o.Position;
    }
};

}  // namespace tavora
