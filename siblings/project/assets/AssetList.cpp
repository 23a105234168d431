#include "siblings/project/assets/AssetList.h"

#include <algorithm>

namespace kavo::project {

AssetList::AssetList(const AssetList& other) : assets_(other.Assets()) {}

AssetList& AssetList::operator=(const AssetList& other) {
  if (this == &other) return *this;
  auto copy = other.Assets();
  std::lock_guard<std::mutex> guard(lock_);
  assets_ = std::move(copy);
  return *this;
}

std::shared_ptr<AbstractAsset> AssetList::GetByID(const zytl::ZyID& id) const {
  if (id.IsNull()) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& asset : assets_)
    if (asset->ID() == id) return asset;
  return nullptr;
}

bool AssetList::Add(std::shared_ptr<AbstractAsset> asset) {
  if (!asset) return false;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& existing : assets_)
    if (existing->ID() == asset->ID()) return false;
  assets_.push_back(std::move(asset));
  return true;
}

bool AssetList::Remove(const zytl::ZyID& id) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = std::find_if(assets_.begin(), assets_.end(), [&](const auto& a) { return a->ID() == id; });
  if (it == assets_.end()) return false;
  assets_.erase(it);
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
