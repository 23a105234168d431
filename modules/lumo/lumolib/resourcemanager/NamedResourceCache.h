#pragma once
// The resource manager's own cache: decoded hardware video frames, image
// textures and model vertex buffers under text keys, least recently used
// first out beyond a byte budget. Every public operation takes the cache's
// lock; none holds it while the manager rebalances the budgets, so the
// manager may call back in (Usage, SetLimit) from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/CacheResource.h"

namespace kavo::lumo::lib {

class ResourceManager;

class NamedResourceCache : public AbstractResourceCache {
 public:
  // Until the manager gives the cache a limit.
  static constexpr int64_t kDefaultLimitBytes = 256 * kMiB;

  explicit NamedResourceCache(int64_t limitBytes = kDefaultLimitBytes);
  ~NamedResourceCache() override;
  NamedResourceCache(const NamedResourceCache&) = delete;
  NamedResourceCache& operator=(const NamedResourceCache&) = delete;

  // The manager asked to rebalance when an entry does not fit; held weakly
  // (the manager owns the cache).
  void SetManager(std::weak_ptr<ResourceManager> manager);

  // Bytes an entry counts: the texture's ByteSize, the vertex buffer's
  // size, 0 for anything else.
  static int64_t EntryByteSize(const CacheResource& entry);

  // True when the key holds a resource of the asked kind. A present key
  // becomes the most recent one even when its kind differs.
  bool Find(const std::wstring& key, std::shared_ptr<zytl::gl::ZyTexture>& texture);
  bool Find(const std::wstring& key, std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer);
  // False when the entry does not fit even after evicting everything older
  // (the caller keeps using its resource uncached). A key that is present
  // (another thread may have stored it meanwhile) loses its old entry.
  bool Insert(const std::wstring& key, std::shared_ptr<zytl::gl::ZyTexture> texture);
  bool Insert(const std::wstring& key, std::shared_ptr<zytl::gl::ZyVertexBufferObject> buffer);
  // Drops the key's entry, then stores the texture as Insert does.
  bool Replace(const std::wstring& key, std::shared_ptr<zytl::gl::ZyTexture> texture);
  // True when the key had an entry.
  bool Remove(const std::wstring& key);
  // Drops every entry whose key contains `text`; true when there was one.
  // Empty text matches nothing.
  bool RemoveMatching(const std::wstring& text);

  size_t EntryCount() const;
  int64_t UsedBytes() const;
  int64_t LimitBytes() const;
  // Keys from least to most recently used.
  std::vector<std::wstring> KeysByRecency() const;
  // Every entry has exactly one recency pair with the same resource, and
  // the used bytes are their sum.
  bool InvariantsHold() const;

  // Resource-manager interface.
  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  void Clear() override;

 private:
  using EntryPtr = std::shared_ptr<CacheResource>;
  // Entries dropped under the lock are let go after it: the last share of
  // a pooled resource goes back to the pool, which takes its own lock.
  using Dropped = std::vector<EntryPtr>;
  bool InsertEntry(const std::wstring& key, EntryPtr entry, bool replace);
  bool Locked_Store(const std::wstring& key, EntryPtr entry, Dropped& dropped);
  bool Locked_Remove(const std::wstring& key, Dropped& dropped);
  void Locked_Erase(const std::wstring& key, const EntryPtr& entry, Dropped& dropped);
  void Locked_Touch(const std::wstring& key, const EntryPtr& entry);
  EntryPtr Locked_Find(const std::wstring& key, int32_t kind);

  std::weak_ptr<ResourceManager> manager_;
  std::unordered_map<std::wstring, EntryPtr> entries_;
  std::vector<std::pair<std::wstring, EntryPtr>> order_;
  mutable std::mutex mutex_;
};

}  // namespace kavo::lumo::lib
