#pragma once
// One animation applied to a model instance: its asset, the frame of the
// animation shown at a layer time and its "strength" (percent, animatable).
#include <memory>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/Model3DAnimationAsset.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

class Model3DAnimationAssetInstance {
 public:
  explicit Model3DAnimationAssetInstance(const std::shared_ptr<Model3DAnimationAsset>& animation,
                                         double frameRate = 30.0);

  // The animation the project lists under the animation's ID; empty when it
  // has gone.
  std::shared_ptr<Model3DAnimationAsset> Animation(const AssetList& assets) const;
  // The animation frame at a layer time (ms): time x rate / 1000 + offset.
  double AssetFrame(const AssetList& assets, int time) const;
  void SetFrameOffset(double frames) { offset_ = frames; }
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }

 private:
  zytl::ZyID animationID_;
  double frameRate_;
  double offset_ = 0.0;
  std::shared_ptr<PropertyManager> properties_;
};

}  // namespace kavo::project
