// The Iterate suite through its published table: every index once, thread
// indexes below the thread count, one call per thread index at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "AE_GeneralPlug.h"
#include "ae/host/AEGPIterateSuite.h"
#include "ae/host/AESuiteDispatcher.h"

namespace {

namespace ae = kavo::pendrel;

using IterateNumThreadsFn = A_Err (*)(A_long*);
using IterateGenericFn = A_Err (*)(A_long, void*, ae::AEGPIterateFunction);

// State shared by callbacks on whatever threads the suite uses. Per-index call counts are guarded
// by the mutex, while per-thread-index entry counters are atomics, so an overlap is noticed
// without locking.
struct IterateRecord {
  std::mutex mutex;
  std::vector<int> calls;            // per index
  std::vector<int> busy;             // per thread index
  // Fixed at 64 slots; a thread index is range-checked against `threads` before it indexes here,
  // and the cases allow at most 8.
  std::vector<std::atomic<int>> inside = std::vector<std::atomic<int>>(64);
  bool overlapped = false;
  bool badThread = false;
  bool badCount = false;
  A_long threads = 0;
};

// A thread index outside [0, threads) only sets badThread and returns before touching either
// array.
A_Err IterateRecordCall(void* refcon, A_long threadIndex, A_long i, A_long iterations) {
  auto* r = static_cast<IterateRecord*>(refcon);
  if (threadIndex < 0 || threadIndex >= r->threads) {
    r->badThread = true;
    return A_Err_NONE;
  }
  // fetch_add returns the previous count, so a nonzero value means another call with the same
  // thread index was still inside.
  if (r->inside[static_cast<size_t>(threadIndex)].fetch_add(1) != 0) r->overlapped = true;
  {
    std::lock_guard<std::mutex> guard(r->mutex);
    // Every call must report the full iteration count, which is the size `calls` was given.
    if (iterations != static_cast<A_long>(r->calls.size())) r->badCount = true;
    // at() checks the index against the iteration range.
    ++r->calls.at(static_cast<size_t>(i));
  }
  r->inside[static_cast<size_t>(threadIndex)].fetch_sub(1);
  // The nonzero return is not passed on: iterate is still expected to answer A_Err_NONE.
  return 1;  // ignored
}

class AEGPIterateSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const void* table = nullptr;
    ASSERT_EQ(ae::AcquireSuite(kAEGPIterateSuite, 1, &table), 0);
    // Slot 0 of the published table is the thread-count function and slot 1 the generic iterate
    // function.
    numThreads = reinterpret_cast<IterateNumThreadsFn>(static_cast<void* const*>(table)[0]);
    iterate = reinterpret_cast<IterateGenericFn>(static_cast<void* const*>(table)[1]);
  }
  // Called with -1 after every test so that a count set by one case does not reach other tests.
  void TearDown() override { ae::SetIterateThreadCountForTesting(-1); }
  IterateNumThreadsFn numThreads = nullptr;
  IterateGenericFn iterate = nullptr;
};

struct IterateCase {
  int reported;
  A_long iterations;
  A_long threadLimit;  // thread indexes stay below it
};

TEST_F(AEGPIterateSuiteTest, EveryIndexOnceOnThreadsBelowTheCount) {
  // A platform reporting 0 threads still runs everything, on one thread.
  for (const IterateCase& c : {IterateCase{8, 10, 8}, IterateCase{8, 3, 8}, IterateCase{0, 5, 1},
                               IterateCase{1, 7, 1}, IterateCase{8, 0, 8}}) {
    SCOPED_TRACE(c.reported);
    ae::SetIterateThreadCountForTesting(c.reported);
    A_long reported = -1;
    ASSERT_EQ(numThreads(&reported), A_Err_NONE);
    EXPECT_EQ(reported, c.reported);
    IterateRecord r;
    r.threads = c.threadLimit;
    r.calls.assign(static_cast<size_t>(c.iterations), 0);
    EXPECT_EQ(iterate(c.iterations, &r, &IterateRecordCall), A_Err_NONE);
    // Each index is called exactly once; with 0 iterations both vectors are empty.
    EXPECT_EQ(r.calls, std::vector<int>(static_cast<size_t>(c.iterations), 1));
    EXPECT_FALSE(r.badThread);
    EXPECT_FALSE(r.overlapped);
    EXPECT_FALSE(r.badCount);
  }
}

}  // namespace
