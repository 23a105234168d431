#include "modules/lumo/lumolib/text/geometry/ContourOffset.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"
#include "modules/lumo/lumolib/text/geometry/SimplePathSplit.h"

namespace zytl::geometry {

using zytl::matl::FuzzyEqualFloat;

namespace {

// Right-hand unit normal; (0, 0) for a zero-length edge, which then does
// not move.
Vector2f RightNormal(const Vector2f& d) {
  const float len = std::sqrt(LengthSquared(d));
  if (!(len > 0.0f)) return {0.0f, 0.0f};
  return {d.y / len, -d.x / len};
}

bool InUnit(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

Point2f MiterOffsetPoint(const Point2f& p, const Point2f& c, const Point2f& n, float w) {
  const Vector2f e1 = c - p;
  const Vector2f e2 = n - c;
  const Vector2f m1 = RightNormal(e1);
  const Vector2f m2 = RightNormal(e2);
  const Point2f p1 = p + m1 * w;
  const Point2f c1 = c + m1 * w;
  const Point2f c2 = c + m2 * w;
  const float den = Cross2D(e1, e2);
  if (!(std::fabs(den) > 0.001f)) return c1;
  if (FuzzyEqualPoints(c1, c2)) return c1;
  const float s = Cross2D(c2 - p1, e1) / den;
  return c2 + e2 * s;
}

namespace {

// One vertex moving on a straight track from base (time 0) to target (1).
struct Track {
  Point2f base;
  Point2f target;
  Point2f At(float f) const { return f == 0.0f ? base : LerpPoint(base, target, f); }
};

// When edge i (vertex i to i + 1) shrinks to a point, as a time after f, or -1.
float CollapseTime(const std::vector<Track>& tracks, size_t i, float f) {
  const size_t n = tracks.size();
  const Track& ta = tracks[i];
  const Track& tb = tracks[(i + 1) % n];
  const Point2f a0 = ta.At(f);
  const Point2f b0 = tb.At(f);
  const Vector2f a = ta.target - a0;
  const Vector2f b = tb.target - b0;
  const float den = Cross2D(a, b);
  if (!(std::fabs(den) > 0.001f)) return -1.0f;
  const float r = Cross2D(b0 - a0, a) / den;
  const float t = std::fabs(a.y) > std::fabs(a.x) ? (b0.y + r * b.y - a0.y) / a.y
                                                  : (b0.x + r * b.x - a0.x) / a.x;
  if (t >= 0.0f && t < 1.0f && r >= 0.0f && r < 1.0f) return f + (1.0f - f) * t;
  return -1.0f;
}

// Edges collapsing first (fuzzily together), ascending.
std::vector<size_t> EarliestEvents(const std::vector<float>& times) {
  std::vector<size_t> events;
  float minimum = 1.0f;
  for (size_t i = 0; i < times.size(); ++i) {
    const float t = times[i];
    if (!(t >= 0.0f && t < 1.0f)) continue;
    if (FuzzyEqualFloat(t, minimum)) {
      events.push_back(i);
    } else if (t < minimum) {
      events.assign(1, i);
      minimum = t;
    }
  }
  return events;
}

}  // namespace

void InsetPath(ZyPath2f& path, float w) {
  if (!std::isfinite(w)) return;
  RemoveNonFinitePoints(path);
  if (w == 0.0f || path.points.size() < 3) return;

  std::vector<Track> tracks;
  {
    const auto& pts = path.points;
    const size_t n = pts.size();
    tracks.reserve(n);
    for (size_t j = 0; j < n; ++j) {
      tracks.push_back({pts[j], MiterOffsetPoint(pts[(j + n - 1) % n], pts[j], pts[(j + 1) % n], w)});
    }
  }
  std::vector<float> times(tracks.size());
  float now = 0.0f;
  auto recompute = [&] {
    times.resize(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) times[i] = CollapseTime(tracks, i, now);
    return EarliestEvents(times);
  };
  std::vector<size_t> events = recompute();
  // Every event removes at least one vertex, so this ends.
  while (!events.empty()) {
    const size_t n = tracks.size();
    size_t end = events.back();
    events.pop_back();
    size_t start = end;
    if (!events.empty() && events.back() + 1 == start) {
      start = events.back();
      events.pop_back();
    } else if (end == n - 1 && !events.empty() && events.front() == 0) {
      end = 0;
      events.erase(events.begin());
    }
    const float t = times[start];
    const size_t before = (start + n - 1) % n;
    const size_t after = (end + 1) % n;
    const size_t after2 = (after + 1) % n;
    if (before == after2 || before == after || after2 == start) {
      path.points.clear();
      return;
    }
    const Point2f s = tracks[start].At(t);
    const Point2f target = MiterOffsetPoint(tracks[before].At(t), s, tracks[after2].At(t), (1.0f - t) * w);
    Point2f newBase = tracks[start].base;
    if (!(t >= 1.0f || FuzzyEqualFloat(t, 1.0f))) {
      const float k = t / (t - 1.0f);
      newBase = {s.x * (1.0f - k) + target.x * k, s.y * (1.0f - k) + target.y * k};
    }
    const bool drop =
        Dot2D(target - newBase, tracks[start].target - tracks[start].base) < 0.0f && t <= 0.99f;
    size_t kept = drop ? before : start;
    // Remove the vertices after the kept one up to and including `after`.
    if (kept < after) {
      tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(kept + 1),
                   tracks.begin() + static_cast<std::ptrdiff_t>(after + 1));
    } else {
      tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(kept + 1), tracks.end());
      tracks.erase(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(after + 1));
      kept -= after + 1;
    }
    if (!drop) tracks[kept] = {newBase, target};
    now = t;
    if (tracks.size() < 3) {
      path.points.clear();
      return;
    }
    events = recompute();
  }
  path.points.clear();
  for (const auto& tr : tracks) path.points.push_back(tr.target);
}

namespace {

struct Crossing {
  float tHole;      // along the hole's edge
  float tOutline;   // along the outline's edge
  size_t holeEdge;
  size_t outlineEdge;
};

float AngleOf(const Vector2f& d) { return std::atan2(-d.y, d.x); }

float WrapTurn(float a) {
  constexpr float kTwoPi = 6.28318530717959f;
  if (a < 0.0f)
    a += kTwoPi;
  else if (a > kTwoPi)
    a -= kTwoPi;
  return a;
}

bool FuzzyEnd(float t) { return FuzzyZero(t) || FuzzyEqualFloat(t, 1.0f); }

// At a crossing through a vertex of both paths: whether the hole only touches
// the outline's corner there (both hole edges on one side of the outline).
bool TouchesCornerOnly(const ZyPath2f& a, const ZyPath2f& b, const Crossing& c) {
  const size_t na = a.points.size();
  const size_t nb = b.points.size();
  const size_t va = FuzzyZero(c.tOutline) ? c.outlineEdge : (c.outlineEdge + 1) % na;
  const size_t vb = FuzzyZero(c.tHole) ? c.holeEdge : (c.holeEdge + 1) % nb;
  const Point2f& pa = a.points[va];
  const Point2f& pb = b.points[vb];
  const float a0 = AngleOf(a.points[(va + na - 1) % na] - pa);
  const float a1 = WrapTurn(AngleOf(a.points[(va + 1) % na] - pa) - a0);
  const float a2 = WrapTurn(AngleOf(b.points[(vb + nb - 1) % nb] - pb) - a0);
  const float a3 = WrapTurn(AngleOf(b.points[(vb + 1) % nb] - pb) - a0);
  return (a1 >= a2 && a1 >= a3) || (a1 <= a2 && a1 <= a3);
}

// A hole edge j meeting the outline at the start (ta fuzzy 0) of outline
// edge i: whether the outline's neighbours of that vertex lie on opposite
// sides of the hole edge's line.
bool PassesThroughVertex(const ZyPath2f& a, const ZyPath2f& b, size_t i, size_t j, float ta) {
  if (!FuzzyZero(ta)) return false;
  const size_t na = a.points.size();
  const size_t nb = b.points.size();
  const Point2f& b0 = b.points[j];
  const Point2f& b1 = b.points[(j + 1) % nb];
  const float before = UnitCross(a.points[(i + na - 1) % na], b0, b1);
  const float after = UnitCross(a.points[(i + 1) % na], b0, b1);
  return (before < 0.0f && after > 0.0f) || (before > 0.0f && after < 0.0f);
}

ZyPath2f MakeLoopPath(std::vector<Point2f> pts) {
  ZyPath2f p(std::move(pts));
  RemoveDegeneratePoints(p);
  p.orientation = SimplePathOrientation(p);
  UpdatePolygonBounds(p);
  return p;
}

}  // namespace

std::vector<ZyPath2f> CutHoleFromOutline(ZyPath2f& a, ZyPath2f& b, bool& swallowed) {
  swallowed = false;
  RemoveNonFinitePoints(a);
  RemoveNonFinitePoints(b);
  RemoveDuplicatePoints(a);
  RemoveDuplicatePoints(b);
  const size_t na = a.points.size();
  const size_t nb = b.points.size();
  if (na < 3 || nb < 3) return {};

  std::vector<Crossing> crossings;
  {
    std::vector<float> holeSide(nb);
    for (size_t j = 0; j < nb; ++j) holeSide[j] = a.SignedDistance(b.points[j]);
    for (size_t i = 0; i < na; ++i) {
      const Point2f& a0 = a.points[i];
      const Point2f& a1 = a.points[(i + 1) % na];
      for (size_t j = 0; j < nb; ++j) {
        const size_t j1 = (j + 1) % nb;
        if (!SegmentBoxesMeet(a0, a1, b.points[j], b.points[j1])) continue;
        float ta, tb;
        if (!SegmentIntersection(a0, a1, b.points[j], b.points[j1], ta, tb)) continue;
        if (!InUnit(ta) || !InUnit(tb)) continue;
        const bool atHoleVertex = FuzzyEnd(tb), atOutlineVertex = FuzzyEnd(ta);
        // Met at a hole vertex with both ends on one side: the hole only
        // touches the outline. Met inside both edges, the hole edge crosses
        // wherever its ends lie: a grown hole's edge can pass right through
        // a stroke thinner than it and come out on the same side.
        if (atHoleVertex && (holeSide[j] < 0.0f) == (holeSide[j1] < 0.0f)) continue;
        // Through an outline vertex, once (from the edge that starts there),
        // and only when the outline goes on to the other side of the hole
        // edge.
        if (atOutlineVertex && !atHoleVertex && !PassesThroughVertex(a, b, i, j, ta)) continue;
        const Crossing c{tb, ta, j, i};
        if (atOutlineVertex && atHoleVertex && TouchesCornerOnly(a, b, c)) continue;
        crossings.push_back(c);
      }
    }
  }

  if (crossings.empty()) {
    float g = a.SignedDistance(b.points[0]);
    if (g == 0.0f) g = a.SignedDistance(b.points[nb / 2]);
    float h = b.SignedDistance(a.points[0]);
    if (h == 0.0f) h = b.SignedDistance(a.points[na / 2]);
    if (h > 0.0f && g < 0.0f) {
      a.points.clear();
      swallowed = true;
    }
    return {};
  }

  swallowed = true;
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& x, const Crossing& y) {
    if (x.outlineEdge != y.outlineEdge) return x.outlineEdge < y.outlineEdge;
    if (x.tOutline != y.tOutline) return x.tOutline < y.tOutline;
    return x.holeEdge > y.holeEdge;
  });
  if (crossings.size() >= 2) {
    // Start where the outline leaves the hole.
    const Crossing& c = crossings.front();
    const float s = b.orientation == kClockwise ? -1.0f : 1.0f;
    const Point2f& b0 = b.points[c.holeEdge];
    const Point2f& b1 = b.points[(c.holeEdge + 1) % nb];
    float h = UnitCross(a.points[c.outlineEdge], b0, b1) * s;
    if (FuzzyZero(h)) h = -UnitCross(a.points[(c.outlineEdge + 1) % na], b0, b1) * s;
    if (h < 0.0f) std::rotate(crossings.begin(), crossings.begin() + 1, crossings.end());
  }

  std::vector<ZyPath2f> loops;
  while (!crossings.empty()) {
    const size_t m = crossings.size();
    std::vector<size_t> holeOrder(m);
    std::iota(holeOrder.begin(), holeOrder.end(), size_t{0});
    std::sort(holeOrder.begin(), holeOrder.end(), [&](size_t x, size_t y) {
      const Crossing& cx = crossings[x];
      const Crossing& cy = crossings[y];
      if (cx.holeEdge != cy.holeEdge) return cx.holeEdge < cy.holeEdge;
      if (cx.tHole != cy.tHole) return cx.tHole < cy.tHole;
      return cx.outlineEdge > cy.outlineEdge;
    });
    std::vector<size_t> holeRank(m);
    for (size_t r = 0; r < m; ++r) holeRank[holeOrder[r]] = r;

    std::vector<char> visited(m, 0);
    std::vector<Point2f> loop;
    // A loop holds each vertex of either path and each crossing at most
    // once; a longer one means the crossings are inconsistent (rounding on
    // degenerate input), and the hole is left as it is.
    const size_t longest = na + nb + m;
    size_t c = 0;
    bool onOutline = true;
    // Alternating between two cyclic successions returns to crossing 0
    // within 2m steps.
    for (size_t step = 0; step < 2 * m + 2; ++step) {
      const size_t next = onOutline ? (c + 1) % m : holeOrder[(holeRank[c] + 1) % m];
      const ZyPath2f& cur = onOutline ? a : b;
      const size_t count = cur.points.size();
      const size_t edge = onOutline ? crossings[c].outlineEdge : crossings[c].holeEdge;
      const float t = onOutline ? crossings[c].tOutline : crossings[c].tHole;
      const size_t nextEdge = onOutline ? crossings[next].outlineEdge : crossings[next].holeEdge;
      const float nextT = onOutline ? crossings[next].tOutline : crossings[next].tHole;
      loop.push_back(LerpPoint(cur.points[edge], cur.points[(edge + 1) % count], t));
      const bool laterOnSameEdge = nextEdge == edge && nextT > t && next != c;
      if (!laterOnSameEdge) {
        size_t v = (edge + 1) % count;
        for (size_t k = 0; k < count; ++k) {
          loop.push_back(cur.points[v]);
          if (v == nextEdge) break;
          v = (v + 1) % count;
        }
      }
      visited[c] = 1;
      c = next;
      onOutline = !onOutline;
      if (c == 0) break;
      if (loop.size() > longest) {
        swallowed = false;
        return {};
      }
    }
    std::vector<Crossing> rest;
    for (size_t k = 0; k < m; ++k)
      if (!visited[k]) rest.push_back(crossings[k]);
    crossings = std::move(rest);
    ZyPath2f piece = MakeLoopPath(std::move(loop));
    piece.materialIndex = 0;
    loops.push_back(std::move(piece));
  }

  const bool flipped = a.orientation == kClockwise;
  if (flipped) {
    for (auto& l : loops) ReversePath(l);
    ReversePath(a);
  }
  detail::KeepMainPiece(a, loops, true);
  if (flipped) {
    for (auto& l : loops) ReversePath(l);
    ReversePath(a);
  }
  return loops;
}

}  // namespace zytl::geometry
