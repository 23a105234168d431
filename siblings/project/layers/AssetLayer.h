#pragma once
// A layer showing a media, image, solid or composition asset. Besides the
// transform it has "speed" (double, 1 by default): source frames per layer
// frame.
#include <memory>

#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

class AssetLayer : public AbstractLayer {
 public:
  // Shows `asset` from its frame `firstFrame` on; the layer keeps the
  // asset's identifier and a weak link to it.
  AssetLayer(const zytl::ZyID& id, std::wstring name, const std::shared_ptr<AbstractAsset>& asset, int startFrame,
             int endFrame, int firstFrame = 0);
  AssetLayer(const AssetLayer& other) = default;

  static std::shared_ptr<AssetLayer> Create(std::wstring name, const std::shared_ptr<AbstractAsset>& asset,
                                            int startFrame, int endFrame, int firstFrame = 0);
  // A layer as the application makes one for `asset` (frames 0-0, a new
  // ID, the surface properties of drawable layers). `flags` is not read.
  static std::shared_ptr<AssetLayer> Create(const std::shared_ptr<AbstractAsset>& asset, int flags);

  int Kind() const override { return LayerKindAsset; }

  // Change types the renderer asks about (cleared with the layer's
  // changes): the shown asset's pixels 0, effects 1, masks 2, anything else
  // of the layer 3.
  enum ChangeType { ChangeType_Content = 0, ChangeType_Effects = 1, ChangeType_Masks = 2, ChangeType_Layer = 3 };
  bool HasPixelDataChanged(ChangeType type) const;
  bool HasPixelDataChanged() const override;
  bool HasVideo() const override;
  bool HasAudio() const override;

  // Never null.
  const AssetReference* Reference() const override { return &reference_; }
  // The asset the layer was made with (or last given); empty once it is gone.
  std::shared_ptr<AbstractAsset> LinkedAsset() const { return asset_.lock(); }
  // `asset`, when given, is the asset the reference names; the sound and
  // picture queries follow it.
  void SetReference(const AssetReference& reference, const std::shared_ptr<AbstractAsset>& asset = nullptr);

  // The most frames the layer can show of its asset at `frameRate` (the
  // timeline's) and its "speed": the asset's frames at that rate over
  // |speed|, rounded up. -1 (unlimited) for stills, solids, a speed of 0 or
  // an unreadable speed, for a `loop`ing layer and when the project does not
  // list the asset; 0 for media without a picture track.
  int MaxLength(const AssetList& assets, double frameRate, bool loop) const;

  // The asset's size when the project lists the asset, else 0.
  int PictureWidth(const Project& project) const override;
  int PictureHeight(const Project& project) const override;

  // Whether the lights of a composition shown unrolled light the scene the
  // layer lies in.
  bool PromoteLights() const { return promoteLights_; }
  void SetPromoteLights(bool on) { promoteLights_ = on; }
  // Whether the layer's depth enters the composition's depth maps.
  bool IncludeInDepthMap() const { return includeInDepthMap_; }
  void SetIncludeInDepthMap(bool on) { includeInDepthMap_ = on; }

 private:
  AssetReference reference_;
  std::weak_ptr<AbstractAsset> asset_;
  bool promoteLights_ = false;
  bool includeInDepthMap_ = false;
};

}  // namespace kavo::project
