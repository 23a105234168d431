/*
 * Keeps a locked list of (manager, texture name) pairs recorded during one call. Add skips a null
 * manager, name 0 and exact duplicates; Forget drops a pair the plug-in released itself;
 * ReleaseAll, also run by the destructor, hands each remaining name back to its manager. The
 * shared pointer keeps each manager alive until its names are released.
 */
#include "modules/lumo/lumolib/resourcemanager/RendererReservations.h"

#include <algorithm>

#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

namespace kavo::pendrel {

RendererReservations::~RendererReservations() { ReleaseAll(); }

void RendererReservations::Add(const std::shared_ptr<lumo::lib::ResourceManager>& manager, uint32_t name) {
  if (!manager || name == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : entries_)
    if (entry.first == manager && entry.second == name) return;
  entries_.emplace_back(manager, name);
}

void RendererReservations::Forget(const lumo::lib::ResourceManager* manager, uint32_t name) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const auto& entry) { return entry.first.get() == manager && entry.second == name; }),
                 entries_.end());
}

void RendererReservations::ReleaseAll() noexcept {
  std::vector<std::pair<std::shared_ptr<lumo::lib::ResourceManager>, uint32_t>> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the member list before any release runs, so a later ReleaseAll or the
    // destructor finds nothing to release twice.
    entries.swap(entries_);
  }
  // Without the lock: the manager takes its own.
  for (auto& entry : entries) {
    try {
      entry.first->ClearReservedTexture(entry.second);
    } catch (...) {
      // A texture that cannot be given back is the manager's to trace.
    }
  }
}

size_t RendererReservations::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace kavo::pendrel
