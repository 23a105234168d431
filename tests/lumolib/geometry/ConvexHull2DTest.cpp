#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "modules/lumo/lumolib/geometry/ConvexHull2D.h"

using kavo::lumo::lib::ConvexHull2D;
using kavo::lumo::lib::HullPoint2D;
using kavo::lumo::lib::HullPointRecord;

namespace {

std::vector<std::pair<float, float>> Pairs(const std::vector<HullPoint2D>& points) {
  std::vector<std::pair<float, float>> out;
  for (const auto& p : points) out.emplace_back(p.x, p.y);
  return out;
}

double Cross(const HullPoint2D& o, const HullPoint2D& a, const HullPoint2D& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Gift wrapping in double, counter-clockwise from the lowest point (of
// those the one with the larger x); collinear points are left out.
std::vector<HullPoint2D> GiftWrap(const std::vector<HullPoint2D>& points) {
  size_t start = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].y < points[start].y || (points[i].y == points[start].y && points[i].x > points[start].x)) start = i;
  std::vector<HullPoint2D> hull;
  size_t current = start;
  do {
    hull.push_back(points[current]);
    size_t next = current == 0 ? 1 : 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (i == current) continue;
      const double c = Cross(points[current], points[next], points[i]);
      const auto dist = [&](size_t k) {
        const double dx = double(points[k].x) - points[current].x, dy = double(points[k].y) - points[current].y;
        return dx * dx + dy * dy;
      };
      // A point to the right of current->next, or farther along the same line.
      if (c < 0 || (c == 0 && dist(i) > dist(next))) next = i;
    }
    current = next;
  } while (current != start && hull.size() <= points.size());
  return hull;
}

bool InGeneralPosition(const std::vector<HullPoint2D>& hull) {
  const size_t n = hull.size();
  for (size_t i = 0; i < n; ++i) {
    const HullPoint2D& p = hull[(i + n - 1) % n];
    const HullPoint2D& q = hull[(i + 1) % n];
    const double length = std::hypot(double(q.x) - p.x, double(q.y) - p.y);
    if (std::fabs(Cross(p, q, hull[i])) / length <= 0.01) return false;
  }
  return n >= 3;
}

}  // namespace

TEST(ConvexHull2D, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<HullPoint2D> in;
    std::vector<HullPoint2D> out;
  } cases[] = {
      {"doubled shuffled square",
       {{0, 2}, {2, 0}, {0, 0}, {2, 2}, {2, 0}, {0, 2}, {2, 2}, {0, 0}},
       {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      {"mid-edge point dropped", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      {"point within 0.001 of an edge dropped",
       {{0, 0}, {2, 0}, {2.0005f, 1}, {2, 2}, {0, 2}},
       {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      {"inner point dropped", {{1, 1}, {0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      {"two points unchanged", {{5, 1}, {-3, 4}}, {{5, 1}, {-3, 4}}},
      {"two equal points unchanged", {{5, 1}, {5, 1}}, {{5, 1}, {5, 1}}},
      {"three collinear points give nothing", {{0, 0}, {1, 1}, {2, 2}}, {}},
      {"one point three times gives nothing", {{1, 1}, {1, 1}, {1, 1}}, {}},
      {"fuzzy duplicates merged",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1.000001f, 1.0f}, {0.0f, 1.000002f}, {1e-7f, 0.0f}},
       {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"a clockwise triangle comes back counter-clockwise", {{0, 0}, {0, 3}, {3, 0}}, {{3, 0}, {0, 3}, {0, 0}}},
      {"equal lowest y: the larger x is the pivot", {{-1, 0}, {4, 0}, {0, 5}}, {{4, 0}, {0, 5}, {-1, 0}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HullPoint2D> points = c.in;
    ConvexHull2D(points);
    EXPECT_EQ(Pairs(points), Pairs(c.out));
  }
}

TEST(ConvexHull2D, NonFinitePointsAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<HullPoint2D> points{{0, 0}, {nan, 1}, {2, 0}, {1, inf}, {2, 2}, {nan, nan}, {0, 2}, {-inf, 0}};
  ConvexHull2D(points);
  EXPECT_EQ(Pairs(points), Pairs({{2, 0}, {2, 2}, {0, 2}, {0, 0}}));
  // Two finite points left: those come back.
  std::vector<HullPoint2D> few{{nan, 0}, {1, 2}, {3, 4}};
  ConvexHull2D(few);
  EXPECT_EQ(Pairs(few), Pairs({{1, 2}, {3, 4}}));
}

// The angular comparison with its tolerance is no strict weak ordering; a
// sort relying on one reads outside the range on sets like this one.
TEST(ConvexHull2D, NearlyCollinearThousandStaysInBounds) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-0.0004f, 0.0004f);
  std::vector<HullPoint2D> points;
  for (int i = 0; i < 1000; ++i) points.push_back({float(i % 97) * 0.01f, float(i % 97) * 0.01f + noise(rng)});
  std::vector<HullPointRecord> records = kavo::lumo::lib::MakeHullPoints(points);
  kavo::lumo::lib::SortAroundPivot(records);
  ASSERT_EQ(records.size(), points.size());
  std::vector<int32_t> indices;
  for (const auto& r : records) indices.push_back(r.index);
  std::sort(indices.begin(), indices.end());
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(indices[i], i);  // a permutation

  ConvexHull2D(points);
  for (const auto& p : points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_LE(points.size(), 4u);
}

TEST(ConvexHull2D, MatchesGiftWrappingOnRandomSets) {
  std::mt19937 rng(1213);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  std::uniform_int_distribution<int> count(3, 80);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // General position: no hull vertex within 0.01 of its neighbours' line
    // (the hull drops those within 0.001).
    std::vector<HullPoint2D> input, reference;
    do {
      input.assign(count(rng), {});
      for (auto& p : input) p = {coordinate(rng), coordinate(rng)};
      reference = GiftWrap(input);
    } while (!InGeneralPosition(reference));
    std::vector<HullPoint2D> hull = input;
    ConvexHull2D(hull);
    ASSERT_EQ(Pairs(hull), Pairs(reference));
    for (size_t i = 0; i < hull.size(); ++i) {
      const HullPoint2D& a = hull[i];
      const HullPoint2D& b = hull[(i + 1) % hull.size()];
      const HullPoint2D& c = hull[(i + 2) % hull.size()];
      EXPECT_GT(Cross(a, b, c), 0.0) << "counter-clockwise at " << i;
      for (const auto& p : input) EXPECT_GE(Cross(a, b, p), -1e-3) << "inside edge " << i;
    }
  }
}
