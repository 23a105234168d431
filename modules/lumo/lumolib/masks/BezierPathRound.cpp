// The roundness operation: each pass pulls the points of bends one pixel
// toward the inside of the bend and the others one pixel toward the
// centroid, then smooth handles are fitted through the moved points.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/geometry/Segments2D.h"
#include "modules/lumo/lumolib/masks/BezierPath.h"

namespace kavo::lumo::lib {

namespace {

using Point2 = BezierPath::Point2;
using Vector2 = zytl::matl::ZyVector<2, float>;
using PointPtr = std::shared_ptr<BezierPoint>;

// The single-precision 1e-5 as the double comparisons see it.
constexpr double kCornerEpsilon = static_cast<double>(1e-5f);
// Moves of one point over all passes; beyond that a user's count is not a
// shape any more, only time.
constexpr double kMaxMoves = double{1 << 26};

float Length(const Vector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }

// Passes asked for, within what can still change the outline: a pass moves
// a point at most one pixel, so after the bounding-box diagonal plus one
// every point has reached the centroid.
int64_t PassCount(float roundness, const std::vector<PointPtr>& points) {
  if (!(roundness >= 1.0f)) return 0;  // NaN, negative and below one
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const PointPtr& p : points) {
    minX = std::min(minX, p->position.x);
    minY = std::min(minY, p->position.y);
    maxX = std::max(maxX, p->position.x);
    maxY = std::max(maxY, p->position.y);
  }
  double limit = std::hypot(static_cast<double>(maxX) - minX, static_cast<double>(maxY) - minY) + 1.0;
  limit = std::min(limit, kMaxMoves / static_cast<double>(points.size()));
  if (!(limit >= 1.0)) limit = 1.0;
  return static_cast<int64_t>(std::min(static_cast<double>(roundness), std::floor(limit)));
}

}  // namespace

void BezierPath::Round() {
  std::vector<BezierCurvePtr> pieces;
  piecesLeft_ = kFlattenPieceBudget;
  for (const BezierCurvePtr& c : workingCurves) FlattenCurve(c, 1.0f, 0, pieces);
  const size_t n = pieces.size();
  if (n == 0) return;
  const auto at = [n](size_t j, int delta) { return (j + n + static_cast<size_t>(delta + 1) - 1) % n; };

  std::vector<PointPtr> source(n);
  std::vector<PointPtr> current(n);
  std::vector<PointPtr> next(n);
  for (size_t i = 0; i < n; ++i) {
    source[i] = std::make_shared<BezierPoint>(
        BezierPoint{pieces[i]->p0, pieces[(i + n - 1) % n]->p2, pieces[i]->p1, false});
    current[i] = source[i];
    next[i] = std::make_shared<BezierPoint>(*source[i]);
  }

  float cx = 0.0f;
  float cy = 0.0f;
  for (const PointPtr& p : current) {
    cx += p->position.x;
    cy += p->position.y;
  }
  const Point2 centroid{cx / static_cast<float>(n), cy / static_cast<float>(n)};

  const int64_t passes = PassCount(roundness, current);
  for (int64_t pass = 0; pass < passes; ++pass) {
    for (size_t j = 0; j < n; ++j) {
      const Point2& prev = current[at(j, -1)]->position;
      const Point2& nxt = current[at(j, 1)]->position;
      const Point2& cur = current[j]->position;
      const double cross = (static_cast<double>(nxt.y) - prev.y) * (static_cast<double>(cur.x) - prev.x) -
                           (static_cast<double>(nxt.x) - prev.x) * (static_cast<double>(cur.y) - prev.y);
      current[j]->corner = std::fabs(cross) > kCornerEpsilon;
    }
    for (size_t j = 0; j < n; ++j) {
      const BezierPoint& prev = *current[at(j, -1)];
      const BezierPoint& nxt = *current[at(j, 1)];
      const Point2 cur = current[j]->position;
      if ((prev.corner || nxt.corner) && Length(nxt.position - prev.position) > 2.0f) {
        const Vector2 d1 = NormaliseMaskVector(cur - prev.position);
        const Vector2 d2 = NormaliseMaskVector(nxt.position - cur);
        const Vector2 normal = NormaliseMaskVector({(d1.y + d2.y) / 2.0f, -(d1.x + d2.x) / 2.0f});
        next[j]->position = cur + normal * Dot(d2, normal);
      } else {
        next[j]->position = cur + NormaliseMaskVector(centroid - cur);
      }
      current[j] = next[j];
    }
  }

  for (size_t j = 0; j < n; ++j) {
    BezierPoint& cur = *next[j];
    const Point2& prev = next[at(j, -1)]->position;
    const Point2& nxt = next[at(j, 1)]->position;
    const float a = Length(cur.position - prev);
    const float b = Length(nxt - cur.position);
    float s = a + b;
    if (zytl::matl::FuzzyEqualFloat(s, 0.0f)) s = 1.0f;
    const float r = a / s;
    const Point2 mp{(cur.position.x + prev.x) / 2.0f, (cur.position.y + prev.y) / 2.0f};
    const Point2 mn{(cur.position.x + nxt.x) / 2.0f, (cur.position.y + nxt.y) / 2.0f};
    const Point2 q = mp + (mn - mp) * r;
    cur.leftHandle = cur.position + (mp - q);
    cur.rightHandle = cur.position + (mn - q);
    Point2 hit;
    if (IntersectSegments(source[at(j, -1)]->position, source[j]->position, cur.leftHandle, cur.position, &hit) == 1)
      cur.leftHandle = hit;
    if (IntersectSegments(source[at(j, 1)]->position, source[j]->position, cur.rightHandle, cur.position, &hit) == 1)
      cur.rightHandle = hit;
  }

  workingCurves.clear();
  curves.clear();
  for (size_t j = 0; j < n; ++j) {
    const BezierPoint& a = *next[j];
    const BezierPoint& b = *next[at(j, 1)];
    const BezierCurve c{a.position, a.rightHandle, b.leftHandle, b.position};
    workingCurves.push_back(std::make_shared<BezierCurve>(c));
    curves.push_back(std::make_shared<BezierCurve>(c));
  }
}

}  // namespace kavo::lumo::lib
