#pragma once
// A composition's alpha shadow maps, by layer key and light: rendered once
// per light frustum and reused by later frames until the owner clears the
// cache. Counts the bytes of the textures its maps hold, each texture once
// however many maps share it. Rendering runs on the render thread; the
// resource manager may ask the usage or clear it from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace kavo::lumo::lib {

class AbstractMaterial;
class AlphaShadowMap;
class Camera;
class Renderer;
struct LightData;

class AlphaShadowMapCache : public AbstractResourceCache {
 public:
  static constexpr int32_t kLimitMiB = 100;
  using MapList = std::vector<std::shared_ptr<AlphaShadowMap>>;

  // Maps of `width` x `height` pixels.
  AlphaShadowMapCache(int32_t width, int32_t height);
  ~AlphaShadowMapCache() override;

  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  // Forgets every map (holders keep theirs) and counts 0 bytes.
  void Clear() override;

  // Renders the maps the cache lacks under `layerKey` for every light that
  // casts shadows, frustum by frustum; the composition material (a
  // ShadowSceneSource) gives the scene. `flag` turns camera-facing lists
  // toward the light in the list collection. Stops when the renderer is
  // cancelled; a frustum whose pass was cancelled stores nothing.
  void UpdateShadowMaps(uint8_t flag, Renderer& renderer, int32_t quality,
                        const std::shared_ptr<Camera>& compositionCamera, double scale, const std::wstring& layerKey,
                        const LightDataList& lights, AbstractMaterial* compositionMaterial);
  // For each light that casts shadows and has maps under `layerKey`: its
  // maps under its ID text, unless `out` has that ID already.
  void CollectShadowMaps(const std::wstring& layerKey, const LightDataList& lights, AlphaShadowMapTable& out) const;
  // Appends `maps` under (layerKey, lightID) and counts their textures.
  void StoreShadowMaps(const std::wstring& layerKey, const std::wstring& lightID, const MapList& maps);

  int32_t MapWidth() const { return width_; }
  int32_t MapHeight() const { return height_; }
  // The maps under (layerKey, lightID); empty when there are none.
  MapList Maps(const std::wstring& layerKey, const std::wstring& lightID) const;

 private:
  // Whether a map under (layerKey, lightID) came from frustum `index`.
  bool HasFrustum(const std::wstring& layerKey, const std::wstring& lightID, int32_t index) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::wstring, std::unordered_map<std::wstring, MapList>> maps_;
  // GL names of the textures counted in the used bytes.
  std::unordered_set<uint32_t> counted_;
  int32_t width_;
  int32_t height_;
};

}  // namespace kavo::lumo::lib
