// A shaped run's glyphs point at outlines and formats without a reference
// each: the run holds them. These runs outlive their text box, their format's
// owner and the glyph cache's entries (or a cache that keeps nothing), and
// every glyph still reads what it was shaped with (the sanitizers see any
// read of freed memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphCache.h"
#include "modules/lumo/lumolib/text/TextRun.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

namespace {

using kavo::lumo::lib::FreeTypeFont;
using kavo::lumo::lib::TextRun;
using kavo::project::TextBox;
using kavo::project::TextTokenFormat;

struct LifetimeGlyph {
  int32_t glyphIndex;
  size_t contours;
  int32_t size;
  float xAdvance;
};

std::vector<LifetimeGlyph> LifetimeGlyphsOf(const TextRun& run) {
  std::vector<LifetimeGlyph> out;
  for (const auto& g : run.glyphs)
    out.push_back({g.outline->GlyphIndex(), g.outline->Contours().size(), g.format->Size(), g.xAdvance});
  return out;
}

void ExpectLifetimeGlyphs(const TextRun& run, const std::vector<LifetimeGlyph>& expected, const std::wstring& text) {
  ASSERT_EQ(run.glyphs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& g = run.glyphs[i];
    EXPECT_EQ(g.outline->GlyphIndex(), expected[i].glyphIndex) << i;
    EXPECT_EQ(g.outline->Contours().size(), expected[i].contours) << i;
    EXPECT_EQ(g.format->Size(), expected[i].size) << i;
    EXPECT_EQ(g.xAdvance, expected[i].xAdvance) << i;
  }
  // A run shaped onto orders its clusters by value over both shapings: the
  // tokens are all there, not in text order.
  std::wstring seen;
  for (const auto& cluster : run.clusters)
    for (const auto& token : cluster.tokens) seen += token->Character();
  std::wstring sorted = text;
  std::sort(seen.begin(), seen.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(seen, sorted);
}

TEST(TextRunLifetimeTest, GlyphsOutliveTheTextTheFormatsAndTheCache) {
  // Budget 0: the cache keeps nothing and the run alone holds each outline.
  for (const int64_t budget : {int64_t{4096}, int64_t{0}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    const auto font = kavo::lumo::CreateFreeTypeFont(
        pendrel::test::MakeFontCache({pendrel::test::DejaVuFontPath("DejaVuSans.ttf")}), budget);
    const std::wstring first = L"office", second = L"Wave";
    TextRun run, appended;
    std::vector<LifetimeGlyph> expected, expectedAppended;
    {
      auto format = TextTokenFormat::Create(20, L"DejaVu Sans");
      format->SetPostScriptName(L"DejaVuSans");
      auto other = TextTokenFormat::Create(31, L"DejaVu Sans");
      other->SetPostScriptName(L"DejaVuSans");
      auto box = TextBox::FromText(first, format);
      auto box2 = TextBox::FromText(second, other);
      // The first shaping fills the cache; the runs below find their
      // outlines there.
      for (const auto& b : {box, box2}) {
        TextRun warm;
        warm.firstToken = b->Tokens()->Next();
        warm.Shape(*font);
      }
      run.firstToken = box->Tokens()->Next();
      run.Shape(*font);
      // Shaped onto: the second text's glyphs join the first's.
      appended.firstToken = box->Tokens()->Next();
      appended.Shape(*font);
      appended.firstToken = box2->Tokens()->Next();
      appended.Shape(*font);
      expected = LifetimeGlyphsOf(run);
      expectedAppended = LifetimeGlyphsOf(appended);
      ASSERT_FALSE(expected.empty());
      ASSERT_EQ(expectedAppended.size(), expected.size() + 4);
      EXPECT_EQ(expectedAppended.back().size, 31);
    }
    // The boxes, their formats and every cached outline list are gone.
    font->glyphCache->SetBudget(0);
    font->glyphCache->Evict(0);
    EXPECT_EQ(font->glyphCache->Size(), 0u);
    ExpectLifetimeGlyphs(run, expected, first);
    // Copies hold as much as their source, which may go first.
    TextRun copy = appended;
    appended = TextRun{};
    ExpectLifetimeGlyphs(copy, expectedAppended, first + second);
    const TextRun moved = std::move(copy);
    ExpectLifetimeGlyphs(moved, expectedAppended, first + second);
  }
}

}  // namespace
