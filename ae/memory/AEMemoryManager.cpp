/*
 * Keeps handle memory as heap records tracked twice: by record address in records_, which equals
 * the handle because the block pointer is the record's first field, and by block address in
 * byBlock_. Each public call takes the recursive mutex and resolves its argument through Find, and
 * DisposeHandle drops both entries before freeing. The store lives while some shared_ptr from
 * AEMemoryManagerInstance holds it.
 */
#include "ae/memory/AEMemoryManager.h"

#include <new>
#include <vector>

namespace kavo::pendrel {

AEMemoryManager::~AEMemoryManager() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Copied because DisposeHandle erases from records_ while the loop runs; the recursive mutex
  // lets it lock again.
  const std::vector<Record*> all(records_.begin(), records_.end());
  for (Record* record : all) DisposeHandle(record);
}

void** AEMemoryManager::NewHandle(uint64_t size) noexcept {
  if (size > kMaxHandleBytes) return nullptr;
  // Zero bytes still get a block of their own, so the block address names
  // exactly one handle.
  auto* block = new (std::nothrow) uint8_t[size == 0 ? 1 : static_cast<size_t>(size)]();
  if (block == nullptr) return nullptr;
  auto* record = new (std::nothrow) Record{block, size};
  if (record == nullptr) {
    delete[] block;
    return nullptr;
  }
  // Taking the lock or inserting may throw; the inner catch drops the set entry so the outer one
  // can free record and block.
  try {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    records_.insert(record);
    try {
      byBlock_.emplace(block, record);
    } catch (...) {
      records_.erase(record);
      throw;
    }
  } catch (...) {
    delete record;
    delete[] block;
    return nullptr;
  }
  return &record->data;
}

AEMemoryManager::Record* AEMemoryManager::Find(const void* handleOrBlock) {
  if (handleOrBlock == nullptr) return nullptr;
  // A handle is the record's address, so it is tried against records_ first; only a pointer the
  // set holds is ever used.
  auto* asRecord = static_cast<Record*>(const_cast<void*>(handleOrBlock));
  if (records_.count(asRecord) != 0) return asRecord;
  const auto it = byBlock_.find(handleOrBlock);
  return it == byBlock_.end() ? nullptr : it->second;
}

void* AEMemoryManager::LockHandle(const void* handle) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Record* record = Find(handle);
  return record == nullptr ? nullptr : record->data;
}

void AEMemoryManager::UnlockHandle(const void*) noexcept {
  // Blocks never move; taking the lock orders this call after the others.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
}

uint64_t AEMemoryManager::GetHandleSize(const void* handle) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Record* record = Find(handle);
  return record == nullptr ? 0 : record->size;
}

void AEMemoryManager::DisposeHandle(const void* handle) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Record* record = Find(handle);
  if (record == nullptr) return;
  records_.erase(record);
  byBlock_.erase(record->data);
  Free(record);
}

void AEMemoryManager::Free(Record* record) {
  delete[] static_cast<uint8_t*>(record->data);
  delete record;
}

size_t AEMemoryManager::HandleCount() noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return records_.size();
}

std::shared_ptr<AEMemoryManager> AEMemoryManagerInstance() {
  // Only a weak reference is kept: when the last holder lets go, the store frees every handle, and
  // the next call makes an empty one.
  static std::weak_ptr<AEMemoryManager> instance;
  static std::mutex creation;
  std::lock_guard<std::mutex> lock(creation);
  std::shared_ptr<AEMemoryManager> manager = instance.lock();
  if (!manager) {
    manager = std::make_shared<AEMemoryManager>();
    instance = manager;
  }
  return manager;
}

}  // namespace kavo::pendrel
