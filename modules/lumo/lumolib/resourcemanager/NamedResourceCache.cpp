/*
 * A byte-budgeted cache of textures and vertex buffers under wide-string keys, evicting the least
 * recently used entries first. entries_ maps keys to entries, order_ lists the same key and entry
 * pairs oldest first, and usedBytes_ is the sum of their sizes; InvariantsHold checks that the
 * three agree. Every public method takes mutex_, and the Locked_ helpers expect it held. Removed
 * entries go into a Dropped list declared before the lock, so they are destroyed only after the
 * mutex is released. An insertion that does not fit first asks the manager to rebalance, with the
 * lock released, and then evicts the oldest entries.
 */
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"

#include <algorithm>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"

namespace kavo::lumo::lib {

// The limit is given here directly in bytes, whereas SetLimit takes MiB.
NamedResourceCache::NamedResourceCache(int64_t limitBytes) { limitBytes_ = limitBytes; }

NamedResourceCache::~NamedResourceCache() = default;

void NamedResourceCache::SetManager(std::weak_ptr<ResourceManager> manager) {
  std::lock_guard<std::mutex> lock(mutex_);
  manager_ = std::move(manager);
}

// Size by kind; a null pointer, a variant holding the other alternative, or an unknown kind all
// count as 0.
int64_t NamedResourceCache::EntryByteSize(const CacheResource& entry) {
  if (entry.kind == CacheResourceKind_Texture) {
    const auto* texture = std::get_if<0>(&entry.resource);
    return texture && *texture ? static_cast<int64_t>((*texture)->ByteSize()) : 0;
  }
  if (entry.kind == CacheResourceKind_VertexBuffer) {
    const auto* buffer = std::get_if<1>(&entry.resource);
    return buffer && *buffer ? (*buffer)->ByteSize() : 0;
  }
  return 0;
}

// Moves the pair to the back of order_, making it the most recent; a pair not in the list is left
// alone.
void NamedResourceCache::Locked_Touch(const std::wstring& key, const EntryPtr& entry) {
  auto it = std::find_if(order_.begin(), order_.end(),
                         [&](const auto& pair) { return pair.second == entry && pair.first == key; });
  if (it == order_.end()) return;
  auto pair = std::move(*it);
  order_.erase(it);
  order_.push_back(std::move(pair));
}

NamedResourceCache::EntryPtr NamedResourceCache::Locked_Find(const std::wstring& key, int32_t kind) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  EntryPtr entry = it->second;
  Locked_Touch(key, entry);
  // The key is touched even when its kind differs and nullptr is returned, so a lookup of the
  // wrong kind still refreshes the entry's recency.
  return entry->kind == kind ? entry : nullptr;
}

bool NamedResourceCache::Find(const std::wstring& key, std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  std::lock_guard<std::mutex> lock(mutex_);
  EntryPtr entry = Locked_Find(key, CacheResourceKind_Texture);
  if (!entry) return false;
  // On false, the caller's pointer is left unchanged.
  texture = std::get<0>(entry->resource);
  return true;
}

bool NamedResourceCache::Find(const std::wstring& key, std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  EntryPtr entry = Locked_Find(key, CacheResourceKind_VertexBuffer);
  if (!entry) return false;
  buffer = std::get<1>(entry->resource);
  return true;
}

// The entry goes into dropped rather than being destroyed here, so its resource is released once
// the caller's lock is gone.
void NamedResourceCache::Locked_Erase(const std::wstring& key, const EntryPtr& entry, Dropped& dropped) {
  auto it = std::find_if(order_.begin(), order_.end(),
                         [&](const auto& pair) { return pair.second == entry && pair.first == key; });
  if (it != order_.end()) order_.erase(it);
  entries_.erase(key);
  usedBytes_ -= EntryByteSize(*entry);
  dropped.push_back(entry);
}

bool NamedResourceCache::Locked_Remove(const std::wstring& key, Dropped& dropped) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  EntryPtr entry = it->second;
  Locked_Erase(key, entry, dropped);
  return true;
}

bool NamedResourceCache::Locked_Store(const std::wstring& key, EntryPtr entry, Dropped& dropped) {
  // Between the rebalancing and now another thread may have stored the same
  // key: its entry goes, or the map would keep it while the budget counts
  // both.
  Locked_Remove(key, dropped);
  const int64_t size = EntryByteSize(*entry);
  // An entry larger than the whole limit is refused without evicting anything; any old entry under
  // the key has already been removed above.
  if (size > limitBytes_) return false;
  // For example, with limit 100, used 90 and size 10, the sum 100 enters this block, but the loop
  // test 100 < 100 fails, so nothing is evicted and the cache is filled exactly to its limit.
  if (usedBytes_ + size >= limitBytes_) {
    while (limitBytes_ < usedBytes_ + size && !order_.empty()) {
      auto oldest = std::move(order_.front());
      order_.erase(order_.begin());
      entries_.erase(oldest.first);
      usedBytes_ -= EntryByteSize(*oldest.second);
      dropped.push_back(std::move(oldest.second));
    }
    // When eviction emptied the list and the entry still does not fit, the entries evicted so far
    // stay evicted.
    if (limitBytes_ < usedBytes_ + size) return false;
  }
  usedBytes_ += size;
  entries_[key] = entry;
  order_.emplace_back(key, std::move(entry));
  return true;
}

// With replace, the old entry is removed before the free room is measured, so its bytes count as
// free and may spare a rebalance. Without it, Locked_Store still drops any entry under the key.
bool NamedResourceCache::InsertEntry(const std::wstring& key, EntryPtr entry, bool replace) {
  Dropped dropped;
  std::unique_lock<std::mutex> lock(mutex_);
  if (replace) Locked_Remove(key, dropped);
  const int64_t size = EntryByteSize(*entry);
  std::shared_ptr<ResourceManager> manager = manager_.lock();
  // A rebalance is asked only when the free room is smaller than the entry and the manager still
  // exists.
  if (limitBytes_ - usedBytes_ < size && manager) {
    // The manager's lock is never taken inside ours: it calls back into
    // Usage and SetLimit.
    lock.unlock();
    manager->RebalanceCaches();
    lock.lock();
  }
  const bool stored = Locked_Store(key, std::move(entry), dropped);
  lock.unlock();
  // A refused store asks for one more rebalance, after the lock is released.
  if (!stored && manager) manager->RebalanceCaches();
  return stored;
}

bool NamedResourceCache::Insert(const std::wstring& key, std::shared_ptr<zytl::gl::ZyTexture> texture) {
  auto entry = std::make_shared<CacheResource>();
  entry->kind = CacheResourceKind_Texture;
  entry->resource.emplace<0>(std::move(texture));
  return InsertEntry(key, std::move(entry), false);
}

bool NamedResourceCache::Insert(const std::wstring& key, std::shared_ptr<zytl::gl::ZyVertexBufferObject> buffer) {
  auto entry = std::make_shared<CacheResource>();
  entry->kind = CacheResourceKind_VertexBuffer;
  entry->resource.emplace<1>(std::move(buffer));
  return InsertEntry(key, std::move(entry), false);
}

bool NamedResourceCache::Replace(const std::wstring& key, std::shared_ptr<zytl::gl::ZyTexture> texture) {
  auto entry = std::make_shared<CacheResource>();
  entry->kind = CacheResourceKind_Texture;
  entry->resource.emplace<0>(std::move(texture));
  return InsertEntry(key, std::move(entry), true);
}

bool NamedResourceCache::Remove(const std::wstring& key) {
  Dropped dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  return Locked_Remove(key, dropped);
}

// Removes every entry whose key contains text anywhere; the matches are collected first because
// erasing from entries_ while walking it would invalidate the loop.
bool NamedResourceCache::RemoveMatching(const std::wstring& text) {
  // Every key contains the empty text: a caller's empty name must not
  // empty the whole cache.
  if (text.empty()) return false;
  Dropped dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::wstring, EntryPtr>> matching;
  for (const auto& entry : entries_)
    if (entry.first.find(text) != std::wstring::npos) matching.push_back(entry);
  for (const auto& entry : matching) Locked_Erase(entry.first, entry.second, dropped);
  // True when at least one entry was removed.
  return !matching.empty();
}

size_t NamedResourceCache::EntryCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

int64_t NamedResourceCache::UsedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return usedBytes_;
}

int64_t NamedResourceCache::LimitBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limitBytes_;
}

std::vector<std::wstring> NamedResourceCache::KeysByRecency() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::wstring> keys;
  keys.reserve(order_.size());
  for (const auto& pair : order_) keys.push_back(pair.first);
  return keys;
}

// Each entry's pair is counted across the whole order_ list, so the check takes time quadratic in
// the entry count.
bool NamedResourceCache::InvariantsHold() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (order_.size() != entries_.size()) return false;
  int64_t sum = 0;
  for (const auto& entry : entries_) {
    const auto count = std::count_if(order_.begin(), order_.end(), [&](const auto& pair) {
      return pair.first == entry.first && pair.second == entry.second;
    });
    if (count != 1) return false;
    sum += EntryByteSize(*entry.second);
  }
  return sum == usedBytes_;
}

void NamedResourceCache::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  usedBytes = usedBytes_;
  limitBytes = limitBytes_;
}

void NamedResourceCache::SetLimit(int32_t limitMiB) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A lower limit evicts nothing here; entries over it stay until the next store evicts the
  // oldest.
  limitBytes_ = AbstractResourceCache::LimitBytes(limitMiB);
}

void NamedResourceCache::Clear() {
  Dropped dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries move into dropped, to be destroyed after the lock is released; the counter is reset to
  // 0 without summing sizes.
  for (auto& pair : order_) dropped.push_back(std::move(pair.second));
  order_.clear();
  entries_.clear();
  usedBytes_ = 0;
}

}  // namespace kavo::lumo::lib
