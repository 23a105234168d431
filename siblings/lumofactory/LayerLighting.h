#pragma once
// The lighting object of the layer-list lit programs: uploads the lights of
// a range in eye space and the lighting switches; shadows in the
// channel-packed mode (1). One per blend program set.
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/lighting/LightingShader.h"

namespace kavo::lumo {

// Places in a layer lit program's first light table (the shadow uniforms
// follow at the places softshadow names).
enum LayerLightTable : int32_t {
  LayerLight_Count = 0,
  LayerLight_Positions = 1,   // vec4[]: eye space, w 0 for directional lights
  LayerLight_Directions = 2,  // vec3[]: eye-space axis (the light's -Z)
  LayerLight_Colors = 3,      // vec3[]: colour x intensity
  LayerLight_Params = 4,      // vec4[]: kind, falloff, reach, cosine of the half cone
  LayerLight_Feathers = 5,    // float[]: cosine of the inner cone
  LayerLight_ShadowMode = 6,  // int
};
// The second table: the switches (lighting, shadows) of the options.
enum LayerLightTable2 : int32_t {
  LayerLight2_Switches = 0,  // vec2
};

// Lights one layer lit program draws in a pass.
constexpr int32_t kLayerProgramMaxLights = 4;

// GLSL the lit layer and text programs share: the light and shadow uniforms
// (MAX_LIGHTS and SLOTS defined before), ShadowAlpha, and AddLightTerms, which
// sums this pass's ambient, diffuse and specular light at `ecPos` (an input
// the including shader declares first).
extern const char* const kLayerLightTermsGLSL;

class LayerLightingShader : public lib::LightingShader {
 public:
  explicit LayerLightingShader(int32_t maxLights = kLayerProgramMaxLights) : maxLights_(maxLights) {}

  int32_t MaxLights() const override { return maxLights_; }
  int32_t ShadowMapMode() const override { return 1; }
  // Visible lights of the range, cut to the capacity; the first free unit
  // is `firstUnit` (no light texture is bound).
  uint32_t SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                     const std::vector<int32_t>& locations, const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                     const zytl::matl::ZyVector<2, float>& viewportSize,
                     const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                     const lib::LightDataList& lights, const lib::ShadowLightRange& range, uint8_t flag) override;
  // The per-vertex lighting and shadow words count while flagA (lighting)
  // and flagB (shadows) are set; the coefficients come with the vertices.
  void SetLightMatrices(bool linearColor, const zytl::gl::ZyShaderProgram& program,
                        const std::vector<int32_t>& locations, const lib::MaterialProperties& material, uint8_t flagA,
                        uint8_t flagB) override;

 private:
  int32_t maxLights_;
};

}  // namespace kavo::lumo
