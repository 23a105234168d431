#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/geometry/IntersectTrianglePlane.h"

using kavo::lumo::lib::IntersectTrianglePlane;
using kavo::lumo::lib::Point3;
using kavo::lumo::lib::Vector3;
namespace vec = kavo::lumo::lib::vec;

namespace {

struct DPoint {
  double x, y, z;
};

DPoint ToD(const Point3& p) { return {p.x, p.y, p.z}; }

double DistanceD(const DPoint& a, const DPoint& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A random unit normal, a point on the plane and two unit directions in it.
struct Frame {
  Vector3 n, u, v;
  Point3 o;
};

Frame RandomFrame(std::mt19937& rng) {
  std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
  Frame f;
  Vector3 n;
  do {
    n = {coord(rng), coord(rng), coord(rng)};
  } while (vec::Dot(n, n) < 0.5f);
  f.n = vec::Normalised(n);
  const Vector3 helper = std::fabs(f.n.x) < 0.6f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  f.u = vec::Normalised(vec::Cross(f.n, helper));
  f.v = vec::Cross(f.n, f.u);
  f.o = {coord(rng), coord(rng), coord(rng)};
  return f;
}

}  // namespace

// Every sign pattern of the corners' distances, on random planes and
// triangles: the count is the corners in the plane plus the edges whose ends
// lie on opposite sides (all three for a triangle in the plane), and the
// points are those corners and crossings, each on the plane.
TEST(IntersectTrianglePlaneTest, AllSignPatternsGenerated) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<float> magnitude(0.3f, 4.0f);
  std::uniform_real_distribution<float> inPlane(-6.0f, 6.0f);
  const int signs[3] = {1, -1, 0};
  for (int pattern = 0; pattern < 27; ++pattern) {
    const int s[3] = {signs[pattern / 9], signs[(pattern / 3) % 3], signs[pattern % 3]};
    for (int round = 0; round < 20; ++round) {
      const Frame f = RandomFrame(rng);
      Point3 p[3];
      double d[3];
      for (int k = 0; k < 3; ++k) {
        d[k] = s[k] * magnitude(rng);
        p[k] = f.o + f.u * inPlane(rng) + f.v * inPlane(rng) + f.n * float(d[k]);
      }
      SCOPED_TRACE(testing::Message() << "signs " << s[0] << ' ' << s[1] << ' ' << s[2] << " round " << round);

      std::vector<DPoint> expected;
      if (s[0] == 0 && s[1] == 0 && s[2] == 0) {
        for (const Point3& q : p) expected.push_back(ToD(q));
      } else {
        for (int k = 0; k < 3; ++k)
          if (s[k] == 0) expected.push_back(ToD(p[k]));
        const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& e : edges) {
          if (s[e[0]] * s[e[1]] >= 0) continue;
          const DPoint a = ToD(p[e[0]]), b = ToD(p[e[1]]);
          const double t = d[e[0]] / (d[e[0]] - d[e[1]]);
          expected.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
        }
      }

      Point3 out[3];
      const int count = IntersectTrianglePlane(p[0], p[1], p[2], f.n, f.o, out);
      ASSERT_EQ(count, int(expected.size()));
      std::vector<bool> used(expected.size(), false);
      for (int k = 0; k < count; ++k) {
        EXPECT_LE(std::fabs(vec::Dot(f.n, out[k] - f.o)), 1e-4f);
        bool matched = false;
        for (size_t j = 0; j < expected.size() && !matched; ++j) {
          if (used[j] || DistanceD(ToD(out[k]), expected[j]) > 1e-3) continue;
          used[j] = matched = true;
        }
        EXPECT_TRUE(matched) << "point " << k << " is neither a corner in the plane nor a crossing";
      }
    }
  }
}

TEST(IntersectTrianglePlaneTest, CrossingThenCornerInTableOrder) {
  // Distances (-1, +1, 0): the crossing on p0-p1 halfway, then p2.
  const Point3 p0(0, 0, -1), p1(2, 4, 1), p2(5, 5, 0);
  Point3 out[3];
  ASSERT_EQ(IntersectTrianglePlane(p0, p1, p2, Vector3(0, 0, 1), Point3(0, 0, 0), out), 2);
  EXPECT_FLOAT_EQ(out[0].x, 1.0f);
  EXPECT_FLOAT_EQ(out[0].y, 2.0f);
  EXPECT_FLOAT_EQ(out[0].z, 0.0f);
  EXPECT_EQ(out[1].x, p2.x);
  EXPECT_EQ(out[1].y, p2.y);
  EXPECT_EQ(out[1].z, p2.z);
}

TEST(IntersectTrianglePlaneTest, OrderOfTwoCrossingsAndOfCornersFollowsTable) {
  const Vector3 n(0, 0, 1);
  const Point3 o(0, 0, 0);
  Point3 out[3];
  // (+, +, -): X02 before X12.
  ASSERT_EQ(IntersectTrianglePlane({0, 0, 1}, {4, 0, 1}, {0, 4, -1}, n, o, out), 2);
  EXPECT_EQ(out[0], Point3(0, 2, 0));
  EXPECT_EQ(out[1], Point3(2, 2, 0));
  // (0, +, -): X12 before p0.
  ASSERT_EQ(IntersectTrianglePlane({9, 9, 0}, {4, 0, 1}, {0, 4, -1}, n, o, out), 2);
  EXPECT_EQ(out[0], Point3(2, 2, 0));
  EXPECT_EQ(out[1], Point3(9, 9, 0));
  // (+, 0, -): X02 before p1.
  ASSERT_EQ(IntersectTrianglePlane({0, 0, 1}, {7, 7, 0}, {0, 4, -1}, n, o, out), 2);
  EXPECT_EQ(out[0], Point3(0, 2, 0));
  EXPECT_EQ(out[1], Point3(7, 7, 0));
}

TEST(IntersectTrianglePlaneTest, CornersWithin0001CountAsInThePlane) {
  const Vector3 n(0, 0, 1);
  const Point3 o(0, 0, 0);
  Point3 out[3];
  // 0.0009 is on the plane: the corner itself comes back, no crossing.
  ASSERT_EQ(IntersectTrianglePlane({0, 0, 0.0009f}, {1, 0, 1}, {0, 1, 1}, n, o, out), 1);
  EXPECT_EQ(out[0].z, 0.0009f);
  // 0.0011 is not: the triangle lies wholly in front.
  EXPECT_EQ(IntersectTrianglePlane({0, 0, 0.0011f}, {1, 0, 1}, {0, 1, 1}, n, o, out), 0);
  // All three within the tolerance: the triangle lies in the plane.
  EXPECT_EQ(IntersectTrianglePlane({0, 0, 0.0005f}, {1, 0, -0.0005f}, {0, 1, 0}, n, o, out), 3);
}

TEST(IntersectTrianglePlaneTest, NotANumberGivesNoPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Point3 out[3];
  EXPECT_EQ(IntersectTrianglePlane({0, 0, nan}, {1, 0, 1}, {0, 1, -1}, Vector3(0, 0, 1), Point3(), out), 0);
  EXPECT_EQ(IntersectTrianglePlane({0, 0, -1}, {1, 0, 1}, {0, 1, -1}, Vector3(nan, 0, 1), Point3(), out), 0);
}
