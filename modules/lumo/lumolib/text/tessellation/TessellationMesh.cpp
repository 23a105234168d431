#include "modules/lumo/lumolib/text/tessellation/TessellationMesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"
#include "modules/lumo/lumolib/text/tessellation/SlabTriangulation.h"

namespace kavo::lumo::lib {

using namespace zytl::geometry;
using zytl::matl::FuzzyEqualFloat;

namespace {
constexpr float kPi = 3.14159265358979f;

// Even-odd containment of (x, y) in the polygon through the listed vertices.
bool InsidePolygon(const std::vector<TessellationVertex>& table, const std::vector<int32_t>& poly, double x,
                   double y) {
  bool inside = false;
  for (size_t i = 0, n = poly.size(), j = n - 1; i < n; j = i++) {
    const Point2f& a = table[static_cast<size_t>(poly[i])].position;
    const Point2f& b = table[static_cast<size_t>(poly[j])].position;
    if ((a.y > y) != (b.y > y) && x < (static_cast<double>(b.x) - a.x) * (y - a.y) / (static_cast<double>(b.y) - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

// InsidePolygon for many points against one polygon: the edges are filed
// by the rows of y they reach, and a point tests only the edges of its row.
// An edge missing from a row lies wholly above or below every y of the row,
// so it could not have changed the count.
class RowedPolygon {
 public:
  RowedPolygon(const std::vector<TessellationVertex>& table, const std::vector<int32_t>& poly) {
    const size_t n = poly.size();
    if (n == 0) return;
    edges_.reserve(n);
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      edges_.push_back({table[static_cast<size_t>(poly[i])].position, table[static_cast<size_t>(poly[j])].position});
    minY_ = maxY_ = edges_[0].a.y;
    for (const Edge& e : edges_) {
      minY_ = std::min(minY_, e.a.y);
      maxY_ = std::max(maxY_, e.a.y);
    }
    rows_ = std::max<size_t>(1, std::min<size_t>(n / 4, 256));
    height_ = (static_cast<double>(maxY_) - minY_) / static_cast<double>(rows_);
    bounds_.resize(rows_ + 1);
    for (size_t k = 0; k <= rows_; ++k) bounds_[k] = minY_ + height_ * static_cast<double>(k);
    bounds_[rows_] = maxY_;
    // Count, then fill (compressed rows).
    offsets_.assign(rows_ + 1, 0);
    std::vector<std::pair<size_t, size_t>> spans(n);
    for (size_t e = 0; e < n; ++e) {
      const double lo = std::min(edges_[e].a.y, edges_[e].b.y), hi = std::max(edges_[e].a.y, edges_[e].b.y);
      // Rows k with lo <= bounds[k + 1] and hi >= bounds[k].
      size_t first = Row(lo), last = Row(hi);
      while (first > 0 && lo <= bounds_[first]) --first;
      while (last + 1 < rows_ && hi >= bounds_[last + 1]) ++last;
      spans[e] = {first, last};
      for (size_t k = first; k <= last; ++k) ++offsets_[k];
    }
    size_t total = 0;
    for (size_t k = 0; k < rows_; ++k) {
      const size_t c = offsets_[k];
      offsets_[k] = total;
      total += c;
    }
    offsets_[rows_] = total;
    members_.resize(total);
    std::vector<size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (size_t e = 0; e < n; ++e)
      for (size_t k = spans[e].first; k <= spans[e].second; ++k) members_[fill[k]++] = static_cast<uint32_t>(e);
  }

  bool Contains(double x, double y) const {
    // Outside the y range every edge lies wholly above or below.
    if (edges_.empty() || !(y >= minY_ && y < maxY_)) return false;
    size_t k = Row(y);
    while (k > 0 && y < bounds_[k]) --k;
    while (k + 1 < rows_ && y > bounds_[k + 1]) ++k;
    bool inside = false;
    for (size_t m = offsets_[k]; m < offsets_[k + 1]; ++m) {
      const Point2f& a = edges_[members_[m]].a;
      const Point2f& b = edges_[members_[m]].b;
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

constexpr float kTwoPi = 6.28318530717959f;

// MinOf and MaxOf without short-circuits, which would keep the ear search
// from being vectorised.
inline float SelectMin(float a, float b) { return ((a < b) | (b != b)) ? a : b; }
inline float SelectMax(float a, float b) { return ((a > b) | (b != b)) ? a : b; }


float Wrap(float a) { return a < 0.0f ? a + kTwoPi : a; }

}  // namespace

int32_t TessellationMesh::AddVertex(const Point2f& position) {
  TessellationVertex v;
  v.position = position;
  v.index = static_cast<int32_t>(vertices.size());
  // Room for a usual fan at once rather than growing one by one.
  v.neighbours.reserve(8);
  vertices.push_back(std::move(v));
  return vertices.back().index;
}

float TessellationMesh::Angle(int32_t from, int32_t to) const {
  const Point2f& v = P(from);
  const Point2f& x = P(to);
  return std::atan2(-(x.y - v.y), x.x - v.x) + kPi;
}

float TessellationMesh::CachedAngle(int32_t from, int32_t to) {
  const auto f = static_cast<size_t>(from);
  if (f >= knownAngleCounts_.size()) {
    knownAngleCounts_.resize(vertices.size(), 0);
    knownAngles_.resize(vertices.size() * kKnownAngles);
  }
  KnownAngle* known = &knownAngles_[f * kKnownAngles];
  const size_t count = knownAngleCounts_[f];
  for (size_t k = 0; k < count; ++k)
    if (known[k].to == to) return known[k].angle;
  const float angle = Angle(from, to);
  if (count < kKnownAngles) {
    known[count] = {to, angle};
    knownAngleCounts_[f] = static_cast<uint8_t>(count + 1);
  }
  return angle;
}

bool TessellationMesh::Lists(int32_t v, int32_t w) const {
  for (const auto& n : V(v).neighbours)
    if (n.first == w) return true;
  return false;
}

void TessellationMesh::AddEdge(int32_t a, int32_t b) {
  if (a == b) return;
  AddNeighbour(a, b);
  AddNeighbour(b, a);
}

Point2f TessellationMesh::NeighbourCentroid(int32_t x) const {
  const TessellationVertex& vx = V(x);
  float sx = vx.position.x, sy = vx.position.y;
  int count = 1;
  if (vx.closed) {
    for (const auto& n : vx.neighbours) {
      sx += P(n.first).x;
      sy += P(n.first).y;
      ++count;
    }
  } else {
    if (!vx.neighbours.empty()) {
      sx += P(vx.neighbours.front().first).x;
      sy += P(vx.neighbours.front().first).y;
      ++count;
    }
    if (vx.neighbours.size() >= 2) {
      sx += P(vx.neighbours.back().first).x;
      sy += P(vx.neighbours.back().first).y;
      ++count;
    }
  }
  return {sx / static_cast<float>(count), sy / static_cast<float>(count)};
}

void TessellationMesh::AddNeighbour(int32_t vi, int32_t w) {
  if (w == vi || Lists(vi, w)) return;
  auto& list = V(vi).neighbours;
  if (list.empty() || list.size() == 1) {
    list.emplace_back(w, 0);
    return;
  }
  const bool open = !V(vi).closed;
  const Point2f& vp = P(vi);
  auto angleFromV = [&](const Point2f& x) { return std::atan2(-(x.y - vp.y), x.x - vp.x) + kPi; };
  const float tw = CachedAngle(vi, w);
  int32_t mark = 0;
  const size_t size = list.size();
  // Each entry's angle once, not once per pair it is in.
  angles_.resize(size);
  for (size_t q = 0; q < size; ++q) angles_[q] = CachedAngle(vi, list[q].first);
  for (size_t i = 0; i < size; ++i) {
    const size_t f = (i + 1) % size;
    const int32_t ni = list[i].first;
    const int32_t nf = list[f].first;
    const float l = Wrap(tw - angles_[i]);
    const float g = Wrap(angles_[f] - angles_[i]);
    mark = FuzzyZero(l) ? 1 : 0;
    if (mark) marksPresent_ = true;
    if (l < g) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), {w, mark});
      return;
    }
    if (l == g) {
      if (open && f == 0) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), {w, mark});
        list[0].second = 1;
        marksPresent_ = true;
        return;
      }
      if (open && i == 0) continue;
      const Point2f c1 = NeighbourCentroid(ni);
      const Point2f c2 = NeighbourCentroid(nf);
      const float a1 = angleFromV(c1);
      const float u = Wrap(tw - a1);
      const float v = Wrap(angleFromV(c2) - a1);
      if (u <= v) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), {w, mark});
        list[f == 0 ? 0 : i + 2].second = 1;
        marksPresent_ = true;
        return;
      }
    }
  }
  if (mark) marksPresent_ = true;
  list.insert(list.begin() + 1, {w, mark});
}

namespace {

// The ear test over the front's positions held as coordinate arrays with
// the first point repeated at the end, so that edge j runs from j to j + 1.
// The search over the other points is the hot loop of the triangulation
// and mostly ends finding nothing: it runs without branches (so that the
// compiler vectorises it) and flags the points that block the ear or whose
// edge may cross the diagonal; only those are looked at one by one. A point
// either blocks the ear or not, so the order of the look changes nothing.
// `toPrevious` and `toNext` receive the unit directions from point i to its
// neighbours, which the score needs too.
bool IsEarOf(FrontCoordinates& f, size_t i, Vector2f& toPrevious, Vector2f& toNext) {
  const size_t n = f.xs.size() - 1;
  const size_t p = (i + n - 1) % n;
  const size_t x = (i + 1) % n;
  const float* xs = f.xs.data();
  const float* ys = f.ys.data();
  const Point2f pp{xs[p], ys[p]};
  const Point2f pi{xs[i], ys[i]};
  const Point2f px{xs[x], ys[x]};
  if (FuzzyZero(Cross2D(pp - pi, px - pi))) return false;
  const Vector2f e1 = NormalizedOrSame(pi - pp);
  const Vector2f e2 = NormalizedOrSame(px - pi);
  const Vector2f e3 = NormalizedOrSame(pp - px);
  // Negating a difference or a unit vector is exact.
  toPrevious = {-e1.x, -e1.y};
  toNext = e2;
  // SegmentBoxesMeet(pp, px, pj, pj + 1) with the diagonal's part hoisted.
  const float dMaxX = MaxOf(pp.x, px.x), dMinX = MinOf(pp.x, px.x);
  const float dMaxY = MaxOf(pp.y, px.y), dMinY = MinOf(pp.y, px.y);
  const float marginBase = std::fabs(pp.x) + std::fabs(pp.y);
  const auto up = static_cast<uint32_t>(p), ui = static_cast<uint32_t>(i), ux = static_cast<uint32_t>(x);
  const auto last = static_cast<uint32_t>(n - 1);
  f.flags.resize(n);
  uint32_t* flags = f.flags.data();
  uint32_t any = 0;
  for (uint32_t j = 0; j < static_cast<uint32_t>(n); ++j) {
    const float qx = xs[j], qy = ys[j];
    const float rx = xs[j + 1], ry = ys[j + 1];
    const uint32_t j1 = j == last ? 0u : j + 1;
    const uint32_t other = static_cast<uint32_t>((j != up) & (j != ui) & (j != ux));
    const uint32_t otherEdge = other & static_cast<uint32_t>((j1 != up) & (j1 != ui) & (j1 != ux));
    const float margin = 1e-4f * (marginBase + std::fabs(qx) + std::fabs(qy) + 1.0f);
    const uint32_t apart = static_cast<uint32_t>(dMaxX + margin < SelectMin(qx, rx)) |
                           static_cast<uint32_t>(SelectMax(qx, rx) + margin < dMinX) |
                           static_cast<uint32_t>(dMaxY + margin < SelectMin(qy, ry)) |
                           static_cast<uint32_t>(SelectMax(qy, ry) + margin < dMinY);
    // Not right of each edge: cross(edge, unit(d)) >= -1e-5, squared.
    const float d1x = qx - pp.x, d1y = qy - pp.y;
    const float d2x = qx - pi.x, d2y = qy - pi.y;
    const float d3x = qx - px.x, d3y = qy - px.y;
    const float c1 = e1.x * d1y - e1.y * d1x;
    const float c2 = e2.x * d2y - e2.y * d2x;
    const float c3 = e3.x * d3y - e3.y * d3x;
    const uint32_t in1 = static_cast<uint32_t>(c1 >= 0.0f) | static_cast<uint32_t>(c1 * c1 <= 1e-10f * (d1x * d1x + d1y * d1y));
    const uint32_t in2 = static_cast<uint32_t>(c2 >= 0.0f) | static_cast<uint32_t>(c2 * c2 <= 1e-10f * (d2x * d2x + d2y * d2y));
    const uint32_t in3 = static_cast<uint32_t>(c3 >= 0.0f) | static_cast<uint32_t>(c3 * c3 <= 1e-10f * (d3x * d3x + d3y * d3y));
    const uint32_t flag = (otherEdge & (apart ^ 1u)) | ((other & in1 & in2 & in3) << 1);
    flags[j] = flag;
    any |= flag;
  }
  if (!any) return true;
  if (any & 2u) return false;
  for (size_t j = 0; j < n; ++j) {
    if (!flags[j]) continue;
    const Point2f pj{xs[j], ys[j]};
    const Point2f pj1{xs[j + 1], ys[j + 1]};
    float t, u;
    if (SegmentIntersection(pp, px, pj, pj1, t, u) && t > 0.001f && t < 0.999f && u > 0.001f && u < 0.999f)
      return false;
  }
  return true;
}

float EarScoreOf(FrontCoordinates& f, size_t i) {
  Vector2f h, m;
  if (!IsEarOf(f, i, h, m)) return -4.0f;
  if (Cross2D(h, m) > 0.0f) return -2.0f;
  return (Dot2D(h, m) + 1.0f) * 0.5f;
}

}  // namespace

void TessellationMesh::GatherFront(FrontCoordinates& f) const {
  const size_t n = front.size();
  f.xs.resize(n + 1);
  f.ys.resize(n + 1);
  for (size_t k = 0; k < n; ++k) {
    const Point2f& q = P(front[k].first);
    f.xs[k] = q.x;
    f.ys[k] = q.y;
  }
  f.xs[n] = n ? f.xs[0] : 0.0f;
  f.ys[n] = n ? f.ys[0] : 0.0f;
}

bool TessellationMesh::IsEar(size_t i) const {
  FrontCoordinates f;
  GatherFront(f);
  Vector2f h, m;
  return IsEarOf(f, i, h, m);
}

float TessellationMesh::EarScore(size_t i) const {
  FrontCoordinates f;
  GatherFront(f);
  return EarScoreOf(f, i);
}

void TessellationMesh::CutEars(int32_t maximumCuts) {
  FrontCoordinates& f = frontCoordinates_;
  GatherFront(f);
  for (size_t i = 0; i < front.size(); ++i) front[i].second = EarScoreOf(f, i);
  int32_t cuts = 0;
  while (front.size() >= 3 && cuts < maximumCuts) {
    size_t e = 0;
    for (size_t i = 1; i < front.size(); ++i)
      if (front[i].second > front[e].second) e = i;
    const size_t n = front.size();
    const size_t c = (e + n - 1) % n;
    const size_t x = (e + 1) % n;
    triangles.push_back({front[x].first, front[e].first, front[c].first});
    if (n >= 4 && front[c].first != front[x].first) AddEdge(front[c].first, front[x].first);
    frontLengths[c] = std::sqrt(SquaredDistance(P(front[c].first), P(front[x].first)));
    front.erase(front.begin() + static_cast<std::ptrdiff_t>(e));
    f.xs.erase(f.xs.begin() + static_cast<std::ptrdiff_t>(e));
    f.ys.erase(f.ys.begin() + static_cast<std::ptrdiff_t>(e));
    f.xs.back() = f.xs.front();
    f.ys.back() = f.ys.front();
    frontLengths.erase(frontLengths.begin() + static_cast<std::ptrdiff_t>(e));
    ++cuts;
    const size_t m = front.size();
    if (m == 0) break;
    const size_t newC = c > e ? c - 1 : c;
    const size_t newX = x > e ? x - 1 : x;
    for (size_t pos : {newC, newX, (newX + 1) % m}) front[pos].second = EarScoreOf(f, pos);
  }
  // A vertex left in the middle of a straight edge joins nothing.
  for (auto& v : vertices) {
    if (!v.closed || v.neighbours.size() != 2) continue;
    const int32_t a = v.neighbours[0].first, b = v.neighbours[1].first;
    if (!FuzzyZero(Cross2D(P(a) - v.position, P(b) - v.position))) continue;
    for (int32_t other : {a, b}) {
      auto& list = V(other).neighbours;
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e2) { return e2.first == v.index; }),
                 list.end());
    }
    v.neighbours.clear();
  }
}

std::vector<int32_t> TessellationMesh::WalkFace(int32_t start, int32_t firstStep) const {
  std::vector<int32_t> loop;
  WalkFaceInto(start, firstStep, loop);
  return loop;
}

bool TessellationMesh::WalkFaceInto(int32_t start, int32_t firstStep, std::vector<int32_t>& loop) const {
  loop.clear();
  loop.push_back(start);
  loop.push_back(firstStep);
  // A face visits each directed edge at most once, and a planar graph has
  // fewer than 6 per vertex: a longer walk circles in a malformed graph and
  // is rejected.
  const size_t bound = 6 * vertices.size() + 6;
  int32_t a = start, b = firstStep;
  for (size_t step = 0; step < bound; ++step) {
    const auto& list = V(b).neighbours;
    size_t k = list.size();
    for (size_t q = 0; q < list.size(); ++q)
      if (list[q].first == a) {
        k = q;
        break;
      }
    if (k == list.size()) break;
    int32_t next;
    if (k + 1 < list.size())
      next = list[k + 1].first;
    else if (V(b).closed)
      next = list[0].first;
    else
      break;
    if (next == start) {
      if (loop.size() > 3) return true;
      break;
    }
    loop.push_back(next);
    a = b;
    b = next;
  }
  loop.clear();
  return false;
}

void TessellationMesh::ResetFront(const std::vector<int32_t>& loop) {
  front.clear();
  frontLengths.clear();
  triangles.clear();
  for (size_t i = 0; i < loop.size(); ++i) {
    front.emplace_back(loop[i], 0.0f);
    frontLengths.push_back(std::sqrt(SquaredDistance(P(loop[i]), P(loop[(i + 1) % loop.size()]))));
  }
}

void TessellationMesh::CutFaceEars(const std::vector<int32_t>& loop) {
  ResetFront(loop);
  CutEars(kAllEars);
}

void TessellationMesh::RetriangulateFace(const std::vector<int32_t>& loop) {
  CutFaceEars(loop);
  ResolveCollinearEdges();
}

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

void TessellationMesh::ResolveCollinearEdges() {
  // Without a collinear mark anywhere there is no group to resolve.
  if (!marksPresent_) return;
  std::vector<std::vector<int32_t>> groups;
  for (const auto& v : vertices) {
    const auto& list = v.neighbours;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].second != 1) continue;
      std::vector<int32_t> g{v.index, list[i].first, list[i == 0 ? list.size() - 1 : i - 1].first};
      for (size_t j = i + 1; j < list.size() && list[j].second == 1; ++j) g.push_back(list[j].first);
      std::sort(g.begin(), g.end());
      g.erase(std::unique(g.begin(), g.end()), g.end());
      groups.push_back(std::move(g));
    }
  }
  if (groups.empty()) {
    marksPresent_ = false;
    return;
  }
  for (size_t a = 0; a < groups.size(); ++a) {
    for (size_t b = 0; b < groups.size(); ++b) {
      if (a == b || groups[a].empty() || groups[b].empty()) continue;
      int shared = 0;
      for (int32_t x : groups[a]) {
        if (std::binary_search(groups[b].begin(), groups[b].end(), x) && ++shared == 2) break;
      }
      bool merge = shared == 2;
      if (shared == 1) {
        const float d = Dot2D(LongestSpanDirection(groups[a]), LongestSpanDirection(groups[b]));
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
    for (size_t i = 0; i < g.size(); ++i) {
      const int32_t c = g[i];
      const int32_t dPrev = i > 0 ? g[i - 1] : c;
      const int32_t eNext = i + 1 < g.size() ? g[i + 1] : c;
      auto& list = V(c).neighbours;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const auto& entry) {
                                  return entry.first != dPrev && entry.first != eNext &&
                                         std::find(g.begin(), g.end(), entry.first) != g.end();
                                }),
                 list.end());
      for (auto& entry : list)
        if (entry.first == dPrev || entry.first == eNext) entry.second = 0;
    }
  }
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

void TessellationMesh::CollectTriangles() {
  for (auto& v : vertices) v.done = 0;
  triangles.clear();
  for (auto& v : vertices) {
    if (v.done) continue;
    v.done = 1;
    const auto& list = v.neighbours;
    if (list.size() < 2) continue;
    const size_t pairs = v.closed ? list.size() : list.size() - 1;
    for (size_t q = 0; q < pairs; ++q) {
      const int32_t a = list[q].first;
      const int32_t b = list[(q + 1) % list.size()].first;
      if (!V(a).done && !V(b).done && Lists(a, b)) triangles.push_back({a, b, v.index});
    }
  }
}

bool TessellationMesh::SameCrossingPoint(const Crossing& a, const Crossing& b, size_t m) {
  if (FuzzyEqualFloat(a.t, 1.0f) && FuzzyZero(b.t) && b.k == (a.k + 1) % m) return true;
  if (FuzzyZero(a.t) && FuzzyEqualFloat(b.t, 1.0f) && a.k == (b.k + 1) % m) return true;
  return a.k == b.k && a.t == b.t;
}

void TessellationMesh::ReplaceNeighbour(int32_t vertex, int32_t from, int32_t to, bool& found) {
  for (auto& e : V(vertex).neighbours) {
    if (e.first == from) {
      e.first = to;
      found = true;
      return;
    }
  }
}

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
      if (e.first <= vv.index) continue;
      if (SegmentBoxesMeet(lo, hi, vv.position, P(e.first))) nearEdges.emplace_back(vv.index, e.first);
    }
  }
  // The near edges' ends in arrays, so that the box test against each hole
  // edge runs as one branch-free (vectorised) pass; the edges it passes are
  // then tested in their order as before.
  const size_t ne = nearEdges.size();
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
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
      return a.k != b.k ? a.k < b.k : a.t < b.t;
    });
    std::vector<Crossing> kept;
    for (const auto& c : crossings)
      if (kept.empty() || !SameCrossingPoint(kept.back(), c, m)) kept.push_back(c);
    crossings = std::move(kept);
    for (size_t ci = 0; ci < crossings.size(); ++ci) {
      Crossing& c = crossings[ci];
      const size_t k1 = (c.k + 1) % m;
      int32_t vx;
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
      if (vx == c.v || vx == c.w) continue;
      bool inV = false, inW = false;
      for (const auto& e : V(c.v).neighbours) inV |= e.first == c.w;
      for (const auto& e : V(c.w).neighbours) inW |= e.first == c.v;
      int32_t lo = c.v, hi = c.w;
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
      ReplaceNeighbour(lo, hi, vx, found);
      AddNeighbour(vx, lo);
      found = false;
      ReplaceNeighbour(hi, lo, vx, found);
      AddNeighbour(vx, hi);
    }
    const size_t count = crossings.size();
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
    if (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
    for (int32_t r : ring) V(r).closed = 1;
    for (size_t i = 0; i < ring.size(); ++i) AddEdge(ring[i], ring[(i + 1) % ring.size()]);
  } else {
    // Crossing nothing, the hole lies wholly inside the outline or wholly
    // outside it; a bridge to one outside would fold faces over the mesh.
    if (!InsidePolygon(vertices, outline_, P(d[0]).x, P(d[0]).y)) return false;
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
    for (int32_t r : d) V(r).closed = 1;
    for (size_t i = 0; i < m; ++i) AddEdge(d[i], d[(i + 1) % m]);
    const int32_t r = NearestRingVertex(f, d);
    AddEdge(f, r);
    {
      const auto list = V(f).neighbours;  // copy: AddEdge below changes it
      const size_t n = list.size();
      size_t at = 0;
      for (size_t q = 0; q < n; ++q)
        if (list[q].first == r) at = q;
      if (n > 1) {
        const int32_t before = list[(at + n - 1) % n].first;
        const int32_t after = list[(at + 1) % n].first;
        AddEdge(before, NearestRingVertex(before, d));
        AddEdge(after, NearestRingVertex(after, d));
      }
    }
    ring = d;
    if (ring.front() == r) std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  }

  std::vector<int32_t> loop;
  // Open the ring: the hole's inside becomes the gap of each fan.
  const size_t rn = ring.size();
  for (size_t i = 0; i < rn; ++i) {
    const int32_t c = ring[i];
    const int32_t prev = ring[(i + rn - 1) % rn];
    auto& list = V(c).neighbours;
    for (size_t q = 0; q < list.size(); ++q) {
      if (list[q].first == prev) {
        std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(q), list.end());
        break;
      }
    }
    V(c).closed = 0;
  }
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
    const double flat = 1e-6 * span * longest;
    if (area < -flat) return false;
    sum += area;
    if (area <= flat) continue;
    const double cx = (static_cast<double>(a.x) + b.x + c.x) / 3.0;
    const double cy = (static_cast<double>(a.y) + b.y + c.y) / 3.0;
    if (!outlineRows.Contains(cx, cy)) return false;
    for (const auto& h : holeRows)
      if (h.Contains(cx, cy)) return false;
  }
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
  if (std::fabs(sum - apart) <= 1e-5 * std::fabs(apart) + slack) return true;
  std::vector<Point2f> positions;
  positions.reserve(vertices.size());
  for (const auto& v : vertices) positions.push_back(v.position);
  slabs = std::make_unique<SlabTriangulation>(positions, outline, holes);
  return std::fabs(sum - slabs->FilledArea()) <= 1e-5 * slabs->FilledArea() + slack;
}

void TessellationMesh::Build(const std::vector<int32_t>& outline, const std::vector<std::vector<int32_t>>& holes) {
  triangles.clear();
  knownAngleCounts_.clear();
  // NaN or infinite points would poison the angle sort and the crossing
  // search; so would points so far out that the cross products of their
  // differences overflow.
  for (const auto& v : vertices)
    if (!IsFinitePoint(v.position) || std::fabs(v.position.x) > kLargestCoordinate ||
        std::fabs(v.position.y) > kLargestCoordinate)
      return;
  for (int32_t i : outline)
    if (i < 0 || static_cast<size_t>(i) >= vertices.size()) return;
  for (const auto& h : holes)
    for (int32_t i : h)
      if (i < 0 || static_cast<size_t>(i) >= vertices.size()) return;

  const size_t n = outline.size();
  front.clear();
  frontLengths.clear();
  for (size_t i = 0; i < n; ++i) {
    front.emplace_back(outline[i], 0.0f);
    frontLengths.push_back(std::sqrt(SquaredDistance(P(outline[i]), P(outline[(i + 1) % n]))));
    if (i >= 1) AddEdge(outline[i - 1], outline[i]);
  }
  if (vertices.size() > 1 && n > 0) {
    AddEdge(outline[0], outline[n - 1]);
    auto& first = V(outline[0]).neighbours;
    if (first.size() == 2) std::swap(first[0], first[1]);
  }
  std::vector<std::vector<int32_t>> pending;
  for (const auto& h : holes)
    if (h.size() >= 3) pending.push_back(h);
  std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });

  outline_ = outline;
  CutEars(kAllEars);
  if (pending.empty()) return;
  const auto outlineTriangles = triangles;
  // A hole holding the whole outline leaves nothing to fill.
  for (const auto& h : pending) {
    bool crosses = false;
    if (n > 0 && InsidePolygon(vertices, h, P(outline[0]).x, P(outline[0]).y)) {
      for (size_t k = 0; k < h.size() && !crosses; ++k) {
        for (size_t i = 0; i < n && !crosses; ++i) {
          float t, u;
          crosses = SegmentIntersection(P(h[k]), P(h[(k + 1) % h.size()]), P(outline[i]), P(outline[(i + 1) % n]), t,
                                        u) &&
                    t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
        }
      }
      if (!crosses) {
        triangles.clear();
        return;
      }
    }
  }
  ResolveCollinearEdges();
  int inserted = 0;
  for (auto& h : pending) inserted += InsertHole(h) ? 1 : 0;
  if (inserted == 0) {
    triangles = outlineTriangles;
    return;
  }
  CollectTriangles();
  // Faces around a hole can come to cover part of it and leave filled area
  // bare (holes crossing diagonals from some starting vertices, holes
  // crossing the outline or each other, several holes meeting at one
  // point, where crossings computed in float land beside the vertex they
  // pass). The faces must tile the outline minus the holes exactly: when
  // they do not, the region is cut into trapezoids instead, which needs no
  // such decisions.
  std::unique_ptr<SlabTriangulation> slabs;
  if (TilesRegion(outline, pending, slabs)) return;
  if (!slabs) {
    std::vector<Point2f> positions;
    positions.reserve(vertices.size());
    for (const auto& v : vertices) positions.push_back(v.position);
    slabs = std::make_unique<SlabTriangulation>(positions, outline, pending);
  }
  std::vector<Point2f> added;
  triangles = slabs->Triangulate(static_cast<int32_t>(vertices.size()), added);
  for (const auto& p : added) AddVertex(p);
}

}  // namespace kavo::lumo::lib
