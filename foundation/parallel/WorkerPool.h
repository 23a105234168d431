#pragma once
// Persistent worker threads shared by ParallelFor and the FFT, so that a
// parallel call wakes sleeping threads instead of starting new ones. Started
// on first use and kept until the process ends (a child after fork starts a
// pool of its own).
#include <cstddef>
#include <functional>

namespace zytl {

class WorkerPool {
 public:
  // The process's pool: one worker less than the hardware threads (the
  // caller is the last one), at least one. Throws std::system_error when no
  // thread can be started.
  static WorkerPool& Shared();

  unsigned Size() const { return size_; }

  // Queues a task for the next free worker. The task must not throw.
  void Post(std::function<void()> task);

  // Runs one queued task on the calling thread; false when none was queued.
  // A worker that waits for tasks queued behind it helps with them instead
  // of blocking the pool.
  bool RunOneQueued();

  // True on one of the pool's threads.
  static bool OnWorkerThread();

  // Calls fn(i) for every i in [0, count) on the calling thread and on up to
  // maxThreads - 1 workers, and returns when every call has returned. Items
  // are handed out one at a time; fn must not throw.
  static void ForEach(size_t count, unsigned maxThreads, const std::function<void(size_t)>& fn);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  struct State;
  explicit WorkerPool(unsigned size);
  ~WorkerPool() = delete;  // lives until the process ends

  State* state_;
  unsigned size_;
};

}  // namespace zytl
