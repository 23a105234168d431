#include "modules/lumo/lumolib/materials/CanvasMapCache.h"

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace kavo::lumo::lib {

namespace {

int64_t CanvasBytes(const std::shared_ptr<Canvas>& canvas) {
  return canvas && canvas->Texture() ? canvas->Texture()->ByteSize() : 0;
}

}  // namespace

CanvasMapCache::CanvasMapCache() { limitBytes_ = kLimitMiB * kMiB; }

CanvasMapCache::~CanvasMapCache() = default;

void CanvasMapCache::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::Usage(usedBytes, limitBytes);
}

void CanvasMapCache::SetLimit(int32_t limitMiB) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::SetLimit(limitMiB);
}

void CanvasMapCache::Clear() {
  // Textures go back to the pool outside the lock.
  std::unordered_map<std::wstring, std::shared_ptr<Canvas>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(maps_);
    Locked_ClearMore();
    usedBytes_ = 0;
  }
}

std::shared_ptr<Canvas> CanvasMapCache::FindMap(const std::wstring& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = maps_.find(key);
  return found != maps_.end() ? found->second : nullptr;
}

void CanvasMapCache::StoreMap(const std::wstring& key, std::shared_ptr<Canvas> map) {
  std::shared_ptr<Canvas> old;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = maps_[key];
  usedBytes_ += CanvasBytes(map) - CanvasBytes(slot);
  old = std::move(slot);
  slot = std::move(map);
}

size_t CanvasMapCache::MapCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maps_.size();
}

}  // namespace kavo::lumo::lib
