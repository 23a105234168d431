// Repairing the mesh: joining collinear edges into chains, cutting holes
// in, and checking that the faces tile the filled region.
#include "modules/lumo/lumolib/text/tessellation/TessellationMesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"
#include "modules/lumo/lumolib/text/tessellation/SlabTriangulation.h"
#include "modules/lumo/lumolib/text/tessellation/TessellationMeshSupport.h"

namespace kavo::lumo::lib {

using namespace zytl::geometry;
using zytl::matl::FuzzyEqualFloat;

namespace {
// InsidePolygon for many points against one polygon: the edges are filed
// by the rows of y they reach, and a point tests only the edges of its row.
// An edge missing from a row lies wholly above or below every y of the row,
// so it could not have changed the count.
class RowedPolygon {
 public:
  // Edge i runs from poly[i] to the vertex before it, so the first edge closes the ring from
  // poly[0] back to poly[n - 1]. The polygon's y range is split into equal rows. Each edge is
  // filed under every row its y span reaches, in compressed-row form: offsets_[k] .. offsets_[k +
  // 1] index members_ for row k.
  RowedPolygon(const std::vector<TessellationVertex>& table, const std::vector<int32_t>& poly) {
    const size_t n = poly.size();
    if (n == 0) return;
    edges_.reserve(n);
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      edges_.push_back({table[static_cast<size_t>(poly[i])].position, table[static_cast<size_t>(poly[j])].position});
    // Each vertex is the a end of exactly one edge, so the a ends alone give the whole y range.
    minY_ = maxY_ = edges_[0].a.y;
    for (const Edge& e : edges_) {
      minY_ = std::min(minY_, e.a.y);
      maxY_ = std::max(maxY_, e.a.y);
    }
    // Roughly four edges a row, capped at 256: 40 edges give 10 rows, while 3 edges give n / 4 = 0
    // and so one row.
    rows_ = std::max<size_t>(1, std::min<size_t>(n / 4, 256));
    // Zero when every vertex has the same y; Row then always answers 0.
    height_ = (static_cast<double>(maxY_) - minY_) / static_cast<double>(rows_);
    bounds_.resize(rows_ + 1);
    for (size_t k = 0; k <= rows_; ++k) bounds_[k] = minY_ + height_ * static_cast<double>(k);
    // Set exactly, so that the summed heights cannot leave maxY_ just outside the last row.
    bounds_[rows_] = maxY_;
    // Count, then fill (compressed rows).
    offsets_.assign(rows_ + 1, 0);
    std::vector<std::pair<size_t, size_t>> spans(n);
    for (size_t e = 0; e < n; ++e) {
      // In double, as the bounds are, so the comparisons below see the same values the row search
      // uses.
      const double lo = std::min(edges_[e].a.y, edges_[e].b.y), hi = std::max(edges_[e].a.y, edges_[e].b.y);
      // Rows k with lo <= bounds[k + 1] and hi >= bounds[k].
      size_t first = Row(lo), last = Row(hi);
      while (first > 0 && lo <= bounds_[first]) --first;
      while (last + 1 < rows_ && hi >= bounds_[last + 1]) ++last;
      // Kept for the fill pass, which must visit the same rows the count did.
      spans[e] = {first, last};
      for (size_t k = first; k <= last; ++k) ++offsets_[k];
    }
    // Exclusive prefix sum turns counts into starts: counts {2, 3, 1} give offsets {0, 2, 5} and
    // offsets_[rows_] = 6.
    size_t total = 0;
    for (size_t k = 0; k < rows_; ++k) {
      const size_t c = offsets_[k];
      offsets_[k] = total;
      total += c;
    }
    offsets_[rows_] = total;
    members_.resize(total);
    // One write cursor per row, starting at that row's offset.
    std::vector<size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (size_t e = 0; e < n; ++e)
      for (size_t k = spans[e].first; k <= spans[e].second; ++k) members_[fill[k]++] = static_cast<uint32_t>(e);
  }

  // Even-odd test of (x, y) against the edges filed under y's row. The range is half-open: y ==
  // maxY_ or a NaN y fails the first test and counts as outside.
  bool Contains(double x, double y) const {
    // Outside the y range every edge lies wholly above or below.
    if (edges_.empty() || !(y >= minY_ && y < maxY_)) return false;
    // The same guess-and-adjust as the constructor, so the row found is one the point's crossing
    // edges were filed under.
    size_t k = Row(y);
    while (k > 0 && y < bounds_[k]) --k;
    while (k + 1 < rows_ && y > bounds_[k + 1]) ++k;
    bool inside = false;
    for (size_t m = offsets_[k]; m < offsets_[k + 1]; ++m) {
      const Point2f& a = edges_[members_[m]].a;
      const Point2f& b = edges_[members_[m]].b;
      // The first test rejects horizontal edges, so the divisor is nonzero. The crossing x is
      // computed in double and compared with the point's x.
      if ((a.y > y) != (b.y > y) &&
          x < (static_cast<double>(b.x) - a.x) * (y - a.y) / (static_cast<double>(b.y) - a.y) + a.x)
        inside = !inside;
    }
    return inside;
  }

 private:
  struct Edge {
    Point2f a, b;
  };
  // Row guess for y. A zero or NaN height, or y at or below minY_, gives row 0; y past the top is
  // clamped to the last row.
  size_t Row(double y) const {
    if (!(height_ > 0.0)) return 0;
    const double r = (y - minY_) / height_;
    if (!(r > 0.0)) return 0;
    return std::min(rows_ - 1, static_cast<size_t>(r));
  }

  std::vector<Edge> edges_;
  float minY_ = 0.0f, maxY_ = 0.0f;
  size_t rows_ = 1;
  double height_ = 0.0;
  std::vector<double> bounds_;
  std::vector<size_t> offsets_;
  std::vector<uint32_t> members_;
};

}  // namespace

// Checks every pair, O(n²), and returns the unit direction from the earlier to the later member of
// the farthest pair. The first pair wins a tie. With fewer than two members, or all of them
// coincident, the result is the zero vector.
Vector2f TessellationMesh::LongestSpanDirection(const std::vector<int32_t>& group) const {
  float best = 0.0f;
  Vector2f dir{0.0f, 0.0f};
  for (size_t i = 0; i < group.size(); ++i) {
    for (size_t j = i + 1; j < group.size(); ++j) {
      const float d = SquaredDistance(P(group[i]), P(group[j]));
      if (d > best) {
        best = d;
        const float len = std::sqrt(d);
        const Vector2f diff = P(group[j]) - P(group[i]);
        dir = {diff.x / len, diff.y / len};
      }
    }
  }
  return dir;
}

// The first ring vertex at the least squared distance; -1 for an empty ring.
int32_t TessellationMesh::NearestRingVertex(int32_t vertex, const std::vector<int32_t>& ring) const {
  int32_t best = ring.empty() ? -1 : ring[0];
  float bestD = 0.0f;
  for (size_t i = 0; i < ring.size(); ++i) {
    const float d = SquaredDistance(P(vertex), P(ring[i]));
    if (i == 0 || d < bestD) {
      best = ring[i];
      bestD = d;
    }
  }
  return best;
}

// Each marked entry makes a group: the owner, the entry and the entry before it (wrapping to the
// last entry), plus any marked entries that follow at once. Groups are merged into chains and each
// chain is linked only between neighbours in its order along the line. The faces beside every link
// are then cut again.
void TessellationMesh::ResolveCollinearEdges() {
  // Without a collinear mark anywhere there is no group to resolve.
  if (!marksPresent_) return;
  std::vector<std::vector<int32_t>> groups;
  for (const auto& v : vertices) {
    const auto& list = v.neighbours;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].second != 1) continue;
      // At i == 0 the entry before is the last one, as the list goes round.
      std::vector<int32_t> g{v.index, list[i].first, list[i == 0 ? list.size() - 1 : i - 1].first};
      for (size_t j = i + 1; j < list.size() && list[j].second == 1; ++j) g.push_back(list[j].first);
      std::sort(g.begin(), g.end());
      // Sorted and without duplicates, so binary_search can test membership during the merge.
      g.erase(std::unique(g.begin(), g.end()), g.end());
      groups.push_back(std::move(g));
    }
  }
  if (groups.empty()) {
    marksPresent_ = false;
    return;
  }
  // Group a absorbs group b when they share two vertices, or share one and point along the same
  // line. b is emptied, so a can absorb several groups in one sweep and an emptied group is
  // skipped from then on.
  for (size_t a = 0; a < groups.size(); ++a) {
    for (size_t b = 0; b < groups.size(); ++b) {
      if (a == b || groups[a].empty() || groups[b].empty()) continue;
      int shared = 0;
      for (int32_t x : groups[a]) {
        // Counting stops at two, which already decides a merge.
        if (std::binary_search(groups[b].begin(), groups[b].end(), x) && ++shared == 2) break;
      }
      bool merge = shared == 2;
      if (shared == 1) {
        const float d = Dot2D(LongestSpanDirection(groups[a]), LongestSpanDirection(groups[b]));
        // Both directions are unit vectors, so ±1 means parallel or opposite. A zero direction
        // gives 0 and so no merge.
        merge = FuzzyEqualFloat(d, 1.0f) || FuzzyEqualFloat(d, -1.0f);
      }
      if (!merge) continue;
      groups[a].insert(groups[a].end(), groups[b].begin(), groups[b].end());
      std::sort(groups[a].begin(), groups[a].end());
      groups[a].erase(std::unique(groups[a].begin(), groups[a].end()), groups[a].end());
      groups[b].clear();
    }
  }
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const auto& g) { return g.empty(); }), groups.end());
  // Every marked entry belongs to a group and is cleared or removed below;
  // whatever AddNeighbour marks from here on raises the flag again.
  marksPresent_ = false;

  // Members are ordered by their projection on the chain's direction, measured from the first
  // member. For example, a group {3, 7, 9} that projects as 3, 9, 7 is linked 3–9 and 9–7, and 3
  // then drops its entry for 7.
  for (auto& g : groups) {
    const Vector2f d = LongestSpanDirection(g);
    const Point2f o = P(g.front());
    std::stable_sort(g.begin(), g.end(),
                     [&](int32_t x, int32_t y) { return Dot2D(P(x) - o, d) < Dot2D(P(y) - o, d); });
    for (size_t i = 0; i + 1 < g.size(); ++i) {
      if (!Lists(g[i], g[i + 1])) {
        AddNeighbour(g[i], g[i + 1]);
        AddNeighbour(g[i + 1], g[i]);
      }
    }
    // At a chain end, dPrev or eNext is c itself. No vertex lists itself, so nothing on that side
    // is kept.
    for (size_t i = 0; i < g.size(); ++i) {
      const int32_t c = g[i];
      const int32_t dPrev = i > 0 ? g[i - 1] : c;
      const int32_t eNext = i + 1 < g.size() ? g[i + 1] : c;
      // Touched before its list shrinks, so the straight-vertex sweep looks at it again.
      Touch(c);
      auto& list = V(c).neighbours;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const auto& entry) {
                                  return entry.first != dPrev && entry.first != eNext &&
                                         std::find(g.begin(), g.end(), entry.first) != g.end();
                                }),
                 list.end());
      // The kept chain links no longer mark a collinear entry.
      for (auto& entry : list)
        if (entry.first == dPrev || entry.first == eNext) entry.second = 0;
    }
  }
  // The first pass walks the face on the side of each step g[i] → g[i + 1], the second the face on
  // the side of the reverse step, and each face found is cut into ears again.
  std::vector<int32_t> loop;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& g : groups) {
      for (size_t i = 0; i + 1 < g.size(); ++i) {
        const bool found = pass == 0 ? WalkFaceInto(g[i], g[i + 1], loop) : WalkFaceInto(g[i + 1], g[i], loop);
        if (found) CutFaceEars(loop);
      }
    }
  }
}

// Hole edge k ends where edge k + 1 (mod m) starts. A crossing at t ≈ 1 on one edge and t ≈ 0 on
// the next is therefore one point: with m = 4, (k = 3, t = 1) and (k = 0, t = 0) match. On the
// same edge only an exactly equal t matches.
bool TessellationMesh::SameCrossingPoint(const Crossing& a, const Crossing& b, size_t m) {
  if (FuzzyEqualFloat(a.t, 1.0f) && FuzzyZero(b.t) && b.k == (a.k + 1) % m) return true;
  if (FuzzyZero(a.t) && FuzzyEqualFloat(b.t, 1.0f) && a.k == (b.k + 1) % m) return true;
  return a.k == b.k && a.t == b.t;
}

// Rewrites only the first entry for `from`, in place, so it keeps its slot in the angle order. The
// NaN angle makes AddNeighbour compute it again when it is needed. `found` is only ever set, never
// cleared.
void TessellationMesh::ReplaceNeighbour(int32_t vertex, int32_t from, int32_t to, bool& found) {
  for (auto& e : V(vertex).neighbours) {
    if (e.first == from) {
      e.first = to;
      e.angle = std::numeric_limits<float>::quiet_NaN();
      Touch(vertex);
      found = true;
      return;
    }
  }
}

// Takes the hole by value: a hole vertex lying on a mesh vertex is replaced in d by that vertex.
// Returns false, changing nothing, when the hole crosses no edge and lies outside the outline or
// the mesh has no edge.
bool TessellationMesh::InsertHole(std::vector<int32_t> d) {
  const size_t m = d.size();
  // Only mesh edges near the hole can cross it.
  Point2f lo = P(d[0]), hi = P(d[0]);
  for (int32_t x : d) {
    lo = {MinOf(lo.x, P(x).x), MinOf(lo.y, P(x).y)};
    hi = {MaxOf(hi.x, P(x).x), MaxOf(hi.y, P(x).y)};
  }
  std::vector<std::pair<int32_t, int32_t>> nearEdges;
  for (const auto& vv : vertices) {
    for (const auto& e : vv.neighbours) {
      // Each edge is listed by both its ends; only the end with the smaller index takes it, so
      // each edge is tested once.
      if (e.first <= vv.index) continue;
      if (SegmentBoxesMeet(lo, hi, vv.position, P(e.first))) nearEdges.emplace_back(vv.index, e.first);
    }
  }
  // The near edges' ends in arrays, so that the box test against each hole
  // edge runs as one branch-free (vectorised) pass; the edges it passes are
  // then tested in their order as before.
  const size_t ne = nearEdges.size();
  // One allocation holds four arrays of ne floats: the x and y of each edge's first end, then of
  // its second.
  std::vector<float> ends(4 * ne);
  float* vxs = ends.data();
  float* vys = vxs + ne;
  float* wxs = vys + ne;
  float* wys = wxs + ne;
  for (size_t q = 0; q < ne; ++q) {
    vxs[q] = P(nearEdges[q].first).x;
    vys[q] = P(nearEdges[q].first).y;
    wxs[q] = P(nearEdges[q].second).x;
    wys[q] = P(nearEdges[q].second).y;
  }
  std::vector<uint32_t> meets(ne);
  std::vector<Crossing> crossings;
  for (size_t k = 0; k < m; ++k) {
    const Point2f& h0 = P(d[k]);
    const Point2f& h1 = P(d[(k + 1) % m]);
    // SegmentBoxesMeet(h0, h1, v, w) with the hole edge's part hoisted.
    const float hMaxX = MaxOf(h0.x, h1.x), hMinX = MinOf(h0.x, h1.x);
    const float hMaxY = MaxOf(h0.y, h1.y), hMinY = MinOf(h0.y, h1.y);
    const float marginBase = std::fabs(h0.x) + std::fabs(h0.y);
    uint32_t any = 0;
    for (size_t q = 0; q < ne; ++q) {
      const float qx = vxs[q], qy = vys[q], rx = wxs[q], ry = wys[q];
      // The margin grows with the coordinates' size, so boxes that only just touch after rounding
      // still count as meeting.
      const float margin = 1e-4f * (marginBase + std::fabs(qx) + std::fabs(qy) + 1.0f);
      const uint32_t apart = static_cast<uint32_t>(hMaxX + margin < SelectMin(qx, rx)) |
                             static_cast<uint32_t>(SelectMax(qx, rx) + margin < hMinX) |
                             static_cast<uint32_t>(hMaxY + margin < SelectMin(qy, ry)) |
                             static_cast<uint32_t>(SelectMax(qy, ry) + margin < hMinY);
      meets[q] = apart ^ 1u;
      any |= apart ^ 1u;
    }
    if (!any) continue;
    for (size_t q = 0; q < ne; ++q) {
      if (!meets[q]) continue;
      const int32_t v = nearEdges[q].first, w = nearEdges[q].second;
      float t, u;
      if (!SegmentIntersection(h0, h1, P(v), P(w), t, u)) continue;
      // The range is inclusive, so touches at either segment's end are kept. Repeats of one point
      // are merged after the sort.
      if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) continue;
      Crossing c;
      c.u = u;
      c.t = t;
      c.w = w;
      c.v = v;
      c.k = k;
      crossings.push_back(c);
    }
  }

  std::vector<int32_t> ring;
  if (!crossings.empty()) {
    // Sorted by hole edge, then by t: the crossings' order along the hole ring. The stable sort
    // keeps the edge order for equal keys.
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
      return a.k != b.k ? a.k < b.k : a.t < b.t;
    });
    std::vector<Crossing> kept;
    // Only neighbours in the sorted order are compared, so a repeat must come right after its
    // twin.
    for (const auto& c : crossings)
      if (kept.empty() || !SameCrossingPoint(kept.back(), c, m)) kept.push_back(c);
    crossings = std::move(kept);
    for (size_t ci = 0; ci < crossings.size(); ++ci) {
      Crossing& c = crossings[ci];
      const size_t k1 = (c.k + 1) % m;
      int32_t vx;
      // At an end of the mesh edge, that mesh vertex is used. If the crossing is also at a hole
      // vertex, d is snapped to it. At a hole vertex inside the mesh edge, the hole vertex is
      // used; otherwise a new vertex is made at u along the edge.
      if (FuzzyZero(c.u) || FuzzyEqualFloat(c.u, 1.0f)) {
        vx = FuzzyZero(c.u) ? c.v : c.w;
        if (FuzzyZero(c.t))
          d[c.k] = vx;
        else if (FuzzyEqualFloat(c.t, 1.0f))
          d[k1] = vx;
      } else if (FuzzyZero(c.t)) {
        vx = d[c.k];
      } else if (FuzzyEqualFloat(c.t, 1.0f)) {
        vx = d[k1];
      } else {
        vx = AddVertex(LerpPoint(P(c.v), P(c.w), c.u));
      }
      c.vertex = vx;
      // Nothing to split when the crossing is an end of the mesh edge.
      if (vx == c.v || vx == c.w) continue;
      bool inV = false, inW = false;
      for (const auto& e : V(c.v).neighbours) inV |= e.first == c.w;
      for (const auto& e : V(c.w).neighbours) inW |= e.first == c.v;
      int32_t lo = c.v, hi = c.w;
      // The edge v–w is gone once an earlier crossing split it. The nearest earlier crossings
      // below and above u on the same edge give the piece this one lies on. For example, after a
      // split at u = 0.3 with vertex 50, a crossing at u = 0.6 splits 50–w.
      if (!inV || !inW) {
        // An earlier crossing split this edge: split the piece this one lies on.
        float loU = 0.0f, hiU = 1.0f;
        for (size_t pj = 0; pj < ci; ++pj) {
          const Crossing& o = crossings[pj];
          if (o.v != c.v || o.w != c.w) continue;
          if (o.u < c.u && o.u >= loU) {
            loU = o.u;
            lo = o.vertex;
          }
          if (o.u > c.u && o.u <= hiU) {
            hiU = o.u;
            hi = o.vertex;
          }
        }
      }
      if (vx == lo || vx == hi) continue;
      bool found = false;
      // The split point lies on the segment lo–hi, so each end's entry keeps its direction and is
      // repointed in place; vx then gets its two entries sorted in.
      ReplaceNeighbour(lo, hi, vx, found);
      AddNeighbour(vx, lo);
      found = false;
      ReplaceNeighbour(hi, lo, vx, found);
      AddNeighbour(vx, hi);
    }
    const size_t count = crossings.size();
    // The ring takes each crossing vertex, then the hole vertices up to the next crossing's edge.
    // With m = 5 and crossings on edges 1 and 3, steps = 2 adds d[2] and d[3]. A single crossing
    // goes round all m vertices.
    for (size_t i = 0; i < count; ++i) {
      const Crossing& ci = crossings[i];
      const Crossing& cj = crossings[(i + 1) % count];
      if (ring.empty() || ring.back() != ci.vertex) ring.push_back(ci.vertex);
      size_t steps = (cj.k + m - ci.k) % m;
      if (count == 1 || cj.k < ci.k) steps = steps == 0 ? m : steps;
      for (size_t s = 1; s <= steps; ++s) {
        const int32_t hv = d[(ci.k + s) % m];
        if (ring.back() != hv) ring.push_back(hv);
      }
    }
    // Drops the closing repeat of the first vertex.
    if (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
    for (int32_t r : ring) {
      // Marked closed while the ring's edges are added, so AddNeighbour sorts their entries as a
      // full turn, not as an open fan.
      V(r).closed = 1;
      Touch(r);
    }
    for (size_t i = 0; i < ring.size(); ++i) AddEdge(ring[i], ring[(i + 1) % ring.size()]);
  } else {
    // Crossing nothing, the hole lies wholly inside the outline or wholly
    // outside it; a bridge to one outside would fold faces over the mesh.
    if (!InsidePolygon(vertices, outline_, P(d[0]).x, P(d[0]).y)) return false;
    // Finds the edge nearest to the hole's first vertex, by distance to its closest point. f is
    // that edge's lower-index end.
    const Point2f& first = P(d[0]);
    int32_t f = -1;
    float bestD = 0.0f;
    for (const auto& vv : vertices) {
      for (const auto& e : vv.neighbours) {
        if (e.first < vv.index) continue;
        const float dist = SquaredDistance(ClosestPointOnSegment(vv.position, P(e.first), first), first);
        if (f < 0 || dist < bestD) {
          f = vv.index;
          bestD = dist;
        }
      }
    }
    if (f < 0) return false;
    for (int32_t r : d) {
      V(r).closed = 1;
      Touch(r);
    }
    for (size_t i = 0; i < m; ++i) AddEdge(d[i], d[(i + 1) % m]);
    // The hole is bridged from f to its nearest hole vertex r. The entries on either side of r in
    // f's angle order are then bridged to their own nearest hole vertices.
    const int32_t r = NearestRingVertex(f, d);
    AddEdge(f, r);
    {
      const auto list = V(f).neighbours;  // copy: AddEdge below changes it
      const size_t n = list.size();
      size_t at = 0;
      for (size_t q = 0; q < n; ++q)
        if (list[q].first == r) at = q;
      // With one entry there are no sides to bridge; the indices wrap around the list.
      if (n > 1) {
        const int32_t before = list[(at + n - 1) % n].first;
        const int32_t after = list[(at + 1) % n].first;
        AddEdge(before, NearestRingVertex(before, d));
        AddEdge(after, NearestRingVertex(after, d));
      }
    }
    ring = d;
    // When r leads the ring it is rotated to the end.
    if (ring.front() == r) std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  }

  std::vector<int32_t> loop;
  // Open the ring: the hole's inside becomes the gap of each fan.
  const size_t rn = ring.size();
  for (size_t i = 0; i < rn; ++i) {
    const int32_t c = ring[i];
    const int32_t prev = ring[(i + rn - 1) % rn];
    auto& list = V(c).neighbours;
    // The previous ring vertex is rotated to the front, so the open fan starts from it. A list
    // without that entry keeps its order.
    for (size_t q = 0; q < list.size(); ++q) {
      if (list[q].first == prev) {
        std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(q), list.end());
        break;
      }
    }
    V(c).closed = 0;
    Touch(c);
  }
  // The face beside each ring step is cut again, then every face around each crossing vertex from
  // its second entry on.
  for (size_t i = 0; i < rn; ++i) {
    if (WalkFaceInto(ring[i], ring[(i + 1) % rn], loop)) RetriangulateFace(loop);
  }
  for (const auto& c : crossings) {
    for (size_t p = 1; p < V(c.vertex).neighbours.size(); ++p) {
      if (WalkFaceInto(c.vertex, V(c.vertex).neighbours[p].first, loop)) RetriangulateFace(loop);
    }
  }
  return true;
}

// outline must not be empty; its first vertex seeds the box. A triangle turned round past the flat
// tolerance fails at once. A nearly flat one counts toward the area sum but skips the centroid
// test.
bool TessellationMesh::TilesRegion(const std::vector<int32_t>& outline, const std::vector<std::vector<int32_t>>& holes,
                                   std::unique_ptr<SlabTriangulation>& slabs) const {
  double minX = P(outline[0]).x, maxX = minX, minY = P(outline[0]).y, maxY = minY;
  for (int32_t i : outline) {
    minX = std::min(minX, static_cast<double>(P(i).x)), maxX = std::max(maxX, static_cast<double>(P(i).x));
    minY = std::min(minY, static_cast<double>(P(i).y)), maxY = std::max(maxY, static_cast<double>(P(i).y));
  }
  // Rounding: of the crossing points added in float, and of the area of a
  // triangle whose corners lie on one line.
  const double span = maxX - minX + maxY - minY + 1.0;
  // With a box of 100 by 50, span is 151 and slack is 1e-7 × 151², about 0.0023.
  const double slack = 1e-7 * span * span;
  const RowedPolygon outlineRows(vertices, outline);
  std::vector<RowedPolygon> holeRows;
  holeRows.reserve(holes.size());
  for (const auto& h : holes) holeRows.emplace_back(vertices, h);
  double sum = 0.0;
  for (const auto& t : triangles) {
    const Point2f& a = P(t[0]);
    const Point2f& b = P(t[1]);
    const Point2f& c = P(t[2]);
    // Listed clockwise: counter-clockwise area is the negated shoelace.
    const double area = -0.5 * ((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                                (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y));
    const double longest = std::sqrt(std::max({SquaredDistance(a, b), SquaredDistance(b, c), SquaredDistance(c, a)}));
    // The tolerance grows with the triangle's longest edge: span 151 and a longest edge of 10 give
    // 0.00151.
    const double flat = 1e-6 * span * longest;
    if (area < -flat) return false;
    sum += area;
    if (area <= flat) continue;
    const double cx = (static_cast<double>(a.x) + b.x + c.x) / 3.0;
    const double cy = (static_cast<double>(a.y) + b.y + c.y) / 3.0;
    // The centroid of a triangle that is not flat lies strictly inside it. It must be inside the
    // outline and outside every hole, each by the even-odd rule.
    if (!outlineRows.Contains(cx, cy)) return false;
    for (const auto& h : holeRows)
      if (h.Contains(cx, cy)) return false;
  }
  // The absolute shoelace area, so the ring's direction does not matter.
  auto ringArea = [&](const std::vector<int32_t>& ring) {
    double a = 0.0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
      const Point2f& p = P(ring[i]);
      const Point2f& q = P(ring[(i + 1) % n]);
      a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return std::fabs(0.5 * a);
  };
  // Holes apart from one another inside the outline, as glyphs have them,
  // leave the outline's area less theirs; only other holes need the slabs'
  // exact area.
  double apart = ringArea(outline);
  for (const auto& h : holes) apart -= ringArea(h);
  // The tolerance is relative, 1e-5 of the expected area, plus slack: an area of 1000 allows about
  // 0.01 + slack.
  if (std::fabs(sum - apart) <= 1e-5 * std::fabs(apart) + slack) return true;
  std::vector<Point2f> positions;
  positions.reserve(vertices.size());
  for (const auto& v : vertices) positions.push_back(v.position);
  // Kept in `slabs`, so that Build can triangulate with the same slabs when the check fails.
  slabs = std::make_unique<SlabTriangulation>(positions, outline, holes);
  return std::fabs(sum - slabs->FilledArea()) <= 1e-5 * slabs->FilledArea() + slack;
}

}  // namespace kavo::lumo::lib
