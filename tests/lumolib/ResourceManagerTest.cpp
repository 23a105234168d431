/*
 * Tests how ResourceManager turns the usage of its registered caches into per-cache limits within
 * one budget. The tests cover how often it recomputes, what one cache or many caches receive,
 * registration and deregistration, and freeing its registry when a cache throws. They also cover
 * lock order against a cache's own lock, the trace written for each new limit, and reserved
 * textures. FakeCache reports fixed usage and records every limit it is given. Fixture gives the
 * manager a clock that moves only when Advance is called, so the once-a-second rule is tested
 * without real time.
 */
#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "foundation/trace/TraceRecord.h"
#include "foundation/trace/TraceSettings.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

namespace {

using kavo::lumo::lib::AbstractResourceCache;
using kavo::lumo::lib::kMiB;
using kavo::lumo::lib::ResourceManager;

// Counter ticks per second on the trace clock; Advance multiplies seconds by this.
constexpr int64_t kSecond = zytl::trace::kCounterFrequency;

// A cache with fixed use that records every limit it is given; Usage and
// SetLimit take the cache's own lock as real caches do.
class FakeCache : public AbstractResourceCache {
 public:
  // Sets the base class's usage and limit fields directly; the limit changes later only through
  // SetLimit.
  FakeCache(int64_t usedBytes = 0, int64_t limitBytes = 0) {
    usedBytes_ = usedBytes;
    limitBytes_ = limitBytes;
  }
  // Throws under the lock; lock_guard releases it as the exception leaves, so a caller that
  // catches can call in again.
  void Usage(int64_t& used, int64_t& limit) override {
    std::lock_guard<std::mutex> g(lock);
    if (throwOnUsage) throw std::runtime_error("usage failed");
    used = usedBytes_;
    limit = limitBytes_;
  }
  // Converts to bytes in 64 bits: a limit of 6144 MiB is 6,442,450,944 bytes, which does not fit
  // in int32.
  void SetLimit(int32_t mib) override {
    std::lock_guard<std::mutex> g(lock);
    limits.push_back(mib);
    limitBytes_ = int64_t{mib} * kMiB;
  }
  void Clear() override {}
  // -1 means "never given a limit", which keeps it apart from a real limit of 0.
  int32_t LastLimit() const { return limits.empty() ? -1 : limits.back(); }

  std::mutex lock;
  std::vector<int32_t> limits;
  bool throwOnUsage = false;
};

// Owns the manager and a fake clock that starts far from the last update.
struct Fixture {
  // The first cache is the manager's own cache. The clock lambda reads now, which is declared
  // first and so is set to 0 before the manager can read it.
  explicit Fixture(int64_t budget)
      : own(std::make_shared<FakeCache>()),
        manager(budget, own, nullptr, [this] { return now.load(); }) {}
  // Truncates to whole ticks; Advance(0.999) stays just short of one second.
  void Advance(double seconds) { now += static_cast<int64_t>(seconds * kSecond); }
  // Registers every cache, then makes one unlimited recomputation.
  void RegisterAll(std::vector<FakeCache*> caches) {
    for (FakeCache* c : caches) manager.RegisterCache(c);
    // Moves two seconds on so the recomputation below is not skipped by the once-a-second limit.
    Advance(2);
    manager.RebalanceCaches();
  }
  std::atomic<int64_t> now{0};
  std::shared_ptr<FakeCache> own;
  ResourceManager manager;
};

TEST(ResourceManagerTest, RecomputesAtMostOnceASecond) {
  Fixture f(900 * kMiB);
  FakeCache a, b, c;
  f.manager.RegisterCache(&a);  // within a second of the manager's start
  EXPECT_TRUE(f.own->limits.empty());
  f.Advance(1.0);
  f.manager.RegisterCache(&b);
  // One full second after the start is enough for a recomputation; 900 MiB split between two idle
  // caches gives 450 each.
  EXPECT_EQ(a.limits, std::vector<int32_t>{450});
  f.Advance(0.999);
  f.manager.RegisterCache(&c);
  // Only 0.999 s after the last recomputation, neither this registration nor this call changes any
  // limit.
  f.manager.RebalanceCaches();
  EXPECT_EQ(a.limits.size(), 1u);
  EXPECT_TRUE(c.limits.empty());
  f.manager.DeregisterCache(&c, false);  // unlimited: recomputes at once
  EXPECT_EQ(a.limits.size(), 2u);
  // A full second after the recomputation done at deregistration, the next call runs again.
  f.Advance(1.0);
  f.manager.RebalanceCaches();
  EXPECT_EQ(a.limits.size(), 3u);
}

TEST(ResourceManagerTest, SingleCacheLimitsTheManagersOwnCache) {
  // With one cache registered, the own cache gets the budget in whole MiB, rounded down: 2048 MiB
  // plus kMiB - 1 bytes still gives 2048. It never goes below 100, so 50 MiB and 0 both give 100.
  const std::pair<int64_t, int32_t> cases[] = {{2048 * kMiB, 2048}, {2048 * kMiB + kMiB - 1, 2048}, {50 * kMiB, 100}, {0, 100}};
  for (auto [budget, expected] : cases) {
    Fixture f(budget);
    FakeCache only(10 * kMiB, 500 * kMiB);
    f.RegisterAll({&only});
    EXPECT_EQ(f.own->LastLimit(), expected) << budget;
    // The only registered cache is left at its own limit.
    EXPECT_TRUE(only.limits.empty());
  }
}

struct CacheSetup {
  int64_t used, limit;
};
struct Case {
  const char* what;
  int64_t budget;
  std::vector<CacheSetup> caches;
  std::vector<int32_t> expected;
};

TEST(ResourceManagerTest, LimitsFollowUseWithinTheBudget) {
  // Worked case, 550 MiB over limits 200, 150 and 200: the idle cache drops to the 100 floor, and
  // the 50 freed goes to the first cache, giving 250, 100, 200. The 20%/60% cases keep the 100:300
  // usage ratio: 500:1500 for a 2000 budget and 125:375 for a 500 budget.
  const Case cases[] = {
      {"three idle caches share the budget", 900 * kMiB, {{0, 0}, {0, 500 * kMiB}, {0, 100 * kMiB}}, {300, 300, 300}},
      {"idle cache drops to the floor, 200 MiB shared by the used ones",
       700 * kMiB,
       {{0, 300 * kMiB}, {10 * kMiB, 200 * kMiB}, {10 * kMiB, 200 * kMiB}},
       {100, 300, 300}},
      {"100 MiB or less freed all goes to the first cache",
       550 * kMiB,
       {{10 * kMiB, 200 * kMiB}, {0, 150 * kMiB}, {10 * kMiB, 200 * kMiB}},
       {250, 100, 200}},
      {"20% and 60% full: use over the mean fill 0.4, scaled up", 2000 * kMiB,
       {{100 * kMiB, 500 * kMiB}, {300 * kMiB, 500 * kMiB}}, {500, 1500}},
      {"20% and 60% full over a tight budget: three halving passes, then scaled", 500 * kMiB,
       {{100 * kMiB, 500 * kMiB}, {300 * kMiB, 500 * kMiB}}, {125, 375}},
      {"small budget: nothing falls below 100 MiB", 100 * kMiB,
       {{100 * kMiB, 500 * kMiB}, {300 * kMiB, 500 * kMiB}}, {100, 100}},
      // Bad input the arithmetic must survive.
      {"budget 0 with idle caches", 0, {{0, 0}, {0, 0}}, {100, 100}},
      {"a used cache without a limit is left out of the mean", 1000 * kMiB,
       {{100 * kMiB, 0}, {100 * kMiB, 250 * kMiB}}, {500, 500}},
      {"multi-GiB budget and limits", 8192 * kMiB,
       {{1024 * kMiB, 4096 * kMiB}, {3072 * kMiB, 4096 * kMiB}}, {2048, 6144}},
      {"budget beyond 2^31 MiB saturates", int64_t{1} << 62, {{0, 0}, {0, 0}}, {2147483647, 2147483647}},
  };
  // A new fixture per case, so no limit from an earlier case carries over.
  for (const Case& c : cases) {
    Fixture f(c.budget);
    std::vector<std::unique_ptr<FakeCache>> caches;
    std::vector<FakeCache*> raw;
    for (const CacheSetup& s : c.caches) {
      caches.push_back(std::make_unique<FakeCache>(s.used, s.limit));
      raw.push_back(caches.back().get());
    }
    f.RegisterAll(raw);
    std::vector<int32_t> got;
    for (FakeCache* cache : raw) got.push_back(cache->LastLimit());
    EXPECT_EQ(got, c.expected) << c.what;
    // With more than one cache registered, the own cache is never given a limit.
    EXPECT_TRUE(f.own->limits.empty()) << c.what;
  }
}

TEST(ResourceManagerTest, EmptyListAndRepeatedDeregistrationAreHarmless) {
  Fixture f(0);
  FakeCache a;
  f.manager.RegisterCache(&a);
  f.manager.RegisterCache(&a);
  f.Advance(5);
  // The registry holds a twice; both entries go, so later recomputations see an empty list and set
  // no limit anywhere.
  f.manager.DeregisterCache(&a);  // every occurrence goes
  f.Advance(5);
  f.manager.RebalanceCaches();
  f.manager.DeregisterCache(&a, false);
  EXPECT_TRUE(a.limits.empty());
  EXPECT_TRUE(f.own->limits.empty());
}

TEST(ResourceManagerTest, FailingCacheReleasesTheRegistry) {
  Fixture f(900 * kMiB);
  FakeCache a, b;
  b.throwOnUsage = true;
  f.manager.RegisterCache(&a);
  f.manager.RegisterCache(&b);
  f.Advance(2);
  // b throws from Usage; the exception must leave RebalanceCaches with the registry mutex
  // released.
  EXPECT_THROW(f.manager.RebalanceCaches(), std::runtime_error);
  f.manager.DeregisterCache(&b, false);  // would hang if the mutex were kept
  // Only a is left, so the single-cache rule gives the own cache the whole 900 MiB.
  EXPECT_EQ(f.own->LastLimit(), 900);
}

TEST(ResourceManagerTest, CacheRebalancingAfterReleasingItsLockDoesNotDeadlock) {
  Fixture f(900 * kMiB);
  FakeCache a(10 * kMiB, 100 * kMiB), b(50 * kMiB, 100 * kMiB);
  f.RegisterAll({&a, &b});
  // The cache's path: work under its own lock, release it, then ask the
  // manager; meanwhile other threads recompute, which takes the cache's lock.
  std::atomic<bool> stop{false};
  // Each recomputation here takes a.lock through Usage and SetLimit while this thread and the loop
  // below race.
  std::thread other([&] {
    while (!stop) {
      f.Advance(1);
      f.manager.RebalanceCaches();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    {
      // The cache's lock is held only for its own work and released before the manager is called;
      // the manager must never be entered under it.
      std::lock_guard<std::mutex> g(a.lock);
      f.Advance(1);
    }
    f.manager.RebalanceCaches();
  }
  stop = true;
  other.join();
  // Every round moves the clock a second, so most recomputations run; more than 1000 limits shows
  // the threads kept making progress.
  EXPECT_GT(a.limits.size(), 1000u);
}

// Keeps a copy of each record whose byte at offset 32 equals level; the tests set level to the
// trace level they want to catch.
class CapturingWriter : public zytl::trace::TraceWriter {
 public:
  void Write(const zytl::trace::TraceRecord& r) override {
    std::vector<uint8_t> bytes(r.Data(), r.Data() + r.Length());
    if (bytes[32] == level) records.push_back(std::move(bytes));
  }
  uint8_t level = 0;
  std::vector<std::vector<uint8_t>> records;
};

struct SinkInstalled {
  // Resets the global settings before installing the sink, so no filter left by an earlier test
  // applies. The destructor resets them again so later tests do not write here.
  explicit SinkInstalled(CapturingWriter* w) {
    sink.writer = w;
    zytl::trace::GlobalTraceSettings() = {};
    zytl::trace::GlobalTraceSettings().sink = &sink;
  }
  ~SinkInstalled() { zytl::trace::GlobalTraceSettings() = {}; }
  zytl::trace::TraceSink sink;
};

// Copies through memcpy because the offsets read, such as 35 or 49, are not aligned for the type.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

TEST(ResourceManagerTest, EachNewLimitIsTracedWithItsUsage) {
  CapturingWriter writer;
  writer.level = zytl::trace::TraceLevel_Debug;
  SinkInstalled installed(&writer);
  Fixture f(900 * kMiB);
  FakeCache a(0, 0), b(7, 300 * kMiB);
  f.RegisterAll({&a, &b});
  ASSERT_EQ(writer.records.size(), 2u);
  // One record per cache whose limit changed; the second belongs to b.
  const auto& r = writer.records[1];  // header 34, then items
  EXPECT_EQ(At<uint8_t>(r, 34), zytl::trace::TraceItem_Int32);
  EXPECT_EQ(At<int32_t>(r, 35), 1);
  // Text items are stored as pointers to the literals, so the test reads a pointer and compares
  // the text it points to.
  EXPECT_STREQ(At<const char*>(r, 40), ": Usage: ");
  EXPECT_EQ(At<uint8_t>(r, 48), zytl::trace::TraceItem_Int64);
  EXPECT_EQ(At<int64_t>(r, 49), 7);
  EXPECT_STREQ(At<const char*>(r, 58), " Limit: ");
  // The limit item is in bytes: b's last limit in MiB times kMiB.
  EXPECT_EQ(At<int64_t>(r, 67), int64_t{b.LastLimit()} * kMiB);
  EXPECT_EQ(r.size(), 75u);
}

// Made directly, not through a pool, so it has a real GL name and no pool takes it back.
std::shared_ptr<zytl::gl::ZyTexture> SmallTexture() {
  return std::shared_ptr<zytl::gl::ZyTexture>(
      new zytl::gl::ZyTexture(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 16, nullptr, GL_LINEAR));
}

TEST(ResourceManagerTest, ReservationsKeepTexturesAliveUntilCleared) {
  CapturingWriter writer;
  writer.level = zytl::trace::TraceLevel_Warning;
  SinkInstalled installed(&writer);
  Fixture f(900 * kMiB);
  EXPECT_TRUE(f.manager.ReservedTextureIDs().empty());

  auto first = SmallTexture();
  auto second = SmallTexture();
  uint32_t name = first->Name();
  f.manager.ReserveTexture(first);
  f.manager.ReserveTexture(first);
  f.manager.ReserveTexture(second);
  // The second ReserveTexture of the same texture writes one warning and adds no second entry.
  ASSERT_EQ(writer.records.size(), 1u);
  const auto& r = writer.records[0];
  EXPECT_STREQ(At<const char*>(r, 35), "Texture ");
  EXPECT_EQ(At<uint8_t>(r, 43), zytl::trace::TraceItem_UInt32);
  EXPECT_EQ(At<uint32_t>(r, 44), name);
  EXPECT_STREQ(At<const char*>(r, 49), " is already reserved");

  std::weak_ptr<zytl::gl::ZyTexture> watch = first;
  first.reset();
  // The reservation holds its own strong reference, so dropping the test's pointer does not
  // destroy the texture.
  EXPECT_FALSE(watch.expired());
  auto ids = f.manager.ReservedTextureIDs();
  // The order of the reserved IDs is not fixed, so both sides are sorted before they are compared.
  std::sort(ids.begin(), ids.end());
  std::vector<uint32_t> expected{name, second->Name()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);

  EXPECT_TRUE(f.manager.ClearReservedTexture(name));
  // Clearing drops the reservation's reference and the GL texture goes with it; a second clear of
  // the same name returns false.
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_FALSE(f.manager.ClearReservedTexture(name));
  EXPECT_EQ(f.manager.ReservedTextureIDs(), std::vector<uint32_t>{second->Name()});
}

}  // namespace
