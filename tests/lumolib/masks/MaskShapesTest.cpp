// Mask geometry on the CPU: placing outlines in target pixels, the feather
// band's edges and joins, and how streamed draws are cut into chunks.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "modules/lumo/lumolib/masks/MaskShapes.h"
#include "modules/lumo/lumolib/masks/MaskStreamDraw.h"
#include "tests/lumolib/masks/MaskTestShapes.h"

namespace maskshapestest {

using kavo::lumo::lib::BezierPath;
using kavo::lumo::lib::PlanStreamChunks;
using kavo::lumo::lib::StreamChunk;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;
using namespace pendrel::test::masks;

TEST(MaskShapes, TransformQuadListMapsToPixelsAndThrowsPointsBehindTheViewerFarAway) {
  BezierPath path(PolygonCurves({{0, 0}, {10, 0}, {10, 10}}), 100.0f, 0.5f, true);
  path.fanVertices = {1, 2, 3};
  path.outlineSegments = {1, 2, 3, 4};
  Matrix4 ortho;  // maps 0..100 to -1..1
  ortho.Translate(-1.0f, -1.0f, 0.0f);
  ortho.Scale(0.02f, 0.02f, 1.0f);
  kavo::lumo::lib::TransformQuadList(path, 5.0f, 0.0f, 200, 100, ortho);
  EXPECT_TRUE(path.fanVertices.empty());
  EXPECT_TRUE(path.outlineSegments.empty());
  EXPECT_NEAR(path.workingCurves[0]->p0.x, 10.0f, 1e-4f);  // (0 + 5) / 100 * 200
  EXPECT_NEAR(path.workingCurves[0]->p0.y, 0.0f, 1e-4f);
  EXPECT_NEAR(path.workingCurves[1]->p3.x, 30.0f, 1e-4f);
  EXPECT_NEAR(path.workingCurves[1]->p3.y, 10.0f, 1e-4f);
  EXPECT_EQ(path.curves[0]->p0, (P2{0, 0}));  // the source stays

  // w = -x + 5: the point at x = 10 lies behind the viewer.
  Matrix4 behind;
  behind[3] = -1.0f;
  behind[15] = 5.0f;
  kavo::lumo::lib::TransformQuadList(path, 0.0f, 0.0f, 2, 2, behind);
  const P2 front = path.workingCurves[0]->p0;  // w = 5
  EXPECT_NEAR(front.x, 1.0f, 1e-4f);
  const P2 back = path.workingCurves[0]->p3;  // (10, 0): w = -5, x / w = -2
  EXPECT_NEAR(back.x, (-2.0f * -1e6f + 1.0f), 1.0f);
  // w = 0 leaves the point undivided.
  Matrix4 flat;
  flat[3] = -0.1f;
  flat[15] = 1.0f;
  kavo::lumo::lib::TransformQuadList(path, 0.0f, 0.0f, 2, 2, flat);
  EXPECT_NEAR(path.workingCurves[0]->p3.x, 11.0f, 1e-4f);
}

TEST(MaskShapes, ASquaresBandHasTwelveVerticesPerEdgeAndRightAngleMitres) {
  const float M = 8.0f;
  for (bool ccw : {true, false}) {
    std::vector<P2> square = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    if (!ccw) std::reverse(square.begin(), square.end());
    BezierPath path(PolygonCurves(square), M, 0.5f, true);
    path.RebuildGeometry();
    ASSERT_EQ(path.polygon.size(), 4u);
    ASSERT_EQ(path.edgeVertices.size(), 4u * 12u * 6u);
    ASSERT_EQ(path.joinVertices.size(), 4u * 6u * 4u);
    for (size_t j = 0; j < 4; ++j) {
      const float* join = &path.joinVertices[j * 24];
      const P2 corner{join[0], join[1]};
      EXPECT_FLOAT_EQ(join[2], 0.5f);
      EXPECT_FLOAT_EQ(join[3], 0.5f);
      // The tip: at sqrt(2) M from the corner, outside the square, at a
      // corner of the join's texture square.
      const float* tip = &path.joinVertices[j * 24 + 8];
      EXPECT_NEAR(std::hypot(tip[0] - corner.x, tip[1] - corner.y), std::sqrt(2.0f) * M, 1e-3f);
      EXPECT_FALSE(InsideEvenOdd(square, tip[0], tip[1]));
      EXPECT_NEAR(std::fabs(tip[2] - 0.5f), 0.5f, 1e-5f);
      EXPECT_NEAR(std::fabs(tip[3] - 0.5f), 0.5f, 1e-5f);
      // Every join vertex other than the corner lies M from it or beyond.
      for (int v = 0; v < 6; ++v) {
        const float* q = &path.joinVertices[j * 24 + v * 4];
        const double r = std::hypot(q[0] - corner.x, q[1] - corner.y);
        EXPECT_TRUE(r < 1e-4 || r >= M - 1e-3) << r;
        EXPECT_NEAR(q[2], (q[0] - (corner.x - M)) / (2 * M), 1e-5f);
      }
    }
    // Edge vertices: t 0 and 1 lie M off the edge, 0.5 on it; (a, b) is the
    // direction's (|dy|, |dx|).
    for (size_t e = 0; e < 4; ++e) {
      const P2 c = path.polygon[e];
      const P2 q = path.polygon[(e + 1) % 4];
      for (int v = 0; v < 12; ++v) {
        const float* x = &path.edgeVertices[(e * 12 + v) * 6];
        const double off = SegmentDistance(x[0], x[1], c.x, c.y, q.x, q.y);
        EXPECT_NEAR(off, std::fabs(x[3] - 0.5f) * 2 * M, 1e-3) << e << " " << v;
        EXPECT_FLOAT_EQ(x[4], c.x == q.x ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(x[5], c.x == q.x ? 0.0f : 1.0f);
      }
    }
  }
}

TEST(MaskShapes, CollinearAndRepeatedPointsGetNoJoin) {
  struct Case {
    const char* name;
    std::vector<P2> points;
    size_t joins;
  } cases[] = {
      {"midpoint on an edge", {{10, 10}, {30, 10}, {50, 10}, {50, 50}, {10, 50}}, 4},
      // Neither copy of a repeated corner gets one: the first sees the second
      // as its next point, in line with the edge before.
      {"repeated corner", {{10, 10}, {50, 10}, {50, 10}, {50, 50}, {10, 50}}, 3},
      {"triangle", {{10, 10}, {50, 10}, {30, 40}}, 3},
      {"two points", {{10, 10}, {50, 10}}, 0},
  };
  for (const Case& c : cases) {
    BezierPath path(PolygonCurves(c.points), 5.0f, 0.5f, true);
    path.RebuildGeometry();
    EXPECT_EQ(path.joinVertices.size(), c.joins * 24) << c.name;
    if (c.points.size() < 3) {
      EXPECT_TRUE(path.edgeVertices.empty()) << c.name;
      EXPECT_TRUE(path.fanVertices.empty()) << c.name;
    } else {
      EXPECT_EQ(path.edgeVertices.size(), c.points.size() * 72) << c.name;
    }
  }
}

TEST(MaskShapes, StreamedDrawsAreCutAtWholePrimitives) {
  struct Case {
    const char* name;
    uint32_t mode;
    size_t vertices, floatsPerVertex;
    int64_t bytes;
    // (prefix count, first, count) per chunk.
    std::vector<std::array<size_t, 3>> chunks;
  } cases[] = {
      {"3 points, 16 bytes", GL_POINTS, 3, 2, 16, {{0, 0, 2}, {0, 2, 1}}},
      {"fits", GL_TRIANGLE_FAN, 5, 2, 40, {{0, 0, 5}}},
      {"band triangles, odd buffer", GL_TRIANGLES, 12, 6, 4 * 6 * 7 + 5, {{0, 0, 6}, {0, 6, 6}}},
      {"triangles, less than one", GL_TRIANGLES, 6, 6, 4 * 6 * 2 + 20, {}},
      {"fan repeats centre and last", GL_TRIANGLE_FAN, 7, 2, 8 * 4 + 3, {{0, 0, 4}, {2, 4, 2}, {2, 6, 1}}},
      {"fan below one triangle", GL_TRIANGLE_FAN, 7, 2, 20, {}},
      {"strip keeps winding", GL_TRIANGLE_STRIP, 9, 2, 8 * 5, {{0, 0, 4}, {2, 4, 2}, {2, 6, 2}, {2, 8, 1}}},
      {"line strip", GL_LINE_STRIP, 5, 2, 8 * 3, {{0, 0, 3}, {1, 3, 2}}},
      {"line loop cannot be cut", GL_LINE_LOOP, 5, 2, 8 * 3, {}},
      {"partial last triangle", GL_TRIANGLES, 8, 2, 8 * 3, {{0, 0, 3}, {0, 3, 3}}},
  };
  for (const Case& c : cases) {
    const std::vector<StreamChunk> plan = PlanStreamChunks(c.mode, c.vertices, c.floatsPerVertex, c.bytes);
    ASSERT_EQ(plan.size(), c.chunks.size()) << c.name;
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(static_cast<size_t>(plan[i].prefixCount), c.chunks[i][0]) << c.name << " " << i;
      EXPECT_EQ(plan[i].first, c.chunks[i][1]) << c.name << " " << i;
      EXPECT_EQ(plan[i].count, c.chunks[i][2]) << c.name << " " << i;
      EXPECT_LE((plan[i].prefixCount + plan[i].count) * c.floatsPerVertex * 4, static_cast<size_t>(c.bytes));
      if (c.mode == GL_TRIANGLE_FAN && plan[i].prefixCount == 2) {
        EXPECT_EQ(plan[i].prefix[0], 0u) << c.name;
        EXPECT_EQ(plan[i].prefix[1], plan[i].first - 1) << c.name;
      }
      if (c.mode == GL_TRIANGLES) {
        EXPECT_EQ(plan[i].count % 3, 0u) << c.name;
      }
    }
  }
}

}  // namespace maskshapestest
