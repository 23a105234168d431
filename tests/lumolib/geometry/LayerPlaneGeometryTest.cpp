/*
 * Tests the edge helpers in LayerPlaneGeometry. MakeEdgeRecord stores the point, normal and chord
 * ends it is given. OrientTriangleCounterClockwise swaps the chord ends so that a reference point,
 * after transforming by a matrix and projecting onto x and y, lies on the negative side of the
 * projected edge. It leaves the ends alone when they project onto one point. TransformQuadCorners
 * is checked to give back the input points under translation, rotation and scale of the quad, and
 * to keep the existing output x where the move flattens the quad's x axis.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "modules/lumo/lumolib/geometry/LayerPlaneGeometry.h"

using namespace kavo::lumo::lib;

namespace {

// Cross product in x and y of the transformed chord and reference, in double; chord (0,0)->(10,0)
// and reference (5,-3) give 10*(-3) - 5*0 = -30, the negative side.
double Side(const Matrix4& m, const HalfPlane& h, const Point3& r) {
  const Point3 p0 = m.TransformPoint(r), p1 = m.TransformPoint(h.chordStart), p2 = m.TransformPoint(h.chordEnd);
  return (double(p2.x) - p1.x) * (double(p0.y) - p1.y) - (double(p0.x) - p1.x) * (double(p2.y) - p1.y);
}

// Uses a plane through the origin with normal +Z; these tests depend only on the chord ends.
HalfPlane Edge(const Point3& a, const Point3& b) {
  HalfPlane h;
  MakeEdgeRecord(h, Point3(), Vector3(0, 0, 1), a, b);
  return h;
}

}  // namespace

TEST(LayerPlaneGeometryTest, EdgeRecordKeepsWhatItIsGiven) {
  HalfPlane h;
  MakeEdgeRecord(h, Point3(1, 2, 3), Vector3(0, 1, 0), Point3(4, 5, 6), Point3(7, 8, 9));
  EXPECT_EQ(h.normal, Vector3(0, 1, 0));
  EXPECT_EQ(h.point, Point3(1, 2, 3));
  EXPECT_EQ(h.chordStart, Point3(4, 5, 6));
  EXPECT_EQ(h.chordEnd, Point3(7, 8, 9));
}

TEST(LayerPlaneGeometryTest, OrientEdgeCases) {
  const Matrix4 identity;
  {
    // Reference clearly on the negative side: left as it is.
    HalfPlane h = Edge({0, 0, 0}, {10, 0, 0});
    OrientTriangleCounterClockwise(h, identity, {5, -3, 0});
    EXPECT_EQ(h.chordStart, Point3(0, 0, 0));
    EXPECT_EQ(h.chordEnd, Point3(10, 0, 0));
  }
  {
    // On the positive side: swapped.
    HalfPlane h = Edge({0, 0, 0}, {10, 0, 0});
    OrientTriangleCounterClockwise(h, identity, {5, 3, 0});
    EXPECT_EQ(h.chordStart, Point3(10, 0, 0));
    EXPECT_EQ(h.chordEnd, Point3(0, 0, 0));
  }
  {
    // On the edge's line: swapped.
    HalfPlane h = Edge({0, 0, 0}, {10, 0, 0});
    // A reference on the line gives Side 0, which is not negative, so the ends are swapped.
    OrientTriangleCounterClockwise(h, identity, {25, 0, 0});
    EXPECT_EQ(h.chordStart, Point3(10, 0, 0));
    EXPECT_EQ(h.chordEnd, Point3(0, 0, 0));
  }
  {
    // Ends that project onto one point (they differ in depth only): left.
    HalfPlane h = Edge({3, 3, 0}, {3, 3, 7});
    // Side is 0 for any reference here, yet the ends stay put, so the coincident-ends case is
    // handled before the swap.
    OrientTriangleCounterClockwise(h, identity, {5, 9, 0});
    EXPECT_EQ(h.chordStart, Point3(3, 3, 0));
    EXPECT_EQ(h.chordEnd, Point3(3, 3, 7));
  }
}

// After the call, a reference point off the edge's line lies on the negative
// side of the projected edge, whatever the edge's first direction.
TEST(LayerPlaneGeometryTest, OrientedReferenceEndsOnNegativeSide) {
  std::mt19937 rng(8109);
  std::uniform_real_distribution<float> coord(-50.0f, 50.0f), angle(-3.0f, 3.0f);
  int checked = 0;
  for (int round = 0; round < 500; ++round) {
    Matrix4 m;
    m.RotateX(angle(rng));
    m.RotateZ(angle(rng));
    m.Translate(coord(rng), coord(rng), coord(rng));
    HalfPlane h = Edge({coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)});
    const Point3 r(coord(rng), coord(rng), coord(rng));
    const double before = Side(m, h, r);
    if (std::fabs(before) < 1.0) continue;  // too near the line to tell in float
    OrientTriangleCounterClockwise(h, m, r);
    EXPECT_LT(Side(m, h, r), 0.0);
    ++checked;
  }
  // Most rounds must be far enough from the line to be checked.
  EXPECT_GT(checked, 400);
}

TEST(LayerPlaneGeometryTest, QuadCornersRoundTripUnderMovesOfTheQuad) {
  // An axis-aligned quad (q0-q1 along x, q0-q3 along y) away from the origin.
  const std::array<Point3, 4> quad = {Point3(20, 10, 0), Point3(220, 10, 0), Point3(220, 110, 0),
                                      Point3(20, 110, 0)};
  // Points may lie outside the quad, such as (-15, 140).
  const std::array<Point2, 4> points = {Point2(0, 0), Point2(37.5f, 12), Point2(200, 100), Point2(-15, 140)};
  Matrix4 moves[4];
  moves[1].Translate(-300, 45, 12);
  moves[2].RotateZ(0.7f);
  moves[2].RotateX(-1.1f);
  moves[3].Scale(2.5f, 0.25f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::array<Point2, 4> out{};
    // For every move the result must equal the input points, so the quad's own motion does not
    // change them.
    TransformQuadCorners(points, moves[i], quad, out);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(out[k].x, points[k].x, 1e-3f);
      EXPECT_NEAR(out[k].y, points[k].y, 1e-3f);
    }
  }
}

TEST(LayerPlaneGeometryTest, QuadCornersOnACollapsedEdgeKeepTheirValue) {
  const std::array<Point3, 4> quad = {Point3(0, 0, 0), Point3(100, 0, 0), Point3(100, 50, 0), Point3(0, 50, 0)};
  const std::array<Point2, 4> points = {Point2(10, 20), Point2(30, 40), Point2(50, 10), Point2(0, 0)};
  Matrix4 flat;
  // Scaling x by 0 collapses the quad's x direction while y stays usable.
  flat.Scale(0.0f, 2.0f, 1.0f);
  std::array<Point2, 4> out = {Point2(-1, -1), Point2(-2, -2), Point2(-3, -3), Point2(-4, -4)};
  TransformQuadCorners(points, flat, quad, out);
  for (int k = 0; k < 4; ++k) {
    // The prefilled x values survive, so the call leaves them unwritten.
    EXPECT_EQ(out[k].x, float(-1 - k));
    EXPECT_NEAR(out[k].y, points[k].y, 1e-4f);
  }
}
