// FreeTypeFont::GetCharacterOutline: cached outlines by font key, glyph and
// size, their widths and bands, eviction under the creator's budget, and the
// built outlines against FreeType's own (contour count, control box,
// orientation) in several fonts and sizes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphCache.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/FontFactory.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

namespace {

using kavo::lumo::lib::CharacterOutline;
using kavo::lumo::lib::CurvePoint;
using kavo::lumo::lib::FreeTypeFont;
using kavo::project::FontCache;
using pendrel::test::DejaVuFontPath;

FontCache::Font GlyphOutlineCacheFont(const std::string& path, const std::wstring& postScriptName,
                                      int32_t faceIndex = 0, int32_t instance = 0) {
  FontCache::Font font;
  font.familyName = L"Test";
  font.postScriptName = postScriptName;
  font.filePath = kavo::platform::Utf8ToWide(path);
  font.faceIndex = faceIndex;
  font.namedInstanceId = instance;
  return font;
}

struct GlyphOutlineCacheSetup {
  std::shared_ptr<FreeTypeFont> font;
  FontCache::Font record;
};

// Creates the font over a font cache holding only the one DejaVu file, with the given outline
// budget, then opens the face from a matching record. The open is checked with EXPECT rather than
// ASSERT, so a failed open is reported but the caller still gets the setup back.
GlyphOutlineCacheSetup GlyphOutlineCacheOpen(int64_t budget, const std::string& file = "DejaVuSans.ttf",
                                             const std::wstring& postScriptName = L"DejaVuSans") {
  GlyphOutlineCacheSetup s;
  s.font = kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({DejaVuFontPath(file)}), budget);
  s.record = GlyphOutlineCacheFont(DejaVuFontPath(file), postScriptName);
  EXPECT_TRUE(s.font->OpenFace(s.record));
  return s;
}

// Maps the character to a glyph number through the font's currently open face, so the face for
// s.record must already be open. The width defaults to 0. The outline pointer is returned even
// when the call's result fails the expectation.
std::shared_ptr<CharacterOutline> GlyphOutlineCacheGet(GlyphOutlineCacheSetup& s, char32_t ch, float size,
                                                       float width = 0.0f) {
  std::shared_ptr<CharacterOutline> out;
  const auto glyph = static_cast<int32_t>(FT_Get_Char_Index(s.font->Face(), ch));
  EXPECT_TRUE(s.font->GetCharacterOutline(glyph, s.record, size, width, out));
  return out;
}

// Extent of every segment's points (controls included): what
// FT_Outline_Get_CBox measures.
std::array<float, 4> GlyphOutlineCacheBox(const CharacterOutline& outline) {
  // Starting each bound at plus or minus infinity lets the first point set all four values. An
  // outline with no contours, such as the space, comes back as {inf, inf, -inf, -inf}.
  float inf = std::numeric_limits<float>::infinity();
  std::array<float, 4> box = {inf, inf, -inf, -inf};
  for (const auto& contour : outline.Contours())
    for (const auto& segment : contour)
      for (const CurvePoint& p : {segment->Start(), segment->End(), segment->Control1(), segment->Control2()}) {
        box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
      }
  return box;
}

TEST(GlyphOutlineCacheTest, KeysNameFaceAndInstance) {
  using kavo::lumo::lib::GlyphCacheKey;
  // A default-constructed record already yields the zero face and instance fields, so only the
  // name has to be set to get "Arial-Bold/0/0".
  FontCache::Font f;
  f.postScriptName = L"Arial-Bold";
  EXPECT_EQ(GlyphCacheKey(f), L"Arial-Bold/0/0");
  f.faceIndex = 1;
  EXPECT_EQ(GlyphCacheKey(f), L"Arial-Bold/1/0");
  f.namedInstanceId = 258;
  EXPECT_EQ(GlyphCacheKey(f), L"Arial-Bold/1/258");
  f.namedInstanceId = -3;
  EXPECT_EQ(GlyphCacheKey(f), L"Arial-Bold/1/-3");
  // Every index and instance the records can hold, against the standard
  // library's own formatting.
  for (const int32_t n : {0, 9, 10, -1, -10, 65535, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    f.faceIndex = n;
    // The instance is -n / 3 with C++ truncation toward zero. For example, n = 10 gives -3 and n =
    // -10 gives 3, so the two fields take different signs across the list.
    f.namedInstanceId = -n / 3;
    EXPECT_EQ(GlyphCacheKey(f), L"Arial-Bold/" + std::to_wstring(n) + L"/" + std::to_wstring(-n / 3));
  }
  f.faceIndex = 1;
  f.namedInstanceId = -3;
  // With the PostScript name empty, the key begins with alternativeName instead, while the face
  // and instance parts are unchanged.
  f.postScriptName.clear();
  f.alternativeName = L"Arial Bold";
  EXPECT_EQ(GlyphCacheKey(f), L"Arial Bold/1/-3");

  // The two faces of one collection file share nothing in the cache.
  auto font = kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({pendrel::test::WqyMicroHeiPath()}), 100);
  const auto face0 = GlyphOutlineCacheFont(pendrel::test::WqyMicroHeiPath(), L"WenQuanYiMicroHei", 0);
  const auto face1 = GlyphOutlineCacheFont(pendrel::test::WqyMicroHeiPath(), L"WenQuanYiMicroHei", 1);
  std::shared_ptr<CharacterOutline> a, b;
  ASSERT_TRUE(font->OpenFace(face0));
  // The glyph number is looked up on face 0 and reused for face 1. The check only needs the same
  // glyph number asked for under two different keys.
  const auto glyph = static_cast<int32_t>(FT_Get_Char_Index(font->Face(), U'A'));
  font->GetCharacterOutline(glyph, face0, 20.0f, 0.0f, a);
  ASSERT_TRUE(font->OpenFace(face1));
  font->GetCharacterOutline(glyph, face1, 20.0f, 0.0f, b);
  // Two distinct pointers show that face 1 got a fresh build rather than face 0's cached outline.
  EXPECT_NE(a, b);
  // Size counts cache items, one per font key, not outlines. Here the two faces give two items
  // holding one outline each.
  EXPECT_EQ(font->glyphCache->Size(), 2u);
}

TEST(GlyphOutlineCacheTest, HitsSizesWidthsAndTheSpace) {
  auto s = GlyphOutlineCacheOpen(100);
  auto first = GlyphOutlineCacheGet(s, U'B', 20.0f);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->PixelSize(), 20.0f);
  EXPECT_FALSE(first->Contours().empty());
  // The outline holds one offsetter per contour, so the two lists always have the same length.
  EXPECT_EQ(first->Offsetters().size(), first->Contours().size());
  EXPECT_EQ(first->FontPath(), s.record.filePath);

  // A repeat is the same object; another width re-targets its bands.
  auto again = GlyphOutlineCacheGet(s, U'B', 20.0f, 1.5f);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->NegativeWidth(), 1.5f);
  EXPECT_EQ(first->PositiveWidth(), 1.5f);
  for (const auto& o : first->Offsetters()) {
    EXPECT_EQ(o.NegativeWidth(), 1.5f);
    EXPECT_EQ(o.PositiveWidth(), 1.5f);
  }

  // 20 and 20.5 are two outlines in one item.
  auto half = GlyphOutlineCacheGet(s, U'B', 20.5f);
  EXPECT_NE(half, first);
  EXPECT_EQ(half->PixelSize(), 20.5f);
  EXPECT_EQ(s.font->glyphCache->Size(), 1u);

  // Below 13 px: built on the 13 px face at scale 10/13, recorded as 10.
  auto small = GlyphOutlineCacheGet(s, U'B', 10.0f);
  EXPECT_EQ(small->PixelSize(), 10.0f);
  EXPECT_EQ(s.font->PixelSize(), 13.0f);
  EXPECT_FLOAT_EQ(s.font->Scale(), 10.0f / 13.0f);
  EXPECT_EQ(GlyphOutlineCacheGet(s, U'B', 10.0f), small);
  auto at13 = GlyphOutlineCacheGet(s, U'B', 13.0f);
  const auto boxSmall = GlyphOutlineCacheBox(*small), box13 = GlyphOutlineCacheBox(*at13);
  // Each side of the 10 px box must equal the matching 13 px value times 10/13 within 1e-3. For
  // example, a 13 px xMax of 13.0 must come out as 10.0.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxSmall[i], box13[i] * 10.0f / 13.0f, 1e-3f) << i;

  // Metrics are plain fractions of the EM at every size, so a user's
  // size × metric shrinks with the glyphs.
  const FT_Face face = s.font->Face();
  // Each metric is the face's value divided by units_per_EM, so it is the same at every pixel
  // size. The four outlines checked below cover 20, 20.5, 10 and 13 px.
  const float units = face->units_per_EM;
  for (const auto& o : {first, half, small, at13}) {
    EXPECT_FLOAT_EQ(o->Metrics()[0], face->ascender / units);
    EXPECT_FLOAT_EQ(o->Metrics()[1], face->descender / units);
    EXPECT_FLOAT_EQ(o->Metrics()[2], face->height / units);
  }

  // The space has no contours, and is cached all the same.
  auto space = GlyphOutlineCacheGet(s, U' ', 20.0f);
  EXPECT_TRUE(space->Contours().empty());
  EXPECT_TRUE(space->Offsetters().empty());
  EXPECT_EQ(GlyphOutlineCacheGet(s, U' ', 20.0f), space);

  // A miss with a width builds its bands at that width too.
  auto wide = GlyphOutlineCacheGet(s, U'O', 20.0f, 2.0f);
  EXPECT_EQ(wide->NegativeWidth(), 2.0f);
  ASSERT_FALSE(wide->Offsetters().empty());
  for (const auto& o : wide->Offsetters()) {
    EXPECT_EQ(o.NegativeWidth(), 2.0f);
    EXPECT_EQ(o.PositiveWidth(), 2.0f);
    EXPECT_GT(o.StripLength(), 0);
  }
}

TEST(GlyphOutlineCacheTest, BudgetEvictsTheFontAndStillReturnsOutlines) {
  auto s = GlyphOutlineCacheOpen(3);
  std::vector<std::shared_ptr<CharacterOutline>> outlines;
  // Four different glyphs at one size all go into the single item, one more than the budget of 3,
  // and nothing is evicted while they are added.
  for (char32_t ch : {U'a', U'b', U'c', U'd'}) outlines.push_back(GlyphOutlineCacheGet(s, ch, 20.0f));
  EXPECT_EQ(s.font->glyphCache->Size(), 1u);
  // The fifth request's recount finds four outlines: the font's entry goes.
  auto fifth = GlyphOutlineCacheGet(s, U'e', 20.0f);
  ASSERT_TRUE(fifth);
  EXPECT_FALSE(fifth->Contours().empty());
  // After eviction both the item count and Count read zero, so the fifth outline is returned to
  // the caller but not kept.
  EXPECT_EQ(s.font->glyphCache->Size(), 0u);
  EXPECT_EQ(s.font->glyphCache->Count(), 0);
  // The next request starts a new entry.
  auto firstAgain = GlyphOutlineCacheGet(s, U'a', 20.0f);
  // The first glyph's old outline went with the evicted item, so asking for 'a' again builds a new
  // object. The request after that is a hit again.
  EXPECT_NE(firstAgain, outlines[0]);
  EXPECT_EQ(s.font->glyphCache->Size(), 1u);
  EXPECT_EQ(GlyphOutlineCacheGet(s, U'a', 20.0f), firstAgain);

  // A budget of 0 caches nothing; every outline is still built.
  auto none = GlyphOutlineCacheOpen(0);
  auto x1 = GlyphOutlineCacheGet(none, U'x', 20.0f);
  auto x2 = GlyphOutlineCacheGet(none, U'x', 20.0f);
  ASSERT_TRUE(x1 && x2);
  // With a budget of 0, each request builds a separate object that is never stored, even for the
  // same glyph and size.
  EXPECT_NE(x1, x2);
  EXPECT_FALSE(x2->Contours().empty());
  EXPECT_EQ(none.font->glyphCache->Size(), 0u);
}

TEST(GlyphOutlineCacheTest, BadGlyphsSizesAndNoFaceGiveEmptyOutlines) {
  auto s = GlyphOutlineCacheOpen(100);
  // Valid glyph numbers run from 0 to count - 1. The list tries exactly count, far past it, -1 and
  // INT32_MAX. Each must succeed and return a non-null outline with no contours.
  const auto count = static_cast<int32_t>(s.font->Face()->num_glyphs);
  for (int32_t glyph : {count, count + 1000, -1, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(glyph);
    std::shared_ptr<CharacterOutline> out;
    EXPECT_TRUE(s.font->GetCharacterOutline(glyph, s.record, 20.0f, 0.0f, out));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->Contours().empty());
  }
  // Sizes of 0 or below draw nothing: scale 0, never negative.
  for (float size : {0.0f, -5.0f}) {
    auto out = GlyphOutlineCacheGet(s, U'B', size);
    // A size of 0 or -5 leaves the face at 13 px and sets the scale to 0. Every coordinate is
    // multiplied by that scale, so each segment starts at x = 0.
    EXPECT_EQ(s.font->Scale(), 0.0f);
    EXPECT_EQ(s.font->PixelSize(), 13.0f);
    for (const auto& contour : out->Contours())
      for (const auto& segment : contour) EXPECT_EQ(segment->Start().x, 0.0f);
  }

  // No face open: an empty outline with zero metrics.
  auto bare = kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({}), 10);
  std::shared_ptr<CharacterOutline> out;
  EXPECT_TRUE(bare->GetCharacterOutline(5, s.record, 20.0f, 1.0f, out));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->Contours().empty());
  EXPECT_EQ(out->Metrics(), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

// Twice the signed area of a contour's segment ends (positive: counter-clockwise).
double GlyphOutlineCacheArea(const std::vector<CurvePoint>& points) {
  double area = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const CurvePoint& a = points[i];
    // The modulo wraps the last point back to the first, closing the polygon. For the square
    // (0,0), (1,0), (1,1), (0,1) the terms are 0, 1, 1 and 0, giving 2.0. An empty list gives 0.
    const CurvePoint& b = points[(i + 1) % points.size()];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return area;
}

TEST(GlyphOutlineCacheTest, OutlinesMatchFreeTypeInContoursBoxAndOrientation) {
  struct Row {
    std::string file;
    std::wstring postScriptName;
    float size;
  };
  const std::vector<Row> rows = {{"DejaVuSans.ttf", L"DejaVuSans", 20.0f},
                                 {"DejaVuSans.ttf", L"DejaVuSans", 9.0f},
                                 {"DejaVuSerif-Bold.ttf", L"DejaVuSerif-Bold", 240.0f},
                                 {"DejaVuSansMono.ttf", L"DejaVuSansMono", 33.5f}};
  // A separate FreeType library and face give reference outlines that share no state with the font
  // under test.
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const Row& row : rows) {
    auto s = GlyphOutlineCacheOpen(1000, row.file, row.postScriptName);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, DejaVuFontPath(row.file).c_str(), 0, &face), 0);
    // The reference face is set to the same floor of 13 px. Sizes under 13 are reached by scaling
    // instead, so the 9 px row loads the glyph at 13 ppem.
    const auto ppem = static_cast<FT_UInt>(std::max(13.0f, row.size));
    FT_Set_Pixel_Sizes(face, ppem, ppem);
    // Dividing by 64 converts FreeType's 26.6 fixed-point units to pixels. For the 9 px row the
    // factor is (9/13)/64, about 0.0108. For 20 px it is 1/64.
    const float scale = (row.size < 13.0f ? row.size / 13.0f : 1.0f) / 64.0f;
    for (char32_t ch : {U'O', U'B', U'8'}) {
      SCOPED_TRACE(std::string(row.file) + " " + static_cast<char>(ch) + " " + std::to_string(row.size));
      auto outline = GlyphOutlineCacheGet(s, ch, row.size);
      ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT), 0);
      const FT_Outline& ft = face->glyph->outline;
      ASSERT_EQ(outline->Contours().size(), static_cast<size_t>(ft.n_contours));
      FT_BBox box;
      FT_Outline_Get_CBox(&ft, &box);
      const auto ours = GlyphOutlineCacheBox(*outline);
      EXPECT_NEAR(ours[0], box.xMin * scale, 1e-3f);
      EXPECT_NEAR(ours[1], box.yMin * scale, 1e-3f);
      EXPECT_NEAR(ours[2], box.xMax * scale, 1e-3f);
      EXPECT_NEAR(ours[3], box.yMax * scale, 1e-3f);
      // Each contour turns the way FreeType's control polygon does.
      int start = 0;
      for (int k = 0; k < ft.n_contours; ++k) {
        std::vector<CurvePoint> truth;
        for (int i = start; i <= ft.contours[k]; ++i)
          truth.push_back({static_cast<float>(ft.points[i].x) * scale, static_cast<float>(ft.points[i].y) * scale});
        start = ft.contours[k] + 1;
        std::vector<CurvePoint> mine;
        for (const auto& segment : outline->Contours()[k]) {
          // The control points and end of each segment form the contour's control polygon. A point
          // equal to the one before it is skipped, so repeated points add no zero-length edges.
          for (const CurvePoint& p : {segment->Control1(), segment->Control2(), segment->End()})
            if (mine.empty() || p.x != mine.back().x || p.y != mine.back().y) mine.push_back(p);
        }
        // Only the signs of the two areas are compared, because the two control polygons need not
        // hold the same points.
        EXPECT_EQ(GlyphOutlineCacheArea(mine) > 0, GlyphOutlineCacheArea(truth) > 0) << "contour " << k;
      }
    }
    // Each row's reference face is freed before the next row opens its own, and the library is
    // freed once after all rows.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

}  // namespace
