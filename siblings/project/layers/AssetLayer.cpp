#include "siblings/project/layers/AssetLayer.h"

#include "siblings/project/project/Project.h"

namespace kavo::project {

AssetLayer::AssetLayer(const zytl::ZyID& id, std::wstring name, const std::shared_ptr<AbstractAsset>& asset,
                       int startFrame, int endFrame, int firstFrame)
    : AbstractLayer(id, std::move(name), startFrame, endFrame), asset_(asset) {
  const int length = endFrame > startFrame ? endFrame - startFrame : 0;
  reference_ = AssetReference(asset ? asset->ID() : zytl::ZyID(), firstFrame, firstFrame + length);
}

std::shared_ptr<AssetLayer> AssetLayer::Create(std::wstring name, const std::shared_ptr<AbstractAsset>& asset,
                                               int startFrame, int endFrame, int firstFrame) {
  return std::make_shared<AssetLayer>(zytl::ZyID(), std::move(name), asset, startFrame, endFrame, firstFrame);
}

void AssetLayer::SetReference(const AssetReference& reference, const std::shared_ptr<AbstractAsset>& asset) {
  reference_ = reference;
  if (asset && asset->ID() == reference.AssetID()) {
    asset_ = asset;
    return;
  }
  const auto current = asset_.lock();
  if (!current || current->ID() != reference.AssetID()) asset_.reset();
}

bool AssetLayer::HasVideo() const {
  const auto asset = asset_.lock();
  return asset && asset->HasVideo();
}

bool AssetLayer::HasAudio() const {
  const auto asset = asset_.lock();
  return asset && asset->HasAudio();
}

int AssetLayer::PictureWidth(const Project& project) const {
  const auto asset = SourceAsset(project.Assets());
  return asset ? asset->Width() : 0;
}

int AssetLayer::PictureHeight(const Project& project) const {
  const auto asset = SourceAsset(project.Assets());
  return asset ? asset->Height() : 0;
}

}  // namespace kavo::project
