// LumoTextData::GetTextOutlines: the returned cubic paths sampled densely
// against FreeType's own outline of the glyph (FT_Outline_Decompose on a
// face of the test's own, placed by HarfBuzz's advances), for TrueType
// quadratics and CFF cubics; entries per drawn glyph; the projective divide;
// the box's line rules.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/HarfBuzzOracle.h"

namespace {

using kavo::lumo::LumoTextData;
using kavo::lumo::TextBoxOutlineVertex;
using kavo::lumo::lib::CurvePoint;
using kavo::project::TextBox;
using kavo::project::TextTokenFormat;
using OutlineMatrix = zytl::matl::ZyMatrix<4, 4, float>;

// Each case names one font file together with the family and PostScript names that the box's
// format asks for. The engine and the FreeType and HarfBuzz references therefore read the same
// face.
struct OutlineFontCase {
  std::string path;
  std::wstring family, postScript;
};

// The first case is a TrueType face, whose outlines are quadratic, and the second is a CFF face,
// whose outlines are cubic. Only the first test loops over both cases; the others take the
// TrueType case alone.
std::vector<OutlineFontCase> OutlineFonts() {
  return {{pendrel::test::DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans"},
          {pendrel::test::FixtureFontPath("PendrelCubic.otf"), L"Pendrel Cubic", L"PendrelCubic-Regular"}};
}

LumoTextData OutlineTextData(const std::string& path) {
  // The second argument is the glyph cache budget, the same parameter that the lifetime test sets
  // to 0 so that nothing is kept.
  return LumoTextData(kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({path}), 4096));
}

// Size 20 matches the 20-pixel FreeType face and the HarfBuzz shaping used as references. The 400
// by 300 bounds leave room for short texts, so only the box-text test, with its own smaller
// bounds, can lose lines.
std::shared_ptr<TextBox> OutlineBox(const OutlineFontCase& f, const std::wstring& text, int mode = 0) {
  auto format = TextTokenFormat::Create(20, f.family);
  format->SetPostScriptName(f.postScript);
  format->SetFullName(f.family);
  auto box = TextBox::FromText(text, format);
  box->SetMode(mode);
  box->SetBounds(0.0f, 0.0f, 400.0f, 300.0f);
  return box;
}

// FreeType's outline of glyph `id` at 20 pixels, loaded as the engine loads
// it, as fine polylines.
std::vector<std::vector<CurvePoint>> OutlineTruth(const std::string& path, unsigned id) {
  FT_Library library = nullptr;
  // These checks use EXPECT rather than ASSERT, because ASSERT cannot return from a function that
  // returns a value; a failed load runs on and shows up as mismatched contours.
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 20, 20);
  EXPECT_EQ(FT_Load_Glyph(face, id, FT_LOAD_DEFAULT), 0);
  auto lines = pendrel::test::FlattenOutline(face->glyph->outline, 1.0f, 5e-5f, 1024);
  // The flattened lines are a returned vector of points, so the face and library can be freed
  // before they are used.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return lines;
}

// The loop projects the point onto each segment, clamps t to the ends and keeps the least
// distance. For the segment (0,0)-(2,0) and the point (3,1), t is 1.5, clamped to 1, giving
// hypot(1,1), about 1.414. A zero-length segment uses t = 0, and no segments at all leaves 1e30.
double OutlineDistance(double x, double y, const std::vector<std::vector<CurvePoint>>& lines) {
  double best = 1e30;
  for (const auto& line : lines)
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const double ax = line[i].x, ay = line[i].y, bx = line[i + 1].x, by = line[i + 1].y;
      const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
      double t = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0.0;
      t = std::max(0.0, std::min(1.0, t));
      best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
  return best;
}

TEST(TextOutlinesTest, CubicsLieOnFreeTypesOutlineOfOAndS) {
  for (const OutlineFontCase& f : OutlineFonts()) {
    SCOPED_TRACE(f.path);
    const LumoTextData data = OutlineTextData(f.path);
    auto box = OutlineBox(f, L"O S");
    const auto outlines = data.GetTextOutlines(OutlineMatrix(), box, 0, 0);
    const auto truth = pendrel::test::ShapeWithHarfBuzz(f.path, 0, 20, U"O S", false);
    ASSERT_EQ(truth.size(), 3u);
    // The space adds no entry.
    ASSERT_EQ(outlines.size(), 2u);
    // HarfBuzz advances are in 26.6 fixed point, so dividing by 64 gives pixels; an advance of 832
    // places S at 13 plus the space's share.
    const double pens[2] = {0.0, (truth[0].xAdvance + truth[1].xAdvance) / 64.0};
    // Index 1 is the space, which has no outline to compare.
    const unsigned ids[2] = {truth[0].id, truth[2].id};
    for (size_t g = 0; g < 2; ++g) {
      auto lines = OutlineTruth(f.path, ids[g]);
      for (auto& line : lines)
        for (auto& p : line) p.x += static_cast<float>(pens[g]);
      // Equal contour counts let c index the same contour on both sides below.
      ASSERT_EQ(outlines[g].size(), lines.size());
      double worst = 0.0;
      for (const auto& contour : outlines[g]) {
        ASSERT_GE(contour.size(), 2u);
        for (size_t k = 0; k < contour.size(); ++k) {
          const TextBoxOutlineVertex& a = contour[k];
          // Wrapping to 0 also samples the closing segment, from the last vertex back to the
          // first.
          const TextBoxOutlineVertex& b = contour[(k + 1) % contour.size()];
          // There are 49 samples per segment, where a's out handle and b's in handle are the
          // cubic's inner control points.
          for (int s = 0; s <= 48; ++s) {
            const double t = s / 48.0, u = 1.0 - t;
            const double x = u * u * u * a.x + 3 * u * u * t * a.outX + 3 * u * t * t * b.inX + t * t * t * b.x;
            const double y = u * u * u * a.y + 3 * u * u * t * a.outY + 3 * u * t * t * b.inY + t * t * t * b.y;
            worst = std::max(worst, OutlineDistance(x, y, lines));
          }
        }
      }
      EXPECT_LT(worst, 1e-3) << g;
      // And the other way: FreeType's polyline lies on the returned paths'
      // vertices' contours (every contour start is a returned vertex).
      for (size_t c = 0; c < lines.size(); ++c) {
        bool found = false;
        for (const auto& v : outlines[g][c])
          found = found || (std::abs(v.x - lines[c][0].x) < 1e-3f && std::abs(v.y - lines[c][0].y) < 1e-3f);
        EXPECT_TRUE(found) << c;
      }
    }
  }
}

TEST(TextOutlinesTest, ProjectiveMatrixDividesByWAndStraightHandlesStayOnTheirPoints) {
  const OutlineFontCase f = OutlineFonts()[0];
  const LumoTextData data = OutlineTextData(f.path);
  auto box = OutlineBox(f, L"HO");
  const auto plain = data.GetTextOutlines(OutlineMatrix(), box, 0, 0);
  OutlineMatrix m;
  m.Translate(30.0f, -20.0f, 0.0f);
  // The expected w below shows these two entries feeding x and y into w. For the point (100,50), w
  // is 0.2 - 0.05 + 1 = 1.15, so x' = 130 / 1.15, about 113.04.
  m[3] = 0.002f;
  m[7] = -0.001f;
  const auto projected = data.GetTextOutlines(m, box, 0, 0);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(projected.size(), 2u);
  for (size_t g = 0; g < 2; ++g)
    for (size_t c = 0; c < plain[g].size(); ++c)
      for (size_t k = 0; k < plain[g][c].size(); ++k) {
        const auto& p = plain[g][c][k];
        const auto& q = projected[g][c][k];
        const double w = 0.002 * p.x - 0.001 * p.y + 1.0;
        EXPECT_NEAR(q.x, (p.x + 30.0) / w, 1e-3);
        EXPECT_NEAR(q.y, (p.y - 20.0) / w, 1e-3);
        // Handles are mapped as points and divided by their own w, not by their vertex's.
        EXPECT_NEAR(q.outX, (p.outX + 30.0) / (0.002 * p.outX - 0.001 * p.outY + 1.0), 1e-3);
      }
  // "H" is all straight: every handle is its point.
  for (const auto& contour : plain[0])
    for (const auto& v : contour) {
      EXPECT_EQ(v.inX, v.x);
      EXPECT_EQ(v.outY, v.y);
    }
}

TEST(TextOutlinesTest, BoxTextLeavesOutLinesOutsideTheBox) {
  const OutlineFontCase f = OutlineFonts()[0];
  const LumoTextData data = OutlineTextData(f.path);
  auto box = OutlineBox(f, L"H\nH\nH\nH\nH\nH\nH\nH", 1);
  // The box spans y from 7 to 67 and starts at x 5.
  box->SetBounds(5.0f, 7.0f, 405.0f, 67.0f);  // 60 high: room for a few lines
  const auto outlines = data.GetTextOutlines(OutlineMatrix(), box, 0, 0);
  kavo::lumo::lib::TextBoxLayout layout(*data.Font(), box, nullptr);
  const float offset = layout.VerticalOffset(*box);
  size_t expected = 0;
  for (const auto& p : layout.paragraphs)
    for (const auto& line : p.lines) {
      // A line counts while its top, which is offset minus y plus ascent, is not below the bottom
      // indentation.
      if (offset - line.y + line.Ascent() < box->BottomIndentation()) break;
      ++expected;
    }
  ASSERT_GT(expected, 0u);
  // Fewer than all eight lines shows that some were left out.
  ASSERT_LT(expected, 8u);
  EXPECT_EQ(outlines.size(), expected);
  // Box text sits at the box's corner.
  ASSERT_FALSE(outlines.empty());
  float minX = 1e9f;
  for (const auto& contour : outlines[0])
    for (const auto& v : contour) minX = std::min(minX, v.x);
  // The left edge is at 5, so the first glyph's leftmost point falls just inside it.
  EXPECT_GT(minX, 5.0f);
  EXPECT_LT(minX, 10.0f);
}

}  // namespace
