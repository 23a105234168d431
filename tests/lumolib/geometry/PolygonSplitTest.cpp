#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/PolygonSplit.h"

using namespace kavo::lumo::lib;

namespace {

// The area of a strip: its triangles (p(j-2), p(j-1), p(j)) do not overlap
// for a convex outline in zigzag order.
double StripArea(const std::vector<Point3>& corners) {
  double area = 0.0;
  for (size_t j = 2; j < corners.size(); ++j) {
    const Vector3 a = corners[j - 1] - corners[j - 2], b = corners[j] - corners[j - 2];
    const Vector3 c = vec::Cross(a, b);
    area += 0.5 * std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
  }
  return area;
}

// A layer quad of `width` x `height` turned and moved at random, textured
// (0, 0) to (1, 1).
PrimitiveGeometry RandomQuad(std::mt19937& rng, int32_t width, int32_t height, int32_t order) {
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-10.0f, 10.0f);
  Matrix4 placement;
  placement.Translate(shift(rng), shift(rng), shift(rng));
  placement.RotateX(angle(rng));
  placement.RotateY(angle(rng));
  placement.RotateZ(angle(rng));
  placement.Translate(-width * 0.5f, -height * 0.5f, 0.0f);
  return PrimitiveGeometry(order, width, height, Point2(0, 0), Point2(1, 1), Matrix4(), placement, {}, 0.0f);
}

// The texture coordinate the untransformed quad has at world point p: its
// position along the placed edges c0-c1 and c0-c2 (perpendicular, as the
// placement is rigid), in double.
Point2 AffineTexCoord(const std::vector<Point3>& quad, const Point3& p) {
  const Vector3 e1 = quad[1] - quad[0], e2 = quad[2] - quad[0], q = p - quad[0];
  const auto dot = [](const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  };
  return Point2(float(dot(q, e1) / dot(e1, e1)), float(dot(q, e2) / dot(e2, e2)));
}

// A plane through a random point of the quad, at least 20 degrees away from
// the quad's own plane.
void RandomCuttingPlane(std::mt19937& rng, const PrimitiveGeometry& quad, Vector3& n, Point3& o) {
  std::uniform_real_distribution<float> unit(0.15f, 0.85f), coord(-1.0f, 1.0f);
  const auto& c = quad.PlacedCorners();
  o = c[0] + (c[1] - c[0]) * unit(rng) + (c[2] - c[0]) * unit(rng);
  const Vector3 quadNormal = quad.Generator()->Normal();
  do {
    n = vec::Normalised(Vector3(coord(rng), coord(rng), coord(rng)));
  } while (vec::Dot(n, n) < 0.5f || std::fabs(vec::Dot(n, quadNormal)) > 0.94f);
}

struct Oracle {
  const std::vector<Point3>& original;  // the quad the texture was laid on
  Vector3 sourceNormal;

  void Check(const PrimitiveGeometry& source, const Vector3& n, const Point3& o, const std::vector<PolygonPiece>& front,
             const std::vector<PolygonPiece>& back) const {
    ASSERT_EQ(front.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    const double sourceArea = StripArea(source.PlacedCorners());
    const double pieces = StripArea(front[0].geometry.PlacedCorners()) + StripArea(back[0].geometry.PlacedCorners());
    EXPECT_NEAR(pieces, sourceArea, sourceArea * 1e-3);

    for (const auto* side : {&front, &back}) {
      const bool isFront = side == &front;
      const PolygonPiece& piece = (*side)[0];
      const auto& corners = piece.geometry.PlacedCorners();
      ASSERT_GE(corners.size(), 3u);
      ASSERT_EQ(piece.geometry.TextureCoords().size(), corners.size());
      EXPECT_EQ(piece.geometry.Generator(), source.Generator());
      EXPECT_EQ(piece.geometry.OrderNumber(), source.OrderNumber());
      for (size_t i = 0; i < corners.size(); ++i) {
        const float d = vec::Dot(n, corners[i] - o);
        if (isFront)
          EXPECT_GE(d, -0.001f);
        else
          EXPECT_LE(d, 0.001f);
        const Point2 expected = AffineTexCoord(original, corners[i]);
        EXPECT_NEAR(piece.geometry.TextureCoords()[i].x, expected.x, 1e-3f);
        EXPECT_NEAR(piece.geometry.TextureCoords()[i].y, expected.y, 1e-3f);
      }
      // The half plane faces the piece's side; the chord lies on the cut.
      ASSERT_TRUE(piece.halfPlane);
      const HalfPlane& h = *piece.halfPlane;
      EXPECT_EQ(h.normal, isFront ? n : -n);
      EXPECT_EQ(h.point, o);
      for (const Point3& end : {h.chordStart, h.chordEnd}) {
        EXPECT_LE(std::fabs(vec::Dot(n, end - o)), 1e-3f);
        EXPECT_LE(std::fabs(vec::Dot(sourceNormal, end - original[0])), 1e-3f);
      }
      EXPECT_GT(std::sqrt(vec::Dot(h.chordEnd - h.chordStart, h.chordEnd - h.chordStart)), 0.01f);
    }
    EXPECT_EQ(front[0].halfPlane->normal, -back[0].halfPlane->normal);
  }
};

}  // namespace

// Seeded quads cut by planes through them, then their front pieces (convex
// polygons) cut again.
TEST(PolygonSplitTest, SplitOracleOnRandomQuadsAndPolygons) {
  std::mt19937 rng(1033);
  std::uniform_int_distribution<int32_t> size(2, 24);
  int polygonsCut = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const PrimitiveGeometry quad = RandomQuad(rng, size(rng), size(rng), round);
    const Oracle oracle{quad.PlacedCorners(), quad.Generator()->Normal()};
    Vector3 n;
    Point3 o;
    RandomCuttingPlane(rng, quad, n, o);
    std::vector<PolygonPiece> front, back;
    ASSERT_TRUE(SplitGeometryByPlane(quad, n, o, front, back));
    oracle.Check(quad, n, o, front, back);
    if (HasFatalFailure()) return;

    // The front piece is a polygon of the quad's plane: cut it again, through
    // its own centroid.
    const PrimitiveGeometry polygon = front[0].geometry;
    Point3 centroid;
    for (const Point3& p : polygon.PlacedCorners()) centroid = centroid + vec::FromPoint(p);
    const float k = 1.0f / float(polygon.PlacedCorners().size());
    centroid = Point3(centroid.x * k, centroid.y * k, centroid.z * k);
    Vector3 m;
    Point3 ignored;
    RandomCuttingPlane(rng, quad, m, ignored);
    std::vector<PolygonPiece> front2, back2;
    if (!SplitGeometryByPlane(polygon, m, centroid, front2, back2)) continue;  // a sliver missed by the plane
    oracle.Check(polygon, m, centroid, front2, back2);
    if (HasFatalFailure()) return;
    ++polygonsCut;
  }
  EXPECT_GT(polygonsCut, 40);
}

TEST(PolygonSplitTest, OutlinesAreConvexCounterClockwiseAndChordIsLongest) {
  // A 10 x 4 quad in z = 0, cut by the plane x = 6.
  const PrimitiveGeometry quad(0, 10, 4, Point2(0, 0), Point2(1, 1), Matrix4(), Matrix4(), {}, 0.0f);
  PolygonSplitOutlines outlines;
  ASSERT_TRUE(SplitPolygonOutlines(quad.PlacedCorners(), quad.Generator().get(), Vector3(1, 0, 0), Point3(6, 0, 0),
                                   outlines));
  ASSERT_EQ(outlines.front.size(), 4u);
  ASSERT_EQ(outlines.back.size(), 4u);
  EXPECT_EQ(outlines.chordStart.x, 6.0f);
  EXPECT_EQ(outlines.chordEnd.x, 6.0f);
  EXPECT_FLOAT_EQ(std::fabs(outlines.chordEnd.y - outlines.chordStart.y), 4.0f);
  for (const auto* outline : {&outlines.front, &outlines.back}) {
    double area = 0.0;
    for (size_t i = 0; i < outline->size(); ++i) {
      const Point2& a = (*outline)[i];
      const Point2& b = (*outline)[(i + 1) % outline->size()];
      area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
    EXPECT_GT(area, 0.0);  // counter-clockwise
  }
}

TEST(PolygonSplitTest, ListsThatCannotBeCut) {
  const PrimitiveGeometry quad(0, 10, 4, Point2(0, 0), Point2(1, 1), Matrix4(), Matrix4(), {}, 0.0f);
  std::vector<PolygonPiece> front, back;
  struct Case {
    const char* what;
    Vector3 n;
    Point3 o;
  } cases[] = {
      {"lies in the plane", {0, 0, 1}, {0, 0, 0.0005f}},
      {"wholly in front", {1, 0, 0}, {-1, 0, 0}},
      {"touches the plane along an edge only", {1, 0, 0}, {10, 0, 0}},
      {"touches the plane at a corner only", vec::Normalised(Vector3(1, 1, 0)), {10, 4, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SplitGeometryByPlane(quad, c.n, c.o, front, back)) << c.what;
    EXPECT_TRUE(front.empty() && back.empty()) << c.what;
  }
  PolygonSplitOutlines outlines;
  EXPECT_FALSE(SplitPolygonOutlines({{0, 0, -1}, {0, 0, 1}}, nullptr, Vector3(0, 0, 1), Point3(), outlines));
}

TEST(PolygonSplitTest, SliverWithoutAreaMakesNoPiece) {
  // The plane cuts a corner 0.0015 deep: that side's points are too close to
  // a line for an outline and make no piece, while the split itself happened.
  const PrimitiveGeometry quad(0, 10, 4, Point2(0, 0), Point2(1, 1), Matrix4(), Matrix4(), {}, 0.0f);
  const Vector3 n = vec::Normalised(Vector3(-1, -1, 0));
  const float a = 0.0015f / std::sqrt(2.0f);
  std::vector<PolygonPiece> front, back;
  ASSERT_TRUE(SplitGeometryByPlane(quad, n, Point3(a, a, 0), front, back));
  EXPECT_TRUE(front.empty());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].halfPlane->normal, -n);
}

// 1920 x 1080 layers placed anywhere within 1000 units, cut at random, and
// every piece cut twice more through its centroid: at these coordinates the
// pieces' outlines must still add up to their source and stay on the layer,
// with its texture map.
TEST(PolygonSplitTest, SplitOracleOnLayerSizedQuadsAndTheirPiecesCutTwiceMore) {
  std::mt19937 rng(1920);
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-1000.0f, 1000.0f);
  int cuts = 0, areaMismatches = 0, offLayer = 0, textureOff = 0;
  double worstLoss = 0.0, worstOffLayer = 0.0;
  for (int round = 0; round < 3000; ++round) {
    Matrix4 placement;
    placement.Translate(shift(rng), shift(rng), shift(rng));
    placement.RotateX(angle(rng));
    placement.RotateY(angle(rng));
    placement.RotateZ(angle(rng));
    placement.Translate(-960.0f, -540.0f, 0.0f);
    const PrimitiveGeometry layer(round, 1920, 1080, Point2(0, 0), Point2(1, 1), Matrix4(), placement, {}, 0.0f);
    const std::vector<Point3>& original = layer.PlacedCorners();
    // The layer's plane in double, from its placed corners.
    const Vector3 e1 = original[1] - original[0], e2 = original[2] - original[0];
    double normal[3] = {double(e1.y) * e2.z - double(e1.z) * e2.y, double(e1.z) * e2.x - double(e1.x) * e2.z,
                        double(e1.x) * e2.y - double(e1.y) * e2.x};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (double& c : normal) c /= length;

    std::vector<PrimitiveGeometry> sources{layer};
    for (int depth = 0; depth < 3; ++depth) {
      std::vector<PrimitiveGeometry> next;
      for (const PrimitiveGeometry& source : sources) {
        Vector3 n;
        Point3 o;
        RandomCuttingPlane(rng, layer, n, o);
        if (depth > 0) {
          // Through the piece's centroid.
          Point3 centroid;
          for (const Point3& p : source.PlacedCorners()) centroid = centroid + vec::FromPoint(p);
          const float k = 1.0f / float(source.PlacedCorners().size());
          o = Point3(centroid.x * k, centroid.y * k, centroid.z * k);
        }
        std::vector<PolygonPiece> front, back;
        if (!SplitGeometryByPlane(source, n, o, front, back)) continue;
        ++cuts;
        const double sourceArea = StripArea(source.PlacedCorners());
        double pieces = 0.0;
        for (const auto* side : {&front, &back})
          for (const PolygonPiece& piece : *side) {
            pieces += StripArea(piece.geometry.PlacedCorners());
            const auto& corners = piece.geometry.PlacedCorners();
            for (size_t i = 0; i < corners.size(); ++i) {
              const double off = std::fabs((double(corners[i].x) - original[0].x) * normal[0] +
                                           (double(corners[i].y) - original[0].y) * normal[1] +
                                           (double(corners[i].z) - original[0].z) * normal[2]);
              worstOffLayer = std::max(worstOffLayer, off);
              if (off > 1e-3) ++offLayer;
              const Point2 expected = AffineTexCoord(original, corners[i]);
              const Point2& t = piece.geometry.TextureCoords()[i];
              if (std::fabs(t.x - expected.x) > 1e-3f || std::fabs(t.y - expected.y) > 1e-3f) ++textureOff;
            }
            next.push_back(piece.geometry);
          }
        if (std::fabs(pieces - sourceArea) > 1e-3 * sourceArea) {
          ++areaMismatches;
          worstLoss = std::max(worstLoss, (sourceArea - pieces) / sourceArea);
        }
      }
      sources = std::move(next);
    }
  }
  EXPECT_GT(cuts, 15000);
  EXPECT_EQ(areaMismatches, 0) << "of " << cuts << " cuts; worst loss " << worstLoss * 100 << " %";
  EXPECT_EQ(offLayer, 0) << "piece corners off the layer; worst " << worstOffLayer;
  EXPECT_EQ(textureOff, 0);
  RecordProperty("cuts", cuts);
  RecordProperty("worstOffLayer", std::to_string(worstOffLayer));
}
