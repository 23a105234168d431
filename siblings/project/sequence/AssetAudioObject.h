/*
 * A sound clip that holds an AssetReference to its source. The reference covers as many source
 * frames, starting at `firstFrame`, as the clip spans in the sequence.
 */
#pragma once
// A sound clip that plays a source asset.
#include <memory>

#include "siblings/project/sequence/AudioObject.h"

namespace kavo::project {

class AssetAudioObject : public AudioObject {
 public:
  // The base constructor runs SetFrames first, so Length() is already clamped: start 100, end 150,
  // first 20 gives the source span 20..70.
  AssetAudioObject(const zytl::ZyID& id, std::wstring name, const zytl::ZyID& assetID, int startFrame, int endFrame,
                   int firstFrame = 0)
      : AudioObject(id, std::move(name), startFrame, endFrame), reference_(assetID, firstFrame, firstFrame + Length()) {}
  AssetAudioObject(const AssetAudioObject& other) = default;

  // Passes a null ID, so the base constructor gives the clip a fresh one.
  static std::shared_ptr<AssetAudioObject> Create(std::wstring name, const zytl::ZyID& assetID, int startFrame,
                                                  int endFrame, int firstFrame = 0) {
    return std::make_shared<AssetAudioObject>(zytl::ZyID(), std::move(name), assetID, startFrame, endFrame, firstFrame);
  }

  int ObjectKind() const override { return SequenceObjectAsset; }
  // Points into this object, valid only as long as the clip lives.
  const AssetReference* Reference() const override { return &reference_; }
  void SetReference(const AssetReference& reference) { reference_ = reference; }

 private:
  AssetReference reference_;
};

}  // namespace kavo::project
