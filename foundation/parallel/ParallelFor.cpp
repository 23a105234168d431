#include "foundation/parallel/ParallelFor.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/parallel/UsableProcessors.h"
#include "foundation/parallel/WorkerPool.h"

namespace zytl {

namespace {

// The chunks still running; shared with them so that the last one can
// signal after the caller stopped looking.
struct Join {
  std::mutex lock;
  std::condition_variable finished;
  size_t pending = 0;
  std::vector<std::exception_ptr> failures;
};

}  // namespace

unsigned HardwareThreads() { return UsableProcessors(); }

void ParallelFor(uint64_t n, RangeCallback callback) { ParallelFor(n, std::move(callback), HardwareThreads()); }

void ParallelFor(uint64_t n, RangeCallback callback, unsigned hardwareThreads) {
  // Taken by value and gone before we return, whatever the chunks did.
  RangeCallback body = std::move(callback);
  uint64_t h = std::max(1u, hardwareThreads);
  uint64_t chunks = std::min<uint64_t>(h, std::max<uint64_t>(1, n / 16));
  uint64_t length = n / chunks;

  auto join = std::make_shared<Join>();
  join->failures.resize(chunks);
  WorkerPool* pool = nullptr;
  if (chunks > 1) {
    try {
      pool = &WorkerPool::Shared();
    } catch (const std::system_error&) {
      pool = nullptr;  // no thread to spare: every chunk runs here
    }
  }
  uint64_t begin = 0;
  for (uint64_t c = 0; c + 1 < chunks; ++c) {
    const uint64_t end = begin + length;
    bool posted = false;
    if (pool) {
      try {
        {
          std::lock_guard<std::mutex> guard(join->lock);
          ++join->pending;
        }
        pool->Post([join, &body, c, begin, end] {
          std::exception_ptr failure;
          try {
            body(begin, end);
          } catch (...) {
            failure = std::current_exception();
          }
          std::lock_guard<std::mutex> guard(join->lock);
          join->failures[c] = std::move(failure);
          if (--join->pending == 0) join->finished.notify_all();
        });
        posted = true;
      } catch (...) {
        std::lock_guard<std::mutex> guard(join->lock);
        --join->pending;
      }
    }
    if (!posted) {
      try {
        body(begin, end);
      } catch (...) {
        join->failures[c] = std::current_exception();
      }
    }
    begin = end;
  }

  std::exception_ptr last;
  std::vector<std::exception_ptr> failures;
  try {
    body(begin, n);
  } catch (...) {
    last = std::current_exception();
  }
  {
    std::unique_lock<std::mutex> guard(join->lock);
    if (WorkerPool::OnWorkerThread()) {
      // Our chunks may be queued behind this very thread: run queued work
      // while waiting.
      while (join->pending > 0) {
        guard.unlock();
        if (!pool->RunOneQueued()) std::this_thread::yield();
        guard.lock();
      }
    } else {
      join->finished.wait(guard, [&] { return join->pending == 0; });
    }
    // The chunks' exceptions end on this thread: a worker may drop its share
    // of the join after we return, and with it the last reference to one.
    failures = std::move(join->failures);
  }
  failures[chunks - 1] = std::move(last);
  for (auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace zytl
