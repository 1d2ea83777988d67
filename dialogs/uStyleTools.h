// Widget-free pieces of the style windows: lengths shown in the style's own
// unit but kept in pixels, the names proposed for new styles and the copy of
// a style from another hypertext.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/u3Const.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;

// A length typed in `unit` as whole pixels, halves rounded to the even pixel.
std::int16_t StyleLengthToPixels(double value, TUnitOfMeasure unit);
// A stored pixel length shown in `unit`.
double StylePixelsToLength(std::int16_t pixels, TUnitOfMeasure unit);
// The line height "Interline" gives a style of that font size (points).
std::int16_t InterlineForSize(std::int16_t fontSize);
// The line height that means "natural".
inline constexpr std::int16_t NoLineHeight = -32000;

// "New style " and the first n from 0 that no style of the hypertext bears;
// "" when all of 0..99999 are taken.
std::string FreeNewStyleName(const TOKWset& set);

// Copies a style of another hypertext into `target`: nothing (nullptr) when
// target already has a style with the same attributes, whatever its name;
// else a copy named uniquely among target's styles and registered (the
// index it had over there first). Existing styles never change.
TOKWoggetto* ImportStyle(TOKWset& target, TOKWoggetto& source);

}  // namespace tavora
