#pragma once
// The renderer's account of GPU memory: registered caches share one budget by
// their recent use (recomputed at most once a second), and textures lent to
// plug-ins are kept alive by name until they are released.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/trace/Timer.h"

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::lumo::lib {

class AbstractResourceCache;
class ResourcePool;

class ResourceManager {
 public:
  // Made by the renderer library. `rateClock` replaces the monotonic clock of
  // the once-a-second rate limit (ticks of zytl::trace::kCounterFrequency).
  ResourceManager(int64_t budgetBytes, std::shared_ptr<AbstractResourceCache> ownCache,
                  std::shared_ptr<ResourcePool> pool, zytl::trace::CounterSource rateClock = {});
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // A cache must release its own lock before it calls these three.
  void RegisterCache(AbstractResourceCache* cache);
  void DeregisterCache(AbstractResourceCache* cache, bool rateLimited = true);
  void RebalanceCaches();

  // A second reservation of the same GL name keeps the first (and traces a
  // warning).
  void ReserveTexture(const std::shared_ptr<zytl::gl::ZyTexture>& texture);
  // In no defined order.
  std::vector<uint32_t> ReservedTextureIDs() const;
  // False when the name was not reserved.
  bool ClearReservedTexture(uint32_t name);

  int64_t Budget() const;
  const std::shared_ptr<ResourcePool>& Pool() const;
  const std::shared_ptr<AbstractResourceCache>& OwnCache() const;

 private:
  void Locked_UpdateCacheLimits(bool rateLimited);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kavo::lumo::lib
