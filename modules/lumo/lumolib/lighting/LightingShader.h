#pragma once
// The lighting object of a lit program: uploads the light uniforms and, in
// the soft-shadow mode, the shadow slots of every visible light (six per
// light, channel-packed alpha shadow maps). The light upload itself belongs
// to the renderer library; the shadow part is the engine's.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"

namespace zytl::gl {
class ZyShaderProgram;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::project {
class Model3DMaterial;
}

namespace kavo::lumo::lib {

class AlphaShadowMap;
struct LightData;
struct MaterialProperties;

using LightDataList = std::vector<std::shared_ptr<LightData>>;
// A light's ID text to its shadow maps (at most six).
using AlphaShadowMapTable = std::unordered_map<std::wstring, std::vector<std::shared_ptr<AlphaShadowMap>>>;

// Indices into a mode-2 program's light-uniform location table.
namespace softshadow {
constexpr int32_t kOpacities = 27;
constexpr int32_t kDiffusions = 28;
constexpr int32_t kSamplerIndices = 30;
constexpr int32_t kColors = 31;
constexpr int32_t kDirections = 32;
constexpr int32_t kSelfShadowBias = 33;
constexpr int32_t kFirstSampler = 34;
// Sampler k < 6 x maxLights at kFirstSampler + k, texture matrix s at
// kFirstSampler + 6 x maxLights + s, the channel masks (vec4 per slot) at
// kFirstSampler + 12 x maxLights.
int32_t TextureMatrixIndex(int32_t maxLights, int32_t slot);
int32_t ChannelMaskIndex(int32_t maxLights);
// The table length a program with `maxLights` lights needs.
int32_t TableSize(int32_t maxLights);
}  // namespace softshadow

class LightingShader {
 public:
  virtual ~LightingShader();

  virtual int32_t MaxLights() const = 0;
  // Uploads lights range.first..range.last of `lights` to the current
  // program; returns the GL_TEXTUREi enumerant of the first unit it left
  // free.
  virtual uint32_t SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                             const std::vector<int32_t>& locations, const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                             const zytl::matl::ZyVector<2, float>& viewportSize,
                             const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                             const LightDataList& lights, const ShadowLightRange& range, uint8_t flag) = 0;
  // Material coefficients and the lighting switches (illuminated and
  // flagA, receiveShadows and flagB) into the second light table.
  virtual void SetLightMatrices(bool linearColor, const zytl::gl::ZyShaderProgram& program,
                                const std::vector<int32_t>& locations, const MaterialProperties& material,
                                uint8_t flagA, uint8_t flagB);
  // 1 channel-packed alpha shadow maps, 2 with diffusion, else none.
  virtual int32_t ShadowMapMode() const;
  // The model material's own maps beside the lights: the bump map (with its
  // depth), map 3 (the normal map) and the material itself; each release
  // undoes its set. The defaults do nothing.
  virtual void SetBumpMap(const std::vector<int32_t>& locations, const std::shared_ptr<zytl::gl::ZyTexture>& map,
                          float depth);
  virtual void ReleaseBumpMap(const std::vector<int32_t>& locations);
  virtual void SetMap3(const std::vector<int32_t>& locations, const std::shared_ptr<zytl::gl::ZyTexture>& map);
  virtual void ReleaseMap3(const std::vector<int32_t>& locations);
  virtual void SetMaterial(const std::vector<int32_t>& locations, const kavo::project::Model3DMaterial& material);
  virtual void ReleaseMaterial(const std::vector<int32_t>& locations);

  // The lights, then the channel-packed shadow slots of the visible lights
  // (the soft-shadow table's places, without diffusion, directions or
  // bias).
  void SetLightsAndShadowMaps(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                              const std::vector<int32_t>& locations,
                              const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                              const zytl::matl::ZyVector<2, float>& viewportSize,
                              const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                              const LightDataList& lights, int32_t first, int32_t last,
                              const AlphaShadowMapTable& shadowMaps, ShadowMapBindingList& boundTextures, uint8_t flag);

  // The lights, then the shadow slots of the visible ones among
  // range.first..range.last: colour, opacity and diffusion per light; per
  // slot the map's texture matrix for `viewMatrix`, channel mask, sampler
  // index and the light frustum's axis in eye space. Textures to bind are
  // appended to `boundTextures` (units from the lights' first free one,
  // never 10 to 12, never past GL_MAX_TEXTURE_IMAGE_UNITS); the self-shadow
  // bias is uploaded also for an empty range.
  void SetLightsAndSoftShadowMaps(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                                  const std::vector<int32_t>& locations,
                                  const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                                  const zytl::matl::ZyVector<2, float>& viewportSize,
                                  const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                                  const LightDataList& lights, int32_t first, int32_t last,
                                  const AlphaShadowMapTable& shadowMaps, ShadowMapBindingList& boundTextures,
                                  float selfShadowBias, uint8_t flag);
};

}  // namespace kavo::lumo::lib
