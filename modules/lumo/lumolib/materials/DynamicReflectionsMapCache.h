#pragma once
// A composition's dynamic reflection maps (cube faces and planar mirrors)
// of `mapSize` pixels, by layer key. The reflection pre-pass fills it; the
// frame render empties it before that pass.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/CanvasMapCache.h"

namespace kavo::lumo::lib {

class ResourceManager;

class DynamicReflectionsMapCache : public CanvasMapCache {
 public:
  DynamicReflectionsMapCache(std::weak_ptr<ResourceManager> resources, int32_t mapSize)
      : resources_(std::move(resources)), mapSize_(mapSize) {}

  int32_t MapSize() const { return mapSize_; }
  std::shared_ptr<ResourceManager> Resources() const { return resources_.lock(); }

 private:
  std::weak_ptr<ResourceManager> resources_;
  int32_t mapSize_;
};

}  // namespace kavo::lumo::lib
