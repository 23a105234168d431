#pragma once
// Base of a composition's map caches: canvases by text key, counting the
// bytes of their textures. The resource manager may ask the usage or clear
// it from any thread; the maps are made on the render thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace kavo::lumo::lib {

class Canvas;

class CanvasMapCache : public AbstractResourceCache {
 public:
  static constexpr int32_t kLimitMiB = 100;

  CanvasMapCache();
  ~CanvasMapCache() override;
  CanvasMapCache(const CanvasMapCache&) = delete;
  CanvasMapCache& operator=(const CanvasMapCache&) = delete;

  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  // Forgets every map (holders keep theirs) and counts 0 bytes.
  void Clear() override;

  // Empty when absent.
  std::shared_ptr<Canvas> FindMap(const std::wstring& key) const;
  // Replaces the key's map; the bytes of the new texture count.
  void StoreMap(const std::wstring& key, std::shared_ptr<Canvas> map);
  size_t MapCount() const;

 protected:
  // Forgets the maps under the cache's lock (which the caller holds).
  virtual void Locked_ClearMore() {}

  mutable std::mutex mutex_;

 private:
  std::unordered_map<std::wstring, std::shared_ptr<Canvas>> maps_;
};

}  // namespace kavo::lumo::lib
