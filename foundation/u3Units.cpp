/*
 * Converts lengths by bringing metric sources to millimetres and inches, points and pica to
 * points, then applying one formula per target unit; pixels go through the screen resolution. Each
 * named float is a rounding step that later steps build on. ScreenPixelsPerInch is read afresh for
 * each non-zero value, so it must be set before pixel lengths are converted.
 */
#include "foundation/u3Units.h"

#include <cmath>

namespace tavora {

int ScreenPixelsPerInch = 96;

namespace {

// Every stored intermediate is rounded to single precision, the rest is done
// in long double, so results match what the stored lengths always were.
float Single(long double v) { return static_cast<float>(v); }

bool Usable(float v) { return std::isfinite(v); }

}  // namespace

float ConvertUnit(TUnitOfMeasure from, TUnitOfMeasure to, float value) {
    // Zero leaves first, or the pixel branches could turn it into their fallback of 1.
    if (value == 0) return value;
    const long double ppi = ScreenPixelsPerInch;
    switch (from) {
        case umCentimetres:
        case umMillimeters: {
            // 2.54 cm becomes 25.4 mm, which then gives 72 pt, or 96 px at 96 per inch.
            float mm = from == umCentimetres ? Single(value * 10.0L) : value;
            switch (to) {
                case umCentimetres: return Single(mm * 0.1L);
                case umMillimeters: return mm;
                case umPoints: return Single(mm / 25.4L * 72.0L);
                case umPica: {
                    // Rounding the points before dividing by 12 is part of the result; folding
                    // both steps into one could change its last bit.
                    float pt = Single(mm / 25.4L * 72.0L);
                    return Single(pt / 12.0L);
                }
                case umInches: {
                    float pt = Single(mm / 25.4L * 72.0L);
                    return Single(pt / 72.0L);
                }
                case umPixel: {
                    // A screen without a resolution cannot take lengths to pixels.
                    if (ppi == 0) return 1;
                    float px = Single(mm / 25.4L * ppi);
                    // An infinite or NaN result becomes 1 pixel.
                    return Usable(px) ? px : 1;
                }
            }
            return value;
        }
        case umInches:
        case umPoints:
        case umPica: {
            // 1 in gives 72 pt and 1 pc gives 12 pt.
            float pt = from == umInches ? Single(value * 72.0L) : from == umPica ? Single(value * 12.0L) : value;
            switch (to) {
                case umMillimeters: return Single(pt / 72.0L * 25.4L);
                case umCentimetres: {
                    float mm = Single(pt / 72.0L * 25.4L);
                    return Single(mm * 0.1L);
                }
                case umPoints: return pt;
                case umPica: return Single(pt / 12.0L);
                case umInches: return Single(pt / 72.0L);
                case umPixel: {
                    if (ppi == 0) return 1;
                    float px = Single(pt / 72.0L * ppi);
                    return Usable(px) ? px : 1;
                }
            }
            return value;
        }
        case umPixel: {
            // Without a resolution pixels cannot become a length: leave the value.
            if (ppi == 0) return value;
            switch (to) {
                case umMillimeters: return Single(value / ppi * 25.4L);
                case umCentimetres: {
                    float mm = Single(value / ppi * 25.4L);
                    return Single(mm * 0.1L);
                }
                case umPoints: return Single(value / ppi * 72.0L);
                case umPica: {
                    float pt = Single(value / ppi * 72.0L);
                    return Single(pt / 12.0L);
                }
                case umInches: {
                    float pt = Single(value / ppi * 72.0L);
                    return Single(pt / 72.0L);
                }
                case umPixel: return value;
            }
            return value;
        }
    }
    // Reached only when from is outside the enumeration; an unknown target returns inside its
    // source's case.
    return value;
}

}  // namespace tavora
