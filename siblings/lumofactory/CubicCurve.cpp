/*
 * Pushes the segment's start point, then the adaptively subdivided points ending on its end point,
 * using only tolerance2.
 */
#include "siblings/lumofactory/CubicCurve.h"

#include "siblings/lumofactory/CurveFlattening.h"

namespace kavo::lumo {

void CubicCurve::AppendPoints(float, float tolerance2, float, float, std::vector<lib::CurvePoint>& points) const {
  points.push_back(start_);
  AppendFlattenedCubic(start_, control1_, control2_, end_, tolerance2, points);
}

}  // namespace kavo::lumo
