#pragma once
// Base of every GPU cache registered with the ResourceManager. The manager
// reads the cache's use, sets its limit and may clear it; the cache's own
// eviction stays the cache's business.
#include <cstdint>

namespace kavo::lumo::lib {

inline constexpr int64_t kMiB = int64_t{1} << 20;

class AbstractResourceCache {
 public:
  virtual ~AbstractResourceCache() = default;

  // Both in bytes. Called with the manager's registry mutex held: may take
  // the cache's own lock, must not call back into the manager.
  virtual void Usage(int64_t& usedBytes, int64_t& limitBytes) {
    usedBytes = usedBytes_;
    limitBytes = limitBytes_;
  }
  // Limit in MiB; same locking rule as Usage.
  virtual void SetLimit(int32_t limitMiB) { limitBytes_ = static_cast<int64_t>(limitMiB) * kMiB; }
  // Drops every cached resource.
  virtual void Clear() = 0;

 protected:
  int64_t usedBytes_ = 0;
  int64_t limitBytes_ = 0;
};

}  // namespace kavo::lumo::lib
