#pragma once
// The 3D extension's description of one camera at one time: where it is,
// where it looks and its lens, from the camera layer it is connected to,
// or the composition's default view when there is none. Made for one
// action; one that cannot be made reports itself invalid and is not
// handed out.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class CameraInstance;

class CameraTransform : public PropertyMap {
 public:
  // `time` in frames of the camera's instance (OpenFX time).
  CameraTransform(CameraInstance* camera, double time);
  ~CameraTransform() override;
  CameraTransform(const CameraTransform&) = delete;
  CameraTransform& operator=(const CameraTransform&) = delete;

  CameraInstance* Camera() const { return camera_; }
  double Time() const { return time_[0]; }
  bool IsValid() const { return valid_; }

 private:
  Properties::Type type_;
  Properties::Time time_;
  Properties::Kelvro3DTransformMatrix matrix_;
  Properties::KelvroCameraMatrix cameraMatrix_;
  Properties::KelvroCameraFocusDistance focusDistance_;
  Properties::KelvroCameraZoom zoom_;
  Properties::KelvroCameraBlurLevel blurLevel_;
  Properties::KelvroCameraAperture aperture_;
  Properties::KelvroCameraFOV fov_;
  CameraInstance* camera_;
  bool valid_ = true;
};

}  // namespace kavo::pendrel::OFX
