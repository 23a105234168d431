/*
 * Flattens a cubic bezier by recursive halving: each piece that is flat enough contributes its end
 * point, so the points come out in curve order. Deeper halving stops at kMaxDepth.
 */
#include "siblings/lumofactory/CurveFlattening.h"

#include <algorithm>
#include <cmath>

namespace kavo::lumo {

namespace {

using lib::CurvePoint;

// At depth 10 the curve is cut into at most 2^10 = 1,024 pieces.
constexpr int kMaxDepth = 10;

CurvePoint Mid(const CurvePoint& a, const CurvePoint& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

void Flatten(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3,
             float tolerance, int depth, std::vector<CurvePoint>& points) {
  // A cubic is never further from its chord (point for point in t) than
  // 3/4 of its largest second difference.
  const float deviation = 0.75f * std::max(Length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                           Length(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
  // The test is written as !(deviation > tolerance) so that a NaN deviation also stops here.
  // Example: control points evenly spaced on a line have zero second differences and yield just
  // p3.
  if (!(deviation > tolerance) || depth >= kMaxDepth) {
    points.push_back(p3);
    return;
  }
  // De Casteljau split at t = 0.5. The point middle lies on the curve, and the two halves together
  // are exactly the original cubic.
  const CurvePoint a = Mid(p0, p1), b = Mid(p1, p2), c = Mid(p2, p3);
  const CurvePoint ab = Mid(a, b), bc = Mid(b, c);
  const CurvePoint middle = Mid(ab, bc);
  Flatten(p0, a, ab, middle, tolerance, depth + 1, points);
  Flatten(middle, bc, c, p3, tolerance, depth + 1, points);
}

}  // namespace

void AppendFlattenedCubic(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3,
                          float tolerance, std::vector<CurvePoint>& points) {
  Flatten(p0, p1, p2, p3, tolerance, 0, points);
}

}  // namespace kavo::lumo
