/*
 * Keeps rendered alpha shadow maps by layer key, then by light ID text, behind one mutex taken by
 * every reader and writer. UpdateShadowMaps renders, per shadow-casting light, only the frustums
 * HasFrustum does not find. It passes each non-empty result to StoreShadowMaps, which appends it
 * and adds the bytes of textures not yet counted. Maps and CollectShadowMaps read the stored
 * lists; Clear empties both lists and count.
 */
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"

#include <algorithm>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "modules/lumo/lumolib/shadows/ShadowLightRules.h"

namespace kavo::lumo::lib {

AlphaShadowMapCache::AlphaShadowMapCache(int32_t width, int32_t height) : width_(width), height_(height) {
  // The byte limit starts at kLimitMiB, 100 MiB.
  limitBytes_ = kLimitMiB * kMiB;
  maps_.reserve(8);
}

AlphaShadowMapCache::~AlphaShadowMapCache() = default;

// Locked so a call from another thread reads the counters between, never during, a store or clear
// on the render thread.
void AlphaShadowMapCache::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::Usage(usedBytes, limitBytes);
}

void AlphaShadowMapCache::SetLimit(int32_t limitMiB) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::SetLimit(limitMiB);
}

void AlphaShadowMapCache::Clear() {
  std::unordered_map<std::wstring, std::unordered_map<std::wstring, MapList>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping leaves maps_ empty and moves every list into `dropped`, which drops the cache's
    // share of the maps when it goes out of scope. Clearing counted_ with the bytes means a
    // texture stored again later is counted again.
    dropped.swap(maps_);
    maps_.reserve(8);
    counted_.clear();
    usedBytes_ = 0;
  }
  // The textures go back to the pool outside the lock.
}

// Returns a copy, so callers walk the list after the lock is released.
AlphaShadowMapCache::MapList AlphaShadowMapCache::Maps(const std::wstring& layerKey,
                                                       const std::wstring& lightID) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto layer = maps_.find(layerKey);
  if (layer == maps_.end()) return {};
  const auto light = layer->second.find(lightID);
  return light == layer->second.end() ? MapList{} : light->second;
}

bool AlphaShadowMapCache::HasFrustum(const std::wstring& layerKey, const std::wstring& lightID, int32_t index) const {
  const MapList maps = Maps(layerKey, lightID);
  return std::any_of(maps.begin(), maps.end(), [&](const auto& map) { return map && map->FrustumIndex() == index; });
}

void AlphaShadowMapCache::StoreShadowMaps(const std::wstring& layerKey, const std::wstring& lightID,
                                          const MapList& maps) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<AlphaShadowMap>& map : maps) {
    if (!map) continue;
    // Insert into counted_ succeeds only for a GL name not yet seen. Four maps sharing one alpha
    // and one spread target, each with its own depth texture, add 6 textures, not 12.
    for (const auto* texture : {map->AlphaTarget().get(), map->SpreadTarget().get(), map->DepthTexture().get()}) {
      // A target shared by up to four maps is one texture.
      if (texture && counted_.insert(texture->name).second) usedBytes_ += texture->ByteSize();
    }
  }
  auto& layer = maps_[layerKey];
  if (layer.empty()) layer.reserve(8);
  MapList& stored = layer[lightID];
  // Appends rather than replaces; null entries are kept though nothing is counted for them.
  stored.insert(stored.end(), maps.begin(), maps.end());
}

void AlphaShadowMapCache::CollectShadowMaps(const std::wstring& layerKey, const LightDataList& lights,
                                            AlphaShadowMapTable& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto layer = maps_.find(layerKey);
  if (layer == maps_.end()) return;
  for (const std::shared_ptr<LightData>& light : lights) {
    if (!light || !light->castShadows) continue;
    std::wstring id = light->id.ToWString();
    const auto found = layer->second.find(id);
    // For lights with the same ID the first wins, and an ID already in `out` keeps its earlier
    // list.
    if (found == layer->second.end() || out.count(id) != 0) continue;
    out.emplace(std::move(id), found->second);
  }
}

void AlphaShadowMapCache::UpdateShadowMaps(uint8_t flag, Renderer& renderer, int32_t quality,
                                           const std::shared_ptr<Camera>& compositionCamera, double scale,
                                           const std::wstring& layerKey, const LightDataList& lights,
                                           AbstractMaterial* compositionMaterial) {
  if (renderer.IsCancelled()) return;
  const std::shared_ptr<AlphaShadowMapRenderer> shadows = renderer.AlphaShadowMaps();
  if (!shadows) return;
  for (const std::shared_ptr<LightData>& light : lights) {
    if (renderer.IsCancelled()) return;
    if (!light || !light->castShadows) continue;
    const std::wstring id = light->id.ToWString();
    // A singular light matrix leaves `view` at the identity, so the face frustums sit at the world
    // origin.
    Matrix4 view;
    if (Matrix4::IsInvertible(light->matrix)) {
      view = light->matrix;
      view.Invert();
    }
    for (const int32_t index : ShadowLightFrustums(light->kind, light->spotHalfAngle)) {
      // Already rendered frustums are skipped, so each one is stored once and repeated calls
      // render only what is missing.
      if (HasFrustum(layerKey, id, index)) continue;
      const std::shared_ptr<Camera> frustumCamera =
          CreateLightFrustums(view, width_, height_, index, kLightAxisFieldOfView);
      MapList maps;
      const int32_t result = shadows->RenderLightFrustum(
          flag, renderer, quality, static_cast<float>(scale), light->kind, light->shadowDiffusion, light->spotHalfAngle,
          compositionCamera, frustumCamera, index, compositionMaterial, width_, height_, maps);
      // A result of 2, like cancellation, ends the whole update and keeps nothing of this frustum.
      // An empty result stores nothing, so the next call tries this frustum again.
      if (result == 2 || renderer.IsCancelled()) return;
      if (!maps.empty()) StoreShadowMaps(layerKey, id, maps);
    }
  }
}

}  // namespace kavo::lumo::lib
