// The project library's font cache over fixture configurations: lookups by
// PostScript, full and family name, decoration metrics read from the font's
// tables, named instances and collections.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include "platform/text/Utf.h"
#include "siblings/project/text/FontCache.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

namespace {

using kavo::platform::WideToUtf8;
using pendrel::test::DejaVuFontPath;
using pendrel::test::FixtureFontPath;

TEST(FontCacheTest, LookupOrder) {
  auto cache = pendrel::test::MakeFontCache({DejaVuFontPath("DejaVuSans.ttf"), DejaVuFontPath("DejaVuSans-Bold.ttf"),
                                             DejaVuFontPath("DejaVuSerif.ttf"), pendrel::test::WqyMicroHeiPath()});
  const std::set<std::wstring> families = cache->FontFamilies();
  EXPECT_EQ(families.count(L"DejaVu Sans"), 1u);
  EXPECT_EQ(families.count(L"DejaVu Serif"), 1u);
  EXPECT_EQ(families.count(L"WenQuanYi Micro Hei Mono"), 1u);

  struct Row {
    const char* what;
    std::wstring postScript, family, full;
    std::string expectPostScript;
  };
  const Row rows[] = {
      {"PostScript name first", L"DejaVuSans-Bold", L"DejaVu Serif", L"DejaVu Serif", "DejaVuSans-Bold"},
      {"then the full name", L"Nothing", L"DejaVu Sans", L"DejaVu Serif", "DejaVuSerif"},
      {"then the family", L"Nothing", L"dejavu serif", L"Nothing", "DejaVuSerif"},
      {"regular face of a family", L"", L"DejaVu Sans", L"", "DejaVuSans"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(WideToUtf8(cache->GetFont(r.postScript, r.family, r.full).postScriptName), r.expectPostScript);
  }
  // Unknown everywhere: fontconfig still picks one of its fonts.
  const auto any = cache->GetFont(L"Arial", L"Arial", L"Arial");
  EXPECT_FALSE(any.familyName.empty());
  EXPECT_FALSE(any.filePath.empty());

  // The second face of the collection.
  const auto mono = cache->GetFont(L"", L"WenQuanYi Micro Hei Mono", L"");
  EXPECT_EQ(mono.faceIndex, 1);
  EXPECT_EQ(WideToUtf8(mono.filePath), pendrel::test::WqyMicroHeiPath());
}

TEST(FontCacheTest, DecorationMetricsAreFractionsOfTheEm) {
  auto cache = pendrel::test::MakeFontCache({DejaVuFontPath("DejaVuSans.ttf"), FixtureFontPath("PendrelSymbol.ttf")});
  for (const char* name : {"DejaVuSans", "PendrelSymbol-Regular"}) {
    SCOPED_TRACE(name);
    const auto font = pendrel::test::RequireFont(*cache, kavo::platform::Utf8ToWide(name));
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, WideToUtf8(font.filePath).c_str(), 0, &face), 0);
    const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    const float em = face->units_per_EM;
    EXPECT_FLOAT_EQ(font.strikeoutThickness, os2->yStrikeoutSize / em);
    EXPECT_FLOAT_EQ(font.strikeoutPosition, os2->yStrikeoutPosition / em);
    const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    ASSERT_NE(post, nullptr);
    EXPECT_FLOAT_EQ(font.underlinePosition, post->underlinePosition / em);
    EXPECT_FLOAT_EQ(font.underlineThickness, post->underlineThickness / em);
    EXPECT_GT(font.strikeoutThickness, 0.0f);
    EXPECT_LT(font.underlinePosition, 0.0f);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
}

TEST(FontCacheTest, EmptyConfigurationGivesEmptyRecords) {
  auto cache = pendrel::test::MakeFontCache({});
  EXPECT_TRUE(cache->FontFamilies().empty());
  const auto font = cache->GetFont(L"Arial", L"Arial", L"Arial");
  EXPECT_TRUE(font.familyName.empty());
  EXPECT_TRUE(font.filePath.empty());
}

}  // namespace
