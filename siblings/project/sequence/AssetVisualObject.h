#pragma once
// A picture clip that plays a source asset.
#include <memory>

#include "siblings/project/sequence/VisualObject.h"

namespace kavo::project {

class AssetVisualObject : public VisualObject {
 public:
  AssetVisualObject(const zytl::ZyID& id, std::wstring name, const zytl::ZyID& assetID, int startFrame, int endFrame,
                    int firstFrame = 0)
      : VisualObject(id, std::move(name), startFrame, endFrame),
        reference_(assetID, firstFrame, firstFrame + Length()) {
    CreateSpeedProperty();
  }
  AssetVisualObject(const AssetVisualObject& other) = default;

  static std::shared_ptr<AssetVisualObject> Create(std::wstring name, const zytl::ZyID& assetID, int startFrame,
                                                   int endFrame, int firstFrame = 0) {
    return std::make_shared<AssetVisualObject>(zytl::ZyID(), std::move(name), assetID, startFrame, endFrame,
                                               firstFrame);
  }

  int ObjectKind() const override { return SequenceObjectAsset; }
  const AssetReference* Reference() const override { return &reference_; }
  void SetReference(const AssetReference& reference) { reference_ = reference; }
  // The source's frames at `frameRate` over the static "speed" (1.0 until
  // set); -1 for sources without an end and a speed of 0.
  int MaxLength(const AssetList& assets, double frameRate) const override;

 private:
  void CreateSpeedProperty();

  AssetReference reference_;
};

}  // namespace kavo::project
