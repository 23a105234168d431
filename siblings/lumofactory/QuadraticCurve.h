#pragma once
// A quadratic bezier segment of a glyph contour (TrueType's conic arcs).
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"

namespace kavo::lumo {

class QuadraticCurve : public lib::AbstractCurve {
 public:
  QuadraticCurve(const lib::CurvePoint& start, const lib::CurvePoint& control, const lib::CurvePoint& end)
      : start_(start), control_(control), end_(end) {}

  // The start point, then points until the polyline strays at most
  // `tolerance2` from the curve (adaptive subdivision), ending on the end
  // point.
  void AppendPoints(float tolerance1, float tolerance2, float tolerance3, float tolerance4,
                    std::vector<lib::CurvePoint>& points) const override;

  lib::CurveKind Kind() const override { return lib::CurveKind::Quadratic; }
  lib::CurvePoint Start() const override { return start_; }
  lib::CurvePoint End() const override { return end_; }
  lib::CurvePoint Control1() const override { return control_; }
  lib::CurvePoint Control2() const override { return control_; }

 private:
  lib::CurvePoint start_;
  lib::CurvePoint control_;
  lib::CurvePoint end_;
};

}  // namespace kavo::lumo
