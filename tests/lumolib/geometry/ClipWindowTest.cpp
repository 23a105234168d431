/*
 * Tests MakeLayerPlaneGeometry, which maps a width x height layer rectangle through a matrix into
 * a ClipWindow's corners, centre and normal, and ClipWindow::ClipEdges, which appends one
 * inward-facing HalfPlane per edge holding the edge midpoint, the edge's ends and a normal in the
 * layer plane. Further cases cover random mirrored placements, squashed matrices that fall back to
 * fixed normals, the homogeneous divide, and sizes read as signed integers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/geometry/ClipWindow.h"

using namespace kavo::lumo::lib;

namespace {

void ExpectPoint(const Point3& actual, float x, float y, float z) {
  EXPECT_FLOAT_EQ(actual.x, x);
  EXPECT_FLOAT_EQ(actual.y, y);
  EXPECT_FLOAT_EQ(actual.z, z);
}

void ExpectVector(const Vector3& actual, float x, float y, float z) {
  EXPECT_NEAR(actual.x, x, 1e-6f);
  EXPECT_NEAR(actual.y, y, 1e-6f);
  EXPECT_NEAR(actual.z, z, 1e-6f);
}

}  // namespace

TEST(ClipWindowTest, IdentityLayer) {
  ClipWindow window;
  const Matrix4 m;
  MakeLayerPlaneGeometry(window, 100, 50, m);
  // Corners run (0,0), (w,0), (0,h), (w,h); with the identity the normal is +z and the matrix is
  // stored as given.
  ExpectPoint(window.corners[0], 0, 0, 0);
  ExpectPoint(window.corners[1], 100, 0, 0);
  ExpectPoint(window.corners[2], 0, 50, 0);
  ExpectPoint(window.corners[3], 100, 50, 0);
  ExpectPoint(window.centre, 50, 25, 0);
  ExpectVector(window.normal, 0, 0, 1);
  EXPECT_TRUE(window.matrix == m);
}

TEST(ClipWindowTest, EdgeHalfPlanesPointInwardFromEdgeMidpoints) {
  ClipWindow window;
  MakeLayerPlaneGeometry(window, 100, 50, Matrix4());
  std::vector<std::shared_ptr<HalfPlane>> planes;
  planes.push_back(nullptr);  // appended after what is there
  window.ClipEdges(planes);
  // Four planes follow the existing entry, which is kept.
  ASSERT_EQ(planes.size(), 5u);
  struct Row {
    Vector3 normal;
    Point3 point, first, second;
  } rows[] = {
      {{1, 0, 0}, {0, 25, 0}, {0, 0, 0}, {0, 50, 0}},
      {{-1, 0, 0}, {100, 25, 0}, {100, 0, 0}, {100, 50, 0}},
      {{0, -1, 0}, {50, 50, 0}, {0, 50, 0}, {100, 50, 0}},
      {{0, 1, 0}, {50, 0, 0}, {0, 0, 0}, {100, 0, 0}},
  };
  // Edges come left, right, top, bottom; each normal points into the rectangle and each point is
  // the edge's midpoint, such as (0, 25, 0) for the left edge.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const HalfPlane& h = *planes[i + 1];
    ExpectVector(h.normal, rows[i].normal.x, rows[i].normal.y, rows[i].normal.z);
    ExpectPoint(h.point, rows[i].point.x, rows[i].point.y, rows[i].point.z);
    ExpectPoint(h.chordStart, rows[i].first.x, rows[i].first.y, rows[i].first.z);
    ExpectPoint(h.chordEnd, rows[i].second.x, rows[i].second.y, rows[i].second.z);
  }
}

// Under random placements every edge's normal is a unit vector in the
// layer's plane pointing toward the rectangle's centre.
TEST(ClipWindowTest, EdgeNormalsPointInwardUnderRandomPlacements) {
  // A fixed seed keeps the 50 placements the same on every run.
  std::mt19937 rng(109);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f), shift(-500.0f, 500.0f), scale(0.2f, 3.0f);
  for (int round = 0; round < 50; ++round) {
    Matrix4 m;
    m.Translate(shift(rng), shift(rng), shift(rng));
    m.RotateX(angle(rng));
    m.RotateY(angle(rng));
    m.RotateZ(angle(rng));
    m.Scale(scale(rng), -scale(rng), 1.0f);  // a mirrored layer too
    ClipWindow window;
    MakeLayerPlaneGeometry(window, 640, 360, m);
    std::vector<std::shared_ptr<HalfPlane>> planes;
    window.ClipEdges(planes);
    ASSERT_EQ(planes.size(), 4u);
    for (const auto& h : planes) {
      EXPECT_NEAR(vec::Dot(h->normal, h->normal), 1.0f, 1e-4f);
      EXPECT_NEAR(vec::Dot(h->normal, window.normal), 0.0f, 1e-4f);
      // The centre lies more than one unit inward even at the smallest scale, where 0.2 * 360 / 2
      // gives 36 units.
      EXPECT_GT(vec::Dot(h->normal, window.centre - h->point), 1.0f);
    }
  }
}

TEST(ClipWindowTest, CollapsedLayerTakesFallbacks) {
  // Squashed to the line y = 0: the side edges collapse to points.
  Matrix4 line;
  line.Scale(1.0f, 0.0f, 1.0f);
  ClipWindow window;
  MakeLayerPlaneGeometry(window, 100, 50, line);
  // With no height left the layer has no normal, so it reads as zero.
  ExpectVector(window.normal, 0, 0, 0);
  std::vector<std::shared_ptr<HalfPlane>> planes;
  window.ClipEdges(planes);
  ASSERT_EQ(planes.size(), 4u);
  // The collapsed side edges take the fallback normals +x and -x.
  ExpectVector(planes[0]->normal, 1, 0, 0);
  ExpectVector(planes[1]->normal, -1, 0, 0);
  // The remaining edges have ends apart but no plane normal to turn with.
  ExpectVector(planes[2]->normal, 0, 0, 0);
  ExpectVector(planes[3]->normal, 0, 0, 0);
  // Points stay at the edge midpoints, here the collapsed side edges at x = 0 and x = 100.
  ExpectPoint(planes[0]->point, 0, 0, 0);
  ExpectPoint(planes[1]->point, 100, 0, 0);

  // Squashed to a point: every edge takes its fallback; a facing corner on
  // top of the edge keeps it as it is.
  Matrix4 point;
  point.Scale(0.0f, 0.0f, 0.0f);
  MakeLayerPlaneGeometry(window, 100, 50, point);
  planes.clear();
  window.ClipEdges(planes);
  ASSERT_EQ(planes.size(), 4u);
  // The fallbacks are the identity layer's normals: +x, -x, -y, +y.
  ExpectVector(planes[0]->normal, 1, 0, 0);
  ExpectVector(planes[1]->normal, -1, 0, 0);
  ExpectVector(planes[2]->normal, 0, -1, 0);
  ExpectVector(planes[3]->normal, 0, 1, 0);
}

TEST(ClipWindowTest, PerspectiveDivideAndSizesReadAsSigned) {
  Matrix4 m;
  m(3, 3) = 2.0f;  // w = 2 everywhere: every point halves
  ClipWindow window;
  MakeLayerPlaneGeometry(window, 100, 50, m);
  // The corner (100, 50) divided by w = 2 gives (50, 25), and the centre (50, 25) becomes (25,
  // 12.5).
  ExpectPoint(window.corners[3], 50, 25, 0);
  ExpectPoint(window.centre, 25, 12.5f, 0);

  // 0xFFFFFFFF read as a signed 32-bit integer is -1, so corner 1 lands at x = -1.
  MakeLayerPlaneGeometry(window, 0xFFFFFFFFu, 2, Matrix4());
  ExpectPoint(window.corners[1], -1, 0, 0);
}
