/*
 * A pair hands out the model's batches as frame-0 geometry, checks whether an animation's keyed
 * batch count matches the model, and maps animation groups onto model groups by name. The cache
 * only counts the pairs it creates and leaves the locking to its callers.
 */
#include "siblings/project/assets/Model3DAnimationCache.h"

namespace kavo::project {

std::vector<std::shared_ptr<GeometryBatch>> Model3DAnimationAssetPair::GeometryBatchesAtFrame0(const AssetList&,
                                                                                               bool withNormals) {
  lastFlag_ = withNormals;
  // The returned vector is new, but it shares the model's batch objects.
  return model_ ? model_->GeometryBatches() : std::vector<std::shared_ptr<GeometryBatch>>();
}

bool Model3DAnimationAssetPair::CanCombineAnimations(const std::shared_ptr<Model3DAnimationAsset>& animation,
                                                     const AssetList&) const {
  if (!animation || !model_) return false;
  const size_t keyed = animation->BatchCount();
  // An animation that has no keys yet fits any model.
  return keyed == 0 || keyed == model_->GeometryBatches().size();
}

namespace {

std::shared_ptr<Model3DGroup> FindGroupNamed(const std::shared_ptr<Model3DGroup>& root, const std::wstring& name,
                                             int depth) {
  // The cap of 4096 levels stops the search in a hierarchy nested deeper than that, or one that
  // loops back on itself, instead of recursing without end.
  if (!root || depth > 4096) return nullptr;
  if (root->Name() == name) return root;
  for (const auto& child : root->ChildGroups())
    if (auto found = FindGroupNamed(child, name, depth + 1)) return found;
  return nullptr;
}

}  // namespace

std::shared_ptr<Model3DGroup> Model3DAnimationAssetPair::FindStaticGroupNode(
    const std::shared_ptr<Model3DGroup>& group, const AssetList&) const {
  if (!group || !model_) return nullptr;
  return FindGroupNamed(model_->RootGroup(), group->Name(), 0);
}

std::shared_ptr<Model3DAnimationAssetPair> Model3DAnimationCache::CreateModel3DAnimationAssetPair(
    const std::shared_ptr<Model3DAsset>& model, const std::shared_ptr<Model3DAnimationAsset>& animation,
    const AssetList&) {
  ++pairsCreated_;
  return std::make_shared<Model3DAnimationAssetPair>(model, animation);
}

}  // namespace kavo::project
