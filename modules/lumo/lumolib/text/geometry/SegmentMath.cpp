/*
 * Line crossings and the nearest point on a segment, out of line; the crossing searches call
 * SegmentIntersection after SegmentBoxesMeet.
 */
#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"

#include <algorithm>
#include <cmath>

namespace zytl::geometry {

float UnitCross(const Point2f& x, const Point2f& b, const Point2f& c) {
  return Cross2D(NormalizedOrSame(c - b), NormalizedOrSame(x - b));
}

bool SegmentIntersection(const Point2f& p0, const Point2f& p1, const Point2f& q0, const Point2f& q1,
                         float& t, float& u) {
  t = -1.0f;
  u = -1.0f;
  const Vector2f d = p1 - p0;
  const Vector2f e = q1 - q0;
  const float den = Cross2D(d, e);
  // Absolute on unnormalised edges, as every caller's tolerances assume.
  if (!(std::fabs(den) > 0.001f)) return false;
  // Solves cross(q0 + u·e − p0, d) = 0, the point of Q's line that lies on P's line.
  u = Cross2D(q0 - p0, d) / den;
  // t is read back along d's larger component so the division avoids a near-zero axis: a vertical
  // d = (0, 5) divides by 5, not 0.
  if (std::fabs(d.y) > std::fabs(d.x))
    t = (q0.y + u * e.y - p0.y) / d.y;
  else
    t = (q0.x + u * e.x - p0.x) / d.x;
  return true;
}

Point2f ClosestPointOnSegment(const Point2f& a, const Point2f& b, const Point2f& p) {
  const Vector2f ab = b - a;
  const float len2 = LengthSquared(ab);
  // A zero-length or NaN-length segment answers its start point.
  if (!(len2 > 0.0f)) return a;
  const float t = std::clamp(Dot2D(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

}  // namespace zytl::geometry
