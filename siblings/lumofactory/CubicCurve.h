#pragma once
// A cubic bezier segment of a glyph contour (CFF outlines).
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"

namespace kavo::lumo {

class CubicCurve : public lib::AbstractCurve {
 public:
  CubicCurve(const lib::CurvePoint& start, const lib::CurvePoint& control1, const lib::CurvePoint& control2,
             const lib::CurvePoint& end)
      : start_(start), control1_(control1), control2_(control2), end_(end) {}

  // The start point, then points until the polyline strays at most
  // `tolerance2` from the curve (adaptive subdivision), ending on the end
  // point.
  void AppendPoints(float tolerance1, float tolerance2, float tolerance3, float tolerance4,
                    std::vector<lib::CurvePoint>& points) const override;

  lib::CurveKind Kind() const override { return lib::CurveKind::Cubic; }
  lib::CurvePoint Start() const override { return start_; }
  lib::CurvePoint End() const override { return end_; }
  lib::CurvePoint Control1() const override { return control1_; }
  lib::CurvePoint Control2() const override { return control2_; }

 private:
  lib::CurvePoint start_;
  lib::CurvePoint control1_;
  lib::CurvePoint control2_;
  lib::CurvePoint end_;
};

}  // namespace kavo::lumo
