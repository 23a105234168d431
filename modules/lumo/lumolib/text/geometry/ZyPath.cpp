#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"

namespace zytl::geometry {


float ZyBounds::Area() const { return std::fabs((maxY - minY) * (maxX - minX)); }

void UpdatePolygonBounds(ZyPath2f& path) {
  if (path.points.empty()) {
    path.bounds = ZyBounds{};
    return;
  }
  ZyBounds b{path.points[0].x, path.points[0].y, path.points[0].x, path.points[0].y};
  for (const auto& p : path.points) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  }
  path.bounds = b;
}

void RemoveDuplicatePoints(ZyPath2f& path) {
  auto& pts = path.points;
  size_t i = 0;
  while (i < pts.size()) {
    const Point2f& prev = i == 0 ? pts.back() : pts[i - 1];
    if (FuzzyEqualPoints(pts[i], prev)) {
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void RemoveDegeneratePoints(ZyPath2f& path) {
  auto& pts = path.points;
  size_t i = 0;
  while (i < pts.size()) {
    const size_t n = pts.size();
    const Point2f prev = pts[i == 0 ? n - 1 : i - 1];
    const Point2f next = pts[i + 1 == n ? 0 : i + 1];
    const Vector2f in = pts[i] - prev;
    const Vector2f out = next - pts[i];
    if (FuzzyZero(LengthSquared(in)) || FuzzyZero(LengthSquared(out))) {
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A corner turning by less than about 154 degrees is no spike (the
    // unit vectors' dot product would be near -1): most corners are told
    // so without normalising.
    const double dot = static_cast<double>(out.x) * in.x + static_cast<double>(out.y) * in.y;
    if (!(dot < 0.0) || dot * dot < 0.81 * (static_cast<double>(out.x) * out.x + static_cast<double>(out.y) * out.y) *
                                         (static_cast<double>(in.x) * in.x + static_cast<double>(in.y) * in.y)) {
      ++i;
      continue;
    }
    if (FuzzyEqualCoordinate(Dot2D(NormalizedOrSame(out), NormalizedOrSame(in)), -1.0f)) {
      // A spike: the neighbours may now form one, so look back.
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
      if (i >= 2) --i;
      continue;
    }
    ++i;
  }
}

namespace {
// y turned down, as the turning-angle sum expects.
float DirectionAngle(const Vector2f& d) { return std::atan2(-d.y, d.x); }
}  // namespace

namespace {

// The side of the x axis (y turned down) a direction's DirectionAngle lies
// on: 1 above (0, pi], -1 below [-pi, 0), 0 on the positive x axis. On the
// negative x axis atan2 answers pi or -pi by the sign of the zero.
int AngleSide(float x, float yDown) {
  if (yDown > 0.0f) return 1;
  if (yDown < 0.0f) return -1;
  if (!(x < 0.0f)) return 0;
  return std::signbit(yDown) ? -1 : 1;
}

// PolygonOrientation without the arc tangents, for the usual path: no edge
// of fuzzy zero length and no corner near a reversal. Then every corner
// counts, the last direction is the first, and the sum of the turns is 2 pi
// times the number of times a turn wrapped round (each turn, the difference
// of two angles in [-pi, pi], wraps when the short way from one to the
// other crosses the negative x axis): the turns' roundings add up to far
// less than pi. Answers false, leaving `result`, when the path is not such
// a path.
bool WrappedTurnOrientation(const std::vector<Point2f>& pts, int32_t& result) {
  const size_t n = pts.size();
  // The roundings of n turns must stay far below pi.
  if (n < 3 || n > 100000) return false;
  long wraps = 0;
  Vector2f held = pts[0] - pts[n - 1];
  for (size_t i = 0; i < n; ++i) {
    const Vector2f out = pts[i + 1 == n ? 0 : i + 1] - pts[i];
    const float len2 = LengthSquared(out);
    // Also false for NaN and infinite lengths.
    if (!(len2 > 1e-5f) || !(len2 < 1e30f)) return false;
    const double hx = held.x, hy = held.y, ox = out.x, oy = out.y;
    const double dot = hx * ox + hy * oy;
    // Well clear of the reversals PolygonOrientation skips (-0.999 after
    // normalising): the turn stays within about 172 degrees.
    if (dot < 0.0 && dot * dot > 0.9801 * (hx * hx + hy * hy) * (ox * ox + oy * oy)) return false;
    const int from = AngleSide(held.x, -held.y), to = AngleSide(out.x, -out.y);
    if (from != 0 && to != 0 && from != to) {
      // Opposite sides: the short way crosses the negative x axis when both
      // lie left of the y axis, or else when it turns from above to below
      // through it (counter-clockwise with y down, a positive cross).
      bool throughNegativeX;
      if (held.x < 0.0f && out.x < 0.0f)
        throughNegativeX = true;
      else if (held.x > 0.0f && out.x > 0.0f)
        throughNegativeX = false;
      else
        throughNegativeX = (hx * -oy - -hy * ox > 0.0) == (from > 0);
      // From above to below the difference fell under -pi and gained 2 pi.
      if (throughNegativeX) wraps += from > 0 ? 1 : -1;
    }
    held = out;
  }
  result = wraps >= 1 ? kClockwise : wraps <= -1 ? kCounterClockwise : kUndetermined;
  return true;
}

}  // namespace

int32_t PolygonOrientation(const ZyPath2f& path) {
  const auto& pts = path.points;
  const size_t n = pts.size();
  if (n == 0) return kUndetermined;
  int32_t quick;
  if (WrappedTurnOrientation(pts, quick)) return quick;
  constexpr float kPi = 3.14159265358979f;
  bool held = false;
  float heldAngle = 0.0f;
  Vector2f heldDir;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vector2f out = pts[(i + 1) % n] - pts[i];
    if (FuzzyZero(LengthSquared(out))) continue;
    bool fresh = false;
    if (!held) {
      const Vector2f in = pts[i] - pts[i == 0 ? n - 1 : i - 1];
      if (FuzzyZero(LengthSquared(in))) continue;
      heldAngle = DirectionAngle(in);
      heldDir = NormalizedOrSame(in);
      held = true;
      fresh = true;
    }
    const Vector2f outDir = NormalizedOrSame(out);
    if (Dot2D(heldDir, outDir) < -0.999f) {
      if (fresh) held = false;
      continue;
    }
    const float outAngle = DirectionAngle(out);
    float turn = outAngle - heldAngle;
    if (turn > kPi)
      turn -= 2.0f * kPi;
    else if (turn < -kPi)
      turn += 2.0f * kPi;
    sum += turn;
    heldAngle = outAngle;
    heldDir = outDir;
  }
  if (sum >= kPi) return kClockwise;
  if (sum <= -kPi) return kCounterClockwise;
  return kUndetermined;
}

int32_t SimplePathOrientation(const ZyPath2f& path) {
  const int32_t turning = PolygonOrientation(path);
  if (turning != kUndetermined) return turning;
  const double area = ShoelaceArea(path);
  return area > 0.0 ? kCounterClockwise : area < 0.0 ? kClockwise : kUndetermined;
}

bool RemoveNonFinitePoints(ZyPath2f& path) {
  const size_t before = path.points.size();
  path.points.erase(std::remove_if(path.points.begin(), path.points.end(),
                                   [](const Point2f& p) {
                                     return !IsFinitePoint(p) || std::fabs(p.x) > kLargestCoordinate ||
                                            std::fabs(p.y) > kLargestCoordinate;
                                   }),
                    path.points.end());
  return path.points.size() != before;
}

double ShoelaceArea(const ZyPath2f& p) {
  double a = 0.0;
  for (size_t i = 0, n = p.points.size(); i < n; ++i) {
    const Point2f& u = p.points[i];
    const Point2f& v = p.points[(i + 1) % n];
    a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
  }
  return a * 0.5;
}

void ReversePath(ZyPath2f& path) {
  std::reverse(path.points.begin(), path.points.end());
  if (path.orientation == kCounterClockwise)
    path.orientation = kClockwise;
  else if (path.orientation == kClockwise)
    path.orientation = kCounterClockwise;
}

float ZyPath<float, 2>::SignedDistance(const Point& p) const {
  const size_t n = points.size();
  if (n < 3) return 10000000.0f;
  float best = 1e11f;
  // The side of an edge costs a square root and a division; it is worked
  // out only for the nearest edge and for edges as near as the nearest.
  size_t bestEdge = n;
  float bestSide = 0.0f;
  bool bestSideKnown = true;
  auto sideOf = [&](size_t i) {
    const Point2f& a = points[i];
    const Point2f& b = points[i + 1 == n ? 0 : i + 1];
    const Vector2f ab = b - a;
    const float len2 = LengthSquared(ab);
    const float t = std::clamp(Dot2D(p - a, ab) / len2, 0.0f, 1.0f);
    const Point2f c = a + ab * t;
    return Cross2D(ab, p - c) / std::sqrt(len2);
  };
  for (size_t i = 0; i < n; ++i) {
    const Point2f& a = points[i];
    const Point2f& b = points[i + 1 == n ? 0 : i + 1];
    const Vector2f ab = b - a;
    const float len2 = LengthSquared(ab);
    // A zero-length edge measures nothing (its parameter would be 0/0).
    if (!(len2 > 0.0f)) continue;
    const float t = std::clamp(Dot2D(p - a, ab) / len2, 0.0f, 1.0f);
    const Point2f c = a + ab * t;
    const float s = SquaredDistance(c, p);
    if (FuzzyEqualCoordinate(s, best)) {
      if (!bestSideKnown) {
        bestSide = sideOf(bestEdge);
        bestSideKnown = true;
      }
      const float side = Cross2D(ab, p - c) / std::sqrt(len2);
      if (std::fabs(side) > std::fabs(bestSide)) {
        best = s;
        bestSide = side;
        bestEdge = i;
      }
    } else if (s < best) {
      best = s;
      bestEdge = i;
      bestSideKnown = false;
    }
  }
  if (!bestSideKnown) bestSide = sideOf(bestEdge);
  const float d = std::sqrt(best);
  const bool negate = orientation == kClockwise ? bestSide > 0.0f : bestSide < 0.0f;
  return negate ? -d : d;
}

namespace {

// How far from a boundary a point still counts as on it: the rounding of
// SignedDistance at the coordinates' magnitude, with room to spare.
float BoundaryReach(const ZyBounds& a, const ZyBounds& b) {
  float m = 0.0f;
  for (float v : {a.minX, a.minY, a.maxX, a.maxY, b.minX, b.minY, b.maxX, b.maxY}) m = MaxOf(m, std::fabs(v));
  return 2e-5f * (m + 1.0f);
}

// A point strictly inside a simple path: in the corner at its leftmost
// vertex (a convex one), halfway to the vertex nearest to that corner's tip
// that lies in the corner's triangle, or at the triangle's centroid when
// none does.
bool PointInside(const std::vector<Point2f>& pts, Point2f& out) {
  const size_t n = pts.size();
  if (n < 3) return false;
  size_t v = 0;
  for (size_t i = 1; i < n; ++i)
    if (pts[i].x < pts[v].x || (pts[i].x == pts[v].x && pts[i].y < pts[v].y)) v = i;
  const Point2f& a = pts[(v + n - 1) % n];
  const Point2f& c = pts[v];
  const Point2f& b = pts[(v + 1) % n];
  const float turn = Cross2D(c - a, b - c);
  if (turn == 0.0f) return false;
  const float s = turn > 0.0f ? 1.0f : -1.0f;
  float nearest = -1.0f;
  for (size_t i = 0; i < n; ++i) {
    if (i == v || i == (v + n - 1) % n || i == (v + 1) % n) continue;
    const Point2f& q = pts[i];
    if (s * Cross2D(c - a, q - a) > 0.0f && s * Cross2D(b - c, q - c) > 0.0f && s * Cross2D(a - b, q - b) > 0.0f) {
      const float d = SquaredDistance(q, c);
      if (nearest < 0.0f || d < nearest) {
        nearest = d;
        out = LerpPoint(c, q, 0.5f);
      }
    }
  }
  if (nearest < 0.0f) out = {(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f};
  return true;
}

}  // namespace

bool SameBoundary(const ZyPath2f& a, const ZyPath2f& b) {
  if (a.points.size() < 3 || b.points.size() < 3) return false;
  const float reach = BoundaryReach(a.bounds, b.bounds);
  const ZyBounds& p = a.bounds;
  const ZyBounds& q = b.bounds;
  if (std::fabs(p.minX - q.minX) > reach || std::fabs(p.minY - q.minY) > reach || std::fabs(p.maxX - q.maxX) > reach ||
      std::fabs(p.maxY - q.maxY) > reach)
    return false;
  for (const auto& pt : a.points)
    if (!(std::fabs(b.SignedDistance(pt)) <= reach)) return false;
  for (const auto& pt : b.points)
    if (!(std::fabs(a.SignedDistance(pt)) <= reach)) return false;
  return true;
}

bool ZyPath<float, 2>::IsInside(const ZyPath& outer, bool allowPartialOverlap) const {
  if (points.empty() || outer.points.size() < 3) return false;
  const ZyBounds& in = bounds;
  const ZyBounds& out = outer.bounds;
  const float reach = BoundaryReach(in, out);
  if (out.minX <= in.minX + reach && out.minY <= in.minY + reach && out.maxX + reach >= in.maxX &&
      out.maxY + reach >= in.maxY) {
    // Font contours share vertices with the contours around them and touch
    // them along curves flattened apart, so a point on or just beyond the
    // outer boundary tells nothing: the point farthest from it does. A point
    // clearly away from it (a twentieth of the contour's size) is taken at
    // once; flattening strays far less.
    const float clear = MaxOf(10.0f * reach, 0.05f * std::sqrt((in.maxX - in.minX) * (in.maxX - in.minX) +
                                                               (in.maxY - in.minY) * (in.maxY - in.minY)));
    const float first = outer.SignedDistance(points[points.size() / 2]);
    if (std::fabs(first) > clear) return first > 0.0f;
    float deepest = first;
    for (const auto& p : points) {
      const float d = outer.SignedDistance(p);
      if (std::fabs(d) > std::fabs(deepest)) deepest = d;
    }
    if (std::fabs(deepest) > reach) return deepest > 0.0f;
    // Every point on the outer boundary: the same outline, or one tracing
    // it; a point strictly inside tells which side it lies on.
    Point2f p;
    if (!PointInside(points, p)) return false;
    return outer.SignedDistance(p) > -reach;
  }
  if (!allowPartialOverlap) return false;
  const bool overlap = !(in.minX > out.maxX) && !(out.minX > in.maxX) && !(out.maxY < in.minY) &&
                       !(out.minY > in.maxY);
  if (!overlap || !(out.Area() > in.Area())) return false;
  float sum = 0.0f;
  for (const auto& p : points) sum += outer.SignedDistance(p);
  return sum > 0.0f;
}

}  // namespace zytl::geometry
