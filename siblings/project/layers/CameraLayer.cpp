/*
 * Implements the camera layer: a 3D layer whose properties hold aperture, zoom, depth-of-field
 * blur, focus distance and clipping planes. The lens helpers convert between zoom in pixels, focal
 * length in millimetres on a 36 mm wide film, f-stop and field of view in radians. The view and
 * turn matrices both start from the camera's world transformation, taken with its parents and
 * their behaviours but without an origin.
 */
#include "siblings/project/layers/CameraLayer.h"

#include <cmath>

#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::project {

CameraLayer::CameraLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
    : AbstractLayer(id, std::move(name), startFrame, endFrame) {
  // Cameras are always created 3D, and Set3D also marks the layer changed.
  Set3D(true);
  PropertyManager& p = *Properties();
  p.CreateProperty("aperture", 25.0f, PropertyValueRange(0.0f, 1000.0f));
  p.CreateProperty("zoom", 1500.0f, PropertyValueRange(1.0f, 100000.0f));
  p.CreateProperty("blurDoF", 0.0f, PropertyValueRange(0.0f, 1000.0f));
  p.CreateProperty("focusDistance", 1500.0f, PropertyValueRange(0.0f, 1000000.0f));
  p.CreateProperty("nearClip", 1.0f, PropertyValueRange(0.001f, 1000000.0f));
  p.CreateProperty("farClip", 100000.0f, PropertyValueRange(0.001f, 1000000.0f));
}

std::shared_ptr<CameraLayer> CameraLayer::Create(std::wstring name, int startFrame, int endFrame) {
  return std::make_shared<CameraLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame);
}

std::shared_ptr<CameraLayer> CameraLayer::Create(std::wstring name, double aperture, double zoom,
                                                 double focusDistance, double blurLevel) {
  // The camera runs from frame 0 to 0, and the doubles are narrowed to the float properties.
  auto camera = Create(std::move(name), 0, 0);
  PropertyManager& p = *camera->Properties();
  p.SetStaticValue("aperture", static_cast<float>(aperture));
  p.SetStaticValue("zoom", static_cast<float>(zoom));
  p.SetStaticValue("focusDistance", static_cast<float>(focusDistance));
  p.SetStaticValue("blurDoF", static_cast<float>(blurLevel));
  return camera;
}

float CameraLayer::FocusDistance(int time) const {
  return boost::get<float>(Properties()->ValueAtTime("focusDistance", false, time));
}

// The project is not read.
float CameraLayer::FocusDistance(int time, const Project&) const { return FocusDistance(time); }

void CameraLayer::SetPixelsPerMM(float pixelsPerMM) {
  // Non-finite, zero or negative values leave the previous setting in place.
  if (std::isfinite(pixelsPerMM) && pixelsPerMM > 0.0f) pixelsPerMM_ = pixelsPerMM;
}

namespace {
constexpr float kFilmWidthMM = 36.0f;
}  // namespace

zytl::matl::ZyMatrix<4, 4, float> CameraLayer::EyeMatrixView(const Project& project, int time) const {
  zytl::matl::ZyMatrix<4, 4, float> view =
      WorldTransformationAtTime(time, project, true, false, zytl::ZyID(), true);
  // A world transformation that cannot be inverted, such as one with a zero scale, gives a default
  // matrix instead of a view.
  if (!zytl::matl::ZyMatrix<4, 4, float>::IsInvertible(view)) return {};
  view.Invert();
  return view;
}

float CameraLayer::CalculateFocalLength(int time, int width) const {
  if (width < 1) return 0.0f;
  // Zoom in pixels is scaled to film millimetres: zoom 1500 on a 1920-pixel-wide frame gives 1500
  // × 36 / 1920 = 28.125 mm. A width below 1 gives 0.
  return ValueAtTimeAs<float>(*Properties(), "zoom", time) * kFilmWidthMM / static_cast<float>(width);
}

float CameraLayer::CalculateFStop(int time, float focalLength) const {
  const float aperture = ValueAtTimeAs<float>(*Properties(), "aperture", time);
  // The focal length is divided by the aperture property, so 28.125 mm with aperture 25 gives
  // 1.125. An aperture of 0 gives 0.
  return aperture != 0.0f ? focalLength / aperture : 0.0f;
}

float CameraLayer::LensZoomInPixels(int time) const { return ValueAtTimeAs<float>(*Properties(), "zoom", time); }

float CameraLayer::CalculateFOV(int time, int height) const {
  return CalculateFOV(ValueAtTimeAs<float>(*Properties(), "zoom", time), height);
}

float CameraLayer::CalculateFOV(float lensZoom, int height) {
  if (lensZoom == 0.0f) return 0.0f;
  // Example: height 1080 and zoom 1500 give 2 × atan(0.36) ≈ 0.691 rad.
  return 2.0f * std::atan(0.5f * static_cast<float>(height) / lensZoom);
}

float CameraLayer::CalculateLensZoom(float horizontalFieldOfView, int width, double pixelAspect) {
  const float t = std::tan(0.5f * horizontalFieldOfView);
  if (t == 0.0f) return 0.0f;
  // This inverts CalculateFOV across the width: 0.691 rad over 1920 square pixels gives 960 / 0.36
  // ≈ 2667. A zero angle gives 0.
  return 0.5f * static_cast<float>(width * pixelAspect) / t;
}

float CameraLayer::HorizontalFieldOfView(int lens) {
  static const float kFocalLengths[] = {15.0f, 35.0f, 50.0f, 80.0f, 135.0f, 200.0f};
  // Indices 0 to 5 pick a focal length in millimetres, and any other index uses 50 mm. For 50 mm
  // this gives 2 × atan(18 / 50) ≈ 0.691 rad.
  const float focal = (lens >= 0 && lens < 6) ? kFocalLengths[lens] : 50.0f;
  return 2.0f * std::atan(0.5f * kFilmWidthMM / focal);
}

float CameraLayer::NearClip(int time) const {
  return boost::get<float>(Properties()->ValueAtTime("nearClip", false, time));
}

float CameraLayer::FarClip(int time) const {
  return boost::get<float>(Properties()->ValueAtTime("farClip", false, time));
}

zytl::matl::ZyMatrix<4, 4, float> CameraLayer::MatchActiveCameraTransform(const AbstractLayer&,
                                                                          const std::shared_ptr<CameraLayer>& camera,
                                                                          int time, const Project& project, bool) {
  zytl::matl::ZyMatrix<4, 4, float> turn;
  if (!camera) return turn;
  turn = camera->WorldTransformationAtTime(time, project, true, false, zytl::ZyID(), true);
  // Entries 12, 13 and 14 are set to 0 and the rest of the camera's world matrix is kept; the
  // layer argument and the last flag are not read.
  turn[12] = turn[13] = turn[14] = 0.0f;
  return turn;
}

}  // namespace kavo::project
