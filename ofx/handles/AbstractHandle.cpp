#include "ofx/handles/AbstractHandle.h"

#include <unordered_set>

namespace kavo::pendrel::OFX {

namespace {

// Addresses only; owns nothing. A hash set keeps registration, removal and the
// live test constant-time on the hot path of every suite call. Never
// destroyed, so handles that outlive static destruction still unregister
// safely.
std::unordered_set<const void*>& LiveHandles() {
  static auto* live = new std::unordered_set<const void*>();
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
