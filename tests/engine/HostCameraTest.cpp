// Camera, motion blur and lights as a native plug-in sees them: the test
// plug-in calls the callbacks through its own host table from inside a
// "Notify" call, over the stand-in's sample project (25 fps; the camera
// spans frames 0-250, the key light 0-100, the hidden fill light 50-250).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/MatrixExpect.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::MakeManager;
using enginetest::Matrix4;
using enginetest::MatrixNear;
using enginetest::Probe;
using lumo::lib::Camera;
using project::AbstractLayer;
using project::EffectInstance;

using Body = std::function<void(KavoHost*, const tagKavoAPI&)>;


// Returns the layer's identifier as text, the form that the host callbacks take as a layer
// reference.
std::string Ref(const std::shared_ptr<AbstractLayer>& layer) { return layer->ID().ToString(); }

// Returns true when all `n` bytes equal `value`, and also when `n` is zero. Tests pre-fill records
// with a byte pattern and use this to prove that a call wrote nothing.
bool Filled(const void* p, size_t n, uint8_t value) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t k = 0; k < n; ++k)
    if (b[k] != value) return false;
  return true;
}

// At 25 fps, 1000 / 25 gives 40 ms per frame, so frame 99 is 3960 ms and frame 100 is 4000 ms.
constexpr int kMsPerFrame = 40;

// Each test gets a fresh copy of the sample project, a plug-in manager over it and the wrapped
// test plug-in, plus one effect instance on the child layer of the main composition that
// `InPlugin` renders by default.
class HostCameraTest : public ::testing::Test {
 protected:
  // The order matters: the callbacks need the project before the manager is made over them, the
  // plug-in must be wrapped before its plug-in file can be taken, and `Effect` uses both `plugin_`
  // and `manager_`.
  void SetUp() override {
    callbacks_.SetProject(s_.project);
    manager_ = MakeManager(&callbacks_);
    manager_->SetCurrentUIProject(s_.project);
    plugin_ = probe_.Wrap(manager_.get());
    file_ = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPluginFile();
    effect_ = Effect(s_.child->ID(), s_.main->ID());
  }
  // Clears the callbacks' project first, then drops the effect before the sample project is
  // replaced, and the plug-in file before the plug-in that produced it.
  void TearDown() override {
    callbacks_.SetProject(nullptr);
    effect_.reset();
    s_ = project::testing::SampleProject();
    file_.reset();
    plugin_.reset();
  }

  // Makes an effect-kind instance with a new object ID, attached to layer `parent` in composition
  // `timeline`.
  std::shared_ptr<EffectInstance> Effect(const zytl::ZyID& parent, const zytl::ZyID& timeline) {
    return std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindEffect, project::NewObjectID(),
                                            plugin_, manager_.get(), parent, timeline);
  }

  // `body` runs inside the render message, with the renderer in the render
  // context and on the host record, at composition time `time`.
  void InPlugin(const Body& body, int time = 0, const PluginFile::LayerChain& chain = PluginFile::LayerChain(),
                EffectInstance* effect = nullptr) {
    // `run.ran` records whether `body` was called. The hook calls it once, when the plug-in
    // receives the render message.
    enginetest::NotifyHookRun run{KAVO_MSG_RENDER, body};
    // The returned `hook` is held until this function returns.
    auto hook = probe_.SetNotifyHook(enginetest::RunNotifyHookOnce, &run);
    tagKavoRenderContext2D rc;
    // Zeroing the context makes every field not set below read as zero.
    std::memset(&rc, 0, sizeof rc);
    lumo::lib::Renderer* slot = &renderer_;
    // The context's `renderer` field takes a pointer to a renderer pointer, so `slot` provides
    // that extra level. It lives only for this call.
    rc.renderer = &slot;
    rc.compositionTime = time;
    // Renders the fixture's own effect unless another one is passed in. This is the path that
    // sends the plug-in its "Notify" call.
    file_->Render(effect ? effect : effect_.get(), RenderContext2D, &rc, 0, true, &renderer_, chain);
    // If the body never ran, nothing inside it was checked, so the test is failed here.
    ASSERT_TRUE(run.ran);
  }

  // Builds the reference camera independently of the host, from the main composition's size and
  // pixel aspect and the camera layer at `time`, so the tests can compare its matrices with what
  // the callbacks report.
  std::shared_ptr<Camera> CameraAt(int time) const {
    const auto& settings = s_.main->Settings();
    return Camera::ConstructFromCameraLayer(settings.Width(), settings.Height(),
                                            static_cast<float>(settings.PixelAspectRatioValue()), *s_.camera,
                                            *s_.project, time);
  }

  project::testing::SampleProject s_ = project::testing::BuildSampleProject();
  project::SimpleCallbacks callbacks_;
  std::shared_ptr<PluginManager> manager_;
  Probe probe_{"testplugin"};
  std::shared_ptr<project::AbstractPlugin> plugin_;
  std::shared_ptr<PluginFile> file_;
  std::shared_ptr<EffectInstance> effect_;
  // Tests change this renderer's `viewMode` and `motionBlurAllowed` settings to steer the
  // callbacks.
  lumo::lib::Renderer renderer_{nullptr, nullptr};
};

TEST_F(HostCameraTest, EmptyReferenceDescribesTheDefaultCameraAndAnswersNotFound) {
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoCameraInfo info;
    // Because the record is pre-filled with 0xAB, every field checked below must have been written
    // by the call, even though the call returns -4 (not found).
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(api.GetCameraInfo(h, "", 1000, &info), -4);
    EXPECT_EQ(info.camera[0], '\0');
    EXPECT_EQ(info.nearClip, 1.0f);
    EXPECT_EQ(info.farClip, 100000.0f);
    EXPECT_EQ(info.aperture, 0.0f);
    EXPECT_EQ(info.focusDistance, 0.0f);
    EXPECT_TRUE(Filled(info.worldTransform, sizeof info.worldTransform, 0));
    // The default camera is the one for a 1920 by 1080 view with square pixels. Its zoom is read
    // from the frustum's z position.
    const auto expected = Camera::CreateDefault(1920, 1080, 1.0);
    EXPECT_TRUE(MatrixNear(expected->ProjectionMatrix(), info.projection));
    EXPECT_TRUE(MatrixNear(expected->ViewMatrix(), info.view));
    EXPECT_NEAR(info.zoom, expected->FrustumRef().Position().z, 0.01f);
    // A reference to nothing in the scene gets the same default.
    tagKavoCameraInfo missing;
    // A freshly made ID names no layer, yet it still gets the default camera.
    EXPECT_EQ(api.GetCameraInfo(h, project::NewObjectID().ToString().c_str(), 1000, &missing), -4);
    EXPECT_TRUE(MatrixNear(expected->ProjectionMatrix(), missing.projection));
  });
}

TEST_F(HostCameraTest, CameraLayerGivesItsLensValuesAndTheCameraOfThatLayer) {
  // A static zoom of 2400 replaces the camera's animated value, so the reported zoom must equal it
  // exactly.
  s_.camera->Properties()->SetStaticValue("zoom", project::PropertyValue(2400.0f));
  const int time = 1000;
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoCameraInfo info;
    std::memset(&info, 0xAB, sizeof info);
    const std::string ref = Ref(s_.camera);
    ASSERT_EQ(api.GetCameraInfo(h, ref.c_str(), time, &info), 0);
    EXPECT_STREQ(info.camera, ref.c_str());
    EXPECT_EQ(info.aperture, 25.0f);
    EXPECT_EQ(info.zoom, 2400.0f);
    EXPECT_EQ(info.focusDistance, 1500.0f);
    EXPECT_EQ(info.nearClip, 1.0f);
    EXPECT_EQ(info.farClip, 100000.0f);
    const auto camera = CameraAt(time);
    EXPECT_TRUE(MatrixNear(camera->ProjectionMatrix(), info.projection));
    EXPECT_TRUE(MatrixNear(camera->ViewMatrix(), info.view));
    const Matrix4 world =
        s_.camera->WorldTransformationAtTime(time, *s_.project, true, true, zytl::ZyID(), true);
    EXPECT_TRUE(MatrixNear(world, info.worldTransform));

    // A reference with its ":IgnoreInvisible" part is cut to 39 bytes.
    const std::string longer = ref + ":IgnoreInvisible";
    ASSERT_EQ(api.GetCameraInfo(h, longer.c_str(), time, &info), 0);
    EXPECT_EQ(std::string(info.camera), longer.substr(0, 39));

    // A light named as a camera: not found, the record as it was.
    tagKavoCameraInfo untouched;
    // This differs from the empty-reference case: a layer of the wrong kind returns -4 and leaves
    // every byte at 0xCD.
    std::memset(&untouched, 0xCD, sizeof untouched);
    EXPECT_EQ(api.GetCameraInfo(h, Ref(s_.keyLight).c_str(), time, &untouched), -4);
    EXPECT_TRUE(Filled(&untouched, sizeof untouched, 0xCD));
    // Text that does not parse as an identifier and a null output record both return -10 (invalid
    // request).
    EXPECT_EQ(api.GetCameraInfo(h, "not-an-identifier", time, &untouched), -10);
    EXPECT_EQ(api.GetCameraInfo(h, ref.c_str(), time, nullptr), -10);
  });
}

// There are three passes over one project. The default view mode reports the camera layer; the
// no-camera view mode reports an empty string; a hidden camera layer also reports an empty string.
// The "unchanged" text shows that the empty result was written by the call.
TEST_F(HostCameraTest, ActiveCameraIsEmptyInViewModeSixAndWithoutCameraLayers) {
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    char id[40] = "unchanged";
    ASSERT_EQ(api.GetActiveCamera(h, 1000, id), 0);
    EXPECT_EQ(std::string(id), Ref(s_.camera));
  });
  renderer_.Settings().viewMode = lumo::lib::ViewMode_NoCamera;
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    char id[40] = "unchanged";
    ASSERT_EQ(api.GetActiveCamera(h, 1000, id), 0);
    EXPECT_STREQ(id, "");
  });
  renderer_.Settings().viewMode = lumo::lib::ViewMode_CompositionCamera;
  s_.camera->SetVisible(false);
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    char id[40] = "unchanged";
    ASSERT_EQ(api.GetActiveCamera(h, 1000, id), 0);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(api.GetActiveCamera(h, 1000, nullptr), -10);
  });
}

TEST_F(HostCameraTest, MotionBlurOffGivesOneSampleAtTheRenderTime) {
  const int time = 1200;
  InPlugin(
      [&](KavoHost* h, const tagKavoAPI& api) {
        void* rc = api.renderContext;
        // A null buffer with size 0 asks for the needed byte count, which is 132 bytes per sample.
        EXPECT_EQ(api.GetMotionBlurInfo(h, rc, nullptr, 0, nullptr), 132);
        // Room is made for two samples, so the second slot can prove that only one sample was
        // written.
        uint8_t buffer[2 * 132];
        std::memset(buffer, 0xAB, sizeof buffer);
        int count = -1;
        // One byte short returns -9. In that case both `count` and the buffer stay untouched.
        EXPECT_EQ(api.GetMotionBlurInfo(h, rc, buffer, 131, &count), -9);
        EXPECT_EQ(count, -1);
        EXPECT_TRUE(Filled(buffer, sizeof buffer, 0xAB));
        // A nonzero size with no buffer is an invalid request, not a size query.
        EXPECT_EQ(api.GetMotionBlurInfo(h, rc, nullptr, 132, &count), -10);
        ASSERT_EQ(api.GetMotionBlurInfo(h, rc, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(count, 1);
        tagKavoMotionBlurSample sample;
        std::memcpy(&sample, buffer, sizeof sample);
        EXPECT_EQ(sample.time, time);
        const auto camera = CameraAt(time);
        EXPECT_TRUE(MatrixNear(camera->ProjectionMatrix(), sample.projection));
        EXPECT_TRUE(MatrixNear(camera->ViewMatrix(), sample.view));
        // The unused second slot still holds its 0xAB fill.
        EXPECT_TRUE(Filled(buffer + 132, 132, 0xAB));
        // Without a render context nothing is read.
        EXPECT_EQ(api.GetMotionBlurInfo(h, nullptr, buffer, sizeof buffer, &count), -10);
        EXPECT_EQ(api.GetMotionBlurInfo(h, nullptr, nullptr, 0, nullptr), -10);
      },
      time);
}

TEST_F(HostCameraTest, MotionBlurOnGivesOneSamplePerStepAcrossTheShutter) {
  auto& settings = s_.main->RenderSettings();
  settings.SetMotionBlurEnabled(true);
  // A 180 degree shutter at 40 ms per frame gives 40 * 180 / 360 = 20 ms, and a phase of -90
  // degrees gives -10 ms.
  settings.SetShutterAngle(180.0f);  // 20 ms at 25 fps
  settings.SetShutterPhase(-90.0f);  // -10 ms
  settings.SetMaxNumOfSamples(3);
  const int time = 1200;
  InPlugin(
      [&](KavoHost* h, const tagKavoAPI& api) {
        void* rc = api.renderContext;
        // With three samples the size query returns 3 * 132 = 396 bytes.
        ASSERT_EQ(api.GetMotionBlurInfo(h, rc, nullptr, 0, nullptr), 3 * 132);
        tagKavoMotionBlurSample samples[3];
        // A null `count` pointer is accepted when the buffer is large enough.
        ASSERT_EQ(api.GetMotionBlurInfo(h, rc, samples, sizeof samples, nullptr), 0);
        // The expected samples are 1180, 1190 and 1200 ms, which spans 20 ms in 10 ms steps and
        // ends at the render time.
        const int offsets[3] = {-20, -10, 0};
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(samples[k].time, time + offsets[k]) << k;
          EXPECT_TRUE(MatrixNear(CameraAt(time + offsets[k])->ViewMatrix(), samples[k].view)) << k;
        }
      },
      time);
  // The renderer's settings may forbid motion blur.
  renderer_.Settings().motionBlurAllowed = false;
  InPlugin(
      [&](KavoHost* h, const tagKavoAPI& api) {
        // Even with motion blur enabled in the project, this renderer setting brings the answer
        // back to a single 132-byte sample.
        EXPECT_EQ(api.GetMotionBlurInfo(h, api.renderContext, nullptr, 0, nullptr), 132);
      },
      time);
}

// The key light spans frames 0 to 100, but its end frame is exclusive. At 3960 ms it is active; at
// 4000 ms it is described with `active` 0.
TEST_F(HostCameraTest, LightEndingAtFrameHundredIsActiveAtNinetyNineOnly) {
  for (const int frame : {99, 100}) {
    SCOPED_TRACE(frame);
    InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
      const int time = frame * kMsPerFrame;
      tagKavoLightInfo info;
      ASSERT_EQ(api.GetLightInfo(h, Ref(s_.keyLight).c_str(), time, &info), 0);
      EXPECT_EQ(info.active, frame == 99 ? 1 : 0);
      EXPECT_EQ(info.type, project::LightPoint);
      EXPECT_EQ(info.color[0], 1.0f);
      EXPECT_EQ(info.intensity, 100.0f);
      EXPECT_EQ(info.falloff, project::LightFalloffNone);
      EXPECT_EQ(info.spotlightAngle, 90.0f);
      const Matrix4 world =
          s_.keyLight->WorldTransformationAtTime(time, *s_.project, true, true, zytl::ZyID(), true);
      EXPECT_TRUE(MatrixNear(world, info.worldTransform));

      const int active = frame == 99 ? 1 : 0;
      // The size query is 176 bytes per active light, so it returns 176 at frame 99 and 0 at frame
      // 100.
      EXPECT_EQ(api.GetActiveLights(h, time, nullptr, 0, nullptr), active * 176);
      // Room for two lights is given, so the reported `count` is the only thing that limits how
      // many are listed.
      tagKavoLightInfo lights[2];
      int count = -1;
      ASSERT_EQ(api.GetActiveLights(h, time, lights, sizeof lights, &count), 0);
      EXPECT_EQ(count, active);
      if (active) {
        EXPECT_EQ(std::string(lights[0].light), Ref(s_.keyLight));
      }
    });
  }
}

TEST_F(HostCameraTest, HiddenLightIsNeverListed) {
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    // 150 * 40 gives 6000 ms, which lies past the key light's end.
    const int time = 150 * kMsPerFrame;  // only the hidden fill light spans it
    EXPECT_EQ(api.GetActiveLights(h, time, nullptr, 0, nullptr), 0);
    int count = -1;
    tagKavoLightInfo light;
    EXPECT_EQ(api.GetActiveLights(h, time, &light, sizeof light, &count), 0);
    EXPECT_EQ(count, 0);
    // Asked for by name it is described, inactive.
    ASSERT_EQ(api.GetLightInfo(h, Ref(s_.fillLight).c_str(), time, &light), 0);
    // Named directly, the hidden light is still described, but as inactive.
    EXPECT_EQ(light.active, 0);
    EXPECT_EQ(light.type, project::LightSpot);
    // A camera named as a light: not found.
    EXPECT_EQ(api.GetLightInfo(h, Ref(s_.camera).c_str(), time, &light), -4);
    // Too small a buffer for the one light at frame 10.
    EXPECT_EQ(api.GetActiveLights(h, 400, &light, 175, &count), -9);
    EXPECT_EQ(api.GetActiveLights(h, 400, nullptr, 176, &count), -10);
  });
}

TEST_F(HostCameraTest, LinearProjectsReadLightColoursInLinearLight) {
  s_.project->Settings().SetUseLinearColor(true);
  s_.keyLight->Properties()->SetStaticValue("color", project::KavoColor(0.5f, 0.25f, 1.0f, 0.5f));
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLightInfo info;
    ASSERT_EQ(api.GetLightInfo(h, Ref(s_.keyLight).c_str(), 0, &info), 0);
    // In a linear-colour project the red, green and blue channels are converted from sRGB. Alpha
    // is passed through as stored.
    EXPECT_NEAR(info.color[0], project::KavoColor::SrgbToLinear(0.5f), 1e-6f);
    EXPECT_NEAR(info.color[1], project::KavoColor::SrgbToLinear(0.25f), 1e-6f);
    EXPECT_EQ(info.color[3], 0.5f);  // alpha as stored
  });
}

TEST_F(HostCameraTest, NestedEffectsSeeTheOuterCompositionsCameraAndLights) {
  // An effect on the solid inside "Nested", which the precomp layer shows
  // in "Main"; the precomp starts later so the chain's time shift shows.
  s_.precomp->SetFrames(25, 250);  // 1000 ms
  auto inner = Effect(s_.inner->ID(), s_.nested->ID());
  // The chain lists the precomp layer through which "Nested" is shown in "Main", and it supplies
  // the time shift.
  const PluginFile::LayerChain chain = {s_.precomp};
  const int time = 3000;  // in "Nested": 4000 ms in "Main", frame 100
  InPlugin(
      [&](KavoHost* h, const tagKavoAPI& api) {
        char id[40] = "unchanged";
        ASSERT_EQ(api.GetActiveCamera(h, time, id), 0);
        EXPECT_EQ(std::string(id), Ref(s_.camera));
        tagKavoCameraInfo camera;
        ASSERT_EQ(api.GetCameraInfo(h, Ref(s_.camera).c_str(), time, &camera), 0);
        // The camera is built with the nested composition's width and height and square pixels, at
        // the shifted time of 4000 ms.
        EXPECT_TRUE(MatrixNear(Camera::ConstructFromCameraLayer(s_.nested->Width(), s_.nested->Height(), 1.0f,
                                                                *s_.camera, *s_.project, 4000)
                                   ->ViewMatrix(),
                               camera.view));
        // The key light ends at frame 100 of "Main": the carried time is past it.
        tagKavoLightInfo light;
        ASSERT_EQ(api.GetLightInfo(h, Ref(s_.keyLight).c_str(), time, &light), 0);
        EXPECT_EQ(light.active, 0);
        // 2900 ms in "Nested" is 3900 ms in "Main", before the key light's end at 4000 ms, so the
        // light is active.
        ASSERT_EQ(api.GetLightInfo(h, Ref(s_.keyLight).c_str(), time - 100, &light), 0);
        EXPECT_EQ(light.active, 1);
        EXPECT_EQ(api.GetActiveLights(h, time - 100, nullptr, 0, nullptr), 176);
        EXPECT_EQ(api.GetActiveLights(h, time, nullptr, 0, nullptr), 0);
      },
      time, chain, inner.get());
}

TEST_F(HostCameraTest, RenderGrowthSeesTheActiveCamerasMatrices) {
  struct Seen {
    Matrix4 projection, view;
    bool ran = false;
  } seen;
  // Here the hook runs on the render-growth message instead of the render message, and copies the
  // camera matrices that the host placed in the render context.
  auto hook = probe_.SetNotifyHook(
      [](void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_GET_RENDER_GROWTH) {
          auto* s = static_cast<Seen*>(user);
          const auto* rc = static_cast<const tagKavoRenderContext2D*>(api->renderContext);
          // Each matrix field is read as an array of 16 floats.
          s->projection = Matrix4(*reinterpret_cast<const float(*)[16]>(rc->cameraProjection));
          s->view = Matrix4(*reinterpret_cast<const float(*)[16]>(rc->cameraView));
          s->ran = true;
        }
        // The plug-in's own result is passed back unchanged.
        return result;
      },
      &seen);
  tagKavoRenderContext2D rc;
  std::memset(&rc, 0, sizeof rc);
  // 800 ms is frame 20. The renderer reaches the host through the call's argument, not through
  // `rc.renderer`.
  rc.compositionTime = 800;
  file_->GetRenderGrowth(effect_.get(), RenderContext2D, &rc, 20, &renderer_, PluginFile::LayerChain());
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(MatrixNear(CameraAt(800)->ProjectionMatrix(), seen.projection));
  EXPECT_TRUE(MatrixNear(CameraAt(800)->ViewMatrix(), seen.view));
}

}  // namespace
}  // namespace kavo::pendrel
