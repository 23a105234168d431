// The renderer library's outline callbacks and curve segments, against
// FreeType's own outline of the same glyph read from a face of its own:
// contour count, control box, and flattening within the tolerance both ways
// (every flattened point near the true curve, every point of the true curve
// near the flattened contour), over several fonts and sizes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/CubicCurve.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/lumofactory/QuadraticCurve.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

namespace {

using kavo::lumo::lib::CurvePoint;
using kavo::lumo::lib::FreeTypeFont;
using Polyline = std::vector<CurvePoint>;

// This is the distance bound used by both directions of the flattening check. It equals
// kTolerances[1].
constexpr float kTolerance = 0.1f;  // the second flattening tolerance
// The four values are passed in this order to every AppendPoints call in the test.
const std::array<float, 4> kTolerances = {10.0f, 0.1f, 0.01f, 0.001f};

// Projects p onto line ab and clamps the parameter to [0, 1], so a point beyond either end is
// measured to that endpoint. For example, a=(0,0), b=(2,0), p=(3,1) gives t = 1.5, clamped to 1,
// and a distance of about 1.414. A zero-length segment uses t = 0.
float DistanceToSegment(const CurvePoint& p, const CurvePoint& a, const CurvePoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return static_cast<float>(std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
}

// Takes the smallest distance to any edge between consecutive points. A single-point line is
// measured to that point. An empty line returns infinity, which makes the check that uses it fail.
float DistanceToPolyline(const CurvePoint& p, const Polyline& line) {
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i], line[i + 1]));
  if (line.size() == 1) best = std::hypot(p.x - line[0].x, p.y - line[0].y);
  return best;
}

struct Case {
  std::string path;
  std::wstring family;
  std::wstring postScriptName;
  std::vector<char32_t> characters;
  float size;
};

void CheckGlyphs(FreeTypeFont& font, const Case& c) {
  using kavo::project::FontCache;
  FontCache::Font record;
  record.familyName = c.family;
  record.postScriptName = c.postScriptName;
  record.filePath = kavo::platform::Utf8ToWide(c.path);
  ASSERT_TRUE(font.OpenFace(record));
  font.SetPixelSize(c.size);
  // Below 13 px the font works on the 13 px face scaled by size/13, so 6 px gives 6/13, about
  // 0.46. At 13 px and above the factor is 1.
  const float scale = c.size < 13.0f ? c.size / 13.0f : 1.0f;

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, c.path.c_str(), 0, &face), 0);
  // The reference face is set to the same 13 px floor, so both sides load the glyph at the same
  // ppem before scaling.
  const FT_UInt ppem = static_cast<FT_UInt>(std::max(13.0f, c.size));
  FT_Set_Pixel_Sizes(face, ppem, ppem);

  for (char32_t ch : c.characters) {
    SCOPED_TRACE(std::string("character ") + static_cast<char>(ch) + " at " + std::to_string(c.size));
    // The glyph builder's walk, with the font's own callbacks.
    const FT_UInt glyph = FT_Get_Char_Index(font.Face(), ch);
    // The character must exist in the font, because glyph 0 would be compared against a real
    // glyph.
    ASSERT_NE(glyph, 0u);
    ASSERT_EQ(FT_Load_Glyph(font.Face(), glyph, FT_LOAD_DEFAULT), 0);
    // The callbacks append to glyphContours and currentContour and read contourOpen. These are
    // reset before each glyph so contours from the previous character are not counted again.
    font.flatteningTolerances = kTolerances;
    font.glyphContours.clear();
    font.currentContour.clear();
    font.contourOpen = false;
    // FreeType calls the font's outline callbacks in contour order, with the font object as the
    // user pointer.
    ASSERT_EQ(FT_Outline_Decompose(&font.Face()->glyph->outline, &font.outlineFuncs, &font), 0);
    // A contour is pushed to glyphContours only when the next move_to arrives. The last contour
    // has no move_to after it, so it is pushed here.
    if (font.contourOpen && !font.currentContour.empty()) {
      font.glyphContours.push_back(std::move(font.currentContour));
      font.currentContour.clear();
    }

    // FreeType alone.
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT), 0);
    // Dense enough to stand for the curves themselves.
    const std::vector<Polyline> truthContours =
        pendrel::test::FlattenOutline(face->glyph->outline, scale, 1e-4f, 4096);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);

    ASSERT_EQ(font.glyphContours.size(), static_cast<size_t>(face->glyph->outline.n_contours));
    ASSERT_EQ(truthContours.size(), font.glyphContours.size());
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    auto extend = [&](const CurvePoint& p) {
      minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    };
    for (size_t k = 0; k < font.glyphContours.size(); ++k) {
      Polyline flat;
      for (const auto& segment : font.glyphContours[k]) {
        // Each segment appends its flattened points to one polyline per contour, and all four of
        // its points widen the control box.
        segment->AppendPoints(kTolerances[0], kTolerances[1], kTolerances[2], kTolerances[3], flat);
        for (const CurvePoint& p : {segment->Start(), segment->End(), segment->Control1(), segment->Control2()})
          extend(p);
      }
      const Polyline& truth = truthContours[k];
      float worstOut = 0.0f, worstIn = 0.0f;
      // worstOut catches flattened points that stray from the curve. worstIn catches parts of the
      // curve that the flattened contour misses. Either one alone can pass while the other fails.
      for (const CurvePoint& p : flat) worstOut = std::max(worstOut, DistanceToPolyline(p, truth));
      for (const CurvePoint& p : truth) worstIn = std::max(worstIn, DistanceToPolyline(p, flat));
      EXPECT_LE(worstOut, kTolerance + 1e-3f) << "contour " << k;
      EXPECT_LE(worstIn, kTolerance + 1e-3f) << "contour " << k;
    }
    // The 26.6 control box is brought to pixels the same way as the outline. At 10 px the factor
    // is (10/13)/64.
    const float s = scale / 64.0f, eps = 1e-3f;
    EXPECT_NEAR(minX, box.xMin * s, eps);
    EXPECT_NEAR(minY, box.yMin * s, eps);
    EXPECT_NEAR(maxX, box.xMax * s, eps);
    EXPECT_NEAR(maxY, box.yMax * s, eps);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(GlyphOutlineCallbacksTest, OutlinesMatchFreeTypeAcrossFontsAndSizes) {
  using pendrel::test::DejaVuFontPath;
  // One font object serves every case. CheckGlyphs opens each case's face on it in turn.
  auto font = kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({DejaVuFontPath("DejaVuSans.ttf")}));
  font->DefaultFont();
  const std::vector<char32_t> sansGlyphs = {U'O', U'B', U'8', U'g'};
  // The 10 px and 6 px cases go through the below-13 scaling path. The PendrelCubic cases come
  // from an .otf fixture.
  const std::vector<Case> cases = {
      {DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans", sansGlyphs, 20.0f},
      {DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans", sansGlyphs, 10.0f},
      {DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans", {U'@', U'S'}, 480.0f},
      {DejaVuFontPath("DejaVuSerif-Italic.ttf"), L"DejaVu Serif", L"DejaVuSerif-Italic", {U'g', U'&', U'Q'}, 37.5f},
      {DejaVuFontPath("DejaVuSansMono-Bold.ttf"), L"DejaVu Sans Mono", L"DejaVuSansMono-Bold", {U'a', U'%'}, 6.0f},
      {pendrel::test::FixtureFontPath("PendrelCubic.otf"), L"Pendrel Cubic", L"PendrelCubic-Regular", {U'O', U'S'},
       20.0f},
      {pendrel::test::FixtureFontPath("PendrelCubic.otf"), L"Pendrel Cubic", L"PendrelCubic-Regular", {U'O', U'S'},
       300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CheckGlyphs(*font, c);
  }
}

TEST(GlyphOutlineCallbacksTest, MoveToClosesOnlyANonEmptyOpenContour) {
  auto font = kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({}));
  const FT_Vector a{64, 0}, b{128, 64}, c{0, 64};
  // The first move_to marks a contour as open. The second finds the current contour empty, so
  // nothing is pushed.
  font->contourOpen = false;
  font->outlineFuncs.move_to(&a, font.get());
  EXPECT_TRUE(font->contourOpen);
  font->outlineFuncs.move_to(&b, font.get());  // empty contour: nothing moved
  EXPECT_TRUE(font->glyphContours.empty());
  font->outlineFuncs.line_to(&c, font.get());
  font->outlineFuncs.conic_to(&a, &b, font.get());
  font->outlineFuncs.cubic_to(&a, &b, &c, font.get());
  ASSERT_EQ(font->currentContour.size(), 3u);
  // The conic callback builds a QuadraticCurve and the cubic callback builds a CubicCurve. The
  // line segment's type is not checked.
  EXPECT_NE(dynamic_cast<kavo::lumo::QuadraticCurve*>(font->currentContour[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<kavo::lumo::CubicCurve*>(font->currentContour[2].get()), nullptr);
  // Each segment starts where the previous one ended.
  EXPECT_FLOAT_EQ(font->currentContour[0]->Start().x, 2.0f);
  EXPECT_FLOAT_EQ(font->currentContour[1]->Start().x, 0.0f);
  EXPECT_FLOAT_EQ(font->currentContour[2]->Start().x, 2.0f);
  EXPECT_FLOAT_EQ(font->currentContour[2]->Control2().y, 1.0f);
  // A move_to after segments pushes the three-segment contour into glyphContours and leaves
  // currentContour empty.
  font->outlineFuncs.move_to(&a, font.get());
  ASSERT_EQ(font->glyphContours.size(), 1u);
  EXPECT_EQ(font->glyphContours[0].size(), 3u);
  EXPECT_TRUE(font->currentContour.empty());
}

// Degenerate tolerances and absurd curves still end, with bounded output.
TEST(GlyphOutlineCallbacksTest, FlatteningEndsOnDegenerateInput) {
  // Each tolerance is passed as the second argument, together with control points near the float
  // range and a final end of (10, 10).
  const CurvePoint a{0, 0}, b{1e30f, -1e30f}, c{-1e30f, 5}, d{10, 10};
  for (float tolerance : {0.0f, -1.0f, NAN, 1e-30f, 0.1f}) {
    std::vector<CurvePoint> points;
    kavo::lumo::CubicCurve(a, b, c, d).AppendPoints(10, tolerance, 0, 0, points);
    kavo::lumo::QuadraticCurve(a, b, d).AppendPoints(10, tolerance, 0, 0, points);
    // The cubic and the quadratic both append to one list, so the bound is 1025 points for each
    // curve.
    EXPECT_LE(points.size(), 2u * 1025u);
    // For every tolerance the last point appended is the quadratic's end d, whose x is 10.
    EXPECT_FLOAT_EQ(points.back().x, 10.0f);
  }
  std::vector<CurvePoint> points;
  kavo::lumo::CubicCurve(a, {NAN, 1}, c, d).AppendPoints(10, 0.1f, 0, 0, points);
  // With a NaN first control point, the cubic appends exactly two points.
  EXPECT_EQ(points.size(), 2u);
}

}  // namespace
