/*
 * Factories that fill a Camera with a ViewFrustum and lens values, taken from a camera layer, a
 * fixed default, a fit to the scene's extent, or a reflection of an existing camera. The fitted
 * factories share one path: ExtendSceneBounds measures the layer groups through a probe frustum,
 * the bounds are marked widened, SceneViewBounds moves the box into eye space with padding, and
 * ClipDistancesFromBounds turns its depth into near and far. The widened flag is the gate between
 * these steps: bounds that never received it make SceneViewBounds, and so every fitted factory,
 * give up. Every factory ends in MakeSharedCamera.
 */
#include "modules/lumo/lumolib/camera/Camera.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

// width / height in float; 0 for a zero height (integer division would
// squeeze every wide picture to 1 and a zero height would trap).
float AspectOf(int64_t width, int64_t height) {
  // Example: 1920 by 1080 gives about 1.778; any height of zero gives 0 whatever the width.
  return height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
}

// Near and far from the eye-space bounds: the camera looks down -Z, so the
// nearest face has the largest z.
void ClipDistancesFromBounds(const ViewFrustum::Corners& corners, float& nearDistance, float& farDistance) {
  // Corners 4 to 7 lie on the box's largest z and 0 to 3 on its smallest, so corner 6 gives the
  // near face and corner 0 the far face. Example: eye-space z from -510 to -40 gives near 40 and
  // far 510.
  nearDistance = -corners[6].z;
  farDistance = -corners[0].z;
  // A box reaching behind the eye can negate them in the wrong order; the swap keeps near at most
  // far before the clamps.
  if (nearDistance > farDistance) std::swap(nearDistance, farDistance);
  // Any distance still negative is clamped to 0.1, so near and far are never negative.
  if (nearDistance < 0.0f) nearDistance = 0.1f;
  if (farDistance < 0.0f) farDistance = 0.1f;
}

}  // namespace

Camera::Camera(uint32_t width, uint32_t height, float pixelAspect, std::shared_ptr<ViewFrustum> frustum)
    : frustum_(std::move(frustum)), pixelAspect_(pixelAspect), width_(width), height_(height) {
  // A null frustum is replaced with the default perspective frustum, so frustum_ is never null
  // afterwards and the accessors can dereference it unchecked.
  if (!frustum_) frustum_ = MakeSharedPerspectiveFrustum();
}

std::shared_ptr<Camera> Camera::Construct(uint32_t width, uint32_t height, float pixelAspect,
                                          std::shared_ptr<ViewFrustum> frustum) {
  return MakeSharedCamera(width, height, pixelAspect, std::move(frustum));
}

std::shared_ptr<Camera> Camera::ConstructFromCameraLayer(uint32_t width, uint32_t height, float pixelAspect,
                                                         const project::CameraLayer& layer,
                                                         const project::Project& project, int time) {
  // Built with a null frustum, so the constructor's default frustum stands until it is replaced
  // with the layer's frustum below.
  auto camera = MakeSharedCamera(width, height, pixelAspect, nullptr);
  camera->depthOfField_ = layer.HasDepthOfField();
  camera->pixelsPerMM_ = layer.GetPixelsPerMM();
  // The layer's focus distance is divided by its pixels per millimetre to turn scene units into
  // millimetres.
  camera->focusDistance_ = layer.FocusDistance(time, project) / camera->pixelsPerMM_;
  camera->blurAmount_ = project::ValueAtTimeAs<float>(*layer.Properties(), "blurDoF", time) / 100.0f;
  camera->layerFlag_ = layer.CameraFlag();
  const Matrix4 view = layer.EyeMatrixView(project, time);
  // Unlike AspectOf, this aspect folds in the pixel aspect; a zero height still gives 0.
  const float aspect = height != 0 ? static_cast<float>(width) * pixelAspect / static_cast<float>(height) : 0.0f;
  camera->focalLength_ =
      layer.CalculateFocalLength(time, static_cast<int>(static_cast<float>(width) * pixelAspect));
  camera->fStop_ = layer.CalculateFStop(time, camera->focalLength_);
  const float fieldOfView = layer.CalculateFOV(time, static_cast<int>(height));
  camera->frustum_ =
      PerspectiveViewFrustum::Construct(view, layer.NearClip(time), layer.FarClip(time), aspect, fieldOfView);
  return camera;
}

std::shared_ptr<Camera> Camera::CreateDefault(uint32_t width, uint32_t height, double pixelAspect) {
  const float lensZoom = project::CameraLayer::CalculateLensZoom(project::CameraLayer::HorizontalFieldOfView(2),
                                                                 static_cast<int>(width), pixelAspect);
  const float fieldOfView = project::CameraLayer::CalculateFOV(lensZoom, static_cast<int>(height));
  const float aspect = AspectOf(width, height) * static_cast<float>(pixelAspect);
  // The eye stands lensZoom along +Z with no rotation; the near and far distances are fixed at 1
  // and 100000.
  auto frustum = PerspectiveViewFrustum::ConstructWithEye(Point3{0.0f, 0.0f, lensZoom}, 0.0f, 0.0f, 0.0f,
                                                          Vector3{}, 1.0f, 100000.0f, fieldOfView, aspect);
  return MakeSharedCamera(width, height, static_cast<float>(pixelAspect), std::move(frustum));
}

std::shared_ptr<Camera> Camera::CreateForComposition(const project::CompositionAsset& composition,
                                                     const project::Project* project, int frame, int offset) {
  const std::shared_ptr<project::CameraLayer> layer = composition.ActiveCameraLayer(frame);
  // No active camera layer at this frame means no camera; callers must handle the empty pointer.
  if (!layer) return nullptr;
  // With a project the frame is converted to the layer's relative time and the offset added;
  // without one the time is 0 and the offset is ignored.
  const int time = project ? layer->GlobalFrameToRelativeTime(frame, project->Assets()) + offset : 0;
  static const project::Project kNoProject;
  const auto& settings = composition.Settings();
  // Negative composition sizes are clamped to 0 before the unsigned cast so they cannot wrap to
  // huge values.
  return ConstructFromCameraLayer(static_cast<uint32_t>(std::max(0, composition.Width())),
                                  static_cast<uint32_t>(std::max(0, composition.Height())),
                                  static_cast<float>(settings.PixelAspectRatioValue()), *layer,
                                  project ? *project : kNoProject, time);
}

bool Camera::SceneViewBounds(const ViewFrustum& frustum, const LayerGroups& groups, ViewFrustum::Corners& out) {
  if (groups.empty()) return false;
  SceneBounds bounds;
  if (!ExtendSceneBounds(groups, frustum, bounds)) return false;
  // Marked widened so the other overload accepts these bounds; it rejects any bounds without the
  // mark.
  bounds.widened = true;
  return SceneViewBounds(frustum, bounds, out);
}

bool Camera::SceneViewBounds(const ViewFrustum& frustum, const SceneBounds& bounds, ViewFrustum::Corners& out) {
  if (!bounds.widened) return false;
  const Point3& lo = bounds.min;
  const Point3& hi = bounds.max;
  const Point3 world[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  SceneBounds view;
  // All eight corners are transformed because a rotated view can move any of them to an extreme;
  // their eye-space box is the one used.
  for (const Point3& p : world) view.Extend(frustum.ViewMatrix().TransformPoint(p));
  // Pads by 10 on every axis: a view-space x range of -5 to 5 becomes -15 to 15, and the depth
  // range grows the same way.
  const Point3 a{view.min.x - 10.0f, view.min.y - 10.0f, view.min.z - 10.0f};
  const Point3 b{view.max.x + 10.0f, view.max.y + 10.0f, view.max.z + 10.0f};
  // Corners 0 to 3 lie at the smallest z, running min x min y, max x min y, max x max y, min x max
  // y; 4 to 7 repeat that order at the largest z. ClipDistancesFromBounds and the orthographic
  // bounds read them by these indices.
  out = {Point3{a.x, a.y, a.z}, Point3{b.x, a.y, a.z}, Point3{b.x, b.y, a.z}, Point3{a.x, b.y, a.z},
         Point3{a.x, a.y, b.z}, Point3{b.x, a.y, b.z}, Point3{b.x, b.y, b.z}, Point3{a.x, b.y, b.z}};
  return true;
}

std::shared_ptr<Camera> Camera::CreateFitted(const Matrix4& view, int width, int height, const LayerGroups& groups,
                                             float fieldOfView, bool fit) {
  // Without fitting there is nothing to measure, so the groups are ignored and empty bounds are
  // passed on with fit off, which leaves the default near 1 and far 100000.
  if (!fit) return CreateFitted(view, width, height, SceneBounds{}, fieldOfView, false);
  // This probe frustum, with aspect 1, only serves the scene measurement; the camera gets its own
  // frustum afterwards.
  auto probe = PerspectiveViewFrustum::Construct(view, 1.0f, 100000.0f, 1.0f, fieldOfView);
  SceneBounds bounds;
  if (groups.empty() || !ExtendSceneBounds(groups, *probe, bounds)) return nullptr;
  bounds.widened = true;
  return CreateFitted(view, width, height, bounds, fieldOfView, true);
}

std::shared_ptr<Camera> Camera::CreateFitted(const Matrix4& view, int width, int height, const SceneBounds& bounds,
                                             float fieldOfView, bool fit) {
  float nearDistance = 1.0f;
  float farDistance = 100000.0f;
  if (fit) {
    auto probe = PerspectiveViewFrustum::Construct(view, 1.0f, 100000.0f, 1.0f, fieldOfView);
    ViewFrustum::Corners corners;
    if (!SceneViewBounds(*probe, bounds, corners)) return nullptr;
    ClipDistancesFromBounds(corners, nearDistance, farDistance);
    // The 0.1 that ClipDistancesFromBounds uses for negative distances is raised to 10 here, so a
    // scene reaching the eye still gets a usable near plane.
    if (nearDistance <= 0.1f) nearDistance = 10.0f;
    // Keeps at least 1000 units of depth: near 10 and far 500 become near 10 and far 1010.
    if (farDistance - nearDistance < 1000.0f) farDistance = nearDistance + 1000.0f;
  }
  auto frustum = PerspectiveViewFrustum::Construct(view, nearDistance, farDistance, AspectOf(width, height),
                                                   std::fabs(fieldOfView));
  // Fitted cameras always report square pixels.
  return MakeSharedCamera(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1.0f, std::move(frustum));
}

std::shared_ptr<Camera> Camera::CreateFittedOrthographic(const Matrix4& view, int width, int height,
                                                         const LayerGroups& groups, bool fit) {
  auto probe = PerspectiveViewFrustum::Construct(view, 0.01f, 1000000.0f, 1.0f, 3.13f);
  SceneBounds bounds;
  if (groups.empty() || !ExtendSceneBounds(groups, *probe, bounds)) return nullptr;
  bounds.widened = true;
  return CreateFittedOrthographic(view, width, height, bounds, fit);
}

std::shared_ptr<Camera> Camera::CreateFittedOrthographic(const Matrix4& view, int width, int height,
                                                         const SceneBounds& bounds, bool fit) {
  auto probe = PerspectiveViewFrustum::Construct(view, 0.01f, 1000000.0f, 1.0f, 3.13f);
  ViewFrustum::Corners corners;
  // Unlike the perspective case, the bounds are required even without fit, because they also give
  // the side planes.
  if (!SceneViewBounds(*probe, bounds, corners)) return nullptr;
  float nearDistance = 0.01f;
  float farDistance = 1000000.0f;
  // Without fit, near and far stay at the probe's 0.01 and 1000000 while the sides still fit the
  // scene.
  if (fit) ClipDistancesFromBounds(corners, nearDistance, farDistance);
  // Left and right come from corners 0 and 1 (min and max x), bottom and top from corners 0 and 2
  // (min and max y) of the padded eye-space box.
  auto frustum = OrthographicViewFrustum::Construct(view, nearDistance, farDistance, corners[0].x, corners[1].x,
                                                    corners[0].y, corners[2].y);
  return MakeSharedCamera(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1.0f, std::move(frustum));
}

std::shared_ptr<Camera> Camera::CreateMirrored(const Point3& point, const Vector3& normal) const {
  const Matrix4 mirror = MakeReflectionMatrix(point, normal);
  const Matrix4& eye = frustum_->EyeMatrix();
  const Point3 p = eye.TransformPoint(Point3{});
  // The camera's forward, -Z in eye space, and up, +Y, moved to world directions by the eye
  // matrix.
  const Vector3 f = TransformDirection(eye, Vector3{0.0f, 0.0f, -1.0f});
  const Vector3 u = TransformDirection(eye, Vector3{0.0f, 1.0f, 0.0f});
  const Point3 mp = mirror.TransformPoint(p);
  // Directions are reflected as the difference of two reflected points, so the reflection's
  // translation cancels out.
  const Vector3 mf = vec::Normalised(mirror.TransformPoint(p + f) - mp);
  const Vector3 mu = vec::Normalised(mirror.TransformPoint(p + u) - mp);

  const Vector3d pd{p.x, p.y, p.z};
  const Vector3d fd = vec::Normalised(Vector3d(f));
  const Vector3d ud = vec::Normalised(Vector3d(u));
  const Vector3d mfd = vec::Normalised(Vector3d(mf));
  const Vector3d mud = vec::Normalised(Vector3d(mu));
  // The rotation axis is perpendicular to both the old and the reflected forward.
  Vector3d axis = vec::Normalised(vec::Cross(fd, mfd));
  const Vector3 sum = mf + f;
  // When the reflected forward is nearly the reverse of the forward, their cross product vanishes
  // and gives no axis; the axis then becomes the cross of forward and up, perpendicular to the
  // forward.
  if (std::fabs(sum.x) < 1e-5f && std::fabs(sum.y) < 1e-5f && std::fabs(sum.z) < 1e-5f) axis = vec::Cross(fd, ud);

  // Built in double because chaining these rotations in float loses too much; the first rotation
  // is built from the forward and the reflected forward about that axis, with the eye position as
  // pivot.
  const MatrixDouble first = MakeRotationAboutAxisDouble(pd, fd, mfd, axis);
  const Vector3d u1 = vec::Normalised(first.TransformDirection(ud));
  const Vector3d f1 = vec::Normalised(first.TransformDirection(fd));
  // The second rotation is built from the up as the first rotation left it and the reflected up,
  // about the rotated forward, so it turns the camera about its own line of sight to settle the
  // up.
  const MatrixDouble second = MakeRotationAboutAxisDouble(pd, u1, mud, f1);

  Matrix4 move;
  move.Translate(mp.x - p.x, mp.y - p.y, mp.z - p.z);
  // The rotations act first, pivoting about the old eye position, then the translation moves the
  // eye to its reflected place; the product is rounded to float only once, here.
  const Matrix4 mirroredEye = move * (second * first).ToFloat() * eye;
  Matrix4 mirroredView;
  // A singular result leaves mirroredView default-constructed instead of inverting it.
  if (Matrix4::IsInvertible(mirroredEye)) {
    mirroredView = mirroredEye;
    mirroredView.Invert();
  }
  auto frustum = PerspectiveViewFrustum::Construct(mirroredView, frustum_->Near(), frustum_->Far(),
                                                   AspectOf(width_, height_), frustum_->FieldOfView());
  return MakeSharedCamera(width_, height_, pixelAspect_, std::move(frustum));
}

void Camera::SetClipPlanes(float nearDistance, float farDistance) {
  // Only perspective frustums are changed; any other kind returns unchanged.
  if (frustum_->Kind() != FrustumKind_Perspective) return;
  frustum_->SetNear(nearDistance);
  frustum_->SetFar(farDistance);
}

}  // namespace kavo::lumo::lib
