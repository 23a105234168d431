// Every glyph of several fonts, tessellated through the glyph outline record,
// against the contour area, GLU's tessellation and the non-zero winding of
// the glyph's contours on a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>

#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "tests/lumolib/text/support/ClipperReference.h"
#include "tests/lumolib/text/support/GluReference.h"
#include "tests/lumolib/text/support/GlyphCoverage.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/PolygonChecks.h"

using namespace kavo::lumo::lib;
using namespace pendrel::test;
using zytl::geometry::Point2f;

namespace {

// Glyphs whose holes touch their outline or one another, repeat their
// contours, or hold hairline slivers: sampled finely, every other glyph
// coarsely.
const std::set<char32_t> kFineGlyphs{0x2729, 0x272C, 0x1E15, 0x272F, 0x057B, 0x2626, 0x2657,
                                     0xE607, 0x2117, 0x1F42E, 0x00AE, 0x0040};

double TriangleArea(const OutlineMesh& m, size_t i) {
  const Point2f& p = m.vertices[m.indices[i]];
  const Point2f& q = m.vertices[m.indices[i + 1]];
  const Point2f& r = m.vertices[m.indices[i + 2]];
  return 0.5 * ((static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
                (static_cast<double>(r.x) - p.x) * (static_cast<double>(q.y) - p.y));
}

// Triangles covering (x, y); -1 when the point is too near an edge to say.
int Coverage(const OutlineMesh& m, double x, double y) {
  int count = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Point2f* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]], &m.vertices[m.indices[i + 2]]};
    int sign = 0;
    bool inside = true;
    for (int e = 0; e < 3 && inside; ++e) {
      const Point2f& a = *v[e];
      const Point2f& b = *v[(e + 1) % 3];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      const double c = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x));
      if (std::fabs(c) <= 1e-4 * len) {
        // On the line of this edge: undecided only when within the edge.
        if (std::min(a.x, b.x) - 1e-4 <= x && x <= std::max(a.x, b.x) + 1e-4 && std::min(a.y, b.y) - 1e-4 <= y &&
            y <= std::max(a.y, b.y) + 1e-4)
          return -1;
      }
      const int s = c > 0 ? 1 : -1;
      if (sign == 0) sign = s;
      inside = s == sign;
    }
    if (inside) ++count;
  }
  return count;
}

}  // namespace

// Outside the anonymous namespace: the fixture class derives from a
// template of it.
struct GlyphTessellationFont {
  const char* name;
  std::string font;
  float size;
};

class GlyphTessellation : public ::testing::TestWithParam<GlyphTessellationFont> {};

TEST_P(GlyphTessellation, AreaCoverageAndWinding) {
  const GlyphTessellationFont param = GetParam();
  const auto glyphs = LoadGlyphOutlines(param.font, param.size, param.size > 100 ? 0.25f : 0.05f);
  ASSERT_GT(glyphs.size(), param.font == IconFontPath() ? 5u : 3000u);
  std::mt19937 rng(108);
  int compared = 0, overlapping = 0, bad = 0;
  std::ostringstream overlapNames;
  for (const auto& g : glyphs) {
    GlyphOutlineDescription desc;
    desc.glyphIndex = static_cast<int32_t>(g.glyphIndex);
    desc.pixelSize = param.size;
    desc.contours = g.segments;
    CharacterOutline outline(desc, GlyphOutlineSettings{0, 0, {0, 0, 0, 0}, 1.0f});
    const OutlineMesh& mesh = outline.Tessellation();
    ASSERT_EQ(mesh.built, 1);
    ASSERT_EQ(mesh.tags.size() * 3, mesh.indices.size());

    double area = 0;
    int clockwise = 0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const double a = TriangleArea(mesh, i);
      area += a;
      if (a < -1e-4) ++clockwise;
    }
    const double shoelace = SignedTreeArea(outline.ContourTree());
    std::vector<std::vector<Point2f>> contours;
    ClipperLib::Paths clipperPaths;
    for (const auto& p : g.paths) {
      contours.push_back(p.points);
      clipperPaths.push_back(ToClipper(p.points));
    }
    const double tolerance = 2e-3 * std::fabs(shoelace) + 0.05;
    std::ostringstream why;
    if (std::fabs(area - shoelace) > tolerance) why << " area " << area << " against contours " << shoelace;
    if (clockwise) why << ", " << clockwise << " clockwise triangles";
    // Contours overlapping one another are filled twice by design: only
    // the shoelace sum applies to them.
    const double sum = std::fabs(ClipperArea(clipperPaths));
    // Overlap counts twice against GLU's odd rule: any overlap the area
    // tolerance could notice sets the glyph aside.
    if (std::fabs(UnionArea(clipperPaths) - sum) > 0.25 * tolerance) {
      ++overlapping;
      overlapNames << ' ' << g.glyphIndex;
    } else {
      ++compared;
      const double glu = GluTessellate(contours).Area();
      if (std::fabs(area - glu) > tolerance) why << ", GLU " << glu;
      // Coverage: each sampled point is covered once inside (even-odd) and
      // not at all outside.
      const auto& b = g.paths[0].bounds;
      float minX = b.minX, minY = b.minY, maxX = b.maxX, maxY = b.maxY;
      for (const auto& p : g.paths) {
        minX = std::min(minX, p.bounds.minX), minY = std::min(minY, p.bounds.minY);
        maxX = std::max(maxX, p.bounds.maxX), maxY = std::max(maxY, p.bounds.maxY);
      }
      std::uniform_real_distribution<double> ux(minX, maxX), uy(minY, maxY);
      for (int s = 0; s < 24; ++s) {
        const double x = ux(rng), y = uy(rng);
        const int covered = Coverage(mesh, x, y);
        if (covered < 0) continue;
        bool inside = false;
        for (const auto& c : contours) inside ^= RayCastInside(c, x, y);
        if (covered != (inside ? 1 : 0)) {
          why << ", point (" << x << ", " << y << ") covered " << covered << " times";
          break;
        }
      }
    }
    // Every glyph against the font's own fill: nothing the contours fill
    // left out, nothing they leave empty filled, nothing filled twice but
    // where contours overlap.
    const int grid = kFineGlyphs.count(g.character) ? 200 : 24;
    const CoverageReport report = CheckCoverage(mesh, contours, grid);
    if (!report.Clean()) why << ", " << report.Describe();
    if (!why.str().empty() && ++bad <= 20)
      ADD_FAILURE() << "glyph " << g.glyphIndex << " (U+" << std::hex << static_cast<uint32_t>(g.character) << std::dec
                    << "):" << why.str();
  }
  EXPECT_EQ(bad, 0);
  std::cout << param.name << " at " << param.size << " px: " << compared << " glyphs against GLU; " << overlapping
            << " with overlapping contours (filled twice, shoelace only):" << overlapNames.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, GlyphTessellation,
    ::testing::Values(GlyphTessellationFont{"Sans20", DejaVuFontPath("DejaVuSans.ttf"), 20},
                      GlyphTessellationFont{"Sans200", DejaVuFontPath("DejaVuSans.ttf"), 200},
                      GlyphTessellationFont{"Serif20", DejaVuFontPath("DejaVuSerif.ttf"), 20},
                      GlyphTessellationFont{"Serif200", DejaVuFontPath("DejaVuSerif.ttf"), 200},
                      GlyphTessellationFont{"SansBold20", DejaVuFontPath("DejaVuSans-Bold.ttf"), 20},
                      GlyphTessellationFont{"SansBold200", DejaVuFontPath("DejaVuSans-Bold.ttf"), 200},
                      GlyphTessellationFont{"SerifBoldItalic200", DejaVuFontPath("DejaVuSerif-BoldItalic.ttf"), 200},
                      GlyphTessellationFont{"MathTeXGyre200", DejaVuFontPath("DejaVuMathTeXGyre.ttf"), 200},
                      GlyphTessellationFont{"Icons20", IconFontPath(), 20}, GlyphTessellationFont{"Icons200", IconFontPath(), 200}),
    [](const auto& info) { return std::string(info.param.name); });
