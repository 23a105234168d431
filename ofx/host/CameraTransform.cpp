/*
 * Computes one camera's state at one time for the 3D extension: time, a transform matrix, a camera
 * matrix, focus distance, zoom, blur level, aperture and field of view. The constructor registers
 * every property first, so even an invalid transform has a complete property set. It marks itself
 * invalid and stops when there is no owner, the time is unusable, the camera is unconnected, or
 * the effect's scene cannot be found. Otherwise it shifts the frame and millisecond times by the
 * start offsets of the layers the effect is nested in, picks the camera layer, and fills the
 * values. Those values come either from a default view at a fixed distance or from the layer's
 * animated properties at its clamped local time.
 */
#include "ofx/host/CameraTransform.h"

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/EffectScene.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamTime.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel::OFX {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Half the vertical field of view of the renderer's default lens.
constexpr double kDefaultHalfFieldOfView = 0.2815982995;

// Frames are whole: truncated toward zero, kept far inside the range where
// later sums stay exact.
int64_t TruncatedFrame(double time) {
  // For example, 12.9 becomes 12, -3.7 becomes -3, and 1e20 is first held to 4e15.
  constexpr double kLimit = 4.0e15;
  return static_cast<int64_t>(std::trunc(std::clamp(time, -kLimit, kLimit)));
}

}  // namespace

CameraTransform::CameraTransform(CameraInstance* camera, double time) : camera_(camera) {
  type_.SetDirect(Properties::ObjectTypeKelvroCameraTransform);
  time_[0] = time;
  matrix_.Reset();
  cameraMatrix_.Reset();
  zoom_.Reset();
  AddStringProperty(&type_, true);
  AddDoubleProperty(&time_, true);
  AddDoubleProperty(&matrix_, true);
  AddDoubleProperty(&cameraMatrix_, true);
  AddDoubleProperty(&focusDistance_, true);
  AddDoubleProperty(&zoom_, true);
  AddDoubleProperty(&blurLevel_, true);
  AddDoubleProperty(&aperture_, true);
  AddDoubleProperty(&fov_, true);

  // A null camera gives a null owner, and the test below stops on that before the camera is
  // dereferenced.
  PluginContextInstance* owner = camera != nullptr ? camera->Owner() : nullptr;
  EffectScene scene;
  // A time that is no number names no frame.
  if (owner == nullptr || !IsUsableTime(time) || !camera->IsConnected() ||
      !FindEffectScene(owner, owner->CurrentEffectInstance(), scene)) {
    valid_ = false;
    return;
  }
  const project::Project& project = *scene.project;
  int64_t frame = TruncatedFrame(time);
  // The frame and millisecond times start from the same OpenFX time and are shifted by the same
  // layer starts below, so they stay in step.
  int64_t ms = owner->FrameToMs(time);
  std::shared_ptr<project::CompositionAsset> composition = scene.composition;
  const SceneLayerList chain = camera->Layers();
  // Only the default camera's Update stores a chain, so this step applies only to the default
  // camera.
  if (!chain.empty()) {
    if (const auto first = chain.front().lock()) {
      // The composition containing the chain's first layer replaces the effect's own. Each later
      // link adds its start. For example, links starting at frames 10 and 25 move frame 7 to 42.
      composition = ParentCompositionOf(*first, project);
      if (!composition) {
        valid_ = false;
        return;
      }
      for (const auto& link : chain) {
        const auto layer = link.lock();
        if (!layer || layer == first) continue;
        frame += layer->StartFrame();
        ms += layer->StartTime(project.Assets());
      }
    }
  }
  // The start of the layer the effect sits on is added last, in the composition chosen above.
  if (const auto own = composition->FindLayerByID(scene.effect->ParentID())) {
    frame += own->StartFrame();
    ms += own->StartTime(project.Assets());
  }

  std::shared_ptr<project::AbstractLayer> layer;
  if (camera->IsDefaultCamera()) {
    const auto active = composition->ActiveCameraLayer(SaturatedTime(frame));
    // An active camera that is hidden at that frame is not used, and the default view is built
    // instead.
    if (active && active->IsVisible()) layer = active;
  } else {
    layer = composition->FindLayerByID(camera->PickedLayerID(*scene.effect));
  }
  // A layer of any other kind counts as no camera layer.
  const auto cameraLayer = layer && layer->Kind() == project::LayerKindCamera
                               ? std::dynamic_pointer_cast<project::CameraLayer>(layer)
                               : nullptr;

  const int height = composition->Height();
  const int outputWidth = owner->CurrentFrameWidth();
  const int outputHeight = owner->CurrentFrameHeight();
  const auto writeFieldOfView = [&](double distance) {
    // With no output size, the field of view is left unwritten.
    if (outputWidth == 0 || outputHeight == 0) return;
    // Each angle is the full angle that half the output side subtends at the distance. For
    // example, a width of 1000 at a distance of 500 gives 2·atan(1), which is 90 degrees.
    fov_[0] = 2.0 * std::atan(outputWidth * 0.5 / distance) * kDegreesPerRadian;
    fov_[1] = 2.0 * std::atan(outputHeight * 0.5 / distance) * kDegreesPerRadian;
  };

  if (!cameraLayer) {
    // The distance at which the composition's full height fills the renderer's default lens.
    const double distance = height * 0.5 / std::tan(kDefaultHalfFieldOfView);
    aperture_[0] = static_cast<double>(17.72f);
    blurLevel_[0] = 100.0;
    writeFieldOfView(distance);
    zoom_[0] = distance;
    focusDistance_[0] = distance;
    // The transform matrix is pushed away from the composition along depth by that distance, and
    // the camera matrix by its negative.
    matrix_[11] = distance;
    cameraMatrix_[11] = -distance;
    return;
  }

  // The layer's own time, held within its span: a camera is seen as it is
  // at its first frame before it starts and at its last after it ends.
  const int64_t span = static_cast<int64_t>(cameraLayer->Length() * composition->Settings().MsPerFrame());
  const int localTime = SaturatedTime(std::clamp<int64_t>(ms - cameraLayer->StartTime(project.Assets()), 0, span));
  const project::PropertyManager& properties = *cameraLayer->Properties();
  aperture_[0] = project::ValueAtTimeAs<float>(properties, "aperture", localTime);
  zoom_[0] = project::ValueAtTimeAs<float>(properties, "zoom", localTime);
  blurLevel_[0] = project::ValueAtTimeAs<float>(properties, "blurDoF", localTime);
  focusDistance_[0] = cameraLayer->FocusDistance(localTime, project);
  const double fieldOfView = cameraLayer->CalculateFOV(localTime, height);
  // The distance is taken from the layer's own field of view against the composition height. The
  // reported angles are then those of the output size at that distance.
  writeFieldOfView(height * 0.5 / std::tan(fieldOfView * 0.5));
  const auto view = lumo::lib::Camera::ConstructFromCameraLayer(
      static_cast<uint32_t>(std::max(composition->Width(), 0)), static_cast<uint32_t>(std::max(height, 0)),
      static_cast<float>(composition->Settings().PixelAspectRatioValue()), *cameraLayer, project, localTime);
  // When no view can be built, the camera matrix keeps its reset value.
  if (view) WriteRowMajor(view->ViewMatrix(), cameraMatrix_);
  WriteRowMajor(cameraLayer->WorldTransformationAtTime(localTime, project, true, true, zytl::ZyID(), true), matrix_);
}

CameraTransform::~CameraTransform() = default;

}  // namespace kavo::pendrel::OFX
