#pragma once
// What a layer or clip shows of an asset: the asset's identifier, the first
// frame of the asset shown at the layer's start (its source offset) and the
// frame after the last one shown.
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/AssetList.h"

namespace kavo::project {

class AssetReference {
 public:
  AssetReference() = default;
  AssetReference(const zytl::ZyID& assetID, int firstFrame, int secondFrame)
      : assetID_(assetID), firstFrame_(firstFrame), secondFrame_(secondFrame) {}

  const zytl::ZyID& AssetID() const { return assetID_; }
  int FirstFrame() const { return firstFrame_; }
  int SecondFrame() const { return secondFrame_; }
  // Frames of the asset skipped before the layer's first frame.
  int OffsetFrames() const { return firstFrame_; }

  // The asset in `assets`; empty for a null identifier or a missing asset.
  std::shared_ptr<AbstractAsset> Resolve(const AssetList& assets) const { return assets.GetByID(assetID_); }

  void SetAssetID(const zytl::ZyID& id) { assetID_ = id; }
  void SetFrames(int firstFrame, int secondFrame) {
    firstFrame_ = firstFrame;
    secondFrame_ = secondFrame;
  }

 private:
  zytl::ZyID assetID_;
  int firstFrame_ = 0;
  int secondFrame_ = 0;
};

}  // namespace kavo::project
