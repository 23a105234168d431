/*
 * Halving, flatness and finiteness tests for one cubic segment, plus the normalisation of 2-D mask
 * vectors. Split only wraps SplitInto, so the shared-pointer halves and the by-value halves are
 * the same curves.
 */
#include "modules/lumo/lumolib/masks/BezierCurve.h"

#include <cmath>
#include <initializer_list>

#include "modules/lumo/lumolib/geometry/Segments2D.h"

namespace kavo::lumo::lib {

namespace {
// Midpoint of two points; SplitInto builds every de Casteljau level from it.
BezierCurve::Point2 Mid(const BezierCurve::Point2& a, const BezierCurve::Point2& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}
}  // namespace

void BezierCurve::Split(BezierCurvePtr& left, BezierCurvePtr& right) const {
  BezierCurve l;
  BezierCurve r;
  SplitInto(l, r);
  left = std::make_shared<BezierCurve>(l);
  right = std::make_shared<BezierCurve>(r);
}

// Three levels of midpoints meet at the curve point for t = 1/2. Example: p0 (0,0), p1 (0,2), p2
// (2,2), p3 (2,0) give m01 (0,1), m12 (1,2), m23 (2,1), m012 (0.5,1.5), m123 (1.5,1.5) and m
// (1,1.5), so left is (0,0),(0,1),(0.5,1.5),(1,1.5).
void BezierCurve::SplitInto(BezierCurve& left, BezierCurve& right) const {
  const Point2 m01 = Mid(p0, p1);
  const Point2 m12 = Mid(p1, p2);
  const Point2 m23 = Mid(p2, p3);
  const Point2 m012 = Mid(m01, m12);
  const Point2 m123 = Mid(m12, m23);
  const Point2 m = Mid(m012, m123);
  left = BezierCurve{p0, m01, m012, m};
  right = BezierCurve{m, m123, m23, p3};
}

bool BezierCurve::IsFlat(float tolerance) const {
  // The comparison is strict, so a tolerance of 0 never counts as flat, and a NaN distance makes
  // both tests false.
  return tolerance > PointSegmentDistance(p0, p3, p1) && tolerance > PointSegmentDistance(p0, p3, p2);
}

bool BezierCurve::IsFinite() const {
  for (const Point2* p : {&p0, &p1, &p2, &p3})
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) return false;
  return true;
}

zytl::matl::ZyVector<2, float> NormaliseMaskVector(const zytl::matl::ZyVector<2, float>& v) {
  // Example: (3,4) has length 5 and becomes (0.6,0.8). A vector inside the 1e-5 box comes back
  // unchanged, so the zero vector is never divided by a zero length.
  if (std::fabs(v.x) <= 1e-5f && std::fabs(v.y) <= 1e-5f) return v;
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return {v.x / length, v.y / length};
}

}  // namespace kavo::lumo::lib
