// Glyph drawing from the layout, read back from llvmpipe: fills against
// FreeType's own rasteriser (several fonts, layer-sized coordinates), stroke
// bands streamed in chunks, the layer order of stroke outlines, centred
// outlines at small sizes, decorations, box-mode line culling, the clip box,
// the flushes after very wide bands, and the edge cases with the GL error
// check on.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphDrawContext.h"
#include "modules/lumo/lumolib/text/LayoutGlyph.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphDrawRig.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/HarfBuzzOracle.h"
#include "tests/support/GLCheckSwitch.h"

namespace glyphdrawtest {

using kavo::project::KavoColor;
using kavo::project::TextBox;
using kavo::project::TextTokenFormat;
using pendrel::test::GlyphDrawTarget;
using pendrel::test::GlyphMatrix;
using pendrel::test::RGBA8;

GlyphMatrix Moved(float x, float y) {
  GlyphMatrix m;
  m.Translate(x, y, 0.0f);
  return m;
}

const std::shared_ptr<TextTokenFormat>& FormatOf(const std::shared_ptr<TextBox>& box) { return box->Formats().front(); }

struct InkBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long count = 0;
  void Add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ++count;
  }
};

// Colour classes of opaque draws: 0 clear, else the strongest channel + 1.
int ColourClass(const RGBA8& p) {
  if (p[3] < 128) return 0;
  if (p[0] >= p[1] && p[0] >= p[2]) return 1;
  return p[1] >= p[2] ? 2 : 3;
}

struct ColourRun {
  int colour, length;
};

// The runs of colour classes along row `y`, clear runs left out.
std::vector<ColourRun> RowRuns(const std::vector<RGBA8>& pixels, int width, int y) {
  std::vector<ColourRun> runs;
  for (int x = 0; x < width; ++x) {
    const int c = ColourClass(pixels[static_cast<size_t>(y * width + x)]);
    if (!runs.empty() && runs.back().colour == c)
      ++runs.back().length;
    else
      runs.push_back({c, 1});
  }
  runs.erase(std::remove_if(runs.begin(), runs.end(), [](const ColourRun& r) { return r.colour == 0; }), runs.end());
  return runs;
}

std::string Describe(const std::vector<ColourRun>& runs) {
  std::string s;
  for (const ColourRun& r : runs) s += "RGB"[r.colour - 1] + std::to_string(r.length) + " ";
  return s;
}

// The decoration metrics of the face's tables, fractions of the EM.
struct FaceDecorations {
  float underlinePosition = 0, underlineThickness = 0;
};
FaceDecorations ReadFaceDecorations(const std::string& path) {
  FaceDecorations d;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Init_FreeType(&library);
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
      d.underlinePosition = static_cast<float>(post->underlinePosition) / face->units_per_EM;
      d.underlineThickness = static_cast<float>(post->underlineThickness) / face->units_per_EM;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return d;
}

TEST(GlyphDraw, FillsMatchFreeTypesRasteriserAcrossFontsAndLayerCoordinates) {
  struct Case {
    const char* name;
    pendrel::test::GlyphTestFont font;
    std::u32string text;
    int size;
    // Where the baseline starts, in layer pixels; the target shows the
    // 256 x 128 window from (windowX, windowY).
    double x, y;
    float windowX, windowY;
  } cases[] = {
      {"DejaVu Sans at 64", pendrel::test::DejaVuSansForGlyphs(), U"Hi", 64, 20.375, 30.625, 0.0f, 0.0f},
      {"DejaVu Serif, layer-sized", {pendrel::test::DejaVuFontPath("DejaVuSerif.ttf"), L"DejaVu Serif", L"DejaVuSerif"},
       U"Hi", 64, 1700.375, 940.625, 1664.0f, 912.0f},
      {"CFF cubics", {pendrel::test::FixtureFontPath("PendrelCubic.otf"), L"Pendrel Cubic", L"PendrelCubic-Regular"},
       U"OS", 48, 12.5, 40.25, 0.0f, 0.0f},
  };
  GlyphDrawTarget target(256, 128);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = pendrel::test::GlyphTestTextData(c.font.path);
    auto box = pendrel::test::GlyphTestBox(c.font, std::wstring(c.text.begin(), c.text.end()), c.size);
    GlyphMatrix projection = zytl::gl::PixelOrthoMatrix(256, 128, 256, 128, 1.0f);
    projection *= Moved(-c.windowX, -c.windowY);
    target.Clear();
    pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(static_cast<float>(c.x), static_cast<float>(c.y)),
                                    nullptr, &projection);
    const auto pixels = target.Read();
    const auto truth = pendrel::test::FreeTypeTextCoverage(c.font.path, c.text, static_cast<unsigned>(c.size),
                                                           c.x - c.windowX, c.y - c.windowY, 256, 128);
    InkBox drawn, expected;
    double expectedArea = 0.0;  // pixels
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 256; ++x) {
        const size_t i = static_cast<size_t>(y * 256 + x);
        if (pixels[i][3] >= 128) drawn.Add(x, y);
        if (truth[i] >= 128) expected.Add(x, y);
        expectedArea += truth[i] / 255.0;
      }
    ASSERT_GT(expected.count, 200);
    EXPECT_NEAR(drawn.x0, expected.x0, 1);
    EXPECT_NEAR(drawn.x1, expected.x1, 1);
    EXPECT_NEAR(drawn.y0, expected.y0, 1);
    EXPECT_NEAR(drawn.y1, expected.y1, 1);
    // Single-sample pixels are in when their centre is: FreeType's more
    // than half covered ones. Its summed coverage is the exact area.
    EXPECT_NEAR(static_cast<double>(drawn.count), static_cast<double>(expected.count), expected.count * 0.03);
    EXPECT_NEAR(static_cast<double>(drawn.count), expectedArea, expectedArea * 0.08);
    // No pixel clearly inside or clearly outside is decided otherwise.
    long wrong = 0;
    for (size_t i = 0; i < truth.size(); ++i)
      wrong += (truth[i] >= 192 && pixels[i][3] < 128) || (truth[i] <= 64 && pixels[i][3] >= 128);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GlyphDraw, AWideBandStreamedThroughASmallBufferDrawsTheClientMemoryPixels) {
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  auto data = pendrel::test::GlyphTestTextData(font.path);
  auto box = pendrel::test::GlyphTestBox(font, L"O", 64);
  FormatOf(box)->SetOutlines({{7.0f, KavoColor(1.0f, 0.0f, 0.0f, 0.6f)}});
  GlyphDrawTarget target(96, 96);
  pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(14.0f, 20.0f));
  const auto fromMemory = target.Read();
  // Seven triangles a chunk: far fewer than one contour's band holds.
  auto stream = std::make_shared<zytl::gl::ZyVertexBufferObject>(GL_ARRAY_BUFFER, 7 * 3 * 8 + 4, nullptr,
                                                                 GL_STREAM_DRAW);
  target.Clear();
  pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(14.0f, 20.0f), stream);
  const auto streamed = target.Read();
  long inked = 0, differing = 0;
  for (size_t i = 0; i < streamed.size(); ++i) {
    inked += fromMemory[i][3] > 0;
    differing += fromMemory[i] != streamed[i];
  }
  EXPECT_GT(inked, 1000);
  EXPECT_EQ(differing, 0);
  // The band really is longer than the buffer.
  kavo::lumo::lib::TextBoxLayout layout(*data->Font(), box, nullptr);
  const auto& outline = layout.paragraphs.at(0).lines.at(0).runs.at(0).glyphs.at(0).outline;
  ASSERT_TRUE(outline);
  EXPECT_GT(outline->Offsetters().at(0).StripLength() * 4, 7 * 3 * 8 * 4);
}

TEST(GlyphDraw, StrokeOutlinesStackUnderOrOverTheFillByLocation) {
  // "I" at 128 px: a stem about 12.5 px wide. Outlines 2 (red) and 3
  // (blue) wide, cumulative 2 and 5; the fill green.
  struct Case {
    int location;
    // Colour runs across the stem and their lengths (+-1 px).
    std::vector<ColourRun> runs;
  } cases[] = {
      // Under the fill, the 5-wide band first: blue 3, red 2, green stem, red 2, blue 3.
      {0, {{3, 3}, {1, 2}, {2, 13}, {1, 2}, {3, 3}}},
      // Over the fill, the wider first, both centred on the edge: the 2-wide
      // band spans 1 px either side, the other 4.5 px.
      {2, {{3, 3}, {1, 2}, {3, 3}, {2, 4}, {3, 3}, {1, 2}, {3, 3}}},
  };
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  auto data = pendrel::test::GlyphTestTextData(font.path);
  GlyphDrawTarget target(96, 160);
  for (const Case& c : cases) {
    SCOPED_TRACE("location " + std::to_string(c.location));
    auto box = pendrel::test::GlyphTestBox(font, L"I", 128);
    FormatOf(box)->SetColor(KavoColor(0.0f, 1.0f, 0.0f, 1.0f));
    FormatOf(box)->SetStroke(static_cast<TextTokenFormat::StrokeLocation>(c.location));
    FormatOf(box)->SetOutlines({{2.0f, KavoColor(1.0f, 0.0f, 0.0f, 1.0f)}, {3.0f, KavoColor(0.0f, 0.0f, 1.0f, 1.0f)}});
    target.Clear();
    pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(20.25f, 30.0f));
    const auto pixels = target.Read();
    const auto runs = RowRuns(pixels, 96, 80);
    ASSERT_EQ(runs.size(), c.runs.size()) << Describe(runs);
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].colour, c.runs[i].colour) << i << ": " << Describe(runs);
      // The stem's own width depends on the font; the bands' do not.
      const int slack = c.runs[i].colour == 2 ? 2 : 1;
      EXPECT_NEAR(runs[i].length, c.runs[i].length, slack) << i << ": " << Describe(runs);
    }
  }
}

TEST(GlyphDraw, ACentredOutlineSitsOnTheFillEdgeAtSmallSizesToo) {
  // Drawn eight times enlarged: the band's middle against the fill's edge
  // along a row through the stem of "H".
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  auto data = pendrel::test::GlyphTestTextData(font.path);
  GlyphDrawTarget target(200, 200);
  for (int size : {10, 20}) {
    SCOPED_TRACE(size);
    const float scale = 80.0f / static_cast<float>(size);
    GlyphMatrix model = Moved(20.0f, 20.0f);
    model.Scale(scale, scale, 1.0f);
    auto fill = pendrel::test::GlyphTestBox(font, L"H", size);
    target.Clear();
    pendrel::test::DrawGlyphTestBox(*data, fill, target, model);
    const auto filled = target.Read();
    auto band = pendrel::test::GlyphTestBox(font, L"H", size);
    FormatOf(band)->SetColor(KavoColor(0.0f, 0.0f, 0.0f, 0.0f));
    FormatOf(band)->SetStroke(static_cast<TextTokenFormat::StrokeLocation>(2));
    FormatOf(band)->SetOutlines({{static_cast<float>(size) * 0.05f, KavoColor(1.0f, 0.0f, 0.0f, 1.0f)}});
    target.Clear();
    pendrel::test::DrawGlyphTestBox(*data, band, target, model);
    const auto banded = target.Read();
    const int row = 20 + 20;
    int edge = -1, bandStart = -1, bandEnd = -1;
    for (int x = 0; x < 200; ++x) {
      const size_t i = static_cast<size_t>(row * 200 + x);
      if (edge < 0 && filled[i][3] >= 128) edge = x;
      if (bandStart < 0 && banded[i][3] >= 128) bandStart = x;
      if (bandStart >= 0 && bandEnd < 0 && banded[i][3] < 128) bandEnd = x;
    }
    ASSERT_GE(edge, 0);
    ASSERT_GE(bandStart, 0);
    ASSERT_GT(bandEnd, bandStart);
    // Band 0.05 x size wide: 4 px here, 2 px either side of the edge.
    EXPECT_NEAR(bandEnd - bandStart, 4, 1);
    EXPECT_NEAR((bandStart + bandEnd) * 0.5, edge, 1.0);
  }
}

TEST(GlyphDraw, UnderlinesRunOnWithoutGapsOrPadsAndSkipTrailingSpace) {
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  const FaceDecorations metrics = ReadFaceDecorations(font.path);
  ASSERT_LT(metrics.underlinePosition, 0.0f);
  auto data = pendrel::test::GlyphTestTextData(font.path);
  GlyphDrawTarget target(256, 64);
  const float size = 32.0f, baseline = 24.0f, left = 8.0f;
  // Without and with a trailing space: the underline ends with the last
  // glyph either way, with a pad there and none between runs.
  for (const std::wstring text : {L"ab cd", L"ab cd "}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()) + "|");
    const float advance = pendrel::test::HarfBuzzAdvance(font.path, 32, U"ab cd");
    // A translucent stroke band (4 px, 2 px pads) under the underline: a
    // pad between two glyphs would blend twice there.
    auto box = pendrel::test::GlyphTestBox(font, text, 32);
    FormatOf(box)->SetUnderline(true);
    FormatOf(box)->SetColor(KavoColor(0.0f, 0.0f, 0.0f, 0.0f));
    FormatOf(box)->SetOutlines({{2.0f, KavoColor(1.0f, 0.0f, 0.0f, 0.5f)}});
    target.Clear();
    pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(left, baseline));
    const auto pixels = target.Read();
    // A row through the band below the underline, clear of the glyphs.
    const float centre = baseline + size * metrics.underlinePosition;
    const int row = static_cast<int>(std::floor(centre - size * metrics.underlineThickness * 0.5f - 1.0f));
    int first = -1, last = -1, lowest = 255, highest = 0;
    for (int x = 0; x < 256; ++x) {
      const uint8_t a = pixels[static_cast<size_t>(row * 256 + x)][3];
      if (a == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0);
    for (int x = first; x <= last; ++x) {
      const uint8_t a = pixels[static_cast<size_t>(row * 256 + x)][3];
      lowest = std::min<int>(lowest, a);
      highest = std::max<int>(highest, a);
    }
    // Start and end pads of 2 px; nothing under the trailing space.
    EXPECT_NEAR(first, left - 2.0f, 1.0f);
    EXPECT_NEAR(last, left + advance + 2.0f, 1.5f);
    EXPECT_GT(lowest, 100) << "a gap";
    EXPECT_LE(highest - lowest, 2) << "a pad between glyphs";
  }
  {
    // Superscript: the underline at 0.583 of the size from the raised
    // glyph's baseline, at full thickness.
    auto box = pendrel::test::GlyphTestBox(font, L"a a", 32);
    FormatOf(box)->SetUnderline(true);
    FormatOf(box)->SetScript(TextTokenFormat::ScriptSuperscript);
    target.Clear();
    pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(left, baseline));
    const auto pixels = target.Read();
    // The column under the middle of the space: only the underline.
    const float spaceMiddle =
        left + (pendrel::test::HarfBuzzAdvance(font.path, 32, U"a") * 0.583f +
                pendrel::test::HarfBuzzAdvance(font.path, 32, U"a ") * 0.583f) *
                   0.5f;
    const int column = static_cast<int>(spaceMiddle);
    int bottom = -1, top = -1;
    for (int y = 0; y < 64; ++y)
      if (pixels[static_cast<size_t>(y * 256 + column)][3] >= 128) {
        if (bottom < 0) bottom = y;
        top = y;
      }
    ASSERT_GE(bottom, 0);
    const float raised = baseline + 0.33f * size;
    const float centre = raised + 0.583f * size * metrics.underlinePosition;
    EXPECT_NEAR((bottom + top + 1) * 0.5f, centre, 1.0f);
    EXPECT_NEAR(static_cast<float>(top + 1 - bottom), size * metrics.underlineThickness, 1.0f);
  }
}

// A wrapped right-to-left line shows the space it ends with first, at its
// left: the underline stays under the line's ink, from its first glyph to
// its last, running on under the inner space.
TEST(GlyphDraw, TheUnderlineOfAWrappedRightToLeftLineStaysUnderItsInk) {
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  const FaceDecorations metrics = ReadFaceDecorations(font.path);
  auto data = pendrel::test::GlyphTestTextData(font.path);
  const int width = 320, height = 96;
  GlyphDrawTarget target(width, height);
  const float size = 28.0f, left = 12.0f, up = 20.0f;
  // "shalom olam" | "ze tekst": the frame holds the first two words only.
  const std::u32string firstLine = U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
  const float ink = pendrel::test::HarfBuzzAdvance(font.path, 28, firstLine, true);
  auto box = pendrel::test::GlyphTestBox(
      font, L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8", 28);
  box->SetMode(1);
  box->SetBounds(0.0f, 0.0f, ink + 5.0f, 70.0f);
  FormatOf(box)->SetUnderline(true);
  FormatOf(box)->SetColor(KavoColor(0.0f, 1.0f, 0.0f, 1.0f));
  kavo::lumo::lib::TextBoxLayout layout(*data->Font(), box, nullptr);
  ASSERT_EQ(layout.paragraphs.size(), 1u);
  ASSERT_EQ(layout.paragraphs[0].lines.size(), 2u);
  const float baseline = up + layout.VerticalOffset(*box) - layout.paragraphs[0].lines[0].y;
  target.Clear();
  pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(left, up));
  const auto pixels = target.Read();
  auto lit = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)][3] >= 128; };

  // The glyphs' ink above the baseline, and the underline's row: the
  // fullest one around its centre.
  int inkFirst = width, inkLast = -1;
  for (int y = static_cast<int>(baseline) + 2; y < static_cast<int>(baseline) + 16; ++y)
    for (int x = 0; x < width; ++x)
      if (lit(x, y)) inkFirst = std::min(inkFirst, x), inkLast = std::max(inkLast, x);
  ASSERT_LT(inkFirst, inkLast);
  const float centre = baseline + size * metrics.underlinePosition;
  int row = -1, most = 0;
  for (int y = static_cast<int>(centre) - 1; y <= static_cast<int>(centre) + 1; ++y) {
    int count = 0;
    for (int x = 0; x < width; ++x) count += lit(x, y);
    if (count > most) most = count, row = y;
  }
  ASSERT_GE(row, 0);
  int first = -1, last = -1;
  for (int x = 0; x < width; ++x)
    if (lit(x, row)) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_NEAR(first, left, 1.0f);
  EXPECT_NEAR(last + 1, left + ink, 1.5f);
  // The glyphs start where the underline does, but for their bearings.
  EXPECT_LT(inkFirst - first, 5) << "an underline stub before the first glyph";
  EXPECT_LT(last - inkLast, 5);
  EXPECT_EQ(last - first + 1, most) << "a gap in the underline";
}

TEST(GlyphDraw, AnUnderlineEndsWithItsPadBeforeTheLastGlyphOfARunWhenThatOneIsNotUnderlined) {
  // "ab" in one run, only "a" underlined: the last pair of glyphs is
  // compared too, so the band under "a" ends with its 2 px pad.
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  const FaceDecorations metrics = ReadFaceDecorations(font.path);
  auto data = pendrel::test::GlyphTestTextData(font.path);
  auto format = [&](bool underline) {
    auto f = TextTokenFormat::Create(64, font.family);
    f->SetPostScriptName(font.postScript);
    f->SetFullName(font.family);
    f->SetUnderline(underline);
    f->SetColor(KavoColor(0.0f, 0.0f, 0.0f, 0.0f));
    f->SetOutlines({{2.0f, KavoColor(1.0f, 0.0f, 0.0f, 0.5f)}});
    return f;
  };
  auto box = std::make_shared<TextBox>();
  const auto under = format(true), plain = format(false);
  box->Append(kavo::project::TextTokenLineStart, 0, under);
  box->Append(kavo::project::TextTokenCharacter, L'a', under);
  box->Append(kavo::project::TextTokenCharacter, L'b', plain);
  {
    kavo::lumo::lib::TextBoxLayout layout(*data->Font(), box, nullptr);
    ASSERT_EQ(layout.paragraphs.at(0).lines.at(0).runs.size(), 1u);
    ASSERT_EQ(layout.paragraphs.at(0).lines.at(0).runs.at(0).glyphs.size(), 2u);
  }
  GlyphDrawTarget target(192, 96);
  const float size = 64.0f, baseline = 40.0f, left = 8.0f;
  pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(left, baseline));
  const auto pixels = target.Read();
  // A row through the band below the underline, clear of the glyphs.
  const float centre = baseline + size * metrics.underlinePosition;
  const int row = static_cast<int>(std::floor(centre - size * metrics.underlineThickness * 0.5f - 1.0f));
  int first = -1, last = -1;
  for (int x = 0; x < 192; ++x)
    if (pixels[static_cast<size_t>(row * 192 + x)][3] > 0) {
      if (first < 0) first = x;
      last = x;
    }
  // Edges of the inked pixels: without the pad the right one is 2 px short.
  const float advance = pendrel::test::HarfBuzzAdvance(font.path, 64, U"a");
  EXPECT_NEAR(first, left - 2.0f, 1.0f);
  EXPECT_NEAR(last + 1, left + advance + 2.0f, 1.0f);
}

TEST(GlyphDraw, StrokesWiderThanThreeHundredPixelsAreFlushedContourByContour) {
  // "A" has two contours. A 200 px outline under the fill makes bands 400
  // wide: one glFlush after each contour; a 2 px outline none.
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  auto data = pendrel::test::GlyphTestTextData(font.path);
  GlyphDrawTarget target(64, 64);
  uint64_t flushes[2] = {0, 0};
  const float widths[2] = {2.0f, 200.0f};
  for (int k = 0; k < 2; ++k) {
    auto box = pendrel::test::GlyphTestBox(font, L"A", 8);
    FormatOf(box)->SetOutlines({{widths[k], KavoColor(1.0f, 0.0f, 0.0f, 1.0f)}});
    const uint64_t before = pendrel::test::ThreadFlushCounts().flushes;
    pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(20.0f, 20.0f));
    flushes[k] = pendrel::test::ThreadFlushCounts().flushes - before;
  }
  EXPECT_EQ(flushes[1] - flushes[0], 2u);
}

TEST(GlyphDraw, BoxTextSkipsLinesAboveItsTopAndStopsBelowItsBottom) {
  // Five lines of "I" centred in a box one line tall: the lines above the
  // inner top are skipped, the first whose top falls below the inner
  // bottom ends the draw. Point text draws every line.
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  auto data = pendrel::test::GlyphTestTextData(font.path);
  GlyphDrawTarget target(64, 256);
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    auto box = pendrel::test::GlyphTestBox(font, L"I\nI\nI\nI\nI", 20);
    box->SetMode(mode);
    box->SetBounds(0.0f, 0.0f, 60.0f, 30.0f);
    box->SetIndentations(4.0f, 3.0f);
    box->SetVerticalAlignment(TextBox::AlignMiddle);
    kavo::lumo::lib::TextBoxLayout layout(*data->Font(), box, nullptr);
    const float v = layout.VerticalOffset(*box);
    // Which lines the rules keep, and where their baselines land.
    std::vector<float> kept, dropped;
    bool ended = false;
    for (const auto& paragraph : layout.paragraphs)
      for (const auto& line : paragraph.lines) {
        const float baseline = v - line.y;
        const float bottom = baseline - line.Descent();
        bool drawn = true;
        if (mode == 1) {
          if (bottom > box->Height() - box->TopIndentation()) drawn = false;
          else if (bottom + line.Ascent() < box->BottomIndentation()) ended = true;
          if (ended) drawn = false;
        }
        (drawn ? kept : dropped).push_back(baseline);
      }
    if (mode == 1) {
      ASSERT_FALSE(kept.empty());
      ASSERT_GE(dropped.size(), 2u);
    } else {
      ASSERT_EQ(kept.size(), 5u);
    }
    target.Clear();
    // The box's frame 120 px up the target.
    pendrel::test::DrawGlyphTestBox(*data, box, target, Moved(2.0f, 120.0f));
    const auto pixels = target.Read();
    auto inkNear = [&](float baseline) {
      // The letter's stem from the baseline up to its cap height.
      long ink = 0;
      const int y0 = static_cast<int>(120.0f + baseline) + 2, y1 = y0 + 10;
      for (int y = std::max(y0, 0); y < std::min(y1, 256); ++y)
        for (int x = 0; x < 64; ++x) ink += pixels[static_cast<size_t>(y * 64 + x)][3] >= 128;
      return ink;
    };
    for (float b : kept) EXPECT_GT(inkNear(b), 10) << "kept line at " << b;
    for (float b : dropped) EXPECT_EQ(inkNear(b), 0) << "dropped line at " << b;
  }
}

TEST(GlyphDraw, TheClipBoxIsTestedInGlyphUnits) {
  // Box text wider than its frame: each glyph's clip box (the frame in its
  // own units) cuts it at the frame's right edge, wherever the layer is.
  const auto font = pendrel::test::DejaVuSansForGlyphs();
  auto data = pendrel::test::GlyphTestTextData(font.path);
  auto box = pendrel::test::GlyphTestBox(font, L"WWWW", 40);
  box->SetMode(kavo::project::TextBoxFrame);
  box->SetBounds(0.0f, 0.0f, 57.0f, 60.0f);
  GlyphDrawTarget target(160, 80);
  const kavo::lumo::TextProgram& p = pendrel::test::GlyphTestProgram();
  ASSERT_NE(p.locations.clipFlag, 0);
  ASSERT_NE(p.locations.clipBox, 0);
  const GlyphMatrix projection = zytl::gl::PixelOrthoMatrix(160, 80, 160, 80, 1.0f);
  glUseProgram(p.program->Name());
  glUniformMatrix4fv(p.locations.viewProjection, 1, GL_FALSE, projection.Data());
  glUniform1i(p.locations.mode, 1);
  GlyphMatrix boxMatrix;
  data->Font()->DrawTextBoxLayout(false, nullptr, nullptr, GlyphMatrix(), p.locations.normal, p.locations.model,
                                  p.locations.colour, p.locations.clipFlag, p.locations.clipBox, boxMatrix,
                                  Moved(10.0f, 10.0f), box, {}, 1.0f, 0, 0);
  glUseProgram(0);
  const auto pixels = target.Read();
  int right = -1;
  long ink = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x)
      if (pixels[static_cast<size_t>(y * 160 + x)][3] >= 128) {
        right = std::max(right, x);
        ++ink;
      }
  EXPECT_GT(ink, 300);
  EXPECT_NEAR(right, 10 + 57 - 1, 1);
}

TEST(GlyphDraw, OddInputDrawsWhatItShouldWithoutGLErrors) {
  // With the GL error check on: a float upload to the int mode uniform, or
  // any other call GL refuses, throws.
  pendrel::test::RunWithGLCheckOn([] {
    const auto font = pendrel::test::DejaVuSansForGlyphs();
    auto data = pendrel::test::GlyphTestTextData(font.path);
    GlyphDrawTarget target(64, 64);
    auto plain = [&](const std::wstring& text, int size) { return pendrel::test::GlyphTestBox(font, text, size); };
    struct Case {
      const char* name;
      std::shared_ptr<TextBox> box;
      bool ink;
    };
    std::vector<Case> cases;
    cases.push_back({"a zero-size box", plain(L"Ab", 20), false});
    cases.back().box->SetMode(kavo::project::TextBoxFrame);
    cases.push_back({"an unknown mode", plain(L"Ab", 20), true});
    cases.back().box->SetMode(7);
    cases.back().box->SetBounds(0.0f, 0.0f, 60.0f, 30.0f);
    cases.push_back({"only spaces", plain(L"    ", 20), false});
    cases.push_back({"alpha 0", plain(L"Ab", 20), false});
    FormatOf(cases.back().box)->SetColor(KavoColor(1.0f, 1.0f, 1.0f, 0.0f));
    FormatOf(cases.back().box)->SetUnderline(true);
    cases.push_back({"an empty outline list at location 2", plain(L"Ab", 20), true});
    FormatOf(cases.back().box)->SetStroke(static_cast<TextTokenFormat::StrokeLocation>(2));
    FormatOf(cases.back().box)->SetStrikeThrough(true);
    cases.push_back({"200 px strokes", plain(L"A", 8), true});
    FormatOf(cases.back().box)->SetOutlines({{200.0f, KavoColor(1.0f, 0.0f, 0.0f, 1.0f)}});
    FormatOf(cases.back().box)->SetUnderline(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      target.Clear();
      EXPECT_NO_THROW(pendrel::test::DrawGlyphTestBox(*data, c.box, target, Moved(2.0f, 20.0f)));
      long ink = 0;
      for (const RGBA8& p : target.Read()) ink += p[3] > 0;
      EXPECT_EQ(ink > 0, c.ink) << ink;
    }

    // A glyph without a format: its fill in the context's clear colour, no
    // stroke band and no decoration, and no read of the missing format.
    kavo::lumo::lib::TextBoxLayout layout(*data->Font(), plain(L"A", 20), nullptr);
    kavo::lumo::lib::LayoutGlyph glyph = layout.paragraphs.at(0).lines.at(0).runs.at(0).glyphs.at(0);
    glyph.format = nullptr;
    const kavo::lumo::TextProgram& p = pendrel::test::GlyphTestProgram();
    kavo::lumo::lib::GlyphDrawContext context;
    const GlyphMatrix identity;
    context.owner = data->Font().get();
    context.modelMatrix = &identity;
    context.viewMatrix = &identity;
    context.modelLocation = p.locations.model;
    context.colourLocation = p.locations.colour;
    glUseProgram(p.program->Name());
    target.Clear();
    for (int layer : {-1, 0, 1})
      EXPECT_NO_THROW(kavo::lumo::lib::DrawLayoutGlyph(context, glyph, layer, true, true, false, false)) << layer;
    glUseProgram(0);
    long ink = 0;
    for (const RGBA8& px : target.Read()) ink += px[3] > 0;
    EXPECT_EQ(ink, 0);
  });
}

}  // namespace glyphdrawtest
