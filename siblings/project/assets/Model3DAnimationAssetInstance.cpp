/*
 * Only the animation's ID is held. The asset is looked up in the project's list on each call, so
 * an animation that has been removed gives an empty pointer.
 */
#include "siblings/project/assets/Model3DAnimationAssetInstance.h"

namespace kavo::project {

Model3DAnimationAssetInstance::Model3DAnimationAssetInstance(const std::shared_ptr<Model3DAnimationAsset>& animation,
                                                             double frameRate)
    : animationID_(animation ? animation->ID() : zytl::ZyID()),
      frameRate_(frameRate),
      properties_(std::make_shared<PropertyManager>()) {
  // Strength starts at 100 percent.
  properties_->CreateProperty("strength", PropertyValue(100.0f));
}

std::shared_ptr<Model3DAnimationAsset> Model3DAnimationAssetInstance::Animation(const AssetList& assets) const {
  return assets.GetByIDAs<Model3DAnimationAsset>(animationID_);
}

double Model3DAnimationAssetInstance::AssetFrame(const AssetList&, int time) const {
  // At 30 frames a second, 500 ms with an offset of 2 gives frame 17.
  return static_cast<double>(time) * frameRate_ / 1000.0 + offset_;
}

}  // namespace kavo::project
