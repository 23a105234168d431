#pragma once
// The lit model programs of the renderer stand-in (variant 0 the lit model
// program, variant 1 the light pass's) with their location tables, and the
// lighting object they share the light uniforms through.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"

namespace kavo::lumo {

// Places in the first light table besides the shadow uniforms (27 and up,
// as softshadow names them).
enum ModelLightTable : int32_t {
  ModelLight_Count = 0,
  ModelLight_Positions = 1,   // vec4[]: eye space, w 0 for directional lights
  ModelLight_Directions = 2,  // vec3[]: eye-space axis of spot and directional lights
  ModelLight_Colors = 3,      // vec3[]: colour x intensity
  ModelLight_Params = 4,      // vec4[]: kind, falloff, reach, cosine of the half cone
  ModelLight_Feathers = 5,    // float[]: cosine of the inner cone
  ModelLight_BumpMap = 6,     // sampler2D
  ModelLight_HasBumpMap = 7,  // int
  ModelLight_BumpDepth = 8,   // float
  ModelLight_NormalMap = 9,   // sampler2D (map 3)
  ModelLight_HasNormalMap = 10,
  ModelLight_ShadowMode = 11,  // int
  ModelLight_LightTexture = 12,
  ModelLight_HasLightTexture = 13,
};

// Lights per pass of the stand-in programs (six shadow slots each).
constexpr int32_t kModelProgramMaxLights = 4;
// Texture units of the bump map and map 3, clear of the shadow maps'.
constexpr uint32_t kModelBumpUnit = 30;
constexpr uint32_t kModelNormalUnit = 31;

class ModelLightingShader : public lib::LightingShader {
 public:
  ModelLightingShader(int32_t maxLights, int32_t shadowMode) : maxLights_(maxLights), shadowMode_(shadowMode) {}

  int32_t MaxLights() const override { return maxLights_; }
  int32_t ShadowMapMode() const override { return shadowMode_; }
  void SetShadowMapMode(int32_t mode) { shadowMode_ = mode; }
  uint32_t SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                     const std::vector<int32_t>& locations, const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                     const zytl::matl::ZyVector<2, float>& viewportSize,
                     const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                     const lib::LightDataList& lights, const lib::ShadowLightRange& range, uint8_t flag) override;
  void SetLightMatrices(bool linearColor, const zytl::gl::ZyShaderProgram& program,
                        const std::vector<int32_t>& locations, const lib::MaterialProperties& material, uint8_t flagA,
                        uint8_t flagB) override;
  void SetBumpMap(const std::vector<int32_t>& locations, const std::shared_ptr<zytl::gl::ZyTexture>& map,
                  float depth) override;
  void ReleaseBumpMap(const std::vector<int32_t>& locations) override;
  void SetMap3(const std::vector<int32_t>& locations, const std::shared_ptr<zytl::gl::ZyTexture>& map) override;
  void ReleaseMap3(const std::vector<int32_t>& locations) override;

 private:
  int32_t maxLights_;
  int32_t shadowMode_;
};

// Compiles both variants in the context current now (ZyGLSLexception on a
// failure). `shadowMode` is the lighting objects' mode (1 or 2).
lib::Model3DProgramTable MakeModel3DProgramTable(int32_t shadowMode = 2);

}  // namespace kavo::lumo
