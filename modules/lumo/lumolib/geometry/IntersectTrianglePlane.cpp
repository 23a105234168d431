/*
 * Snaps each corner's signed distance from the plane to zero within 0.001. The three signs form a
 * base-3 index into a 27-row table. The row lists, in order, which edge crossings and which
 * in-plane corners to write.
 */
#include "modules/lumo/lumolib/geometry/IntersectTrianglePlane.h"

#include <cmath>

namespace kavo::lumo::lib {

namespace {

// Corners this close count as lying in the plane, so they appear as the corner itself instead of
// as a crossing right beside it.
constexpr float kOnPlane = 0.001f;

// The distance is scaled by the length of n, so the snap is a true 0.001 only for a unit normal.
float SnappedDistance(const Point3& p, const Vector3& n, const Point3& o) {
  const float d = vec::Dot(n, p - o);
  return std::fabs(d) <= kOnPlane ? 0.0f : d;
}

// 0 for +, 1 for -, 2 for 0: the row index is the three digits in base 3.
int SignDigit(float d) { return d > 0.0f ? 0 : (d < 0.0f ? 1 : 2); }

// Linear interpolation at da / (da - db): with da = 2 and db = -1, the point lies two thirds of
// the way from a to b.
Point3 Crossing(const Point3& a, const Point3& b, float da, float db) { return a + (b - a) * (da / (da - db)); }

}  // namespace

int IntersectTrianglePlane(const Point3& p0, const Point3& p1, const Point3& p2, const Vector3& n, const Point3& o,
                           Point3 (&out)[3]) {
  // Example: d0 positive, d1 negative and d2 snapped to zero give index 0*9 + 1*3 + 2 = 5. That
  // row yields the crossing on edge 0-1, then p2.
  const float d0 = SnappedDistance(p0, n, o);
  const float d1 = SnappedDistance(p1, n, o);
  const float d2 = SnappedDistance(p2, n, o);
  // A NaN would fail both comparisons in SignDigit and be taken as lying in the plane, so it is
  // rejected here.
  if (std::isnan(d0) || std::isnan(d1) || std::isnan(d2)) return 0;

  // The crossing points are only formed for edges whose ends have opposite
  // signs, so the divisions never see a zero denominator.
  enum Item { kNone, kP0, kP1, kP2, kX01, kX02, kX12 };
  // The rows where all three signs are equal and nonzero are empty, because the triangle lies
  // wholly on one side.
  static constexpr Item kRows[27][3] = {
      // d0 = +
      {kNone, kNone, kNone}, {kX02, kX12, kNone}, {kP2, kNone, kNone},     // + + (+, -, 0)
      {kX01, kX12, kNone},   {kX01, kX02, kNone}, {kX01, kP2, kNone},      // + - (+, -, 0)
      {kP1, kNone, kNone},   {kX02, kP1, kNone},  {kP1, kP2, kNone},       // + 0 (+, -, 0)
      // d0 = -
      {kX01, kX02, kNone},   {kX01, kX12, kNone}, {kX01, kP2, kNone},      // - + (+, -, 0)
      {kX02, kX12, kNone},   {kNone, kNone, kNone}, {kP2, kNone, kNone},   // - - (+, -, 0)
      {kX02, kP1, kNone},    {kP1, kNone, kNone}, {kP1, kP2, kNone},       // - 0 (+, -, 0)
      // d0 = 0
      {kP0, kNone, kNone},   {kX12, kP0, kNone},  {kP0, kP2, kNone},       // 0 + (+, -, 0)
      {kX12, kP0, kNone},    {kP0, kNone, kNone}, {kP0, kP2, kNone},       // 0 - (+, -, 0)
      {kP0, kP1, kNone},     {kP0, kP1, kNone},   {kP0, kP1, kP2},         // 0 0 (+, -, 0)
  };
  const Item* row = kRows[SignDigit(d0) * 9 + SignDigit(d1) * 3 + SignDigit(d2)];
  int count = 0;
  // Reading stops at the first kNone, so the count equals the number of items in the row.
  for (int k = 0; k < 3 && row[k] != kNone; ++k) {
    switch (row[k]) {
      case kP0: out[count++] = p0; break;
      case kP1: out[count++] = p1; break;
      case kP2: out[count++] = p2; break;
      case kX01: out[count++] = Crossing(p0, p1, d0, d1); break;
      case kX02: out[count++] = Crossing(p0, p2, d0, d2); break;
      case kX12: out[count++] = Crossing(p1, p2, d1, d2); break;
      case kNone: break;
    }
  }
  return count;
}

}  // namespace kavo::lumo::lib
