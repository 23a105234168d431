#include "modules/lumo/lumolib/geometry/ConvexHull2D.h"

#include <algorithm>
#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

namespace {

constexpr double kTolerance = 0.001f;

// Twice the signed area of (o, a, b), positive for a left turn. In double
// the products of float coordinates round some 1e-9 of a unit at 20000,
// where float would leave 0.01 to 0.1 of noise: the sign is the turn the
// points really make, not one rounding decides.
double Turn(const HullPointRecord& o, const HullPointRecord& a, const HullPointRecord& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

double DistanceSquared(const HullPointRecord& a, const HullPointRecord& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return dx * dx + dy * dy;
}

// Fuzzy equality is relative: at layer coordinates it would merge a corner
// with a cut point 0.01 (at 20000, 0.2) from it and keep whichever came
// first. Points merge only within 0.001 of each other as well.
bool SamePoint(const HullPointRecord& a, const HullPointRecord& b) {
  return zytl::matl::FuzzyEqualFloat(a.x, b.x) && zytl::matl::FuzzyEqualFloat(a.y, b.y) &&
         DistanceSquared(a, b) <= kTolerance * kTolerance;
}

}  // namespace

std::vector<HullPointRecord> MakeHullPoints(const std::vector<HullPoint2D>& points) {
  std::vector<HullPointRecord> records;
  records.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    records.push_back({static_cast<int32_t>(i), 0, points[i].x, points[i].y});
  return records;
}

void RemoveDuplicatePoints(std::vector<HullPointRecord>& records) {
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t j = i + 1; j < records.size(); ++j)
      if (SamePoint(records[i], records[j])) records[j].skip = 1;
  records.erase(std::remove_if(records.begin(), records.end(), [](const HullPointRecord& r) { return r.skip != 0; }),
                records.end());
}

void SortAroundPivot(std::vector<HullPointRecord>& records) {
  if (records.empty()) return;
  size_t pivot = 0;
  for (size_t i = 1; i < records.size(); ++i) {
    const HullPointRecord& r = records[i];
    const HullPointRecord& p = records[pivot];
    if (r.y < p.y || (r.y == p.y && r.x > p.x)) pivot = i;
  }
  std::swap(records[0], records[pivot]);
  const HullPointRecord o = records[0];
  // Every other point lies above the pivot or level with it on its left, so
  // the turn orders them by angle; points on one ray come nearest first.
  const auto before = [&o](const HullPointRecord& a, const HullPointRecord& b) {
    const double turn = Turn(o, a, b);
    if (turn != 0.0) return turn > 0.0;
    return DistanceSquared(a, o) < DistanceSquared(b, o);
  };
  std::stable_sort(records.begin() + 1, records.end(), before);
}

void GrahamScan(std::vector<HullPointRecord>& records) {
  if (records.size() < 2) return;
  std::vector<HullPointRecord> stack;
  stack.reserve(records.size());
  stack.push_back(records[0]);
  stack.push_back(records[1]);
  for (size_t i = 2; i < records.size(); ++i) {
    const HullPointRecord& r = records[i];
    while (stack.size() > 1) {
      const HullPointRecord& t = stack[stack.size() - 1];
      const HullPointRecord& s = stack[stack.size() - 2];
      // Only a true left turn keeps t. Nearly straight corners stay here
      // and go afterwards, one at a time: popping them now would also pop a
      // true corner when nearly collinear points come out of distance order.
      if (Turn(s, t, r) > 0.0) break;
      stack.pop_back();
    }
    stack.push_back(r);
  }
  records.clear();
  for (size_t i = stack.size(); i-- > 0;) {
    HullPointRecord r = stack[i];
    r.index = static_cast<int32_t>(records.size());
    r.skip = 0;
    records.push_back(r);
  }
}

void MarkCollinearVertices(std::vector<HullPointRecord>& records) {
  for (auto& r : records) r.skip = 0;
  // The kept vertices in cycle order, each with the records already taken
  // out of the edge that leaves it. Flagging every nearly straight vertex at
  // once would also take both of two hull points closer than 0.001, and the
  // corner they stand for; one at a time, nearest to its neighbours' line
  // first, the other is tested again with new neighbours. A vertex goes only
  // while it and what its two edges took stay within 0.001 of the new edge,
  // so that a run of them cannot drift an outline further off.
  struct Vertex {
    size_t record;
    std::vector<size_t> taken;
  };
  std::vector<Vertex> kept;
  for (size_t i = 0; i < records.size(); ++i) kept.push_back({i, {}});
  const auto offLine = [&records](size_t i, const HullPointRecord& p, const HullPointRecord& q, double length) {
    return length == 0.0 ? 0.0 : std::fabs(Turn(records[i], p, q)) / length;
  };
  while (kept.size() >= 3) {
    const size_t n = kept.size();
    size_t best = n;
    double bestDistance = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const Vertex& before = kept[(k + n - 1) % n];
      const Vertex& vertex = kept[k];
      const HullPointRecord& p = records[before.record];
      const HullPointRecord& q = records[kept[(k + 1) % n].record];
      const double length = std::sqrt(DistanceSquared(p, q));
      double distance = offLine(vertex.record, p, q, length);
      for (const auto* taken : {&before.taken, &vertex.taken})
        for (size_t i : *taken) distance = std::max(distance, offLine(i, p, q, length));
      if (distance <= kTolerance && (best == n || distance < bestDistance)) {
        best = k;
        bestDistance = distance;
      }
    }
    if (best == n) break;
    Vertex& before = kept[(best + n - 1) % n];
    before.taken.push_back(kept[best].record);
    before.taken.insert(before.taken.end(), kept[best].taken.begin(), kept[best].taken.end());
    records[kept[best].record].skip = 1;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
  }
}

void ConvexHull2D(std::vector<HullPoint2D>& points) {
  points.erase(std::remove_if(points.begin(), points.end(),
                              [](const HullPoint2D& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); }),
               points.end());
  std::vector<HullPointRecord> records = MakeHullPoints(points);
  if (records.size() < 3) return;
  RemoveDuplicatePoints(records);
  SortAroundPivot(records);
  points.clear();
  GrahamScan(records);
  MarkCollinearVertices(records);
  // The direction from the signed area of what is kept: the first three
  // records may be a nearly straight triple whose turn says nothing.
  std::vector<size_t> kept;
  for (size_t i = 0; i < records.size(); ++i)
    if (!records[i].skip) kept.push_back(i);
  if (kept.size() < 3) return;
  double area = 0.0;
  for (size_t k = 0; k < kept.size(); ++k) {
    const HullPointRecord& a = records[kept[k]];
    const HullPointRecord& b = records[kept[(k + 1) % kept.size()]];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  // A sliver whose turns all lie within 0.001 of straight has no area to
  // draw: twice its area is the turn of one triangle of it.
  if (std::fabs(area) <= kTolerance) return;
  // Counter-clockwise from the pivot, the scan's last record (or from the
  // first kept record after it when the pivot itself went).
  const size_t m = records.size();
  for (size_t step = 0; step < m; ++step) {
    const HullPointRecord& r = records[area < 0.0 ? m - 1 - step : (m - 1 + step) % m];
    if (!r.skip) points.push_back({r.x, r.y});
  }
}

}  // namespace kavo::lumo::lib
