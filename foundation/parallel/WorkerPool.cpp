#include "foundation/parallel/WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/parallel/UsableProcessors.h"

namespace zytl {

namespace {

thread_local bool t_onWorker = false;

std::mutex g_poolLock;
WorkerPool* g_pool = nullptr;

// The threads do not exist in a child after fork; it starts its own pool.
// The parent's pool is left as it is (its locks may be held).
void ForgetPoolInChild() { g_pool = nullptr; }

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

// Workers look for more work for a moment before they sleep: the rounds of
// one parallel call follow each other closely, and waking a sleeping thread
// takes longer than many of them.
constexpr std::chrono::microseconds kSpinBeforeSleep{100};

struct WorkerPool::State {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  std::atomic<size_t> queued{0};

  bool TryPop(std::function<void()>& task) {
    if (queued.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> guard(lock);
    if (tasks.empty()) return false;
    task = std::move(tasks.front());
    tasks.pop_front();
    queued.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }

  void WorkerLoop() {
    t_onWorker = true;
    for (;;) {
      std::function<void()> task;
      const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
      bool found = TryPop(task);
      while (!found && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 16; ++i) Pause();
        found = TryPop(task);
      }
      if (!found) {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [this] { return !tasks.empty(); });
        task = std::move(tasks.front());
        tasks.pop_front();
        queued.fetch_sub(1, std::memory_order_relaxed);
      }
      task();
    }
  }
};

WorkerPool::WorkerPool(unsigned size) : state_(new State), size_(0) {
  // As many as the system gives, at least one.
  for (unsigned i = 0; i < size; ++i) {
    try {
      std::thread([state = state_] { state->WorkerLoop(); }).detach();
    } catch (const std::system_error&) {
      if (size_ == 0) {
        delete state_;
        throw;
      }
      break;
    }
    ++size_;
  }
}

WorkerPool& WorkerPool::Shared() {
  static const int registered = pthread_atfork(nullptr, nullptr, ForgetPoolInChild);
  (void)registered;
  std::lock_guard<std::mutex> guard(g_poolLock);
  if (!g_pool) {
    const unsigned hardware = UsableProcessors();
    g_pool = new WorkerPool(std::max(1u, hardware - 1));
  }
  return *g_pool;
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->tasks.push_back(std::move(task));
    state_->queued.fetch_add(1, std::memory_order_release);
  }
  state_->wake.notify_one();
}

bool WorkerPool::RunOneQueued() {
  std::function<void()> task;
  if (!state_->TryPop(task)) return false;
  task();
  return true;
}

bool WorkerPool::OnWorkerThread() { return t_onWorker; }

namespace {

// Shared with the helpers: one that starts after the work is done finds no
// item left and never touches the caller's function.
struct Batch {
  std::atomic<size_t> next{0};
  size_t count = 0;
  const std::function<void(size_t)>* fn = nullptr;
  std::mutex lock;
  std::condition_variable finished;
  size_t done = 0;

  void Work() {
    size_t mine = 0;
    for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      (*fn)(i);
      ++mine;
    }
    if (mine == 0) return;
    std::lock_guard<std::mutex> guard(lock);
    done += mine;
    if (done == count) finished.notify_all();
  }
};

}  // namespace

void WorkerPool::ForEach(size_t count, unsigned maxThreads, const std::function<void(size_t)>& fn) {
  if (count == 0) return;
  unsigned helpers = 0;
  WorkerPool* pool = nullptr;
  if (maxThreads > 1 && count > 1) {
    try {
      pool = &Shared();
      helpers = static_cast<unsigned>(std::min<size_t>({maxThreads - 1u, pool->Size(), count - 1}));
    } catch (const std::system_error&) {
      helpers = 0;  // no threads to be had: all on the caller
    }
  }
  if (helpers == 0) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->count = count;
  batch->fn = &fn;
  for (unsigned h = 0; h < helpers; ++h) pool->Post([batch] { batch->Work(); });
  batch->Work();
  std::unique_lock<std::mutex> guard(batch->lock);
  batch->finished.wait(guard, [&] { return batch->done == batch->count; });
}

}  // namespace zytl
