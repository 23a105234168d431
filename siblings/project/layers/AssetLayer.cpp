/*
 * Implements the asset layer, which shows an asset through an AssetReference (an asset ID and a
 * source frame span) plus a weak link to the asset object. Sound and picture queries and the
 * content change check follow the weak link. Size and maximum length instead look the asset up by
 * reference in the project's list. The full change check adds the asset's own pixel changes to the
 * base layer's.
 */
#include "siblings/project/layers/AssetLayer.h"

#include <cmath>
#include <limits>

#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::project {

AssetLayer::AssetLayer(const zytl::ZyID& id, std::wstring name, const std::shared_ptr<AbstractAsset>& asset,
                       int startFrame, int endFrame, int firstFrame)
    : AbstractLayer(id, std::move(name), startFrame, endFrame), asset_(asset) {
  // The reference spans as many source frames as the layer is long. Start 10, end 40 and
  // firstFrame 5 give source frames 5 to 35; an end before the start gives an empty span.
  const int length = endFrame > startFrame ? endFrame - startFrame : 0;
  // A null asset leaves a null ID in the reference.
  reference_ = AssetReference(asset ? asset->ID() : zytl::ZyID(), firstFrame, firstFrame + length);
  // The property is not animatable, which is why MaxLength reads it with StaticValue.
  Properties()->CreateProperty("speed", 1.0, PropertyManager::NotAnimatable);
}

std::shared_ptr<AssetLayer> AssetLayer::Create(std::wstring name, const std::shared_ptr<AbstractAsset>& asset,
                                               int startFrame, int endFrame, int firstFrame) {
  return std::make_shared<AssetLayer>(zytl::ZyID(), std::move(name), asset, startFrame, endFrame, firstFrame);
}

std::shared_ptr<AssetLayer> AssetLayer::Create(const std::shared_ptr<AbstractAsset>& asset, int) {
  // The layer takes the asset's name and runs from frame 0 to 0, with first frame 0.
  auto layer = std::make_shared<AssetLayer>(zytl::ZyID(), asset ? asset->Name() : std::wstring(), asset, 0, 0);
  CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

void AssetLayer::SetReference(const AssetReference& reference, const std::shared_ptr<AbstractAsset>& asset) {
  reference_ = reference;
  // The given asset is linked only when its ID matches the one the reference names.
  if (asset && asset->ID() == reference.AssetID()) {
    asset_ = asset;
    return;
  }
  const auto current = asset_.lock();
  // Otherwise the current link survives only if it already points to the asset the new reference
  // names.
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

int AssetLayer::MaxLength(const AssetList& assets, double frameRate, bool loop) const {
  // Looping layers and assets the list does not hold have no limit.
  if (loop) return -1;
  const auto asset = SourceAsset(assets);
  if (!asset) return -1;
  double frames = 0.0;
  switch (asset->Kind()) {
    case AssetKindMedia: {
      const auto stream = static_cast<const MediaAsset&>(*asset).VideoStream();
      // Media without a video stream can show no frames.
      if (!stream) return 0;
      frames = stream->FrameCount(frameRate);
      break;
    }
    case AssetKindComposition: {
      const AudioVideoSettings& settings = static_cast<const CompositionAsset&>(*asset).Settings();
      frames = settings.FrameCount();
      // The count is rescaled to the timeline's rate, so 250 frames at 25 fps become 500 at 50
      // fps. A non-finite or non-positive rate keeps the count as it is.
      if (std::isfinite(frameRate) && frameRate > 0.0) frames = frames * frameRate / settings.FrameRate();
      break;
    }
    default:
      // Any other asset kind has no limit.
      return -1;
  }
  const PropertyValue speedValue = Properties()->StaticValue("speed");
  const double* speed = boost::get<double>(&speedValue);
  if (!speed || !std::isfinite(*speed) || *speed == 0.0) return -1;
  // A negative speed counts the same as a positive one. The epsilon keeps an exact quotient from
  // rounding up: 100 frames at speed 2 give 50, not 51. At speed 3, 33.33 becomes 34, and at speed
  // 0.5 the result is 200.
  const double length = std::ceil(frames / std::fabs(*speed) - 1e-6);
  // Huge results saturate at the int maximum instead of overflowing the cast.
  if (length >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(length);
}

int AssetLayer::PictureWidth(const Project& project) const {
  // The size comes from the project's list, not from the weak link.
  const auto asset = SourceAsset(project.Assets());
  return asset ? asset->Width() : 0;
}

int AssetLayer::PictureHeight(const Project& project) const {
  const auto asset = SourceAsset(project.Assets());
  return asset ? asset->Height() : 0;
}

bool AssetLayer::HasPixelDataChanged(ChangeType type) const {
  switch (type) {
    case ChangeType_Content: {
      // A linked asset that is gone reports no content change.
      const auto asset = LinkedAsset();
      return asset && asset->HasPixelDataChanged();
    }
    case ChangeType_Effects:
      return EffectsChanged();
    case ChangeType_Masks:
      return MasksChanged();
    default:
      // ChangeType_Layer and any other value report the layer's own settings.
      return SettingsChanged();
  }
}

bool AssetLayer::HasPixelDataChanged() const {
  return AbstractLayer::HasPixelDataChanged() || HasPixelDataChanged(ChangeType_Content);
}

}  // namespace kavo::project
