#include <GL/glew.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "foundation/trace/Timer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"

namespace {

using kavo::lumo::lib::kMiB;
using kavo::lumo::lib::NamedResourceCache;
using kavo::lumo::lib::ResourceManager;
using zytl::gl::ZyTexture;
using zytl::gl::ZyVertexBufferObject;

// A texture record of `bytes` bytes (GL_RGBA, one row) with no GL object.
std::shared_ptr<ZyTexture> FakeTexture(int32_t bytes) {
  zytl::gl::ZyTextureImpl record;
  record.internalFormat = GL_RGBA;
  record.width = bytes / 4;
  record.height = 1;
  return std::make_shared<ZyTexture>(record);
}

std::shared_ptr<ZyVertexBufferObject> FakeBuffer(int64_t bytes) {
  auto buffer = std::make_shared<ZyVertexBufferObject>();
  buffer->byteSize = bytes;
  return buffer;
}

// One step of a scripted run against a cache of limit 100.
struct Step {
  char op;  // 'i' insert texture, 'v' insert vertex buffer, 'r' replace, 'f' find texture, 'F' find vertex
            // buffer, 'x' remove, 'm' remove matching
  std::wstring key;
  int32_t bytes;
  bool result;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::wstring> recency;  // least recent first, after the run
  int64_t used;
};

bool RunStep(NamedResourceCache& cache, const Step& step) {
  std::shared_ptr<ZyTexture> texture;
  std::shared_ptr<ZyVertexBufferObject> buffer;
  switch (step.op) {
    case 'i': return cache.Insert(step.key, FakeTexture(step.bytes));
    case 'v': return cache.Insert(step.key, FakeBuffer(step.bytes));
    case 'r': return cache.Replace(step.key, FakeTexture(step.bytes));
    case 'f': return cache.Find(step.key, texture) && texture;
    case 'F': return cache.Find(step.key, buffer) && buffer;
    case 'x': return cache.Remove(step.key);
    case 'm': return cache.RemoveMatching(step.key);
  }
  return false;
}

TEST(NamedResourceCacheTest, ScriptedRunsKeepBudgetAndRecency) {
  const Script scripts[] = {
      {"wrong kind is not found but becomes most recent",
       {{'i', L"a", 20, true}, {'v', L"b", 20, true}, {'F', L"a", 0, false}, {'f', L"b", 0, false},
        {'F', L"b", 0, true}},
       {L"a", L"b"}, 40},
      {"a third entry of 40 evicts the oldest",
       {{'i', L"a", 40, true}, {'i', L"b", 40, true}, {'i', L"c", 40, true}, {'f', L"a", 0, false}},
       {L"b", L"c"}, 80},
      {"the least recently found goes first",
       {{'i', L"a", 40, true}, {'i', L"b", 40, true}, {'f', L"a", 0, true}, {'i', L"c", 40, true}},
       {L"a", L"c"}, 80},
      {"an entry over the limit is refused without eviction",
       {{'i', L"a", 40, true}, {'i', L"big", 104, false}, {'r', L"a", 104, false}},
       {}, 0},
      {"an entry that fills the budget exactly is stored",
       {{'i', L"a", 40, true}, {'i', L"b", 60, true}},
       {L"a", L"b"}, 100},
      {"replace of the same size keeps use and moves to the recent end",
       {{'i', L"a", 40, true}, {'i', L"b", 40, true}, {'r', L"a", 40, true}},
       {L"b", L"a"}, 80},
      {"replace of an absent key stores it",
       {{'r', L"a", 40, true}},
       {L"a"}, 40},
      {"insert of a present key replaces its entry",
       {{'i', L"a", 40, true}, {'i', L"a", 20, true}},
       {L"a"}, 20},
      {"remove drops the entry and its bytes",
       {{'i', L"a", 40, true}, {'i', L"b", 20, true}, {'x', L"a", 0, true}, {'x', L"a", 0, false}},
       {L"b"}, 20},
      {"remove matching takes every key with the text inside",
       {{'i', L"clip_A_1", 8, true}, {'i', L"clip_B_1", 8, true}, {'i', L"xA_", 8, true}, {'i', L"A", 8, true},
        {'m', L"A_", 0, true}, {'m', L"A_", 0, false}},
       {L"clip_B_1", L"A"}, 16},
      {"remove matching of empty text removes nothing",
       {{'i', L"a", 8, true}, {'m', L"", 0, false}},
       {L"a"}, 8},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    NamedResourceCache cache(100);
    for (size_t i = 0; i < script.steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(RunStep(cache, script.steps[i]), script.steps[i].result);
    }
    // An evicted key may still be looked up by a step; ask the order only
    // at the end.
    EXPECT_EQ(cache.KeysByRecency(), script.recency);
    EXPECT_EQ(cache.UsedBytes(), script.used);
    EXPECT_TRUE(cache.InvariantsHold());
  }
}

TEST(NamedResourceCacheTest, AFoundResourceOutlivesItsEviction) {
  NamedResourceCache cache(100);
  ASSERT_TRUE(cache.Insert(L"a", FakeTexture(60)));
  std::shared_ptr<ZyTexture> held;
  ASSERT_TRUE(cache.Find(L"a", held));
  ASSERT_TRUE(cache.Insert(L"b", FakeTexture(60)));
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_EQ(held->ByteSize(), 60u);
  cache.Clear();
  EXPECT_EQ(cache.UsedBytes(), 0);
  EXPECT_EQ(cache.EntryCount(), 0u);
}

// The manager's clock: every read is two seconds later, so no rebalancing
// is skipped by the once-a-second limit.
zytl::trace::CounterSource JumpingClock() {
  auto now = std::make_shared<std::atomic<int64_t>>(0);
  return [now] { return now->fetch_add(2 * zytl::trace::kCounterFrequency) + 2 * zytl::trace::kCounterFrequency; };
}

TEST(NamedResourceCacheTest, RebalancingRunsWithTheCacheUnlocked) {
  // The manager calls back into its own cache (SetLimit takes the cache's
  // lock): a cache that kept its lock around the call would hang here.
  auto cache = std::make_shared<NamedResourceCache>(100);
  auto manager = std::make_shared<ResourceManager>(300 * kMiB, cache, nullptr, JumpingClock());
  cache->SetManager(manager);
  manager->RegisterCache(cache.get());
  cache->SetLimit(0);  // whatever the registration set: no room at all

  auto stored = std::make_shared<std::promise<bool>>();
  std::future<bool> done = stored->get_future();
  std::thread([cache, stored] { stored->set_value(cache->Insert(L"frame", FakeTexture(4096))); }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the cache deadlocked";
  EXPECT_TRUE(done.get());
  EXPECT_EQ(cache->LimitBytes(), 300 * kMiB);
  EXPECT_TRUE(cache->InvariantsHold());
  manager->DeregisterCache(cache.get(), false);
}

TEST(NamedResourceCacheTest, ConcurrentStoresOfTheSameKeysKeepOnePairPerEntry) {
  auto cache = std::make_shared<NamedResourceCache>(1000);
  // With no cache registered the manager changes no limit, but every store
  // that does not fit still opens the unlocked window around it.
  auto manager = std::make_shared<ResourceManager>(0, cache, nullptr, JumpingClock());
  cache->SetManager(manager);
  std::atomic<bool> broken{false};
  std::atomic<bool> running{true};
  auto worker = [&](int seed) {
    for (int round = 0; round < 2000; ++round) {
      const std::wstring key = L"k" + std::to_wstring((round + seed) % 5);
      const int32_t bytes = 4 * (1 + (round * 7 + seed) % 60);
      if ((round + seed) % 3 == 0)
        cache->Replace(key, FakeTexture(bytes));
      else
        cache->Insert(key, FakeTexture(bytes));
      if (round % 50 == 0) cache->Remove(L"k" + std::to_wstring(round % 5));
    }
  };
  std::thread checker([&] {
    while (running.load())
      if (!cache->InvariantsHold()) broken = true;
  });
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
  running = false;
  checker.join();
  EXPECT_FALSE(broken.load());
  EXPECT_TRUE(cache->InvariantsHold());
  EXPECT_LE(cache->EntryCount(), 5u);
}

}  // namespace
