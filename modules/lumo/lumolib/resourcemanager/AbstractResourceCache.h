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
  // Limit in MiB (a negative one counts as 0); same locking rule as Usage.
  virtual void SetLimit(int32_t limitMiB) { limitBytes_ = LimitBytes(limitMiB); }
  // Drops every cached resource.
  virtual void Clear() = 0;

 protected:
  // A limit in MiB in bytes; never negative.
  static int64_t LimitBytes(int32_t limitMiB) { return limitMiB > 0 ? static_cast<int64_t>(limitMiB) * kMiB : 0; }

  int64_t usedBytes_ = 0;
  int64_t limitBytes_ = 0;
};

}  // namespace kavo::lumo::lib
