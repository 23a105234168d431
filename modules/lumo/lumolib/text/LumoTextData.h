#pragma once
// The renderer library's text object: what the text engine draws and lays
// out with. The renderer holds it; the application hands it to the plug-in
// manager with the renderer.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <string>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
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
class Canvas;
class FreeTypeFont;
class LightingShader;
class Renderer;
class RenderLookupTables;
class TextBoxGeometry;
struct Fog;
struct LightData;
struct MaterialProperties;
}

class FragmentShaderModule;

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
  int32_t fog = -1;             // vec4: density, near, far, falloff + 1 (0 off)
  int32_t fogColour = -1;       // vec4
};

struct TextProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  TextProgramLocations locations;
  // Lit programs: the light and material tables their lighting shader
  // writes, and the optional fragment stages in program order.
  std::vector<int32_t> lightLocations;
  std::vector<int32_t> materialLocations;
  std::vector<std::shared_ptr<FragmentShaderModule>> modules;
};

// One lit or unlit draw of a text box (see LumoTextData::DrawTextBox).
struct TextBoxDrawRequest {
  lib::Renderer* renderer = nullptr;
  const lib::TextBoxGeometry* geometry = nullptr;
  // The layer's key in the occlusion and reflection map caches.
  std::wstring layerKey;
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> streamBuffer;
  // 2 and 20: into a scratch target added onto the canvas with `weight`.
  int32_t drawKind = 0;
  // The canvas quality; 3 draws into the multisample framebuffer.
  int32_t passKind = 2;
  zytl::matl::ZyVector<2, float> viewport{0.0f, 0.0f};
  zytl::matl::ZyMatrix<4, 4, float> projection;
  zytl::matl::ZyMatrix<4, 4, float> view;
  zytl::matl::ZyMatrix<4, 4, float> model;
  std::shared_ptr<project::TextBox> box;
  std::vector<std::weak_ptr<project::EffectInstance>> behaviours;
  std::vector<std::shared_ptr<lib::LightData>> lights;
  // last < first: no lights.
  int32_t firstLight = 0;
  int32_t lastLight = -1;
  // The pass's maps (may be null: no maps).
  const lib::RenderLookupTables* lookup = nullptr;
  std::shared_ptr<const lib::MaterialProperties> material;
  std::shared_ptr<lib::Canvas> lightCanvas;
  const lib::Fog* fog = nullptr;
  bool option4 = false;
  bool option5 = false;
  float weight = 1.0f;
  int32_t layerTime = 0;
  int32_t time = 0;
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

  // The lit program, compiled on the first LitProgram call like the unlit
  // one; its lighting shader must be set before a lit draw.
  void SetLitProgramMaker(TextProgramMaker maker) { litMaker_ = std::move(maker); }
  const TextProgram& LitProgram();
  void SetLightingShader(std::shared_ptr<lib::LightingShader> lighting) { lighting_ = std::move(lighting); }
  const std::shared_ptr<lib::LightingShader>& Lighting() const { return lighting_; }

  // Draws the text box with the unlit program, or lit (lights of the
  // request's range, shadow maps, occlusion, reflections, clipping, fog)
  // when the range is not empty or the geometry is built. Kinds 2 and 20
  // draw into a scratch target added onto the canvas with the weight. Leaves
  // no program current and the depth test off; blending stays on after a
  // scratch add. Returns at once when the render was aborted.
  void DrawTextBox(const TextBoxDrawRequest& request);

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
  TextProgramMaker litMaker_;
  TextProgram lit_;
  std::shared_ptr<lib::LightingShader> lighting_;
};

}  // namespace kavo::lumo
