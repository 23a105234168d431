/*
 * Tests OrientedBoundingBox, which fits a centre, three right-handed orthonormal axes and the half
 * extents along them to a point cloud. The axes are ordered from least to most spread, so
 * halfExtents.x belongs to axes[0]. PrincipalAxes, tested alongside, returns the mean and the
 * variances in ascending order with their axes. Corners lays out the eight corners by a fixed sign
 * table. DivideBoxesByPlane appends each box to the front list, the back list, both or neither.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/geometry/PrincipalAxes.h"

using kavo::lumo::lib::DivideBoxesByPlane;
using kavo::lumo::lib::OrientedBoundingBox;
using P3 = zytl::matl::ZyPoint<3, float>;
using V3 = zytl::matl::ZyVector<3, float>;

namespace {

float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The axes' dot products must form the identity within 1e-5, and the triple product must be +1,
// which rules out a reflected frame.
void ExpectRightHandedOrthonormal(const OrientedBoundingBox& box) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(Dot(box.axes[i], box.axes[j]), i == j ? 1.0f : 0.0f, 1e-5f);
  EXPECT_NEAR(Dot(Cross(box.axes[0], box.axes[1]), box.axes[2]), 1.0f, 1e-5f);
}

// Bit 0 of k picks the x sign, bit 1 the y sign and bit 2 the z sign, giving the 8 corners of a
// cube with side 2 * half.
std::vector<P3> CubeCorners(const P3& centre, float half) {
  std::vector<P3> points;
  for (int k = 0; k < 8; ++k)
    points.push_back({centre.x + ((k & 1) ? half : -half), centre.y + ((k & 2) ? half : -half),
                      centre.z + ((k & 4) ? half : -half)});
  return points;
}

}  // namespace

TEST(OrientedBoundingBox, CubePlaneEmptyAndOnePoint) {
  const OrientedBoundingBox cube(CubeCorners({1, 2, 3}, 1.0f));
  EXPECT_NEAR(cube.centre.x, 1.0f, 1e-6f);
  EXPECT_NEAR(cube.centre.y, 2.0f, 1e-6f);
  EXPECT_NEAR(cube.centre.z, 3.0f, 1e-6f);
  EXPECT_NEAR(cube.halfExtents.x, 1.0f, 1e-5f);
  EXPECT_NEAR(cube.halfExtents.y, 1.0f, 1e-5f);
  EXPECT_NEAR(cube.halfExtents.z, 1.0f, 1e-5f);
  ExpectRightHandedOrthonormal(cube);

  // A tilted rectangle with a point inside: the plane's normal comes first.
  const V3 u{0.6f, 0.8f, 0.0f}, v{0.0f, 0.0f, 1.0f};
  const V3 normal = Cross(u, v);
  std::vector<P3> planar;
  for (float s : {-3.0f, 3.0f, 0.5f})
    for (float t : {-1.0f, 1.0f, 0.25f}) planar.push_back(P3{5, 5, 5} + u * s + v * t);
  const OrientedBoundingBox flat(planar);
  // u x v = (0.8, -0.6, 0), along which the points have no spread, so it must be axes[0] with a
  // zero extent; an axis's sign is free, hence fabs.
  EXPECT_NEAR(std::fabs(Dot(flat.axes[0], normal)), 1.0f, 1e-5f);
  EXPECT_NEAR(flat.halfExtents.x, 0.0f, 1e-5f);
  EXPECT_GT(flat.halfExtents.z, flat.halfExtents.y);  // u, the longer side, varies most
  ExpectRightHandedOrthonormal(flat);

  // With no points every field stays zero, axes included, instead of forming a frame.
  const OrientedBoundingBox empty(std::vector<P3>{});
  for (float f : {empty.centre.x, empty.centre.y, empty.centre.z, empty.halfExtents.x, empty.halfExtents.y,
                  empty.halfExtents.z})
    EXPECT_EQ(f, 0.0f);
  for (const auto& a : empty.axes) EXPECT_TRUE(a.x == 0.0f && a.y == 0.0f && a.z == 0.0f);

  const OrientedBoundingBox single(std::vector<P3>{{4, -5, 6}});
  EXPECT_EQ(single.centre.x, 4.0f);
  EXPECT_EQ(single.centre.y, -5.0f);
  EXPECT_EQ(single.centre.z, 6.0f);
  EXPECT_EQ(single.halfExtents.x, 0.0f);
  EXPECT_EQ(single.halfExtents.y, 0.0f);
  EXPECT_EQ(single.halfExtents.z, 0.0f);
}

// Corner k is centre + sum of signs[k][i] * halfExtents[i] * axes[i]. Corners 0 to 3 run around
// the -A2 face and 4 to 7 around the +A2 face, which is not the bit order of CubeCorners.
TEST(OrientedBoundingBox, CornersFollowTheTable) {
  OrientedBoundingBox box(std::vector<P3>{});
  box.centre = {10, 20, 30};
  box.axes = {V3{0, 1, 0}, V3{0, 0, 1}, V3{1, 0, 0}};
  box.halfExtents = {1, 2, 3};
  std::array<P3, 8> corners;
  box.Corners(corners);
  // Signs of A0, A1, A2 per corner.
  const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Each axis is a coordinate axis, so each coordinate depends on one sign: corner 1 is (10 - 3,
  // 20 + 1, 30 - 2) = (7, 21, 28).
  for (int k = 0; k < 8; ++k) {
    // A0 along y (1), A1 along z (2), A2 along x (3).
    EXPECT_FLOAT_EQ(corners[k].x, 10.0f + 3.0f * signs[k][2]) << k;
    EXPECT_FLOAT_EQ(corners[k].y, 20.0f + 1.0f * signs[k][0]) << k;
    EXPECT_FLOAT_EQ(corners[k].z, 30.0f + 2.0f * signs[k][1]) << k;
  }
}

TEST(OrientedBoundingBox, RotatedCloudIsContainedAndKeepsItsExtents) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
  const float half[3] = {1.0f, 3.0f, 7.0f};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // A random rotation: its columns are the box's true axes.
    zytl::matl::ZyMatrix<4, 4, float> r;
    const double a = angle(rng), x = unit(rng), y = unit(rng), z = unit(rng);
    const double len = std::sqrt(x * x + y * y + z * z) + 1e-9;
    r.RotateByQuaternion(static_cast<float>(std::cos(a / 2)), static_cast<float>(std::sin(a / 2) * x / len),
                         static_cast<float>(std::sin(a / 2) * y / len), static_cast<float>(std::sin(a / 2) * z / len));
    // Columns sit in elements 0-2, 4-6 and 8-10; they are paired with half sizes 1, 3 and 7, in
    // the box's ascending order.
    const V3 axis[3] = {{r[0], r[1], r[2]}, {r[4], r[5], r[6]}, {r[8], r[9], r[10]}};
    const P3 centre{unit(rng) * 50.0f, unit(rng) * 50.0f, unit(rng) * 50.0f};
    // Every sign combination of each sample, corners included: the mean is
    // the centre, the covariance is diagonal along the true axes and the
    // extents are the half sizes.
    std::vector<P3> points;
    const auto add = [&](float s, float t, float u) {
      for (int k = 0; k < 8; ++k)
        points.push_back(centre + axis[0] * ((k & 1 ? s : -s) * half[0]) + axis[1] * ((k & 2 ? t : -t) * half[1]) +
                         axis[2] * ((k & 4 ? u : -u) * half[2]));
    };
    // The (1, 1, 1) sample contributes the exact corners, so the true extents are reached; the
    // random samples inside only shape the covariance.
    add(1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 100; ++k) add(unit(rng), unit(rng), unit(rng));

    const OrientedBoundingBox box(points);
    ExpectRightHandedOrthonormal(box);
    const float extents[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(std::fabs(Dot(box.axes[k], axis[k])), 1.0f, 1e-4f) << "axis " << k;
      EXPECT_NEAR(extents[k], half[k], 2e-3f * half[k] + 1e-3f) << "extent " << k;
    }
    // Every point must project within its extent plus 1e-4 on each axis, that is, lie inside the
    // box.
    for (const auto& p : points)
      for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(Dot(p - box.centre, box.axes[k])), extents[k] + 1e-4f);
  }
}

TEST(OrientedBoundingBox, PrincipalAxesGiveMeanAndVariances) {
  // Mean (1, 2, 0). The population variances are 0 along z, 4 * 1 / 4 = 1 along x and 4 * 4 / 4 =
  // 4 along y, so the last axis is ±y.
  const auto result = kavo::lumo::lib::PrincipalAxes({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 0}});
  EXPECT_FLOAT_EQ(result.mean.x, 1.0f);
  EXPECT_FLOAT_EQ(result.mean.y, 2.0f);
  EXPECT_FLOAT_EQ(result.mean.z, 0.0f);
  EXPECT_NEAR(result.variances[0], 0.0f, 1e-6f);
  EXPECT_NEAR(result.variances[1], 1.0f, 1e-5f);
  EXPECT_NEAR(result.variances[2], 4.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(result.axes[2].y), 1.0f, 1e-6f);
}

TEST(DivideBoxesByPlane, TouchingCrossingAndInThePlane) {
  // The x and y widths differ so the axes are fixed. Against the z-up normal only z matters, so
  // the origin's x and y have no effect.
  const auto box = [](float zLow, float zHigh) {
    std::vector<P3> points;
    for (int k = 0; k < 8; ++k)
      points.push_back({(k & 1) ? 1.0f : -1.0f, (k & 2) ? 2.0f : -2.0f, (k & 4) ? zHigh : zLow});
    return std::make_shared<OrientedBoundingBox>(points);
  };
  struct Case {
    const char* name;
    float zLow, zHigh;
    bool front, back;
  } cases[] = {
      {"touching from the front", 0.0f, 2.0f, true, false},
      {"touching within the tolerance", -0.0005f, 2.0f, true, false},
      {"touching from behind", -3.0f, 0.0009f, false, true},
      {"crossing", -1.0f, 1.0f, true, true},
      {"just crossing", -0.002f, 1.0f, true, true},
      {"in the plane", 0.0f, 0.0f, false, false},
      {"all behind", -5.0f, -4.0f, false, true},
  };
  const V3 normal{0, 0, 1};
  const P3 origin{7, -3, 0};
  std::vector<std::shared_ptr<OrientedBoundingBox>> all;
  // A box side 0.0005 below or 0.0009 above the plane still counts as touching, while 0.002
  // through it crosses; a box flat in the plane goes to neither list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = box(c.zLow, c.zHigh);
    all.push_back(b);
    std::vector<std::shared_ptr<OrientedBoundingBox>> front, back;
    DivideBoxesByPlane({b}, normal, origin, front, back);
    EXPECT_EQ(front.size(), c.front ? 1u : 0u);
    EXPECT_EQ(back.size(), c.back ? 1u : 0u);
  }
  // The lists keep the boxes' order and are appended to.
  std::vector<std::shared_ptr<OrientedBoundingBox>> front{all[6]}, back;
  DivideBoxesByPlane(all, normal, origin, front, back);
  ASSERT_EQ(front.size(), 5u);
  EXPECT_EQ(front[0], all[6]);
  EXPECT_EQ(front[1], all[0]);
  EXPECT_EQ(front[4], all[4]);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0], all[2]);
  EXPECT_EQ(back[3], all[6]);
}
