/*
 * Implements the byte-counted map cache. Usage, SetLimit, Clear, FindMap and MapCount hold mutex_
 * for their whole body, while MightFit and StoreMap first let RebalanceFor free the lock during
 * the manager's rebalance. StoreMap then drops the key's old map, has Locked_MakeRoom push out
 * unheld maps oldest first, and inserts. Canvases taken out are gathered in a local container
 * declared before the lock, so they are released only after it is given up.
 */
#include "modules/lumo/lumolib/materials/CanvasMapCache.h"

#include <utility>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

namespace kavo::lumo::lib {

// The limit starts at 100 MiB, counted in bytes.
CanvasMapCache::CanvasMapCache() { limitBytes_ = kLimitMiB * kMiB; }

CanvasMapCache::~CanvasMapCache() = default;

int64_t CanvasMapCache::MapBytes(const std::shared_ptr<Canvas>& map) {
  // A null map, or one without a texture, counts 0 bytes.
  return map && map->Texture() ? static_cast<int64_t>(map->Texture()->ByteSize()) : 0;
}

void CanvasMapCache::SetManager(std::weak_ptr<ResourceManager> manager) {
  std::lock_guard<std::mutex> lock(mutex_);
  manager_ = std::move(manager);
}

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
  Maps dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The maps move into `dropped`, which is destroyed when the function returns, after the inner
    // block has unlocked.
    std::swap(dropped, maps_);
    Locked_ClearMore();
    usedBytes_ = 0;
  }
}

std::shared_ptr<Canvas> CanvasMapCache::FindMap(const std::wstring& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::shared_ptr<Canvas>* found = maps_.Find(key);
  return found ? *found : nullptr;
}

void CanvasMapCache::RebalanceFor(int64_t bytes, std::unique_lock<std::mutex>& lock) {
  // Example: with 90 MiB used and a 100 MiB limit, a 20 MiB map calls for a rebalance and a 10 MiB
  // map does not.
  if (usedBytes_ + bytes <= limitBytes_) return;
  std::shared_ptr<ResourceManager> manager = manager_.lock();
  if (!manager) return;
  // Other threads may change the maps while the lock is free, so both callers read usedBytes_ and
  // limitBytes_ again after this returns.
  lock.unlock();
  manager->RebalanceCaches();
  lock.lock();
}

bool CanvasMapCache::MightFit(int64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  RebalanceFor(bytes, lock);
  // Only the limit is tested, not the current usage: evictions may still make room, which StoreMap
  // settles.
  return bytes <= limitBytes_;
}

bool CanvasMapCache::Locked_MakeRoom(int64_t bytes, std::vector<std::shared_ptr<Canvas>>& dropped) {
  // A map larger than the whole limit is refused before anything is pushed out.
  if (bytes > limitBytes_) return false;
  // A map held elsewhere is in use by the frame being drawn: pushing it out
  // would free nothing and lose the hit.
  const auto unheld = [](const std::shared_ptr<Canvas>& map) { return map.use_count() <= 1; };
  std::pair<std::wstring, std::shared_ptr<Canvas>> oldest;
  while (usedBytes_ + bytes > limitBytes_ && maps_.PopOldestWhere(unheld, oldest)) {
    usedBytes_ -= MapBytes(oldest.second);
    dropped.push_back(std::move(oldest.second));
  }
  return usedBytes_ + bytes <= limitBytes_;
}

bool CanvasMapCache::StoreMap(const std::wstring& key, std::shared_ptr<Canvas> map) {
  std::vector<std::shared_ptr<Canvas>> dropped;  // released after the lock
  const int64_t bytes = MapBytes(map);
  std::unique_lock<std::mutex> lock(mutex_);
  RebalanceFor(bytes, lock);
  // The key's old map goes whatever happens: a caller replacing it no
  // longer wants it.
  if (std::shared_ptr<Canvas>* old = maps_.Find(key)) {
    // The old map's bytes leave the count before the room check, so replacing a map with one of
    // the same size needs no eviction.
    usedBytes_ -= MapBytes(*old);
    dropped.push_back(std::move(*old));
    maps_.Erase(key);
  }
  // On refusal the old map is already gone, so the key ends with no map at all.
  if (!Locked_MakeRoom(bytes, dropped)) return false;
  usedBytes_ += bytes;
  maps_.Put(key, std::move(map));
  lock.unlock();
  return true;
}

size_t CanvasMapCache::MapCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maps_.Size();
}

}  // namespace kavo::lumo::lib
