// Building the mesh: the angle-sorted neighbour lists, ear cutting of a
// front, the triangle collection and the build of one outline with holes.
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
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

float Wrap(float a) { return a < 0.0f ? a + kTwoPi : a; }

}  // namespace

int32_t TessellationMesh::AddVertex(const Point2f& position) {
  TessellationVertex v;
  v.position = position;
  v.index = static_cast<int32_t>(vertices.size());
  vertices.push_back(std::move(v));
  return vertices.back().index;
}

void TessellationMesh::Reset() {
  vertices.clear();
  triangles.clear();
  front.clear();
  frontLengths.clear();
  outline_.clear();
  touched_.clear();
  touchedList_.clear();
  marksPresent_ = false;
}

float TessellationMesh::Angle(int32_t from, int32_t to) const {
  const Point2f& v = P(from);
  const Point2f& x = P(to);
  return std::atan2(-(x.y - v.y), x.x - v.x) + kPi;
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
  Touch(vi);
  auto& list = V(vi).neighbours;
  if (list.empty() || list.size() == 1) {
    list.push_back({w, 0});
    return;
  }
  const bool open = !V(vi).closed;
  const Point2f& vp = P(vi);
  auto angleFromV = [&](const Point2f& x) { return std::atan2(-(x.y - vp.y), x.x - vp.x) + kPi; };
  const float tw = Angle(vi, w);
  int32_t mark = 0;
  const size_t size = list.size();
  for (auto& e : list)
    if (e.angle != e.angle) e.angle = Angle(vi, e.first);
  for (size_t i = 0; i < size; ++i) {
    const size_t f = i + 1 == size ? 0 : i + 1;
    const int32_t ni = list[i].first;
    const int32_t nf = list[f].first;
    const float l = Wrap(tw - list[i].angle);
    const float g = Wrap(list[f].angle - list[i].angle);
    mark = FuzzyZero(l) ? 1 : 0;
    if (mark) marksPresent_ = true;
    if (l < g) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), {w, mark, tw});
      return;
    }
    if (l == g) {
      if (open && f == 0) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), {w, mark, tw});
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
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), {w, mark, tw});
        list[f == 0 ? 0 : i + 2].second = 1;
        marksPresent_ = true;
        return;
      }
    }
  }
  if (mark) marksPresent_ = true;
  list.insert(list.begin() + 1, {w, mark, tw});
}

namespace {

// What the flag loop of the ear test needs of the ear (p, i, x): its
// corners' indices, the diagonal's box and the edges' unit directions.
struct EarCandidate {
  uint32_t p, i, x, last;
  Point2f pp, pi, px;
  Vector2f e1, e2, e3;
  float dMaxX, dMinX, dMaxY, dMinY, marginBase;
};

// Flags each point j of the front (n points, the first repeated at n): 2
// when it lies in the ear (not one of its corners), 1 when the box of its
// edge j -> j + 1 meets the diagonal's (the edge touches no corner); returns
// the flags or-ed together. Written without branches so that the compiler
// vectorises it, and run over the tables' padding too (flags 0 there), so
// that no point is left to a scalar remainder: most fronts are a face of a
// few points. Built three times, for processors with AVX-512, with AVX2 and
// for the others. Without fused multiply-adds (AVX-512 has them: they are
// turned off here) every build rounds every step alike: the flags are the
// same either way.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#endif
inline __attribute__((always_inline)) uint32_t FlagFrontPoints(const EarCandidate& c, const float* xs,
                                                              const float* ys, uint32_t* flags, uint32_t n) {
  uint32_t any = 0;
  const uint32_t padded = static_cast<uint32_t>(FrontCoordinates::Padded(n));
  for (uint32_t j = 0; j < padded; ++j) {
    const float qx = xs[j], qy = ys[j];
    const float rx = xs[j + 1], ry = ys[j + 1];
    const uint32_t j1 = j == c.last ? 0u : j + 1;
    const uint32_t other = static_cast<uint32_t>((j != c.p) & (j != c.i) & (j != c.x) & (j < n));
    const uint32_t otherEdge = other & static_cast<uint32_t>((j1 != c.p) & (j1 != c.i) & (j1 != c.x));
    const float margin = 1e-4f * (c.marginBase + std::fabs(qx) + std::fabs(qy) + 1.0f);
    const uint32_t apart = static_cast<uint32_t>(c.dMaxX + margin < SelectMin(qx, rx)) |
                           static_cast<uint32_t>(SelectMax(qx, rx) + margin < c.dMinX) |
                           static_cast<uint32_t>(c.dMaxY + margin < SelectMin(qy, ry)) |
                           static_cast<uint32_t>(SelectMax(qy, ry) + margin < c.dMinY);
    // Not right of each edge: cross(edge, unit(d)) >= -1e-5, squared.
    const float d1x = qx - c.pp.x, d1y = qy - c.pp.y;
    const float d2x = qx - c.pi.x, d2y = qy - c.pi.y;
    const float d3x = qx - c.px.x, d3y = qy - c.px.y;
    const float c1 = c.e1.x * d1y - c.e1.y * d1x;
    const float c2 = c.e2.x * d2y - c.e2.y * d2x;
    const float c3 = c.e3.x * d3y - c.e3.y * d3x;
    const uint32_t in1 = static_cast<uint32_t>(c1 >= 0.0f) | static_cast<uint32_t>(c1 * c1 <= 1e-10f * (d1x * d1x + d1y * d1y));
    const uint32_t in2 = static_cast<uint32_t>(c2 >= 0.0f) | static_cast<uint32_t>(c2 * c2 <= 1e-10f * (d2x * d2x + d2y * d2y));
    const uint32_t in3 = static_cast<uint32_t>(c3 >= 0.0f) | static_cast<uint32_t>(c3 * c3 <= 1e-10f * (d3x * d3x + d3y * d3y));
    const uint32_t flag = (otherEdge & (apart ^ 1u)) | ((other & in1 & in2 & in3) << 1);
    flags[j] = flag;
    any |= flag;
  }
  return any;
}

uint32_t FlagFrontPointsPortable(const EarCandidate& c, const float* xs, const float* ys, uint32_t* flags,
                                 uint32_t n) {
  return FlagFrontPoints(c, xs, ys, flags, n);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) uint32_t FlagFrontPointsAvx2(const EarCandidate& c, const float* xs,
                                                              const float* ys, uint32_t* flags, uint32_t n) {
  return FlagFrontPoints(c, xs, ys, flags, n);
}

// Sixteen points a step, and registers enough for the whole step.
#if defined(__clang__)
#define PENDREL_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq"
#else
#define PENDREL_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512"
#endif
__attribute__((target(PENDREL_AVX512_TARGET))) uint32_t FlagFrontPointsAvx512(const EarCandidate& c,
                                                                             const float* xs, const float* ys,
                                                                             uint32_t* flags, uint32_t n) {
  return FlagFrontPoints(c, xs, ys, flags, n);
}
#undef PENDREL_AVX512_TARGET

using FlagFunction = uint32_t (*)(const EarCandidate&, const float*, const float*, uint32_t*, uint32_t);
FlagFunction ChooseFlagFunction() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
    return &FlagFrontPointsAvx512;
  if (__builtin_cpu_supports("avx2")) return &FlagFrontPointsAvx2;
  return &FlagFrontPointsPortable;
}
const FlagFunction kFlagFront = ChooseFlagFunction();
#else
constexpr auto kFlagFront = &FlagFrontPointsPortable;
#endif
#if defined(__clang__)
#pragma clang fp contract(on)
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

// The ear test over the front's positions held as coordinate arrays with
// the first point repeated at the end, so that edge j runs from j to j + 1.
// The search over the other points is the hot loop of the triangulation
// and mostly ends finding nothing: it flags the points that block the ear
// or whose edge may cross the diagonal (FlagFrontPoints); only those are
// looked at one by one. A point either blocks the ear or not, so the order
// of the look changes nothing. `toPrevious` and `toNext` receive the unit
// directions from point i to its neighbours, which the score needs too.
bool IsEarOf(FrontCoordinates& f, size_t i, Vector2f& toPrevious, Vector2f& toNext) {
  const size_t n = f.count;
  const size_t p = i == 0 ? n - 1 : i - 1;
  const size_t x = i + 1 == n ? 0 : i + 1;
  const float* xs = f.xs.data();
  const float* ys = f.ys.data();
  const Point2f pp{xs[p], ys[p]};
  const Point2f pi{xs[i], ys[i]};
  const Point2f px{xs[x], ys[x]};
  if (FuzzyZero(Cross2D(pp - pi, px - pi))) return false;
  const Vector2f e1 = f.units[p];  // NormalizedOrSame(pi - pp)
  const Vector2f e2 = f.units[i];  // NormalizedOrSame(px - pi)
  const Vector2f e3 = NormalizedOrSame(pp - px);
  // Negating a difference or a unit vector is exact.
  toPrevious = {-e1.x, -e1.y};
  toNext = e2;
  // SegmentBoxesMeet(pp, px, pj, pj + 1) with the diagonal's part hoisted.
  EarCandidate c{static_cast<uint32_t>(p), static_cast<uint32_t>(i), static_cast<uint32_t>(x),
                 static_cast<uint32_t>(n - 1), pp, pi, px, e1, e2, e3, MaxOf(pp.x, px.x), MinOf(pp.x, px.x),
                 MaxOf(pp.y, px.y), MinOf(pp.y, px.y), std::fabs(pp.x) + std::fabs(pp.y)};
  const uint32_t any = kFlagFront(c, xs, ys, f.flags.data(), static_cast<uint32_t>(n));
  if (!any) return true;
  if (any & 2u) return false;
  const uint32_t* flags = f.flags.data();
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
  const size_t padded = FrontCoordinates::Padded(n);
  f.count = n;
  // The padding is read but never flagged; zeros keep it defined.
  f.xs.resize(padded + 1);
  f.ys.resize(padded + 1);
  std::fill(f.xs.begin() + static_cast<std::ptrdiff_t>(n), f.xs.end(), 0.0f);
  std::fill(f.ys.begin() + static_cast<std::ptrdiff_t>(n), f.ys.end(), 0.0f);
  f.flags.resize(padded);
  for (size_t k = 0; k < n; ++k) {
    const Point2f& q = P(front[k].first);
    f.xs[k] = q.x;
    f.ys[k] = q.y;
  }
  f.xs[n] = n ? f.xs[0] : 0.0f;
  f.ys[n] = n ? f.ys[0] : 0.0f;
  f.units.resize(n);
  for (size_t k = 0; k < n; ++k) f.UpdateUnit(k);
}

void FrontCoordinates::UpdateUnit(size_t k) {
  units[k] = NormalizedOrSame(Point2f{xs[k + 1], ys[k + 1]} - Point2f{xs[k], ys[k]});
}

void FrontCoordinates::Erase(size_t k) {
  // Points k + 1 ... count (the repeated first) move down one place.
  std::copy(xs.begin() + static_cast<std::ptrdiff_t>(k + 1), xs.begin() + static_cast<std::ptrdiff_t>(count + 1),
            xs.begin() + static_cast<std::ptrdiff_t>(k));
  std::copy(ys.begin() + static_cast<std::ptrdiff_t>(k + 1), ys.begin() + static_cast<std::ptrdiff_t>(count + 1),
            ys.begin() + static_cast<std::ptrdiff_t>(k));
  std::copy(units.begin() + static_cast<std::ptrdiff_t>(k + 1), units.begin() + static_cast<std::ptrdiff_t>(count),
            units.begin() + static_cast<std::ptrdiff_t>(k));
  --count;
  units.pop_back();
  xs[count] = xs[0];
  ys[count] = ys[0];
  // The point before k now leads to the one after it.
  if (count > 0) UpdateUnit(k == 0 ? count - 1 : k - 1);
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

void TessellationMesh::CutEarsOfFront(int32_t maximumCuts) {
  FrontCoordinates& f = frontCoordinates_;
  GatherFront(f);
  for (size_t i = 0; i < front.size(); ++i) front[i].second = EarScoreOf(f, i);
  int32_t cuts = 0;
  while (front.size() >= 3 && cuts < maximumCuts) {
    size_t e = 0;
    for (size_t i = 1; i < front.size(); ++i)
      if (front[i].second > front[e].second) e = i;
    const size_t n = front.size();
    const size_t c = e == 0 ? n - 1 : e - 1;
    const size_t x = e + 1 == n ? 0 : e + 1;
    triangles.push_back({front[x].first, front[e].first, front[c].first});
    if (n >= 4 && front[c].first != front[x].first) AddEdge(front[c].first, front[x].first);
    frontLengths[c] = std::sqrt(SquaredDistance(P(front[c].first), P(front[x].first)));
    front.erase(front.begin() + static_cast<std::ptrdiff_t>(e));
    f.Erase(e);
    frontLengths.erase(frontLengths.begin() + static_cast<std::ptrdiff_t>(e));
    ++cuts;
    const size_t m = front.size();
    if (m == 0) break;
    const size_t newC = c > e ? c - 1 : c;
    const size_t newX = x > e ? x - 1 : x;
    for (size_t pos : {newC, newX, newX + 1 == m ? 0 : newX + 1}) front[pos].second = EarScoreOf(f, pos);
  }
  RemoveStraightVertices();
}

void TessellationMesh::CutEars(int32_t maximumCuts) {
  // Called from outside, the table may have been changed behind Touch.
  TouchAll();
  CutEarsOfFront(maximumCuts);
}

void TessellationMesh::TouchAll() {
  touched_.assign(vertices.size(), 1);
  touchedList_.resize(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) touchedList_[i] = static_cast<int32_t>(i);
}

// A vertex left in the middle of a straight edge joins nothing. The sweep
// goes over the table in order; a vertex untouched since the last sweep
// looked at it is as that sweep left it (not such a vertex, or emptied),
// so only the touched ones need a look, in table order. A removal touches
// the two neighbours: one further on is looked at in this sweep, as the
// pass over the whole table would, one before it in the next.
void TessellationMesh::RemoveStraightVertices() {
  std::vector<int32_t>& pending = touchedList_;
  if (pending.empty()) return;
  std::sort(pending.begin(), pending.end());
  // Taken out of the list as it is looked at; what the removals touch
  // comes back into it.
  std::vector<int32_t>& later = sweepScratch_;
  later.clear();
  for (size_t k = 0; k < pending.size(); ++k) {
    const int32_t vi = pending[k];
    touched_[static_cast<size_t>(vi)] = 0;
    TessellationVertex& v = V(vi);
    if (!v.closed || v.neighbours.size() != 2) continue;
    const int32_t a = v.neighbours[0].first, b = v.neighbours[1].first;
    if (!FuzzyZero(Cross2D(P(a) - v.position, P(b) - v.position))) continue;
    for (int32_t other : {a, b}) {
      auto& list = V(other).neighbours;
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e2) { return e2.first == v.index; }),
                 list.end());
      const auto o = static_cast<size_t>(other);
      if (touched_[o]) continue;
      touched_[o] = 1;
      if (other > vi) {
        // Still ahead in this sweep: into its place among the rest.
        pending.insert(std::upper_bound(pending.begin() + static_cast<std::ptrdiff_t>(k) + 1, pending.end(), other),
                       other);
      } else {
        later.push_back(other);
      }
    }
    v.neighbours.clear();
    // Emptied, it can come back only through a new neighbour (a touch).
  }
  pending.swap(later);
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

void TessellationMesh::Build(const std::vector<int32_t>& outline, const std::vector<std::vector<int32_t>>& holes) {
  triangles.clear();
  // The table comes from the caller: every vertex gets its first look.
  TouchAll();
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
  CutEarsOfFront(kAllEars);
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
