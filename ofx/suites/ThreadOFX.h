#pragma once
// The multithread suite's workers: each multiThread call runs the plug-in's
// function on new system threads, one ThreadOFX per thread, registered
// process-wide so that a thread can ask whether it is a worker and which.
//
// Workers have no GL context: a plug-in must not draw from one.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kavo::pendrel::OFX {

// The most workers one call may ask for; more are refused before any starts.
constexpr unsigned int kMaxWorkerThreads = 1024;

class ThreadOFX {
 public:
  ThreadOFX(uint32_t index, uint32_t count) : index(index), count(count) {}

  const uint32_t index;
  const uint32_t count;
  // Empty until the worker's thread has been started.
  std::shared_ptr<std::thread> thread;
  // Set by the thread itself before the plug-in's function runs and cleared
  // when it returns; guarded by the registry's mutex.
  std::thread::id id;
};

// Runs `function` on `count` new threads, all started before the first is
// joined, and waits for them. False when a thread could not be started: the
// ones already started are joined first.
bool RunWorkers(unsigned int count, const std::function<void(unsigned int index, unsigned int count)>& function);

// The calling thread's worker, when it is one.
std::shared_ptr<ThreadOFX> CurrentWorker();

// The threads a worker stands for, nearest first: the one that spawned it,
// that one's spawner, and so on. Empty on a thread that is no worker.
const std::vector<std::thread::id>& WorkerSpawners();

// Starts one worker's system thread. Tests replace it to make a start fail;
// null puts back the default. Returns the one replaced.
using WorkerThreadStarter = std::shared_ptr<std::thread> (*)(std::function<void()> body);
WorkerThreadStarter SetWorkerThreadStarter(WorkerThreadStarter starter);

// Workers still registered (running calls' workers), for tests.
size_t RegisteredWorkerCount();

}  // namespace kavo::pendrel::OFX
