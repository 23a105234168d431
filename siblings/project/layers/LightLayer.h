#pragma once
// A light of a 3D composition. Properties beside the transform: "color",
// "intensity", "reach", "shadowOpacity", "shadowDiffusion", "shadowColor",
// "spotlightAngle", "spotlightFeather" (animatable) and "castShadows"
// (bool), "falloff" (int, one of LightFalloff), which do not animate.
//
// The codes are those the renderer and the plug-in hosts read; 0 is no
// light type and no falloff.
#include <memory>

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

enum LightSourceType : int {
  LightAmbient = 1,
  LightPoint = 2,
  LightSpot = 3,
  LightDirectional = 4,
};

enum LightFalloff : int {
  LightFalloffNone = 1,
  LightFalloffLinear = 2,
  LightFalloffQuadratic = 3,
};

class LightLayer : public AbstractLayer {
 public:
  LightLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame, int type = LightPoint);
  LightLayer(const LightLayer& other) = default;

  static std::shared_ptr<LightLayer> Create(std::wstring name, int startFrame, int endFrame, int type = LightPoint);

  int Kind() const override { return LayerKindLight; }
  bool HasVideo() const override { return false; }
  bool Is3D() const override { return true; }

  // One of LightSourceType.
  int LightSourceType() const { return type_; }
  void SetLightSourceType(int type) { type_ = type; }

 private:
  int type_;
};

}  // namespace kavo::project
