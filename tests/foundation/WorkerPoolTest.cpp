/*
 * Tests WorkerPool::ForEach, which calls a function once per index below a count. It must hold for
 * thread counts from 0 to far more than the items. Also tests the shared pool, whose worker
 * threads ForEach reuses from call to call.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/parallel/WorkerPool.h"

namespace {

using zytl::WorkerPool;

TEST(WorkerPoolTest, ForEachRunsEveryItemOnceWithAnyThreadCount) {
  for (unsigned threads : {0u, 1u, 2u, 8u, 100u}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
      // An atomic counter per index catches an item run twice on different threads.
      std::vector<std::atomic<int>> hits(count);
      WorkerPool::ForEach(count, threads, [&](size_t i) { ++hits[i]; });
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << threads << " " << count << " " << i;
    }
  }
}

TEST(WorkerPoolTest, OneThreadRunsOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  // A thread count of 1 runs every item on the calling thread.
  WorkerPool::ForEach(64, 1, [&](size_t) {
    if (std::this_thread::get_id() != caller) ++elsewhere;
  });
  EXPECT_EQ(elsewhere.load(), 0);
}

TEST(WorkerPoolTest, WorkersAreKeptBetweenCalls) {
  WorkerPool& pool = WorkerPool::Shared();
  EXPECT_GE(pool.Size(), 1u);
  std::mutex lock;
  std::vector<std::thread::id> seen;
  for (int call = 0; call < 20; ++call) {
    WorkerPool::ForEach(64, 4, [&](size_t) {
      // The sleep lets items spread across several workers.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      std::lock_guard<std::mutex> g(lock);
      if (WorkerPool::OnWorkerThread()) seen.push_back(std::this_thread::get_id());
    });
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  // However many calls, no more distinct worker threads than the pool has.
  EXPECT_LE(seen.size(), pool.Size());
  // The test's own thread is not a pool worker.
  EXPECT_FALSE(WorkerPool::OnWorkerThread());
}

}  // namespace
