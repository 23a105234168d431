#pragma once
// A 3D model placed in a 3D-model layer: the model, the animations applied
// to it, the transform tree that places its groups and its material
// overrides (one per model material, in order).
#include <memory>
#include <mutex>
#include <vector>

#include "siblings/project/assets/AbstractAssetInstance.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/Model3DAnimationAssetInstance.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DMaterialOverride.h"
#include "siblings/project/assets/Model3DTransformNode.h"

namespace kavo::project {

class Model3DAssetInstance : public AbstractAssetInstance {
 public:
  explicit Model3DAssetInstance(std::shared_ptr<Model3DAsset> model);
  Model3DAssetInstance(const Model3DAssetInstance& other);

  std::shared_ptr<AbstractAsset> Asset() const override { return model_; }
  const std::shared_ptr<Model3DAsset>& Model() const { return model_; }
  // The model the project lists under the model's ID; empty when the
  // project no longer has it.
  std::shared_ptr<Model3DAsset> Model(const AssetList& assets) const;
  const zytl::ZyID& ID() const { return id_; }

  std::vector<std::shared_ptr<Model3DAnimationAssetInstance>> AnimationInstances() const;
  void AddAnimationInstance(std::shared_ptr<Model3DAnimationAssetInstance> animation);
  // The root of the instance's transform tree; may be empty.
  std::shared_ptr<Model3DTransformNode> TransformNode() const;
  void SetTransformNode(std::shared_ptr<Model3DTransformNode> root);
  std::vector<std::shared_ptr<Model3DMaterialOverride>> MaterialOverrides() const;
  void SetMaterialOverrides(std::vector<std::shared_ptr<Model3DMaterialOverride>> overrides);

 private:
  std::shared_ptr<Model3DAsset> model_;
  zytl::ZyID id_;
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<Model3DAnimationAssetInstance>> animations_;
  std::shared_ptr<Model3DTransformNode> transformNode_;
  std::vector<std::shared_ptr<Model3DMaterialOverride>> overrides_;
};

}  // namespace kavo::project
