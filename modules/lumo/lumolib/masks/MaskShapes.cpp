/*
 * Moves mask outlines into a target's pixels and builds the distance band around the outline
 * polygon. The band is drawn as two vertex lists. The corner list fans triangles from each turning
 * vertex out to the miter tip, with texture coordinates that map a 2M square around the vertex to
 * [0, 1]. The edge list is made of quads on both sides of each edge, with t running from 0 on the
 * outer offset, through 0.5 on the outline, to 1 on the inner offset. Outer and inner offset
 * points are remembered per vertex so that each edge quad meets the offsets of its neighbours.
 */
#include "modules/lumo/lumolib/masks/MaskShapes.h"

#include <cmath>

#include "modules/lumo/lumolib/masks/BezierPath.h"

namespace kavo::lumo::lib {

namespace {

using Point2 = BezierPath::Point2;
using Vector2 = zytl::matl::ZyVector<2, float>;

constexpr float kBehindViewer = -1000000.0f;
constexpr double kCollinear = static_cast<double>(1e-5f);

float Dot2(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
float Length2(const Vector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Point2 Offset(const Point2& p, const Vector2& v, float k) { return {p.x + v.x * k, p.y + v.y * k}; }

}  // namespace

void TransformQuadList(BezierPath& path, float ox, float oy, int32_t width, int32_t height,
                       const zytl::matl::ZyMatrix<4, 4, float>& m) {
  const float halfW = static_cast<float>(width) * 0.5f;
  const float halfH = static_cast<float>(height) * 0.5f;
  const auto place = [&](const Point2& p) {
    const zytl::matl::ZyPoint<3, float> q{p.x + ox, p.y + oy, 0.0f};
    // z is 0, so only the x, y and constant terms of the w row count.
    const float w = m[3] * q.x + m[7] * q.y + m[15];
    auto r = m.TransformPoint(q);
    if (static_cast<double>(w) < 0.0) {
      r.x *= kBehindViewer;
      r.y *= kBehindViewer;
    }
    // Maps clip range -1..1 to 0..width. Example: width 200 puts x = 0 at pixel 100 and x = 1 at
    // 200.
    return Point2{(r.x + 1.0f) * halfW, (r.y + 1.0f) * halfH};
  };
  const size_t n = path.curves.size();
  // The working copy is recreated only when the curve count changes; otherwise each curve is
  // overwritten in place.
  if (path.workingCurves.size() != n) path.workingCurves = CopyCurves(path.curves);
  for (size_t k = 0; k < n; ++k) {
    const BezierCurve& c = *path.curves[k];
    *path.workingCurves[k] = BezierCurve{place(c.p0), place(c.p1), place(c.p2), place(c.p3)};
  }
  path.fanVertices.clear();
  path.outlineSegments.clear();
}

void BezierPath::BuildFeatherBand() {
  joinVertices.clear();
  edgeVertices.clear();
  const size_t n = polygon.size();
  // Fewer than three points enclose nothing, and both lists stay empty.
  if (n < 3) return;
  const float M = bandHalfWidth;
  const std::vector<Point2>& P = polygon;
  struct Pair {
    Point2 first, second;
  };
  std::vector<Pair> outer(n);
  std::vector<Pair> inner(n);

  const auto joinVertex = [&](const Point2& c, const Point2& p) {
    // Example: a point at M/2 from the corner lies 0.25 from the square's centre in texture space,
    // and the join texture then gives 2 x 0.25 = 0.5, that is, distance over M.
    joinVertices.insert(joinVertices.end(), {p.x, p.y, (p.x - (c.x - M)) / (2.0f * M), (p.y - (c.y - M)) / (2.0f * M)});
  };
  const auto centre = [&](const Point2& c) { joinVertices.insert(joinVertices.end(), {c.x, c.y, 0.5f, 0.5f}); };

  // The seed uses the closing edge from the last point to the first, so the offsets carried into
  // vertex 0 are that edge's end offsets. They become outer[0].first and inner[0].first, which the
  // last edge quad reads.
  Vector2 d = NormaliseMaskVector(P[0] - P[n - 1]);
  Vector2 nrm{-d.y, d.x};
  Point2 outerPrev = Offset(P[0], nrm, -M);
  Point2 innerPrev = Offset(P[0], nrm, M);
  Vector2 d1 = d;
  joinVertices.reserve(n * 24);
  edgeVertices.reserve(n * 72);
  for (size_t i = 0; i < n; ++i) {
    const Point2& c = P[i];
    const Point2& p = P[(i + n - 1) % n];
    const Point2& q = P[(i + 1) % n];
    const Vector2 d2 = NormaliseMaskVector(q - c);
    const Vector2 m{-d2.y, d2.x};
    const Point2 outerStart = Offset(c, m, -M);
    const Point2 outerEnd = Offset(q, m, -M);
    const Point2 innerStart = Offset(c, m, M);
    const Point2 innerEnd = Offset(q, m, M);
    const Vector2 N = NormaliseMaskVector({(d1.y + d2.y) / 2.0f, -(d1.x + d2.x) / 2.0f});
    const float lengths = Length2(N) * Length2(d2);
    float x = lengths == 0.0f ? 1.0f : -Dot2(N, d2) / lengths;
    x = std::fmax(-1.0f, std::fmin(1.0f, x));
    // Example: a 90 degree turn from d1 = (1, 0) to d2 = (0, 1) gives N = (0.707, -0.707) and x =
    // 0.707. sin(acos x) is then 0.707, so miter = 1.414 M, which reaches the corner where the two
    // offset lines meet.
    const float miter = M / std::sin(std::acos(x));
    // first is where the previous edge's offset ends at c, and second is where this edge's offset
    // starts.
    outer[i] = {outerPrev, outerStart};
    inner[i] = {innerPrev, innerStart};
    // A repeated point has no turn, so it gets no corner fan.
    if (!(c.x == p.x && c.y == p.y)) {
      const double cross = (static_cast<double>(q.y) - p.y) * (static_cast<double>(c.x) - p.x) -
                           (static_cast<double>(c.y) - p.y) * (static_cast<double>(q.x) - p.x);
      if (std::fabs(cross) > kCollinear) {
        // The sign of the turn picks the side whose offsets open a gap; only that side gets the
        // fan, out to the miter tip.
        const bool convexOuter = cross > 0.0;
        const Point2 tip = Offset(c, N, convexOuter ? miter : -miter);
        const Point2& from = convexOuter ? outerPrev : innerPrev;
        const Point2& to = convexOuter ? outerStart : innerStart;
        // Six vertices form two triangles, (centre, from, tip) and (tip, to, centre), which fill
        // the wedge between the two offsets.
        centre(c);
        joinVertex(c, from);
        joinVertex(c, tip);
        joinVertex(c, tip);
        joinVertex(c, to);
        centre(c);
      }
    }
    outerPrev = outerEnd;
    innerPrev = innerEnd;
    d1 = d2;
  }

  for (size_t i = 0; i < n; ++i) {
    const Point2& c = P[i];
    const Point2& q = P[(i + 1) % n];
    const Vector2 L = q - c;
    const Vector2 dir = NormaliseMaskVector(L);
    const float a = std::fabs(dir.y);
    const float b = std::fabs(dir.x);
    const Point2 oS = outer[i].second;
    // The end offsets of edge i are the first offsets stored for vertex i + 1, wrapping to vertex
    // 0 for the last edge.
    const Point2 oE = outer[(i + 1) % n].first;
    const Point2 iS = inner[i].second;
    const Point2 iE = inner[(i + 1) % n].first;
    const auto s = [&](const Point2& v) { return Dot2(v - c, L); };
    const auto put = [&](const Point2& v, float sv, float t) {
      edgeVertices.insert(edgeVertices.end(), {v.x, v.y, sv, t, a, b});
    };
    // Twelve vertices make four triangles: two for the outer half with t going from 0 to 0.5, and
    // two for the inner half with t going from 0.5 to 1. The edge texture's |2t - 1| is therefore
    // 0 on the outline and 1 on both offsets.
    put(oS, s(oS), 0.0f);
    put(oE, s(oE), 0.0f);
    put(q, 1.0f, 0.5f);
    put(oS, s(oS), 0.0f);
    put(q, 1.0f, 0.5f);
    put(c, 0.0f, 0.5f);
    put(c, 0.0f, 0.5f);
    put(q, 1.0f, 0.5f);
    put(iE, s(iE), 1.0f);
    put(c, 0.0f, 0.5f);
    put(iE, s(iE), 1.0f);
    put(iS, s(iS), 1.0f);
  }
}

}  // namespace kavo::lumo::lib
