#pragma once
// The view through which a composition, a layer or a depth, shadow or
// reflection pass is drawn: a shared ViewFrustum plus the output size, the
// pixel aspect and the depth-of-field lens values. Cameras are made per
// render and shared by pointer; nothing caches them.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/camera/SceneBounds.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"

namespace kavo::project {
class CameraLayer;
class CompositionAsset;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Camera {
 public:
  // Construct: no depth of field, lens values 0, layer flag set.
  Camera(uint32_t width, uint32_t height, float pixelAspect, std::shared_ptr<ViewFrustum> frustum);

  static std::shared_ptr<Camera> Construct(uint32_t width, uint32_t height, float pixelAspect,
                                           std::shared_ptr<ViewFrustum> frustum);
  // The camera layer's view at its own time `time` (ms).
  static std::shared_ptr<Camera> ConstructFromCameraLayer(uint32_t width, uint32_t height, float pixelAspect,
                                                          const project::CameraLayer& layer,
                                                          const project::Project& project, int time);
  // No camera layer: on the +Z axis at the default lens's zoom distance,
  // looking at the origin, near 1, far 100000.
  static std::shared_ptr<Camera> CreateDefault(uint32_t width, uint32_t height, double pixelAspect);
  // The composition's active camera at `frame`, evaluated `offset` ms later
  // (motion-blur samples); empty without an active camera. Without a
  // project the camera is evaluated at time 0.
  static std::shared_ptr<Camera> CreateForComposition(const project::CompositionAsset& composition,
                                                      const project::Project* project, int frame, int offset);
  // A perspective camera through `view` whose near and far distances fit
  // the scene (with `fit`); empty when fitting finds no geometry.
  static std::shared_ptr<Camera> CreateFitted(const Matrix4& view, int width, int height, const LayerGroups& groups,
                                              float fieldOfView, bool fit);
  static std::shared_ptr<Camera> CreateFitted(const Matrix4& view, int width, int height, const SceneBounds& bounds,
                                              float fieldOfView, bool fit);
  // An orthographic camera through `view` framing the scene; empty when the
  // scene has no geometry, with or without `fit`.
  static std::shared_ptr<Camera> CreateFittedOrthographic(const Matrix4& view, int width, int height,
                                                          const LayerGroups& groups, bool fit);
  static std::shared_ptr<Camera> CreateFittedOrthographic(const Matrix4& view, int width, int height,
                                                          const SceneBounds& bounds, bool fit);
  // The scene's box as `frustum` sees it (eye space), widened by 10 on every
  // side, as eight corners in the frustum's corner order; false when nothing
  // gave it an extent.
  static bool SceneViewBounds(const ViewFrustum& frustum, const LayerGroups& groups, ViewFrustum::Corners& out);
  static bool SceneViewBounds(const ViewFrustum& frustum, const SceneBounds& bounds, ViewFrustum::Corners& out);

  // The mirror image about the plane through `point` with normal `normal`:
  // a proper rotation of this camera standing at the reflected position,
  // looking along the reflected forward with the reflected up.
  std::shared_ptr<Camera> CreateMirrored(const Point3& point, const Vector3& normal) const;

  // Only for a perspective frustum: near, then far, each rebuilding the
  // projection. Other kinds are left as they are.
  void SetClipPlanes(float nearDistance, float farDistance);

  const Matrix4& ProjectionMatrix() const { return frustum_->ProjectionMatrix(); }
  const Matrix4& ViewMatrix() const { return frustum_->ViewMatrix(); }
  std::shared_ptr<ViewFrustum> Frustum() const { return frustum_; }
  const ViewFrustum& FrustumRef() const { return *frustum_; }

  float PixelAspect() const { return pixelAspect_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool HasDepthOfField() const { return depthOfField_; }
  float FocalLength() const { return focalLength_; }
  float FStop() const { return fStop_; }
  // Millimetres.
  float FocusDistance() const { return focusDistance_; }
  // The layer's "blurDoF" / 100.
  float BlurAmount() const { return blurAmount_; }
  // For a camera layer its camera flag; set for every other camera.
  bool LayerFlag() const { return layerFlag_; }
  // Scene units per millimetre of the camera layer (1 for other cameras).
  float PixelsPerMM() const { return pixelsPerMM_; }
  // The lens of cameras made without a camera layer (lens passes, tests).
  void SetLens(bool depthOfField, float focalLength, float fStop, float focusDistance, float blurAmount,
               float pixelsPerMM) {
    depthOfField_ = depthOfField;
    focalLength_ = focalLength;
    fStop_ = fStop;
    focusDistance_ = focusDistance;
    blurAmount_ = blurAmount;
    pixelsPerMM_ = pixelsPerMM;
  }

 private:
  std::shared_ptr<ViewFrustum> frustum_;
  float pixelAspect_ = 1.0f;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool depthOfField_ = false;
  float focalLength_ = 0.0f;
  float fStop_ = 0.0f;
  float focusDistance_ = 0.0f;
  float blurAmount_ = 0.0f;
  float pixelsPerMM_ = 1.0f;
  bool layerFlag_ = true;
};

inline std::shared_ptr<Camera> MakeSharedCamera(uint32_t width, uint32_t height, float pixelAspect,
                                                std::shared_ptr<ViewFrustum> frustum) {
  return std::make_shared<Camera>(width, height, pixelAspect, std::move(frustum));
}

}  // namespace kavo::lumo::lib
