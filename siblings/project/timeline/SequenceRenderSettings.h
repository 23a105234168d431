#pragma once
// How the editor sequence renders motion blur. Shutter angle and phase are
// in degrees of one frame (360 = a whole frame).
namespace kavo::project {

class SequenceRenderSettings {
 public:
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

 private:
  bool motionBlur_ = false;
  float shutterAngle_ = 180.0f;
  float shutterPhase_ = 0.0f;
  int maxSamples_ = 16;
  bool adaptive_ = false;
};

}  // namespace kavo::project
