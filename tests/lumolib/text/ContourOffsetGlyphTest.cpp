// Every glyph of several fonts offset by small and moderate distances,
// against Clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "tests/lumolib/text/support/ClipperReference.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using namespace zytl::geometry;
using namespace pendrel::test;

namespace {

// Outlines at the top and below holes, holes below outlines, each path
// running the way its orientation says; an outline may hold another
// outline (contours overlapping one another).
void CheckOrientations(const ZyShape2f& shape, bool belowHole, bool& ok) {
  if (shape.points.size() >= 3) {
    const bool clockwise = shape.orientation == kClockwise;
    if ((belowHole && clockwise) || shape.orientation == kUndetermined ||
        (SignedArea(shape.points) > 0) == clockwise)
      ok = false;
  }
  for (const auto& c : shape.children) CheckOrientations(c, shape.orientation == kClockwise, ok);
}

}  // namespace

// Outside the anonymous namespace: the fixture class derives from a
// template of it.
struct GlyphOffsetFont {
  const char* name;
  std::string path;
};

class GlyphOffsetAgainstClipper : public ::testing::TestWithParam<GlyphOffsetFont> {};

TEST_P(GlyphOffsetAgainstClipper, At64Px) {
  const GlyphOffsetFont font = GetParam();
  const auto glyphs = LoadGlyphOutlines(font.path, 64.0f);
  ASSERT_GT(glyphs.size(), font.path == IconFontPath() ? 5u : 3000u);
  for (const float distance : {0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -2.0f}) {
    SCOPED_TRACE(::testing::Message() << font.name << " offset by " << distance);
    int compared = 0, overlapping = 0, disoriented = 0, deviating = 0, lost = 0, shrunk = 0;
    double largest = 0.0;
    std::ostringstream overlapNames, deviants, largestName;
    // Besides the share of glyphs off by more than 1 % + 1 px^2: none may
    // lose most of what Clipper keeps (at a small distance, more than a
    // tenth), which is how a glyph vanishes, and no outset may end smaller
    // than the glyph.
    const double kept = std::fabs(distance) <= 1.0f ? 0.9 : 0.25;
    for (const auto& g : glyphs) {
      ZyShape2f tree = BuildContourTree(g.paths);
      ClipperLib::Paths input;
      CollectClipperPaths(tree, input);
      const double sum = std::fabs(ClipperArea(input));
      const double glyphArea = UnionArea(input);
      tree.OffsetChildren(distance);
      ClipperLib::Paths result;
      CollectClipperPaths(tree, result);
      const double ours = UnionArea(result);
      std::ostringstream name;
      name << " U+" << std::hex << static_cast<uint32_t>(g.character) << std::dec << " (glyph " << g.glyphIndex << ")";
      if (distance > 0 && ours < glyphArea - (1e-4 * glyphArea + 0.01)) {
        if (++shrunk <= 10)
          ADD_FAILURE() << name.str() << ": outset " << ours << " smaller than the glyph's " << glyphArea;
      }
      // Contours overlapping one another are filled twice by design; the
      // offset does not merge them, so Clipper's union is no reference.
      if (std::fabs(glyphArea - sum) > 1e-3 * sum + 0.05) {
        ++overlapping;
        overlapNames << ' ' << g.glyphIndex;
        continue;
      }
      const double reference = std::fabs(ClipperArea(ClipperMiterOffset(input, distance)));
      bool oriented = true;
      for (const auto& top : tree.children) CheckOrientations(top, true, oriented);
      if (!oriented && ++disoriented <= 10) ADD_FAILURE() << name.str() << " lost its orientation";
      ++compared;
      if (std::fabs(ours - reference) > 0.01 * reference + 1.0) {
        ++deviating;
        deviants << name.str() << " (" << ours << " against " << reference << ")";
      }
      if (ours < kept * reference - 1.0 && ++lost <= 10)
        ADD_FAILURE() << name.str() << ": " << ours << " where Clipper keeps " << reference;
      const double relative = std::fabs(ours - reference) / (reference + 1.0);
      if (relative > largest) {
        largest = relative;
        largestName.str("");
        largestName << name.str() << " (" << ours << " against " << reference << ")";
      }
    }
    EXPECT_EQ(disoriented, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(shrunk, 0);
    // The inset follows edge collapses only: where a stroke thinner than
    // twice the distance should vanish, or where offset edges come to
    // overlap along one line (parallel edges never cross), a little area
    // stays. Those glyphs are listed; nearly all must agree.
    const double share = compared ? static_cast<double>(deviating) / compared : 0.0;
    EXPECT_LE(share, std::fabs(distance) <= 1.0f ? 0.01 : 0.04) << "deviating glyphs:" << deviants.str();
    std::cout << font.name << " offset " << distance << ": " << compared << " glyphs compared, " << deviating
              << " differ from Clipper by more than 1% + 1 px^2, the most" << largestName.str() << ":"
              << deviants.str().substr(0, 1000) << "\n"
              << overlapping << " with overlapping contours excepted:" << overlapNames.str().substr(0, 400) << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, GlyphOffsetAgainstClipper,
                         ::testing::Values(GlyphOffsetFont{"Sans", DejaVuFontPath("DejaVuSans.ttf")},
                                           GlyphOffsetFont{"SansBold", DejaVuFontPath("DejaVuSans-Bold.ttf")},
                                           GlyphOffsetFont{"MathTeXGyre", DejaVuFontPath("DejaVuMathTeXGyre.ttf")},
                                           GlyphOffsetFont{"Icons", IconFontPath()}),
                         [](const auto& info) { return std::string(info.param.name); });
