#pragma once
// The renderer library's lit text program: the lights of one pass with
// channel-packed shadow maps (the layer lit programs' light tables), fog,
// and four optional fragment stages (ambient occlusion, planar reflection,
// plane clipping, environment reflection), each a FragmentShaderModule.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/lumofactory/LayerLighting.h"

namespace kavo::lumo {

// The material table of the lit text program, after the switches the layer
// lighting writes at 0.
enum TextMaterialTable : int32_t {
  TextMaterial_Switches = 0,  // vec2
  TextMaterial_Coefficients = 1,  // vec4: ambient, diffuse, specular, shininess
  TextMaterial_Emissive = 2,  // vec3, premultiplied by its alpha
};

// The layer lighting with the material's own coefficients: text has no
// per-vertex material words.
class TextLightingShader : public LayerLightingShader {
 public:
  // Also reads the earlier passes' picture when `lightTexture` is given
  // (bound by the caller on `firstUnit`, which it then takes).
  uint32_t SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                     const std::vector<int32_t>& locations, const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                     const zytl::matl::ZyVector<2, float>& viewportSize,
                     const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                     const lib::LightDataList& lights, const lib::ShadowLightRange& range, uint8_t flag) override;
  void SetLightMatrices(bool linearColor, const zytl::gl::ZyShaderProgram& program,
                        const std::vector<int32_t>& locations, const lib::MaterialProperties& material, uint8_t flagA,
                        uint8_t flagB) override;
};

// Compiled and linked in the GL context current now (ZyGLSLexception on
// failure); the attributes and the first eight uniforms are the unlit
// program's.
TextProgram MakeLitTextProgram();

}  // namespace kavo::lumo
