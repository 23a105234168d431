#pragma once
// Motion blur renders a frame several times across the shutter interval and
// averages the results. This record holds the shutter in whole
// milliseconds (from a composition's or the sequence's render settings) and
// the samples of the current render step; BuildCameraSamples makes the
// camera of each sample time.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"

namespace kavo::project {
class CompositionAsset;
class CompositionRenderSettings;
class Project;
class SequenceRenderSettings;
}  // namespace kavo::project

namespace kavo::lumo::lib {

// The plane a planar-reflection receiver mirrors about.
struct ReflectionPlane {
  Point3 point;
  Vector3 normal;
};

class MotionBlurRenderer {
 public:
  // Without a shutter sample cap (maximum 0), a wide shutter at a low frame
  // rate would draw a frame once per millisecond: at most this many samples.
  static constexpr int kUnboundedSampleCap = 256;

  // enabled = allowed and the settings' switch; shutter angle and phase in
  // ms = trunc(degrees / 360 x 1000 / frameRate). A frame rate that is not
  // positive gives no motion blur and zero shutter values. The sample list
  // is left alone.
  void ConfigureForComposition(bool allowed, const project::CompositionRenderSettings& settings, double frameRate);
  // The same from the sequence's settings; empties the sample list first.
  void ConfigureForSequence(bool allowed, const project::SequenceRenderSettings& settings, double frameRate);

  bool IsEnabled() const { return enabled; }
  bool IsAdaptive() const { return adaptive; }
  // 1 for at most one sample, else ceil((last - first) / (maximum - 1)),
  // at least 1.
  int SampleStep(int first, int last) const;
  // time += phase; first = time - angle / 2; last = time + angle / 2 (first
  // for a single sample); end = time + angle.
  void ShutterInterval(int& time, int& end, int& first, int& last) const;
  // Replaces the sample list by shared copies of `list`; their number.
  int SetSamples(const MotionBlurSampleList& list);
  // Appends the samples of `frame` (-1: the frame of `time`) at `time` ms to
  // `out`: one unshifted sample when disabled, else one per step across the
  // shutter window. In render pass 3 with a reflection plane, each camera is
  // mirrored about the first plane. The own list is not touched.
  void BuildCameraSamples(int renderPass, const std::vector<ReflectionPlane>& reflections,
                          const project::CompositionAsset& composition, const project::Project* project, int frame,
                          int time, MotionBlurSampleList& out) const;
  // Releases the sample list.
  void Destroy() { samples.clear(); }

  int shutterAngle = 0;
  int shutterPhase = 0;
  int maxSamples = 0;
  bool adaptive = false;
  bool enabled = false;
  MotionBlurSampleList samples;
};

// The renderer's slot: reset() hands it a new record and releases the old.
using MotionBlurRendererPtr = std::shared_ptr<MotionBlurRenderer>;

}  // namespace kavo::lumo::lib
