/*
 * Runs a plug-in function on a batch of worker threads and lets code on any thread find the worker
 * it runs on. RunWorkers creates ThreadOFX records, registers weak references to them in a
 * registry shared by the whole process and guarded by one mutex, starts each thread through a
 * starter that can be swapped, and joins every started thread before returning. A worker's id
 * matches its thread only while its body runs, which is how CurrentWorker recognises it. A
 * thread-local list records the threads that spawned the current worker.
 */
#include "ofx/suites/ThreadOFX.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>

namespace kavo::pendrel::OFX {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::weak_ptr<ThreadOFX>>& Registry() {
  static std::vector<std::weak_ptr<ThreadOFX>> registry;
  return registry;
}

// A thread-local list, empty on any thread that is not a worker.
thread_local std::vector<std::thread::id> tSpawners;

std::shared_ptr<std::thread> StartThread(std::function<void()> body) {
  return std::make_shared<std::thread>(std::move(body));
}

// Atomic, so the starter can be swapped while RunWorkers reads it.
std::atomic<WorkerThreadStarter> gStarter{&StartThread};

void RemoveExpired() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto& registry = Registry();
  registry.erase(std::remove_if(registry.begin(), registry.end(), [](const auto& w) { return w.expired(); }),
                 registry.end());
}

}  // namespace

bool RunWorkers(unsigned int count, const std::function<void(unsigned int, unsigned int)>& function) {
  std::vector<std::shared_ptr<ThreadOFX>> workers;
  workers.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    // Every worker is registered before any thread starts, and the registry holds only weak
    // references.
    workers.push_back(std::make_shared<ThreadOFX>(i, count));
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(workers.back());
  }
  // A worker stands for its spawner and for whoever that one stands for.
  std::vector<std::thread::id> spawners{std::this_thread::get_id()};
  spawners.insert(spawners.end(), tSpawners.begin(), tSpawners.end());

  bool started = true;
  for (const auto& worker : workers) {
    // The body holds only a raw pointer: the worker outlives its thread.
    ThreadOFX* self = worker.get();
    auto body = [self, &function, spawners] {
      {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        self->id = std::this_thread::get_id();
      }
      tSpawners = spawners;
      try {
        function(self->index, self->count);
      } catch (...) {
        // A plug-in's exception must not end the process.
      }
      // The system may give this thread's identifier to a new thread before
      // the call ends: a finished worker matches no thread.
      std::lock_guard<std::mutex> lock(RegistryMutex());
      self->id = std::thread::id();
    };
    try {
      // A starter that returns null or throws stops further starts. Threads already started are
      // still joined below, and the call answers false.
      std::shared_ptr<std::thread> thread = gStarter.load()(std::move(body));
      if (!thread) {
        started = false;
        break;
      }
      std::lock_guard<std::mutex> lock(RegistryMutex());
      worker->thread = std::move(thread);
    } catch (const std::system_error&) {
      started = false;
      break;
    } catch (const std::bad_alloc&) {
      started = false;
      break;
    }
  }
  for (const auto& worker : workers) {
    std::shared_ptr<std::thread> thread;
    {
      std::lock_guard<std::mutex> lock(RegistryMutex());
      // The thread pointer is read under the registry lock, as that is where it was written.
      thread = worker->thread;
    }
    if (thread && thread->joinable()) thread->join();
  }
  // Dropping the last strong references makes the registry entries expire, so RemoveExpired can
  // erase them.
  workers.clear();
  RemoveExpired();
  return started;
}

std::shared_ptr<ThreadOFX> CurrentWorker() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(RegistryMutex());
  for (const auto& weak : Registry()) {
    std::shared_ptr<ThreadOFX> worker = weak.lock();
    if (worker && worker->id == self) return worker;
  }
  return nullptr;
}

const std::vector<std::thread::id>& WorkerSpawners() { return tSpawners; }

WorkerThreadStarter SetWorkerThreadStarter(WorkerThreadStarter starter) {
  // A null starter restores the default one. The previous starter is returned.
  return gStarter.exchange(starter != nullptr ? starter : &StartThread);
}

size_t RegisteredWorkerCount() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Counts only the entries whose worker is still alive.
  return static_cast<size_t>(std::count_if(Registry().begin(), Registry().end(),
                                           [](const auto& w) { return !w.expired(); }));
}

}  // namespace kavo::pendrel::OFX
