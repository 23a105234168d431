/*
 * Supplies the mask tests with reference geometry worked out in double, apart from the library
 * under test: exact points on a cubic, distances from a point to a segment or to a closed outline,
 * an even-odd inside test and a strict segment-crossing test. It also builds inputs: closed lists
 * of straight curves, four-quarter cubic ellipses, and project masks of linear or smooth points in
 * centred layer coordinates. Every helper is inline and keeps no state, and each call returns
 * newly made shared curves or masks, so a test may change them freely.
 */
#pragma once
// Outlines and independent geometry for the mask tests: exact cubic
// evaluation, even-odd point-in-polygon, distances to segments.
#include <cmath>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/masks/BezierCurve.h"
#include "modules/lumo/lumolib/masks/BezierPath.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"

namespace pendrel::test::masks {

using P2 = zytl::matl::ZyPoint<2, float>;
using kavo::lumo::lib::BezierCurve;
using kavo::lumo::lib::BezierCurvePtr;

// Bernstein form in double.
inline void EvalCubic(const BezierCurve& c, double t, double& x, double& y) {
  // The four Bernstein weights add up to 1 for every t, so t = 0 gives p0 exactly and t = 1 gives
  // p3; at t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8.
  const double u = 1.0 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  x = b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x;
  y = b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y;
}

inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  // Projects the point onto the segment's line; a zero-length segment (a equal to b) uses t = 0,
  // so the distance is the distance to a.
  double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
  // Clamping to 0..1 makes points past either end measure to that end point rather than to the
  // infinite line.
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Distance from (x, y) to the closed polygon's outline.
inline double OutlineDistance(const std::vector<P2>& poly, double x, double y) {
  // An empty polygon returns infinity.
  double best = INFINITY;
  for (size_t i = 0; i < poly.size(); ++i) {
    const P2& a = poly[i];
    const P2& b = poly[(i + 1) % poly.size()];
    best = std::fmin(best, SegmentDistance(x, y, a.x, a.y, b.x, b.y));
  }
  return best;
}

// Even-odd crossing count.
inline bool InsideEvenOdd(const std::vector<P2>& poly, double x, double y) {
  bool inside = false;
  // j trails i and starts at the last vertex, so the closing edge from the last point back to the
  // first is tested too; an empty polygon runs no loop and is never inside.
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    // The half-open test (yi > y) != (yj > y) counts a vertex on the ray's height only once and
    // skips horizontal edges, so the division never has yj equal to yi.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// A proper crossing of two segments (touching does not count).
inline bool SegmentsCross(const P2& a, const P2& b, const P2& c, const P2& d) {
  const auto orient = [](const P2& p, const P2& q, const P2& r) {
    return (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
           (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - p.x);
  };
  const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  // Orientations within 1e-6 of zero count as collinear, so touching, end-to-end contact or
  // collinear overlap never counts as a crossing; each segment's ends must lie strictly on
  // opposite sides of the other.
  const double eps = 1e-6;
  return ((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)) && ((o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps));
}

inline BezierCurvePtr Line(P2 a, P2 b) { return std::make_shared<BezierCurve>(BezierCurve{a, a, b, b}); }

// A closed polygon of straight curves.
inline std::vector<BezierCurvePtr> PolygonCurves(const std::vector<P2>& points) {
  std::vector<BezierCurvePtr> curves;
  // The last point links back to the first, so n points give n curves; two points give two
  // opposite curves over the same span.
  for (size_t i = 0; i < points.size(); ++i) curves.push_back(Line(points[i], points[(i + 1) % points.size()]));
  return curves;
}

// An ellipse of four cubic quarters (handle factor 0.5523).
inline std::vector<BezierCurvePtr> EllipseCurves(float cx, float cy, float rx, float ry) {
  const float k = 0.5522847f;
  const P2 e{cx + rx, cy}, n{cx, cy + ry}, w{cx - rx, cy}, s{cx, cy - ry};
  // The quarters run east, north, west, south and back to east, and each quarter's handles lie
  // along the tangents at its ends.
  return {std::make_shared<BezierCurve>(BezierCurve{e, {e.x, e.y + k * ry}, {n.x + k * rx, n.y}, n}),
          std::make_shared<BezierCurve>(BezierCurve{n, {n.x - k * rx, n.y}, {w.x, w.y + k * ry}, w}),
          std::make_shared<BezierCurve>(BezierCurve{w, {w.x, w.y - k * ry}, {s.x - k * rx, s.y}, s}),
          std::make_shared<BezierCurve>(BezierCurve{s, {s.x + k * rx, s.y}, {e.x, e.y - k * ry}, e})};
}

// A project mask whose path has linear points at `points` (centred
// coordinates: the layer's centre is 0, 0).
inline std::shared_ptr<kavo::project::Mask> LinearMask(const std::vector<P2>& points, bool closed = true) {
  auto path = std::make_shared<kavo::project::MotionPath>();
  for (const P2& p : points) path->AddPoint(std::make_shared<kavo::project::PathPoint>(p));
  path->SetClosed(closed);
  return std::make_shared<kavo::project::Mask>(path);
}

// A project mask of four smooth points on an ellipse (centred coordinates).
inline std::shared_ptr<kavo::project::Mask> EllipseMask(float cx, float cy, float rx, float ry) {
  const float k = 0.5522847f;
  auto path = std::make_shared<kavo::project::MotionPath>();
  const auto add = [&](float x, float y, float lx, float ly) {
    // The two handle vectors are opposite, so the tangent runs straight through each point.
    path->AddPoint(std::make_shared<kavo::project::PathPoint>(P2{x, y}, zytl::matl::ZyVector<2, float>{lx, ly},
                                                              zytl::matl::ZyVector<2, float>{-lx, -ly}, false));
  };
  add(cx + rx, cy, 0.0f, -k * ry);
  add(cx, cy + ry, k * rx, 0.0f);
  add(cx - rx, cy, 0.0f, k * ry);
  add(cx, cy - ry, -k * rx, 0.0f);
  return std::make_shared<kavo::project::Mask>(path);
}

}  // namespace pendrel::test::masks
