#pragma once
// A camera of a 3D composition. Animatable properties beside the transform:
// "aperture" (mm), "zoom" (pixels from the eye to the image plane),
// "blurDoF" (depth-of-field blur), "focusDistance", "nearClip", "farClip".
//
// Lens model (a pinhole camera on film 36 mm wide):
//   vertical field of view = 2 atan(height / 2 / zoom)
//   zoom                   = (width x pixel aspect / 2) / tan(horizontal field of view / 2)
//   focal length (mm)      = zoom x 36 / width
//   f-stop                 = focal length / aperture
// The camera looks down its local -Z axis with +Y up, as the renderer's
// cameras do: its eye matrix is its world transformation (parents and
// behaviour effects included, no origin) and its view matrix the inverse.
#include <memory>

#include "foundation/zytl/matl/ZyMatrix.h"

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

class CameraLayer : public AbstractLayer {
 public:
  CameraLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame);
  CameraLayer(const CameraLayer& other) = default;

  static std::shared_ptr<CameraLayer> Create(std::wstring name, int startFrame, int endFrame);
  // A camera of the given lens at frames 0 to 0 (callers set the end):
  // `aperture` (mm), `zoom` and `focusDistance` (pixels) become the static
  // values of those properties, `blurLevel` (percent) that of "blurDoF".
  static std::shared_ptr<CameraLayer> Create(std::wstring name, double aperture, double zoom, double focusDistance,
                                             double blurLevel);

  int Kind() const override { return LayerKindCamera; }
  bool HasVideo() const override { return false; }
  bool Is3D() const override { return true; }

  // At the layer's own time `time` (ms).
  float FocusDistance(int time) const;
  float FocusDistance(int time, const Project& project) const;
  float NearClip(int time) const;
  float FarClip(int time) const;
  // "zoom" at the layer's own time `time` (ms): pixels from the eye to the
  // image plane.
  float LensZoomInPixels(int time) const;

  // Whether the lens blurs out of focus.
  bool HasDepthOfField() const { return depthOfField_; }
  void SetDepthOfField(bool on) { depthOfField_ = on; }
  // Scene units per millimetre of focus distance; 1 unless set (a positive
  // finite value; others are refused).
  float GetPixelsPerMM() const { return pixelsPerMM_; }
  void SetPixelsPerMM(float pixelsPerMM);
  // A cached layer picture seen through this camera is drawn again: set
  // unless cleared.
  bool CameraFlag() const { return cameraFlag_; }
  void SetCameraFlag(bool on) { cameraFlag_ = on; }

  // World to eye at the layer's own time; the identity when the camera's
  // world transformation cannot be inverted (a zero scale).
  zytl::matl::ZyMatrix<4, 4, float> EyeMatrixView(const Project& project, int time) const;
  // Millimetres, for an output `width` pixels wide; 0 for a width below 1.
  float CalculateFocalLength(int time, int width) const;
  // 0 when the aperture is 0.
  float CalculateFStop(int time, float focalLength) const;
  // Vertical field of view in radians for an output `height` pixels high.
  float CalculateFOV(int time, int height) const;
  static float CalculateFOV(float lensZoom, int height);
  static float CalculateLensZoom(float horizontalFieldOfView, int width, double pixelAspect);
  // What makes the content of a flat 3D layer face `camera` as a 2D layer
  // faces it: the camera's turn at its own time `time` (its world
  // transformation, parents included, without its translation). The
  // identity without a camera. `layer` and `includeOrigin` name what the
  // content belongs to; the turn does not depend on them.
  static zytl::matl::ZyMatrix<4, 4, float> MatchActiveCameraTransform(const AbstractLayer& layer,
                                                                      const std::shared_ptr<CameraLayer>& camera,
                                                                      int time, const Project& project,
                                                                      bool includeOrigin);
  // Preset lenses 0 to 5: 15, 35, 50, 80, 135 and 200 mm; others 50 mm.
  static float HorizontalFieldOfView(int lens);

 private:
  bool depthOfField_ = false;
  float pixelsPerMM_ = 1.0f;
  bool cameraFlag_ = true;
};

}  // namespace kavo::project
