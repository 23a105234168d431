#pragma once
// One segment of a glyph contour as the outline decomposition hands it over.
// The quadratic and cubic segments come with the font faces; the line segment
// lives here.
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

using CurvePoint = zytl::matl::ZyPoint<2, float>;

class AbstractCurve {
 public:
  virtual ~AbstractCurve();
  // Appends the segment's points in order along it. The four tolerances are
  // the flattening limits of curved segments; whether the start point is
  // emitted is the segment's choice (repeats are cleaned up by the caller).
  virtual void AppendPoints(float tolerance1, float tolerance2, float tolerance3, float tolerance4,
                            std::vector<CurvePoint>& points) const = 0;
};

class LineCurve : public AbstractCurve {
 public:
  LineCurve(const CurvePoint& start, const CurvePoint& end) : start_(start), end_(end) {}
  void AppendPoints(float, float, float, float, std::vector<CurvePoint>& points) const override;

  const CurvePoint& Start() const { return start_; }
  const CurvePoint& End() const { return end_; }

 private:
  CurvePoint start_;
  CurvePoint end_;
};

}  // namespace kavo::lumo::lib
