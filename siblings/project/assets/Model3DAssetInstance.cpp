/*
 * The instance keeps its model pointer and, behind one mutex, its animations, transform tree and
 * material overrides. Each getter returns a copy taken under the lock, so callers can iterate over
 * it while another thread replaces the list.
 */
#include "siblings/project/assets/Model3DAssetInstance.h"

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

Model3DAssetInstance::Model3DAssetInstance(std::shared_ptr<Model3DAsset> model)
    : model_(std::move(model)), id_(NewObjectID()) {
  // The instance starts from a clone of the model's transform tree rather than the model's own
  // root node, and has no tree when the model has none.
  if (model_ && model_->RootTransformNode()) transformNode_ = model_->RootTransformNode()->Clone();
}

Model3DAssetInstance::Model3DAssetInstance(const Model3DAssetInstance& other)
    : AbstractAssetInstance(other), model_(other.model_), id_(other.id_) {
  // Only the source is locked, because the object being built is not yet reachable by other
  // threads.
  std::lock_guard<std::mutex> guard(other.lock_);
  animations_ = other.animations_;
  transformNode_ = other.transformNode_;
  overrides_ = other.overrides_;
}

std::shared_ptr<Model3DAsset> Model3DAssetInstance::Model(const AssetList& assets) const {
  if (!model_) return nullptr;
  // The model is looked up by ID, so a model that was removed from the project gives an empty
  // pointer; the held pointer only supplies the ID.
  return assets.GetByIDAs<Model3DAsset>(model_->ID());
}

std::vector<std::shared_ptr<Model3DAnimationAssetInstance>> Model3DAssetInstance::AnimationInstances() const {
  std::lock_guard<std::mutex> guard(lock_);
  return animations_;
}

void Model3DAssetInstance::AddAnimationInstance(std::shared_ptr<Model3DAnimationAssetInstance> animation) {
  if (!animation) return;
  std::lock_guard<std::mutex> guard(lock_);
  animations_.push_back(std::move(animation));
}

std::shared_ptr<Model3DTransformNode> Model3DAssetInstance::TransformNode() const {
  std::lock_guard<std::mutex> guard(lock_);
  return transformNode_;
}

void Model3DAssetInstance::SetTransformNode(std::shared_ptr<Model3DTransformNode> root) {
  std::lock_guard<std::mutex> guard(lock_);
  transformNode_ = std::move(root);
}

std::vector<std::shared_ptr<Model3DMaterialOverride>> Model3DAssetInstance::MaterialOverrides() const {
  std::lock_guard<std::mutex> guard(lock_);
  return overrides_;
}

void Model3DAssetInstance::SetMaterialOverrides(std::vector<std::shared_ptr<Model3DMaterialOverride>> overrides) {
  std::lock_guard<std::mutex> guard(lock_);
  overrides_ = std::move(overrides);
}

}  // namespace kavo::project
