#pragma once
// A 3D model placed in a 3D-model layer.
#include <memory>

#include "siblings/project/assets/AbstractAssetInstance.h"
#include "siblings/project/assets/Model3DAsset.h"

namespace kavo::project {

class Model3DAssetInstance : public AbstractAssetInstance {
 public:
  explicit Model3DAssetInstance(std::shared_ptr<Model3DAsset> model) : model_(std::move(model)) {}
  Model3DAssetInstance(const Model3DAssetInstance&) = default;

  std::shared_ptr<AbstractAsset> Asset() const override { return model_; }
  const std::shared_ptr<Model3DAsset>& Model() const { return model_; }

 private:
  std::shared_ptr<Model3DAsset> model_;
};

}  // namespace kavo::project
