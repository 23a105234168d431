/*
 * Turns composition or sequence render settings into a shutter measured in whole milliseconds, and
 * expands one frame time into motion-blur camera samples spread across that shutter. Both
 * Configure paths share one template that sets the enabled flag, the sample cap, adaptivity, phase
 * and angle. BuildCameraSamples then asks the composition for a camera at each millisecond offset,
 * mirrors it in render pass 3, and appends it with its shifted time. Time sums are done in 64-bit
 * and clamped back to int so that large phases or angles do not wrap.
 */
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/SequenceRenderSettings.h"
#include "siblings/project/values/KavoTime.h"

namespace kavo::lumo::lib {

namespace {

// trunc(degrees / 360 x ms per frame), kept in the int range.
int ShutterMs(float degrees, double msPerFrame) {
  // For example, 180 degrees at 24 fps gives 0.5 x 41.67 = 20.83 ms, which the cast truncates to
  // 20.
  const double ms = static_cast<double>(degrees / 360.0f) * msPerFrame;
  if (!std::isfinite(ms)) return 0;
  // The clamp must come before the cast, because converting an out-of-range double to int is
  // undefined behaviour.
  const double limit = static_cast<double>(std::numeric_limits<int>::max());
  return static_cast<int>(std::clamp(ms, -limit, limit));
}

int ClampToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A template so that both settings types, which expose the same accessors, share one body.
template <class Settings>
void Configure(MotionBlurRenderer& blur, bool allowed, const Settings& settings, double frameRate) {
  // The cap and the adaptive flag are copied even when the frame rate turns blur off below.
  blur.maxSamples = settings.MaxNumOfSamples();
  blur.adaptive = settings.UseAdaptiveSamples();
  // A timeline without a positive frame rate has no shutter to open.
  if (!(std::isfinite(frameRate) && frameRate > 0.0)) {
    blur.enabled = false;
    blur.shutterPhase = 0;
    blur.shutterAngle = 0;
    return;
  }
  blur.enabled = allowed && settings.MotionBlurEnabled();
  const double msPerFrame = 1000.0 / frameRate;
  blur.shutterPhase = ShutterMs(settings.ShutterPhase(), msPerFrame);
  blur.shutterAngle = ShutterMs(settings.ShutterAngle(), msPerFrame);
}

}  // namespace

void MotionBlurRenderer::ConfigureForComposition(bool allowed, const project::CompositionRenderSettings& settings,
                                                 double frameRate) {
  Configure(*this, allowed, settings, frameRate);
}

void MotionBlurRenderer::ConfigureForSequence(bool allowed, const project::SequenceRenderSettings& settings,
                                              double frameRate) {
  // Unlike the composition path, this path starts from an empty sample list.
  samples.clear();
  Configure(*this, allowed, settings, frameRate);
}

int MotionBlurRenderer::SampleStep(int first, int last) const {
  // Zero or negative caps also land here, so the step never becomes 0 and the caller's loop always
  // advances.
  if (maxSamples <= 1) return 1;
  // The 64-bit difference cannot overflow; for example, first -10, last 10 and a cap of 5 give
  // ceil(20 / 4) = 5, which yields offsets -10, -5, 0, 5, 10.
  const float step =
      std::ceil(static_cast<float>(static_cast<int64_t>(last) - first) / static_cast<float>(maxSamples - 1));
  // A NaN result, or a negative one from last < first, falls back to 1.
  if (!(step >= 1.0f)) return 1;
  return step >= static_cast<float>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(step);
}

void MotionBlurRenderer::ShutterInterval(int& time, int& end, int& first, int& last) const {
  time = ClampToInt(static_cast<int64_t>(time) + shutterPhase);
  // Integer division truncates toward zero, so an angle of 21 gives a half of 10.
  const int half = shutterAngle / 2;
  first = ClampToInt(static_cast<int64_t>(time) - half);
  last = maxSamples == 1 ? first : ClampToInt(static_cast<int64_t>(time) + half);
  // For example, time 1000, phase 10 and angle 20 give time 1010, first 1000, last 1020 and end
  // 1030; end adds the whole angle, not the half.
  end = ClampToInt(static_cast<int64_t>(time) + shutterAngle);
}

int MotionBlurRenderer::SetSamples(const MotionBlurSampleList& list) {
  samples.clear();
  for (const auto& sample : list)
    samples.push_back(sample ? std::make_shared<MotionBlurCameraSample>(*sample) : nullptr);
  return static_cast<int>(samples.size());
}

void MotionBlurRenderer::BuildCameraSamples(int renderPass, const std::vector<ReflectionPlane>& reflections,
                                            const project::CompositionAsset& composition,
                                            const project::Project* project, int frame, int time,
                                            MotionBlurSampleList& out) const {
  const auto& settings = composition.Settings();
  // -1 asks for the frame at `time`, found through the composition's frame and audio rates, with
  // the 64-bit frame clamped to int.
  if (frame == -1) {
    const auto at = project::KavoTime::FromMilliseconds(time, settings.FrameRate(), settings.AudioSampleRateValue());
    frame = static_cast<int>(std::clamp<int64_t>(at.Frame, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max()));
  }
  auto cameraAt = [&](int offset) {
    std::shared_ptr<Camera> camera = Camera::CreateForComposition(composition, project, frame, offset);
    // Only the first plane is used, and a null camera stays null.
    if (camera && renderPass == 3 && !reflections.empty())
      camera = camera->CreateMirrored(reflections.front().point, reflections.front().normal);
    return camera;
  };

  // Disabled means exactly one sample, at offset 0 and at the unshifted time.
  if (!enabled) {
    out.push_back(MotionBlurCameraSample::Create(cameraAt(0), time));
    return;
  }
  const int half = shutterAngle / 2;
  // These are offsets from `time`, not absolute times, centred on the phase.
  const int64_t first = static_cast<int64_t>(shutterPhase) - half;
  const int64_t last = maxSamples == 1 ? first : static_cast<int64_t>(shutterPhase) + half;
  // A negative angle makes first > last, so nothing is appended.
  if (first > last) return;
  int64_t step = SampleStep(ClampToInt(first), ClampToInt(last));
  if (maxSamples <= 0) {
    // With no cap, this is ceil(span / 255); a 1000 ms span gives 1254 / 255 = 4, which yields 251
    // samples, within the 256 cap.
    const int64_t spread = (last - first + kUnboundedSampleCap - 2) / (kUnboundedSampleCap - 1);
    step = std::max(step, spread);
  }
  // The offset runs in 64-bit so that `o += step` cannot wrap; `time + o` is also 64-bit before
  // clamping.
  for (int64_t o = first; o <= last; o += step)
    out.push_back(MotionBlurCameraSample::Create(cameraAt(static_cast<int>(o)), ClampToInt(time + o)));
}

}  // namespace kavo::lumo::lib
