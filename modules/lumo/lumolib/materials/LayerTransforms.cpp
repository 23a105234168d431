/*
 * Builds the 4x4 matrices that place a layer in the scene. Each function first appends one
 * identity per motion-blur sample time to the caller's sample list, then multiplies factors into
 * `result` and those new entries in the same order as for the frame time. Ordinary layers take an
 * optional centring translation, the base matrix and the world transform. 3D-model and 3D-effect
 * layers take the base matrix and a clip transform. Particles take the base matrix times an
 * interpolated particle transformation. All sample times come from LayerSampleTimes.
 */
#include "modules/lumo/lumolib/materials/LayerTransforms.h"

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/ParticleData.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// Every world transform here is asked for with the same fixed options and an empty ID; only the
// time varies.
LayerMatrix WorldAt(const project::AbstractLayer& layer, int32_t time, const project::Project& project) {
  return layer.WorldTransformationAtTime(time, project, true, true, zytl::ZyID(), true);
}

// Falls back to the shared base matrix for sample i when no per-sample base is given for it.
const LayerMatrix& SampleBase(const LayerMatrixList& sampleBases, size_t i, const LayerMatrix& base) {
  return i < sampleBases.size() ? sampleBases[i] : base;
}

// Appends one identity per sample time; the index of the first one.
size_t AppendIdentities(LayerMatrixList& samples, size_t count) {
  // Earlier entries of `samples` are left alone. The loops multiply only from `start` on, so
  // several layers can append to one list.
  const size_t start = samples.size();
  samples.resize(start + count, LayerMatrix());
  return start;
}

}  // namespace

// The step is forced to at least 1, so a zero or negative renderer step cannot loop forever. The
// 64-bit counter cannot overflow near INT32_MAX. For example, first 0, last 10 and step 4 give 0,
// 4, 8.
std::vector<int32_t> LayerSampleTimes(const Renderer* renderer, int32_t first, int32_t last) {
  std::vector<int32_t> times;
  if (last < first) return times;
  const int step = std::max(1, renderer ? renderer->MotionBlur()->SampleStep(first, last) : 1);
  for (int64_t t = first; t <= last; t += step) times.push_back(static_cast<int32_t>(t));
  return times;
}

void ComputeLayerWorldMatrices(bool motionBlur, const project::CompositionAsset& composition,
                               const project::Project& project, const LayerMatrix& base,
                               const LayerMatrixList& sampleBases, const project::AbstractLayer& layer, int32_t time,
                               int32_t first, int32_t last, const Renderer* renderer, LayerMatrix& baseOut,
                               LayerMatrix& result, LayerMatrixList& samples) {
  // Without both motion blur and a renderer, `times` is empty, nothing is appended and the sample
  // loops do nothing.
  const bool sampled = motionBlur && renderer;
  const std::vector<int32_t> times = sampled ? LayerSampleTimes(renderer, first, last) : std::vector<int32_t>();
  const size_t start = AppendIdentities(samples, times.size());
  const bool flat = layer.DimensionMode() == project::DimensionFlat;
  // The centring comes first, so it is applied before the base and world factors. A 1920x1080
  // composition translates by (960, 540, 0).
  if (flat && layer.Kind() != project::LayerKindText) {
    LayerMatrix centre;
    centre.Translate(static_cast<float>(composition.Width()) / 2.0f, static_cast<float>(composition.Height()) / 2.0f,
                     0.0f);
    result *= centre;
    for (size_t i = 0; i < times.size(); ++i) samples[start + i] *= centre;
  }
  // baseOut gets the base matrix even for flat layers, which do not use it themselves.
  baseOut = base;
  if (!flat) {
    result *= base;
    for (size_t i = 0; i < times.size(); ++i) samples[start + i] *= SampleBase(sampleBases, i, base);
  }
  // Each sample gets the world transform at its own time, so motion blur sees the layer's movement
  // across the shutter.
  result *= WorldAt(layer, time, project);
  for (size_t i = 0; i < times.size(); ++i) samples[start + i] *= WorldAt(layer, times[i], project);
}

void ComputeClipLayerMatrices(bool motionBlur, int32_t frame, int32_t time, int32_t first, int32_t last,
                              const Renderer* renderer, const project::Project& project,
                              const project::AbstractLayer& layer, const project::CompositionAsset& composition,
                              const LayerMatrix& base, const LayerMatrixList& sampleBases, LayerMatrix& result,
                              LayerMatrixList& samples) {
  const int kind = layer.Kind();
  const bool model = kind == project::LayerKindModel3D;
  const bool effect = kind == project::LayerKindEffect3D;
  // A model layer gets sample times even without motion blur (step 1 without a renderer), so it
  // always has one identity per time. Per-sample bases are multiplied in only when blur and a
  // renderer are both present.
  const std::vector<int32_t> times =
      motionBlur || model ? LayerSampleTimes(renderer, first, last) : std::vector<int32_t>();
  const size_t start = AppendIdentities(samples, times.size());
  const bool sampled = motionBlur && renderer;
  result *= base;
  if (sampled)
    for (size_t i = 0; i < times.size(); ++i) samples[start + i] *= SampleBase(sampleBases, i, base);

  LayerMatrix clip;
  // A non-flat model or effect uses its own clip world transform at `time`; for any other kind
  // `clip` stays as constructed.
  if (layer.DimensionMode() != project::DimensionFlat) {
    if (model)
      clip = static_cast<const project::Model3DLayer&>(layer).ClipWorldTransformationAtTime(time, project, false);
    else if (effect)
      clip = static_cast<const project::Effect3DLayer&>(layer).ClipWorldTransformationAtTime(time, project, false);
  } else if (model || effect) {
    const std::shared_ptr<project::CameraLayer> camera = composition.ActiveCameraLayer(frame);
    if (camera) {
      int32_t cameraTime = camera->GlobalFrameToRelativeTime(frame, project.Assets());
      if (renderer && renderer->MotionBlur()->IsEnabled()) cameraTime += renderer->MotionBlur()->shutterPhase;
      clip = project::CameraLayer::MatchActiveCameraTransform(layer, camera, cameraTime, project, false);
    }
    clip *= model ? static_cast<const project::Model3DLayer&>(layer).ClipOriginAtTime(time, project)
                  : static_cast<const project::Effect3DLayer&>(layer).ClipOriginAtTime(time, project);
  }
  result *= clip;
  // Only effect samples take the clip transform; model samples keep the identities or the
  // per-sample bases.
  if (sampled && effect)
    for (size_t i = 0; i < times.size(); ++i) samples[start + i] *= clip;
}

void ComputeParticleMatrices(const project::ParticleData& particle, const LayerMatrix& base,
                             const LayerMatrixList& sampleBases, bool motionBlur, const project::AbstractLayer& layer,
                             const project::Project& project, int32_t time, int32_t first, int32_t last,
                             const Renderer* renderer, LayerMatrix& result, LayerMatrixList& sampleResults) {
  // Without motion blur only slot 0 is written, and the list is grown to one entry when empty; any
  // later entries keep their old values.
  if (!motionBlur) {
    result = base * project::ParticleTransformation(particle);
    if (sampleResults.empty()) sampleResults.resize(1);
    sampleResults[0] = result;
    return;
  }
  const project::AssetList& assets = project.Assets();
  // t0 and t1 bracket the frames the shutter covers, and k maps a time in that window to 0..1.
  // With t0 = 100, t1 = 140 and time = 120, the parameter is 0.5. When t0 equals t1, k is 0 and
  // every parameter is 0.
  const int32_t e = static_cast<int32_t>(std::floor(layer.RelativeTimeToRelativeSubFrame(last - first, assets)));
  const int32_t f = static_cast<int32_t>(std::ceil(layer.RelativeTimeToGlobalSubFrame(last, assets)));
  const int32_t t0 = layer.GlobalFrameToRelativeTime(f - e - 1, assets);
  const int32_t t1 = layer.GlobalFrameToRelativeTime(f, assets);
  const double k = t1 == t0 ? 0.0 : 1.0 / (static_cast<double>(t1) - t0);
  result = base * project::ParticleMotionBlurTransformation(particle, (static_cast<double>(time) - t0) * k);
  const std::vector<int32_t> times = LayerSampleTimes(renderer, first, last);
  // The list is grown to the sample count but never shrunk; entries past it keep their values.
  if (sampleResults.size() < times.size()) sampleResults.resize(times.size());
  for (size_t i = 0; i < times.size(); ++i)
    sampleResults[i] = SampleBase(sampleBases, i, base) *
                       project::ParticleMotionBlurTransformation(particle, (static_cast<double>(times[i]) - t0) * k);
}

}  // namespace kavo::lumo::lib
