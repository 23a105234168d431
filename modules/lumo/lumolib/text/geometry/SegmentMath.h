#pragma once
// Point and segment helpers shared by the contour, offset and mesh code.
#include <cmath>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace zytl::geometry {

inline float Cross2D(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
inline float Dot2D(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float LengthSquared(const Vector2f& a) { return Dot2D(a, a); }

inline float SquaredDistance(const Point2f& p, const Point2f& q) { return LengthSquared(p - q); }

inline Point2f LerpPoint(const Point2f& p, const Point2f& q, float f) {
  return {p.x * (1.0f - f) + q.x * f, p.y * (1.0f - f) + q.y * f};
}

// Unit vector, or the vector itself when its length is 0.
inline Vector2f NormalizedOrSame(const Vector2f& v) {
  const float len = std::sqrt(LengthSquared(v));
  if (!(len > 0.0f)) return v;
  return {v.x / len, v.y / len};
}

// std::fmax and std::fmin (the other value when one is NaN) without the
// library call, which the compiler cannot inline.
inline float MaxOf(float a, float b) { return (a > b || b != b) ? a : b; }
inline float MinOf(float a, float b) { return (a < b || b != b) ? a : b; }

// cross(unit(C - B), unit(X - B)): positive when X lies left of B->C.
float UnitCross(const Point2f& x, const Point2f& b, const Point2f& c);

// Lines P0->P1 and Q0->Q1: t along P, u along Q. False (t = u = -1) when the
// cross product of the unnormalised directions is at most 0.001, even for
// overlapping segments. Callers test the ranges themselves.
bool SegmentIntersection(const Point2f& p0, const Point2f& p1, const Point2f& q0, const Point2f& q1,
                         float& t, float& u);

// False only when the two segments' boxes lie clearly apart, so that no
// crossing with both parameters in [0, 1] can exist: a cheap test before
// SegmentIntersection in the quadratic searches.
inline bool SegmentBoxesMeet(const Point2f& p0, const Point2f& p1, const Point2f& q0, const Point2f& q1) {
  const float margin = 1e-4f * (std::fabs(p0.x) + std::fabs(p0.y) + std::fabs(q0.x) + std::fabs(q0.y) + 1.0f);
  return !(MaxOf(p0.x, p1.x) + margin < MinOf(q0.x, q1.x) || MaxOf(q0.x, q1.x) + margin < MinOf(p0.x, p1.x) ||
           MaxOf(p0.y, p1.y) + margin < MinOf(q0.y, q1.y) || MaxOf(q0.y, q1.y) + margin < MinOf(p0.y, p1.y));
}

Point2f ClosestPointOnSegment(const Point2f& a, const Point2f& b, const Point2f& p);

inline bool IsFinitePoint(const Point2f& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// FuzzyEqualFloat(x, 0): the scale min(|x| + 1, 1) is 1 (and a NaN compares
// false either way), so without its library call to fmin.
inline bool FuzzyZero(float x) { return std::fabs(x) <= 1e-5f; }
// FuzzyEqualFloat with the smaller scale taken by a comparison instead of
// the fmin library call (a NaN makes the result false either way).
inline bool FuzzyEqualCoordinate(float a, float b) {
  const float sa = std::fabs(a) + 1.0f, sb = std::fabs(b) + 1.0f;
  return std::fabs(a - b) <= 1e-5f * (sa < sb ? sa : sb);
}
inline bool FuzzyEqualPoints(const Point2f& a, const Point2f& b) {
  return FuzzyEqualCoordinate(a.x, b.x) && FuzzyEqualCoordinate(a.y, b.y);
}

}  // namespace zytl::geometry
