/*
 * Tests ConvexHull2D, which rewrites a vector of HullPoint2D in place into its hull. It is checked
 * against fixed edge cases, against non-finite input, and against two double-precision references
 * on random sets: a gift wrap and a monotone chain. The expected outputs show the hull's rules. It
 * starts at the lowest point, taking the larger x on ties, and runs counter-clockwise. It drops
 * points within 0.001 of an edge and merges near-duplicates. It returns two points unchanged and
 * gives nothing for degenerate sets. One test also calls MakeHullPoints and SortAroundPivot
 * directly to check that the angular sort only permutes its records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "modules/lumo/lumolib/geometry/ConvexHull2D.h"

using kavo::lumo::lib::ConvexHull2D;
using kavo::lumo::lib::HullPoint2D;
using kavo::lumo::lib::HullPointRecord;

namespace {

// Gives the points as (x, y) pairs, which gtest can compare and print, so expectations match every
// coordinate exactly and in order.
std::vector<std::pair<float, float>> Pairs(const std::vector<HullPoint2D>& points) {
  std::vector<std::pair<float, float>> out;
  for (const auto& p : points) out.emplace_back(p.x, p.y);
  return out;
}

// Twice the signed area of o, a, b in double, positive when o->a->b turns counter-clockwise;
// o=(0,0), a=(1,0), b=(0,1) gives 1*1 - 0*0 = 1.
double Cross(const HullPoint2D& o, const HullPoint2D& a, const HullPoint2D& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Gift wrapping in double, counter-clockwise from the lowest point (of
// those the one with the larger x); collinear points are left out.
std::vector<HullPoint2D> GiftWrap(const std::vector<HullPoint2D>& points) {
  // Picks the start with the hull's own pivot rule, so the reference and the result begin at the
  // same vertex and can be compared element by element.
  size_t start = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].y < points[start].y || (points[i].y == points[start].y && points[i].x > points[start].x)) start = i;
  std::vector<HullPoint2D> hull;
  size_t current = start;
  do {
    hull.push_back(points[current]);
    // Seeds the candidate with any index other than current, so this needs at least two points;
    // callers pass three or more.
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

// For each vertex, |Cross| / length is its distance from the line through its two neighbours. Any
// distance of 0.01 or less, or fewer than three vertices, rejects the set, ten times the hull's
// 0.001 drop tolerance.
bool InGeneralPosition(const std::vector<HullPoint2D>& hull) {
  const size_t n = hull.size();
  for (size_t i = 0; i < n; ++i) {
    // Wraps to the previous vertex: i = 0 with n = 5 gives index 4.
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
    // Hulls the copy in place; the result replaces the contents of points.
    ConvexHull2D(points);
    EXPECT_EQ(Pairs(points), Pairs(c.out));
  }
}

TEST(ConvexHull2D, NonFinitePointsAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<HullPoint2D> points{{0, 0}, {nan, 1}, {2, 0}, {1, inf}, {2, 2}, {nan, nan}, {0, 2}, {-inf, 0}};
  // NaN and infinite points are removed before hulling, leaving the square's four corners.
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
  // i % 97 gives 97 positions along y = x, from 0 to 0.96, each used about ten times with noise of
  // at most 0.0004 in y, so almost every pair compares as collinear under the tolerance.
  for (int i = 0; i < 1000; ++i) points.push_back({float(i % 97) * 0.01f, float(i % 97) * 0.01f + noise(rng)});
  std::vector<HullPointRecord> records = kavo::lumo::lib::MakeHullPoints(points);
  kavo::lumo::lib::SortAroundPivot(records);
  ASSERT_EQ(records.size(), points.size());
  std::vector<int32_t> indices;
  for (const auto& r : records) indices.push_back(r.index);
  std::sort(indices.begin(), indices.end());
  // The sorted indices being exactly 0..999 shows no record was lost, duplicated or read from
  // outside the range.
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(indices[i], i);  // a permutation

  ConvexHull2D(points);
  for (const auto& p : points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // A band this thin keeps at most four outline points.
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
      // The loop draws 3 to 80 uniform points and redraws them until the reference hull has no
      // vertex near its neighbours' line.
      reference = GiftWrap(input);
    } while (!InGeneralPosition(reference));
    std::vector<HullPoint2D> hull = input;
    ConvexHull2D(hull);
    ASSERT_EQ(Pairs(hull), Pairs(reference));
    for (size_t i = 0; i < hull.size(); ++i) {
      const HullPoint2D& a = hull[i];
      const HullPoint2D& b = hull[(i + 1) % hull.size()];
      const HullPoint2D& c = hull[(i + 2) % hull.size()];
      // Each three consecutive vertices must turn strictly left.
      EXPECT_GT(Cross(a, b, c), 0.0) << "counter-clockwise at " << i;
      // No input point may lie right of an edge by more than 1e-3 in Cross units, which is twice
      // an area, not a distance.
      for (const auto& p : input) EXPECT_GE(Cross(a, b, p), -1e-3) << "inside edge " << i;
    }
  }
}

namespace {

// Shoelace formula, positive for counter-clockwise order: the unit square (0,0), (1,0), (1,1),
// (0,1) sums 0 + 1 + 1 + 0 = 2, so the area is 1.
double HullArea(const std::vector<HullPoint2D>& p) {
  double twice = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const HullPoint2D& a = p[i];
    const HullPoint2D& b = p[(i + 1) % p.size()];
    twice += double(a.x) * b.y - double(b.x) * a.y;
  }
  return twice / 2.0;
}

// Andrew's monotone chain in double, counter-clockwise; points on an edge
// are left out.
std::vector<HullPoint2D> MonotoneChain(std::vector<HullPoint2D> points) {
  // Sorts lexicographically by x, then y, which both chains need.
  std::sort(points.begin(), points.end(), [](const HullPoint2D& a, const HullPoint2D& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  if (points.size() < 3) return points;
  // 2n slots cover the lower and upper chains together.
  std::vector<HullPoint2D> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  // The upper chain walks back from the second-to-last point; lower = k + 1 stops it from popping
  // into the finished lower chain.
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  // Drops the last entry, which repeats the first point.
  hull.resize(k - 1);
  return hull;
}

}  // namespace

// A rotated rectangle with points on its edges, two of them given twice: the
// float turn test once lost the corner (121.377, -221.225) and a quarter of
// the area.
TEST(ConvexHull2D, RotatedRectangleWithEdgePointsKeepsItsFourCorners) {
  std::vector<HullPoint2D> points{{-301.756165f, -188.642944f}, {-312.912354f, -333.524475f},
                                  {-312.912354f, -333.524475f}, {103.771889f, -449.857452f},
                                  {103.771889f, -449.857452f},  {101.093033f, -484.64682f},
                                  {-322.040222f, -452.064545f}, {121.377113f, -221.225204f},
                                  {117.191368f, -275.583923f},  {110.676514f, -360.18985f}};
  ConvexHull2D(points);
  // The expected outline starts at the corner with the lowest y, -484.6.
  EXPECT_EQ(Pairs(points), Pairs({{101.093033f, -484.64682f},
                                  {121.377113f, -221.225204f},
                                  {-301.756165f, -188.642944f},
                                  {-322.040222f, -452.064545f}}));
  // The four corners enclose about 112123; losing a corner would cut this by roughly a quarter.
  EXPECT_NEAR(HullArea(points), 112123.0, 1.0);
}

// Rotated rectangles at layer scales with points on their edges (some a
// unit or less from a corner, as cut points are), inner points and repeated
// points, against a monotone chain in double: the same area within 1e-4,
// counter-clockwise from the pivot, no vertex within 0.001 of its
// neighbours' line, and every input point within 0.001 of the outline.
TEST(ConvexHull2D, MatchesADoubleHullOfRotatedRectanglesAtLayerScales) {
  std::mt19937 rng(5521);
  std::uniform_real_distribution<double> unit(0.0, 1.0), sign(-1.0, 1.0);
  for (const double scale : {1.0, 10.0, 1000.0, 20000.0}) {
    int wrongArea = 0, clockwise = 0, outside = 0, straight = 0, pivotNotFirst = 0, keptForContainment = 0;
    double worstLoss = 0.0;
    for (int round = 0; round < 3000; ++round) {
      const double cx = sign(rng) * scale, cy = sign(rng) * scale;
      // Half-sizes run from 0.2 to 1.0 times the scale, so no rectangle is thin.
      const double hw = (0.2 + 0.8 * unit(rng)) * scale, hh = (0.2 + 0.8 * unit(rng)) * scale;
      const double angle = 6.283185307179586 * unit(rng);
      const double ux = std::cos(angle), uy = std::sin(angle);
      double corners[4][2];
      for (int i = 0; i < 4; ++i) {
        // Corner i has offsets (-hw,-hh), (hw,-hh), (hw,hh), (-hw,hh), rotated by angle and moved
        // to the centre, which gives a counter-clockwise rectangle.
        const double sx = (i == 1 || i == 2) ? hw : -hw, sy = i >= 2 ? hh : -hh;
        corners[i][0] = cx + sx * ux - sy * uy;
        corners[i][1] = cy + sx * uy + sy * ux;
      }
      const auto along = [&](int edge, double t) {
        const double* a = corners[edge];
        const double* b = corners[(edge + 1) % 4];
        // Rounding to float moves edge points slightly off the exact edge, which is the case under
        // test.
        return HullPoint2D{float(a[0] + t * (b[0] - a[0])), float(a[1] + t * (b[1] - a[1]))};
      };
      std::vector<HullPoint2D> input;
      for (int i = 0; i < 4; ++i) input.push_back(along(i, 0.0));
      for (int k = int(rng() % 7); k > 0; --k) input.push_back(along(int(rng() % 4), unit(rng)));
      for (int k = int(rng() % 4); k > 0; --k) {
        // A point a unit or less from a corner, on either of its edges.
        const int edge = int(rng() % 4);
        const double length = std::hypot(corners[(edge + 1) % 4][0] - corners[edge][0],
                                         corners[(edge + 1) % 4][1] - corners[edge][1]);
        // t = unit / length, capped at 0.5, puts the point at most one unit from the edge's start,
        // or from its end when 1 - t is used.
        const double t = std::min(0.5, unit(rng) / length);
        input.push_back(along(edge, rng() % 2 ? t : 1.0 - t));
      }
      for (int k = int(rng() % 3); k > 0; --k) {
        // Offsets within 0.9 of the half-sizes keep these points strictly inside.
        const double sx = 0.9 * hw * sign(rng), sy = 0.9 * hh * sign(rng);
        input.push_back({float(cx + sx * ux - sy * uy), float(cy + sx * uy + sy * ux)});
      }
      for (int k = int(rng() % 4); k > 0; --k) input.push_back(input[rng() % input.size()]);
      std::shuffle(input.begin(), input.end(), rng);

      std::vector<HullPoint2D> hull = input;
      ConvexHull2D(hull);
      const double expected = HullArea(MonotoneChain(input));
      const double area = HullArea(hull);
      // A relative error above 1e-4 counts as wrong; worstLoss keeps the largest fraction of area
      // lost.
      if (std::fabs(std::fabs(area) - expected) > 1e-4 * expected) {
        ++wrongArea;
        worstLoss = std::max(worstLoss, (expected - std::fabs(area)) / expected);
      }
      if (area < 0.0) ++clockwise;
      // A vertex within 0.001 of its neighbours' line stays only where float
      // spacing (about 0.002 at 20000) leaves an input point more than 0.001
      // outside the line that would replace it.
      bool anyOutside = false, anyStraight = false;
      const size_t n = hull.size();
      for (size_t i = 0; i < n; ++i) {
        const HullPoint2D& a = hull[i];
        const HullPoint2D& b = hull[(i + 1) % n];
        const HullPoint2D& c = hull[(i + 2) % n];
        const double edge = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        const double chord = std::hypot(double(c.x) - a.x, double(c.y) - a.y);
        double beyondChord = 0.0;
        for (const auto& p : input) {
          if (Cross(a, b, p) / edge < -0.001) anyOutside = true;
          // beyondChord is how far any input point lies outside chord a->c, that is, outside the
          // hull if b were removed.
          beyondChord = std::max(beyondChord, -Cross(a, c, p) / chord);
        }
        // b lies within 0.001 of the chord from a to c. It counts as kept for containment when
        // removing it would leave a point outside; otherwise it is a straight vertex.
        if (!(Cross(a, b, c) / chord > 0.001)) {
          if (beyondChord > 0.001)
            ++keptForContainment;
          else
            anyStraight = true;
        }
      }
      // A hull of fewer than three points cannot enclose a rectangle, so it also counts as
      // outside.
      if (anyOutside || n < 3) ++outside;
      if (anyStraight) ++straight;
      HullPoint2D pivot = input[0];
      for (const auto& p : input)
        if (p.y < pivot.y || (p.y == pivot.y && p.x > pivot.x)) pivot = p;
      const auto isPivot = [&pivot](const HullPoint2D& p) { return p.x == pivot.x && p.y == pivot.y; };
      // When the pivot is on the hull, it must be the first vertex.
      if (std::any_of(hull.begin(), hull.end(), isPivot) && !isPivot(hull[0])) ++pivotNotFirst;
    }
    // Reports how often each scale needed a near-straight vertex.
    RecordProperty("keptForContainmentAtScale" + std::to_string(int(scale)), keptForContainment);
    EXPECT_EQ(wrongArea, 0) << "scale " << scale << ": worst loss " << worstLoss * 100 << " %";
    EXPECT_EQ(clockwise, 0) << "scale " << scale;
    EXPECT_EQ(outside, 0) << "scale " << scale;
    EXPECT_EQ(straight, 0) << "scale " << scale;
    EXPECT_EQ(pivotNotFirst, 0) << "scale " << scale;
  }
}
