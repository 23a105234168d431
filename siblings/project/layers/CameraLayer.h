#pragma once
// A camera of a 3D composition. Animatable properties beside the transform:
// "aperture" (mm), "zoom" (pixels from the eye to the image plane),
// "blurDoF" (depth-of-field blur), "focusDistance", "nearClip", "farClip".
#include <memory>

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

class CameraLayer : public AbstractLayer {
 public:
  CameraLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame);
  CameraLayer(const CameraLayer& other) = default;

  static std::shared_ptr<CameraLayer> Create(std::wstring name, int startFrame, int endFrame);

  int Kind() const override { return LayerKindCamera; }
  bool HasVideo() const override { return false; }
  bool Is3D() const override { return true; }

  // At the layer's own time `time` (ms).
  float FocusDistance(int time) const;
  float NearClip(int time) const;
  float FarClip(int time) const;
};

}  // namespace kavo::project
