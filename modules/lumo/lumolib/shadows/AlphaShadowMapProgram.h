#pragma once
// The program that draws casting layers, seen from a light, into the targets
// of a batch of alpha shadow maps: per caster fragment a loop over the
// batch's receivers, each receiver one colour channel, four to a target.
// The additive form sums the casters' alpha (alpha targets); the maximum
// form keeps the largest caster-to-plane distance over the light's distance
// to the plane (spread targets, for the diffusion blur).
//
// A subclass gives the caster's vertex stage and the fragment prologue that
// sets `float alpha`; the renderer library holds one per caster kind, form
// and batch size. Built on first use.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class AlphaShadowMap;
class Camera;
class ShaderState;

// The largest batch one program draw serves.
constexpr int32_t kMaxShadowMapsPerDraw = 4;

class AlphaShadowMapProgram {
 public:
  enum Form : int32_t { Form_Additive = 0, Form_Maximum = 1 };

  // `form` 1 is the maximum form, any other value the additive one.
  AlphaShadowMapProgram(int32_t layerCount, int32_t form);
  virtual ~AlphaShadowMapProgram();
  AlphaShadowMapProgram(const AlphaShadowMapProgram&) = delete;
  AlphaShadowMapProgram& operator=(const AlphaShadowMapProgram&) = delete;

  // The subclass's own uniforms, after the common ones; `a` and `b` pass
  // through from SetUniforms (the flat caster takes its texture size and
  // texture-coordinate extents, two floats each).
  virtual void SetExtraUniforms(const float* a, const float* b);
  // GLSL after the fixed vertex header, and the vertex main body: it must
  // set `ecPos` (eyeMatrix x in_Position) and gl_Position (clipEyeMatrix x
  // in_Position).
  virtual std::string VertexDeclarations() const = 0;
  virtual std::string VertexMain() const = 0;
  // GLSL after the fixed fragment uniforms, and the first statements of the
  // fragment main, which declare and set `float alpha` (the caster's
  // coverage after its texture function).
  virtual std::string FragmentDeclarations() const = 0;
  virtual std::string FragmentMainPrologue() const = 0;
  // Before linking: further attribute bindings.
  virtual void BindAttributes(uint32_t program);
  // After linking, with the program current: further uniform locations.
  virtual void GetUniformLocations(uint32_t program);

  // (Re)builds and links the program. ZyShaderProgram's GLSL exceptions on
  // a compile or link failure.
  void Build();
  // Makes the program current (building it first when needed) and uploads
  // the light frustum's matrices and maps first..last (at most four:
  // std::invalid_argument before any upload otherwise), then the extras.
  void SetUniforms(ShaderState& shaderState, const Camera& lightCamera,
                   const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, int32_t first, int32_t last,
                   const float* a, const float* b);

  std::string FragmentSource() const;
  std::string VertexSource() const;

  int32_t LayerCount() const { return layerCount_; }
  int32_t FormValue() const { return form_; }
  bool IsMaximumForm() const { return form_ == Form_Maximum; }
  // ceil(layer count / 4).
  int32_t RenderTargetCount() const { return (layerCount_ + 3) / 4; }
  const std::shared_ptr<zytl::gl::ZyShaderProgram>& Program() const { return program_; }
  // Inputs the subclass names for the model and text drawers (-1: none).
  const std::array<int32_t, 4>& AttributeLocations() const { return attributes_; }
  // Non-zero: a draw state must be restarted between runs that keep one
  // cached caster canvas.
  int32_t RestartValue() const { return restart_; }

  // The shared GLSL: RGBToHSL, then HueToRGBComp and HSLToRGB, then
  // CalcTextureFunc(vec4 srcColor, vec4 texEnvColor, int texFunc).
  static const std::string& RGBToHSLSource();
  static const std::string& HSLToRGBSource();
  static const std::string& CalcTextureFuncSource();

 protected:
  std::array<int32_t, 4> attributes_{{-1, -1, -1, -1}};
  int32_t restart_ = 0;

 private:
  std::shared_ptr<zytl::gl::ZyShaderProgram> program_;
  int32_t clipEyeMatrixLocation_ = -1;
  int32_t eyeMatrixLocation_ = -1;
  int32_t channelLocation_ = -1;
  int32_t clipPlanesLocation_ = -1;
  int32_t planeOriginsLocation_ = -1;
  int32_t lightPosLocation_ = -1;
  int32_t layerCount_;
  int32_t form_;
};

}  // namespace kavo::lumo::lib
