#pragma once
// The process-wide store of After Effects-style handle memory. A handle is
// the address of a record whose first field is its block, so a plug-in may
// read it as a pointer to a pointer; the block's own address is accepted
// wherever a handle is expected. Blocks never move. Safe from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kavo::pendrel {

class AEMemoryManager {
 public:
  struct Record {
    void* data;
    uint64_t size;
  };

  // Larger requests are refused outright rather than tried.
  static constexpr uint64_t kMaxHandleBytes = uint64_t{1} << 36;

  AEMemoryManager() = default;
  // Frees every handle still alive.
  ~AEMemoryManager();
  AEMemoryManager(const AEMemoryManager&) = delete;
  AEMemoryManager& operator=(const AEMemoryManager&) = delete;

  // A zero-filled block of `size` bytes, or null when it cannot be had.
  void** NewHandle(uint64_t size) noexcept;
  // The block of a handle or block address; null for null or unknown.
  void* LockHandle(const void* handle) noexcept;
  void UnlockHandle(const void* handle) noexcept;
  // 0 for null or unknown.
  uint64_t GetHandleSize(const void* handle) noexcept;
  // Unknown, null or already disposed: nothing happens.
  void DisposeHandle(const void* handle) noexcept;
  size_t HandleCount() noexcept;

 private:
  Record* Find(const void* handleOrBlock);
  void Free(Record* record);

  std::recursive_mutex mutex_;
  std::set<Record*> records_;
  // Block address to record, for lookups by block.
  std::map<const void*, Record*> byBlock_;
};

// The live store, made when none is; held by the plug-in manager for its
// lifetime and by each callback for the length of the call.
std::shared_ptr<AEMemoryManager> AEMemoryManagerInstance();

}  // namespace kavo::pendrel
