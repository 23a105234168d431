#pragma once
// The assets of a project, in the order they were added.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/AbstractAsset.h"

namespace kavo::project {

class CompositionAsset;

class AssetList {
 public:
  AssetList() = default;
  // Shares the assets of `other`.
  AssetList(const AssetList& other);
  AssetList& operator=(const AssetList& other);

  // Empty for the null identifier or when no asset has `id`.
  std::shared_ptr<AbstractAsset> GetByID(const zytl::ZyID& id) const;

  // GetByID as `T`; empty also when the asset is of another type.
  template <class T>
  std::shared_ptr<T> GetByIDAs(const zytl::ZyID& id) const {
    return std::dynamic_pointer_cast<T>(GetByID(id));
  }

  // Refuses (false) a null asset or one whose identifier is already listed.
  // Lookups and Add take constant time: a frame asks for assets by ID many
  // times per layer, and a project may hold tens of thousands.
  bool Add(std::shared_ptr<AbstractAsset> asset);
  bool Remove(const zytl::ZyID& id);
  size_t Count() const;
  // A snapshot, safe to walk while others edit the list.
  std::vector<std::shared_ptr<AbstractAsset>> Assets() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<AbstractAsset>> assets_;  // in the order added
  std::unordered_map<zytl::ZyID, std::shared_ptr<AbstractAsset>> byID_;
};

// The asset with `id` as `T` (a composition unless asked otherwise): empty
// when there is none or when it is not a `T`, e.g. for the identifier of the
// editor sequence, which is no asset.
template <class T = CompositionAsset>
std::shared_ptr<T> GetAssetByIDAs(const AssetList& assets, const zytl::ZyID& id) {
  return assets.GetByIDAs<T>(id);
}

}  // namespace kavo::project
