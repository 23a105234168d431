/*
 * Keeps assets in a vector for their order and in a hash map for lookup by ID, both guarded by one
 * mutex. Add and Remove change both containers under that lock so that they stay in step. Copies
 * share the asset objects themselves.
 */
#include "siblings/project/assets/AssetList.h"

#include <algorithm>

namespace kavo::project {

AssetList::AssetList(const AssetList& other) {
  std::lock_guard<std::mutex> guard(other.lock_);
  assets_ = other.assets_;
  byID_ = other.byID_;
}

AssetList& AssetList::operator=(const AssetList& other) {
  if (this == &other) return *this;
  // The source is copied into locals under its own lock first. This object's lock is taken only
  // afterwards, so the two locks are never held together.
  std::vector<std::shared_ptr<AbstractAsset>> assets;
  std::unordered_map<zytl::ZyID, std::shared_ptr<AbstractAsset>> byID;
  {
    std::lock_guard<std::mutex> guard(other.lock_);
    assets = other.assets_;
    byID = other.byID_;
  }
  std::lock_guard<std::mutex> guard(lock_);
  assets_ = std::move(assets);
  byID_ = std::move(byID);
  return *this;
}

std::shared_ptr<AbstractAsset> AssetList::GetByID(const zytl::ZyID& id) const {
  // A null ID is answered before taking the lock.
  if (id.IsNull()) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = byID_.find(id);
  return it == byID_.end() ? nullptr : it->second;
}

bool AssetList::Add(std::shared_ptr<AbstractAsset> asset) {
  if (!asset) return false;
  std::lock_guard<std::mutex> guard(lock_);
  // emplace inserts only a new ID. The vector is appended only after it succeeds, so a refused
  // duplicate changes neither container.
  if (!byID_.emplace(asset->ID(), asset).second) return false;
  assets_.push_back(std::move(asset));
  return true;
}

bool AssetList::Remove(const zytl::ZyID& id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (byID_.erase(id) == 0) return false;
  // Lookup is constant time, but removal scans the vector and is linear in the list's size.
  const auto it = std::find_if(assets_.begin(), assets_.end(), [&](const auto& a) { return a->ID() == id; });
  if (it != assets_.end()) assets_.erase(it);
  return true;
}

size_t AssetList::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return assets_.size();
}

std::vector<std::shared_ptr<AbstractAsset>> AssetList::Assets() const {
  std::lock_guard<std::mutex> guard(lock_);
  return assets_;
}

}  // namespace kavo::project
