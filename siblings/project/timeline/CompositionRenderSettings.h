#pragma once
// How a composition renders motion blur and fog. Shutter angle and phase are
// in degrees of one frame (360 = a whole frame); fog distances are in scene
// units from the camera.
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class CompositionRenderSettings {
 public:
  // How fog thickens between the near and far distances.
  enum FogFalloffType : int {
    FogFalloff_Linear = 0,
    FogFalloff_Exponential = 1,
    FogFalloff_ExponentialSquared = 2,
  };

  bool MotionBlurEnabled() const { return motionBlur_; }
  float ShutterAngle() const { return shutterAngle_; }
  float ShutterPhase() const { return shutterPhase_; }
  int MaxNumOfSamples() const { return maxSamples_; }
  bool UseAdaptiveSamples() const { return adaptive_; }

  void SetMotionBlurEnabled(bool on) { motionBlur_ = on; }
  void SetShutterAngle(float degrees) { shutterAngle_ = degrees; }
  void SetShutterPhase(float degrees) { shutterPhase_ = degrees; }
  // At least one sample.
  void SetMaxNumOfSamples(int samples) { maxSamples_ = samples < 1 ? 1 : samples; }
  void SetUseAdaptiveSamples(bool on) { adaptive_ = on; }

  bool FogEnabled() const { return fogEnabled_; }
  FogFalloffType FogFalloff() const { return fogFalloff_; }
  const KavoColor& FogColor() const { return fogColor_; }
  float FogDensity() const { return fogDensity_; }
  float FogNearDistance() const { return fogNear_; }
  float FogFarDistance() const { return fogFar_; }

  void SetFogEnabled(bool on) { fogEnabled_ = on; }
  void SetFogFalloff(FogFalloffType falloff) { fogFalloff_ = falloff; }
  void SetFogColor(const KavoColor& color) { fogColor_ = color; }
  void SetFogDensity(float density) { fogDensity_ = density; }
  void SetFogNearDistance(float distance) { fogNear_ = distance; }
  void SetFogFarDistance(float distance) { fogFar_ = distance; }

 private:
  bool motionBlur_ = false;
  float shutterAngle_ = 180.0f;
  float shutterPhase_ = 0.0f;
  int maxSamples_ = 16;
  bool adaptive_ = false;
  bool fogEnabled_ = false;
  FogFalloffType fogFalloff_ = FogFalloff_Linear;
  KavoColor fogColor_{0.5f, 0.5f, 0.5f, 1.0f};
  float fogDensity_ = 0.5f;
  float fogNear_ = 500.0f;
  float fogFar_ = 3000.0f;
};

}  // namespace kavo::project
