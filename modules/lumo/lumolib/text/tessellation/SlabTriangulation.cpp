/*
 * Triangulates a polygon with holes by cutting it into horizontal slabs. The constructor keeps the
 * non-horizontal edges, oriented upward, and collects every height where an edge ends or two edges
 * properly cross. For each slab it records the trapezoids inside the outline and outside every
 * hole, and sums their area. Triangulate gives each trapezoid corner a vertex, reusing original
 * endpoints and sharing new ones per edge and height. It then zips each trapezoid's bottom and top
 * into triangles.
 */
#include "modules/lumo/lumolib/text/tessellation/SlabTriangulation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace kavo::lumo::lib {

using zytl::geometry::Point2f;

double SlabTriangulation::Edge::XAt(double y) const {
  // At exact endpoint heights the stored x is returned, so corners at an endpoint match that
  // vertex without rounding. by never equals ay, because horizontal edges are dropped.
  if (y == ay) return ax;
  if (y == by) return bx;
  return ax + (bx - ax) * (y - ay) / (by - ay);
}

SlabTriangulation::SlabTriangulation(const std::vector<Point2f>& positions, const std::vector<int32_t>& outline,
                                     const std::vector<std::vector<int32_t>>& holes) {
  auto addRing = [&](const std::vector<int32_t>& ring, size_t id) {
    for (size_t k = 0, m = ring.size(); k < m; ++k) {
      int32_t a = ring[k], b = ring[(k + 1) % m];
      const Point2f* p = &positions[static_cast<size_t>(a)];
      const Point2f* q = &positions[static_cast<size_t>(b)];
      // Horizontal edges bound no slab's inside.
      if (p->y == q->y) continue;
      // Edges are stored bottom to top (ay < by), which the sweep and XAt rely on.
      if (p->y > q->y) {
        std::swap(a, b);
        std::swap(p, q);
      }
      edges_.push_back({a, b, p->x, p->y, q->x, q->y, id});
    }
  };
  // Fewer than three outline points leave no edges, so there are no slabs, no pieces and area
  // stays 0.
  if (outline.size() < 3) return;
  addRing(outline, 0);
  for (size_t h = 0; h < holes.size(); ++h)
    if (holes[h].size() >= 3) addRing(holes[h], h + 1);

  std::vector<size_t> byLow(edges_.size());
  std::iota(byLow.begin(), byLow.end(), size_t{0});
  std::sort(byLow.begin(), byLow.end(), [&](size_t x, size_t y) { return edges_[x].ay < edges_[y].ay; });
  for (const Edge& e : edges_) {
    heights_.push_back(e.ay);
    heights_.push_back(e.by);
  }
  // Proper crossings, in double: where two edges cross, their order along a
  // slab changes, so the crossing's height bounds slabs too.
  for (size_t s = 0; s < byLow.size(); ++s) {
    const Edge& p = edges_[byLow[s]];
    // byLow is sorted by lower end, so once an edge starts at or above p's top, no later edge can
    // overlap p in y.
    for (size_t r = s + 1; r < byLow.size() && edges_[byLow[r]].ay < p.by; ++r) {
      const Edge& q = edges_[byLow[r]];
      if (std::max(p.ax, p.bx) < std::min(q.ax, q.bx) || std::max(q.ax, q.bx) < std::min(p.ax, p.bx)) continue;
      const double dx = p.bx - p.ax, dy = p.by - p.ay, ex = q.bx - q.ax, ey = q.by - q.ay;
      const double den = dx * ey - dy * ex;
      if (den == 0.0) continue;
      const double fx = q.ax - p.ax, fy = q.ay - p.ay;
      const double t = (fx * ey - fy * ex) / den;
      const double u = (fx * dy - fy * dx) / den;
      constexpr double kEnd = 1e-9;
      // Parameters within 1e-9 of an end are rejected, so edges meeting at a shared vertex don't
      // count as crossing.
      if (!(t > kEnd && t < 1.0 - kEnd && u > kEnd && u < 1.0 - kEnd)) continue;
      const double y = p.ay + t * dy;
      if (!(y > p.ay && y < p.by && y > q.ay && y < q.by)) continue;
      crossings_.push_back({byLow[s], byLow[r], p.ax + t * dx, y});
      heights_.push_back(y);
    }
  }
  std::sort(heights_.begin(), heights_.end());
  heights_.erase(std::unique(heights_.begin(), heights_.end()), heights_.end());

  std::vector<size_t> active;
  std::vector<std::pair<double, size_t>> row;
  std::vector<char> holeOdd(holes.size() + 1, 0);
  size_t next = 0;
  for (size_t j = 0; j + 1 < heights_.size(); ++j) {
    // Edges starting at y0 join and those ending at y0 leave. No edge ends or crosses inside (y0,
    // y1), so the x order at the midpoint holds across the whole slab.
    const double y0 = heights_[j], y1 = heights_[j + 1];
    while (next < byLow.size() && edges_[byLow[next]].ay <= y0) active.push_back(byLow[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t e) { return edges_[e].by <= y0; }),
                 active.end());
    const double ym = 0.5 * (y0 + y1);
    row.clear();
    for (size_t e : active) row.emplace_back(edges_[e].XAt(ym), e);
    std::sort(row.begin(), row.end());
    std::fill(holeOdd.begin(), holeOdd.end(), 0);
    int oddHoles = 0;
    // Parity per ring: the gap right of row[i] is filled when the outline has been passed an odd
    // number of times and no hole has. Edges of outline, hole, hole, outline give gaps filled,
    // empty, filled.
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      const size_t ring = edges_[row[i].second].ring;
      holeOdd[ring] ^= 1;
      if (ring != 0) oddHoles += holeOdd[ring] ? 1 : -1;
      if (!holeOdd[0] || oddHoles != 0) continue;
      pieces_.push_back({j, row[i].second, row[i + 1].second});
      // A trapezoid's area is its width at mid-height times its height: a width of 3 at ym and a
      // height of 2 add 6.
      area_ += (row[i + 1].first - row[i].first) * (y1 - y0);
    }
  }
}

std::vector<std::array<int32_t, 3>> SlabTriangulation::Triangulate(int32_t firstAdded,
                                                                   std::vector<Point2f>& added) const {
  std::vector<std::array<int32_t, 3>> triangles;
  const size_t boundaries = heights_.size();
  // One vertex per edge and boundary height, so trapezoids above and below share their corners.
  std::unordered_map<size_t, int32_t> onEdge;  // edge * boundaries + boundary -> vertex
  // The double x of each vertex, used to order corners along a boundary.
  std::unordered_map<int32_t, double> xOf;
  auto newVertex = [&](double x, double y) {
    added.push_back({static_cast<float>(x), static_cast<float>(y)});
    const int32_t v = firstAdded + static_cast<int32_t>(added.size() - 1);
    xOf[v] = x;
    return v;
  };
  // Both edges through a crossing share its vertex.
  for (const Crossing& c : crossings_) {
    // c.y was itself pushed into heights_, so lower_bound lands on its exact boundary. emplace
    // keeps an earlier vertex if the edge already has one at that height.
    const size_t j = static_cast<size_t>(std::lower_bound(heights_.begin(), heights_.end(), c.y) - heights_.begin());
    const int32_t v = newVertex(c.x, c.y);
    onEdge.emplace(c.first * boundaries + j, v);
    onEdge.emplace(c.second * boundaries + j, v);
  }
  auto vertexAt = [&](size_t e, size_t j) {
    const Edge& edge = edges_[e];
    const double y = heights_[j];
    if (y == edge.ay) {
      xOf[edge.a] = edge.ax;
      return edge.a;
    }
    if (y == edge.by) {
      xOf[edge.b] = edge.bx;
      return edge.b;
    }
    const auto found = onEdge.find(e * boundaries + j);
    if (found != onEdge.end()) return found->second;
    const int32_t v = newVertex(edge.XAt(y), y);
    onEdge.emplace(e * boundaries + j, v);
    return v;
  };

  struct Corners {
    int32_t bottomLeft, bottomRight, topLeft, topRight;
  };
  std::vector<Corners> corners;
  corners.reserve(pieces_.size());
  std::vector<std::vector<std::pair<double, int32_t>>> onLine(boundaries);
  for (const Piece& p : pieces_) {
    const Corners c{vertexAt(p.left, p.slab), vertexAt(p.right, p.slab), vertexAt(p.left, p.slab + 1),
                    vertexAt(p.right, p.slab + 1)};
    corners.push_back(c);
    for (int32_t v : {c.bottomLeft, c.bottomRight}) onLine[p.slab].emplace_back(xOf[v], v);
    for (int32_t v : {c.topLeft, c.topRight}) onLine[p.slab + 1].emplace_back(xOf[v], v);
  }
  for (auto& line : onLine) {
    std::sort(line.begin(), line.end());
    // unique drops a corner listed twice by pieces that share it.
    line.erase(std::unique(line.begin(), line.end()), line.end());
  }
  // A side of a trapezoid takes every corner of the slab beyond it that
  // lies on it: no vertex of one triangle sits on the edge of another.
  auto side = [&](size_t j, int32_t left, int32_t right, std::vector<int32_t>& chain) {
    chain.assign(1, left);
    const double xl = xOf[left], xr = xOf[right];
    for (const auto& entry : onLine[j])
      if (entry.first > xl && entry.first < xr && entry.second != left && entry.second != right)
        chain.push_back(entry.second);
    // When left and right are one vertex, this side is a single point and the trapezoid is a
    // triangle.
    if (right != left) chain.push_back(right);
  };
  std::vector<int32_t> bottom, top;
  for (size_t n = 0; n < pieces_.size(); ++n) {
    const Corners& c = corners[n];
    side(pieces_[n].slab, c.bottomLeft, c.bottomRight, bottom);
    side(pieces_[n].slab + 1, c.topLeft, c.topRight, top);
    const double bottomWidth = xOf[bottom.back()] - xOf[bottom.front()];
    const double topWidth = xOf[top.back()] - xOf[top.front()];
    auto along = [&](const std::vector<int32_t>& chain, size_t k, double width) {
      // Positions along a side run from 0 to 1. A zero-width side counts as 1 throughout, so the
      // other side is walked first.
      return width > 0.0 ? (xOf[chain[k]] - xOf[chain.front()]) / width : 1.0;
    };
    size_t i = 0, k = 0;
    // Steps along whichever side's next vertex is no further along. A bottom at x 0, 1, 2 and a
    // top at x 0.5, 1.5 give two bottom steps, then one top step: three triangles. In general m
    // and n side vertices yield m + n − 2.
    while (i + 1 < bottom.size() || k + 1 < top.size()) {
      const bool onBottom = k + 1 >= top.size() ||
                            (i + 1 < bottom.size() && along(bottom, i + 1, bottomWidth) <= along(top, k + 1, topWidth));
      // Counter-clockwise (b, b', t) or (b, t', t), listed the other way round.
      const std::array<int32_t, 3> t =
          onBottom ? std::array<int32_t, 3>{top[k], bottom[i + 1], bottom[i]}
                   : std::array<int32_t, 3>{top[k], top[k + 1], bottom[i]};
      // A triangle naming a vertex twice has no area and is dropped.
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) triangles.push_back(t);
      if (onBottom)
        ++i;
      else
        ++k;
    }
  }
  return triangles;
}

}  // namespace kavo::lumo::lib
