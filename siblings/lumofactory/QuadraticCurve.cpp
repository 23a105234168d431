/*
 * Flattens a quadratic bezier by raising it to the equivalent cubic and handing that cubic to the
 * shared adaptive cubic flattener.
 */
#include "siblings/lumofactory/QuadraticCurve.h"

#include "siblings/lumofactory/CurveFlattening.h"

namespace kavo::lumo {

namespace {

lib::CurvePoint TwoThirdsToward(const lib::CurvePoint& from, const lib::CurvePoint& to) {
  // Degree elevation: each cubic control point lies two thirds of the way from an end point toward
  // the quadratic control point. For example, from (0,0) toward (3,3) gives (2,2).
  return {from.x + (to.x - from.x) * (2.0f / 3.0f), from.y + (to.y - from.y) * (2.0f / 3.0f)};
}

}  // namespace

void QuadraticCurve::AppendPoints(float, float tolerance2, float, float, std::vector<lib::CurvePoint>& points) const {
  // The start point is pushed here, before the flattener appends the rest.
  points.push_back(start_);
  AppendFlattenedCubic(start_, TwoThirdsToward(start_, control_), TwoThirdsToward(end_, control_), end_, tolerance2,
                       points);
}

}  // namespace kavo::lumo
