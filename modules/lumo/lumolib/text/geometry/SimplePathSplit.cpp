#include "modules/lumo/lumolib/text/geometry/SimplePathSplit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"

namespace zytl::geometry {

namespace {

bool InUnitInterval(float v) { return v >= 0.0f && v <= 1.0f; }

ZyPath2f MakePiece(std::vector<Point2f> pts, int32_t materialIndex) {
  ZyPath2f piece(std::move(pts));
  RemoveDegeneratePoints(piece);
  piece.orientation = SimplePathOrientation(piece);
  UpdatePolygonBounds(piece);
  piece.materialIndex = materialIndex;
  return piece;
}

// A vertex on the outer boundary: walk the path, leaving it at the nearest
// crossing whose edge ends to the right; the first vertex met twice is on it.
size_t OuterStartVertex(const std::vector<Point2f>& l) {
  const size_t n = l.size();
  std::vector<char> seen(n, 0);
  size_t c = 0;
  while (!seen[c]) {
    seen[c] = 1;
    const size_t c1 = (c + 1) % n;
    float best = 2.0f;
    size_t next = c1;
    for (size_t i = 0; i < n; ++i) {
      const size_t i1 = (i + 1) % n;
      if (i == c || i == c1 || i1 == c || i1 == c1) continue;
      if (!SegmentBoxesMeet(l[c], l[c1], l[i], l[i1])) continue;
      float t, u;
      if (!SegmentIntersection(l[c], l[c1], l[i], l[i1], t, u)) continue;
      if (!InUnitInterval(t) || !InUnitInterval(u) || !(t < best)) continue;
      if (!(UnitCross(l[i1], l[c], l[c1]) < 0.0f)) continue;
      best = t;
      next = i1;
    }
    c = next;
  }
  return c;
}

// Whether any two edges that share no vertex meet with both parameters in
// [0, 1], the condition both searches below act on. A sweep over the edges'
// boxes keeps this near linear for glyph contours, which mostly do not cross.
// Each edge's box is worked out once, not once per pair it is in: the pair
// test is SegmentBoxesMeet on those values, summed in its order.
bool AnyEdgesMeet(const std::vector<Point2f>& l) {
  const size_t n = l.size();
  if (n < 4) return false;
  struct Start {
    float minX;
    uint32_t edge;
  };
  struct Box {
    float minX, maxX, minY, maxY;
    float absX, absY;  // of the edge's first point
  };
  thread_local std::vector<Start> order;
  thread_local std::vector<Box> boxes;
  order.resize(n);
  boxes.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Point2f& a = l[i];
    const Point2f& b = l[i + 1 == n ? 0 : i + 1];
    boxes[i] = {MinOf(a.x, b.x), MaxOf(a.x, b.x), MinOf(a.y, b.y), MaxOf(a.y, b.y), std::fabs(a.x), std::fabs(a.y)};
    order[i] = {boxes[i].minX, static_cast<uint32_t>(i)};
  }
  std::sort(order.begin(), order.end(), [](const Start& x, const Start& y) { return x.minX < y.minX; });
  for (size_t s = 0; s < n; ++s) {
    const size_t i = order[s].edge;
    const size_t i1 = i + 1 == n ? 0 : i + 1;
    const Box& bi = boxes[i];
    const float reach = bi.maxX + 1e-4f * (std::fabs(bi.maxX) + 1.0f);
    const float base = bi.absX + bi.absY;
    for (size_t r = s + 1; r < n && order[r].minX <= reach; ++r) {
      const size_t j = order[r].edge;
      const size_t j1 = j + 1 == n ? 0 : j + 1;
      if (j == i1 || j1 == i) continue;
      const Box& bj = boxes[j];
      const float margin = 1e-4f * (base + bj.absX + bj.absY + 1.0f);
      if (bi.maxX + margin < bj.minX || bj.maxX + margin < bi.minX || bi.maxY + margin < bj.minY ||
          bj.maxY + margin < bi.minY)
        continue;
      float t, u;
      if (SegmentIntersection(l[i], l[i1], l[j], l[j1], t, u) && InUnitInterval(t) && InUnitInterval(u)) return true;
      if (SegmentIntersection(l[j], l[j1], l[i], l[i1], t, u) && InUnitInterval(t) && InUnitInterval(u)) return true;
    }
  }
  return false;
}

}  // namespace

void CutSelfIntersectionLoops(std::vector<Point2f>& l, std::vector<std::vector<Point2f>>& stack) {
  for (size_t i = 0; i < l.size(); ++i) {
    const size_t n = l.size();
    const size_t i1 = (i + 1) % n;
    float bestT = 2.0f;
    size_t bestJ = n;
    for (size_t j = i + 2; j < n; ++j) {
      const size_t j1 = (j + 1) % n;
      if (j1 == i) continue;  // shares vertex i
      if (!SegmentBoxesMeet(l[i], l[i1], l[j], l[j1])) continue;
      float t, u;
      if (!SegmentIntersection(l[i], l[i1], l[j], l[j1], t, u)) continue;
      if (InUnitInterval(t) && InUnitInterval(u) && t < bestT) {
        bestT = t;
        bestJ = j;
      }
    }
    if (bestJ == n) continue;
    const size_t j = bestJ;
    const size_t j1 = (j + 1) % n;
    size_t ins = 0;
    if (bestT > 0.0f && bestT < 1.0f) {
      l.insert(l.begin() + static_cast<std::ptrdiff_t>(i1), LerpPoint(l[i], l[i1], bestT));
      ins = 1;
    }
    // The loop runs from i1 (the crossing point when inserted) through the
    // old vertices i + 1 ... j; the vertices after the crossing go from L.
    const size_t pieceEnd = j1 == 0 ? l.size() : j1 + ins;
    std::vector<Point2f> piece(l.begin() + static_cast<std::ptrdiff_t>(i1),
                               l.begin() + static_cast<std::ptrdiff_t>(pieceEnd));
    size_t eraseFrom = i1 + ins;
    // Crossing through a vertex (a path touching itself there): both the
    // loop and the rest keep that vertex, or the area beside it is lost.
    if (ins == 0 && bestT <= 0.0f) piece.insert(piece.begin(), l[i]);
    if (ins == 0 && bestT >= 1.0f) eraseFrom = i1 + 1;
    l.erase(l.begin() + static_cast<std::ptrdiff_t>(eraseFrom), l.begin() + static_cast<std::ptrdiff_t>(pieceEnd));
    stack.push_back(std::move(piece));
    if (j1 == 0) i = 0;  // the next edge scanned is edge 1
  }
}

namespace detail {

void KeepMainPiece(ZyPath2f& path, std::vector<ZyPath2f>& pieces, bool removeDuplicates) {
  std::vector<size_t> clockwise, others;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (removeDuplicates) RemoveDuplicatePoints(pieces[k]);
    UpdatePolygonBounds(pieces[k]);
    (pieces[k].orientation == kClockwise ? clockwise : others).push_back(k);
  }
  std::vector<char> remove(pieces.size(), 0);
  size_t mainPiece = pieces.size();
  float mainArea = 0.0f;
  for (size_t k : others) {
    if (pieces[k].points.size() < 3) {
      remove[k] = 1;
      continue;
    }
    bool nested = false;
    for (size_t o : others) {
      if (o != k && pieces[k].IsInside(pieces[o], false)) {
        nested = true;
        break;
      }
    }
    if (nested) {
      remove[k] = 1;
      continue;
    }
    const float area = pieces[k].bounds.Area();
    if (mainPiece == pieces.size() || area > mainArea) {
      mainPiece = k;
      mainArea = area;
    }
  }
  for (size_t k : clockwise) {
    bool inside = false;
    if (pieces[k].points.size() >= 3) {
      for (size_t o : others) {
        if (pieces[k].IsInside(pieces[o], false)) {
          inside = true;
          break;
        }
      }
    }
    if (!inside) remove[k] = 1;
  }
  if (mainPiece == pieces.size()) {
    path.points.clear();
  } else {
    path.points = std::move(pieces[mainPiece].points);
    path.orientation = pieces[mainPiece].orientation;
    path.bounds = pieces[mainPiece].bounds;
    path.materialIndex = pieces[mainPiece].materialIndex;
    remove[mainPiece] = 1;
  }
  for (size_t k = pieces.size(); k-- > 0;) {
    if (remove[k]) pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

}  // namespace detail

void SplitIntoSimplePaths(ZyPath2f& path, std::vector<ZyPath2f>& out) {
  // Crossing searches on NaN or infinite points answer nonsense.
  RemoveNonFinitePoints(path);
  if (path.points.size() < 3) return;
  const bool reversed = path.orientation == kClockwise;
  if (reversed) {
    std::reverse(path.points.begin(), path.points.end());
    path.orientation = kCounterClockwise;
  }
  std::vector<Point2f> l = path.points;
  std::vector<std::vector<Point2f>> stack;
  std::vector<ZyPath2f> pieces;
  // Without any meeting edges the walk starts at 0 and nothing is cut.
  if (AnyEdgesMeet(l)) {
    const size_t start = OuterStartVertex(l);
    if (start != 0) std::rotate(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(start), l.end());
    CutSelfIntersectionLoops(l, stack);
  }
  while (!stack.empty()) {
    std::vector<Point2f> loop = std::move(stack.back());
    stack.pop_back();
    if (loop.size() >= 3) {
      CutSelfIntersectionLoops(loop, stack);
      pieces.push_back(MakePiece(std::move(loop), path.materialIndex));
    }
  }
  pieces.push_back(MakePiece(std::move(l), path.materialIndex));

  detail::KeepMainPiece(path, pieces, false);

  if (reversed) {
    for (auto& piece : pieces) ReversePath(piece);
    ReversePath(path);
  }
  for (auto& piece : pieces) out.push_back(std::move(piece));
}

}  // namespace zytl::geometry
