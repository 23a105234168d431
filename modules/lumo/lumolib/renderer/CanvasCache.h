#pragma once
// Finished layer pictures, stored as private canvas copies under text keys
// (object ID, name, render-settings ID, frame), so an unchanged layer is not
// drawn again; beside them the light sets each picture was lit with, the
// triangle lists a layer was built from and the scenes of composition
// materials. Every entry may be dropped at any time: a miss only re-renders
// or rebuilds. Pictures are evicted least recently used beyond the byte
// limit (set by the resource manager), the other maps beyond a key count.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/renderer/CanvasCacheItem.h"
#include "modules/lumo/lumolib/renderer/RecencyMap.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace kavo::lumo::lib {

class LayerMaterialCache;
class PrimitiveTree;
class Renderer;
class ResourceManager;
class TriangleList;
struct RendererSettings;

using TriangleListVector = std::vector<std::shared_ptr<TriangleList>>;
using LightSetList = std::vector<LightDataMap>;

class CanvasCache : public AbstractResourceCache {
 public:
  // Pictures kept until the resource manager gives the cache a limit.
  static constexpr int64_t kDefaultLimitBytes = 256 * kMiB;
  // Keys kept in each of the registration, scene and light-set maps.
  static constexpr size_t kDefaultMaxKeys = 4096;

  explicit CanvasCache(int64_t limitBytes = kDefaultLimitBytes, size_t maxKeys = kDefaultMaxKeys);
  ~CanvasCache() override;
  CanvasCache(const CanvasCache&) = delete;
  CanvasCache& operator=(const CanvasCache&) = delete;

  static std::wstring MakeKey(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                              const RendererSettings& settings);

  // Empty when absent or disabled.
  CanvasCacheItemPtr Find(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                          const RendererSettings& settings);
  // A copy of the surface's active canvas replaces the key's picture. Copy
  // failures (ZyGLexception "Could not create a Canvas") pass through.
  void StoreActiveCanvas(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                         const RendererSettings& settings, Renderer& renderer);
  // The same with `canvas` as the source.
  void StoreCanvas(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                   const RendererSettings& settings, Renderer& renderer, const CanvasPtr& canvas);
  // Adds a record; earlier records under the key stay.
  void RegisterDependencies(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                            const RendererSettings& settings, const TriangleListVector& lists);
  // True when the light sets differ from those stored under the key (which
  // they then replace); false when disabled or equal.
  bool DependenciesChanged(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                           const RendererSettings& settings, const LightSetList& lightSets);
  // Drops the key's registrations and picture.
  void Remove(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID, const RendererSettings& settings);

  // Off hides every entry without dropping it; on also empties the layer
  // material cache's change lists. The layer material cache follows.
  void SetEnabled(bool on);
  bool IsEnabled() const;

  // --- By a key made with MakeKey; nothing while disabled. ---
  // The first registration recorded under the key; empty when none.
  TriangleListVector FirstRegistration(const std::wstring& key) const;
  size_t RegistrationCount(const std::wstring& key) const;
  CanvasCacheItemPtr FindItem(const std::wstring& key);
  void EraseItem(const std::wstring& key);
  // Built scenes of the composition materials.
  std::shared_ptr<PrimitiveTree> FindScene(const std::wstring& key);
  void StoreScene(const std::wstring& key, std::shared_ptr<PrimitiveTree> scene);
  void EraseScene(const std::wstring& key);

  // Registers the cache with `manager`, which then sets its limit and may
  // clear it; the cache deregisters itself when it goes.
  void RegisterWith(const std::shared_ptr<ResourceManager>& manager);

  const std::shared_ptr<LayerMaterialCache>& GetLayerMaterialCache() const { return layerMaterialCache_; }

  // Resource-manager interface (bytes of the stored pictures' textures).
  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  void Clear() override;

  size_t ItemCount() const;

 private:
  void Locked_EvictItems();
  void Locked_Store(const std::wstring& key, CanvasPtr copy);
  // Drops the oldest keys beyond the bound into `dropped`, for the caller
  // to release after unlocking: a dropped list or scene may hold a
  // composition material, whose end deregisters caches with the resource
  // manager, which asks this cache for its usage under its own lock.
  template <typename Value>
  void Locked_Bound(RecencyMap<std::wstring, Value>& map, std::vector<Value>& dropped);

  std::weak_ptr<ResourceManager> manager_;
  mutable std::mutex mutex_;
  size_t maxKeys_;
  RecencyMap<std::wstring, std::vector<TriangleListVector>> registrations_;
  RecencyMap<std::wstring, std::shared_ptr<PrimitiveTree>> sceneMap_;
  bool enabled_ = true;
  RecencyMap<std::wstring, CanvasCacheItemPtr> items_;
  RecencyMap<std::wstring, LightSetList> lightSets_;
  std::shared_ptr<LayerMaterialCache> layerMaterialCache_;
};

}  // namespace kavo::lumo::lib
