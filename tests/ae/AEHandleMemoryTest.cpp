// Handle memory: handles and block addresses, disposal, sizes, the store's
// life, and plug-ins calling from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "ae/host/AECallbackTables.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/memory/AEMemoryManager.h"
#include "ae/memory/HandleCallbacks.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/PixelUtilities.h"
#include "engine/manager/PluginManager.h"
#include "tests/ae/AETestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace ae = kavo::pendrel;

// The callbacks' handles come from the store held here.
TEST(AEHandleMemory, HandlesAndBlockAddressesFindTheSameBlock) {
  auto store = ae::AEMemoryManagerInstance();
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);
  PF_Handle handle = utils.host_new_handle(64);
  ASSERT_NE(handle, nullptr);
  void* block = utils.host_lock_handle(handle);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(*handle, block);  // a handle reads as a pointer to its block
  const auto* bytes = static_cast<const uint8_t*>(block);
  // A new handle's 64 bytes start at zero.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
  std::memset(block, 0xAB, 64);
  // The block address itself is accepted wherever a handle is, both for locking and for the size.
  EXPECT_EQ(utils.host_lock_handle(reinterpret_cast<PF_Handle>(block)), block);
  EXPECT_EQ(utils.host_get_handle_size(reinterpret_cast<PF_Handle>(block)), 64u);
  EXPECT_EQ(utils.host_get_handle_size(handle), 64u);
  utils.host_unlock_handle(handle);

  // Disposed through its block address, then again: the second does nothing.
  const size_t before = store->HandleCount();
  // Disposing by block address removes the handle. The later dispose through the handle changes
  // nothing, and the handle then locks to null with size 0.
  utils.host_dispose_handle(reinterpret_cast<PF_Handle>(block));
  EXPECT_EQ(store->HandleCount(), before - 1);
  utils.host_dispose_handle(handle);
  EXPECT_EQ(store->HandleCount(), before - 1);
  EXPECT_EQ(utils.host_lock_handle(handle), nullptr);
  EXPECT_EQ(utils.host_get_handle_size(handle), 0u);

  // Null and unknown handles.
  int unknown = 0;
  EXPECT_EQ(utils.host_lock_handle(nullptr), nullptr);
  EXPECT_EQ(utils.host_get_handle_size(nullptr), 0u);
  // An address the store never gave out locks to null and is ignored by dispose.
  EXPECT_EQ(utils.host_lock_handle(reinterpret_cast<PF_Handle>(&unknown)), nullptr);
  utils.host_dispose_handle(nullptr);
  utils.host_dispose_handle(reinterpret_cast<PF_Handle>(&unknown));
  utils.host_unlock_handle(nullptr);
  // Resizing the disposed handle is refused as damaged.
  EXPECT_EQ(utils.host_resize_handle(10, &handle), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

TEST(AEHandleMemory, ZeroAndImpossibleSizes) {
  auto store = ae::AEMemoryManagerInstance();
  // A zero-byte request still gives a handle; its size is 0 and locking gives what it points at.
  void** empty = store->NewHandle(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(store->GetHandleSize(empty), 0u);
  EXPECT_EQ(store->LockHandle(empty), *empty);
  store->DisposeHandle(empty);
  // Refused without an exception and without a handle.
  const size_t before = store->HandleCount();
  // The largest 64-bit size and one byte over kMaxHandleBytes both give null and leave the count
  // unchanged.
  EXPECT_EQ(store->NewHandle(~uint64_t{0}), nullptr);
  EXPECT_EQ(store->NewHandle(ae::AEMemoryManager::kMaxHandleBytes + 1), nullptr);
  EXPECT_EQ(store->HandleCount(), before);
}

// The weak pointer expires once the last holder lets go. The next instance is a new store with no
// handles, so the two handles made here were not carried over.
TEST(AEHandleMemory, TheStoreIsFreshAfterTheLastHolderLetsGo) {
  std::weak_ptr<ae::AEMemoryManager> first;
  {
    auto store = ae::AEMemoryManagerInstance();
    first = store;
    EXPECT_EQ(ae::AEMemoryManagerInstance(), store);
    ASSERT_NE(store->NewHandle(128), nullptr);  // freed with the store
    ASSERT_NE(store->NewHandle(0), nullptr);
  }
  EXPECT_TRUE(first.expired());
  auto again = ae::AEMemoryManagerInstance();
  EXPECT_EQ(again->HandleCount(), 0u);
}

TEST(AEHandleMemory, ThePluginManagerKeepsTheStoreForItsLifetime) {
  pendrel::test::TempDir dir;
  std::weak_ptr<ae::AEMemoryManager> store;
  {
    // A manager over a folder with no plug-ins; it holds the store until it is destroyed.
    auto manager = ae::PluginManager::Create(nullptr, pendrel::test::WidePath(dir.File("none")), L"", L"Host", 2000,
                                             nullptr, 0, ae::PluginManager::LogNothing, false, false, nullptr);
    manager->WaitOnPluginLoad();
    store = ae::AEMemoryManagerInstance();
    // A plug-in's global data made by one call is there in the next.
    PF_Handle globals = ae::HostNewHandle(16);
    ASSERT_FALSE(store.expired());
    static_cast<char*>(ae::HostLockHandle(globals))[3] = 'g';
    EXPECT_EQ(static_cast<char*>(ae::HostLockHandle(globals))[3], 'g');
    EXPECT_EQ(store.lock()->HandleCount(), 1u);
  }
  // The manager's reference was the last: the store went with its handles.
  EXPECT_TRUE(store.expired());
}

// Each of 8 threads makes 300 handles of 0 to 16 bytes (i % 17) and fills each with its own thread
// number. Every third pass disposes of its oldest handle, by handle on even i and by block address
// on odd i: i = 0 disposes of the handle just made, i = 3 the next oldest by its block. At the
// end, every byte of each kept handle must still be the thread's number, and the count must be
// back where it began.
TEST(AEHandleMemory, EightThreadsCreateLockAndDisposeAtOnce) {
  auto store = ae::AEMemoryManagerInstance();
  const PF_HandleSuite2* suite = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kPFHandleSuite, 2, reinterpret_cast<const void**>(&suite)), 0);
  const size_t before = store->HandleCount();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<PF_Handle> mine;
      for (int i = 0; i < 300; ++i) {
        PF_Handle h = suite->host_new_handle(static_cast<A_u_longlong>(i % 17));
        if (h == nullptr) {
          ++failures;
          continue;
        }
        // Zero-byte handles are not written.
        if (i % 17 != 0) std::memset(suite->host_lock_handle(h), t, static_cast<size_t>(i % 17));
        suite->host_unlock_handle(h);
        if (suite->host_get_handle_size(h) != static_cast<A_u_longlong>(i % 17)) ++failures;
        mine.push_back(h);
        if (i % 3 == 0) {
          // By block address half the time.
          PF_Handle gone = mine.front();
          mine.erase(mine.begin());
          suite->host_dispose_handle(i % 2 == 0 ? gone : reinterpret_cast<PF_Handle>(*gone));
        }
      }
      for (PF_Handle h : mine) {
        const auto* bytes = static_cast<const uint8_t*>(suite->host_lock_handle(h));
        for (A_u_longlong b = 0; b < suite->host_get_handle_size(h); ++b)
          if (bytes[b] != t) ++failures;
        suite->host_dispose_handle(h);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(store->HandleCount(), before);
}

TEST(AEHandleMemory, WorldsAreMadeFilledAndDisposedFromTwoThreadsAtOnce) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      PF_UtilCallbacks utils;
      ae::FillUtilCallbacks(utils);
      const PF_Pixel colour{255, static_cast<A_u_char>(t), 2, 3};
      for (int i = 0; i < 200; ++i) {
        PF_EffectWorld world;
        // Widths 8 to 12, height 4, with deep pixels on every even pass.
        if (utils.new_world(nullptr, 8 + i % 5, 4, i % 2 == 0 ? PF_NewWorldFlag_DEEP_PIXELS : 0, &world) != 0) {
          ++failures;
          continue;
        }
        if (utils.fill(nullptr, &colour, nullptr, &world) != 0) ++failures;
        // A disposed world must have its data pointer cleared.
        if (utils.dispose_world(nullptr, &world) != 0 || world.data != nullptr) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
