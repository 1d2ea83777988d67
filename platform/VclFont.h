// The window system's font object as the page engine hands fonts to it: face,
// size in points, style bits and colour.
#pragma once

#include <cstdint>
#include <string>

namespace tavora {

// Colours are 0x00BBGGRR.
using TColor = std::uint32_t;

// Font style bits, as stored in style bytes.
enum TFontStyleBit : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual const char* ClassName() const = 0;
};

class TFont : public TPersistent {
public:
    std::string Name;  // face name, bytes of the document's code page
    int Size = 10;     // points
    TFontStyles Style = 0;
    TColor Color = 0;

    const char* ClassName() const override { return "TFont"; }
};

}  // namespace tavora
