#include "ofx/suites/MemoryBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

namespace kavo::pendrel::OFX {
namespace {

std::mutex& BlocksMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_set<const void*>& Blocks() {
  static std::unordered_set<const void*> blocks;
  return blocks;
}

}  // namespace

OfxStatus AllocateBlock(size_t bytes, void** out) {
  if (out == nullptr) return kOfxStatErrBadHandle;
  *out = nullptr;
  // No object may be larger; asking the allocator would only fail later.
  if (bytes > static_cast<size_t>(PTRDIFF_MAX)) return kOfxStatErrMemory;
  // A zero-byte block still needs an address of its own.
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block == nullptr) return kOfxStatErrMemory;
  try {
    std::lock_guard<std::mutex> lock(BlocksMutex());
    Blocks().insert(block);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return kOfxStatErrMemory;
  }
  *out = block;
  return kOfxStatOK;
}

OfxStatus FreeBlock(void* block) {
  {
    std::lock_guard<std::mutex> lock(BlocksMutex());
    if (Blocks().erase(block) == 0) return kOfxStatErrBadHandle;
  }
  std::free(block);
  return kOfxStatOK;
}

bool IsLiveBlock(const void* block) {
  std::lock_guard<std::mutex> lock(BlocksMutex());
  return Blocks().count(block) != 0;
}

}  // namespace kavo::pendrel::OFX
