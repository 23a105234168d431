#pragma once
// The renderer library's text object: what the text engine draws and lays
// out with. The renderer holds it; the application hands it to the plug-in
// manager with the renderer.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/text/TextBoxOutlineVertex.h"

namespace kavo::project {
class EffectInstance;
class TextBox;
}

namespace zytl::gl {
class ZyShaderProgram;
class ZyVertexBufferObject;
}

namespace kavo::lumo {

namespace lib {
class FreeTypeFont;
class TextBoxGeometry;
}

// Uniform locations of a text program, -1 where it has none. The glyph
// draw takes 0 for "no clip uniform", so text programs keep the clip flag
// and the clip box off location 0.
struct TextProgramLocations {
  int32_t viewProjection = -1;  // mat4: projection x view
  int32_t view = -1;            // mat4
  int32_t normal = -1;          // mat3
  int32_t colour = -1;          // vec4, premultiplied
  int32_t model = -1;           // mat4
  int32_t mode = -1;            // int: 0 meshes, 1 glyphs
  int32_t clipFlag = 0;         // int
  int32_t clipBox = 0;          // vec4: left, right, top, bottom in glyph units
};

struct TextProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  TextProgramLocations locations;
};

// Compiles a text program in the GL context current then.
using TextProgramMaker = std::function<TextProgram()>;

class LumoTextData {
 public:
  explicit LumoTextData(std::shared_ptr<lib::FreeTypeFont> font) : font_(std::move(font)) {}

  // The renderer library's GL set-up gives the maker; the program is
  // compiled on the first UnlitProgram call (a failure passes through and
  // the maker is asked again next time). Without a maker: an empty program.
  void SetUnlitProgramMaker(TextProgramMaker maker) { unlitMaker_ = std::move(maker); }
  const TextProgram& UnlitProgram();

  // The unlit text draw of the text box material, into the bound target
  // with the current program: `geometry`'s meshes when built, else the
  // laid-out glyphs (box text placed at its box's corner). Sets the mode
  // uniform (0 meshes, 1 glyphs) when `modeLocation` is not -1.
  // `streamBuffer` (may be null) carries the stroke bands.
  void DrawTextBoxGlyphs(bool linearColour, const lib::TextBoxGeometry& geometry,
                         const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& streamBuffer,
                         std::shared_ptr<void> keepAlive, const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                         int32_t modeLocation, int32_t normalLocation, int32_t modelLocation, int32_t colourLocation,
                         const zytl::matl::ZyMatrix<4, 4, float>& modelMatrix,
                         const std::shared_ptr<project::TextBox>& box,
                         const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours, float opacity);

  using TextOutlines = std::vector<std::vector<std::vector<TextBoxOutlineVertex>>>;

  // The outlines of `box`'s drawn glyphs (glyph, contour, vertex) through
  // `matrix`; glyphs without contours (spaces) or fully transparent give no
  // entry. Box text is placed at its box's corner.
  TextOutlines GetTextOutlines(const zytl::matl::ZyMatrix<4, 4, float>& matrix,
                               const std::shared_ptr<project::TextBox>& box, int32_t layerTime, int32_t time) const;

  // The text font; never empty for text data the renderer library made.
  const std::shared_ptr<lib::FreeTypeFont>& Font() const { return font_; }

 private:
  std::shared_ptr<lib::FreeTypeFont> font_;
  TextProgramMaker unlitMaker_;
  TextProgram unlit_;
};

}  // namespace kavo::lumo
