// TextRun::Shape against HarfBuzz and FreeType called directly on a face of
// their own at the same pixel size: glyph ids, clusters, offsets and advances
// over Latin (ligatures), Arabic, Hebrew with points and CJK in several
// fonts; case maps checked by shaping the expected code points
// (SpecialCasing.txt, UnicodeData.txt); small-capital and script sizes, the
// bold-face search, run metrics, runs without formats or faces, and a run
// shaped again after its font opened or closed other faces.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphCache.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "modules/lumo/lumolib/text/TextRun.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/HarfBuzzOracle.h"

namespace {

using kavo::lumo::lib::FreeTypeFont;
using kavo::lumo::lib::TextRun;
using kavo::project::TextBox;
using kavo::project::TextTokenFormat;
using pendrel::test::DejaVuFontPath;

// HarfBuzz over a FreeType face of the test's own.
std::vector<pendrel::test::HarfBuzzOracleGlyph> TextRunShapeOracle(const std::string& path, int faceIndex,
                                                                   unsigned ppem, const std::u32string& text,
                                                                   bool rtl) {
  return pendrel::test::ShapeWithHarfBuzz(path, faceIndex, ppem, text, rtl);
}

std::shared_ptr<TextTokenFormat> TextRunShapeFormat(int32_t size, const std::wstring& family,
                                                    const std::wstring& postScriptName) {
  auto format = TextTokenFormat::Create(size, family);
  format->SetPostScriptName(postScriptName);
  format->SetFullName(family);
  return format;
}

// One run over the whole first line of `box`.
TextRun TextRunShapeRun(const TextBox& box, int32_t level = 0) {
  TextRun run;
  run.firstToken = box.Tokens()->Next();
  run.level = level;
  return run;
}

std::shared_ptr<FreeTypeFont> TextRunShapeFont(const std::vector<std::string>& files, int64_t budget = 4096) {
  return kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache(files), budget);
}

TEST(TextRunShapeTest, AgreesWithHarfBuzzAcrossScriptsAndFonts) {
  struct Row {
    std::string file;
    std::wstring family, postScriptName;
    std::u32string text;
    int32_t level;
    int32_t size;
  };
  const std::vector<Row> rows = {
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", U"office", 0, 20},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", U"Affine flow, 2·π ≈ 6.28", 0, 48},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", U"مرحبا بالعالم", 1, 20},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", U"שָׁלוֹם עוֹלָם", 1, 20},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", U"office", 0, 10},
      {"DejaVuSerif.ttf", L"DejaVu Serif", L"DejaVuSerif", U"e\u0301 Ŵ ǅ fi", 0, 37},
      {"DejaVuSansMono.ttf", L"DejaVu Sans Mono", L"DejaVuSansMono", U"ab→c", 0, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file + " size " + std::to_string(row.size) + " level " + std::to_string(row.level));
    auto font = TextRunShapeFont({DejaVuFontPath(row.file)});
    auto format = TextRunShapeFormat(row.size, row.family, row.postScriptName);
    format->SetTracking(0.05f);
    auto box = TextBox::FromText(std::wstring(row.text.begin(), row.text.end()), format);
    // Twice: the second time the font the format chose is remembered.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      TextRun run = TextRunShapeRun(*box, row.level);
      run.Shape(*font);
      ASSERT_EQ(font->CurrentFont().postScriptName, row.postScriptName);
      EXPECT_EQ(run.direction, row.level ? 5 : 4);
      const unsigned ppem = static_cast<unsigned>(std::max(13, row.size));
      const auto truth = TextRunShapeOracle(DejaVuFontPath(row.file), 0, ppem, row.text, row.level & 1);
      ASSERT_EQ(run.glyphs.size(), truth.size());
      const float unit = (row.size < 13 ? row.size / 13.0f : 1.0f) / 64.0f;
      for (size_t i = 0; i < truth.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& g = run.glyphs[i];
        EXPECT_EQ(static_cast<uint32_t>(g.outline->GlyphIndex()), truth[i].id);
        EXPECT_EQ(static_cast<uint32_t>(run.clusters[static_cast<size_t>(g.clusterIndex)].cluster), truth[i].cluster);
        EXPECT_NEAR(g.xAdvance, truth[i].xAdvance * unit, 1.0f / 64);
        EXPECT_NEAR(g.yAdvance, truth[i].yAdvance * unit, 1.0f / 64);
        EXPECT_NEAR(g.xOffset, truth[i].xOffset * unit, 1.0f / 64);
        EXPECT_NEAR(g.yOffset, truth[i].yOffset * unit, 1.0f / 64);
        const bool lastOfCluster = i + 1 == truth.size() || truth[i + 1].cluster != truth[i].cluster;
        EXPECT_FLOAT_EQ(g.letterSpacing, lastOfCluster ? row.size * 0.05f : 0.0f);
      }
      // Clusters ascend; together they hold every token once, in order.
      size_t tokens = 0;
      for (size_t k = 0; k < run.clusters.size(); ++k) {
        if (k > 0) {
          EXPECT_LT(run.clusters[k - 1].cluster, run.clusters[k].cluster);
        }
        EXPECT_EQ(static_cast<size_t>(run.clusters[k].cluster), tokens);
        tokens += run.clusters[k].tokens.size();
        for (int32_t g : run.clusters[k].glyphs) EXPECT_EQ(run.glyphs[static_cast<size_t>(g)].clusterIndex, int32_t(k));
      }
      EXPECT_EQ(tokens, row.text.size());
      float width = 0.0f;
      for (const auto& g : run.glyphs) width += g.xAdvance + g.letterSpacing;
      EXPECT_FLOAT_EQ(run.Width(), width);
    }
  }
}

// HarfBuzz's own command-line shaper over FreeType's font functions at
// `ppem`, its positions in 26.6 units (font size ppem x 64).
std::vector<pendrel::test::HarfBuzzOracleGlyph> HbShapeToolGlyphs(const std::string& path, unsigned ppem,
                                                                  const std::u32string& text, bool rtl) {
  std::ostringstream command;
  command << "hb-shape --font-funcs=ft --font-ppem=" << ppem << " --font-size=" << ppem * 64
          << " --no-glyph-names --direction=" << (rtl ? "rtl" : "ltr") << " --unicodes=";
  for (size_t i = 0; i < text.size(); ++i) command << (i ? "," : "") << std::hex << static_cast<uint32_t>(text[i]);
  command << std::dec << " '" << path << "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.str().c_str(), "r")) {
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    pclose(pipe);
  }
  // [gid=cluster@dx,dy+ax,ay|...]: offsets and the y advance only when not 0.
  static const std::regex entry(R"((\d+)=(\d+)(?:@(-?\d+),(-?\d+))?\+(-?\d+)(?:,(-?\d+))?)");
  std::vector<pendrel::test::HarfBuzzOracleGlyph> glyphs;
  for (std::sregex_iterator it(output.begin(), output.end(), entry), end; it != end; ++it) {
    const std::smatch& m = *it;
    const auto number = [&m](int k) { return m[k].matched ? std::stoi(m[k].str()) : 0; };
    glyphs.push_back({static_cast<uint32_t>(std::stoul(m[1].str())), static_cast<uint32_t>(std::stoul(m[2].str())),
                      number(5), number(6), number(3), number(4)});
  }
  EXPECT_FALSE(glyphs.empty()) << "hb-shape (package libharfbuzz-bin) said: " << output;
  return glyphs;
}

// The same runs against the hb-shape tool, an oracle outside this process:
// ids and clusters exactly, placements to 1/64 px.
TEST(TextRunShapeTest, AgreesWithTheHbShapeTool) {
  struct Row {
    std::u32string text;
    int32_t level;
  } rows[] = {{U"office", 0}, {U"مرحبا بالعالم", 1}, {U"שָׁלוֹם עוֹלָם", 1}};
  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf")});
  auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.level ? "rtl " : "ltr ") + std::to_string(row.text.size()));
    auto box = TextBox::FromText(std::wstring(row.text.begin(), row.text.end()), format);
    TextRun run = TextRunShapeRun(*box, row.level);
    run.Shape(*font);
    const auto tool = HbShapeToolGlyphs(DejaVuFontPath("DejaVuSans.ttf"), 20, row.text, row.level & 1);
    ASSERT_EQ(run.glyphs.size(), tool.size());
    for (size_t i = 0; i < tool.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& g = run.glyphs[i];
      EXPECT_EQ(static_cast<uint32_t>(g.outline->GlyphIndex()), tool[i].id);
      EXPECT_EQ(static_cast<uint32_t>(run.clusters[static_cast<size_t>(g.clusterIndex)].cluster), tool[i].cluster);
      EXPECT_NEAR(g.xAdvance, tool[i].xAdvance / 64.0f, 1.0f / 64);
      EXPECT_NEAR(g.yAdvance, tool[i].yAdvance / 64.0f, 1.0f / 64);
      EXPECT_NEAR(g.xOffset, tool[i].xOffset / 64.0f, 1.0f / 64);
      EXPECT_NEAR(g.yOffset, tool[i].yOffset / 64.0f, 1.0f / 64);
    }
  }
}

TEST(TextRunShapeTest, LigaturesRightToLeftAndMarks) {
  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf")});
  auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
  format->SetTracking(0.1f);

  // "office": the ffi ligature is one glyph in one cluster of three tokens.
  auto office = TextBox::FromText(L"office", format);
  TextRun latin = TextRunShapeRun(*office);
  latin.Shape(*font);
  ASSERT_EQ(latin.glyphs.size(), 4u);
  ASSERT_EQ(latin.clusters.size(), 4u);
  EXPECT_EQ(latin.clusters[1].cluster, 1);
  EXPECT_EQ(latin.clusters[1].tokens.size(), 3u);
  EXPECT_EQ(latin.clusters[1].glyphs.size(), 1u);

  // Arabic: visual order, descending clusters out of HarfBuzz, stored ascending.
  auto arabic = TextBox::FromText(L"سلام", format);
  TextRun rtl = TextRunShapeRun(*arabic, 1);
  rtl.Shape(*font);
  ASSERT_GE(rtl.glyphs.size(), 2u);
  for (size_t i = 1; i < rtl.glyphs.size(); ++i)
    EXPECT_GT(rtl.clusters[static_cast<size_t>(rtl.glyphs[i - 1].clusterIndex)].cluster,
              rtl.clusters[static_cast<size_t>(rtl.glyphs[i].clusterIndex)].cluster);
  for (size_t k = 1; k < rtl.clusters.size(); ++k) EXPECT_LT(rtl.clusters[k - 1].cluster, rtl.clusters[k].cluster);

  // Hebrew shin with shin dot and qamats: one cluster of several glyphs.
  auto hebrew = TextBox::FromText(L"\u05E9\u05C1\u05B8", format);
  TextRun marks = TextRunShapeRun(*hebrew, 1);
  marks.Shape(*font);
  ASSERT_EQ(marks.clusters.size(), 1u);
  EXPECT_EQ(marks.clusters[0].tokens.size(), 3u);
  ASSERT_GE(marks.glyphs.size(), 2u);
  EXPECT_EQ(marks.clusters[0].glyphs.size(), marks.glyphs.size());
  EXPECT_EQ(marks.glyphs.front().letterSpacing, 0.0f);
  EXPECT_FLOAT_EQ(marks.glyphs.back().letterSpacing, 2.0f);

  // A single space: one glyph without contours.
  auto space = TextBox::FromText(L" ", format);
  TextRun blank = TextRunShapeRun(*space);
  blank.Shape(*font);
  ASSERT_EQ(blank.glyphs.size(), 1u);
  EXPECT_TRUE(blank.glyphs[0].outline->Contours().empty());
}

// Every record of two runs over the same tokens: glyphs, clusters, metrics.
// Formats are compared by what shaping reads of them.
void ExpectSameShaping(const TextRun& a, const TextRun& b) {
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.lineHeight, b.lineHeight);
  EXPECT_EQ(a.ascent, b.ascent);
  EXPECT_EQ(a.descent, b.descent);
  ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
  for (size_t i = 0; i < a.glyphs.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i));
    const auto& g = a.glyphs[i];
    const auto& h = b.glyphs[i];
    EXPECT_EQ(g.clusterIndex, h.clusterIndex);
    EXPECT_EQ(g.outline.get(), h.outline.get());
    ASSERT_TRUE(g.format && h.format);
    EXPECT_EQ(g.format->Size(), h.format->Size());
    EXPECT_EQ(g.format->Tracking(), h.format->Tracking());
    EXPECT_EQ(g.format->Script(), h.format->Script());
    EXPECT_EQ(g.stretch, h.stretch);
    EXPECT_EQ(g.letterSpacing, h.letterSpacing);
    EXPECT_EQ(g.xOffset, h.xOffset);
    EXPECT_EQ(g.yOffset, h.yOffset);
    EXPECT_EQ(g.xAdvance, h.xAdvance);
    EXPECT_EQ(g.yAdvance, h.yAdvance);
    EXPECT_EQ(g.transform, h.transform);
    EXPECT_EQ(g.opacity, h.opacity);
  }
  ASSERT_EQ(a.clusters.size(), b.clusters.size());
  for (size_t k = 0; k < a.clusters.size(); ++k) {
    SCOPED_TRACE("cluster " + std::to_string(k));
    EXPECT_EQ(a.clusters[k].cluster, b.clusters[k].cluster);
    EXPECT_EQ(a.clusters[k].glyphs, b.clusters[k].glyphs);
    EXPECT_EQ(a.clusters[k].tokens, b.clusters[k].tokens);
  }
  EXPECT_EQ(a.Width(), b.Width());
}

TEST(TextRunShapeTest, ARunShapesAlikeWhetherItsFontIsRememberedOrItsTokensFormatsDiffer) {
  // Each run three ways: the first time its format is met, again once the
  // font that format chose is remembered, and with every token after the
  // first in an equal copy of the format. Ligatures, marks stacked in one
  // cluster, right-to-left runs with digits and spaces, scripts, sizes under
  // 13 px and tracking.
  struct Row {
    std::string file;
    std::wstring family, postScriptName, text;
    int32_t level;
    int32_t size;
    float tracking;
    TextTokenFormat::ScriptType script;
  };
  const auto normal = TextTokenFormat::ScriptNormal;
  const std::vector<Row> rows = {
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", L"office affine flow", 0, 20, 0.05f, normal},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", L"\u0644\u0627 \u0633\u0644\u0627\u0645 123", 1, 24, 0.1f,
       normal},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", L"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD  \u05E2", 1,
       20, 0.2f, normal},
      {"DejaVuSerif.ttf", L"DejaVu Serif", L"DejaVuSerif", L"e\u0301 \u0174 fi", 0, 10, 0.0f, normal},
      {"DejaVuSans.ttf", L"DejaVu Sans", L"DejaVuSans", L"x2 y", 0, 30, 0.0f, TextTokenFormat::ScriptSubscript},
      {"DejaVuSansMono.ttf", L"DejaVu Sans Mono", L"DejaVuSansMono", L"   ", 0, 16, 0.3f, normal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file + " size " + std::to_string(row.size) + " level " + std::to_string(row.level));
    auto font = TextRunShapeFont({DejaVuFontPath(row.file)});
    auto format = TextRunShapeFormat(row.size, row.family, row.postScriptName);
    format->SetTracking(row.tracking);
    format->SetScript(row.script);
    auto box = TextBox::FromText(row.text, format);
    TextRun first = TextRunShapeRun(*box, row.level);
    first.Shape(*font);
    ASSERT_FALSE(first.glyphs.empty());
    TextRun again = TextRunShapeRun(*box, row.level);
    again.Shape(*font);
    {
      SCOPED_TRACE("remembered");
      ExpectSameShaping(first, again);
    }
    auto copied = TextBox::FromText(row.text, format);
    for (auto t = copied->Tokens()->Next()->Next(); t; t = t->Next())
      t->SetFormat(std::make_shared<TextTokenFormat>(*format));
    TextRun mixed = TextRunShapeRun(*copied, row.level);
    mixed.Shape(*font);
    SCOPED_TRACE("copied formats");
    // Same tokens compared by place: the copies' run holds other ones.
    ASSERT_EQ(mixed.clusters.size(), first.clusters.size());
    for (size_t k = 0; k < first.clusters.size(); ++k) {
      ASSERT_EQ(mixed.clusters[k].tokens.size(), first.clusters[k].tokens.size());
      for (size_t j = 0; j < first.clusters[k].tokens.size(); ++j)
        EXPECT_EQ(mixed.clusters[k].tokens[j]->Character(), first.clusters[k].tokens[j]->Character());
      mixed.clusters[k].tokens = first.clusters[k].tokens;
    }
    ExpectSameShaping(first, mixed);
  }
}

TEST(TextRunShapeTest, CapitalisationKindsFollowUnicodeCaseData) {
  // From SpecialCasing.txt (ß, ﬃ, ΐ) and UnicodeData.txt (a, A, ǆ): kinds 0 none,
  // 1 capitals, 2 small capitals, 3 title case (word start), 4 lower case.
  struct Row {
    char32_t p;
    std::u32string expected[5];
  };
  const std::vector<Row> rows = {
      {U'a', {U"a", U"A", U"A", U"A", U"a"}},
      {U'A', {U"A", U"A", U"A", U"A", U"a"}},
      {U'\u00DF', {U"\u00DF", U"SS", U"SS", U"Ss", U"\u00DF"}},
      {U'\u01C6', {U"\u01C6", U"\u01C4", U"\u01C4", U"\u01C5", U"\u01C6"}},
      {U'\uFB03', {U"\uFB03", U"FFI", U"FFI", U"Ffi", U"\uFB03"}},
      {U'\u0390', {U"\u0390", U"\u0399\u0308\u0301", U"\u0399\u0308\u0301", U"\u0399\u0308\u0301", U"\u0390"}},
  };
  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf")});
  const std::string path = DejaVuFontPath("DejaVuSans.ttf");
  for (const Row& row : rows) {
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(std::to_string(static_cast<uint32_t>(row.p)) + " kind " + std::to_string(k));
      auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
      format->SetCapitalization(static_cast<TextTokenFormat::CapitalizationType>(k));
      auto box = TextBox::FromText(std::wstring(1, static_cast<wchar_t>(row.p)), format);
      TextRun run = TextRunShapeRun(*box);
      run.Shape(*font);
      const auto truth = TextRunShapeOracle(path, 0, 20, row.expected[k], false);
      ASSERT_EQ(run.glyphs.size(), truth.size());
      for (size_t i = 0; i < truth.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(run.glyphs[i].outline->GlyphIndex()), truth[i].id);
      // Every code point stands for the one token.
      size_t tokens = 0;
      for (const auto& cluster : run.clusters) {
        tokens += cluster.tokens.size();
        for (const auto& token : cluster.tokens) EXPECT_EQ(token, box->Tokens()->Next());
      }
      EXPECT_EQ(tokens, row.expected[k].size());
    }
  }
  // Title case capitalises each word start, the first after the line start.
  auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
  format->SetCapitalization(TextTokenFormat::CapitalizationTitleCase);
  auto box = TextBox::FromText(L"hello wORLD", format);
  TextRun run = TextRunShapeRun(*box);
  run.Shape(*font);
  const auto truth = TextRunShapeOracle(path, 0, 20, U"Hello World", false);
  ASSERT_EQ(run.glyphs.size(), truth.size());
  for (size_t i = 0; i < truth.size(); ++i)
    EXPECT_EQ(static_cast<uint32_t>(run.glyphs[i].outline->GlyphIndex()), truth[i].id) << i;
}

TEST(TextRunShapeTest, SmallCapitalsScriptsAndTheBoldFace) {
  using kavo::lumo::lib::BoldFaceCandidates;
  EXPECT_EQ(BoldFaceCandidates(L"BookMT"), std::vector<std::wstring>{L"Book-BoldMT"});
  EXPECT_EQ(BoldFaceCandidates(L"MTBookMT"), std::vector<std::wstring>{L"-BoldMTBook-BoldMT"});
  EXPECT_EQ(BoldFaceCandidates(L"Book-Regular"), std::vector<std::wstring>{L"Book-Bold"});
  EXPECT_EQ(BoldFaceCandidates(L"Book Regular"), std::vector<std::wstring>{L"Book Bold"});
  EXPECT_EQ(BoldFaceCandidates(L"BookSC"), std::vector<std::wstring>{L"Book-Bold"});
  EXPECT_EQ(BoldFaceCandidates(L"Book"), (std::vector<std::wstring>{L"Book-Bold", L"Book Bold"}));

  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf"), DejaVuFontPath("DejaVuSans-Bold.ttf")});
  struct Row {
    std::wstring text;
    TextTokenFormat::CapitalizationType caps;
    TextTokenFormat::ScriptType script;
    float pixelSize;
    float shift;
    std::wstring face;
  };
  const float sub = 20.0f * 0.583f;
  const std::vector<Row> rows = {
      {L"ab", TextTokenFormat::CapitalizationSmallCapitals, TextTokenFormat::ScriptNormal, 15.0f, 0.0f, L"DejaVuSans"},
      {L"Ab", TextTokenFormat::CapitalizationSmallCapitals, TextTokenFormat::ScriptNormal, 20.0f, 0.0f, L"DejaVuSans"},
      {L"ab", TextTokenFormat::CapitalizationNone, TextTokenFormat::ScriptSubscript, sub, -0.33f * sub,
       L"DejaVuSans-Bold"},
      {L"ab", TextTokenFormat::CapitalizationNone, TextTokenFormat::ScriptSuperscript, sub, 6.6f, L"DejaVuSans-Bold"},
      {L"ab", TextTokenFormat::CapitalizationSmallCapitals, TextTokenFormat::ScriptSuperscript, 0.75f * sub, 6.6f,
       L"DejaVuSans-Bold"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pixelSize);
    auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
    format->SetCapitalization(row.caps);
    format->SetScript(row.script);
    auto box = TextBox::FromText(row.text, format);
    TextRun run = TextRunShapeRun(*box);
    run.Shape(*font);
    EXPECT_EQ(font->CurrentFont().postScriptName, row.face);
    ASSERT_EQ(run.glyphs.size(), 2u);
    const unsigned ppem = static_cast<unsigned>(std::max(13.0f, row.pixelSize));
    const float unit = (row.pixelSize < 13.0f ? row.pixelSize / 13.0f : 1.0f) / 64.0f;
    const std::u32string shaped = row.caps == TextTokenFormat::CapitalizationSmallCapitals ? U"AB" : U"ab";
    const auto truth =
        TextRunShapeOracle(DejaVuFontPath(row.face == L"DejaVuSans" ? "DejaVuSans.ttf" : "DejaVuSans-Bold.ttf"), 0,
                           ppem, shaped, false);
    ASSERT_EQ(truth.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_FLOAT_EQ(run.glyphs[i].outline->PixelSize(), row.pixelSize);
      EXPECT_EQ(static_cast<uint32_t>(run.glyphs[i].outline->GlyphIndex()), truth[i].id);
      EXPECT_NEAR(run.glyphs[i].yOffset, truth[i].yOffset * unit + row.shift, 1e-4f);
      EXPECT_NEAR(run.glyphs[i].xAdvance, truth[i].xAdvance * unit, 1.0f / 64);
    }
  }
}

TEST(TextRunShapeTest, RunMetricsFollowTheFaceAtEverySize) {
  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf")});
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, DejaVuFontPath("DejaVuSans.ttf").c_str(), 0, &face), 0);
  const float em = face->units_per_EM;
  std::vector<TextRun> runs;
  for (int32_t size : {20, 10, 13}) {
    SCOPED_TRACE(size);
    auto format = TextRunShapeFormat(size, L"DejaVu Sans", L"DejaVuSans");
    format->SetLineSpacing(1.5f);
    auto box = TextBox::FromText(L"Hxg", format);
    TextRun run = TextRunShapeRun(*box);
    run.Shape(*font);
    EXPECT_NEAR(run.ascent, face->ascender / em * size, 1e-4f);
    // A distance below the baseline: the face's descender is negative.
    EXPECT_NEAR(run.descent, -face->descender / em * size, 1e-4f);
    EXPECT_GT(run.descent, 0.0f);
    EXPECT_NEAR(run.lineHeight, face->height / em * size * 1.5f, 1e-4f);
    runs.push_back(std::move(run));
  }
  // At 10 px everything shrinks alike: ascent half of 20 px, advances 10/13 of 13 px.
  EXPECT_NEAR(runs[1].ascent, runs[0].ascent / 2, 1e-4f);
  for (size_t i = 0; i < runs[1].glyphs.size(); ++i)
    EXPECT_NEAR(runs[1].glyphs[i].xAdvance, runs[2].glyphs[i].xAdvance * 10.0f / 13.0f, 1e-4f);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(TextRunShapeTest, MissingFormatsFacesAndOddCodePoints) {
  // A token whose format is gone: the plain format at the current size.
  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf")});
  auto box = TextBox::FromText(L"ab", TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans"));
  for (auto t = box->Tokens(); t; t = t->Next()) t->SetFormat(nullptr);
  ASSERT_EQ(box->Tokens()->Next()->Format(), nullptr);
  TextRun run = TextRunShapeRun(*box);
  run.Shape(*font);
  ASSERT_EQ(run.glyphs.size(), 2u);
  EXPECT_EQ(run.glyphs[0].format->Capitalization(), TextTokenFormat::CapitalizationNone);
  EXPECT_EQ(run.glyphs[0].format->LineSpacing(), 1.0f);
  EXPECT_EQ(run.glyphs[0].letterSpacing, 0.0f);

  // Odd code points: U+FFFF, unpaired surrogates, NUL. Nothing crashes.
  auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
  auto odd = TextBox::FromText(std::wstring{L'a', wchar_t(0xFFFF), wchar_t(0xD800), wchar_t(0xDC00), L'b'}, format);
  TextRun oddRun = TextRunShapeRun(*odd);
  oddRun.Shape(*font);
  EXPECT_EQ(oddRun.glyphs.size(), 5u);

  // Sizes of 0 or below: glyphs without extent, no negative scale.
  auto zero = TextRunShapeFormat(0, L"DejaVu Sans", L"DejaVuSans");
  auto zeroBox = TextBox::FromText(L"H", zero);
  TextRun zeroRun = TextRunShapeRun(*zeroBox);
  zeroRun.Shape(*font);
  ASSERT_EQ(zeroRun.glyphs.size(), 1u);
  EXPECT_EQ(zeroRun.glyphs[0].xAdvance, 0.0f);
  EXPECT_GE(font->Scale(), 0.0f);

  // No font at all: no glyphs, zero metrics.
  auto bare = TextRunShapeFont({});
  TextRun none = TextRunShapeRun(*TextBox::FromText(L"abc", format));
  none.Shape(*bare);
  EXPECT_TRUE(none.glyphs.empty());
  EXPECT_EQ(none.ascent, 0.0f);
  EXPECT_EQ(none.lineHeight, 0.0f);
}

TEST(TextRunShapeTest, FormatsAndCaseMapsChangingMidRunKeepEveryTokenOnce) {
  // Each row: the text, per token its format (0 the run's, 1 capitals, 2 a
  // wider tracking) and how many code points it stands for (SpecialCasing.txt:
  // capital ß is SS, capital ﬃ is FFI). Whatever the mix, the clusters read
  // in ascending order hold each token once per code point, in text order,
  // and each glyph takes the format of its cluster's first token.
  struct Row {
    std::wstring text;
    std::vector<int> formatOf;
    std::vector<int> spans;
  };
  const std::vector<Row> rows = {
      {L"ab\u00DFcd", {0, 0, 1, 0, 0}, {1, 1, 2, 1, 1}},            // a token of two code points, mid-run
      {L"abcd", {0, 0, 2, 0}, {1, 1, 1, 1}},                         // a format change alone
      {L"a\u00DFb\uFB03c", {0, 1, 2, 1, 0}, {1, 2, 1, 3, 1}},        // both, twice
      {L"\u00DFab", {1, 0, 0}, {2, 1, 1}},                           // from the first token
      {L"office", {0, 0, 0, 0, 0, 2}, {1, 1, 1, 1, 1, 1}},           // a ligature before a change
  };
  auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf")});
  std::vector<std::shared_ptr<TextTokenFormat>> formats = {
      TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans"), TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans"),
      TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans")};
  formats[1]->SetCapitalization(TextTokenFormat::CapitalizationAllCapitals);
  formats[2]->SetTracking(0.25f);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
    auto box = TextBox::FromText(row.text, formats[0]);
    std::vector<const kavo::project::TextToken*> chain;
    size_t n = 0;
    for (auto t = box->Tokens()->Next(); t; t = t->Next(), ++n) {
      ASSERT_LT(n, row.formatOf.size());
      t->SetFormat(formats[static_cast<size_t>(row.formatOf[n])]);
      chain.insert(chain.end(), static_cast<size_t>(row.spans[n]), t.get());
    }
    TextRun run = TextRunShapeRun(*box);
    run.Shape(*font);
    ASSERT_FALSE(run.glyphs.empty());
    std::vector<const kavo::project::TextToken*> read;
    for (size_t c = 0; c < run.clusters.size(); ++c) {
      const auto& cluster = run.clusters[c];
      if (c > 0) {
        EXPECT_LT(run.clusters[c - 1].cluster, cluster.cluster);
      }
      for (const auto& token : cluster.tokens) read.push_back(token.get());
      ASSERT_FALSE(cluster.tokens.empty());
      for (int32_t g : cluster.glyphs) {
        const auto& glyph = run.glyphs[static_cast<size_t>(g)];
        EXPECT_EQ(glyph.clusterIndex, static_cast<int32_t>(c));
        EXPECT_EQ(glyph.format.get(), cluster.tokens[0]->FormatPointer()) << g;
        const float tracking = glyph.format->Tracking();
        EXPECT_FLOAT_EQ(glyph.letterSpacing, g == cluster.glyphs.back() ? 20.0f * tracking : 0.0f) << g;
      }
    }
    EXPECT_EQ(read, chain);
  }
}

TEST(TextRunShapeTest, AFormatsFaceFollowsEveryChangeAndEachFontsCache) {
  // One format shaped again and again while it changes, on two fonts whose
  // caches answer its names differently: each shaping opens the face the
  // format names now, in that font's cache.
  auto both = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf"), DejaVuFontPath("DejaVuSans-Bold.ttf")});
  auto boldOnly = TextRunShapeFont({DejaVuFontPath("DejaVuSans-Bold.ttf")});
  auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
  auto box = TextBox::FromText(L"ab", format);
  const auto shapeOn = [&](FreeTypeFont& font) {
    TextRun run = TextRunShapeRun(*box);
    run.Shape(font);
    EXPECT_EQ(run.glyphs.size(), 2u);
    return font.CurrentFont().postScriptName;
  };
  EXPECT_EQ(shapeOn(*both), L"DejaVuSans");
  EXPECT_EQ(shapeOn(*boldOnly), L"DejaVuSans-Bold");
  EXPECT_EQ(shapeOn(*both), L"DejaVuSans");
  format->SetScript(TextTokenFormat::ScriptSuperscript);
  EXPECT_EQ(shapeOn(*both), L"DejaVuSans-Bold");
  format->SetScript(TextTokenFormat::ScriptNormal);
  EXPECT_EQ(shapeOn(*both), L"DejaVuSans");
  format->SetPostScriptName(L"DejaVuSans-Bold");
  EXPECT_EQ(shapeOn(*both), L"DejaVuSans-Bold");

  // A copy is another format; every setter moves the stamp, a read does not.
  const TextTokenFormat copy = *format;
  EXPECT_NE(copy.Stamp(), format->Stamp());
  const uint64_t before = format->Stamp();
  EXPECT_EQ(format->Stamp(), before);
  format->SetColor(format->Color());
  EXPECT_NE(format->Stamp(), before);
  EXPECT_NE(pendrel::test::MakeFontCache({})->Id(), pendrel::test::MakeFontCache({})->Id());
}

TEST(TextRunShapeTest, ARunShapedAgainReopensItsFaceAfterAnythingElseOpenedOrClosedOne) {
  // The same format shaped twice with something done to the font between:
  // the second shaping finds the format's face open again and shapes as the
  // first did (the bold face's advances differ from the regular's).
  auto other = TextRunShapeFont({DejaVuFontPath("DejaVuSans-Bold.ttf")});
  const auto format = TextRunShapeFormat(20, L"DejaVu Sans", L"DejaVuSans");
  const auto box = TextBox::FromText(L"Wave office", format);
  struct Between {
    const char* what;
    std::function<void(FreeTypeFont&)> act;
  };
  const std::vector<Between> rows = {
      {"another face opened",
       [](FreeTypeFont& font) {
         ASSERT_TRUE(font.OpenFace(font.fontCache->GetFont(L"DejaVuSans-Bold", L"----", L"----")));
         ASSERT_EQ(font.CurrentFont().postScriptName, L"DejaVuSans-Bold");
       }},
      {"the face closed by new font bytes",
       [](FreeTypeFont& font) {
         font.LoadFontFile(L"/nonexistent/font.ttf");
         ASSERT_EQ(font.Face(), nullptr);
       }},
      {"the HarfBuzz font released", [](FreeTypeFont& font) { font.shaper->ReleaseFont(); }},
      {"another font shaped", [&](FreeTypeFont&) {
         TextRun run = TextRunShapeRun(*box);
         run.Shape(*other);
         ASSERT_EQ(other->CurrentFont().postScriptName, L"DejaVuSans-Bold");
       }},
  };
  const auto advances = [](const TextRun& run) {
    std::vector<std::pair<int32_t, float>> out;
    for (const auto& g : run.glyphs) out.emplace_back(g.outline ? g.outline->GlyphIndex() : -1, g.xAdvance);
    return out;
  };
  for (const Between& row : rows) {
    SCOPED_TRACE(row.what);
    auto font = TextRunShapeFont({DejaVuFontPath("DejaVuSans.ttf"), DejaVuFontPath("DejaVuSans-Bold.ttf")});
    TextRun first = TextRunShapeRun(*box);
    first.Shape(*font);
    ASSERT_EQ(font->CurrentFont().postScriptName, L"DejaVuSans");
    ASSERT_FALSE(first.glyphs.empty());
    row.act(*font);
    TextRun again = TextRunShapeRun(*box);
    again.Shape(*font);
    EXPECT_EQ(font->CurrentFont().postScriptName, L"DejaVuSans");
    ASSERT_NE(font->shaper->font, nullptr);
    EXPECT_EQ(font->shaper->fontFace, font->Face());
    EXPECT_EQ(advances(again), advances(first));
    // The bold face shapes the same text wider: a stale face would show.
    TextRun bold = TextRunShapeRun(*box);
    bold.Shape(*other);
    EXPECT_GT(bold.Width(), again.Width());
  }
}

}  // namespace
