// The project library's font cache over fixture configurations: lookups by
// PostScript, full and family name, decoration metrics read from the font's
// tables, named instances and collections.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/Utf.h"
#include "siblings/project/text/FontCache.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

namespace {

using kavo::platform::WideToUtf8;
using pendrel::test::DejaVuFontPath;
using pendrel::test::FixtureFontPath;

// The rows check lookup precedence: the PostScript name is tried first, then the full name, then
// the family name, which matches regardless of case. With an empty PostScript and full name, the
// family alone yields its regular face.
TEST(FontCacheTest, LookupOrder) {
  // Two of the files share the family DejaVu Sans. The last file is a collection whose second face
  // carries the Mono family name.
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
  // Each row names fonts that would lead to a different face if a lower-ranked key won. For
  // example, the first row gives DejaVu Serif as family and full name but must yield
  // DejaVuSans-Bold.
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
  // Which fallback fontconfig picks depends on the fonts installed, so only non-empty name and
  // path are required.
  EXPECT_FALSE(any.familyName.empty());
  EXPECT_FALSE(any.filePath.empty());

  // The second face of the collection.
  const auto mono = cache->GetFont(L"", L"WenQuanYi Micro Hei Mono", L"");
  // The face index counts faces within the file, and the path is the collection file itself, not a
  // per-face file.
  EXPECT_EQ(mono.faceIndex, 1);
  EXPECT_EQ(WideToUtf8(mono.filePath), pendrel::test::WqyMicroHeiPath());
}

// Each metric must equal the raw OS/2 or post table value divided by units per em. For example, a
// strikeout size of 102 in a 2048-unit em gives about 0.0498.
TEST(FontCacheTest, DecorationMetricsAreFractionsOfTheEm) {
  auto cache = pendrel::test::MakeFontCache({DejaVuFontPath("DejaVuSans.ttf"), FixtureFontPath("PendrelSymbol.ttf")});
  for (const char* name : {"DejaVuSans", "PendrelSymbol-Regular"}) {
    SCOPED_TRACE(name);
    const auto font = pendrel::test::RequireFont(*cache, kavo::platform::Utf8ToWide(name));
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    // Face 0 of the file the cache reported is opened to read the reference tables.
    ASSERT_EQ(FT_New_Face(library, WideToUtf8(font.filePath).c_str(), 0, &face), 0);
    const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Held as float so the divisions below are done in floating point; integer division of the
    // table values by the em would truncate to zero.
    const float em = face->units_per_EM;
    EXPECT_FLOAT_EQ(font.strikeoutThickness, os2->yStrikeoutSize / em);
    EXPECT_FLOAT_EQ(font.strikeoutPosition, os2->yStrikeoutPosition / em);
    const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    ASSERT_NE(post, nullptr);
    EXPECT_FLOAT_EQ(font.underlinePosition, post->underlinePosition / em);
    EXPECT_FLOAT_EQ(font.underlineThickness, post->underlineThickness / em);
    EXPECT_GT(font.strikeoutThickness, 0.0f);
    // Font units run upwards, so an underline below the baseline has a negative position.
    EXPECT_LT(font.underlinePosition, 0.0f);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
}

// Shaping asks the cache once per run from any thread: every thread gets the
// answer a fresh cache gives, and a request answered once is answered with
// the same record for the cache's lifetime.
TEST(FontCacheTest, ConcurrentLookupsGiveOneLastingRecord) {
  const std::vector<std::string> files = {DejaVuFontPath("DejaVuSans.ttf"), DejaVuFontPath("DejaVuSans-Bold.ttf"),
                                          DejaVuFontPath("DejaVuSerif.ttf")};
  struct Request {
    std::wstring postScript, family, full;
  };
  const std::vector<Request> requests = {{L"DejaVuSans-Bold", L"", L""},
                                         {L"Nothing", L"DejaVu Sans", L"DejaVu Serif"},
                                         {L"Nothing", L"dejavu serif", L"Nothing"},
                                         {L"", L"DejaVu Sans", L""},
                                         {L"DejaVuSans-Bold", L"----", L"----"},
                                         {L"Nothing-Bold", L"----", L"----"}};
  auto cache = pendrel::test::MakeFontCache(files);
  constexpr int kFontCacheTestThreads = 4;
  // Per thread, the record each request got in the first round.
  std::vector<std::vector<const kavo::project::FontCache::Font*>> seen(
      kFontCacheTestThreads, std::vector<const kavo::project::FontCache::Font*>(requests.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kFontCacheTestThreads; ++t) {
    // Everything is captured by reference except t, which is copied so each thread keeps its own
    // index while the loop variable moves on.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < requests.size(); ++i) {
          // Each thread walks the requests from another start.
          const size_t k = (i + static_cast<size_t>(t)) % requests.size();
          // GetFont returns a reference, so the address identifies the record that served the
          // request.
          const auto& font = cache->GetFont(requests[k].postScript, requests[k].family, requests[k].full);
          // Each thread writes only its own row of seen, and the rows are read only after the
          // joins.
          if (round == 0) seen[static_cast<size_t>(t)][k] = &font;
        }
    });
  }
  for (auto& thread : threads) thread.join();

  for (size_t i = 0; i < requests.size(); ++i) {
    const Request& r = requests[i];
    SCOPED_TRACE(WideToUtf8(r.postScript + L"|" + r.family + L"|" + r.full));
    // Asked again after all threads finished, the answer must match the fields a cache built fresh
    // over the same files gives.
    const auto& answer = cache->GetFont(r.postScript, r.family, r.full);
    const auto fresh = pendrel::test::MakeFontCache(files)->GetFont(r.postScript, r.family, r.full);
    EXPECT_EQ(answer.postScriptName, fresh.postScriptName);
    EXPECT_EQ(answer.filePath, fresh.filePath);
    EXPECT_EQ(answer.faceIndex, fresh.faceIndex);
    EXPECT_FLOAT_EQ(answer.underlinePosition, fresh.underlinePosition);
    // Every thread's first-round address must equal the current one, so no record was replaced or
    // moved while others were added.
    for (const auto& thread : seen) EXPECT_EQ(thread[i], &answer);
  }
}

TEST(FontCacheTest, EmptyConfigurationGivesEmptyRecords) {
  // With no fonts configured there are no families, and a lookup returns a record with empty names
  // and path instead of failing.
  auto cache = pendrel::test::MakeFontCache({});
  EXPECT_TRUE(cache->FontFamilies().empty());
  const auto font = cache->GetFont(L"Arial", L"Arial", L"Arial");
  EXPECT_TRUE(font.familyName.empty());
  EXPECT_TRUE(font.filePath.empty());
}

}  // namespace
