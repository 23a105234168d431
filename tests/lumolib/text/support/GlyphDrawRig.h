#pragma once
// Drawing laid-out text with the unlit text program into a small
// single-sample target, and FreeType's own rasterisation of the same text
// as the independent answer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/project/text/TextBox.h"
#include "tests/support/Pixels.h"

namespace zytl::gl {
class ZyVertexBufferObject;
}

namespace pendrel::test {

using GlyphMatrix = zytl::matl::ZyMatrix<4, 4, float>;

// An RGBA8 colour buffer and framebuffer, bound and cleared to 0 while it
// lives; the viewport covers it.
class GlyphDrawTarget {
 public:
  GlyphDrawTarget(int width, int height);
  ~GlyphDrawTarget();
  GlyphDrawTarget(const GlyphDrawTarget&) = delete;
  GlyphDrawTarget& operator=(const GlyphDrawTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void Clear() const;
  // Rows bottom-up.
  std::vector<RGBA8> Read() const;

 private:
  int width_, height_;
  unsigned framebuffer_ = 0, colour_ = 0;
};

// The unlit text program, made once per process (programs are shared with
// every context the tests make).
const kavo::lumo::TextProgram& GlyphTestProgram();

// Text data over a font cache that holds only the font at `path`.
std::shared_ptr<kavo::lumo::LumoTextData> GlyphTestTextData(const std::string& path);

struct GlyphTestFont {
  std::string path;
  std::wstring family, postScript;
};
GlyphTestFont DejaVuSansForGlyphs();

// `text` in one format of `size` pixels, point mode.
std::shared_ptr<kavo::project::TextBox> GlyphTestBox(const GlyphTestFont& font, const std::wstring& text, int size);

// Draws `box` with DrawTextBoxGlyphs (premultiplied blending) into the bound
// target: `projection` (default: the target's pixels) x `model`.
void DrawGlyphTestBox(kavo::lumo::LumoTextData& data, const std::shared_ptr<kavo::project::TextBox>& box,
                      const GlyphDrawTarget& target, const GlyphMatrix& model,
                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& stream = nullptr,
                      const GlyphMatrix* projection = nullptr);

// FreeType's coverage (0-255, rows bottom-up) of `text` at `ppem` in a
// width x height grid: each glyph loaded as the engine loads it, moved to
// its HarfBuzz pen position from the baseline origin (originX, originY) in
// pixels, and rendered with FT_Render_Glyph.
std::vector<uint8_t> FreeTypeTextCoverage(const std::string& path, const std::u32string& text, unsigned ppem,
                                          double originX, double originY, int width, int height);

}  // namespace pendrel::test
