#include "ofx/handles/AbstractHandle.h"

#include <cstddef>
#include <functional>
#include <new>
#include <unordered_set>

namespace kavo::pendrel::OFX {

namespace {

// Hands single nodes back to a free list instead of the heap: handles made
// per call (action arguments, images) then register without an allocation
// once the set has held as many at a time. Every allocation and release
// happens inside the registry's operations, under its mutex.
template <class T>
struct RecyclingAllocator {
  using value_type = T;
  RecyclingAllocator() = default;
  template <class U>
  RecyclingAllocator(const RecyclingAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n == 1 && FreeList() != nullptr) {
      Free* node = FreeList();
      FreeList() = node->next;
      return reinterpret_cast<T*>(node);
    }
    return static_cast<T*>(::operator new(Rounded(n)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n == 1) {
      FreeList() = ::new (static_cast<void*>(p)) Free{FreeList()};
      return;
    }
    ::operator delete(static_cast<void*>(p));
  }
  template <class U>
  bool operator==(const RecyclingAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const RecyclingAllocator<U>&) const { return false; }

 private:
  struct Free {
    Free* next;
  };
  // Room for a free-list link in every single node.
  static std::size_t Rounded(std::size_t n) {
    return n == 1 && sizeof(T) < sizeof(Free) ? sizeof(Free) : n * sizeof(T);
  }
  static Free*& FreeList() {
    static Free* head = nullptr;
    return head;
  }
};

using LiveSet =
    std::unordered_set<const void*, std::hash<const void*>, std::equal_to<const void*>, RecyclingAllocator<const void*>>;

// Addresses only; owns nothing. A hash set keeps registration, removal and the
// live test constant-time on the hot path of every suite call. Never
// destroyed, so handles that outlive static destruction still unregister
// safely.
LiveSet& LiveHandles() {
  static auto* live = new LiveSet();
  return *live;
}

}  // namespace

std::mutex& LiveHandlesMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

AbstractHandle::AbstractHandle() {
  std::lock_guard<std::mutex> lock(LiveHandlesMutex());
  LiveHandles().insert(static_cast<const void*>(this));
}

AbstractHandle::~AbstractHandle() {
  std::lock_guard<std::mutex> lock(LiveHandlesMutex());
  LiveHandles().erase(static_cast<const void*>(this));
}

bool IsLiveHandle(const void* pointer) {
  if (pointer == nullptr) return false;
  std::lock_guard<std::mutex> lock(LiveHandlesMutex());
  return LiveHandles().count(pointer) != 0;
}

bool LiveHandleKind(const void* pointer, uint32_t* kindOut) {
  if (pointer == nullptr) return false;
  std::lock_guard<std::mutex> lock(LiveHandlesMutex());
  if (LiveHandles().count(pointer) == 0) return false;
  if (kindOut != nullptr) {
    *kindOut = static_cast<const AbstractHandle*>(pointer)->kind.load(std::memory_order_relaxed);
  }
  return true;
}

std::size_t LiveHandleCount() {
  std::lock_guard<std::mutex> lock(LiveHandlesMutex());
  return LiveHandles().size();
}

}  // namespace kavo::pendrel::OFX
