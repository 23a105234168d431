// Motion-blur sampling: shutter values from render settings, sample steps
// and windows, and the camera samples of a composition, as one table of
// cases; then the renderer's record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/timeline/SequenceRenderSettings.h"

namespace kavo::lumo::lib {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// A 25 fps composition with a camera over all its frames.
struct Scene {
  // Owns the project that the composition and camera are added to; SampleTimes and the camera
  // checks pass its Get() as the project.
  project::testing::ProjectBuilder builder;
  // At 25 fps one frame lasts 40 ms, which is how time 1000 maps to frame 25 in the frame -1 case.
  std::shared_ptr<project::CompositionAsset> composition = builder.Composition(L"Shot", 640, 360, 25.0, 100);
  std::shared_ptr<project::CameraLayer> camera;

  explicit Scene(bool withCamera = true) {
    // Scene(false) leaves camera null and the composition with no camera layer, so the disabled
    // case can see a sample without a camera.
    if (!withCamera) return;
    camera = builder.Add(composition, project::CameraLayer::Create(L"Cam", 0, 100));
    // The two position keys are 400 units apart along x, between times 0 and 4000, so samples at
    // different offsets get different frustums.
    camera->Properties()->KeyFrames("position")->Set(0, project::PropertyValue(project::Point3D(0, 0, 1000)));
    camera->Properties()->KeyFrames("position")->Set(4000, project::PropertyValue(project::Point3D(400, 0, 1000)));
  }
};

// Sets the fields directly instead of calling ConfigureForComposition, so angle and phase are
// already milliseconds, not degrees.
MotionBlurRenderer Enabled(int angle, int phase, int maxSamples) {
  MotionBlurRenderer blur;
  blur.enabled = true;
  blur.shutterAngle = angle;
  blur.shutterPhase = phase;
  blur.maxSamples = maxSamples;
  return blur;
}

// Builds samples for the normal pass, with no reflection planes, at frame 10, and keeps each
// sample's time in list order.
std::vector<int> SampleTimes(const MotionBlurRenderer& blur, int time, Scene& scene) {
  MotionBlurSampleList samples;
  blur.BuildCameraSamples(RenderPass_Normal, {}, *scene.composition, scene.builder.Get().get(), 10, time, samples);
  std::vector<int> times;
  for (const auto& s : samples) times.push_back(s->time);
  return times;
}

AssertionResult TimesAre(const std::vector<int>& got, const std::vector<int>& want) {
  if (got == want) return AssertionSuccess();
  std::ostringstream text;
  for (int t : got) text << t << " ";
  return AssertionFailure() << "times: " << text.str();
}

// Reads enabled through IsEnabled() rather than the field; after configuration the shutter fields
// hold milliseconds.
AssertionResult Values(const MotionBlurRenderer& blur, bool enabled, int angle, int phase) {
  if (blur.IsEnabled() == enabled && blur.shutterAngle == angle && blur.shutterPhase == phase)
    return AssertionSuccess();
  return AssertionFailure() << "enabled " << blur.IsEnabled() << " angle " << blur.shutterAngle << " phase "
                            << blur.shutterPhase;
}

// Every settings object built here asks for adaptive samples, which the first case reads back
// through IsAdaptive().
project::CompositionRenderSettings Settings(bool on, float angle, float phase, int samples = 8) {
  project::CompositionRenderSettings s;
  s.SetMotionBlurEnabled(on);
  s.SetShutterAngle(angle);
  s.SetShutterPhase(phase);
  s.SetMaxNumOfSamples(samples);
  s.SetUseAdaptiveSamples(true);
  return s;
}

struct BlurCase {
  const char* name;
  std::function<AssertionResult()> check;
};

// Each entry runs as its own parameterised test, and its name shows only in the failure message.
const BlurCase kBlurCases[] = {
    {"180 degrees at 25 fps is 20 ms; a phase of -90 degrees is -10 ms",
     [] {
       MotionBlurRenderer blur;
       // At 25 fps a frame is 40 ms: 180/360 of it is 20 ms and -90/360 of it is -10 ms. The
       // maximum of 8 and adaptive sampling come straight from the settings.
       blur.ConfigureForComposition(true, Settings(true, 180, -90), 25.0);
       if (!blur.IsAdaptive() || blur.maxSamples != 8) return AssertionFailure() << "samples or adaptive";
       return Values(blur, true, 20, -10);
     }},
    {"not allowed: disabled, shutter values still stored",
     [] {
       MotionBlurRenderer blur;
       // The first argument overrides the settings' own switch: blur is off, yet the converted
       // shutter values are still stored.
       blur.ConfigureForComposition(false, Settings(true, 180, -90), 25.0);
       return Values(blur, false, 20, -10);
     }},
    {"a frame rate of 0 or less gives no motion blur and zero shutter values",
     [] {
       // NaN is checked along with the non-positive rates; each must leave blur off and both
       // shutter values at zero.
       for (double rate : {0.0, -25.0, std::nan("")}) {
         MotionBlurRenderer blur;
         blur.ConfigureForComposition(true, Settings(true, 180, -90), rate);
         if (auto r = Values(blur, false, 0, 0); !r) return r << " at " << rate;
       }
       return AssertionSuccess();
     }},
    {"the sequence's settings empty the sample list",
     [] {
       MotionBlurRenderer blur;
       // A sample with no camera goes in first, so the case can see whether configuring clears the
       // list.
       blur.samples.push_back(MotionBlurCameraSample::Create(nullptr, 5));
       project::SequenceRenderSettings s;
       s.SetMotionBlurEnabled(true);
       // 360 degrees at 50 fps is one whole 20 ms frame; the phase is never set and comes out as
       // 0.
       s.SetShutterAngle(360);
       blur.ConfigureForSequence(true, s, 50.0);
       if (!blur.samples.empty()) return AssertionFailure() << "samples kept";
       return Values(blur, true, 20, 0);
     }},
    {"the composition's settings leave the sample list alone",
     [] {
       MotionBlurRenderer blur;
       blur.samples.push_back(MotionBlurCameraSample::Create(nullptr, 5));
       // Settings with blur switched off must still not clear the samples when the renderer is
       // configured from a composition.
       blur.ConfigureForComposition(true, Settings(false, 180, 0), 25.0);
       return blur.samples.size() == 1 ? AssertionSuccess() : AssertionFailure() << "samples dropped";
     }},
    {"the step is 1 for at most one sample, else the span over the gaps rounded up",
     [] {
       const struct {
         int maxSamples, first, last, step;
       } rows[] = {{0, -10, 10, 1}, {1, -10, 10, 1}, {2, -10, 10, 20}, {4, -8, 8, 6}, {3, -8, 8, 8}, {100, -2, 2, 1}};
       for (const auto& r : rows) {
         const int step = Enabled(0, 0, r.maxSamples).SampleStep(r.first, r.last);
         if (step != r.step) return AssertionFailure() << "max " << r.maxSamples << ": step " << step;
       }
       return AssertionSuccess();
     }},
    {"the shutter interval shifts the time by the phase",
     [] {
       const struct {
         int angle, phase, maxSamples, time, shifted, end, first, last;
       } rows[] = {{20, -10, 8, 1000, 990, 1010, 980, 1000}, {17, 0, 3, 0, 0, 17, -8, 8}, {20, 4, 1, 0, 4, 24, -6, -6}};
       for (const auto& r : rows) {
         int time = r.time, end = 0, first = 0, last = 0;
         Enabled(r.angle, r.phase, r.maxSamples).ShutterInterval(time, end, first, last);
         if (time != r.shifted || end != r.end || first != r.first || last != r.last)
           return AssertionFailure() << time << " " << end << " " << first << " " << last;
       }
       return AssertionSuccess();
     }},
    {"worked example: 16 ms at most 4 samples gives offsets -8, -2, 4",
     [] {
       Scene scene;
       // The window is -8..8 with step 6, giving -8, -2 and 4. The next offset, 10, is past 8, so
       // only three of the four allowed samples are made.
       return TimesAre(SampleTimes(Enabled(16, 0, 4), 400, scene), {392, 398, 404});
     }},
    {"17 ms with 3 samples gives offsets -8, 0, 8",
     [] {
       Scene scene;
       // A step of 16/2 = 8 lands exactly on the last offset, so all three samples are made.
       return TimesAre(SampleTimes(Enabled(17, 0, 3), 400, scene), {392, 400, 408});
     }},
    {"a single sample sits at phase minus half the angle",
     [] {
       Scene scene;
       // 400 + 6 - 20/2 = 396: the lone sample sits at the first offset of the shifted window, not
       // at its middle.
       return TimesAre(SampleTimes(Enabled(20, 6, 1), 400, scene), {396});
     }},
    {"a negative shutter angle makes no sample",
     [] {
       Scene scene;
       // A negative angle gives an empty list, not a single unshifted sample.
       return TimesAre(SampleTimes(Enabled(-20, 0, 8), 400, scene), {});
     }},
    {"without a maximum a 20 ms shutter makes 21 samples, one per millisecond",
     [] {
       Scene scene;
       std::vector<int> want;
       // With maximum 0 the step is 1, so the -10..10 window gives 21 samples from 390 to 410.
       for (int t = 390; t <= 410; ++t) want.push_back(t);
       return TimesAre(SampleTimes(Enabled(20, 0, 0), 400, scene), want);
     }},
    {"without a maximum a whole-second shutter is capped, still spanning the window",
     [] {
       Scene scene;
       const std::vector<int> times = SampleTimes(Enabled(1000, 0, 0), 0, scene);
       // The cap bounds the count from above. At least 200 samples, with the last within 10 ms of
       // +500, show that the wider step still spans the window.
       if (times.size() > static_cast<size_t>(MotionBlurRenderer::kUnboundedSampleCap) || times.size() < 200)
         return AssertionFailure() << times.size() << " samples";
       if (times.front() != -500 || times.back() < 490) return AssertionFailure() << times.front() << " " << times.back();
       return AssertionSuccess();
     }},
    {"disabled: one unshifted sample, its camera empty without a camera layer",
     [] {
       Scene scene(false);
       MotionBlurRenderer blur = Enabled(20, -10, 8);
       // The shutter values stay set but must be ignored: one sample at 400, not shifted by -10.
       blur.enabled = false;
       MotionBlurSampleList samples;
       blur.BuildCameraSamples(RenderPass_Normal, {}, *scene.composition, scene.builder.Get().get(), 10, 400, samples);
       if (samples.size() != 1 || samples[0]->time != 400) return AssertionFailure() << samples.size() << " samples";
       return samples[0]->camera ? AssertionFailure() << "a camera" : AssertionSuccess();
     }},
    {"each sample's camera is the composition camera moved by its offset",
     [] {
       Scene scene;
       MotionBlurSampleList samples;
       Enabled(80, 0, 3).BuildCameraSamples(RenderPass_Normal, {}, *scene.composition, scene.builder.Get().get(), 10,
                                            400, samples);
       if (samples.size() != 3) return AssertionFailure() << samples.size() << " samples";
       // 80 ms with 3 samples: first -40, last 40, step 80/2 = 40.
       const int offsets[3] = {-40, 0, 40};
       for (int k = 0; k < 3; ++k) {
         // The expected camera is built from frame 10 and the offset alone, so a sample's camera
         // follows the frame passed in, not the time 400.
         const auto want = Camera::CreateForComposition(*scene.composition, scene.builder.Get().get(), 10, offsets[k]);
         if (!samples[k]->camera || !samples[k]->camera->FrustumRef().Equals(want->FrustumRef()))
           return AssertionFailure() << "sample " << k;
       }
       // The keyed move must make the first and last cameras differ; otherwise the equal frustums
       // above would prove nothing.
       if (samples[0]->camera->FrustumRef().Equals(samples[2]->camera->FrustumRef()))
         return AssertionFailure() << "the camera did not move";
       return AssertionSuccess();
     }},
    {"frame -1 is the frame of the time",
     [] {
       Scene scene;
       MotionBlurRenderer blur;  // disabled
       MotionBlurSampleList derived, given;
       // At 25 fps time 1000 is 1000 / 40 = frame 25, so passing -1 must give the same camera as
       // passing 25.
       blur.BuildCameraSamples(RenderPass_Normal, {}, *scene.composition, scene.builder.Get().get(), -1, 1000, derived);
       blur.BuildCameraSamples(RenderPass_Normal, {}, *scene.composition, scene.builder.Get().get(), 25, 1000, given);
       if (!derived[0]->camera->FrustumRef().Equals(given[0]->camera->FrustumRef()))
         return AssertionFailure() << "frame 25 expected";
       return AssertionSuccess();
     }},
    {"planar-reflection passes mirror each camera about the first plane",
     [] {
       Scene scene;
       MotionBlurRenderer blur;
       const std::vector<ReflectionPlane> planes = {{{0, -100, 0}, {0, 1, 0}}};
       MotionBlurSampleList normal, reflected, noPlane;
       blur.BuildCameraSamples(RenderPass_Normal, planes, *scene.composition, scene.builder.Get().get(), 0, 0, normal);
       blur.BuildCameraSamples(RenderPass_PlanarReflection, planes, *scene.composition, scene.builder.Get().get(), 0, 0,
                               reflected);
       // A reflection pass with no planes must fall back to the unmirrored camera.
       blur.BuildCameraSamples(RenderPass_PlanarReflection, {}, *scene.composition, scene.builder.Get().get(), 0, 0,
                               noPlane);
       const auto want = normal[0]->camera->CreateMirrored({0, -100, 0}, {0, 1, 0});
       if (!reflected[0]->camera->FrustumRef().Equals(want->FrustumRef())) return AssertionFailure() << "not mirrored";
       if (!noPlane[0]->camera->FrustumRef().Equals(normal[0]->camera->FrustumRef()))
         return AssertionFailure() << "mirrored without a plane";
       return AssertionSuccess();
     }},
    {"samples are set as copies and released by Destroy",
     [] {
       MotionBlurRenderer blur;
       const MotionBlurSampleList list = {MotionBlurCameraSample::Create(nullptr, 1),
                                          MotionBlurCameraSample::Create(nullptr, 2)};
       if (blur.SetSamples(list) != 2) return AssertionFailure() << "count";
       // Different pointers with equal times show that the samples were copied, not shared.
       if (blur.samples[0] == list[0] || blur.samples[1]->time != 2) return AssertionFailure() << "not copies";
       blur.Destroy();
       return blur.samples.empty() ? AssertionSuccess() : AssertionFailure() << "kept";
     }},
};

class MotionBlur : public ::testing::TestWithParam<BlurCase> {};

TEST_P(MotionBlur, BlurCase) { EXPECT_TRUE(GetParam().check()) << GetParam().name; }

// Tests are named by their table index.
INSTANTIATE_TEST_SUITE_P(Table, MotionBlur, ::testing::ValuesIn(kBlurCases),
                         [](const ::testing::TestParamInfo<BlurCase>& info) { return std::to_string(info.index); });

TEST(RendererMotionBlur, SetterStoresASharedCopyAndResetReleasesTheOld) {
  Renderer renderer(nullptr, nullptr);
  // A new renderer already holds a record, disabled by default.
  ASSERT_TRUE(renderer.MotionBlur());
  EXPECT_FALSE(renderer.MotionBlur()->IsEnabled());
  // The weak pointer expires only when the renderer's reference was the last one left.
  const std::weak_ptr<MotionBlurRenderer> first = renderer.MotionBlur();
  MotionBlurRenderer record = Enabled(20, -10, 4);
  renderer.SetMotionBlurRenderer(record);
  EXPECT_TRUE(first.expired());
  ASSERT_TRUE(renderer.MotionBlur()->IsEnabled());
  record.shutterAngle = 99;  // a copy: later changes stay outside
  EXPECT_EQ(renderer.MotionBlur()->shutterAngle, 20);

  // A second owner of the current record. Once the renderer takes a fresh record, this slot is the
  // only owner, and resetting it frees the old record.
  MotionBlurRendererPtr slot = renderer.MotionBlur();
  const std::weak_ptr<MotionBlurRenderer> held = slot;
  renderer.SetMotionBlurRenderer(MotionBlurRenderer());
  slot.reset(new MotionBlurRenderer());
  EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace kavo::lumo::lib
