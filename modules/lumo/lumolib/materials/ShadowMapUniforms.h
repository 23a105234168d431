#pragma once
// The shadow part of a lit program's light uniforms (channel-packed alpha
// shadow maps): per light of a draw its shadow colour and opacity, per light
// six shadow-map entries (texture matrix, channel mask, sampler index; 100
// marks an empty entry), and the list of shadow textures to bind, each
// texture once.
//
// The light upload of the lighting shader runs first and tells which texture
// unit it left free; SetShadowMapUniforms goes on from there. It reads of a
// light only its visibility, ID, shadow colour and opacity, and of a shadow
// map only its texture, texture matrix and channel mask, through
// ShadowLightAccess and ShadowMapAccess, so the scene's light records and
// shadow maps plug in as they are (specialise the access for other names).
//
// Every array is sized for the program's light capacity and zeroed; what no
// visible light fills uploads as zero. A range longer than the capacity is
// cut, maps past six per light are ignored, and a map whose texture would
// need a unit at or past GL_MAX_TEXTURE_IMAGE_UNITS (or past the program's
// samplers) gets an empty entry. Shadow textures never take units 10 to 12,
// where the model draws keep their material, environment and reflection
// maps.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "siblings/project/values/KavoColor.h"

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::lumo::lib {

constexpr int32_t kShadowMapsPerLight = 6;
constexpr float kEmptyShadowMapIndex = 100.0f;

// A shadow texture and the unit (counted from GL_TEXTURE0) it is bound to.
struct ShadowMapBinding {
  int32_t unitOffset = 0;
  std::shared_ptr<zytl::gl::ZyTexture> texture;
};
using ShadowMapBindingList = std::vector<ShadowMapBinding>;

// Where a lit program takes the shadow uniforms; -1 (or a short list) for
// what it does not declare.
struct ShadowUniformLocations {
  int32_t shadowColors = -1;             // vec3[capacity]
  int32_t shadowOpacities = -1;          // float[capacity]
  std::vector<int32_t> textureMatrices;  // one mat4 per entry, 6 x capacity
  int32_t channelMasks = -1;             // vec4[6 x capacity]
  int32_t samplerIndices = -1;           // float[6 x capacity]
  std::vector<int32_t> samplers;         // sampler2D k for binding entry k
  int32_t shadowDiffusions = -1;         // float[capacity] (soft shadows)
  int32_t directions = -1;               // vec3[6 x capacity] (soft shadows)
};

// The texture unit (counted from GL_TEXTURE0) of shadow texture `index`
// when the first free unit is `base`: units 10 to 12 are skipped.
int32_t ShadowTextureUnit(int32_t base, int32_t index);

// What the upload reads of a light: by default the light record's fields.
template <class Light>
struct ShadowLightAccess {
  static bool Visible(const Light& light) { return light.visible; }
  static std::wstring IdText(const Light& light) { return light.id.ToWString(); }
  static kavo::project::KavoColor ShadowColor(const Light& light) { return light.shadowColor; }
  static float ShadowOpacity(const Light& light) { return light.shadowOpacity; }
};

// What the upload reads of a shadow map.
template <class Map>
struct ShadowMapAccess {
  static std::shared_ptr<zytl::gl::ZyTexture> Texture(const Map& map) { return map.AlphaTarget(); }
  static zytl::matl::ZyMatrix<4, 4, float> TextureMatrix(const Map& map,
                                                         const zytl::matl::ZyMatrix<4, 4, float>& camera) {
    return map.TextureMatrix(camera);
  }
  static kavo::project::KavoColor ChannelMask(const Map& map) { return map.ChannelMask(); }
};

// Lights [first, last] of a list of `count`, cut to `capacity` lights and to
// the list; empty when first > last afterwards.
struct ShadowLightRange {
  int32_t first = 0;
  int32_t last = -1;
  bool Empty() const { return last < first; }
};
ShadowLightRange ClampShadowLightRange(int32_t capacity, size_t count, int32_t first, int32_t last);

// Fills the slots of one upload and sends them. Needs a current GL context
// with the lit program in use.
class ShadowSlotWriter {
 public:
  // `firstFreeUnit` is a GL_TEXTUREi enumerant. Entries already in
  // `bindings` keep their indices; new textures are appended.
  ShadowSlotWriter(int32_t capacity, bool linearColor, uint32_t firstFreeUnit, int32_t samplerCount,
                   ShadowMapBindingList& bindings);

  // Starts the next light slot.
  void BeginLight(const kavo::project::KavoColor& shadowColor, float shadowOpacity, float shadowDiffusion = 0.0f);
  // False once the current light has six entries.
  bool LightHasRoom() const;
  void AddMap(const std::shared_ptr<zytl::gl::ZyTexture>& texture, const zytl::matl::ZyMatrix<4, 4, float>& matrix,
              const kavo::project::KavoColor& channelMask, const zytl::matl::ZyVector<3, float>& direction = {});
  void AddEmptyEntry();
  // Fills the light's entries up to six.
  void EndLight();

  // Unit offsets and sampler uniforms of the binding list, then the arrays.
  void Upload(const ShadowUniformLocations& locations);

  int32_t LightCount() const { return lights_; }
  int32_t EntryCount() const { return entries_; }

 private:
  // Index of the texture in the binding list, or -1 when it cannot be bound.
  int32_t BindingIndex(const std::shared_ptr<zytl::gl::ZyTexture>& texture);

  int32_t capacity_;
  bool linear_;
  int32_t unitBase_;
  int32_t samplerCount_;
  int32_t maxUnits_;
  ShadowMapBindingList& bindings_;
  std::unordered_map<uint32_t, int32_t> indexByName_;
  std::vector<float> colors_;
  std::vector<float> opacities_;
  std::vector<float> diffusions_;
  std::vector<float> directions_;
  std::vector<float> matrices_;
  std::vector<float> masks_;
  std::vector<float> indices_;
  int32_t lights_ = 0;
  int32_t entries_ = 0;
  int32_t lightEntries_ = 0;
};

// Sets the shadow uniforms of the lit program in use for lights [first,
// last] of `lights`, with `shadowMaps` mapping a light's ID text to its
// shadow maps (a map of lists of shared maps). `cameraMatrix` is handed to
// every map's texture matrix. Appends the textures to bind to `bindings`.
template <class Light, class MapTable>
void SetShadowMapUniforms(int32_t capacity, bool linearColor, const ShadowUniformLocations& locations,
                          const zytl::matl::ZyMatrix<4, 4, float>& cameraMatrix, uint32_t firstFreeUnit,
                          const std::vector<std::shared_ptr<Light>>& lights, int32_t first, int32_t last,
                          const MapTable& shadowMaps, ShadowMapBindingList& bindings) {
  using Map = typename MapTable::mapped_type::value_type::element_type;
  using LightAccess = ShadowLightAccess<Light>;
  using MapAccess = ShadowMapAccess<Map>;

  const ShadowLightRange range = ClampShadowLightRange(capacity, lights.size(), first, last);
  if (range.Empty()) return;
  ShadowSlotWriter writer(capacity, linearColor, firstFreeUnit, static_cast<int32_t>(locations.samplers.size()),
                          bindings);
  for (int32_t i = range.first; i <= range.last; ++i) {
    const auto& light = lights[static_cast<size_t>(i)];
    if (!light || !LightAccess::Visible(*light)) continue;
    writer.BeginLight(LightAccess::ShadowColor(*light), LightAccess::ShadowOpacity(*light));
    const auto found = shadowMaps.find(LightAccess::IdText(*light));
    if (found != shadowMaps.end()) {
      for (const auto& map : found->second) {
        if (!writer.LightHasRoom()) break;
        if (!map) {
          writer.AddEmptyEntry();
          continue;
        }
        writer.AddMap(MapAccess::Texture(*map), MapAccess::TextureMatrix(*map, cameraMatrix),
                      MapAccess::ChannelMask(*map));
      }
    }
    writer.EndLight();
  }
  writer.Upload(locations);
}

// Binds every entry's texture on its unit with edge clamping; unit 0 is
// active afterwards.
void BindShadowMapTextures(const ShadowMapBindingList& bindings);
// Unbinds them again; unit 0 is active afterwards.
void UnbindShadowMapTextures(const ShadowMapBindingList& bindings);

}  // namespace kavo::lumo::lib
