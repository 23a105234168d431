#include "modules/lumo/lumolib/geometry/ConvexHull2D.h"

#include <algorithm>
#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

namespace {

constexpr float kTolerance = 0.001f;

bool SamePoint(const HullPointRecord& a, const HullPointRecord& b) {
  return zytl::matl::FuzzyEqualFloat(a.x, b.x) && zytl::matl::FuzzyEqualFloat(a.y, b.y);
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
  const auto before = [&o](const HullPointRecord& a, const HullPointRecord& b) {
    const float c = (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    if (c > kTolerance) return true;
    if (std::fabs(c) <= kTolerance) {
      const float da = (a.x - o.x) * (a.x - o.x) + (a.y - o.y) * (a.y - o.y);
      const float db = (b.x - o.x) * (b.x - o.x) + (b.y - o.y) * (b.y - o.y);
      return da < db;
    }
    return false;
  };
  // The tolerance makes `before` no strict weak ordering, which lets
  // std::sort run past the range; insertion sort stays inside it for any
  // answer, and the sets a split yields are short.
  for (size_t i = 2; i < records.size(); ++i) {
    const HullPointRecord r = records[i];
    size_t j = i;
    while (j > 1 && before(r, records[j - 1])) {
      records[j] = records[j - 1];
      --j;
    }
    records[j] = r;
  }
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
      const float k = (t.x - s.x) * (r.y - s.y) - (t.y - s.y) * (r.x - s.x);
      if (k > kTolerance) break;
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
  const size_t n = records.size();
  if (n < 3) return;
  std::vector<uint8_t> flags(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const HullPointRecord& p = records[(i + n - 1) % n];
    const HullPointRecord& c = records[i];
    const HullPointRecord& q = records[(i + 1) % n];
    const float length = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
    if (length == 0.0f) {
      flags[i] = 1;
      continue;
    }
    const float cross = (p.x - c.x) * (q.y - c.y) - (q.x - c.x) * (p.y - c.y);
    if (std::fabs(cross) / length <= kTolerance) flags[i] = 1;
  }
  for (size_t i = 0; i < n; ++i) records[i].skip = flags[i];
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
  if (records.size() < 3) return;
  const HullPointRecord& r0 = records[0];
  const HullPointRecord& r1 = records[1];
  const HullPointRecord& r2 = records[2];
  const float b = (r0.y - r1.y) * (r2.x - r1.x) - (r2.y - r1.y) * (r0.x - r1.x);
  if (std::fabs(b) <= kTolerance || b < 0.0f) {
    for (size_t i = records.size(); i-- > 0;)
      if (!records[i].skip) points.push_back({records[i].x, records[i].y});
  } else {
    for (const auto& r : records)
      if (!r.skip) points.push_back({r.x, r.y});
  }
}

}  // namespace kavo::lumo::lib
