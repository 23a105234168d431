#pragma once
// The application's cache of what an animation needs of the model it
// animates: pairs of (model, animation) with the model's frame-0 geometry
// and the mapping of the animation's groups onto the model's.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/Model3DAnimationAsset.h"

namespace kavo::project {

class Model3DAnimationAssetPair {
 public:
  Model3DAnimationAssetPair(std::shared_ptr<Model3DAsset> model, std::shared_ptr<Model3DAnimationAsset> animation)
      : model_(std::move(model)), animation_(std::move(animation)) {}

  // The model's batches before any animation. `withNormals`: the caller
  // post-processes normals itself (recorded for tests).
  std::vector<std::shared_ptr<GeometryBatch>> GeometryBatchesAtFrame0(const AssetList& assets, bool withNormals);
  bool LastFrame0Flag() const { return lastFlag_; }
  // True when the animation's displacements fit the model batch for batch.
  bool CanCombineAnimations(const std::shared_ptr<Model3DAnimationAsset>& animation, const AssetList& assets) const;
  // The model group that a group of the animation's hierarchy animates (the
  // first of the same name, depth first); empty when there is none.
  std::shared_ptr<Model3DGroup> FindStaticGroupNode(const std::shared_ptr<Model3DGroup>& group,
                                                    const AssetList& assets) const;
  const std::shared_ptr<Model3DAsset>& Model() const { return model_; }

 private:
  std::shared_ptr<Model3DAsset> model_;
  std::shared_ptr<Model3DAnimationAsset> animation_;
  bool lastFlag_ = false;
};

class Model3DAnimationCache {
 public:
  std::shared_ptr<Model3DAnimationAssetPair> CreateModel3DAnimationAssetPair(
      const std::shared_ptr<Model3DAsset>& model, const std::shared_ptr<Model3DAnimationAsset>& animation,
      const AssetList& assets);
  // Callers hold it while they create pairs.
  std::mutex& Mutex() { return mutex_; }
  int64_t PairsCreated() const { return pairsCreated_; }

 private:
  std::mutex mutex_;
  int64_t pairsCreated_ = 0;
};

}  // namespace kavo::project
