// The multithread and memory suites through the host's tables: real worker
// threads (all alive at once, nested, refused or failing to start), their
// index and spawned flag from the very first call, the action a worker acts
// for, recursive mutexes that know their owner, and heap blocks known by
// their address until freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/suites/ThreadOFX.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace kavo::pendrel::OFX {
namespace {

// A function-local static, so every test in this file shares one host and its tables, built on
// first use.
const HostSuiteTables& SuiteTablesForThreads() {
  static OFXGlobalHost host{"Host", false, nullptr};
  return host.Tables();
}
// Every test and worker reaches the multithread suite through this table, as a plug-in would.
const OfxMultiThreadSuiteV1& Threads() { return SuiteTablesForThreads().multiThreadSuite; }

// Waits until `count` reaches `wanted`; false after a few seconds.
bool AwaitCount(const std::atomic<int>& count, int wanted) {
  // The deadline is twenty seconds from the call; yield lets the other threads move the count
  // while this one spins.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (count.load() < wanted) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// One worker's answers; the starting values (99, -1, false) differ from every answer the tests
// expect, so a field a worker never wrote fails its check.
struct Seen {
  unsigned int index = 99;
  unsigned int max = 0;
  int indexStatus = -1;
  int spawned = -1;
  std::thread::id thread;
  bool allAliveTogether = false;
  bool done = false;
};

// seen must be sized to the worker count before the call, one slot per index; arrived counts
// workers that have recorded, calls counts entries into the worker.
struct WorkerRun {
  std::vector<Seen> seen;
  std::atomic<int> arrived{0};
  std::atomic<int> calls{0};
};

// Asks for its index first thing, then waits until every worker of the call
// has arrived: they can only all arrive if all run at once.
void RecordWorker(unsigned int index, unsigned int max, void* argument) {
  auto* run = static_cast<WorkerRun*>(argument);
  ++run->calls;
  // at() turns an index beyond the vector into an exception instead of a write past its end.
  Seen& seen = run->seen.at(index);
  // Asked before anything else, so the index and spawned flag must already hold when the worker's
  // body starts.
  seen.indexStatus = Threads().multiThreadIndex(&seen.index);
  seen.spawned = Threads().multiThreadIsSpawnedThread();
  seen.max = max;
  seen.thread = std::this_thread::get_id();
  ++run->arrived;
  // With 64 workers this is true only if all 64 threads are alive at the same moment.
  seen.allAliveTogether = AwaitCount(run->arrived, static_cast<int>(max));
  seen.done = true;
}

TEST(MultiThreadSuite, WorkersRunTogetherOnThreadsOfTheirOwnAndTheCallWaitsForAll) {
  // Each round uses a fresh WorkerRun sized to its count.
  for (unsigned int count : {1u, 4u, 64u}) {  // 64: more than the CPUs
    WorkerRun run;
    run.seen.resize(count);
    // Asserted because every later check reads the records this call fills.
    ASSERT_EQ(Threads().multiThread(&RecordWorker, count, &run), kOfxStatOK) << count;
    EXPECT_EQ(run.calls.load(), static_cast<int>(count));
    std::set<std::thread::id> threads;
    for (unsigned int i = 0; i < count; ++i) {
      const Seen& seen = run.seen[i];
      EXPECT_TRUE(seen.done) << "returned before worker " << i;
      EXPECT_TRUE(seen.allAliveTogether) << i;
      EXPECT_EQ(seen.index, i);
      EXPECT_EQ(seen.indexStatus, kOfxStatOK);
      EXPECT_EQ(seen.spawned, 1);
      EXPECT_EQ(seen.max, count);
      EXPECT_NE(seen.thread, std::this_thread::get_id());
      threads.insert(seen.thread);
    }
    // Distinct thread ids, one per worker, and none of them the test's thread: no two workers
    // shared a thread.
    EXPECT_EQ(threads.size(), count);
    EXPECT_EQ(RegisteredWorkerCount(), 0u);
  }
}

TEST(MultiThreadSuite, NoWorkersTooManyWorkersAndTheCallersOwnThread) {
  WorkerRun run;
  // Zero workers succeeds without calling, one over kMaxWorkerThreads fails, and a null function
  // is a bad handle; none of the three reaches the worker, so calls stays 0.
  EXPECT_EQ(Threads().multiThread(&RecordWorker, 0, &run), kOfxStatOK);
  EXPECT_EQ(Threads().multiThread(&RecordWorker, kMaxWorkerThreads + 1, &run), kOfxStatFailed);
  EXPECT_EQ(Threads().multiThread(nullptr, 2, &run), kOfxStatErrBadHandle);
  EXPECT_EQ(run.calls.load(), 0);

  unsigned int index = 7;
  // The test's thread is no worker: the call fails yet still writes 0 over the 7.
  EXPECT_EQ(Threads().multiThreadIndex(&index), kOfxStatFailed);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Threads().multiThreadIsSpawnedThread(), 0);
  unsigned int cpus = 0;
  EXPECT_EQ(Threads().multiThreadNumCPUs(&cpus), kOfxStatOK);
  EXPECT_GE(cpus, 1u);
  // Nor is a thread of the caller's own a worker.
  std::thread other([&] {
    // A std::thread the test made itself is not a worker either.
    EXPECT_EQ(Threads().multiThreadIndex(&index), kOfxStatFailed);
    EXPECT_EQ(Threads().multiThreadIsSpawnedThread(), 0);
  });
  other.join();
}

// Inner workers report any wrong answer by bumping failures, so the test checks one number; the
// vectors are filled under mutex.
struct Nested {
  std::mutex mutex;
  std::vector<std::pair<unsigned int, unsigned int>> inner;  // (outer, inner index)
  std::vector<unsigned int> outerAfter;
  std::atomic<int> failures{0};
};

// Set by the test only while its multiThread call runs, since the outer call's argument is null.
Nested* gNested = nullptr;

void InnerWorker(unsigned int index, unsigned int max, void* argument) {
  // Points at the outer worker's local, which outlives every inner worker because the outer
  // worker's call waits for them all.
  const unsigned int outer = *static_cast<unsigned int*>(argument);
  unsigned int seen = 99;
  // Inside the nested call the index and max are the inner call's own, 0 to 2 of 3, and the thread
  // still counts as spawned.
  if (Threads().multiThreadIndex(&seen) != kOfxStatOK || seen != index || max != 3 ||
      Threads().multiThreadIsSpawnedThread() != 1)
    ++gNested->failures;
  // Two threads it stands for: its spawner, then the test's thread.
  if (WorkerSpawners().size() != 2) ++gNested->failures;
  std::lock_guard<std::mutex> lock(gNested->mutex);
  gNested->inner.emplace_back(outer, index);
}

void OuterWorker(unsigned int index, unsigned int, void*) {
  unsigned int outer = index;
  // Four outer workers each start three inner ones and wait, giving 4 × 3 = 12 inner records.
  if (Threads().multiThread(&InnerWorker, 3, &outer) != kOfxStatOK) ++gNested->failures;
  unsigned int after = 99;
  // The status is not checked; the value read is.
  Threads().multiThreadIndex(&after);
  std::lock_guard<std::mutex> lock(gNested->mutex);
  // Packs both numbers: outer worker 2 reading back 2 stores 22, so the set {0, 11, 22, 33} means
  // each outer worker read its own index again.
  gNested->outerAfter.push_back(after * 10 + index);
}

TEST(MultiThreadSuite, WorkersMaySpawnWorkersOfTheirOwn) {
  Nested nested;
  gNested = &nested;
  ASSERT_EQ(Threads().multiThread(&OuterWorker, 4, nullptr), kOfxStatOK);
  gNested = nullptr;
  EXPECT_EQ(nested.failures.load(), 0);
  // Twelve distinct pairs means each (outer, inner) combination ran; twelve entries in the vector
  // means none ran twice.
  std::set<std::pair<unsigned int, unsigned int>> inner(nested.inner.begin(), nested.inner.end());
  EXPECT_EQ(inner.size(), 12u);
  EXPECT_EQ(nested.inner.size(), 12u);
  // Each outer worker still knows itself after its own call returned.
  std::set<unsigned int> after(nested.outerAfter.begin(), nested.outerAfter.end());
  EXPECT_EQ(after, (std::set<unsigned int>{0, 11, 22, 33}));
  EXPECT_EQ(RegisteredWorkerCount(), 0u);
}

// Counts start attempts through the hook; the test resets it before installing the hook.
std::atomic<int> gStarts{0};
std::shared_ptr<std::thread> FailThirdStart(std::function<void()> body) {
  // The third attempt throws the std::system_error that std::thread throws when it cannot start a
  // thread; every other attempt makes a real thread.
  if (++gStarts == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::make_shared<std::thread>(std::move(body));
}

void CountingWorker(unsigned int, unsigned int, void* argument) { ++*static_cast<std::atomic<int>*>(argument); }

TEST(MultiThreadSuite, AThreadThatCannotStartFailsTheCallAfterTheStartedOnesAreJoined) {
  gStarts = 0;
  // The previous starter is kept and put back right after the call, so the later call here and
  // other tests start threads normally.
  const WorkerThreadStarter before = SetWorkerThreadStarter(&FailThirdStart);
  std::atomic<int> calls{0};
  const OfxStatus status = Threads().multiThread(&CountingWorker, 5, &calls);
  SetWorkerThreadStarter(before);
  EXPECT_EQ(status, kOfxStatFailed);
  // Of five workers, the first two had started and ran; the third start threw and the remaining
  // workers never ran.
  EXPECT_EQ(calls.load(), 2) << "the two started workers ran to their end";
  EXPECT_EQ(RegisteredWorkerCount(), 0u);
  // Later calls start threads again.
  calls = 0;
  EXPECT_EQ(Threads().multiThread(&CountingWorker, 3, &calls), kOfxStatOK);
  EXPECT_EQ(calls.load(), 3);
}

// What each nested worker read from the instance while two threads held
// actions on it: the test's own (older) and a bystander's (newer).
struct ActingFor {
  PluginContextInstance* instance = nullptr;
  std::mutex mutex;
  std::vector<double> times;
};
ActingFor* gActing = nullptr;

void ReadTimeWorker(unsigned int, unsigned int, void*) {
  // Answers the time of the action the reading thread acts for.
  const double time = gActing->instance->CurrentActionTime();
  std::lock_guard<std::mutex> lock(gActing->mutex);
  gActing->times.push_back(time);
}
void SpawnReaders(unsigned int, unsigned int, void*) {
  // Each of the three spawners reads once and spawns two readers: 3 × (1 + 2) = 9 reads, the nine
  // 7.0 values expected.
  ReadTimeWorker(0, 0, nullptr);
  Threads().multiThread(&ReadTimeWorker, 2, nullptr);
}

TEST(MultiThreadSuite, AWorkerActsForTheThreadThatSpawnedItNotTheNewestAction) {
  ofxtest::FakePluginManager manager;
  PluginContextInstance instance(&manager, &manager, nullptr);
  ActingFor acting;
  acting.instance = &instance;
  gActing = &acting;
  // The test's thread opens its action at 7.0 before the bystander opens one at 9.0, so the test's
  // is the older.
  auto own = instance.BeginPluginAction(nullptr, kOfxActionInstanceChanged, 7.0, false);
  std::atomic<int> phase{0};
  std::thread bystander([&] {
    auto newer = instance.BeginPluginAction(nullptr, kOfxImageEffectActionRender, 9.0, true);
    phase = 1;
    // Holds its newer action open until the test has finished every read.
    AwaitCount(phase, 2);
  });
  // The newer action must be open before the workers read.
  ASSERT_TRUE(AwaitCount(phase, 1));
  // Readers, nested ones included, act for the thread that spawned them, so they read 7.0 rather
  // than the newer 9.0.
  const OfxStatus status = Threads().multiThread(&SpawnReaders, 3, nullptr);
  // A thread of nobody's sees the newest.
  double elsewhere = -1;
  // A thread spawned by no multiThread call reads the newest open action.
  std::thread other([&] { elsewhere = instance.CurrentActionTime(); });
  other.join();
  phase = 2;
  bystander.join();
  gActing = nullptr;
  EXPECT_EQ(status, kOfxStatOK);
  EXPECT_EQ(acting.times, std::vector<double>(9, 7.0));
  EXPECT_EQ(elsewhere, 9.0);
}

struct MutexProbe {
  OfxMutexHandle mutex = nullptr;
  int tryStatus = -1;
  int unlockStatus = -1;
};

// From a thread of its own: try the lock and, if taken, give it back.
MutexProbe TryElsewhere(OfxMutexHandle mutex) {
  // The unlock runs even when the try failed, so a non-holder's unlock is checked too.
  MutexProbe probe;
  probe.mutex = mutex;
  std::thread other([&] {
    probe.tryStatus = Threads().mutexTryLock(mutex);
    probe.unlockStatus = Threads().mutexUnLock(mutex);
  });
  other.join();
  return probe;
}

TEST(MultiThreadSuite, MutexesAreRecursiveAndBelongToTheThreadHoldingThem) {
  OfxMutexHandle mutex = nullptr;
  // A count of 2 makes the creating thread hold it twice, as the failing tries below show.
  ASSERT_EQ(Threads().mutexCreate(&mutex, 2), kOfxStatOK);
  ASSERT_NE(mutex, nullptr);
  MutexProbe probe = TryElsewhere(mutex);
  EXPECT_EQ(probe.tryStatus, kOfxStatFailed) << "held twice by this thread";
  EXPECT_EQ(probe.unlockStatus, kOfxStatFailed) << "not the holder: nothing changes";
  // A held mutex cannot be destroyed.
  EXPECT_EQ(Threads().mutexDestroy(mutex), kOfxStatFailed) << "held";
  EXPECT_EQ(Threads().mutexUnLock(mutex), kOfxStatOK);
  EXPECT_EQ(TryElsewhere(mutex).tryStatus, kOfxStatFailed) << "still held once";
  EXPECT_EQ(Threads().mutexUnLock(mutex), kOfxStatOK);
  // After two unlocks another thread can take and release it.
  probe = TryElsewhere(mutex);
  EXPECT_EQ(probe.tryStatus, kOfxStatOK);
  EXPECT_EQ(probe.unlockStatus, kOfxStatOK);
  // This thread no longer holds it, so a third unlock fails.
  EXPECT_EQ(Threads().mutexUnLock(mutex), kOfxStatFailed) << "once too often";

  EXPECT_EQ(Threads().mutexLock(mutex), kOfxStatOK);
  EXPECT_EQ(Threads().mutexLock(mutex), kOfxStatOK);
  EXPECT_EQ(Threads().mutexTryLock(mutex), kOfxStatOK);
  // Two locks and a try-lock by one thread take three unlocks.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Threads().mutexUnLock(mutex), kOfxStatOK);

  // A lock waits for the holder.
  ASSERT_EQ(Threads().mutexLock(mutex), kOfxStatOK);
  std::atomic<int> locked{0};
  std::thread waiter([&] {
    Threads().mutexLock(mutex);
    locked = 1;
    Threads().mutexUnLock(mutex);
  });
  // Gives the waiter time to block; locked still 0 shows its lock waited for this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(locked.load(), 0);
  EXPECT_EQ(Threads().mutexUnLock(mutex), kOfxStatOK);
  waiter.join();
  EXPECT_EQ(locked.load(), 1);

  EXPECT_EQ(Threads().mutexDestroy(mutex), kOfxStatOK);
  // Destroyed: every entry refuses it.
  EXPECT_EQ(Threads().mutexLock(mutex), kOfxStatErrBadHandle);
  EXPECT_EQ(Threads().mutexTryLock(mutex), kOfxStatErrBadHandle);
  EXPECT_EQ(Threads().mutexUnLock(mutex), kOfxStatErrBadHandle);
  EXPECT_EQ(Threads().mutexDestroy(mutex), kOfxStatErrBadHandle);
  // Destroying null succeeds and does nothing.
  EXPECT_EQ(Threads().mutexDestroy(nullptr), kOfxStatOK);

  // No initial lock for a count of 0 or less.
  for (int count : {0, -3}) {
    // Counts of 0 and -3 create an unlocked mutex another thread can take.
    ASSERT_EQ(Threads().mutexCreate(&mutex, count), kOfxStatOK);
    probe = TryElsewhere(mutex);
    EXPECT_EQ(probe.tryStatus, kOfxStatOK) << count;
    EXPECT_EQ(Threads().mutexDestroy(mutex), kOfxStatOK);
  }
}

TEST(MemorySuite, BlocksAreKnownFromAllocationToFree) {
  const OfxMemorySuiteV1& memory = SuiteTablesForThreads().memorySuite;
  const OfxImageEffectSuiteV1& effects = SuiteTablesForThreads().imageEffectSuite;
  void* block = nullptr;
  // The memset checks the whole 4096 bytes are writable.
  ASSERT_EQ(memory.memoryAlloc(nullptr, 4096, &block), kOfxStatOK);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 4096);
  void* empty = nullptr;
  // Even a zero-size request gets its own non-null block, which must be freed.
  ASSERT_EQ(memory.memoryAlloc(nullptr, 0, &empty), kOfxStatOK);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(empty, block);
  EXPECT_EQ(memory.memoryFree(empty), kOfxStatOK);
  EXPECT_EQ(memory.memoryFree(block), kOfxStatOK);
  // Blocks are known by address until freed, so a second free is refused.
  EXPECT_EQ(memory.memoryFree(block), kOfxStatErrBadHandle) << "already freed";
  int notABlock = 0;
  EXPECT_EQ(memory.memoryFree(&notABlock), kOfxStatErrBadHandle);
  EXPECT_EQ(memory.memoryFree(nullptr), kOfxStatErrBadHandle);
  // More than any object may hold: no block, a null output.
  block = &notABlock;
  EXPECT_EQ(memory.memoryAlloc(nullptr, SIZE_MAX, &block), kOfxStatErrMemory);
  EXPECT_EQ(block, nullptr);

  // Image memory: the same blocks; locking hands out the block itself.
  OfxImageMemoryHandle image = nullptr;
  ASSERT_EQ(effects.imageMemoryAlloc(nullptr, 256, &image), kOfxStatOK);
  void* data = nullptr;
  EXPECT_EQ(effects.imageMemoryLock(image, &data), kOfxStatOK);
  // Locking hands back the handle itself as the data pointer.
  EXPECT_EQ(data, static_cast<void*>(image));
  std::memset(data, 1, 256);
  EXPECT_EQ(effects.imageMemoryUnlock(image), kOfxStatOK);
  EXPECT_EQ(effects.imageMemoryLock(image, nullptr), kOfxStatErrBadHandle);
  // Image memory is freed through the plain memory suite, being the same kind of block.
  EXPECT_EQ(memory.memoryFree(image), kOfxStatOK);
  data = &notABlock;
  EXPECT_EQ(effects.imageMemoryLock(image, &data), kOfxStatErrBadHandle);
  // A refused lock leaves the output untouched.
  EXPECT_EQ(data, &notABlock) << "nothing written";
  EXPECT_EQ(effects.imageMemoryUnlock(image), kOfxStatErrBadHandle);
  EXPECT_EQ(effects.imageMemoryFree(image), kOfxStatErrBadHandle);
  // Same oversize check for image memory, with a non-null preset handle.
  image = reinterpret_cast<OfxImageMemoryHandle>(&notABlock);
  EXPECT_EQ(effects.imageMemoryAlloc(nullptr, SIZE_MAX, &image), kOfxStatErrMemory);
  EXPECT_EQ(image, nullptr);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
