// Mask records and bezier paths on the CPU: building from project masks,
// flattening against the exact cubic, roundness, and the merging of
// samples whose outline did not move.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "tests/lumolib/masks/MaskTestShapes.h"

namespace maskpathtest {

using kavo::lumo::lib::BezierPath;
using kavo::lumo::lib::MaskData;
using kavo::lumo::lib::MaskDataList;
using kavo::lumo::lib::MaskDataPtr;
using namespace pendrel::test::masks;

// Corners in centred layer coordinates, 40 pixels a side; a MaskData built from them moves each by
// half the layer, so on a 100 x 60 layer (-20, -20) lands at (30, 10).
const std::vector<P2> kSquare = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};

// A linear outline gives cubics whose handles sit on their ends; such curves are already flat, so
// flattening hands each one back unsplit and the polygon is just the corners.
TEST(MaskPath, ALinearSquareGivesFourStraightCurvesThatFlattenToThemselves) {
  auto mask = LinearMask(kSquare);
  MaskData data(*mask, 100, 60, 0);
  const BezierPath& path = *data.path;
  ASSERT_EQ(path.curves.size(), 4u);
  ASSERT_EQ(path.workingCurves.size(), 4u);
  const P2 corners[] = {{30, 10}, {70, 10}, {70, 50}, {30, 50}};  // shifted by half the layer
  for (size_t k = 0; k < 4; ++k) {
    const BezierCurve& c = *path.curves[k];
    EXPECT_EQ(c.p0, corners[k]) << k;
    EXPECT_EQ(c.p3, corners[(k + 1) % 4]) << k;
    EXPECT_EQ(c.p1, c.p0) << k;
    EXPECT_EQ(c.p2, c.p3) << k;
    EXPECT_NE(path.curves[k], path.workingCurves[k]);  // separate objects
  }
  BezierPath flat(path.curves, 100.0f, 0.5f, true);
  std::vector<BezierCurvePtr> pieces;
  for (const auto& c : path.curves) flat.FlattenCurve(c, 0.5f, 0, pieces);
  ASSERT_EQ(pieces.size(), 4u);
  // Comparing shared pointers checks identity: a curve already within tolerance is appended as the
  // same object, not as a copy.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pieces[k], path.curves[k]);
  std::vector<P2> polygon;
  std::vector<float> segments;
  flat.BuildPolygon(path.curves, 0.5f, polygon, segments);
  ASSERT_EQ(polygon.size(), 4u);
  // Four floats per edge, two for each end point: 4 edges times 4 gives 16, and the last edge's
  // end point fills slots 14 and 15.
  ASSERT_EQ(segments.size(), 16u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(polygon[k], corners[k]);
  EXPECT_FLOAT_EQ(segments[14], 30.0f);  // last segment ends at the first corner
  EXPECT_FLOAT_EQ(segments[15], 10.0f);
  EXPECT_TRUE(path.closed);
  // An open project path still gives a closed loop; the flag tells.
  MaskData open(*LinearMask(kSquare, false), 100, 60, 0);
  EXPECT_FALSE(open.path->closed);
  EXPECT_EQ(open.path->curves.back()->p3, corners[0]);
}

TEST(MaskPath, FeatherAndBandWidthFollowTheProperties) {
  // Traced from the cases: a feather below 0.5 is raised to 0.5 (0, 0.2 and -4 all give 0.5, while
  // 20 stays 20), and maxExpand is 100 plus the absolute expansion plus the absolute raw feather,
  // so expansion 3 with feather 0.2 gives 103.2 and feather -4 gives 104.
  struct Case {
    float expansion, feather, opacity;
    float wantFeather, wantMaxExpand;
  } cases[] = {
      {0, 0, 100, 0.5f, 100},
      {-7, 0, 50, 0.5f, 107},
      {3, 0.2f, 100, 0.5f, 103.2f},
      {5, 20, 100, 20, 125},
      {0, -4, 100, 0.5f, 104},
  };
  for (const Case& c : cases) {
    auto mask = LinearMask(kSquare);
    mask->Properties()->SetStaticValue("expansion", c.expansion);
    mask->Properties()->SetStaticValue("feather", c.feather);
    mask->Properties()->SetStaticValue("opacity", c.opacity);
    mask->SetBlendMode(3);
    mask->SetFeatherMode(1);
    mask->SetInverted(true);
    MaskData data(*mask, 64, 64, 0);
    EXPECT_FLOAT_EQ(data.feather, c.wantFeather) << c.feather;
    EXPECT_FLOAT_EQ(data.maxExpand, c.wantMaxExpand) << c.feather;
    EXPECT_FLOAT_EQ(data.path->bandHalfWidth, c.wantMaxExpand);
    EXPECT_FLOAT_EQ(data.expansion, c.expansion);
    // Opacity is kept as a fraction: 50 percent becomes 0.5.
    EXPECT_FLOAT_EQ(data.opacity, c.opacity / 100.0f);
    EXPECT_EQ(data.blendMode, 3);
    EXPECT_EQ(data.featherMode, 1);
    EXPECT_TRUE(data.inverted);
    EXPECT_TRUE(data.visible);
  }
}

// Random cubics over a wide canvas are checked in both directions: the exact curve stays within
// tolerance of the chain of pieces, and each chain vertex lies near the curve. The fixed seed
// makes a failing trial repeatable.
TEST(MaskPath, EveryFlatPieceLiesWithinTheToleranceOfItsCubic) {
  std::mt19937 rng(7301);
  std::uniform_real_distribution<float> coord(-200.0f, 4200.0f);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  const float tolerances[] = {0.5f, 1.0f, 0.1f};
  for (int trial = 0; trial < 120; ++trial) {
    BezierCurve c{};
    if (trial % 3 == 0) {
      // Nearly degenerate: handles a fraction of a pixel off the chord, or
      // all four points almost on one spot.
      const P2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
      // With s = 1e-4 the whole curve shrinks toward a, and a span of up to 4400 becomes under
      // 0.45 pixels plus up to 0.3 of jitter; with s = 1 the handles sit near the chord at 0.3 and
      // 0.7 of it.
      const float s = trial % 2 ? 1.0f : 1e-4f;
      c = {a, {a.x + (b.x - a.x) * 0.3f * s + jitter(rng), a.y + (b.y - a.y) * 0.3f * s + jitter(rng)},
           {a.x + (b.x - a.x) * 0.7f * s + jitter(rng), a.y + (b.y - a.y) * 0.7f * s + jitter(rng)},
           {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s}};
    } else {
      c = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
    }
    // Trials divisible by three are the degenerate ones, so they always run at tolerance 0.5,
    // switching between the shrunk and the near-straight form as the trial's parity changes.
    const float tol = tolerances[trial % 3];
    BezierPath path({std::make_shared<BezierCurve>(c)}, 100.0f, tol, true);
    std::vector<BezierCurvePtr> pieces;
    path.FlattenCurve(path.curves[0], tol, 0, pieces);
    ASSERT_FALSE(pieces.empty());
    // The pieces chain from the start to the end point.
    EXPECT_EQ(pieces.front()->p0, c.p0);
    EXPECT_EQ(pieces.back()->p3, c.p3);
    std::vector<P2> chain;
    for (const auto& piece : pieces) chain.push_back(piece->p0);
    chain.push_back(c.p3);
    // Every point of the true cubic is within the tolerance of the chain,
    // and every chain vertex lies on the cubic.
    const double slack = 1e-3 * (1.0 + std::fabs(c.p0.x) + std::fabs(c.p0.y)) * 1e-1 + 2e-3;
    for (int i = 0; i <= 1000; ++i) {
      double x, y;
      EvalCubic(c, i / 1000.0, x, y);
      double best = INFINITY;
      for (size_t k = 0; k + 1 < chain.size(); ++k)
        best = std::fmin(best, SegmentDistance(x, y, chain[k].x, chain[k].y, chain[k + 1].x, chain[k + 1].y));
      ASSERT_LE(best, tol + slack) << "trial " << trial << " t " << i / 1000.0;
    }
    for (const P2& v : chain) {
      double best = INFINITY;
      // 8001 samples stand in for the true nearest point on the cubic, so the bound here is a
      // loose 1 pixel instead of the tolerance.
      for (int i = 0; i <= 8000; ++i) {
        double x, y;
        EvalCubic(c, i / 8000.0, x, y);
        best = std::fmin(best, std::hypot(x - v.x, y - v.y));
      }
      ASSERT_LE(best, 1.0) << "trial " << trial;
    }
  }
}

// Curves with NaN or infinite points must be dropped, and curves with huge but finite points must
// be flattened within a budget, so building the polygon neither hangs nor emits non-finite
// vertices.
TEST(MaskPath, FlatteningNeverFlatCurvesEndsWithinABoundedNumberOfPieces) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    BezierCurve curve;
    bool dropped;
  } cases[] = {
      {"NaN handle", {{0, 0}, {nan, 5}, {10, 10}, {20, 0}}, true},
      {"NaN end", {{0, 0}, {5, 5}, {10, 10}, {nan, nan}}, true},
      {"infinite point", {{0, 0}, {inf, 5}, {10, 10}, {20, 0}}, true},
      {"1e30 handles", {{0, 0}, {1e30f, -1e30f}, {-1e30f, 1e30f}, {20, 0}}, false},
      {"1e30 everywhere", {{-1e30f, 1e30f}, {1e30f, -1e30f}, {-1e30f, -1e30f}, {1e30f, 1e30f}}, false},
  };
  for (const Case& c : cases) {
    // Forty of them: the work is bounded per path, not per curve.
    std::vector<BezierCurvePtr> curves;
    for (int i = 0; i < 40; ++i) curves.push_back(std::make_shared<BezierCurve>(c.curve));
    // A finite straight curve from (20, 0) back to (0, 0) that survives every case; it gives the
    // one vertex left when all the cubics are dropped.
    curves.push_back(Line({20, 0}, {0, 0}));
    BezierPath path(curves, 100.0f, 0.5f, true);
    const auto start = std::chrono::steady_clock::now();
    std::vector<P2> polygon;
    std::vector<float> segments;
    path.BuildPolygon(path.workingCurves, 0.5f, polygon, segments);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << c.name;
    if (c.dropped) {
      EXPECT_EQ(polygon.size(), 1u) << c.name;  // only the finite line is left
    } else {
      EXPECT_GT(polygon.size(), 40u) << c.name;
      // The cap is the path-wide piece budget plus the largest depth for each of the 41 curves,
      // the 40 cubics and the line.
      EXPECT_LE(polygon.size(), BezierPath::kFlattenPieceBudget + 41u * BezierPath::kMaxFlattenDepth) << c.name;
    }
    for (const P2& p : polygon) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
  }
}

// An 80-pixel square on a 200 x 200 layer spans (60, 60) to (140, 140). Roundness 5 must pull each
// corner inward along its bisector while the curves stay joined and no handle crosses the original
// outline.
TEST(MaskPath, RoundnessMovesASquareInwardAndKeepsItClosedWithoutHandlesCrossingTheOutline) {
  auto mask = LinearMask({{-40, -40}, {40, -40}, {40, 40}, {-40, 40}});
  mask->Properties()->SetStaticValue("roundness", 5.0f);
  MaskData data(*mask, 200, 200, 0);
  const BezierPath& path = *data.path;
  const std::vector<P2> source = {{60, 60}, {140, 60}, {140, 140}, {60, 140}};
  ASSERT_EQ(path.curves.size(), 4u);  // straight edges flatten to one piece each
  for (size_t k = 0; k < path.curves.size(); ++k) {
    const BezierCurve& c = *path.curves[k];
    const BezierCurve& next = *path.curves[(k + 1) % path.curves.size()];
    EXPECT_EQ(c.p3, next.p0) << k;  // closed
    // Each corner moved inward along its bisector, one pixel per pass at
    // most.
    EXPECT_TRUE(InsideEvenOdd(source, c.p0.x, c.p0.y)) << k;
    const double moved = std::hypot(c.p0.x - source[k].x, c.p0.y - source[k].y);
    EXPECT_GT(moved, 0.5) << k;
    EXPECT_LE(moved, 5.0 + 1e-3) << k;
    // Equal horizontal and vertical movement means the corner moved along the 45-degree diagonal,
    // the bisector of a right-angled corner.
    EXPECT_NEAR(std::fabs(c.p0.x - source[k].x), std::fabs(c.p0.y - source[k].y), 0.05) << k;
    // No handle reaches across the outline as built.
    for (size_t e = 0; e < source.size(); ++e) {
      const P2& a = source[e];
      const P2& b = source[(e + 1) % source.size()];
      EXPECT_FALSE(SegmentsCross(c.p0, c.p1, a, b)) << k << " edge " << e;
      EXPECT_FALSE(SegmentsCross(c.p3, c.p2, a, b)) << k << " edge " << e;
    }
  }
  // sourceCurves already hold the rounded outline: their first point equals the moved corner, not
  // the project's (60, 60).
  EXPECT_EQ(path.sourceCurves.size(), path.curves.size());
  EXPECT_EQ(path.sourceCurves[0]->p0, path.curves[0]->p0);
}

// NaN or negative roundness must act as zero, and huge or infinite counts must finish quickly with
// the result of a count big enough to collapse the 30 x 20 ellipse.
TEST(MaskPath, RoundnessCountsAreBoundedAndNaNCountsAsNone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto build = [](float roundness) {
    auto mask = EllipseMask(0, 0, 30, 20);
    mask->Properties()->SetStaticValue("roundness", roundness);
    return std::make_shared<MaskData>(*mask, 100, 100, 0);
  };
  const MaskDataPtr none = build(0.0f);
  for (float r : {nan, -3.0f}) {
    const MaskDataPtr d = build(r);
    ASSERT_EQ(d->path->curves.size(), none->path->curves.size()) << r;
    for (size_t k = 0; k < d->path->curves.size(); ++k) EXPECT_EQ(d->path->curves[k]->p1, none->path->curves[k]->p1);
  }
  // A count far past the outline's size collapses it onto its centroid and
  // stops there instead of running for hours.
  const MaskDataPtr enough = build(200.0f);
  for (float r : {inf, 1e9f, 3e9f}) {
    const auto start = std::chrono::steady_clock::now();
    const MaskDataPtr d = build(r);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0) << r;
    // The same curve count, with every start point within 1 pixel of the 200-pass result: the huge
    // counts stop where 200 passes had already arrived.
    ASSERT_EQ(d->path->curves.size(), enough->path->curves.size()) << r;
    for (size_t k = 0; k < d->path->curves.size(); ++k) {
      EXPECT_NEAR(d->path->curves[k]->p0.x, enough->path->curves[k]->p0.x, 1.0f) << r;
      EXPECT_NEAR(d->path->curves[k]->p0.y, enough->path->curves[k]->p0.y, 1.0f) << r;
    }
  }
}

// Each frame holds two masks, the sample under test and a fixed square. A sample reuses the latest
// entry when its curve count matches and no point has moved more than half a pixel from that
// entry; otherwise it gets a new entry.
TEST(MaskDataListTest, SamplesHalfAPixelApartShareAnEntryAndACurveCountChangeDoesNot) {
  const auto at = [](float dx, size_t points) {
    // Moving only the first point by dx moves the outline by exactly dx; resizing to 5 adds the
    // point (-30, 0) and so one more curve.
    std::vector<P2> p = {{-20 + dx, -20}, {20, -20}, {20, 20}, {-20, 20}, {-30, 0}};
    p.resize(points);
    return std::make_shared<MaskData>(*LinearMask(p), 64, 64, 0);
  };
  struct Case {
    const char* name;
    std::vector<MaskDataPtr> samples;
    std::vector<size_t> indices;
  } cases[] = {
      {"still", {at(0, 4), at(0, 4), at(0, 4)}, {0, 0, 0}},
      {"half a pixel", {at(0, 4), at(0.5f, 4), at(0.5f, 4)}, {0, 0, 0}},
      {"more than half", {at(0, 4), at(0.51f, 4), at(0.51f, 4)}, {0, 1, 1}},
      {"a point more", {at(0, 4), at(0, 5), at(0, 4)}, {0, 1, 2}},
      {"moving on", {at(0, 4), at(0.4f, 4), at(0.8f, 4)}, {0, 0, 1}},
  };
  // Traced: in "moving on" 0.4 lies within half a pixel of entry 0 and shares it, but 0.8 is
  // measured against entry 0 rather than the 0.4 sample, so it opens entry 1; in "a point more"
  // the third sample has four points again yet gets entry 2, because only the latest entry is
  // compared.
  for (const Case& c : cases) {
    MaskDataList list;
    for (const auto& s : c.samples) list.frames.push_back({s, at(0, 4)});
    kavo::lumo::lib::BuildMaskGeometry(list);
    EXPECT_TRUE(list.built);
    ASSERT_EQ(list.maskEntryIndices.size(), 2u) << c.name;
    EXPECT_EQ(list.maskEntryIndices[0], c.indices) << c.name;
    const size_t unique = c.indices.back() + 1;
    // The fixed square never changes, so all three frames share one entry; its index equals unique
    // because the first mask's entries come first.
    EXPECT_EQ(list.maskEntryIndices[1], std::vector<size_t>(3, unique)) << c.name;
    EXPECT_EQ(list.entries.size(), unique + 1) << c.name;
    EXPECT_EQ(list.maxUniqueShapes, unique) << c.name;
    EXPECT_EQ(list.SampleCount(), 3u);
    // An entry records the frame it was made at, which is never later than any frame that reuses
    // it.
    for (size_t f = 0; f < 3; ++f) EXPECT_LE(list.entries[list.maskEntryIndices[0][f]].frame, f);
  }
}

// Frames whose mask counts differ, or that hold a null sample, are refused with invalid_argument
// before any entry or index is made; a list with no frames builds to nothing.
TEST(MaskDataListTest, FrameListsOfAnotherLengthAreRefusedBeforeAnythingIsBuilt) {
  auto square = std::make_shared<MaskData>(*LinearMask(kSquare), 64, 64, 0);
  auto list = kavo::lumo::lib::CreateMaskDataList();
  EXPECT_GE(list->frames.capacity(), 20u);
  list->frames = {{square, square}, {square}};
  EXPECT_THROW(kavo::lumo::lib::BuildMaskGeometry(*list), std::invalid_argument);
  EXPECT_FALSE(list->built);
  EXPECT_TRUE(list->entries.empty());
  EXPECT_TRUE(list->maskEntryIndices.empty());
  list->frames = {{square}, {nullptr}};
  EXPECT_THROW(kavo::lumo::lib::BuildMaskGeometry(*list), std::invalid_argument);
  // No frames: built, nothing to draw.
  auto empty = kavo::lumo::lib::CreateMaskDataList();
  kavo::lumo::lib::BuildMaskGeometry(*empty);
  EXPECT_TRUE(empty->built);
  EXPECT_EQ(empty->maxUniqueShapes, 0u);
  EXPECT_EQ(empty->SampleCount(), 0u);
}

}  // namespace maskpathtest
