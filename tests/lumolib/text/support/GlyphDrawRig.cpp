/*
 * Test rig for drawing glyphs with GL and building a FreeType reference image. GlyphDrawTarget
 * creates an RGBA8 renderbuffer framebuffer, binds it, sets the viewport and clears it to
 * transparent black, so later draws land in it. DrawGlyphTestBox draws a TextBox's glyphs through
 * one shared unlit text program with premultiplied blending, and Read waits for GL before reading
 * the pixels back. FreeTypeTextCoverage shapes the same text with HarfBuzz and renders each glyph
 * with FreeType into an 8-bit coverage image whose row 0 is the bottom. A current GL context is
 * needed for everything except FreeTypeTextCoverage.
 */
#include <GL/glew.h>

#include "tests/lumolib/text/support/GlyphDrawRig.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/lumofactory/TextPrograms.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/HarfBuzzOracle.h"

namespace pendrel::test {

// The framebuffer stays bound after construction. An incomplete framebuffer fails the test, but
// construction continues.
GlyphDrawTarget::GlyphDrawTarget(int width, int height) : width_(width), height_(height) {
  glGenRenderbuffers(1, &colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, width, height);
  Clear();
}

// Binds the default framebuffer first, so no deleted name is left bound.
GlyphDrawTarget::~GlyphDrawTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &colour_);
}

void GlyphDrawTarget::Clear() const {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<RGBA8> GlyphDrawTarget::Read() const {
  // glFinish makes sure every queued draw has completed before the pixels are read.
  glFinish();
  return ReadPixelsRGBA8(0, 0, width_, height_);
}

const kavo::lumo::TextProgram& GlyphTestProgram() {
  // std::call_once builds the program on the first call only; every later draw reuses the same
  // program.
  static std::once_flag once;
  static kavo::lumo::TextProgram program;
  std::call_once(once, [] { program = kavo::lumo::MakeUnlitTextProgram(); });
  return program;
}

// Text data over a font cache that holds only the one font file at `path`.
std::shared_ptr<kavo::lumo::LumoTextData> GlyphTestTextData(const std::string& path) {
  return std::make_shared<kavo::lumo::LumoTextData>(kavo::lumo::CreateFreeTypeFont(MakeFontCache({path}), 4096));
}

GlyphTestFont DejaVuSansForGlyphs() { return {DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans"}; }

// The PostScript name and full name are set beside the family, so font lookup can match the one
// fixture face.
std::shared_ptr<kavo::project::TextBox> GlyphTestBox(const GlyphTestFont& font, const std::wstring& text, int size) {
  auto format = kavo::project::TextTokenFormat::Create(size, font.family);
  format->SetPostScriptName(font.postScript);
  format->SetFullName(font.family);
  return kavo::project::TextBox::FromText(text, format);
}

void DrawGlyphTestBox(kavo::lumo::LumoTextData& data, const std::shared_ptr<kavo::project::TextBox>& box,
                      const GlyphDrawTarget& target, const GlyphMatrix& model,
                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& stream, const GlyphMatrix* projection) {
  const kavo::lumo::TextProgram& p = GlyphTestProgram();
  const kavo::lumo::TextProgramLocations& at = p.locations;
  // A pixel orthographic matrix the size of the target; it is used unless the caller passes its
  // own projection.
  const GlyphMatrix pixels = zytl::gl::PixelOrthoMatrix(target.Width(), target.Height(), target.Width(),
                                                        target.Height(), 1.0f);
  glUseProgram(p.program->Name());
  glUniformMatrix4fv(at.viewProjection, 1, GL_FALSE, (projection ? *projection : pixels).Data());
  glUniform1i(at.clipFlag, 0);
  glEnable(GL_BLEND);
  // GL_ONE with GL_ONE_MINUS_SRC_ALPHA is source-over blending for premultiplied colour.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const kavo::lumo::lib::TextBoxGeometry none;
  data.DrawTextBoxGlyphs(false, none, stream, nullptr, GlyphMatrix(), at.mode, at.normal, at.model, at.colour, model,
                         box, {}, 1.0f);
  glDisable(GL_BLEND);
  glUseProgram(0);
}

std::vector<uint8_t> FreeTypeTextCoverage(const std::string& path, const std::u32string& text, unsigned ppem,
                                          double originX, double originY, int width, int height) {
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Shaped positions and advances come in 26.6 units at this ppem, the units the pen uses below.
  const auto shaped = ShapeWithHarfBuzz(path, 0, ppem, text, false);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    ADD_FAILURE() << "FreeType";
    return coverage;
  }
  EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0) << path;
  if (face) {
    FT_Set_Pixel_Sizes(face, 0, ppem);
    // 26.6 pen, as the shaper gives it.
    long penX = std::lround(originX * 64.0), penY = std::lround(originY * 64.0);
    for (const HarfBuzzOracleGlyph& g : shaped) {
      EXPECT_EQ(FT_Load_Glyph(face, g.id, FT_LOAD_DEFAULT), 0);
      const long x = penX + g.xOffset, y = penY + g.yOffset;
      // Whole pixels by the bitmap's place, the rest moves the outline.
      const long fx = x & 63, fy = y & 63;
      FT_Outline_Translate(&face->glyph->outline, fx, fy);
      EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      const long left = (x >> 6) + face->glyph->bitmap_left;
      // bitmap_top is the height of the top row above the baseline, and bitmap rows run downward.
      // py = top - 1 - r therefore fills a y-up image.
      const long top = (y >> 6) + face->glyph->bitmap_top;
      for (unsigned r = 0; r < bitmap.rows; ++r)
        for (unsigned c = 0; c < bitmap.width; ++c) {
          const long px = left + static_cast<long>(c), py = top - 1 - static_cast<long>(r);
          // Pixels outside the target are dropped.
          if (px < 0 || py < 0 || px >= width || py >= height) continue;
          uint8_t& out = coverage[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
          const int sum = out + bitmap.buffer[static_cast<long>(r) * bitmap.pitch + static_cast<long>(c)];
          // Overlapping glyphs add their coverage, which saturates at 255.
          out = static_cast<uint8_t>(std::min(sum, 255));
        }
      // The pen advances after each glyph, in 26.6 units.
      penX += g.xAdvance;
      penY += g.yAdvance;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return coverage;
}

}  // namespace pendrel::test
