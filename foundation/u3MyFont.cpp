/*
 * Copies a text format into another font object; the TPersistent overload finds the destination's
 * real class at run time and forwards to a typed overload.
 */
#include "foundation/u3MyFont.h"

namespace tavora {

void TMyFont::AssignTo(TFont& dest) const {
    dest.Name = Name;
    dest.Size = Size;
    dest.Style = Style;
    dest.Color = Color;
}

void TMyFont::AssignTo(TMyFont& dest) const {
    if (&dest != this) {
        dest.Name = Name;
        dest.Style = Style;
        dest.Color = Color;
        dest.Size = Size;
        dest.Position = Position;
    }
}

void TMyFont::AssignTo(TPersistent& dest) const {
    // The type of *f selects the TFont overload, so this does not call itself.
    if (auto* f = dynamic_cast<TFont*>(&dest)) return AssignTo(*f);
    if (auto* m = dynamic_cast<TMyFont*>(&dest)) return AssignTo(*m);
    throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + dest.ClassName());
}

}  // namespace tavora
