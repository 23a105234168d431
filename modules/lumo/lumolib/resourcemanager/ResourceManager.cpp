/*
 * Splits one byte budget among registered caches and holds textures reserved by GL name. Register,
 * deregister and rebalance take the registry mutex and call Locked_UpdateCacheLimits, which reads
 * each cache's usage, proposes limits from the mean fill, scales them to the budget and pushes
 * them back through SetLimit. Reservations use a separate mutex, so reserving or clearing a
 * texture never waits on a rebalance.
 */
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "foundation/gl/ZyTexture.h"
#include "foundation/trace/TraceRecord.h"
#include "foundation/trace/TraceSettings.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace kavo::lumo::lib {

using zytl::trace::TraceCategory_ResourceManager;

namespace {

constexpr int64_t kFloorBytes = 100 * kMiB;
constexpr int32_t kFloorMiB = 100;

// Limits and proposals can be a few GiB each: products and quotients are
// taken in floating point and brought back saturated.
int64_t SaturateToInt64(double v) {
  // NaN becomes 0, and the ±9.2e18 thresholds sit just inside the int64 range, so the cast below
  // cannot overflow.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int32_t LimitMiB(double bytes) {
  double mib = std::floor(bytes / static_cast<double>(kMiB));
  // The negated comparison sends NaN, as well as anything at or under 100 MiB, to the floor; 300.5
  // MiB floors to 300 and stays.
  if (!(mib > kFloorMiB)) return kFloorMiB;
  if (mib >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(mib);
}

}  // namespace

struct ResourceManager::State {
  std::mutex registry;
  int64_t budget;
  zytl::trace::Timer rateTimer;
  std::shared_ptr<ResourcePool> pool;
  std::shared_ptr<AbstractResourceCache> ownCache;
  std::vector<AbstractResourceCache*> caches;
  mutable std::mutex reservation;
  std::unordered_map<uint32_t, std::shared_ptr<zytl::gl::ZyTexture>> reserved;

  State(int64_t b, std::shared_ptr<AbstractResourceCache> own, std::shared_ptr<ResourcePool> p,
        zytl::trace::CounterSource clock)
      : budget(b), rateTimer(std::move(clock)), pool(std::move(p)), ownCache(std::move(own)) {}
};

ResourceManager::ResourceManager(int64_t budgetBytes, std::shared_ptr<AbstractResourceCache> ownCache,
                                 std::shared_ptr<ResourcePool> pool, zytl::trace::CounterSource rateClock)
    : state_(std::make_unique<State>(budgetBytes, std::move(ownCache), std::move(pool), std::move(rateClock))) {
  // The timer starts here, so a rate-limited registration within the first second after
  // construction leaves the limits as they are.
  state_->rateTimer.Restart();
}

ResourceManager::~ResourceManager() = default;

int64_t ResourceManager::Budget() const { return state_->budget; }
const std::shared_ptr<ResourcePool>& ResourceManager::Pool() const { return state_->pool; }
const std::shared_ptr<AbstractResourceCache>& ResourceManager::OwnCache() const { return state_->ownCache; }

void ResourceManager::RegisterCache(AbstractResourceCache* cache) {
  ZY_SCOPE_TIMER(TraceCategory_ResourceManager, "RegisterCache");
  std::lock_guard<std::mutex> lock(state_->registry);
  state_->caches.push_back(cache);
  Locked_UpdateCacheLimits(true);
}

void ResourceManager::DeregisterCache(AbstractResourceCache* cache, bool rateLimited) {
  ZY_SCOPE_TIMER(TraceCategory_ResourceManager, "DeregisterCache");
  std::lock_guard<std::mutex> lock(state_->registry);
  auto& list = state_->caches;
  list.erase(std::remove(list.begin(), list.end(), cache), list.end());
  Locked_UpdateCacheLimits(rateLimited);
}

void ResourceManager::RebalanceCaches() {
  ZY_SCOPE_TIMER(TraceCategory_ResourceManager, "RebalanceCaches");
  std::lock_guard<std::mutex> lock(state_->registry);
  Locked_UpdateCacheLimits(true);
}

void ResourceManager::Locked_UpdateCacheLimits(bool rateLimited) {
  State& s = *state_;
  // Within a second of the last accepted update a rate-limited call returns at once; an accepted
  // call restarts the timer before the early returns below, so even an update with no caches
  // counts.
  if (rateLimited && s.rateTimer.ElapsedSeconds() < 1.0) return;
  s.rateTimer.Restart();

  const auto& caches = s.caches;
  const size_t n = caches.size();
  const int64_t budget = s.budget;
  if (n == 0) return;  // nothing to share the budget with
  if (n == 1) {
    // The whole budget goes to the manager's own cache when there is one, otherwise to the
    // registered cache; a 1.5 GiB budget gives 1536 MiB.
    AbstractResourceCache* target = s.ownCache ? s.ownCache.get() : caches.front();
    target->SetLimit(LimitMiB(static_cast<double>(budget)));
    return;
  }

  std::vector<int64_t> used(n), limit(n), proposal(n);
  // Usage runs with the registry mutex held, which is why a cache must not hold its own lock while
  // calling in.
  for (size_t i = 0; i < n; ++i) caches[i]->Usage(used[i], limit[i]);

  // Mean fill over caches in use; a cache without a limit has no ratio.
  double ratioSum = 0.0;
  size_t ratioCount = 0;
  size_t usedCount = 0;
  for (size_t i = 0; i < n; ++i) {
    if (used[i] <= 0) continue;
    ++usedCount;
    if (limit[i] > 0) {
      ratioSum += static_cast<double>(used[i]) / static_cast<double>(limit[i]);
      ++ratioCount;
    }
  }
  // Only caches with use and a limit count: used 50 of 100 and 30 of 100 give a mean of 0.4.
  const double mean = ratioCount ? ratioSum / static_cast<double>(ratioCount) : 0.0;

  if (usedCount == 0) {
    // With every cache idle the budget is shared equally before the final scaling.
    std::fill(proposal.begin(), proposal.end(), budget / static_cast<int64_t>(n));
  } else {
    double freed = 0.0;
    for (size_t i = 0; i < n; ++i) {
      proposal[i] = limit[i];
      // An idle cache drops to the floor and its excess is freed; a 300 MiB idle limit frees 200
      // MiB, while a limit below the floor makes freed smaller.
      if (used[i] == 0 && limit[i] != kFloorBytes) {
        freed += static_cast<double>(limit[i] - kFloorBytes);
        proposal[i] = kFloorBytes;
      }
    }
    if (freed > 0.0) {
      // More than the floor is split evenly among caches in use, so 200 MiB with two busy caches
      // adds 100 MiB to each; a smaller amount goes to cache 0 whether or not it is in use.
      if (freed > static_cast<double>(kFloorBytes)) {
        int64_t share = SaturateToInt64(freed) / static_cast<int64_t>(usedCount);
        for (size_t i = 0; i < n; ++i)
          if (used[i] > 0) proposal[i] += share;
      } else {
        proposal[0] += SaturateToInt64(freed);
      }
    }

    // The spread is the population standard deviation of the fill ratios around the mean.
    double spread = 0.0;
    if (ratioCount) {
      double squares = 0.0;
      for (size_t i = 0; i < n; ++i) {
        if (used[i] <= 0 || limit[i] <= 0) continue;
        double d = static_cast<double>(used[i]) / static_cast<double>(limit[i]) - mean;
        squares += d * d;
      }
      double meanSquare = squares / static_cast<double>(ratioCount);
      if (meanSquare > 0.0) spread = std::sqrt(meanSquare);
    }

    // With a moderate mean fill or uneven ratios each busy cache is sized to its use over the
    // mean, so 80 MiB used at a mean of 0.4 proposes 200 MiB; idle caches keep the floor.
    if (mean > 0.0 && ((mean >= 0.1 && mean <= 0.95) || spread >= 0.05)) {
      for (size_t i = 0; i < n; ++i)
        if (used[i] > 0) proposal[i] = SaturateToInt64(static_cast<double>(used[i]) / mean);
      auto total = [&] {
        double sum = 0.0;
        for (int64_t p : proposal) sum += static_cast<double>(p);
        return sum;
      };
      // Up to three passes halve the headroom above use while the sum exceeds the budget, only for
      // proposals above the floor with over 10 bytes of headroom: 200 MiB with 80 used goes to
      // 140, 110, then 95.
      for (int pass = 0; pass < 3 && total() > static_cast<double>(budget); ++pass) {
        for (size_t i = 0; i < n; ++i) {
          int64_t p = proposal[i];
          if (p > kFloorBytes && p > used[i] && p - used[i] > 10) proposal[i] = p - (p - used[i]) / 2;
        }
      }
    }
  }

  double total = 0.0;
  for (int64_t p : proposal) total += static_cast<double>(p);
  const bool traced = zytl::trace::TraceWanted(zytl::trace::TraceLevel_Debug, TraceCategory_ResourceManager);
  for (size_t i = 0; i < n; ++i) {
    // With nothing proposed (a budget of 0 and idle caches) every cache
    // gets an equal share, i.e. the floor.
    double bytes = total > 0.0 ? static_cast<double>(proposal[i]) * static_cast<double>(budget) / total
                               : static_cast<double>(budget) / static_cast<double>(n);
    int32_t mib = LimitMiB(bytes);
    caches[i]->SetLimit(mib);
    if (traced) {
      zytl::trace::TraceRecord record(zytl::trace::TraceLevel_Debug, __FILE__, __func__, __LINE__);
      record.AppendInt(static_cast<int32_t>(i));
      record.AppendLiteral(": Usage: ");
      record.AppendInt64(used[i]);
      record.AppendLiteral(" Limit: ");
      // The traced limit is the whole MiB actually applied, not the proposal.
      record.AppendInt64(static_cast<int64_t>(mib) * kMiB);
      zytl::trace::WriteTrace(record);
    }
  }
}

void ResourceManager::ReserveTexture(const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  ZY_SCOPE_TIMER(TraceCategory_ResourceManager, "ReserveTexture");
  if (!texture) return;
  uint32_t name = texture->Name();
  std::lock_guard<std::mutex> lock(state_->reservation);
  // emplace leaves an existing entry untouched, so the first share keeps its texture alive and the
  // second is only traced.
  if (state_->reserved.emplace(name, texture).second) return;
  if (zytl::trace::TraceWanted(zytl::trace::TraceLevel_Warning, TraceCategory_ResourceManager)) {
    zytl::trace::TraceRecord record(zytl::trace::TraceLevel_Warning, __FILE__, __func__, __LINE__);
    record.AppendLiteral("Texture ");
    record.AppendUInt(name);
    record.AppendLiteral(" is already reserved");
    zytl::trace::WriteTrace(record);
  }
}

std::vector<uint32_t> ResourceManager::ReservedTextureIDs() const {
  ZY_SCOPE_TIMER(TraceCategory_ResourceManager, "ReservedTextureIDs");
  std::lock_guard<std::mutex> lock(state_->reservation);
  std::vector<uint32_t> names;
  names.reserve(state_->reserved.size());
  for (const auto& entry : state_->reserved) names.push_back(entry.first);
  return names;
}

bool ResourceManager::ClearReservedTexture(uint32_t name) {
  ZY_SCOPE_TIMER(TraceCategory_ResourceManager, "ClearReservedTexture");
  std::shared_ptr<zytl::gl::ZyTexture> released;
  {
    std::lock_guard<std::mutex> lock(state_->reservation);
    auto it = state_->reserved.find(name);
    // An unknown name returns before anything is released.
    if (it == state_->reserved.end()) return false;
    // The last share may go back to the pool, which takes its own mutex:
    // let it go outside ours.
    released = std::move(it->second);
    state_->reserved.erase(it);
  }
  return true;
}

}  // namespace kavo::lumo::lib
