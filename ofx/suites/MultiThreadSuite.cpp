// "OfxMultiThreadSuite" 1. None of its entries takes a host object. Workers
// are ThreadOFX threads; mutexes are recursive and known by their handle
// until destroyed, so that a stale or made-up handle is refused untouched.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"
#include "ofx/suites/ThreadOFX.h"

namespace kavo::pendrel::OFX {
namespace {

// A recursive mutex that knows its owner, so that an unlock by another
// thread or one too many is refused rather than undefined.
class SuiteMutex {
 public:
  // Admits the caller once the mutex is free or already its own, so the owner can re-enter without
  // blocking. For example, two Lock calls by one thread give depth 2, and another thread stays
  // waiting until that owner has called Unlock twice.
  void Lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested again on every wakeup, so a spurious wakeup never lets a second
    // thread in while the mutex is held.
    free_.wait(lock, [&] { return depth_ == 0 || owner_ == self; });
    owner_ = self;
    ++depth_;
  }
  // Uses the same admission test as Lock but never waits: it answers false only when another
  // thread holds the mutex.
  bool TryLock() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ != 0 && owner_ != self) return false;
    owner_ = self;
    ++depth_;
    return true;
  }
  // Refuses an unlock when the mutex is not locked or the caller is not its owner, and then
  // changes nothing.
  bool Unlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    // Only the unlock that brings the depth to zero frees the mutex. It resets the owner so the
    // free state is always depth 0 with no owner, then wakes one waiter, which will be admitted
    // because the depth is now 0.
    if (--depth_ == 0) {
      owner_ = std::thread::id();
      free_.notify_one();
    }
    return true;
  }
  // Held by anyone (the caller too).
  bool IsHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_ != 0;
  }
  // Makes the calling thread the owner with `count` levels already taken. A count of zero or below
  // leaves the mutex free. For example, a count of 2 means the creator must unlock twice before
  // anyone else can lock it.
  void TakeInitialLocks(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count <= 0) return;
    owner_ = std::this_thread::get_id();
    // `count` is positive here, so the conversion keeps its value.
    depth_ = static_cast<unsigned long>(count);
  }

 private:
  // Declared mutable so that the const IsHeld can still take it.
  mutable std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_;
  unsigned long depth_ = 0;
};

std::mutex& MutexesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Held shared so that a lock waiting while a plug-in destroys the mutex
// still waits on memory that exists.
std::map<const void*, std::shared_ptr<SuiteMutex>>& Mutexes() {
  // Keyed by the address of each SuiteMutex, which is the same value handed to plug-ins as the
  // handle.
  static std::map<const void*, std::shared_ptr<SuiteMutex>> mutexes;
  return mutexes;
}

// Returns a shared copy, so the SuiteMutex stays alive for the whole call even if the handle is
// destroyed meanwhile. The registry lock is released on return, before any blocking Lock.
std::shared_ptr<SuiteMutex> FindMutex(const void* handle) {
  std::lock_guard<std::mutex> lock(MutexesMutex());
  auto found = Mutexes().find(handle);
  return found != Mutexes().end() ? found->second : nullptr;
}

OfxStatus MultiThread(OfxThreadFunctionV1* function, unsigned int count, void* argument) {
  return GuardEntry([&] {
    // A count of zero succeeds before `function` is checked, so a null function with no workers
    // still answers OK.
    if (count == 0) return kOfxStatOK;
    if (function == nullptr) return kOfxStatErrBadHandle;
    if (count > kMaxWorkerThreads) return kOfxStatFailed;
    // Returns only after RunWorkers has joined the threads. `ran` is false when a thread could not
    // be started.
    const bool ran =
        RunWorkers(count, [function, argument](unsigned int index, unsigned int max) { function(index, max, argument); });
    return ran ? kOfxStatOK : kOfxStatFailed;
  });
}
OfxStatus MultiThreadNumCPUs(unsigned int* count) {
  return GuardEntry([&] {
    if (count == nullptr) return kOfxStatErrBadHandle;
    const unsigned int reported = std::thread::hardware_concurrency();
    *count = reported != 0 ? reported : 1;
    return kOfxStatOK;
  });
}
OfxStatus MultiThreadIndex(unsigned int* index) {
  return GuardEntry([&] {
    if (index == nullptr) return kOfxStatErrBadHandle;
    const std::shared_ptr<ThreadOFX> worker = CurrentWorker();
    *index = worker ? worker->index : 0;
    return worker ? kOfxStatOK : kOfxStatFailed;
  });
}
int MultiThreadIsSpawnedThread() {
  return GuardValue(0, [] { return CurrentWorker() ? 1 : 0; });
}
OfxStatus MutexCreate(OfxMutexHandle* handle, int lockCount) {
  return GuardEntry([&] {
    if (handle == nullptr) return kOfxStatErrBadHandle;
    auto made = std::make_shared<SuiteMutex>();
    // The initial locks are taken before the handle is registered or published, so no other thread
    // can lock the mutex first.
    made->TakeInitialLocks(lockCount);
    // The key is read before `made` is moved into the map.
    const void* key = made.get();
    {
      std::lock_guard<std::mutex> lock(MutexesMutex());
      Mutexes().emplace(key, std::move(made));
    }
    *handle = reinterpret_cast<OfxMutexHandle>(const_cast<void*>(key));
    return kOfxStatOK;
  });
}
OfxStatus MutexDestroy(const OfxMutexHandle handle) {
  return GuardEntry([&] {
    // Destroying a null handle succeeds and does nothing.
    if (handle == nullptr) return kOfxStatOK;
    std::shared_ptr<SuiteMutex> gone;  // freed outside the lock
    std::lock_guard<std::mutex> lock(MutexesMutex());
    auto found = Mutexes().find(handle);
    if (found == Mutexes().end()) return kOfxStatErrBadHandle;
    // A mutex held by any thread, including the caller, is refused and stays registered.
    if (found->second->IsHeld()) return kOfxStatFailed;
    gone = std::move(found->second);
    Mutexes().erase(found);
    return kOfxStatOK;
  });
}
OfxStatus MutexLock(const OfxMutexHandle handle) {
  return GuardEntry([&] {
    const std::shared_ptr<SuiteMutex> mutex = FindMutex(handle);
    if (!mutex) return kOfxStatErrBadHandle;
    // Blocks with only this mutex's own lock involved, so other handles stay usable while this
    // call waits.
    mutex->Lock();
    return kOfxStatOK;
  });
}
OfxStatus MutexUnLock(const OfxMutexHandle handle) {
  return GuardEntry([&] {
    const std::shared_ptr<SuiteMutex> mutex = FindMutex(handle);
    if (!mutex) return kOfxStatErrBadHandle;
    // Answers kOfxStatFailed when the caller does not own the mutex or it is not locked.
    return mutex->Unlock() ? kOfxStatOK : kOfxStatFailed;
  });
}
OfxStatus MutexTryLock(const OfxMutexHandle handle) {
  return GuardEntry([&] {
    const std::shared_ptr<SuiteMutex> mutex = FindMutex(handle);
    if (!mutex) return kOfxStatErrBadHandle;
    // Answers kOfxStatFailed when another thread holds the mutex; this call never blocks.
    return mutex->TryLock() ? kOfxStatOK : kOfxStatFailed;
  });
}

}  // namespace

void FillMultiThreadSuite(OfxMultiThreadSuiteV1& suite) {
  suite.multiThread = &MultiThread;
  suite.multiThreadNumCPUs = &MultiThreadNumCPUs;
  suite.multiThreadIndex = &MultiThreadIndex;
  suite.multiThreadIsSpawnedThread = &MultiThreadIsSpawnedThread;
  suite.mutexCreate = &MutexCreate;
  suite.mutexDestroy = &MutexDestroy;
  suite.mutexLock = &MutexLock;
  suite.mutexUnLock = &MutexUnLock;
  suite.mutexTryLock = &MutexTryLock;
}

}  // namespace kavo::pendrel::OFX
