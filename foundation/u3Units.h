// Units of measure: paragraph lengths are held in pixels and shown, or written
// into style sheets, in the unit the paragraph chooses.
#pragma once

#include "foundation/u3Const.h"

namespace tavora {

// Screen pixels per inch, read once at start-up; tests pin it to 96. Also
// written into the header of a new document.
extern int ScreenPixelsPerInch;

// Converts a length between two units (1 in = 25.4 mm = 72 pt = 6 pc =
// ScreenPixelsPerInch px). 0 stays 0; an unknown unit leaves the value as it is.
float ConvertUnit(TUnitOfMeasure from, TUnitOfMeasure to, float value);

}  // namespace tavora
