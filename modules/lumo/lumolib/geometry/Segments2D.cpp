/*
 * Implements 2D predicates on float points: a point's side of a line, point-to-segment distance,
 * segment intersection, and point-in-convex tests that feed a triangle-quad overlap test. Segments
 * are handled as a midpoint, a unit direction and a half-length, and near-equal points are
 * compared with FuzzyEqualFloat.
 */
#include "modules/lumo/lumolib/geometry/Segments2D.h"

#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

using zytl::matl::FuzzyEqualFloat;

namespace {

struct V2 {
  float x, y;
};

V2 Normalised(V2 v) {
  // A vector with both components within 1e-5 is returned as it is, avoiding a division by a
  // length near zero.
  if (std::fabs(v.x) <= 1e-5f && std::fabs(v.y) <= 1e-5f) return v;
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  return {v.x / len, v.y / len};
}

bool SamePoint(const Point2& a, const Point2& b) { return FuzzyEqualFloat(a.x, b.x) && FuzzyEqualFloat(a.y, b.y); }

// Inside or on when the sides never include both 1 and 2.
bool InsideConvex(const Point2& p, const Point2* corners, int n) {
  bool positive = false, negative = false;
  for (int i = 0; i < n; ++i) {
    const Point2& a = corners[i];
    const Point2& b = corners[(i + 1) % n];
    // A collapsed edge counts as side 2, and side 0 (on the edge's line) sets neither flag, so
    // points on the boundary count as inside.
    const int side = SamePoint(a, b) ? 2 : Point::Orientation(p, a, b);
    positive |= side == 1;
    negative |= side == 2;
  }
  return !(positive && negative);
}

}  // namespace

int Point::Orientation(const Point2& p, const Point2& a, const Point2& b) {
  // The 2D cross product of (p - a) and (b - a), in double; e.g. p = (0, 1), a = (0, 0), b = (1,
  // 0) gives 1 * 1 - 0 * 0 = 1, side 1.
  const double c = (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) -
                   (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.x) - a.x);
  if (std::isnan(c) || std::fabs(c) <= static_cast<double>(0.00001f)) return 0;
  return c > 0.0 ? 1 : 2;
}

bool Point::SegmentsIntersect(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1) {
  if (SamePoint(a0, a1) || SamePoint(b0, b1)) return false;
  return IntersectSegments(a0, a1, b0, b1, nullptr) != 0;
}

float PointSegmentDistance(const Point2& a, const Point2& b, const Point2& q) {
  V2 d{b.x - a.x, b.y - a.y};
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  d = Normalised(d);
  const V2 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
  // t is q's signed position along the segment measured from its midpoint, so the segment spans t
  // in [-length/2, length/2]; beyond that range the nearer end is taken.
  const float t = (q.x - mid.x) * d.x + (q.y - mid.y) * d.y;
  V2 nearest;
  if (t <= -length / 2)
    nearest = {a.x, a.y};
  else if (t < length / 2)
    nearest = {mid.x + d.x * t, mid.y + d.y * t};
  else
    nearest = {b.x, b.y};
  return std::sqrt((nearest.x - q.x) * (nearest.x - q.x) + (nearest.y - q.y) * (nearest.y - q.y));
}

int IntersectSegments(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2* out) {
  V2 d1{a1.x - a0.x, a1.y - a0.y};
  const float l1 = std::sqrt(d1.x * d1.x + d1.y * d1.y);
  d1 = Normalised(d1);
  const V2 m1{(a0.x + a1.x) * 0.5f, (a0.y + a1.y) * 0.5f};
  V2 d2{b1.x - b0.x, b1.y - b0.y};
  const float l2 = std::sqrt(d2.x * d2.x + d2.y * d2.y);
  d2 = Normalised(d2);
  const V2 m2{(b0.x + b1.x) * 0.5f, (b0.y + b1.y) * 0.5f};
  const V2 delta{m2.x - m1.x, m2.y - m1.y};
  // denom is the cross product of the two directions; above 0.001 the lines are not parallel, and
  // s and u are the crossing's offsets from each midpoint along each direction.
  const float denom = d1.y * d2.x - d1.x * d2.y;
  if (std::fabs(denom) > 0.001f) {
    const float s = (delta.y * d2.x - delta.x * d2.y) / denom;
    const float u = (delta.y * d1.x - delta.x * d1.y) / denom;
    if (std::fabs(s) <= l1 / 2 && std::fabs(u) <= l2 / 2) {
      if (out) *out = {m1.x + d1.x * s, m1.y + d1.y * s};
      return 1;
    }
    return 0;
  }
  const V2 e = Normalised(delta);
  // Parallel case: the segments count as collinear when the midpoint-to-midpoint direction is
  // parallel to the second segment (or the midpoints coincide, leaving e zero), and as touching
  // when an end lies within 0.001 of the other segment.
  if (std::fabs(e.y * d2.x - e.x * d2.y) <= 0.0001f &&
      (PointSegmentDistance(b0, b1, a0) <= 0.001f || PointSegmentDistance(b0, b1, a1) <= 0.001f ||
       PointSegmentDistance(a0, a1, b0) <= 0.001f || PointSegmentDistance(a0, a1, b1) <= 0.001f))
    return 2;
  return 0;
}

bool AnyPointInTriangle(const Point2 (&t)[3], const Point2* points, int count) {
  if (SamePoint(t[0], t[1]) && SamePoint(t[1], t[2])) return false;
  for (int i = 0; i < count; ++i)
    if (InsideConvex(points[i], t, 3)) return true;
  return false;
}

bool AnyPointInQuad(const Point2 (&q)[4], const Point2* points, int count) {
  for (int i = 0; i < 4; ++i)
    if (SamePoint(q[i], q[(i + 1) % 4])) return false;
  for (int i = 0; i < count; ++i)
    if (InsideConvex(points[i], q, 4)) return true;
  return false;
}

bool TriangleOverlapsQuad(const Point2 (&t)[3], const Point2 (&q)[4]) {
  // Containment in either direction is checked before the 12 edge pairs, which catches one shape
  // lying wholly inside the other where no edges cross.
  if (AnyPointInTriangle(t, q, 4)) return true;
  if (AnyPointInQuad(q, t, 3)) return true;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k)
      if (Point::SegmentsIntersect(t[i], t[(i + 1) % 3], q[k], q[(k + 1) % 4])) return true;
  return false;
}

}  // namespace kavo::lumo::lib
