#include <gtest/gtest.h>

#include <algorithm>

#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"
#include "tests/lumolib/text/support/GlyphCoverage.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using namespace kavo::lumo::lib;
using namespace zytl::geometry;

// Named: the unity build puts other files with helpers of these names in
// the same compiler run.
namespace outlinetessellatortest {

ZyPath2f Path(std::vector<Point2f> pts, int32_t material = 0) {
  ZyPath2f p(std::move(pts));
  p.orientation = PolygonOrientation(p);
  UpdatePolygonBounds(p);
  p.materialIndex = material;
  return p;
}

ZyPath2f Square(float x0, float y0, float side, bool ccw = true, int32_t material = 0) {
  std::vector<Point2f> pts{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
  if (!ccw) std::reverse(pts.begin(), pts.end());
  return Path(pts, material);
}

double MeshArea(const OutlineMesh& m, int* clockwise = nullptr) {
  double a = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Point2f& p = m.vertices[m.indices[i]];
    const Point2f& q = m.vertices[m.indices[i + 1]];
    const Point2f& r = m.vertices[m.indices[i + 2]];
    const double t = 0.5 * ((static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
                            (static_cast<double>(r.x) - p.x) * (static_cast<double>(q.y) - p.y));
    a += t;
    if (clockwise && t < -1e-6) ++*clockwise;
  }
  return a;
}

std::vector<std::shared_ptr<AbstractCurve>> Segments(const std::vector<Point2f>& pts) {
  std::vector<std::shared_ptr<AbstractCurve>> segs;
  for (size_t i = 0; i < pts.size(); ++i) segs.push_back(std::make_shared<LineCurve>(pts[i], pts[(i + 1) % pts.size()]));
  return segs;
}


TEST(OutlineTessellator, EmptyInputsGiveBuiltEmptyMesh) {
  ZyShape2f root;
  OutlineMesh m = OutlineTessellator::Tessellate(root);
  EXPECT_EQ(m.built, 1);
  EXPECT_TRUE(m.indices.empty());
  OutlineTessellator::AddContour(root, Square(0, 0, 4, false));
  OutlineTessellator::AddContour(root, Path({{0, 0}, {1, 1}}));
  m = OutlineTessellator::Tessellate(root);
  EXPECT_EQ(m.built, 1);
  EXPECT_TRUE(m.indices.empty());
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_TRUE(m.tags.empty());
}

TEST(OutlineTessellator, SquareWithHolesThroughTheTree) {
  struct Case {
    ZyPath2f hole;
    double area;
  } cases[] = {{Path({{6, 6}, {6, 8}, {8, 8}, {8, 6}}), 96}, {Path({{3, 4}, {3, 8}, {7, 8}, {7, 4}}), 84}};
  for (const auto& c : cases) {
    ZyShape2f root;
    OutlineTessellator::AddContour(root, Square(0, 0, 10, true, 5));
    OutlineTessellator::AddContour(root, c.hole);
    const OutlineMesh m = OutlineTessellator::Tessellate(root);
    int clockwise = 0;
    EXPECT_NEAR(MeshArea(m, &clockwise), c.area, 1e-4);
    EXPECT_EQ(clockwise, 0);
    ASSERT_FALSE(m.tags.empty());
    for (int32_t tag : m.tags) EXPECT_EQ(tag, 5);
  }
}

TEST(OutlineTessellator, PinchedPathIsAddedAsTwoPaths) {
  // Two squares meeting at (2, 2), walked as one path.
  ZyShape2f root;
  OutlineTessellator::AddContour(root, Path({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}, 3));
  ASSERT_EQ(root.children.size(), 2u);
  for (const auto& c : root.children) {
    EXPECT_EQ(c.points.size(), 4u);
    EXPECT_EQ(c.orientation, kCounterClockwise);
    EXPECT_EQ(c.materialIndex, 3);
  }
  EXPECT_NEAR(MeshArea(OutlineTessellator::Tessellate(root)), 8.0, 1e-5);
  // A point repeated at once is a one-point pinch and adds nothing.
  ZyShape2f single;
  OutlineTessellator::AddContour(single, Path({{0, 0}, {3, 0}, {3, 0}, {3, 3}, {0, 3}}));
  ASSERT_EQ(single.children.size(), 1u);
  EXPECT_EQ(single.children[0].points.size(), 4u);
}

TEST(OutlineTessellator, NestedOutlinesByMaterial) {
  // Another material: the inner outline is cut out of the outer one and
  // filled with its own tag.
  ZyShape2f other;
  OutlineTessellator::AddContour(other, Square(0, 0, 10, true, 1));
  OutlineTessellator::AddContour(other, Square(2, 2, 4, true, 2));
  OutlineMesh m = OutlineTessellator::Tessellate(other);
  EXPECT_NEAR(MeshArea(m), 100.0, 1e-4);
  double outer = 0, inner = 0;
  for (size_t t = 0; t < m.tags.size(); ++t) {
    OutlineMesh one;
    one.vertices = m.vertices;
    one.indices.assign(m.indices.begin() + static_cast<std::ptrdiff_t>(3 * t),
                       m.indices.begin() + static_cast<std::ptrdiff_t>(3 * t + 3));
    (m.tags[t] == 1 ? outer : inner) += MeshArea(one);
  }
  EXPECT_NEAR(outer, 84.0, 1e-4);
  EXPECT_NEAR(inner, 16.0, 1e-4);
  // The same material: both are filled, the inner area twice.
  ZyShape2f same;
  OutlineTessellator::AddContour(same, Square(0, 0, 10, true, 1));
  OutlineTessellator::AddContour(same, Square(2, 2, 4, true, 1));
  EXPECT_NEAR(MeshArea(OutlineTessellator::Tessellate(same)), 116.0, 1e-4);
}

TEST(OutlineTessellator, UndeterminedPathIsSplitBothWays) {
  // A figure eight: each way round keeps one lobe; the larger wins.
  ZyShape2f root;
  OutlineTessellator::AddContour(root, Path({{0, 0}, {4, 4}, {4, 0}, {0, 4}}));
  const OutlineMesh m = OutlineTessellator::Tessellate(root);
  EXPECT_NEAR(std::fabs(MeshArea(m)), 4.0, 1e-4);
}

TEST(OutlineTessellator, CharacterOutlineTurnsClockwiseOutlinesRound) {
  // Clockwise outline with a counter-clockwise hole, as TrueType draws them.
  GlyphOutlineDescription glyph;
  glyph.glyphIndex = 36;
  glyph.fontPath = L"/fonts/x.ttf";
  glyph.pixelSize = 20;
  glyph.contours = {Segments({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), Segments({{3, 3}, {7, 3}, {7, 7}, {3, 7}})};
  CharacterOutline outline(glyph, GlyphOutlineSettings{1.0f, 2.0f, {0.1f, 0.1f, 0.1f, 0.1f}, 1.0f});
  EXPECT_EQ(outline.Offsetters().size(), 2u);
  EXPECT_EQ(outline.Offsetters()[0].StripLength(), 0);
  EXPECT_EQ(outline.NegativeWidth(), 1.0f);
  EXPECT_EQ(outline.GlyphIndex(), 36);
  ASSERT_EQ(outline.ContourTree().children.size(), 1u);
  const auto& top = outline.ContourTree().children[0];
  EXPECT_EQ(top.orientation, kCounterClockwise);
  ASSERT_EQ(top.children.size(), 1u);
  EXPECT_EQ(top.children[0].orientation, kClockwise);
  const OutlineMesh& m = outline.Tessellation();
  EXPECT_EQ(m.built, 1);
  int clockwise = 0;
  EXPECT_NEAR(MeshArea(m, &clockwise), 84.0, 1e-4);
  EXPECT_EQ(clockwise, 0);
  EXPECT_EQ(&outline.Tessellation(), &m);
  EXPECT_EQ(outline.Tessellation().indices.size(), m.indices.size());
}

TEST(OutlineTessellator, GlyphLikeContoursFillAsTheirWindingDoes) {
  // Each case as a glyph's contours come: the mesh fills what the contours
  // fill under the non-zero rule, nothing else, each point once.
  struct Case {
    const char* name;
    std::vector<ZyPath2f> contours;
    double area;
  } cases[] = {
      // A hole whose corners sit on the outline's edges (a star's inner
      // star does so at its tips).
      {"hole touching its outline", {Square(0, 0, 10), Path({{5, 0}, {0, 5}, {5, 10}, {10, 5}})}, 50},
      // A composite glyph repeating its parts, hole and all.
      {"repeated contours",
       {Square(0, 0, 10), Square(2, 2, 6, false), Square(0, 0, 10), Square(2, 2, 6, false)},
       64},
      // A hairline clockwise triangle a font leaves inside an outline.
      {"hairline sliver",
       {Path({{40, 0}, {70, 0}, {70, 20}, {40, 20}}),
        Path({{58.984375f, 14.265625f}, {52.09375f, 9.671875f}, {45.21875f, 5.28125f}})},
       600 - 0.6639404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZyShape2f root;
    std::vector<std::vector<Point2f>> points;
    for (const auto& p : c.contours) {
      OutlineTessellator::AddContour(root, p);
      points.push_back(p.points);
    }
    const OutlineMesh m = OutlineTessellator::Tessellate(root);
    const pendrel::test::CoverageReport report = pendrel::test::CheckCoverage(m, points, 100);
    EXPECT_TRUE(report.Clean()) << report.Describe();
    EXPECT_NEAR(report.meshArea, c.area, 1e-3);
  }
}

}  // namespace outlinetessellatortest
