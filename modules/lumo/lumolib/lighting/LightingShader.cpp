/*
 * Uploads a lit program's light uniforms through the subclass's SetLights, then its shadow-map
 * slots, addressing both by indices into a per-program table of uniform locations. SetLights runs
 * first because the texture unit it returns is where shadow textures start. The plain form hands
 * the shadow part to SetShadowMapUniforms with two entries removed. The soft-shadow form fills a
 * ShadowSlotWriter light by light and uploads it at once. The non-pure virtuals default to doing
 * nothing, or to mode 0.
 */
#include "modules/lumo/lumolib/lighting/LightingShader.h"

#include <GL/glew.h>

#include <cmath>

#include "foundation/gl/GLErrorCheck.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {

namespace softshadow {
int32_t TextureMatrixIndex(int32_t maxLights, int32_t slot) {
  // With maxLights 4 and six maps per light, the samplers take 34 to 57, so texture matrix 0 is at
  // 58 and the channel masks are at 82.
  return kFirstSampler + kShadowMapsPerLight * maxLights + slot;
}
int32_t ChannelMaskIndex(int32_t maxLights) { return kFirstSampler + 2 * kShadowMapsPerLight * maxLights; }
// One past the channel masks: 83 entries for maxLights 4.
int32_t TableSize(int32_t maxLights) { return ChannelMaskIndex(maxLights) + 1; }
}  // namespace softshadow

namespace {

int32_t At(const std::vector<int32_t>& table, int32_t index) {
  // Indices outside the table give -1, a location that GL ignores in glUniform calls, so a short
  // table drops uniforms instead of reading out of bounds.
  return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : -1;
}

ShadowUniformLocations SoftShadowLocations(const std::vector<int32_t>& table, int32_t maxLights) {
  ShadowUniformLocations l;
  l.shadowOpacities = At(table, softshadow::kOpacities);
  l.shadowDiffusions = At(table, softshadow::kDiffusions);
  l.samplerIndices = At(table, softshadow::kSamplerIndices);
  l.shadowColors = At(table, softshadow::kColors);
  l.directions = At(table, softshadow::kDirections);
  l.channelMasks = At(table, softshadow::ChannelMaskIndex(maxLights));
  const int32_t slots = kShadowMapsPerLight * maxLights;
  // Both per-slot lists get one location for each of the maxLights x 6 slots, in slot order.
  for (int32_t k = 0; k < slots; ++k) l.samplers.push_back(At(table, softshadow::kFirstSampler + k));
  for (int32_t s = 0; s < slots; ++s) l.textureMatrices.push_back(At(table, softshadow::TextureMatrixIndex(maxLights, s)));
  return l;
}

// The light frustum's viewing axis in the drawing camera's eye space.
Vector3 SlotDirection(const AlphaShadowMap& map, const Matrix4& viewMatrix) {
  Vector3 d{0.0f, 0.0f, -1.0f};
  if (!map.LightCamera()) return {};
  // The -Z axis is carried through the light frustum's eye matrix and then through the view
  // matrix.
  map.LightCamera()->FrustumRef().EyeMatrix().TransformDirection(d);
  viewMatrix.TransformDirection(d);
  // A near-zero result is returned unnormalised, which avoids dividing by a length near zero.
  const bool nearZero = std::fabs(d.x) <= 1e-5f && std::fabs(d.y) <= 1e-5f && std::fabs(d.z) <= 1e-5f;
  if (!nearZero) {
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = {d.x / length, d.y / length, d.z / length};
  }
  return d;
}

}  // namespace

LightingShader::~LightingShader() = default;

void LightingShader::SetLightMatrices(bool, const zytl::gl::ZyShaderProgram&, const std::vector<int32_t>&,
                                      const MaterialProperties&, uint8_t, uint8_t) {}
int32_t LightingShader::ShadowMapMode() const { return 0; }
void LightingShader::SetBumpMap(const std::vector<int32_t>&, const std::shared_ptr<zytl::gl::ZyTexture>&, float) {}
void LightingShader::ReleaseBumpMap(const std::vector<int32_t>&) {}
void LightingShader::SetMap3(const std::vector<int32_t>&, const std::shared_ptr<zytl::gl::ZyTexture>&) {}
void LightingShader::ReleaseMap3(const std::vector<int32_t>&) {}
void LightingShader::SetMaterial(const std::vector<int32_t>&, const kavo::project::Model3DMaterial&) {}
void LightingShader::ReleaseMaterial(const std::vector<int32_t>&) {}

void LightingShader::SetLightsAndShadowMaps(bool linearColor, int32_t maxLights,
                                            const zytl::gl::ZyShaderProgram& program,
                                            const std::vector<int32_t>& locations, const Matrix4& viewMatrix,
                                            const zytl::matl::ZyVector<2, float>& viewportSize,
                                            const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture,
                                            uint32_t firstUnit, const LightDataList& lights, int32_t first,
                                            int32_t last, const AlphaShadowMapTable& shadowMaps,
                                            ShadowMapBindingList& boundTextures, uint8_t flag) {
  ShadowLightRange given;
  given.first = first;
  given.last = last;
  // The unclamped range goes to SetLights, whose return value is the first free texture unit from
  // which shadow textures are numbered.
  const uint32_t shadowBase = SetLights(linearColor, maxLights, program, locations, viewMatrix, viewportSize,
                                        lightTexture, firstUnit, lights, given, flag);
  ShadowUniformLocations slots = SoftShadowLocations(locations, maxLights);
  // These are set to -1, the value At gives for entries a table lacks, so this form treats
  // diffusion and directions as absent.
  slots.shadowDiffusions = -1;
  slots.directions = -1;
  SetShadowMapUniforms(maxLights, linearColor, slots, viewMatrix, shadowBase, lights, first, last, shadowMaps,
                       boundTextures);
}

void LightingShader::SetLightsAndSoftShadowMaps(bool linearColor, int32_t maxLights,
                                                const zytl::gl::ZyShaderProgram& program,
                                                const std::vector<int32_t>& locations, const Matrix4& viewMatrix,
                                                const zytl::matl::ZyVector<2, float>& viewportSize,
                                                const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture,
                                                uint32_t firstUnit, const LightDataList& lights, int32_t first,
                                                int32_t last, const AlphaShadowMapTable& shadowMaps,
                                                ShadowMapBindingList& boundTextures, float selfShadowBias,
                                                uint8_t flag) {
  ShadowLightRange given;
  given.first = first;
  given.last = last;
  const uint32_t shadowBase = SetLights(linearColor, maxLights, program, locations, viewMatrix, viewportSize,
                                        lightTexture, firstUnit, lights, given, flag);
  // Shadows use a clamped copy of first..last. An empty result skips the slot upload but not the
  // bias below.
  const ShadowLightRange range = ClampShadowLightRange(maxLights, lights.size(), first, last);
  if (!range.Empty()) {
    const ShadowUniformLocations slots = SoftShadowLocations(locations, maxLights);
    // The writer is sized to the per-slot sampler list, which has maxLights x 6 entries.
    ShadowSlotWriter writer(maxLights, linearColor, shadowBase, static_cast<int32_t>(slots.samplers.size()),
                            boundTextures);
    for (int32_t i = range.first; i <= range.last; ++i) {
      const std::shared_ptr<LightData>& light = lights[static_cast<size_t>(i)];
      // Null and invisible lights are skipped before BeginLight, so the writer never sees them.
      if (!light || !light->visible) continue;
      writer.BeginLight(light->shadowColor, light->shadowOpacity, light->shadowDiffusion);
      // Maps are keyed by the ID's wide-string text. A light with no maps still gets its colour,
      // opacity and diffusion through BeginLight and EndLight.
      const auto found = shadowMaps.find(light->id.ToWString());
      if (found != shadowMaps.end()) {
        for (const std::shared_ptr<AlphaShadowMap>& map : found->second) {
          // Maps beyond the light's room are dropped. A null map still goes to the writer as an
          // empty entry rather than being skipped.
          if (!writer.LightHasRoom()) break;
          if (!map) {
            writer.AddEmptyEntry();
            continue;
          }
          writer.AddMap(map->AlphaTarget(), map->TextureMatrix(viewMatrix), map->ChannelMask(),
                        SlotDirection(*map, viewMatrix));
        }
      }
      writer.EndLight();
    }
    writer.Upload(slots);
  }
  // Uploaded whether or not the range was empty. An absent entry gives location -1, which GL
  // ignores.
  glUniform1f(At(locations, softshadow::kSelfShadowBias), selfShadowBias);
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
