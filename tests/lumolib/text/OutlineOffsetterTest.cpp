#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "modules/lumo/lumolib/text/outline/OutlineOffsetter.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using kavo::lumo::lib::AbstractCurve;
using kavo::lumo::lib::ComputeOffsetJoin;
using kavo::lumo::lib::LineCurve;
using kavo::lumo::lib::OutlineOffsetter;
using zytl::geometry::Point2f;

namespace {

std::vector<std::shared_ptr<AbstractCurve>> Polygon(const std::vector<Point2f>& pts) {
  std::vector<std::shared_ptr<AbstractCurve>> segs;
  for (size_t i = 0; i < pts.size(); ++i) segs.push_back(std::make_shared<LineCurve>(pts[i], pts[(i + 1) % pts.size()]));
  return segs;
}

double TriangleArea(const float* v) {
  return 0.5 * ((static_cast<double>(v[2]) - v[0]) * (static_cast<double>(v[5]) - v[1]) -
                (static_cast<double>(v[4]) - v[0]) * (static_cast<double>(v[3]) - v[1]));
}

// Areas of the positive-side and negative-side triangles of the strip.
std::pair<double, double> BandAreas(const OutlineOffsetter& o) {
  double pos = 0, neg = 0;
  const float* s = o.Strip().data();
  size_t at = 0;
  for (size_t i = 0; i < o.Contour().points.size(); ++i) {
    for (int k = 0; k < 4; ++k, at += 6) (k < 2 ? pos : neg) += std::fabs(TriangleArea(s + at));
    if (o.PositiveBevels()[i]) pos += std::fabs(TriangleArea(s + at)), at += 6;
    if (o.NegativeBevels()[i]) neg += std::fabs(TriangleArea(s + at)), at += 6;
  }
  EXPECT_EQ(at, static_cast<size_t>(o.StripLength()));
  return {pos, neg};
}

}  // namespace

TEST(OutlineOffsetter, NewOffsetterHasEmptyStripAndFullBuffers) {
  OutlineOffsetter o(0.0f, 0.1f, 0.1f, 0.1f, 0.1f, Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), 1.0f);
  EXPECT_EQ(o.StripLength(), 0);
  EXPECT_EQ(o.Strip().size(), 36u * 4u);
  EXPECT_EQ(o.PositiveJoins().size(), 8u);
  EXPECT_EQ(o.NegativeBevels().size(), 4u);
  EXPECT_EQ(o.Contour().orientation, zytl::geometry::kCounterClockwise);
  EXPECT_EQ(o.Contour().bounds.maxX, 4.0f);
  EXPECT_EQ(o.Centroid().x, 2.0f);
  EXPECT_EQ(o.StripBuildCount(), 0u);
}

TEST(OutlineOffsetter, ContourWithoutPoints) {
  OutlineOffsetter o(2.0f, 0.1f, 0.1f, 0.1f, 0.1f, {}, 1.0f);
  EXPECT_EQ(o.StripLength(), 0);
  EXPECT_TRUE(o.Strip().empty());
  EXPECT_TRUE(o.PositiveJoins().empty());
  EXPECT_FALSE(std::isnan(o.Centroid().x));
}

TEST(OutlineOffsetter, JoinTable) {
  const float w = 0.5f;
  Point2f a, b;
  // Straight on: half width along the normal, no bevel.
  EXPECT_EQ(ComputeOffsetJoin({0, 0}, {1, 0}, {2, 0}, w, a, b), 0);
  EXPECT_NEAR(a.x, 1.0f, 1e-6f);
  EXPECT_NEAR(a.y, 0.5f, 1e-6f);
  EXPECT_EQ(a.x, b.x);
  // Right angle: miter of half width times root two.
  EXPECT_EQ(ComputeOffsetJoin({0, 0}, {1, 0}, {1, 1}, w, a, b), 0);
  EXPECT_NEAR(std::hypot(a.x - 1.0f, a.y), w * std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(ComputeOffsetJoin({0, 0}, {1, 0}, {1, -1}, w, a, b), 0);
  EXPECT_NEAR(std::hypot(a.x - 1.0f, a.y), w * std::sqrt(2.0f), 1e-5f);
  // A spike just under 60 degrees and a reflex turn just over 350: bevels
  // with two distinct points.
  const float spike = 59.0f * 3.14159265f / 180.0f;
  EXPECT_EQ(ComputeOffsetJoin({std::cos(spike), std::sin(spike)}, {0, 0}, {1, 0}, w, a, b), 1);
  EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), 0.1f);
  const float wide = 61.0f * 3.14159265f / 180.0f;
  EXPECT_EQ(ComputeOffsetJoin({std::cos(wide), std::sin(wide)}, {0, 0}, {1, 0}, w, a, b), 0);
  const float reflex = 351.0f * 3.14159265f / 180.0f;
  EXPECT_EQ(ComputeOffsetJoin({std::cos(reflex), std::sin(reflex)}, {0, 0}, {1, 0}, w, a, b), 1);
  EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), 0.1f);
  // One point: both directions vanish, a bevel with every point on it.
  EXPECT_EQ(ComputeOffsetJoin({3, 3}, {3, 3}, {3, 3}, w, a, b), 1);
  EXPECT_EQ(a.x, 3.0f);
  EXPECT_EQ(b.y, 3.0f);
}

TEST(OutlineOffsetter, FloatsPerVertexFollowBevels) {
  // A collinear vertex writes 24 floats, a sharp spike 36.
  OutlineOffsetter flat(1.0f, 0, 0, 0, 0, Polygon({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}), 1.0f);
  EXPECT_EQ(flat.StripLength(), 5 * 24);
  OutlineOffsetter spike(1.0f, 0, 0, 0, 0, Polygon({{0, 0}, {10, 0}, {0, 1}}), 1.0f);
  int bevels = 0;
  for (int f : spike.PositiveBevels()) bevels += f;
  EXPECT_EQ(bevels, 1);
  EXPECT_EQ(spike.StripLength(), 3 * 24 + 12);
  EXPECT_LE(spike.StripLength(), 36 * 3);
  OutlineOffsetter point(1.0f, 0, 0, 0, 0, Polygon({{3, 3}, {3, 3}}), 1.0f);
  // RemoveDegeneratePoints leaves nothing of a closed single point.
  EXPECT_LE(point.StripLength(), 36);
}

TEST(OutlineOffsetter, SquareBandAreas) {
  // With y up the positive side is the left of each edge: inside a
  // counter-clockwise square, outside a clockwise one.
  const float s = 10.0f;
  struct Case {
    float n, p;
  } cases[] = {{1, 1}, {2, 0.5f}, {0.25f, 3}, {0, 2}};
  for (const auto& c : cases) {
    OutlineOffsetter ccw(0, 0, 0, 0, 0, Polygon({{0, 0}, {s, 0}, {s, s}, {0, s}}), 1.0f);
    ccw.SetOffsets(c.n, c.p);
    auto [posIn, negOut] = BandAreas(ccw);
    EXPECT_NEAR(negOut, (s + c.n) * (s + c.n) - s * s, 1e-3) << c.n << " " << c.p;
    EXPECT_NEAR(posIn, s * s - (s - c.p) * (s - c.p), 1e-3) << c.n << " " << c.p;
    OutlineOffsetter cw(0, 0, 0, 0, 0, Polygon({{0, 0}, {0, s}, {s, s}, {s, 0}}), 1.0f);
    cw.SetOffsets(c.n, c.p);
    auto [posOut, negIn] = BandAreas(cw);
    EXPECT_NEAR(posOut, (s + c.p) * (s + c.p) - s * s, 1e-3);
    EXPECT_NEAR(negIn, s * s - (s - c.n) * (s - c.n), 1e-3);
    EXPECT_EQ(cw.StripLength(), 4 * 24);
  }
}

TEST(OutlineOffsetter, EqualWidthsRecomputeNothing) {
  OutlineOffsetter o(2.0f, 0, 0, 0, 0, Polygon({{0, 0}, {5, 0}, {5, 5}, {0, 5}}), 1.0f);
  ASSERT_EQ(o.StripBuildCount(), 1u);
  const std::vector<float> strip = o.Strip();
  o.SetOffsets(2.0f, 2.0f + 1e-6f);
  EXPECT_EQ(o.StripBuildCount(), 1u);
  o.SetOffsets(2.0f, 3.0f);
  EXPECT_EQ(o.StripBuildCount(), 2u);
  EXPECT_NE(o.Strip(), strip);
  // Both widths 0: stored, but the last band stays.
  const int32_t length = o.StripLength();
  o.SetOffsets(0.0f, 0.0f);
  EXPECT_EQ(o.StripBuildCount(), 2u);
  EXPECT_EQ(o.StripLength(), length);
  EXPECT_EQ(o.PositiveWidth(), 0.0f);
  EXPECT_EQ(o.Strip().capacity(), strip.capacity());
}

TEST(OutlineOffsetter, ScaleMovesBandAboutCentroid) {
  const auto square = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  OutlineOffsetter one(1.0f, 0, 0, 0, 0, square, 1.0f);
  OutlineOffsetter half(1.0f, 0, 0, 0, 0, square, 0.5f);
  ASSERT_EQ(one.StripLength(), half.StripLength());
  for (int i = 0; i < one.StripLength(); ++i) EXPECT_FLOAT_EQ(half.Strip()[i], (one.Strip()[i] - 2.0f) * 0.5f + 2.0f);
  // At scale 1 the first vertex of each band triangle pair is the contour
  // point itself, and the join points are written as computed.
  EXPECT_EQ(one.Strip()[0], one.Contour().points[0].x);
  EXPECT_EQ(one.Strip()[2], one.PositiveJoins()[1].x);
}

TEST(OutlineOffsetter, SmallTextBandSitsOnFillAtScaleOne) {
  // Small text: the points arrive already multiplied by the font scale
  // (10 px from a 13 px face) and the band is built at scale 1, so its inner
  // edge runs along the very contour the fill uses.
  auto glyphs = pendrel::test::LoadGlyphOutlines(pendrel::test::DejaVuFontPath("DejaVuSans.ttf"), 13.0f);
  ASSERT_FALSE(glyphs.empty());
  const float fontScale = 10.0f / 13.0f;
  int checked = 0;
  for (const auto& g : glyphs) {
    if (g.glyphIndex % 97 != 0) continue;
    for (const auto& path : g.paths) {
      std::vector<Point2f> scaled;
      for (const auto& p : path.points) scaled.push_back({p.x * fontScale, p.y * fontScale});
      OutlineOffsetter band(0.8f, 0, 0, 0, 0, Polygon(scaled), 1.0f);
      const auto& fill = band.Contour().points;
      size_t at = 0;
      for (size_t i = 0; i < fill.size(); ++i) {
        // Triangles 1, 4, 7 and 10 start at contour point i.
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(band.Strip()[at + 6 * k], fill[i].x);
          EXPECT_EQ(band.Strip()[at + 6 * k + 1], fill[i].y);
        }
        at += 24 + 6 * (band.PositiveBevels()[i] + band.NegativeBevels()[i]);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}
