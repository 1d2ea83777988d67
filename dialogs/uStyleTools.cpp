/*
 * Converts style lengths between units and 16-bit pixels, proposes names for new styles and copies
 * a style into another hypertext. A length is converted first, then rounded, then clamped.
 */
#include "dialogs/uStyleTools.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

std::int16_t ClampToInt16(double value) {
    // NaN and the infinities give 0. Finite values stop at the ends of the range, so 40000 becomes
    // 32767; casting it unclamped would be undefined.
    if (!std::isfinite(value)) return 0;
    const double lo = std::numeric_limits<std::int16_t>::min(), hi = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(std::clamp(value, lo, hi));
}

// Round to nearest, halves to even: the default rounding mode of the FPU,
// which nearbyint follows.
double RoundHalfEven(double value) {
    const double down = std::floor(value), frac = value - down;
    if (frac > 0.5) return down + 1;
    if (frac < 0.5) return down;
    // 2.5 gives 2 and 3.5 gives 4. For -2.5 down is -3, which is odd, so the result is -2.
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

}  // namespace

std::int16_t StyleLengthToPixels(double value, TUnitOfMeasure unit) {
    return ClampToInt16(RoundHalfEven(ConvertUnit(unit, umPixel, static_cast<float>(value))));
}

double StylePixelsToLength(std::int16_t pixels, TUnitOfMeasure unit) { return ConvertUnit(umPixel, unit, pixels); }

std::int16_t InterlineForSize(std::int16_t fontSize) {
    // The sign of the size is dropped, so -12 and 12 give the same height.
    return ClampToInt16(RoundHalfEven(std::fabs(ConvertUnit(umPoints, umPixel, fontSize))));
}

std::string FreeNewStyleName(const TOKWset& set) {
    for (int n = 0; n <= 99999; ++n) {
        std::string name = "New style " + std::to_string(n);
        if (!set.GetStyleByName(name)) return name;
    }
    return {};
}

TOKWoggetto* ImportStyle(TOKWset& target, TOKWoggetto& source) {
    TMemoryStream stream;
    source.SaveToStream(stream);
    stream.SetPosition(0);
    auto copy = std::make_unique<TOKWoggetto>();
    copy->SetKind(stileParagrafo);
    if (!copy->LoadFromStream(stream)) return nullptr;
    copy->SetHypertext(&target);
    // The copy is not registered yet, so leaving here destroys it and target stays as it was.
    if (target.FindSameStyle(*copy)) return nullptr;
    copy->SetName(target.UniqueStyleName(copy->GetName()));
    copy->Register(-1);  // its old index first, when free here
    if (!copy->Registered()) return nullptr;
    return copy.release();  // the hypertext's table owns it now
}

}  // namespace tavora
