/*
 * Defines the curve base's destructor and the line segment, which appends both its ends and
 * ignores the tolerances.
 */
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"

namespace kavo::lumo::lib {

AbstractCurve::~AbstractCurve() = default;

void LineCurve::AppendPoints(float, float, float, float, std::vector<CurvePoint>& points) const {
  points.push_back(start_);
  points.push_back(end_);
}

}  // namespace kavo::lumo::lib
