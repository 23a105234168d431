#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "modules/lumo/lumolib/text/geometry/ContourOffset.h"
#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"
#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "tests/lumolib/text/support/ClipperReference.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/PolygonChecks.h"

using namespace zytl::geometry;
using pendrel::test::SignedArea;
using pendrel::test::SignedTreeArea;

namespace {

ZyPath2f OffsetPath(std::vector<Point2f> pts) {
  ZyPath2f p(std::move(pts));
  p.orientation = PolygonOrientation(p);
  UpdatePolygonBounds(p);
  return p;
}

ZyPath2f Rect(float x0, float y0, float x1, float y1, bool ccw = true) {
  std::vector<Point2f> pts{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (!ccw) std::reverse(pts.begin(), pts.end());
  return OffsetPath(pts);
}

// Area of the intersection of two simple paths, by Clipper.
double ReferenceIntersection(const ZyPath2f& a, const ZyPath2f& b) {
  ClipperLib::Clipper c;
  c.AddPath(pendrel::test::ToClipper(a.points), ClipperLib::ptSubject, true);
  c.AddPath(pendrel::test::ToClipper(b.points), ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return std::fabs(pendrel::test::ClipperArea(out));
}

double DrawnArea(const ZyShape2f& root) { return pendrel::test::DrawnTreeArea(root); }

double Perimeter(const std::vector<Point2f>& pts) {
  double p = 0;
  for (size_t i = 0; i < pts.size(); ++i) p += std::sqrt(SquaredDistance(pts[i], pts[(i + 1) % pts.size()]));
  return p;
}

}  // namespace

TEST(ContourOffset, MiterPoint) {
  // Counter-clockwise corner at (1, 0): outwards is right and down.
  Point2f m = MiterOffsetPoint({0, 0}, {1, 0}, {1, 1}, 0.5f);
  EXPECT_FLOAT_EQ(m.x, 1.5f);
  EXPECT_FLOAT_EQ(m.y, -0.5f);
  // Straight on: along the normal.
  m = MiterOffsetPoint({0, 0}, {1, 0}, {2, 0}, 2.0f);
  EXPECT_FLOAT_EQ(m.x, 1.0f);
  EXPECT_FLOAT_EQ(m.y, -2.0f);
  // Unlimited miter at a sharp corner.
  m = MiterOffsetPoint({0, 0}, {10, 0}, {0, 1}, 1.0f);
  EXPECT_GT(m.x, 25.0f);
}

TEST(ContourOffset, SquareTable) {
  ZyPath2f same = Rect(0, 0, 2, 2);
  InsetPath(same, 0.0f);
  EXPECT_EQ(same.points.size(), 4u);
  EXPECT_EQ(same.points[2].x, 2.0f);

  ZyPath2f gone = Rect(0, 0, 2, 2);
  InsetPath(gone, -1.5f);
  EXPECT_TRUE(gone.points.empty());

  ZyPath2f centre = Rect(0, 0, 2, 2);
  InsetPath(centre, -1.0f);
  ASSERT_EQ(centre.points.size(), 4u);
  for (const auto& p : centre.points) {
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  }

  ZyPath2f grown = Rect(0, 0, 2, 2);
  InsetPath(grown, 1.0f);
  ASSERT_EQ(grown.points.size(), 4u);
  EXPECT_NEAR(SignedArea(grown.points), 16.0, 1e-5);
  EXPECT_FLOAT_EQ(grown.points[0].x, -1.0f);
  EXPECT_FLOAT_EQ(grown.points[2].y, 3.0f);
  EXPECT_EQ(grown.orientation, kCounterClockwise);

  // A clockwise square moves inwards for a positive distance.
  ZyPath2f cw = Rect(0, 0, 4, 4, false);
  InsetPath(cw, 1.0f);
  EXPECT_NEAR(SignedArea(cw.points), -4.0, 1e-5);
}

TEST(ContourOffset, NonFiniteDistanceOrPointsLeavePathSound) {
  for (float d : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    ZyPath2f p = Rect(0, 0, 2, 2);
    InsetPath(p, d);
    ASSERT_EQ(p.points.size(), 4u);
    EXPECT_EQ(p.points[1].x, 2.0f);
    ZyShape2f shape(Rect(0, 0, 2, 2));
    shape.children.emplace_back(Rect(0.5f, 0.5f, 1.5f, 1.5f, false));
    EXPECT_TRUE(shape.Offset(d, true).empty());
    EXPECT_NEAR(SignedTreeArea(shape), 3.0, 1e-6);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ZyPath2f holes({{0, 0}, {2, 0}, {nan, 5}, {2, 2}, {0, 2}});
  holes.orientation = kCounterClockwise;
  InsetPath(holes, 1.0f);
  ASSERT_EQ(holes.points.size(), 4u);
  EXPECT_NEAR(SignedArea(holes.points), 16.0, 1e-5);
  ZyPath2f a({{0, 0}, {4, 0}, {4, nan}, {4, 4}, {0, 4}});
  a.orientation = kCounterClockwise;
  ZyPath2f b = Rect(3, 1, 6, 3, false);
  bool swallowed = false;
  auto pieces = CutHoleFromOutline(a, b, swallowed);
  EXPECT_TRUE(swallowed);
  EXPECT_NEAR(SignedArea(a.points), 16.0 - 2.0, 1e-4);
}

TEST(ContourOffset, ConvexPolygonAreaFollowsPerimeterAndMiters) {
  // Offsetting a convex polygon by d with unlimited miters adds P*d plus
  // d^2 * tan(turn / 2) at every vertex.
  std::mt19937 rng(118);
  int checked = 0;
  for (int k = 0; k < 120; ++k) {
    const int n = 3 + k % 9;
    std::vector<Point2f> pts;
    std::uniform_real_distribution<float> jitter(-0.25f, 0.25f);
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * (static_cast<float>(i) + 0.5f + jitter(rng)) / static_cast<float>(n);
      pts.push_back({20.0f * std::cos(a), 14.0f * std::sin(a)});
    }
    if (k % 3 == 0) pts = {{0, 0}, {12.0f + k, 0}, {12.0f + k, 5}, {0, 5}};  // rectangles
    const ZyPath2f base = OffsetPath(pts);
    ASSERT_EQ(base.orientation, kCounterClockwise);
    const double area = SignedArea(pts), perimeter = Perimeter(pts);
    double tanSum = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Vector2f e1 = pts[i] - pts[(i + pts.size() - 1) % pts.size()];
      const Vector2f e2 = pts[(i + 1) % pts.size()] - pts[i];
      const double turn = std::atan2(Cross2D(e1, e2), Dot2D(e1, e2));
      tanSum += std::tan(turn / 2);
    }
    for (float d : {0.5f, 1.5f, -0.5f, -1.0f}) {
      ZyShape2f shape(base);
      EXPECT_TRUE(shape.Offset(d, true).empty());
      const double expected = area + perimeter * d + d * d * tanSum;
      EXPECT_NEAR(SignedArea(shape.points), expected, 1e-4 * area) << "polygon " << k << " d " << d;
      EXPECT_EQ(shape.orientation, kCounterClockwise);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 480);
}

TEST(ContourOffset, CollapsingEdgesMerge) {
  // A long thin rectangle with a short edge pair: shrinking by more than the
  // short half-width ends empty; a pentagon with one tiny edge loses it.
  ZyPath2f thin = Rect(0, 0, 10, 1);
  InsetPath(thin, -0.6f);
  EXPECT_TRUE(thin.points.empty());
  ZyPath2f house = OffsetPath({{0, 0}, {10, 0}, {10, 10}, {5.2f, 14}, {4.8f, 14}, {0, 10}});
  InsetPath(house, 1.0f);
  EXPECT_EQ(house.points.size(), 6u);
  EXPECT_EQ(PolygonOrientation(house), kCounterClockwise);
  ZyPath2f shrink = OffsetPath({{0, 0}, {10, 0}, {10, 10}, {5.2f, 14}, {4.8f, 14}, {0, 10}});
  InsetPath(shrink, -1.0f);
  EXPECT_EQ(shrink.points.size(), 5u);
  EXPECT_EQ(PolygonOrientation(shrink), kCounterClockwise);
}

TEST(ContourOffset, HoleWhollyInsideOrAroundOutline) {
  ZyPath2f outline = Rect(0, 0, 10, 10);
  ZyPath2f hole = Rect(3, 3, 5, 5, false);
  bool swallowed = true;
  EXPECT_TRUE(CutHoleFromOutline(outline, hole, swallowed).empty());
  EXPECT_FALSE(swallowed);
  EXPECT_EQ(outline.points.size(), 4u);
  EXPECT_EQ(hole.points.size(), 4u);

  ZyPath2f small = Rect(3, 3, 5, 5);
  ZyPath2f big = Rect(0, 0, 10, 10, false);
  EXPECT_TRUE(CutHoleFromOutline(small, big, swallowed).empty());
  EXPECT_TRUE(swallowed);
  EXPECT_TRUE(small.points.empty());

  // Through the tree: an outline inside its own (grown) hole empties both.
  ZyShape2f shape(Rect(3, 3, 5, 5));
  shape.children.emplace_back(Rect(0, 0, 10, 10, false));
  std::vector<ZyShape2f> none;
  shape.ResolveHoles(none);
  EXPECT_TRUE(shape.points.empty());
  EXPECT_TRUE(shape.children.empty());
}

TEST(ContourOffset, HoleCrossingOutlineIsCutOut) {
  // The hole overlaps the right edge: the outline loses the overlap and the
  // hole goes.
  ZyShape2f shape(Rect(0, 0, 10, 10));
  shape.children.emplace_back(Rect(8, 4, 12, 6, false));
  std::vector<ZyShape2f> none;
  shape.ResolveHoles(none);
  EXPECT_NEAR(SignedArea(shape.points), 100.0 - 4.0, 1e-4);
  EXPECT_TRUE(shape.children.empty());
  EXPECT_EQ(shape.orientation, kCounterClockwise);

  // Clockwise outline with a counter-clockwise hole: same cut, mirrored sense.
  ZyShape2f cw(Rect(0, 0, 10, 10, false));
  cw.children.emplace_back(Rect(8, 4, 12, 6, true));
  cw.ResolveHoles(none);
  EXPECT_NEAR(SignedArea(cw.points), -(100.0 - 4.0), 1e-4);
  EXPECT_EQ(cw.orientation, kClockwise);
}

TEST(ContourOffset, PiecesCutOffByHoleStayFilled) {
  // A diamond hole reaching through both long sides cuts the outline in two:
  // both halves stay filled.
  ZyShape2f shape(Rect(0, 0, 10, 4));
  shape.children.emplace_back(OffsetPath({{5, -1}, {4, 2}, {5, 5}, {6, 2}}));
  ASSERT_EQ(shape.children[0].orientation, kClockwise);
  std::vector<ZyShape2f> extra;
  shape.ResolveHoles(extra);
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_TRUE(shape.children.empty());
  const double cutArea = 40.0 - ReferenceIntersection(Rect(0, 0, 10, 4), OffsetPath({{5, -1}, {4, 2}, {5, 5}, {6, 2}}));
  EXPECT_NEAR(SignedArea(shape.points) + SignedArea(extra[0].points), cutArea, 5e-3);
  EXPECT_NEAR(SignedArea(shape.points), SignedArea(extra[0].points), 1e-3);
  EXPECT_EQ(extra[0].orientation, kCounterClockwise);

  // Through the offset of a tree: the diamond hole of a band grows through
  // both sides of the shrunk band; the parts left and right stay.
  ZyShape2f root;
  ZyShape2f outline(Rect(0, 0, 20, 6));
  outline.children.emplace_back(OffsetPath({{10, 0.5f}, {8.5f, 3}, {10, 5.5f}, {11.5f, 3}}));
  root.children.push_back(outline);
  ZyPath2f shrunk = Rect(0, 0, 20, 6);
  InsetPath(shrunk, -1.5f);
  ZyPath2f grown = OffsetPath({{10, 0.5f}, {8.5f, 3}, {10, 5.5f}, {11.5f, 3}});
  InsetPath(grown, -1.5f);
  const double expected = SignedArea(shrunk.points) - ReferenceIntersection(shrunk, grown);
  root.OffsetChildren(-1.5f);
  EXPECT_NEAR(DrawnArea(root), expected, 5e-3);
  int outlines = 0;
  for (const auto& c : root.children) {
    if (c.points.empty()) continue;
    EXPECT_EQ(c.orientation, kCounterClockwise);
    EXPECT_TRUE(c.children.empty());
    ++outlines;
  }
  EXPECT_EQ(outlines, 2);
}

TEST(ContourOffset, DistancesLargerThanShapeAndBadShapesEndQuickly) {
  const auto started = std::chrono::steady_clock::now();
  ZyShape2f root;
  root.children.emplace_back(Rect(0, 0, 4, 4));
  root.children.back().children.emplace_back(Rect(1, 1, 3, 3, false));
  root.OffsetChildren(-50.0f);
  EXPECT_NEAR(DrawnArea(root), 0.0, 1e-6);

  std::vector<std::vector<Point2f>> bad = {
      {},
      {{1, 1}},
      {{0, 0}, {1, 1}},
      {{0, 0}, {2, 2}, {2, 0}, {0, 2}},                          // figure eight
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}},  // collinear runs
      {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}},                  // touches itself at (2, 0)
      {{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}, {5, 5}},          // duplicates
      {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}},  // wound twice
  };
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> c(-5, 5);
  for (int k = 0; k < 40; ++k) {
    std::vector<Point2f> r;
    for (int i = 0; i < 6 + k; ++i) r.push_back({c(rng), c(rng)});
    bad.push_back(r);
  }
  for (const auto& pts : bad) {
    for (float d : {-2.0f, -0.3f, 0.3f, 2.0f, 100.0f}) {
      ZyShape2f tree;
      ZyPath2f p(pts);
      p.orientation = PolygonOrientation(p);
      UpdatePolygonBounds(p);
      tree.children.emplace_back(p);
      tree.OffsetChildren(d);
      for (const auto& child : tree.children)
        for (const auto& pt : child.points) EXPECT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(ContourOffset, HoleEdgePassingThroughAStrokeCutsIt) {
  // A grown hole taller than the bar it lies across: each of its side edges
  // enters and leaves the bar with both ends outside. The bar is cut in two.
  ZyPath2f bar = Rect(0, 0, 10, 3);
  ZyPath2f hole = Rect(4, -1, 6, 4, false);
  bool swallowed = false;
  const auto pieces = CutHoleFromOutline(bar, hole, swallowed);
  EXPECT_TRUE(swallowed);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NEAR(SignedArea(bar.points), 12.0, 1e-4);
  EXPECT_NEAR(SignedArea(pieces[0].points), 12.0, 1e-4);
  EXPECT_EQ(pieces[0].orientation, kCounterClockwise);
}

TEST(ContourOffset, ThinPartsAndSpikesAgainstClipper) {
  // Each tree offset as glyph drawing does, against Clipper's miter offset.
  auto ring = [](float bottom) {
    // A frame thinner at the bottom, its hole holding an island.
    ZyShape2f frame(Rect(0, 0, 20, 22));
    ZyShape2f hole(Rect(1.5f, bottom, 18.5f, 18, false));
    hole.children.emplace_back(Rect(5, 6, 15, 14));
    frame.children.push_back(hole);
    return frame;
  };
  // The lower hook of a large parenthesis: inset, its tip leaves a spike
  // whose sides run back along each other.
  const ZyShape2f hook(OffsetPath(
      {{29.828f, 82.875f}, {21.625f, 82.875f}, {21.625f, 69.438f}, {21.575f, 61.871f}, {21.426f, 54.984f},
       {21.177f, 48.777f}, {20.828f, 43.250f}, {20.115f, 36.656f}, {19.036f, 30.687f}, {17.594f, 25.344f},
       {15.755f, 20.156f}, {13.823f, 15.677f}, {11.797f, 11.906f}, {9.566f, 8.804f}, {6.998f, 6.330f},
       {4.094f, 4.484f}, {4.094f, 0.000f}, {8.370f, 2.538f}, {12.200f, 5.630f}, {15.582f, 9.277f},
       {18.517f, 13.479f}, {21.006f, 18.236f}, {23.047f, 23.547f}, {25.466f, 32.018f}, {27.347f, 40.842f},
       {28.691f, 50.020f}, {29.497f, 59.552f}, {29.766f, 69.438f}}));
  struct Case {
    const char* name;
    ZyShape2f shape;
    float distance;
  } cases[] = {
      // The grown hole breaks through the thin bottom: the frame opens, the
      // hole merges into it, and the island stays.
      {"frame opening", ring(1.0f), -1.0f},
      {"frame opening wider", ring(1.5f), -1.0f},
      {"frame staying closed", ring(2.5f), -1.0f},
      {"frame vanishing", ring(1.0f), -2.0f},
      {"hook", hook, -2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZyShape2f root;
    root.children.push_back(c.shape);
    ClipperLib::Paths input;
    pendrel::test::CollectClipperPaths(root, input);
    const double reference = std::fabs(pendrel::test::ClipperArea(pendrel::test::ClipperMiterOffset(input, c.distance)));
    root.OffsetChildren(c.distance);
    ClipperLib::Paths result;
    pendrel::test::CollectClipperPaths(root, result);
    EXPECT_NEAR(pendrel::test::UnionArea(result), reference, 0.01 * reference + 0.5);
  }
}
