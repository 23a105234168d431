#pragma once
// 2D point, segment, triangle and quad tests shared by the triangle clipper
// and the mask paths.
#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

using Point2 = zytl::matl::ZyPoint<2, float>;

struct Point {
  // The side of `p` relative to the line a -> b: 0 on it (within 1e-5, or
  // NaN), 1 the positive side, 2 the negative side. Computed in double.
  static int Orientation(const Point2& p, const Point2& a, const Point2& b);
  // False when either segment has equal ends; else true for a crossing or a
  // collinear touch.
  static bool SegmentsIntersect(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1);
};

// The distance from `q` to the segment a-b.
float PointSegmentDistance(const Point2& a, const Point2& b, const Point2& q);

// 0 no contact; 1 the segments cross (the point goes to `out` when given);
// 2 collinear and touching or overlapping (`out` untouched).
int IntersectSegments(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2* out);

// True when one of the `count` points lies inside or on the triangle.
bool AnyPointInTriangle(const Point2 (&triangle)[3], const Point2* points, int count);
// True when one of the `count` points lies inside or on the quad.
bool AnyPointInQuad(const Point2 (&quad)[4], const Point2* points, int count);
// True when the triangle and the quad touch or overlap.
bool TriangleOverlapsQuad(const Point2 (&triangle)[3], const Point2 (&quad)[4]);

}  // namespace kavo::lumo::lib
