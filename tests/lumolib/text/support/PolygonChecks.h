/*
 * Independent geometry answers for polygon tests, each a direct linear or quadratic scan done in
 * double, plus a generator of random star-shaped polygons. IsSimplePolygon builds on
 * SegmentsTouch; the other helpers stand alone.
 */
#pragma once
// Brute-force oracles for the polygon tests.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace pendrel::test {

using zytl::geometry::Point2f;

// Whether two closed segments properly cross or touch away from shared
// endpoints, computed in double.
inline bool SegmentsTouch(const Point2f& a, const Point2f& b, const Point2f& c, const Point2f& d) {
  // Sign of the cross product (q − p) × (r − p): for p (0,0), q (2,2), r (0,2) it is 4, so 1.
  // Magnitudes within 1e-9 count as 0.
  auto orient = [](const Point2f& p, const Point2f& q, const Point2f& r) {
    const double v = (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
                     (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - p.x);
    return (v > 1e-9) - (v < -1e-9);
  };
  const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  // Only a strict crossing passes: both segments must have the other's endpoints on opposite
  // sides. A zero orientation makes the product 0, so collinear overlaps and endpoint contacts
  // return false.
  return o1 * o2 < 0 && o3 * o4 < 0;
}

// No two non-adjacent edges cross and no vertex repeats.
inline bool IsSimplePolygon(const std::vector<Point2f>& pts) {
  const size_t n = pts.size();
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      // Repeated vertices, within 1e-6 on both axes, are checked for every pair, neighbours
      // included.
      if (std::fabs(pts[i].x - pts[j].x) < 1e-6f && std::fabs(pts[i].y - pts[j].y) < 1e-6f) return false;
      const size_t i1 = (i + 1) % n, j1 = (j + 1) % n;
      // Adjacent edges share a vertex and would always meet there, so they are not tested. The i
      // == j1 case is the wrap-around pair i = 0, j = n − 1.
      if (j == i1 || i == j1) continue;
      if (SegmentsTouch(pts[i], pts[i1], pts[j], pts[j1])) return false;
    }
  }
  return true;
}

// Even-odd point in polygon by a horizontal ray.
inline bool RayCastInside(const std::vector<Point2f>& pts, double x, double y) {
  bool inside = false;
  // j trails i and starts at n − 1, so the closing edge from the last vertex to the first is
  // tested too.
  for (size_t i = 0, n = pts.size(), j = n - 1; i < n; j = i++) {
    const double xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
    // The half-open test on y skips horizontal edges, which keeps yj − yi non-zero. It counts each
    // edge crossed strictly to the right of x.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

inline double SignedAreaOf(const std::vector<Point2f>& pts) {
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point2f& p = pts[i];
    const Point2f& q = pts[(i + 1) % pts.size()];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a * 0.5;
}

// A random simple (star-shaped) polygon about `centre`, counter-clockwise.
inline std::vector<Point2f> RandomStarPolygon(std::mt19937& rng, int count, float radiusMin, float radiusMax,
                                              Point2f centre = {0, 0}) {
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), radius(radiusMin, radiusMax);
  std::vector<float> angles(static_cast<size_t>(count));
  for (auto& a : angles) a = angle(rng);
  // Sorting the angles orders the points counter-clockwise around centre. Each vertex then sits on
  // its own ray from centre, which makes the polygon star-shaped.
  std::sort(angles.begin(), angles.end());
  std::vector<Point2f> pts;
  for (float a : angles) {
    const float r = radius(rng);
    pts.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return pts;
}

}  // namespace pendrel::test
