#pragma once
// One cubic segment of a mask outline, and the scratch point of the
// roundness operation.
#include <memory>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

struct BezierCurve;
using BezierCurvePtr = std::shared_ptr<BezierCurve>;

struct BezierCurve {
  using Point2 = zytl::matl::ZyPoint<2, float>;

  // Start point, start handle, end handle, end point. A straight segment has
  // its handles on its end points.
  Point2 p0, p1, p2, p3;

  // The halves at parameter 1/2 (de Casteljau), each a new curve.
  void Split(BezierCurvePtr& left, BezierCurvePtr& right) const;
  // The same halves by value.
  void SplitInto(BezierCurve& left, BezierCurve& right) const;
  // Both handles lie closer than `tolerance` to the chord.
  bool IsFlat(float tolerance) const;
  // All eight coordinates are finite.
  bool IsFinite() const;
};

struct BezierPoint {
  zytl::matl::ZyPoint<2, float> position;
  // Absolute positions of the incoming and outgoing handles.
  zytl::matl::ZyPoint<2, float> leftHandle;
  zytl::matl::ZyPoint<2, float> rightHandle;
  bool corner = false;
};

// v / |v|, unless both components are within 1e-5 of zero.
zytl::matl::ZyVector<2, float> NormaliseMaskVector(const zytl::matl::ZyVector<2, float>& v);

}  // namespace kavo::lumo::lib
