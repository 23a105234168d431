#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"
#include "modules/lumo/lumolib/text/geometry/SimplePathSplit.h"
#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/PolygonChecks.h"

using namespace zytl::geometry;
using pendrel::test::IsSimplePolygon;
using pendrel::test::RandomStarPolygon;
using pendrel::test::RayCastInside;
using pendrel::test::SignedArea;

namespace {

ZyPath2f ContourPath(std::vector<Point2f> pts) {
  ZyPath2f p(std::move(pts));
  p.orientation = PolygonOrientation(p);
  UpdatePolygonBounds(p);
  return p;
}

ZyShape2f ContourSquare(float x0, float y0, float side, bool ccw = true) {
  std::vector<Point2f> pts{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
  if (!ccw) std::reverse(pts.begin(), pts.end());
  return ZyShape2f(ContourPath(pts));
}

bool SamePoints(const std::vector<Point2f>& a, const std::vector<Point2f>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i].x == b[i].x && a[i].y == b[i].y)) return false;
  return true;
}

}  // namespace

TEST(ContourGeometry, EmptyAndSinglePointPaths) {
  ZyPath2f empty;
  EXPECT_EQ(PolygonOrientation(empty), kUndetermined);
  UpdatePolygonBounds(empty);
  EXPECT_EQ(empty.bounds.minX, 0.0f);
  EXPECT_EQ(empty.bounds.minY, 0.0f);
  EXPECT_EQ(empty.bounds.maxX, 0.0f);
  EXPECT_EQ(empty.bounds.maxY, 0.0f);
  ZyPath2f one({{3, 4}});
  EXPECT_EQ(PolygonOrientation(one), kUndetermined);
  EXPECT_EQ(empty.SignedDistance({0, 0}), 10000000.0f);
  EXPECT_FALSE(one.IsInside(ContourPath({{0, 0}, {9, 0}, {9, 9}}), true));
  std::vector<ZyPath2f> pieces;
  SplitIntoSimplePaths(one, pieces);
  EXPECT_TRUE(pieces.empty());
  EXPECT_EQ(one.points.size(), 1u);
}

TEST(ContourGeometry, OrientationOfSquaresAndFigureEight) {
  EXPECT_EQ(PolygonOrientation(ZyPath2f({{0, 0}, {1, 0}, {1, 1}, {0, 1}})), kCounterClockwise);
  EXPECT_EQ(PolygonOrientation(ZyPath2f({{0, 0}, {0, 1}, {1, 1}, {1, 0}})), kClockwise);
  EXPECT_EQ(PolygonOrientation(ZyPath2f({{0, 0}, {2, 2}, {2, 0}, {0, 2}})), kUndetermined);
  // Duplicates and a reversal on the way do not change the answer.
  EXPECT_EQ(PolygonOrientation(ZyPath2f({{0, 0}, {1, 0}, {1, 0}, {2, 0}, {1.5f, 0}, {2, 0}, {2, 2}, {0, 2}})),
            kCounterClockwise);
}

TEST(ContourGeometry, OrientationAgreesWithShoelaceOnRandomSimplePolygons) {
  std::mt19937 rng(41);
  for (int k = 0; k < 400; ++k) {
    auto pts = RandomStarPolygon(rng, 3 + k % 40, 0.2f, 10.0f);
    if (!IsSimplePolygon(pts) || std::fabs(SignedArea(pts)) < 1e-3) continue;
    if (k % 2) std::reverse(pts.begin(), pts.end());
    const int expected = SignedArea(pts) > 0 ? kCounterClockwise : kClockwise;
    EXPECT_EQ(PolygonOrientation(ZyPath2f(pts)), expected) << "polygon " << k;
  }
}

namespace {

// The turning-angle sum written out step by step, as the oracle of the
// orientation's shortcut: each corner's turn from the arc tangents of its
// edges (y turned down), zero-length edges and reversals skipped.
int32_t TurningSumOrientation(const std::vector<Point2f>& pts) {
  const size_t n = pts.size();
  if (n == 0) return kUndetermined;
  const float pi = 3.14159265358979f;
  auto angle = [](const Vector2f& d) { return std::atan2(-d.y, d.x); };
  bool held = false;
  float heldAngle = 0.0f;
  Vector2f heldDir;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vector2f out = pts[(i + 1) % n] - pts[i];
    if (std::fabs(LengthSquared(out)) <= 1e-5f) continue;
    bool fresh = false;
    if (!held) {
      const Vector2f in = pts[i] - pts[i == 0 ? n - 1 : i - 1];
      if (std::fabs(LengthSquared(in)) <= 1e-5f) continue;
      heldAngle = angle(in);
      heldDir = NormalizedOrSame(in);
      held = fresh = true;
    }
    const Vector2f outDir = NormalizedOrSame(out);
    if (Dot2D(heldDir, outDir) < -0.999f) {
      if (fresh) held = false;
      continue;
    }
    float turn = angle(out) - heldAngle;
    if (turn > pi)
      turn -= 2.0f * pi;
    else if (turn < -pi)
      turn += 2.0f * pi;
    sum += turn;
    heldAngle = angle(out);
    heldDir = outDir;
  }
  return sum >= pi ? kClockwise : sum <= -pi ? kCounterClockwise : kUndetermined;
}

}  // namespace

// The orientation of any path, simple or not, is the turning sum's: paths
// that wind several times either way, cross themselves, run along the axes
// (where the arc tangent jumps between -pi and pi by the sign of a zero),
// double back, repeat points, or mix tiny and huge coordinates; and every
// glyph contour of a font, both ways round.
TEST(ContourGeometry, OrientationIsTheTurningSumOfAnyPath) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  size_t counts[3] = {0, 0, 0};
  for (int k = 0; k < 20000; ++k) {
    const int n = 3 + static_cast<int>(rng() % 14);
    std::vector<Point2f> pts;
    for (int i = 0; i < n; ++i) {
      Point2f p;
      switch (k % 6) {
        case 0:  // lattice: axis-parallel edges, repeats, reversals
          p = {static_cast<float>(rng() % 5) - 2.0f, static_cast<float>(rng() % 5) - 2.0f};
          break;
        case 1: {  // signed zeros on the axes
          const float z = rng() % 2 ? 0.0f : -0.0f;
          const float v = static_cast<float>(rng() % 7) - 3.0f;
          p = rng() % 2 ? Point2f{z, v} : Point2f{v, z};
          break;
        }
        case 2: {  // a loop wound one to three times, either way
          const float turns = static_cast<float>(1 + k / 6 % 3) * (k / 18 % 2 ? 1.0f : -1.0f);
          const float a = 6.2831853f * turns * static_cast<float>(i) / static_cast<float>(n + 2);
          p = {std::cos(a) * (2.0f + unit(rng)), std::sin(a) * (2.0f + unit(rng))};
          break;
        }
        case 3:  // magnitudes from 1/1024 to 1024
          p = {std::ldexp(unit(rng), static_cast<int>(rng() % 21) - 10),
               std::ldexp(unit(rng), static_cast<int>(rng() % 21) - 10)};
          break;
        case 4:  // long and flat
          p = {unit(rng) * 1e6f, unit(rng)};
          break;
        default:
          p = {unit(rng), unit(rng)};
      }
      pts.push_back(p);
    }
    const int32_t expected = TurningSumOrientation(pts);
    ++counts[expected];
    ASSERT_EQ(PolygonOrientation(ZyPath2f(pts)), expected) << "path " << k;
  }
  // Each answer is met many times.
  for (size_t c : counts) EXPECT_GT(c, 1000u);
  for (const auto& g : pendrel::test::LoadGlyphOutlines(pendrel::test::DejaVuFontPath("DejaVuSans.ttf"), 24.0f)) {
    for (const auto& path : g.paths) {
      std::vector<Point2f> pts = path.points;
      for (int way = 0; way < 2; ++way) {
        ASSERT_EQ(PolygonOrientation(ZyPath2f(pts)), TurningSumOrientation(pts)) << "glyph " << g.glyphIndex;
        std::reverse(pts.begin(), pts.end());
      }
    }
  }
}

TEST(ContourGeometry, SignedDistanceIsPositiveInsideForEitherOrientation) {
  ZyPath2f ccw = ContourPath({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_FLOAT_EQ(ccw.SignedDistance({1, 2}), 1.0f);
  EXPECT_FLOAT_EQ(ccw.SignedDistance({6, 2}), -2.0f);
  ZyPath2f cw = ContourPath({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
  EXPECT_FLOAT_EQ(cw.SignedDistance({1, 2}), 1.0f);
  EXPECT_FLOAT_EQ(cw.SignedDistance({2, -3}), -3.0f);
  // Outside a convex corner both edges are equally near; the one the point
  // lies more to the side of decides.
  EXPECT_LT(ccw.SignedDistance({5, 5}), 0.0f);
  EXPECT_EQ(ContourPath({{0, 0}, {1, 1}}).SignedDistance({5, 5}), 10000000.0f);
}

TEST(ContourGeometry, DegenerateAndDuplicatePointTable) {
  struct Case {
    std::vector<Point2f> in, out;
  } cases[] = {
      {{{0, 0}, {2, 0}, {2, 2}, {2, 3}, {2, 2}, {0, 2}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {{{0, 0}, {1, 0}, {2, 0}, {1, 0}}, {}},
      {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 0}}, {{1, 0}, {1, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    ZyPath2f p(c.in);
    RemoveDegeneratePoints(p);
    EXPECT_TRUE(SamePoints(p.points, c.out)) << "case with " << c.in.size() << " points";
  }
  ZyPath2f dup({{0, 0}, {1, 0}, {1, 0.000001f}, {1, 1}, {0, 0}});
  RemoveDuplicatePoints(dup);
  EXPECT_TRUE(SamePoints(dup.points, {{1, 0}, {1, 1}, {0, 0}}));
}

TEST(ContourGeometry, SegmentHelpers) {
  float t, u;
  // Parallel segments never intersect, even overlapping ones.
  EXPECT_FALSE(SegmentIntersection({0, 0}, {4, 0}, {1, 0}, {3, 0}, t, u));
  EXPECT_EQ(t, -1.0f);
  EXPECT_EQ(u, -1.0f);
  EXPECT_FALSE(SegmentIntersection({0, 0}, {4, 0}, {0, 1}, {4, 1.0002f}, t, u));
  ASSERT_TRUE(SegmentIntersection({0, 0}, {4, 0}, {1, -1}, {1, 3}, t, u));
  EXPECT_FLOAT_EQ(t, 0.25f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  ASSERT_TRUE(SegmentIntersection({0, 0}, {0, 2}, {-1, 3}, {1, 3}, t, u));  // beyond P's end
  EXPECT_FLOAT_EQ(t, 1.5f);
  EXPECT_FLOAT_EQ(u, 0.5f);
  const Point2f c = ClosestPointOnSegment({0, 0}, {4, 0}, {6, 3});
  EXPECT_EQ(c.x, 4.0f);
  EXPECT_EQ(c.y, 0.0f);
  EXPECT_FLOAT_EQ(SquaredDistance({1, 1}, {4, 5}), 25.0f);
  const Point2f l = LerpPoint({0, 0}, {4, 8}, 0.25f);
  EXPECT_FLOAT_EQ(l.x, 1.0f);
  EXPECT_FLOAT_EQ(l.y, 2.0f);
  EXPECT_FLOAT_EQ(UnitCross({0, 5}, {0, 0}, {3, 0}), 1.0f);
  EXPECT_FLOAT_EQ(UnitCross({0, -5}, {0, 0}, {3, 0}), -1.0f);
  EXPECT_EQ(UnitCross({0, 0}, {0, 0}, {3, 0}), 0.0f);
}

TEST(ContourGeometry, IsInsideAgreesWithRayCasting) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-12.0f, 12.0f);
  int checked = 0;
  for (int k = 0; k < 60; ++k) {
    auto outerPts = RandomStarPolygon(rng, 5 + k % 30, 2.0f, 10.0f);
    if (!IsSimplePolygon(outerPts)) continue;
    if (k % 2) std::reverse(outerPts.begin(), outerPts.end());
    ZyPath2f outer = ContourPath(outerPts);
    for (int s = 0; s < 40; ++s) {
      const float x = coord(rng), y = coord(rng);
      // Keep clear of the boundary, where a tiny triangle could straddle it.
      if (std::fabs(outer.SignedDistance({x, y})) < 0.05f) continue;
      ZyPath2f inner = ContourPath({{x - 0.01f, y - 0.01f}, {x + 0.01f, y - 0.01f}, {x, y + 0.01f}});
      const bool expected = RayCastInside(outerPts, x, y);
      EXPECT_EQ(inner.IsInside(outer, false), expected) << x << "," << y;
      EXPECT_EQ(inner.IsInside(outer, true), expected) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(ContourGeometry, InsertNestsSquaresWithinSquares) {
  // Sides 10, 8, 6, 4, 2 about one centre, alternating outline and hole,
  // plus a separate square; in several insertion orders.
  std::vector<ZyShape2f> shapes;
  for (int k = 0; k < 5; ++k) shapes.push_back(ContourSquare(static_cast<float>(k), static_cast<float>(k), 10.0f - 2 * k, k % 2 == 0));
  shapes.push_back(ContourSquare(20, 0, 3));
  std::vector<size_t> order{0, 1, 2, 3, 4, 5};
  std::mt19937 rng(3);
  for (int round = 0; round < 12; ++round) {
    ZyShape2f root;
    for (size_t i : order) root.Insert(shapes[i]);
    ASSERT_EQ(root.children.size(), 2u);
    const ZyShape2f* node = nullptr;
    for (const auto& c : root.children)
      if (c.points.size() == 4 && c.bounds.minX == 0.0f) node = &c;
    ASSERT_NE(node, nullptr);
    for (int depth = 1; depth < 5; ++depth) {
      ASSERT_EQ(node->children.size(), 1u) << "depth " << depth;
      node = &node->children[0];
      EXPECT_EQ(node->bounds.minX, static_cast<float>(depth));
    }
    EXPECT_TRUE(node->children.empty());
    std::shuffle(order.begin(), order.end(), rng);
  }
}

TEST(ContourGeometry, InsertOfShapeWithoutPointsInsertsItsChildren) {
  ZyShape2f container;
  container.children.push_back(ContourSquare(0, 0, 10));
  container.children.push_back(ContourSquare(2, 2, 2, false));
  ZyShape2f root;
  root.Insert(container);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].children.size(), 1u);
}

TEST(ContourGeometry, InsertTurnsClockwiseShapeHoldingOtherMaterialRound) {
  ZyShape2f outer = ContourSquare(0, 0, 10, false);
  outer.materialIndex = 1;
  ZyShape2f inner = ContourSquare(2, 2, 2, false);
  inner.materialIndex = 4;
  ZyShape2f root;
  root.Insert(inner);
  root.Insert(outer);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].orientation, kCounterClockwise);
  EXPECT_EQ(root.children[0].materialIndex, 4);
  EXPECT_GT(SignedArea(root.children[0].points), 0.0);
}

TEST(ContourGeometry, MaterialIndexAndReverseReachEveryDescendant) {
  ZyShape2f root;
  root.Insert(ContourSquare(0, 0, 10));
  root.Insert(ContourSquare(2, 2, 6, false));
  root.Insert(ContourSquare(4, 4, 2));
  root.SetMaterialIndex(7);
  root.Reverse();
  const ZyShape2f* node = &root;
  int depth = 0;
  while (!node->children.empty()) {
    node = &node->children[0];
    EXPECT_EQ(node->materialIndex, 7);
    EXPECT_EQ(node->orientation, depth % 2 == 0 ? kClockwise : kCounterClockwise);
    EXPECT_EQ(PolygonOrientation(*node), node->orientation);
    ++depth;
  }
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(root.orientation, kUndetermined);
}

namespace {

// Every piece is simple, holes lie inside the main piece, and the pieces'
// signed areas add up to `expectedArea`. Pieces of the path's own sense may
// stay beside it (a centre wound twice).
void ExpectSimpleSplit(const char* name, std::vector<Point2f> pts, double expectedArea, bool clockwise,
                       int expectedHoles = 0) {
  if (clockwise) std::reverse(pts.begin(), pts.end());
  ZyPath2f path(pts);
  path.orientation = clockwise ? kClockwise : kCounterClockwise;
  path.materialIndex = 3;
  std::vector<ZyPath2f> pieces;
  SplitIntoSimplePaths(path, pieces);
  SCOPED_TRACE(name);
  ASSERT_GE(path.points.size(), 3u);
  EXPECT_TRUE(IsSimplePolygon(path.points));
  EXPECT_EQ(path.materialIndex, 3);
  EXPECT_EQ(path.orientation, clockwise ? kClockwise : kCounterClockwise);
  double area = SignedArea(path.points);
  int holes = 0;
  for (auto& piece : pieces) {
    EXPECT_TRUE(IsSimplePolygon(piece.points));
    EXPECT_EQ(piece.materialIndex, 3);
    UpdatePolygonBounds(piece);
    UpdatePolygonBounds(path);
    if (piece.orientation != path.orientation) {
      EXPECT_TRUE(piece.IsInside(path, false)) << "a hole outside its outline";
      ++holes;
    }
    area += SignedArea(piece.points);
  }
  EXPECT_NEAR(std::fabs(area), expectedArea, 1e-3 * expectedArea);
  EXPECT_EQ(holes, expectedHoles);
}

std::vector<Point2f> Pentagram(float r) {
  std::vector<Point2f> pts;
  for (int k = 0; k < 5; ++k) {
    const float a = 1.5707963f + 2.0f * 3.14159265f * static_cast<float>((2 * k) % 5) / 5.0f;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return pts;
}

}  // namespace

TEST(ContourGeometry, SplitIntoSimplePathsGivesSimplePieces) {
  // Figure eight: two unit loops of opposite sense; one survives.
  ExpectSimpleSplit("figure eight", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 1.0, false);
  ExpectSimpleSplit("figure eight cw", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 1.0, true);
  // Bow-tie: the counter-clockwise lobe survives.
  ExpectSimpleSplit("bow-tie", {{0, 0}, {6, 3}, {6, 0}, {0, 3}}, 4.5, false);
  // Pentagram: the star outline, and its centre pentagon (wound twice) as a
  // second piece of the same sense: the winding is kept.
  const double r = 10.0, ri = r * std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);
  const double starArea = 5.0 * r * ri * std::sin(M_PI / 5);
  const double centreArea = 2.5 * ri * ri * std::sin(2 * M_PI / 5);
  ExpectSimpleSplit("pentagram", Pentagram(10.0f), starArea + centreArea, false);
  ExpectSimpleSplit("pentagram cw", Pentagram(10.0f), starArea + centreArea, true);
  // A twisted loop hanging from the top edge: the notch above the twist is
  // outside, the loop below it lies within the outline and adds nothing.
  ExpectSimpleSplit("square with twisted loop", {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {4, 4}, {6, 4}, {4, 10}, {0, 10}},
                    97.0, false);
}

TEST(ContourGeometry, SplitDropsNonFinitePointsBeforeSearching) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ZyPath2f path({{0, 0}, {nan, 1}, {4, 0}, {4, inf}, {4, 4}, {0, 4}});
  path.orientation = kCounterClockwise;
  std::vector<ZyPath2f> pieces;
  SplitIntoSimplePaths(path, pieces);
  EXPECT_TRUE(pieces.empty());
  EXPECT_EQ(path.points.size(), 4u);
  EXPECT_NEAR(SignedArea(path.points), 16.0, 1e-4);
}

TEST(ContourGeometry, PathTouchingItselfAtVertexKeepsItsArea) {
  // Two squares meeting at (2, 2) and a corner repeated at once: cutting at
  // the shared vertex loses nothing on either side.
  ZyPath2f pinched({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}});
  pinched.orientation = kCounterClockwise;
  std::vector<Point2f> loop = pinched.points;
  std::vector<std::vector<Point2f>> stack;
  CutSelfIntersectionLoops(loop, stack);
  double area = SignedArea(loop);
  for (const auto& piece : stack) area += SignedArea(piece);
  EXPECT_NEAR(area, 8.0, 1e-6);
  ZyPath2f repeated({{0, 0}, {3, 0}, {3, 0}, {3, 3}, {0, 3}});
  repeated.orientation = kCounterClockwise;
  std::vector<ZyPath2f> pieces;
  SplitIntoSimplePaths(repeated, pieces);
  EXPECT_NEAR(SignedArea(repeated.points), 9.0, 1e-6);
}

TEST(ContourGeometry, ContoursTouchingTheirOutlineNestByTheirInsides) {
  // Font holes share vertices with their outline or sit on its edges; no
  // single point of theirs tells on which side they lie.
  const ZyPath2f square = ContourPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const ZyPath2f diamond = ContourPath({{5, 0}, {0, 5}, {5, 10}, {10, 5}});
  EXPECT_TRUE(diamond.IsInside(square, false));
  EXPECT_TRUE(diamond.IsInside(square, true));
  // Its points inside but for one on the outline's corner.
  EXPECT_TRUE(ContourPath({{0, 0}, {4, 1}, {6, 6}, {1, 4}}).IsInside(square, false));
  // A triangle filling the notch of an L lies outside it, on its boundary.
  const ZyPath2f ell = ContourPath({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
  EXPECT_FALSE(ContourPath({{4, 4}, {10, 4}, {4, 10}}).IsInside(ell, true));
  EXPECT_FALSE(ContourPath({{4, 4}, {10, 4}, {4, 10}}).IsInside(ell, false));
  // The same outline, however its points are spaced, lies inside itself.
  const ZyPath2f again = ContourPath({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});
  EXPECT_TRUE(again.IsInside(square, false));
  EXPECT_TRUE(SameBoundary(again, square));
  EXPECT_FALSE(SameBoundary(ContourPath({{0, 0}, {10, 0}, {10, 9.9f}, {0, 10}}), square));
  EXPECT_FALSE(SameBoundary(diamond, square));
}

TEST(ContourGeometry, InsertKeepsOneOfRepeatedContours) {
  // A composite glyph repeating its parts (an "e" twice): outline, hole,
  // outline, hole. Nested in their twins, the second hole would be a hole
  // in a hole and the first outline would fill the counter.
  ZyShape2f root;
  for (int k = 0; k < 2; ++k) {
    root.Insert(ContourSquare(0, 0, 10));
    root.Insert(ContourSquare(2, 2, 6, false));
  }
  ASSERT_EQ(root.children.size(), 1u);
  ASSERT_EQ(root.children[0].children.size(), 1u);
  EXPECT_TRUE(root.children[0].children[0].children.empty());
  EXPECT_EQ(root.children[0].children[0].orientation, kClockwise);
  // A copy of the other sense stays: it cancels its twin.
  ZyShape2f cancelled;
  cancelled.Insert(ContourSquare(0, 0, 10));
  cancelled.Insert(ContourSquare(0, 0, 10, false));
  ASSERT_EQ(cancelled.children.size(), 1u);
  EXPECT_EQ(cancelled.children[0].children.size(), 1u);
}

TEST(ContourGeometry, SimplePathOrientationOfSlivers) {
  // A hairline triangle of a font (0.08 px wide): the turning sum skips both
  // sharp corners as reversals and cannot tell; the area can.
  const std::vector<Point2f> sliver{{58.984375f, 14.265625f}, {52.09375f, 9.671875f}, {45.21875f, 5.28125f}};
  EXPECT_EQ(PolygonOrientation(ZyPath2f(sliver)), kUndetermined);
  EXPECT_EQ(SimplePathOrientation(ZyPath2f(sliver)), kClockwise);
  EXPECT_EQ(SimplePathOrientation(ZyPath2f({sliver.rbegin(), sliver.rend()})), kCounterClockwise);
  // Where the turning sum tells, it answers; a figure of eight holds no area.
  EXPECT_EQ(SimplePathOrientation(ZyPath2f({{0, 0}, {1, 0}, {1, 1}, {0, 1}})), kCounterClockwise);
  EXPECT_EQ(SimplePathOrientation(ZyPath2f({{0, 0}, {2, 2}, {2, 0}, {0, 2}})), kUndetermined);
}
