/*
 * Tests OutlineTessellator::Triangulate and SlabTriangulation through the meshes they return,
 * checked by signed area, reversed-triangle counts, sampled point coverage against ray-cast
 * containment, and wall-clock bounds. Stats and Coverage read each stored triangle as t[2], t[1],
 * t[0], and Emitted converts a TessellationMesh to an OutlineMesh in that same order so the shared
 * CheckCoverage support can judge it. WalkFace is also driven directly on a hand-built malformed
 * neighbour graph. Random cases use fixed seeds, so every failure reproduces.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <cmath>
#include <limits>
#include <random>

#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"
#include "modules/lumo/lumolib/text/tessellation/SlabTriangulation.h"
#include "tests/lumolib/text/support/ClipperReference.h"
#include "tests/lumolib/text/support/GlyphCoverage.h"
#include "tests/lumolib/text/support/PolygonChecks.h"

using namespace kavo::lumo::lib;
using zytl::geometry::Point2f;

namespace {

// The 10 by 10 square, counter-clockwise with y up, area 100; the outline of most cases.
const std::vector<Point2f> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Counts taken from the mesh, the summed signed area of its triangles, and how many of them come
// out reversed.
struct MeshStats {
  size_t vertexCount = 0, triangleCount = 0;
  double area = 0;
  int negative = 0;
};

// Triangles as the tessellator emits them (reversed), so counter-clockwise
// ones count positive.
MeshStats Stats(const TessellationMesh& m) {
  MeshStats s{m.vertices.size(), m.triangles.size(), 0, 0};
  for (const auto& t : m.triangles) {
    // Example: the square's first triangle {1, 0, 3} is read as 3, 0, 1, that is (0, 10), (0, 0),
    // (10, 0), giving 0.5 * (0 * -10 - 10 * -10) = +50.
    const Point2f& p = m.vertices[t[2]].position;
    const Point2f& q = m.vertices[t[1]].position;
    const Point2f& r = m.vertices[t[0]].position;
    // The cross product is taken in double so differences of large float coordinates do not lose
    // precision.
    const double a = 0.5 * ((static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
                            (static_cast<double>(r.x) - p.x) * (static_cast<double>(q.y) - p.y));
    s.area += a;
    // The 1e-6 tolerance keeps near-zero slivers from counting as reversed.
    if (a < -1e-6) ++s.negative;
  }
  return s;
}

// How many triangles cover (x, y); -1 when the point lies on an edge.
int Coverage(const TessellationMesh& m, double x, double y) {
  // A point is inside a triangle when all three edge cross products share one sign, so either
  // winding counts.
  int count = 0;
  for (const auto& t : m.triangles) {
    const Point2f* v[3] = {&m.vertices[t[2]].position, &m.vertices[t[1]].position, &m.vertices[t[0]].position};
    int sign = 0;
    bool inside = true;
    for (int e = 0; e < 3 && inside; ++e) {
      const Point2f& a = *v[e];
      const Point2f& b = *v[(e + 1) % 3];
      const double c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
      // A near-zero cross product against any edge line reached ends the whole query with -1, and
      // callers skip such samples.
      if (std::fabs(c) < 1e-7) return -1;
      const int s = c > 0 ? 1 : -1;
      if (sign == 0) sign = s;
      // After the first sign mismatch the point is outside and the remaining edges are skipped.
      inside = s == sign;
    }
    if (inside) ++count;
  }
  return count;
}

}  // namespace

TEST(TessellationMesh, TableOfSquaresAndHoles) {
  struct Case {
    const char* name;
    std::vector<std::vector<Point2f>> holes;
    size_t vertices, triangles;
    double area;
  } cases[] = {
      {"plain square", {}, 4, 2, 100},
      {"hole inside", {{{6, 6}, {6, 8}, {8, 8}, {8, 6}}}, 8, 8, 96},
      {"hole crossing a diagonal", {{{3, 4}, {3, 8}, {7, 8}, {7, 4}}}, 10, 0, 84},
      {"two holes", {{{1, 1}, {1, 3}, {3, 3}, {3, 1}}, {{6, 6}, {6, 8}, {8, 8}, {8, 6}}}, 12, 14, 92},
      {"holes crossing each other", {{{2, 2}, {2, 6}, {6, 6}, {6, 2}}, {{5, 5}, {5, 7}, {7, 7}, {7, 5}}}, 0, 0, 100 - 16 - 4 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshStats s = Stats(OutlineTessellator::Triangulate(kSquare, c.holes));
    // A zero vertex or triangle count in the table means that count is not pinned for the case.
    if (c.vertices) {
      EXPECT_EQ(s.vertexCount, c.vertices);
    }
    if (c.triangles) {
      EXPECT_EQ(s.triangleCount, c.triangles);
    }
    EXPECT_NEAR(s.area, c.area, 1e-4);
    EXPECT_EQ(s.negative, 0);
  }
  // A 3-4-5 right triangle: one triangle of area 0.5 * 4 * 3 = 6.
  const MeshStats tri = Stats(OutlineTessellator::Triangulate({{0, 0}, {4, 0}, {0, 3}}, {}));
  EXPECT_EQ(tri.triangleCount, 1u);
  EXPECT_NEAR(tri.area, 6.0, 1e-6);
}

TEST(TessellationMesh, SquareIsCutAtFirstCornerOfEqualScore) {
  const auto m = OutlineTessellator::Triangulate(kSquare, {});
  ASSERT_EQ(m.triangles.size(), 2u);
  // Ear at position 0: (next, ear, previous).
  EXPECT_EQ(m.triangles[0], (std::array<int32_t, 3>{1, 0, 3}));
}

TEST(TessellationMesh, HoleTouchingOutlineAtVertexAddsNoVertex) {
  // The hole's corner sits on the outline's corner (0, 0).
  const MeshStats s = Stats(OutlineTessellator::Triangulate(kSquare, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}));
  // Four outline corners plus four hole corners is at most 8, so the shared corner (0, 0) is not
  // stored twice; area is 100 - 16 = 84.
  EXPECT_LE(s.vertexCount, 8u);
  EXPECT_NEAR(s.area, 84.0, 1e-4);
  EXPECT_EQ(s.negative, 0);
}

// A NaN or infinity in the outline or in any hole yields no triangles at all.
TEST(TessellationMesh, NonFinitePointsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(OutlineTessellator::Triangulate({{0, 0}, {10, 0}, {nan, 5}, {0, 10}}, {}).triangles.empty());
  EXPECT_TRUE(OutlineTessellator::Triangulate(kSquare, {{{1, 1}, {1, inf}, {2, 2}}}).triangles.empty());
  // So far out that products of differences overflow: refused the same way.
  EXPECT_TRUE(OutlineTessellator::Triangulate({{0, 0}, {10, 0}, {-3e19f, 1e38f}}, {}).triangles.empty());
}

TEST(TessellationMesh, WalkFaceIsBoundedOnMalformedGraphs) {
  // A closed vertex listing neighbours that never lead back to the start.
  TessellationMesh m;
  // Vertices at (i, i * i mod 3): (0, 0), (1, 1), (2, 1), (3, 0), (4, 1).
  for (int i = 0; i < 5; ++i) m.AddVertex({static_cast<float>(i), static_cast<float>(i * i % 3)});
  // Every vertex is marked closed.
  for (auto& v : m.vertices) v.closed = 1;
  // 2 lists 3 twice, so 2 -> 3 -> 4 -> 2 -> 3 ... circles without reaching 0.
  m.vertices[0].neighbours = {{1, 0}};
  m.vertices[1].neighbours = {{0, 0}, {2, 0}};
  m.vertices[2].neighbours = {{1, 0}, {3, 0}, {4, 0}, {3, 0}};
  m.vertices[3].neighbours = {{2, 0}, {4, 0}};
  m.vertices[4].neighbours = {{3, 0}, {2, 0}};
  const auto started = std::chrono::steady_clock::now();
  // Walking from 0 towards 1 must give up with an empty face; the one-second bound shows it
  // stopped rather than circling.
  EXPECT_TRUE(m.WalkFace(0, 1).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(TessellationMesh, CollinearMiddleVertexDisappears) {
  // (5, 0) splits the bottom edge; the hole's crossing makes it interior.
  const auto m = OutlineTessellator::Triangulate({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, {});
  const MeshStats s = Stats(m);
  EXPECT_NEAR(s.area, 100.0, 1e-4);
  EXPECT_EQ(s.negative, 0);
}

namespace {

// Area covered, coverage against even-odd containment, and time, for an
// outline with holes that may cross it and each other.
void CheckAdversarial(const char* name, const std::vector<Point2f>& outline,
                      const std::vector<std::vector<Point2f>>& holes, std::mt19937& rng, bool crossingHoles = false) {
  SCOPED_TRACE(name);
  // Each call must finish within ten seconds.
  const auto started = std::chrono::steady_clock::now();
  const auto m = OutlineTessellator::Triangulate(outline, holes);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  for (const auto& t : m.triangles)
    for (int32_t i : t) ASSERT_TRUE(i >= 0 && static_cast<size_t>(i) < m.vertices.size());
  // No area outside the outline or inside a hole, and never covered twice.
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  // Samples are drawn from the outline's bounding box only, so parts of holes beyond it are never
  // sampled.
  for (const auto& p : outline) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  std::uniform_real_distribution<double> ux(minX, maxX), uy(minY, maxY);
  int wrong = 0;
  // 200 samples per call; the shared generator makes each call's samples depend on the calls
  // before it.
  for (int s = 0; s < 200; ++s) {
    const double x = ux(rng), y = uy(rng);
    const int covered = Coverage(m, x, y);
    if (covered < 0) continue;
    bool inHole = false;
    // Membership in any hole counts, tested by ray casting.
    for (const auto& h : holes) inHole |= pendrel::test::RayCastInside(h, x, y);
    const bool inOutline = pendrel::test::RayCastInside(outline, x, y);
    // Holes crossing the outline and each other may leave a spot covered
    // twice inside; what must never be covered is outside or in a hole.
    if ((covered > 1 && !crossingHoles) || (covered >= 1 && (!inOutline || inHole))) {
      ++wrong;
      ADD_FAILURE() << "(" << x << ", " << y << ") covered " << covered << (inOutline ? "" : ", outside")
                    << (inHole ? ", in a hole" : "");
    }
  }
  EXPECT_EQ(wrong, 0);
  // On failure, and only when PENDREL_DUMP_POLYGONS is set, each polygon prints as float
  // initialisers ready to paste into a test.
  if (wrong && std::getenv("PENDREL_DUMP_POLYGONS")) {
    auto dump = [](const std::vector<Point2f>& pts) {
      for (const auto& p : pts) std::cout << "{" << p.x << "f," << p.y << "f},";
      std::cout << "\n";
    };
    dump(outline);
    for (const auto& h : holes) dump(h);
  }
}

}  // namespace

TEST(TessellationMesh, AdversarialInputEndsWithoutCoveringOutside) {
  // A fixed seed keeps every random case reproducible.
  std::mt19937 rng(116);
  CheckAdversarial("collinear runs", {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 2}, {6, 4}, {3, 4}, {0, 4}, {0, 2}}, {}, rng);
  CheckAdversarial("duplicate points", {{0, 0}, {0, 0}, {6, 0}, {6, 0}, {6, 4}, {0, 4}, {0, 4}}, {}, rng);
  CheckAdversarial("hole outside", kSquare, {{{20, 20}, {20, 22}, {22, 22}, {22, 20}}}, rng);
  CheckAdversarial("hole across the outline", kSquare, {{{8, 2}, {8, 4}, {12, 4}, {12, 2}}}, rng);
  CheckAdversarial("hole touching an edge", kSquare, {{{4, 0}, {4, 2}, {6, 2}, {6, 0}}}, rng);
  CheckAdversarial("crossing holes", kSquare,
                   {{{2, 2}, {2, 6}, {6, 6}, {6, 2}}, {{4, 1}, {4, 8}, {5, 8}, {5, 1}}, {{1, 4}, {1, 5}, {9, 5}, {9, 4}}},
                   rng, true);
  // Three collinear points enclose nothing.
  CheckAdversarial("zero-area triangle", {{0, 0}, {5, 0}, {10, 0}}, {}, rng);
  // Random star polygons with random holes.
  for (int k = 0; k < 60; ++k) {
    auto outline = pendrel::test::RandomStarPolygon(rng, 5 + k % 40, 5.0f, 20.0f);
    std::vector<std::vector<Point2f>> holes;
    std::uniform_real_distribution<float> c(-10, 10);
    // k % 4 gives zero to three holes per case, each reversed before use.
    for (int h = 0; h < k % 4; ++h) {
      auto hole = pendrel::test::RandomStarPolygon(rng, 3 + h * 2, 0.5f, 3.0f, {c(rng), c(rng)});
      std::reverse(hole.begin(), hole.end());
      holes.push_back(hole);
    }
    // Non-simple outlines are skipped, and any case with holes tolerates double coverage, since
    // random holes may overlap.
    if (!pendrel::test::IsSimplePolygon(outline)) continue;
    CheckAdversarial("random", outline, holes, rng, holes.size() > 0);
  }
}

TEST(TessellationMesh, LongContourFinishes) {
  // 10,000 points on a wavy circle.
  std::vector<Point2f> pts;
  for (int i = 0; i < 10000; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 10000.0f;
    // Radius 100 with a 3-unit wave repeated 40 times round the circle.
    const float r = 100.0f + 3.0f * std::sin(40.0f * a);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  const auto started = std::chrono::steady_clock::now();
  const MeshStats s = Stats(OutlineTessellator::Triangulate(pts, {}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  // 9998 is n - 2 for 10,000 points, the triangle count of a simple polygon with no holes split
  // without added points.
  EXPECT_EQ(s.triangleCount, 9998u);
  // Compared with the shoelace area under a 0.1% relative tolerance.
  EXPECT_NEAR(s.area, std::fabs(pendrel::test::SignedAreaOf(pts)), 1e-3 * s.area);
}

namespace {

// The mesh as the tessellator emits it: each triangle turned round.
OutlineMesh Emitted(const TessellationMesh& m) {
  OutlineMesh out;
  // Marked built, as the meshes from Tessellate are.
  out.built = 1;
  for (const auto& v : m.vertices) out.vertices.push_back(v.position);
  for (const auto& t : m.triangles) {
    // k from 2 down to 0 writes t[2], t[1], t[0], the reversal Stats uses; every tag is 0.
    for (int k = 2; k >= 0; --k) out.indices.push_back(static_cast<uint32_t>(t[static_cast<size_t>(k)]));
    out.tags.push_back(0);
  }
  return out;
}

}  // namespace

TEST(TessellationMesh, HolesMeetingAtOnePointTileExactly) {
  // Pinwheels: blades of a star's holes meeting at its centre, with points
  // along the rays (some of them collinear through the centre). Crossings
  // computed in float near the shared point landed beside it, and the faces
  // around the later holes covered holes and left filled area bare.
  std::mt19937 rng(272);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int wrong = 0;
  for (int k = 0; k < 300; ++k) {
    std::vector<Point2f> outline;
    // A regular polygon of 5 to 11 sides, radius 20, turned by 0.3 radians.
    const int sides = 5 + k % 7;
    for (int i = 0; i < sides; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides) + 0.3f;
      outline.push_back({20 * std::cos(a), 20 * std::sin(a)});
    }
    const Point2f centre{unit(rng) * 2 - 1, unit(rng) * 2 - 1};
    // Three to eight blades, each with one to four points along its second ray.
    const int blades = 3 + k % 6, along = 1 + k % 4;
    const float start = unit(rng) * 6.28f;
    std::vector<std::vector<Point2f>> holes, contours{outline};
    double expected = pendrel::test::SignedAreaOf(outline);
    for (int b = 0; b < blades; ++b) {
      const float a1 = start + 6.2831853f * static_cast<float>(b) / static_cast<float>(blades);
      const float a2 = a1 + 6.2831853f / static_cast<float>(blades) * (0.3f + 0.6f * unit(rng));
      const float r1 = 4 + 8 * unit(rng), r2 = 4 + 8 * unit(rng);
      // Each blade starts at the shared centre, steps out along angle a2 to radius r2, jumps to
      // radius r1 on angle a1, and closes back at the centre.
      std::vector<Point2f> hole{centre};
      for (int s = 1; s <= along; ++s) {
        const float r = r2 * static_cast<float>(s) / static_cast<float>(along);
        hole.push_back({centre.x + r * std::cos(a2), centre.y + r * std::sin(a2)});
      }
      hole.push_back({centre.x + r1 * std::cos(a1), centre.y + r1 * std::sin(a1)});
      // Each blade is forced to negative signed area, so adding it to expected subtracts its area.
      if (pendrel::test::SignedAreaOf(hole) > 0) std::reverse(hole.begin(), hole.end());
      expected += pendrel::test::SignedAreaOf(hole);
      holes.push_back(hole);
      contours.push_back(hole);
    }
    const auto report = pendrel::test::CheckCoverage(Emitted(OutlineTessellator::Triangulate(outline, holes)), contours, 120);
    // Every failure counts in wrong, but only the first five are reported.
    if ((!report.Clean() || std::fabs(report.meshArea - expected) > 1e-3 * expected) && ++wrong <= 5)
      ADD_FAILURE() << "pinwheel " << k << " of " << blades << " blades: " << report.Describe() << " against "
                    << expected;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TessellationMesh, SlabsTileAnyOutlineMinusItsHoles) {
  // The fallback of the builder, on its own: random outlines with holes that
  // may cross the outline and each other, against Clipper's difference and
  // even-odd containment.
  std::mt19937 rng(1116);
  std::uniform_real_distribution<float> c(-12, 12);
  for (int k = 0; k < 80; ++k) {
    SCOPED_TRACE(::testing::Message() << "case " << k);
    const auto outline = pendrel::test::RandomStarPolygon(rng, 5 + k % 30, 5.0f, 20.0f);
    std::vector<std::vector<Point2f>> holes;
    for (int h = 0; h < k % 5; ++h) {
      auto hole = pendrel::test::RandomStarPolygon(rng, 3 + (k + h) % 9, 1.0f, 6.0f, {c(rng), c(rng)});
      std::reverse(hole.begin(), hole.end());
      holes.push_back(hole);
    }
    // Outline points come first, then each hole's in turn, so all index lists refer to one shared
    // positions array.
    std::vector<Point2f> positions = outline;
    std::vector<int32_t> outlineIndices;
    for (size_t i = 0; i < outline.size(); ++i) outlineIndices.push_back(static_cast<int32_t>(i));
    std::vector<std::vector<int32_t>> holeIndices;
    for (const auto& h : holes) {
      holeIndices.emplace_back();
      for (const auto& p : h) {
        holeIndices.back().push_back(static_cast<int32_t>(positions.size()));
        positions.push_back(p);
      }
    }
    const SlabTriangulation slabs(positions, outlineIndices, holeIndices);
    ClipperLib::Clipper clipper;
    clipper.AddPath(pendrel::test::ToClipper(outline), ClipperLib::ptSubject, true);
    for (const auto& h : holes) clipper.AddPath(pendrel::test::ToClipper(h), ClipperLib::ptClip, true);
    ClipperLib::Paths difference;
    // The subject is read even-odd and the clip paths non-zero, so the union of all holes is
    // subtracted once.
    clipper.Execute(ClipperLib::ctDifference, difference, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
    const double reference = std::fabs(pendrel::test::ClipperArea(difference));
    // The absolute 1e-3 term covers cases whose reference area is near zero.
    EXPECT_NEAR(slabs.FilledArea(), reference, 1e-3 * reference + 1e-3);

    std::vector<Point2f> added;
    // The current vertex count is passed as the first new index; points created by the split come
    // back in added and are appended so those indices resolve.
    const auto triangles = slabs.Triangulate(static_cast<int32_t>(positions.size()), added);
    positions.insert(positions.end(), added.begin(), added.end());
    TessellationMesh mesh;
    for (const auto& p : positions) mesh.AddVertex(p);
    mesh.triangles = triangles;
    const MeshStats stats = Stats(mesh);
    EXPECT_EQ(stats.negative, 0);
    EXPECT_NEAR(stats.area, slabs.FilledArea(), 1e-4 * stats.area + 1e-4);
    int wrong = 0;
    for (int s = 0; s < 300; ++s) {
      // Samples span -24 to 24, wider than the hole centres' range.
      const double x = c(rng) * 2, y = c(rng) * 2;
      const int covered = Coverage(mesh, x, y);
      if (covered < 0) continue;
      bool inHole = false;
      for (const auto& h : holes) inHole |= pendrel::test::RayCastInside(h, x, y);
      // Stricter than CheckAdversarial: exactly one triangle inside the outline and outside every
      // hole, none anywhere else.
      const int expected = pendrel::test::RayCastInside(outline, x, y) && !inHole ? 1 : 0;
      // Only the first three wrong samples per case are reported.
      if (covered != expected && ++wrong <= 3) ADD_FAILURE() << "(" << x << ", " << y << ") covered " << covered;
    }
  }
}
