/*
 * Keeps copies of finished canvases, plus side tables, in four recency maps behind one mutex, all
 * keyed by the text MakeKey builds. A picture is copied before the lock is taken and counted by
 * its texture bytes. Storing replaces the key's entry, then evicts the oldest pictures while over
 * the byte limit or key count, always keeping one. The other maps are bounded by key count only.
 * Registration lists, scenes and Remove's picture are dropped into locals declared before the
 * lock, so they are released after it. While disabled, the keyed calls do nothing; Usage,
 * SetLimit, Clear and ItemCount ignore the flag.
 */
#include "modules/lumo/lumolib/renderer/CanvasCache.h"

#include <sstream>
#include <utility>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CanvasCopies.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

namespace kavo::lumo::lib {

namespace {

// A missing item, canvas or texture counts as 0 bytes, so what is added and subtracted stays
// balanced.
int64_t ItemBytes(const CanvasCacheItemPtr& item) {
  if (!item || !item->canvas || !item->canvas->texture) return 0;
  return static_cast<int64_t>(item->canvas->texture->ByteSize());
}

// Order matters: the same light sets in a different order count as changed.
bool SameLightSets(const LightSetList& a, const LightSetList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!LightDataMap::Equals(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

// A key count of 0 is raised to 1, so every map can hold at least one entry.
CanvasCache::CanvasCache(int64_t limitBytes, size_t maxKeys)
    : maxKeys_(maxKeys == 0 ? 1 : maxKeys), layerMaterialCache_(std::make_shared<LayerMaterialCache>()) {
  limitBytes_ = limitBytes;
  // The layer material cache starts in the same state as enabled_, which is on.
  layerMaterialCache_->SetEnabled(enabled_);
}

CanvasCache::~CanvasCache() {
  // Deregisters only while the manager still exists; the weak pointer does not keep the manager
  // alive.
  if (auto manager = manager_.lock()) manager->DeregisterCache(this, false);
}

void CanvasCache::RegisterWith(const std::shared_ptr<ResourceManager>& manager) {
  if (!manager) return;
  // The old manager is left before the new one is joined, so the cache is registered with at most
  // one manager.
  if (auto old = manager_.lock()) old->DeregisterCache(this, false);
  manager_ = manager;
  manager->RegisterCache(this);
}

std::wstring CanvasCache::MakeKey(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                                  const RendererSettings& settings) {
  std::wostringstream key;
  key << objectID.ToWString() << L"_" << name << L"_" << settings.settingsId.ToWString() << L"_" << frame;
  return key.str();
}

CanvasCacheItemPtr CanvasCache::Find(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                                     const RendererSettings& settings) {
  return FindItem(MakeKey(frame, name, objectID, settings));
}

void CanvasCache::StoreActiveCanvas(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                                    const RendererSettings& settings, Renderer& renderer) {
  if (!IsEnabled()) return;
  const auto& surface = renderer.Surface();
  if (!surface) return;  // no GL members: nothing was drawn to keep
  StoreCanvas(frame, name, objectID, settings, renderer, surface->ActiveCanvas());
}

void CanvasCache::StoreCanvas(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                              const RendererSettings& settings, Renderer& renderer, const CanvasPtr& canvas) {
  // A null canvas is ignored.
  if (!IsEnabled() || !canvas) return;
  const auto& surface = renderer.Surface();
  if (!surface) return;
  // Copied outside the lock: GL work, and the pool may call the resource
  // manager, which may ask this cache for its usage.
  CanvasPtr copy;
  CopyToNewCanvas(copy, renderer.GetResourceManager(), *canvas, *surface, settings.qualityIndex);
  std::lock_guard<std::mutex> lock(mutex_);
  Locked_Store(MakeKey(frame, name, objectID, settings), std::move(copy));
}

void CanvasCache::Locked_Store(const std::wstring& key, CanvasPtr copy) {
  auto item = std::make_shared<CanvasCacheItem>();
  item->canvas = std::move(copy);
  // The old item's bytes come off before the new item's are added, so a replaced picture is not
  // counted twice.
  if (const CanvasCacheItemPtr* old = items_.Peek(key)) usedBytes_ -= ItemBytes(*old);
  usedBytes_ += ItemBytes(item);
  items_.Put(key, std::move(item));
  Locked_EvictItems();
}

void CanvasCache::Locked_EvictItems() {
  // The newest picture stays even beyond the limit: its render asks for it
  // right after storing it.
  std::pair<std::wstring, CanvasCacheItemPtr> dropped;
  // Example: limit 256 MiB with two pictures of 200 MiB each. Storing the second gives 400 > 256
  // and pops the first, leaving 200. A lone 300 MiB picture would stay, because the loop needs
  // more than one item.
  while ((usedBytes_ > limitBytes_ || items_.Size() > maxKeys_) && items_.Size() > 1 && items_.PopOldest(dropped)) {
    usedBytes_ -= ItemBytes(dropped.second);
  }
}

// Stops once the map is within maxKeys_ or has nothing left to pop; unlike pictures, no entry is
// spared.
template <typename Value>
void CanvasCache::Locked_Bound(RecencyMap<std::wstring, Value>& map, std::vector<Value>& dropped) {
  std::pair<std::wstring, Value> oldest;
  while (map.Size() > maxKeys_ && map.PopOldest(oldest)) dropped.push_back(std::move(oldest.second));
}

void CanvasCache::RegisterDependencies(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                                       const RendererSettings& settings, const TriangleListVector& lists) {
  std::vector<std::vector<TriangleListVector>> dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  const std::wstring key = MakeKey(frame, name, objectID, settings);
  // An existing key gets another record appended and no bound check, since the key count did not
  // grow.
  if (auto* records = registrations_.Find(key)) {
    records->push_back(lists);
    return;
  }
  registrations_.Put(key, {lists});
  Locked_Bound(registrations_, dropped);
}

bool CanvasCache::DependenciesChanged(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                                      const RendererSettings& settings, const LightSetList& lightSets) {
  std::vector<LightSetList> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return false;
  const std::wstring key = MakeKey(frame, name, objectID, settings);
  // A difference replaces the stored sets, so a repeat call with the same sets returns false.
  if (LightSetList* stored = lightSets_.Find(key)) {
    if (SameLightSets(*stored, lightSets)) return false;
    *stored = lightSets;
    return true;
  }
  // A key seen for the first time counts as changed.
  lightSets_.Put(key, lightSets);
  Locked_Bound(lightSets_, dropped);
  return true;
}

void CanvasCache::Remove(int32_t frame, const std::wstring& name, const zytl::ZyID& objectID,
                         const RendererSettings& settings) {
  std::vector<TriangleListVector> droppedLists;  // released after the lock
  CanvasCacheItemPtr droppedItem;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  const std::wstring key = MakeKey(frame, name, objectID, settings);
  // The registrations are moved out and the picture copied out before the erases, so both are
  // released after the lock.
  if (auto* old = registrations_.Find(key)) droppedLists = std::move(*old);
  if (auto* old = items_.Find(key)) droppedItem = *old;
  registrations_.Erase(key);
  // Bytes are subtracted only when a picture was stored under the key.
  if (const CanvasCacheItemPtr* old = items_.Peek(key)) usedBytes_ -= ItemBytes(*old);
  items_.Erase(key);
}

void CanvasCache::SetEnabled(bool on) {
  {
    // enabled_ changes under the lock; the layer material cache is told outside it.
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = on;
  }
  // The change lists are emptied before the layer material cache is switched back on.
  if (on) layerMaterialCache_->ClearChangeLists();
  layerMaterialCache_->SetEnabled(on);
}

bool CanvasCache::IsEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

TriangleListVector CanvasCache::FirstRegistration(const std::wstring& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return {};
  const auto* records = registrations_.Peek(key);
  // A key whose record list is empty also yields an empty result.
  return records && !records->empty() ? records->front() : TriangleListVector{};
}

size_t CanvasCache::RegistrationCount(const std::wstring& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return 0;
  const auto* records = registrations_.Peek(key);
  return records ? records->size() : 0;
}

CanvasCacheItemPtr CanvasCache::FindItem(const std::wstring& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return nullptr;
  CanvasCacheItemPtr* found = items_.Find(key);
  return found ? *found : nullptr;
}

void CanvasCache::EraseItem(const std::wstring& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  if (const CanvasCacheItemPtr* old = items_.Peek(key)) usedBytes_ -= ItemBytes(*old);
  items_.Erase(key);
}

std::shared_ptr<PrimitiveTree> CanvasCache::FindScene(const std::wstring& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return nullptr;
  auto* found = sceneMap_.Find(key);
  return found ? *found : nullptr;
}

void CanvasCache::StoreScene(const std::wstring& key, std::shared_ptr<PrimitiveTree> scene) {
  std::vector<std::shared_ptr<PrimitiveTree>> dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  // A replacement keeps the key count the same, so there is no bound check; the old scene goes
  // into dropped.
  if (auto* old = sceneMap_.Find(key)) {
    dropped.push_back(std::move(*old));
    *old = std::move(scene);
    return;
  }
  sceneMap_.Put(key, std::move(scene));
  Locked_Bound(sceneMap_, dropped);
}

void CanvasCache::EraseScene(const std::wstring& key) {
  std::shared_ptr<PrimitiveTree> dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  if (auto* old = sceneMap_.Find(key)) dropped = std::move(*old);
  sceneMap_.Erase(key);
}

void CanvasCache::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both values are read together under the lock, whether or not the cache is enabled.
  usedBytes = usedBytes_;
  limitBytes = limitBytes_;
}

void CanvasCache::SetLimit(int32_t limitMiB) {
  // Eviction waits for the next store: dropping textures here could reach
  // back into the resource manager, whose lock the caller holds.
  std::lock_guard<std::mutex> lock(mutex_);
  limitBytes_ = LimitBytes(limitMiB);
}

void CanvasCache::Clear() {
  // Released outside the lock, for the same reason.
  RecencyMap<std::wstring, CanvasCacheItemPtr> items;
  RecencyMap<std::wstring, std::vector<TriangleListVector>> registrations;
  RecencyMap<std::wstring, std::shared_ptr<PrimitiveTree>> scenes;
  RecencyMap<std::wstring, LightSetList> lightSets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping moves each map into a local. Its entries are released when those locals leave
    // scope, after the inner block has unlocked.
    std::swap(items, items_);
    std::swap(registrations, registrations_);
    std::swap(scenes, sceneMap_);
    std::swap(lightSets, lightSets_);
    // Reset along with the items, because the maps swapped in are empty.
    usedBytes_ = 0;
  }
}

size_t CanvasCache::ItemCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts entries hidden by disabling too, since enabled_ is not checked.
  return items_.Size();
}

}  // namespace kavo::lumo::lib
