#pragma once
// Base of a composition's map caches and of the frame cache: canvases by
// text key, counting the bytes of their textures. A new map that would pass
// the limit first has the resource manager rebalance the budgets, then
// pushes out the least recently used maps that nobody else holds; a map
// that still does not fit is not kept. The resource manager may ask the
// usage or clear it from any thread; the maps are made on the render thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/renderer/RecencyMap.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace kavo::lumo::lib {

class Canvas;
class ResourceManager;

class CanvasMapCache : public AbstractResourceCache {
 public:
  static constexpr int32_t kLimitMiB = 100;

  CanvasMapCache();
  ~CanvasMapCache() override;
  CanvasMapCache(const CanvasMapCache&) = delete;
  CanvasMapCache& operator=(const CanvasMapCache&) = delete;

  // The manager asked to rebalance when a map does not fit; held weakly
  // (the cache may outlive it).
  void SetManager(std::weak_ptr<ResourceManager> manager);

  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  // Maps beyond a lowered limit go at the next store: releasing textures
  // here could reach back into the manager, whose lock the caller holds.
  void SetLimit(int32_t limitMiB) override;
  // Forgets every map (holders keep theirs) and counts 0 bytes.
  void Clear() override;

  // Empty when absent; a hit becomes the most recently used map.
  std::shared_ptr<Canvas> FindMap(const std::wstring& key) const;
  // Replaces the key's map; the bytes of the new texture count. Maps held
  // outside the cache (in use by the frame being drawn) are never pushed
  // out. False when the map is not kept: larger than the limit, or no room
  // beside the maps in use (the caller's share stays valid).
  bool StoreMap(const std::wstring& key, std::shared_ptr<Canvas> map);
  size_t MapCount() const;
  // Bytes a map counts: those of its texture.
  static int64_t MapBytes(const std::shared_ptr<Canvas>& map);

 protected:
  // Forgets the maps under the cache's lock (which the caller holds).
  virtual void Locked_ClearMore() {}
  // True when `bytes` more might fit: within the limit, after a rebalance
  // when they do not fit beside what is stored. Cheap test before a costly
  // copy; StoreMap decides.
  bool MightFit(int64_t bytes);

  mutable std::mutex mutex_;
  std::weak_ptr<ResourceManager> manager_;

 private:
  using Maps = RecencyMap<std::wstring, std::shared_ptr<Canvas>>;
  // Pushes out unheld maps, oldest first, until `bytes` more fit; the
  // pushed-out maps go to `dropped`, released by the caller after unlocking.
  bool Locked_MakeRoom(int64_t bytes, std::vector<std::shared_ptr<Canvas>>& dropped);
  // Asks the manager to rebalance when `bytes` more do not fit; takes and
  // gives back `lock`, which the manager must not see held.
  void RebalanceFor(int64_t bytes, std::unique_lock<std::mutex>& lock);

  mutable Maps maps_;
};

}  // namespace kavo::lumo::lib
