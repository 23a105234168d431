// Every glyph of DejaVu Sans offset by moderate distances, against Clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "tests/lumolib/text/support/ClipperReference.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using namespace zytl::geometry;
using namespace pendrel::test;

namespace {

void CheckOrientations(const ZyShape2f& shape, int depth, bool& ok) {
  if (shape.points.size() >= 3) {
    const int expected = depth % 2 == 1 ? kCounterClockwise : kClockwise;
    if (shape.orientation != expected || (SignedArea(shape.points) > 0) != (expected == kCounterClockwise)) ok = false;
  }
  for (const auto& c : shape.children) CheckOrientations(c, depth + 1, ok);
}

}  // namespace

class GlyphOffsetAgainstClipper : public ::testing::TestWithParam<float> {};

TEST_P(GlyphOffsetAgainstClipper, DejaVuSansAt64Px) {
  const float distance = GetParam();
  static const auto glyphs = LoadGlyphOutlines(DejaVuFontPath("DejaVuSans.ttf"), 64.0f);
  ASSERT_GT(glyphs.size(), 3000u);
  int compared = 0, overlapping = 0, disoriented = 0;
  std::ostringstream overlapNames, deviants;
  int deviating = 0;
  for (const auto& g : glyphs) {
    ZyShape2f tree = BuildContourTree(g.paths);
    ClipperLib::Paths input;
    CollectClipperPaths(tree, input);
    const double sum = std::fabs(ClipperArea(input));
    // Contours overlapping one another are filled twice by design; the
    // offset does not merge them, so Clipper's union is no reference.
    if (std::fabs(UnionArea(input) - sum) > 1e-3 * sum + 0.05) {
      ++overlapping;
      overlapNames << ' ' << g.glyphIndex;
      continue;
    }
    const double reference = std::fabs(ClipperArea(ClipperMiterOffset(input, distance)));
    tree.OffsetChildren(distance);
    ClipperLib::Paths result;
    CollectClipperPaths(tree, result);
    const double ours = UnionArea(result);
    bool oriented = true;
    for (const auto& top : tree.children) CheckOrientations(top, 1, oriented);
    if (!oriented && ++disoriented <= 10) ADD_FAILURE() << "glyph " << g.glyphIndex << " lost its orientation";
    ++compared;
    if (std::fabs(ours - reference) > 0.01 * reference + 1.0) {
      ++deviating;
      deviants << ' ' << g.glyphIndex << " (" << ours << " against " << reference << ")";
    }
  }
  EXPECT_EQ(disoriented, 0);
  // The inset follows edge collapses only: where a stroke thinner than twice
  // the distance vanishes, or where offset edges come to overlap along one
  // line (parallel edges never cross), a little area stays or goes. Those
  // glyphs are listed; nearly all must agree.
  const double share = static_cast<double>(deviating) / compared;
  EXPECT_LE(share, std::fabs(distance) <= 1.0f ? 0.01 : 0.04) << "deviating glyphs:" << deviants.str();
  std::cout << "offset " << distance << ": " << compared << " glyphs compared, " << deviating
            << " differ from Clipper by more than 1% + 1 px^2:" << deviants.str().substr(0, 2000) << "\n"
            << overlapping << " with overlapping contours excepted:" << overlapNames.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Distances, GlyphOffsetAgainstClipper, ::testing::Values(1.0f, -1.0f, 2.0f, -2.0f),
                         [](const auto& info) {
                           return std::string(info.param < 0 ? "Minus" : "Plus") +
                                  std::to_string(static_cast<int>(std::fabs(info.param)));
                         });
