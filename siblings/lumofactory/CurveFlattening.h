#pragma once
// Flattening of the glyph segments: adaptive subdivision of a cubic bezier
// (a quadratic one raised to cubic form, which is exact).
#include <vector>

#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"

namespace kavo::lumo {

// Appends points of the cubic (p0, p1, p2, p3) after p0, ending on p3, so
// that the polyline from p0 strays at most `tolerance` from the curve. The
// halving stops after 10 levels (1,024 pieces), so a tolerance of zero, a
// NaN or an absurd curve still ends.
void AppendFlattenedCubic(const lib::CurvePoint& p0, const lib::CurvePoint& p1, const lib::CurvePoint& p2,
                          const lib::CurvePoint& p3, float tolerance, std::vector<lib::CurvePoint>& points);

}  // namespace kavo::lumo
