/*
 * Tests zytl::ParallelFor, which splits [0, n) into chunks and calls the callback once per chunk,
 * with the last chunk running on the calling thread. The tests pin the chunk boundaries for given
 * thread counts, which exception reaches the caller and when, on which thread exception copies are
 * destroyed, release of the callback before return, coverage of every index, nested calls, and
 * concurrent callers.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/parallel/ParallelFor.h"

namespace {

struct Chunk {
  uint64_t begin, end;
  bool onCaller;
  bool operator==(const Chunk& o) const { return begin == o.begin && end == o.end && onCaller == o.onCaller; }
};

// Chunks arrive from several threads, hence the lock, and in any order, hence the sort by begin.
std::vector<Chunk> RunAndRecord(uint64_t n, unsigned threads) {
  std::mutex lock;
  std::vector<Chunk> chunks;
  auto caller = std::this_thread::get_id();
  zytl::ParallelFor(
      n,
      [&](uint64_t b, uint64_t e) {
        std::lock_guard<std::mutex> g(lock);
        chunks.push_back({b, e, std::this_thread::get_id() == caller});
      },
      threads);
  std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.begin < b.begin; });
  return chunks;
}

// Chunks hold at least 16 indices each. With n 100 and 8 threads, 100 / 16 gives 6 chunks: five of
// 16, plus the caller's 80..100 taking the remainder. With n 1003 and 4 threads, the last chunk
// takes the 3 extra indices. With n 0, the caller still runs one empty chunk.
TEST(ParallelForTest, ChunkingFollowsThreadsAndSixteenIndexMinimum) {
  struct Case {
    uint64_t n;
    unsigned threads;
    std::vector<Chunk> expected;
  };
  std::vector<Chunk> eightOf125;
  for (uint64_t i = 0; i < 8; ++i) eightOf125.push_back({i * 125, i * 125 + 125, i == 7});
  const Case cases[] = {
      {0, 8, {{0, 0, true}}},
      {31, 8, {{0, 31, true}}},
      {1000, 1, {{0, 1000, true}}},
      {1000, 0, {{0, 1000, true}}},  // a reported count of 0 counts as one thread
      {1000, 8, eightOf125},
      {100, 8, {{0, 16, false}, {16, 32, false}, {32, 48, false}, {48, 64, false}, {64, 80, false}, {80, 100, true}}},
      {1003, 4, {{0, 250, false}, {250, 500, false}, {500, 750, false}, {750, 1003, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunAndRecord(c.n, c.threads), c.expected) << "n " << c.n << " threads " << c.threads;
  }
}

TEST(ParallelForTest, FailedChunkIsRethrownAfterEveryChunkFinished) {
  // 800 over 8 threads gives chunks of 100: chunk 2 runs on a task, and chunk 7 (the last) on the
  // caller.
  for (uint64_t failing : {uint64_t{2}, uint64_t{7}}) {  // a task's chunk, the caller's chunk
    std::atomic<int> finished{0};
    auto run = [&] {
      zytl::ParallelFor(
          800,
          [&](uint64_t b, uint64_t) {
            if (b / 100 == failing) throw std::runtime_error("chunk " + std::to_string(b / 100));
            // The sleep keeps the other chunks running after the failure, so the count of 7 proves
            // the rethrow waited for all of them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
          },
          8);
    };
    try {
      run();
      ADD_FAILURE() << "failure of chunk " << failing << " was swallowed";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "chunk " + std::to_string(failing));
    }
    EXPECT_EQ(finished.load(), 7);
  }
}

// Chunks 3 to 7 all throw; the one beginning at 300 must win whichever thread threw first.
TEST(ParallelForTest, FirstFailureInChunkOrderWins) {
  try {
    zytl::ParallelFor(
        800, [](uint64_t b, uint64_t) { if (b >= 300) throw std::runtime_error(std::to_string(b)); }, 8);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "300");
  }
}

// Counts its live copies and those that ended off the calling thread.
struct ChunkFailure : std::runtime_error {
  ChunkFailure(std::atomic<int>& l, std::atomic<int>& e, std::thread::id c)
      : std::runtime_error("chunk"), live(&l), elsewhere(&e), caller(c) {
    ++*live;
  }
  ChunkFailure(const ChunkFailure& o)
      : std::runtime_error(o), live(o.live), elsewhere(o.elsewhere), caller(o.caller) {
    ++*live;
  }
  // Counts the copies destroyed on a thread other than the caller.
  ~ChunkFailure() override {
    --*live;
    if (std::this_thread::get_id() != caller) ++*elsewhere;
  }
  std::atomic<int>* live;
  std::atomic<int>* elsewhere;
  std::thread::id caller;
};

// The chunks' exceptions end on the caller's thread, those not rethrown
// before its handler runs: none is left for a worker to destroy after the
// caller returned (and the caller no longer looks).
TEST(ParallelForTest, ChunkFailuresEndOnTheCallersThread) {
  std::atomic<int> live{0}, elsewhere{0};
  const std::thread::id caller = std::this_thread::get_id();
  for (int round = 0; round < 50; ++round) {
    try {
      zytl::ParallelFor(
          800, [&](uint64_t b, uint64_t) { if (b >= 100) throw ChunkFailure(live, elsewhere, caller); }, 8);
      ADD_FAILURE() << "round " << round;
    } catch (const ChunkFailure&) {
      // Inside the handler, only the caught copy is still alive.
      EXPECT_EQ(live.load(), 1) << "round " << round;
    }
    EXPECT_EQ(live.load(), 0) << "round " << round;
  }
  EXPECT_EQ(elsewhere.load(), 0);
}

// The moved-in pointer is token's only owner, so an expired watch means every copy of the callback
// was destroyed.
TEST(ParallelForTest, CallbackIsReleasedBeforeReturn) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  zytl::ParallelFor(1000, [t = std::move(token)](uint64_t, uint64_t) { (void)t; }, 4);
  EXPECT_TRUE(watch.expired());
}

TEST(ParallelForTest, CoversEveryIndexOnce) {
  std::vector<std::atomic<int>> hits(10007);
  zytl::ParallelFor(hits.size(), [&](uint64_t b, uint64_t e) {
    for (uint64_t i = b; i < e; ++i) ++hits[i];
  });
  for (auto& h : hits) ASSERT_EQ(h.load(), 1);
  EXPECT_GE(zytl::HardwareThreads(), 1u);
}

}  // namespace

namespace {

TEST(ParallelForTest, NestedCallsInsideChunksFinish) {
  // Every worker may be waiting inside an outer chunk; the inner chunks must
  // still run.
  std::atomic<uint64_t> sum{0};
  // Twice the hardware threads, so the outer chunks can outnumber the workers.
  const unsigned threads = zytl::HardwareThreads() * 2;
  zytl::ParallelFor(
      threads * 16,
      [&](uint64_t b, uint64_t e) {
        zytl::ParallelFor(
            (e - b) * 16, [&](uint64_t ib, uint64_t ie) { sum += ie - ib; }, threads);
      },
      threads);
  // Each of the threads * 16 outer indices yields 16 inner indices.
  EXPECT_EQ(sum.load(), uint64_t{threads} * 16 * 16);
}

TEST(ParallelForTest, ConcurrentCallersEachGetTheirChunks) {
  std::vector<std::thread> callers;
  std::atomic<int> failures{0};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> hits(1000);
        zytl::ParallelFor(hits.size(), [&](uint64_t b, uint64_t e) {
          for (uint64_t i = b; i < e; ++i) ++hits[i];
        }, 8);
        // Counts every index not hit exactly once by this caller's own call.
        for (auto& h : hits)
          if (h.load() != 1) ++failures;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
