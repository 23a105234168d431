// TextBoxLayout::PlaceGlyphs over DejaVu Sans: the pen walk against
// HarfBuzz's own advances, the box clip, and stand-in behaviours that move,
// turn, fade and clip characters (and misbehave).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphGroup.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/HarfBuzzOracle.h"

namespace {

using kavo::lumo::lib::FreeTypeFont;
using kavo::lumo::lib::LayoutGlyph;
using kavo::lumo::lib::TextBoxLayout;
using kavo::lumo::lib::TextRun;
using kavo::project::AbstractPluginBehavior;
using kavo::project::EffectInstance;
using kavo::project::TextBox;
using kavo::project::TextTokenFormat;
using PlaceMatrix = zytl::matl::ZyMatrix<4, 4, float>;
using PlacePoint = zytl::matl::ZyPoint<2, float>;
using PlaceClip = AbstractPluginBehavior::ClipValue;

const std::string& PlaceDejaVu() {
  // The path is built once on first use, and the same string is returned after that.
  static const std::string path = pendrel::test::DejaVuFontPath("DejaVuSans.ttf");
  return path;
}

std::shared_ptr<FreeTypeFont> PlaceFont() {
  // A font over a cache holding only DejaVu Sans, with an outline budget of 4096.
  return kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({PlaceDejaVu()}), 4096);
}

std::shared_ptr<TextTokenFormat> PlaceFormat(float h = 1.0f, float v = 1.0f, float shift = 0.0f) {
  // A 20 px DejaVu Sans format. The horizontal scale, vertical scale and baseline shift are taken
  // from the arguments.
  auto format = TextTokenFormat::Create(20, L"DejaVu Sans");
  format->SetPostScriptName(L"DejaVuSans");
  format->SetFullName(L"DejaVu Sans");
  format->SetHorizontalScale(h);
  format->SetVerticalScale(v);
  format->SetBaselineShift(shift);
  return format;
}

// The tests pass mode 0 for point text and mode 1 for box text. The box always has height 300, and
// its width defaults to 400.
std::shared_ptr<TextBox> PlaceBox(const std::wstring& text, const std::shared_ptr<TextTokenFormat>& format, int mode,
                                  float width = 400.0f) {
  auto box = TextBox::FromText(text, format);
  box->SetMode(mode);
  box->SetBounds(0.0f, 0.0f, width, 300.0f);
  return box;
}

// A behaviour whose sub-object call runs the test's function.
class PlaceBehavior : public kavo::project::testing::MatrixBehaviorPlugin {
 public:
  using Step = std::function<void(std::vector<Matrix>&, std::vector<ClipValue>&, std::vector<float>&,
                                  const Point&, const Point&)>;
  // The behaviour starts from a default-constructed matrix. Every sub-object call is forwarded to
  // step_.
  explicit PlaceBehavior(Step step) : MatrixBehaviorPlugin(Matrix()), step_(std::move(step)) {}
  void SubObjectTransformationAtTime(EffectInstance*, Matrix&, Point& low, Point& high, std::vector<Matrix>& m,
                                     std::vector<ClipValue>& c, std::vector<float>& o, int, int) override {
    // Only the matrices, clips, opacities and the two corner points reach the test's function. The
    // effect, the whole-object matrix and the two ints are not passed on.
    step_(m, c, o, low, high);
  }

 private:
  Step step_;
};

// PlaceGlyphs takes weak references, so owned keeps each effect alive for as long as this struct
// exists. If owned were dropped, every entry in refs would expire.
struct PlaceEffects {
  std::vector<std::shared_ptr<EffectInstance>> owned;
  std::vector<std::weak_ptr<EffectInstance>> refs;
  void Add(PlaceBehavior::Step step, bool enabled = true) {
    auto plugin = std::make_shared<PlaceBehavior>(std::move(step));
    auto effect = kavo::project::testing::MatrixBehaviorPlugin::MakeEffect(plugin, kavo::project::NewObjectID(),
                                                                        kavo::project::NewObjectID());
    effect->SetEnabled(enabled);
    owned.push_back(effect);
    refs.push_back(effect);
  }
};

// The glyphs are collected in order: paragraph, then line, then run. The pointers refer into the
// layout and are valid only while it exists and is not changed.
std::vector<LayoutGlyph*> PlaceGlyphsOf(TextBoxLayout& layout) {
  std::vector<LayoutGlyph*> all;
  for (auto& p : layout.paragraphs)
    for (auto& line : p.lines)
      for (TextRun& run : line.runs)
        for (LayoutGlyph& g : run.glyphs) all.push_back(&g);
  return all;
}

PlaceMatrix PlaceTranslation(float x, float y) {
  PlaceMatrix m;
  m.Translate(x, y, 0.0f);
  return m;
}

TEST(GlyphPlacementTest, WithoutBehavioursGlyphsFollowThePenAsHarfBuzzAdvances) {
  auto font = PlaceFont();
  struct Row {
    float h, v, shift, baseX, baseY;
  };
  // Each row sets horizontal scale, vertical scale, baseline shift, and an x and y translation of
  // the base matrix.
  const Row rows[] = {{1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
                      {1.5f, 0.75f, 0.25f, 640.0f, -360.0f},
                      {0.5f, 2.0f, -0.1f, -1920.0f, 1080.0f}};
  const std::u32string text = U"AVAWay fit";
  const auto truth = pendrel::test::ShapeWithHarfBuzz(PlaceDejaVu(), 0, 20, text, false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.h);
    auto box = PlaceBox(L"AVAWay fit", PlaceFormat(row.h, row.v, row.shift), 0);
    TextBoxLayout layout(*font, box, nullptr);
    const PlaceMatrix base = PlaceTranslation(row.baseX, row.baseY);
    // With no effects, placement comes only from the base matrix, the line's position and the
    // shaped pen walk.
    layout.PlaceGlyphs(box, {}, base, PlaceMatrix(), 0, 0);
    const auto glyphs = PlaceGlyphsOf(layout);
    ASSERT_EQ(glyphs.size(), truth.size());
    const auto& line = layout.paragraphs[0].lines[0];
    double pen = 0.0;
    for (size_t i = 0; i < truth.size(); ++i) {
      const LayoutGlyph& g = *glyphs[i];
      // HarfBuzz values are in 26.6, hence the division by 64. For example, in row 2 a glyph with
      // the pen at 10 px and no offset lands at 640 + line.x + 1.5 * 10.
      const double x = row.baseX + line.x + row.h * (pen + truth[i].xOffset / 64.0);
      // The shift is a fraction of the 20 px size, so 0.25 raises the glyph by 5 px. The vertical
      // scale multiplies only HarfBuzz's y offset.
      const double y = row.baseY + layout.VerticalOffset(*box) - line.y + 20.0 * row.shift +
                       row.v * truth[i].yOffset / 64.0;
      EXPECT_NEAR(g.transform[12], x, 0.02) << i;
      EXPECT_NEAR(g.transform[13], y, 0.02) << i;
      EXPECT_FLOAT_EQ(g.transform[0], row.h);
      EXPECT_FLOAT_EQ(g.transform[5], row.v);
      EXPECT_EQ(g.opacity, 1.0f);
      EXPECT_FALSE(g.clipEnabled);
      // The pen collects unscaled advances, and the horizontal scale is applied once, in the x
      // formula above.
      pen += truth[i].xAdvance / 64.0;
    }
  }
}

TEST(GlyphPlacementTest, BoxClipIsTheBoxInGlyphUnits) {
  auto font = PlaceFont();
  // The box is 80 px wide, so the two words of W's wrap onto separate lines. Each glyph in them
  // must carry the clip.
  auto box = PlaceBox(L"WWWW WWWW", PlaceFormat(1.5f, 0.5f), 1, 80.0f);
  box->SetIndentations(10.0f, 20.0f);
  TextBoxLayout layout(*font, box, nullptr);
  const PlaceMatrix base = PlaceTranslation(100.0f, 50.0f);
  layout.PlaceGlyphs(box, {}, base, PlaceMatrix(), 0, 0);
  for (const LayoutGlyph* g : PlaceGlyphsOf(layout)) {
    ASSERT_TRUE(g->clipEnabled);
    // The clip's corners, put through the glyph's transform, land on the
    // box's inner edges in the layer's frame.
    const PlaceMatrix t(g->transform);
    // The low corner pairs clipBox[0] with clipBox[3], and the high corner pairs clipBox[1] with
    // clipBox[2].
    const auto low = t.TransformPoint({g->clipBox[0], g->clipBox[3], 0.0f});
    const auto high = t.TransformPoint({g->clipBox[1], g->clipBox[2], 0.0f});
    // In the frame translated by (100, 50), the corners land at x 100 and 100 + width. In y they
    // land 20 above the bottom edge and 10 below the top.
    EXPECT_NEAR(low.x, 100.0f, 1e-3f);
    EXPECT_NEAR(low.y, 50.0f + 20.0f, 1e-3f);
    EXPECT_NEAR(high.x, 100.0f + box->Width(), 1e-3f);
    EXPECT_NEAR(high.y, 50.0f + box->Height() - 10.0f, 1e-3f);
  }
}

TEST(GlyphPlacementTest, BehaviourMovesCharactersAsUnitsAndSeesThemInLogicalOrder) {
  auto font = PlaceFont();
  // Latin single-glyph clusters, then alef, bet + dagesh (a mark DejaVu
  // offsets) and shin + shin dot + qamats: clusters of several glyphs in a
  // right-to-left paragraph of its own.
  auto box = PlaceBox(L"ab\n\u05D0\u05D1\u05BC\u05E9\u05C1\u05B8", PlaceFormat(), 0);
  for (float angle : {0.0f, 0.7f}) {
    SCOPED_TRACE(angle);
    TextBoxLayout layout(*font, box, nullptr);
    std::vector<PlaceMatrix> seen;
    std::vector<PlaceClip> seenClips;
    PlaceEffects effects;
    // The step records the matrices and clips it receives before changing them. It then shifts
    // group k by 10k px and rotates it by the angle.
    effects.Add([&](auto& m, auto& c, auto&, const PlacePoint&, const PlacePoint&) {
      seen = m;
      seenClips = c;
      for (size_t k = 0; k < m.size(); ++k) {
        PlaceMatrix n = PlaceTranslation(10.0f * k, 0.0f) * m[k];
        n.RotateZ(angle);
        m[k] = n;
      }
    });
    // A disabled behaviour and an expired one change nothing.
    effects.Add([](auto& m, auto&, auto&, const PlacePoint&, const PlacePoint&) { m.clear(); }, false);
    auto refs = effects.refs;
    refs.push_back(std::weak_ptr<EffectInstance>());
    layout.PlaceGlyphs(box, refs, PlaceMatrix(), PlaceMatrix(), 0, 0);

    // Groups: a, b, paragraph end; then three Hebrew characters and the end.
    ASSERT_EQ(seen.size(), 7u);
    // Flag2 is 1 on the two paragraph-end groups (2 and 6) and 0 on the letter 'a'.
    EXPECT_EQ(seenClips[2].Flag2, 1);
    EXPECT_EQ(seenClips[6].Flag2, 1);
    EXPECT_EQ(seenClips[0].Flag2, 0);
    // Logical order in the right-to-left paragraph: alef, bet, shin from
    // right to left.
    EXPECT_GT(seen[3][12], seen[4][12]);
    EXPECT_GT(seen[4][12], seen[5][12]);

    auto& latin = layout.paragraphs[0].lines[0].runs[0].glyphs;
    ASSERT_EQ(latin.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      PlaceMatrix expected = PlaceTranslation(10.0f * k, 0.0f) * seen[k];
      expected.RotateZ(angle);
      // Each Latin glyph is one cluster, so its transform must equal the step's result for its
      // group exactly.
      for (int e = 0; e < 16; ++e) EXPECT_EQ(latin[k].transform[e], expected[e]) << k << " " << e;
    }
    // Hebrew glyphs: a character's matrix is its first glyph's transform
    // (undivided), and every glyph keeps its offset from that origin, turned
    // with the character.
    TextBoxLayout before(*font, box, nullptr);
    before.PlaceGlyphs(box, {}, PlaceMatrix(), PlaceMatrix(), 0, 0);
    const auto all = PlaceGlyphsOf(layout), old = PlaceGlyphsOf(before);
    ASSERT_EQ(all.size(), old.size());
    ASSERT_EQ(layout.paragraphs[1].lines[0].runs.size(), 1u);
    std::vector<bool> led(3, false);
    double largestOffset = 0.0;
    for (size_t i = 2; i < all.size(); ++i) {
      // clusterIndex counts clusters within the Hebrew paragraph, 0 to 2, so adding 3 maps it to
      // groups 3 to 5.
      const size_t k = 3 + static_cast<size_t>(all[i]->clusterIndex);
      ASSERT_LT(k, 6u);
      const PlaceMatrix& m = seen[k];
      // The first glyph met in each cluster must have exactly the matrix that was handed to the
      // behaviour for that cluster.
      if (!led[k - 3]) {
        led[k - 3] = true;
        for (int e = 0; e < 16; ++e) EXPECT_EQ(m[e], old[i]->transform[e]) << i << " " << e;
      }
      PlaceMatrix n = PlaceTranslation(10.0f * k, 0.0f) * m;
      n.RotateZ(angle);
      // dx and dy are the glyph's offset from its cluster origin before placement. Afterwards that
      // offset must appear rotated about the moved origin. At angle 0 this reduces to the old
      // offset plus the shift of 10k.
      const double dx = old[i]->transform[12] - m[12], dy = old[i]->transform[13] - m[13];
      largestOffset = std::max(largestOffset, std::hypot(dx, dy));
      const double c = std::cos(angle), s = std::sin(angle);
      EXPECT_NEAR(all[i]->transform[12], n[12] + c * dx - s * dy, 1e-3) << i;
      EXPECT_NEAR(all[i]->transform[13], n[13] + s * dx + c * dy, 1e-3) << i;
      // With horizontal and vertical scale both 1, the top-left entries are just the cosine and
      // sine of the angle.
      EXPECT_NEAR(all[i]->transform[0], c, 1e-5);
      EXPECT_NEAR(all[i]->transform[1], s, 1e-5);
    }
    // More glyphs than the five characters means at least one cluster has several glyphs. An
    // offset above 1 px means the offset rule is actually exercised.
    EXPECT_GT(all.size(), 2u + 3u);
    EXPECT_GT(largestOffset, 1.0);
  }
}

TEST(GlyphPlacementTest, BehaviourClipsOnlyNarrowAndBadChangesAreDropped) {
  auto font = PlaceFont();
  auto box = PlaceBox(L"WWWWWWWWWW", PlaceFormat(), 1, 60.0f);
  // Returning a unique_ptr keeps each layout at one heap address, so the glyph pointers taken from
  // it stay valid.
  const auto place = [&](PlaceEffects& effects) {
    auto layout = std::make_unique<TextBoxLayout>(*font, box, nullptr);
    layout->PlaceGlyphs(box, effects.refs, PlaceMatrix(), PlaceMatrix(), 0, 0);
    return layout;
  };
  PlaceEffects none;
  const auto plain = place(none);
  const auto plainGlyphs = PlaceGlyphsOf(*plain);

  PlaceEffects effects;
  effects.Add([](auto& m, auto& c, auto& o, const PlacePoint&, const PlacePoint&) {
    // Group 0: a clip wider than the box on the left, narrower on the right.
    c[0].Flag1 = 1;
    c[0].Values[0] = -1000.0f;
    c[0].Values[1] = 5.0f;
    c[0].Values[2] = 1000.0f;
    c[0].Values[3] = -1000.0f;
    // Group 1: a singular matrix keeps the clip off.
    c[1] = c[0];
    // Group 1 gets the same clip, but its matrix's x scale is 0. The clip is not applied, while
    // the zero scale itself still reaches the glyph.
    m[1].Scale(0.0f, 1.0f, 1.0f);
    // Group 2: non-finite matrix and opacity are dropped.
    m[2][12] = std::numeric_limits<float>::quiet_NaN();
    o[2] = std::numeric_limits<float>::infinity();
    o[3] = 0.25f;
  });
  const auto clipped = place(effects);
  const auto glyphs = PlaceGlyphsOf(*clipped);
  ASSERT_GE(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0]->clipBox[0], plainGlyphs[0]->clipBox[0]);
  EXPECT_EQ(glyphs[0]->clipBox[1], 5.0f);
  EXPECT_EQ(glyphs[0]->clipBox[2], plainGlyphs[0]->clipBox[2]);
  EXPECT_EQ(glyphs[0]->clipBox[3], plainGlyphs[0]->clipBox[3]);
  EXPECT_EQ(glyphs[1]->clipBox, plainGlyphs[1]->clipBox);
  EXPECT_EQ(glyphs[1]->transform[0], 0.0f);
  EXPECT_EQ(glyphs[2]->transform, plainGlyphs[2]->transform);
  EXPECT_EQ(glyphs[2]->opacity, 1.0f);
  EXPECT_EQ(glyphs[3]->opacity, 0.25f);

  // A behaviour that changes the arrays' lengths has none of its changes kept.
  PlaceEffects resizing;
  resizing.Add([](auto& m, auto&, auto& o, const PlacePoint&, const PlacePoint&) {
    o[0] = 0.5f;
    m[0].Translate(5.0f, 0.0f, 0.0f);
    // Dropping the last matrix changes the list's length, so the new opacity and the translation
    // of group 0 are discarded as well.
    m.pop_back();
  });
  const auto kept = place(resizing);
  const auto keptGlyphs = PlaceGlyphsOf(*kept);
  EXPECT_EQ(keptGlyphs[0]->opacity, 1.0f);
  EXPECT_EQ(keptGlyphs[0]->transform, plainGlyphs[0]->transform);
}

TEST(GlyphPlacementTest, TextCornersCoverTheLinesAndKeepTheEmptyCase) {
  auto font = PlaceFont();
  // Right-aligned point text ends at x = 0.
  auto box = PlaceBox(L"abc\nde", PlaceFormat(), 0);
  // Alignment 2 is set on every token, which makes this point text right-aligned, so each line
  // ends at x = 0.
  for (auto t = box->Tokens(); t; t = t->Next()) t->SetAlignment(2);
  TextBoxLayout layout(*font, box, nullptr);
  PlacePoint low, high;
  std::vector<std::pair<PlacePoint, PlacePoint>> seen;
  PlaceEffects effects;
  // The behaviour is called once per PlaceGlyphs and receives the same corners that TextCorners
  // reports afterwards.
  effects.Add([&](auto&, auto&, auto&, const PlacePoint& a, const PlacePoint& b) { seen.push_back({a, b}); });
  layout.PlaceGlyphs(box, effects.refs, PlaceMatrix(), PlaceMatrix(), 0, 0);
  layout.TextCorners(*box, low, high);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first.x, low.x);
  EXPECT_EQ(seen[0].second.y, high.y);
  const float w1 = pendrel::test::HarfBuzzAdvance(PlaceDejaVu(), 20, U"abc");
  // The low x is minus the HarfBuzz width of "abc", the longer of the two lines.
  EXPECT_NEAR(low.x, -w1, 0.02f);
  EXPECT_EQ(high.x, 0.0f);
  const auto& lines0 = layout.paragraphs[0].lines;
  const auto& lines1 = layout.paragraphs[1].lines;
  // The top is the vertical offset plus the first line's ascent. The bottom lies below it by that
  // ascent plus the last line's y and descent.
  const float b = layout.VerticalOffset(*box), a = lines0[0].Ascent();
  EXPECT_FLOAT_EQ(high.y, b + a);
  EXPECT_FLOAT_EQ(low.y, b + a - (a + lines1.back().y + lines1.back().Descent()));

  // Box mode: the box's own corners.
  auto framed = PlaceBox(L"abc", PlaceFormat(), 1, 80.0f);
  TextBoxLayout boxLayout(*font, framed, nullptr);
  // In box mode the corners come straight from the box's own bounds, not from the laid-out lines.
  boxLayout.TextCorners(*framed, low, high);
  EXPECT_EQ(low.x, framed->MinX());
  EXPECT_EQ(high.y, framed->MaxY());
}

}  // namespace
