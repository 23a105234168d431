// Layers, transforms and timeline as a native plug-in sees them: the test
// plug-in calls the callbacks through its own host table from inside a
// "Notify" call, over the stand-in's sample project.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/MatrixExpect.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::AllZero;
using enginetest::At;
using enginetest::MakeManager;
using enginetest::Matrix4;
using enginetest::MatrixNear;
using enginetest::Probe;
using enginetest::Translation;
using project::AbstractLayer;
using project::AbstractPluginInstance;
using project::EffectInstance;

using Body = std::function<void(KavoHost*, const tagKavoAPI&)>;

// Runs a body once, inside the first call of `message`.
struct LayersHookRun {
  int message;
  Body body;
  bool ran = false;
};

int RunLayersHook(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
  auto* run = static_cast<LayersHookRun*>(user);
  if (message == run->message && !run->ran) {
    run->ran = true;
    run->body(h, *api);
  }
  return result;
}

std::string LayersRef(const std::shared_ptr<AbstractLayer>& layer) { return layer->ID().ToString(); }
template <class Object>
std::string LayersRef(const std::shared_ptr<Object>& object) {
  return object->ID().ToString();
}

class HostLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    callbacks_.SetProject(s_.project);
    manager_ = MakeManager(&callbacks_);
    manager_->SetCurrentUIProject(s_.project);
    plugin_ = probe_.Wrap(manager_.get());
    file_ = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPluginFile();
  }
  // The project's effects hold plug-ins: they go before the manager does.
  void TearDown() override {
    callbacks_.SetProject(nullptr);
    s_ = project::testing::SampleProject();
    file_.reset();
    plugin_.reset();
  }

  std::shared_ptr<EffectInstance> Effect(const zytl::ZyID& parent, const zytl::ZyID& timeline,
                                         AbstractPluginInstance::InstanceKind kind = AbstractPluginInstance::KindEffect,
                                         project::AbstractPluginManager* manager = nullptr) {
    return std::make_shared<EffectInstance>(kind, project::NewObjectID(), plugin_, manager ? manager : manager_.get(),
                                            parent, timeline);
  }
  std::shared_ptr<EffectInstance> OnChild() { return Effect(s_.child->ID(), s_.main->ID()); }
  std::shared_ptr<EffectInstance> OnClip() { return Effect(s_.videoClip->ID(), s_.sequence->ID()); }

  // `body` runs inside the plug-in's render message for `instance`, with the
  // host table the plug-in was given.
  void InPlugin(AbstractPluginInstance& instance, const Body& body,
                const PluginFile::LayerChain& chain = PluginFile::LayerChain(), PluginFile* file = nullptr) {
    LayersHookRun run{KAVO_MSG_RENDER, body};
    auto hook = probe_.SetNotifyHook(RunLayersHook, &run);
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    (file ? file : file_.get())->Render(&instance, RenderContext2D, &rc, 0, true, nullptr, chain);
    ASSERT_TRUE(run.ran);
  }

  // What the application was asked to write, in order.
  std::vector<std::string> PropertyWrites() const {
    std::vector<std::string> writes;
    for (const std::string& call : callbacks_.Calls())
      if (call.rfind("SetPropertyValue(", 0) == 0) writes.push_back(call);
    return writes;
  }

  Matrix4 World(const AbstractLayer& layer, int time, bool origin = true) {
    return layer.WorldTransformationAtTime(time - layer.StartTime(s_.project->Assets()), *s_.project, true, origin,
                                           zytl::ZyID(), true);
  }

  project::testing::SampleProject s_ = project::testing::BuildSampleProject();
  project::SimpleCallbacks callbacks_;
  std::shared_ptr<PluginManager> manager_;
  Probe probe_{"testplugin"};
  std::shared_ptr<project::AbstractPlugin> plugin_;
  std::shared_ptr<PluginFile> file_;
};

// --- finding the object -----------------------------------------------------------------

TEST_F(HostLayersTest, StatusCallbacksAnswerTheFindingCodesAndClearTheirRecords) {
  auto onChild = OnChild();
  auto onClip = OnClip();
  auto nowhere = Effect(s_.child->ID(), project::NewObjectID());  // neither composition nor sequence
  const std::string missing = project::NewObjectID().ToString();
  struct Case {
    const char* what;
    EffectInstance* effect;
    std::string reference;
    int expected;
    bool withProject;
  } cases[] = {
      {"a missing layer", onChild.get(), missing, -4, true},
      {"a missing clip", onClip.get(), missing, -4, true},
      {"no identifier", onChild.get(), "not-an-identifier", -10, true},
      {"no usable timeline", nowhere.get(), LayersRef(s_.child), -10, true},
      {"no project", onChild.get(), LayersRef(s_.child), -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_->SetCurrentUIProject(c.withProject ? s_.project : nullptr);
    InPlugin(*c.effect, [&](KavoHost* h, const tagKavoAPI& api) {
      const char* ref = c.reference.c_str();
      tagLayerInfo old;
      std::memset(&old, 0xAB, sizeof old);
      EXPECT_EQ(api.GetLayerInfo(h, ref, 0, &old), c.expected);
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&old), 0, sizeof old));  // 84 zero bytes
      tagKavoLayerInfo info;
      std::memset(&info, 0xAB, sizeof info);
      EXPECT_EQ(api.GetLayerInfoV2(h, ref, 0, &info), c.expected);
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&info), 0, sizeof info));
      // The rest leave their outputs alone.
      float m[16] = {7.0f};
      double d[3] = {7.0, 7.0, 7.0};
      EXPECT_EQ(api.GetOriginTransformation(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerPixelTransform(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerEularAngles(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerOrientation(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerPosition(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerAnchorPoint(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerScale(h, ref, 0, d), c.expected);
      EXPECT_EQ(m[0], 7.0f);
      EXPECT_EQ(d[0], 7.0);
    });
  }
}

TEST_F(HostLayersTest, MissingOutputsAnswerInvalidRequest) {
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = LayersRef(s_.child);
    EXPECT_EQ(api.GetLayerInfo(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerInfoV2(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetOriginTransformation(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerPixelTransform(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerEularAngles(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerOrientation(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerScale(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerPosition(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerAnchorPoint(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetTimelineInfo(h, nullptr), -10);
    EXPECT_EQ(api.GetLayerInfo(h, nullptr, 0, nullptr), -10);
  });
}

// --- layer information ------------------------------------------------------------------

TEST_F(HostLayersTest, LayerInfoDescribesTheLayerAndItsWorldTransformation) {
  auto effect = OnChild();
  const std::string tooLong = LayersRef(s_.child) + ":IgnoreInvisible";
  ASSERT_EQ(tooLong.size(), 52u);
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    ASSERT_EQ(api.GetLayerInfoV2(h, tooLong.c_str(), 1300, &info), 0);
    // Cut to the field: 39 characters and the terminator.
    EXPECT_EQ(std::string(info.layer), tooLong.substr(0, 39));
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.startFrame, 20);
    EXPECT_EQ(info.startTime, 800);
    EXPECT_EQ(info.length, 100);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.is3D, 0);
    EXPECT_EQ(info.motionBlur, 0);
    EXPECT_EQ(info.visible, 1);
    EXPECT_EQ(info.muted, 0);
    EXPECT_EQ(info.hasParent, 1);
    EXPECT_EQ(std::string(info.parentID), LayersRef(s_.parent));
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_TRUE(MatrixNear(World(*s_.child, 1300), info.worldTransform));

    tagLayerInfo old;
    ASSERT_EQ(api.GetLayerInfo(h, LayersRef(s_.child).c_str(), 1300, &old), 0);
    EXPECT_EQ(old.kind, 0);
    EXPECT_EQ(old.length, 100);
    EXPECT_EQ(old.is3D, 0);
    EXPECT_EQ(old.width, 1920);
    EXPECT_EQ(old.height, 1080);
    EXPECT_TRUE(MatrixNear(World(*s_.child, 1300), old.worldTransform));
  });
}

TEST_F(HostLayersTest, LayerKindsReportTheirOwnSizesAndFlags) {
  s_.fillLight->SetMuted(true);
  s_.grade->SetMotionBlurEnabled(true);
  struct Case {
    std::shared_ptr<AbstractLayer> layer;
    int kind, width, height, is3D, visible, muted, motionBlur, hasVideo;
  } cases[] = {
      {s_.camera, 2, 0, 0, 1, 1, 0, 0, 0},
      {s_.fillLight, 3, 0, 0, 1, 0, 1, 0, 0},
      {s_.grade, 4, 1920, 1080, 0, 1, 0, 1, 1},
      {s_.grandparent, 5, 0, 0, 0, 1, 0, 0, 0},
      {s_.title, 6, static_cast<int>(s_.title->Width()), static_cast<int>(s_.title->Height()), 0, 1, 0, 0, 1},
      {s_.precomp, 0, 800, 600, 0, 1, 0, 0, 1},
  };
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      tagKavoLayerInfo info;
      ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(c.layer).c_str(), 1200, &info), 0);
      EXPECT_EQ(info.kind, c.kind);
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
      EXPECT_EQ(info.is3D, c.is3D);
      EXPECT_EQ(info.visible, c.visible);
      EXPECT_EQ(info.muted, c.muted);
      EXPECT_EQ(info.motionBlur, c.motionBlur);
      EXPECT_EQ(info.hasVideo, c.hasVideo);
      EXPECT_EQ(info.hasParent, 0);
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&info), 68, 108));
      EXPECT_TRUE(MatrixNear(World(*c.layer, 1200), info.worldTransform));
    }
  });
  EXPECT_GT(s_.title->Width(), 0.0f);
}

TEST_F(HostLayersTest, ClipsReportTheirKindSizeAndPlacement) {
  // A sound clip that plays the 1920 x 1080 footage.
  auto sound = project::AssetAudioObject::Create(L"Sound", s_.footage->ID(), 30, 90);
  s_.sequence->AddAudioObject(sound);
  auto effect = OnClip();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(sound).c_str(), 2000, &info), 0);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.startFrame, 30);
    EXPECT_EQ(info.startTime, 1000);
    EXPECT_EQ(info.length, 60);
    EXPECT_EQ(info.hasVideo, 0);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.visible, 1);
    EXPECT_EQ(info.is3D, 0);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), info.worldTransform));

    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.videoClip).c_str(), 2000, &info), 0);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.startTime, 333);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 0);
    EXPECT_EQ(info.width, 1920);
    const int local = 2000 - 333;
    EXPECT_TRUE(MatrixNear(s_.videoClip->WorldTransformationAtTime(*s_.project, local, true, zytl::ZyID()),
                           info.worldTransform));

    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.textClip).c_str(), 2000, &info), 0);
    EXPECT_EQ(info.kind, 6);
    EXPECT_EQ(info.width, s_.textClip->PictureWidth(*s_.project));
    EXPECT_GT(info.width, 0);

    // Origins: an asset's centre; a text clip shows no asset.
    float m[16];
    ASSERT_EQ(api.GetOriginTransformation(h, LayersRef(sound).c_str(), 0, m), 0);
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), m));
    ASSERT_EQ(api.GetOriginTransformation(h, LayersRef(s_.textClip).c_str(), 0, m), 0);
    EXPECT_TRUE(MatrixNear(Matrix4(), m));
    ASSERT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(sound).c_str(), 0, m), 0);
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), m));
  });
}

TEST_F(HostLayersTest, OriginAndPreBehaviourTransformationsOfALayer) {
  auto before = std::make_shared<project::testing::MatrixBehaviorPlugin>(Translation(3.0f, 4.0f, 0.0f));
  s_.child->AddBehaviorEffect(project::testing::MatrixBehaviorPlugin::MakeEffect(before, s_.child->ID(), s_.main->ID()));
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    float m[16];
    ASSERT_EQ(api.GetOriginTransformation(h, LayersRef(s_.child).c_str(), 1300, m), 0);
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), m));
    // Without origin, without the parents' behaviours, up to the calling
    // effect (which is not among the child's behaviours: all of them).
    ASSERT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(s_.child).c_str(), 1300, m), 0);
    EXPECT_TRUE(MatrixNear(
        s_.child->WorldTransformationAtTime(500, *s_.project, true, false, effect->ID(), false), m));
  });
}

// --- transform properties ---------------------------------------------------------------

TEST_F(HostLayersTest, TransformReadersReadTheLayersPropertiesAtItsOwnTime) {
  auto& p = *s_.child->Properties();
  p.SetStaticValue("rotationX", 11.0f);
  p.SetStaticValue("rotationY", 12.0f);
  p.SetStaticValue("orientation", project::Orientation3D(1.0f, 2.0f, 3.0f));
  s_.videoClip->Properties()->SetStaticValue("position", project::Point2D(30.0f, 40.0f));
  auto sound = project::AssetAudioObject::Create(L"Sound", s_.footage->ID(), 30, 90);
  s_.sequence->AddAudioObject(sound);
  auto onChild = OnChild();
  InPlugin(*onChild, [&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = LayersRef(s_.child);
    float v[3];
    double d[3];
    ASSERT_EQ(api.GetLayerEularAngles(h, ref.c_str(), 500, v), 0);
    EXPECT_FLOAT_EQ(v[0], 11.0f);
    EXPECT_FLOAT_EQ(v[1], 12.0f);
    EXPECT_FLOAT_EQ(v[2], 30.0f);  // keyed 10 -> 50 over 1000 ms
    ASSERT_EQ(api.GetLayerOrientation(h, ref.c_str(), 500, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    ASSERT_EQ(api.GetLayerPosition(h, ref.c_str(), 500, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{7.0f, -3.0f, 0.0f}));
    ASSERT_EQ(api.GetLayerAnchorPoint(h, ref.c_str(), 500, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{2.0f, 1.0f, 0.0f}));
    ASSERT_EQ(api.GetLayerScale(h, ref.c_str(), 500, d), 0);
    EXPECT_EQ((std::vector<double>{d[0], d[1], d[2]}), (std::vector<double>{1.5, 1.5, 1.5}));
  });
  auto onClip = OnClip();
  InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
    float v[3] = {9.0f, 9.0f, 9.0f};
    // A clip has 2D points and fewer angles.
    ASSERT_EQ(api.GetLayerPosition(h, LayersRef(s_.videoClip).c_str(), 0, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{30.0f, 40.0f, 0.0f}));
    ASSERT_EQ(api.GetLayerEularAngles(h, LayersRef(s_.videoClip).c_str(), 0, v), 0);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    ASSERT_EQ(api.GetLayerOrientation(h, LayersRef(s_.videoClip).c_str(), 0, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // A sound clip reads as zeros.
    double d[3] = {9.0, 9.0, 9.0};
    ASSERT_EQ(api.GetLayerScale(h, LayersRef(sound).c_str(), 0, d), 0);
    EXPECT_EQ((std::vector<double>{d[0], d[1], d[2]}), (std::vector<double>{0.0, 0.0, 0.0}));
  });
  // A transform property of another type: the project's error becomes -10
  // and the output stays as it was.
  s_.videoClip->Properties()->CreateProperty("rotationX", 5);
  InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
    float v[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(api.GetLayerEularAngles(h, LayersRef(s_.videoClip).c_str(), 0, v), -10);
    EXPECT_EQ(v[0], 9.0f);
  });
}

// --- timeline ---------------------------------------------------------------------------

TEST_F(HostLayersTest, TimelineInfoDescribesTheEffectsCompositionOrSequence) {
  project::testing::ProjectBuilder b;
  struct Case {
    double rate;
    int rounded;
  } cases[] = {{29.97, 30}, {23.976, 24}, {25.0, 25}, {59.94, 60}, {12.5, 13}, {0.5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto composition = project::CompositionAsset::Create(
        L"Rate", project::AudioVideoSettings(720, 480, c.rate, 900, project::AudioSampling44100, 0.9));
    s_.project->Assets().Add(composition);
    auto effect = Effect(project::NewObjectID(), composition->ID());
    InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
      tagKavoTimelineInfo info;
      std::memset(&info, 0xAB, sizeof info);
      ASSERT_EQ(api.GetTimelineInfo(h, &info), 0);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
      EXPECT_EQ(At<int32_t>(bytes, 0), 720);
      EXPECT_EQ(At<int32_t>(bytes, 4), 480);
      EXPECT_EQ(At<double>(bytes, 8), 0.9);
      EXPECT_EQ(At<int32_t>(bytes, 16), 900);
      EXPECT_EQ(At<int32_t>(bytes, 20), c.rounded);
      EXPECT_EQ(At<double>(bytes, 24), c.rate);
      EXPECT_EQ(At<int32_t>(bytes, 32), 44100);
      EXPECT_EQ(At<int32_t>(bytes, 36), 2);
      EXPECT_EQ(At<int32_t>(bytes, 40), 16);
      EXPECT_TRUE(AllZero(bytes, 44, 48));
    });
  }
  // On a clip, and as a transition: the editor sequence (1280 x 720, 30 fps).
  auto onClip = OnClip();
  auto transition = Effect(project::NewObjectID(), project::NewObjectID(), AbstractPluginInstance::KindTransition);
  for (EffectInstance* effect : {onClip.get(), transition.get()}) {
    InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
      tagKavoTimelineInfo info;
      ASSERT_EQ(api.GetTimelineInfo(h, &info), 0);
      EXPECT_EQ(info.width, 1280);
      EXPECT_EQ(info.frameRateRounded, 30);
      EXPECT_EQ(info.frameCount, 300);
    });
  }
  // No such timeline.
  auto lost = Effect(project::NewObjectID(), project::NewObjectID());
  InPlugin(*lost, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoTimelineInfo info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(api.GetTimelineInfo(h, &info), -5);
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&info), 0, sizeof info));
  });
}

TEST_F(HostLayersTest, LayersAreCountedAndNamedInListOrder) {
  auto edit = project::CompositionAsset::Create(L"Edit", project::AudioVideoSettings(1920, 1080, 25.0, 100));
  s_.project->Assets().Add(edit);
  auto clip = project::AssetLayer::Create(L"Clip", s_.footage, 0, 100);
  auto named = project::TextLayer::Create(L"Cl\u00e9 de sol", 0, 100, nullptr);
  edit->AddLayer(clip);
  edit->AddLayer(named);
  auto effect = Effect(clip->ID(), edit->ID());
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    EXPECT_EQ(api.GetNumberOfLayers(h), 2);
    char id[40];
    char name[64];
    int kind = -1;
    api.GetLayerID(h, 0, id, name, sizeof name, &kind);
    EXPECT_EQ(std::string(id), LayersRef(clip));
    EXPECT_STREQ(name, "1 - Clip");
    EXPECT_EQ(kind, 0);
    api.GetLayerID(h, 1, id, name, sizeof name, &kind);
    EXPECT_STREQ(name, "2 - Cl\xc3\xa9 de sol");
    EXPECT_EQ(kind, 6);

    struct Cut {
      int size;
      const char* name;
    } cuts[] = {
        {8, "2 - Cl"},         // the two-byte letter does not fit whole: left out
        {9, "2 - Cl\xc3\xa9"},
        {1, ""},
    };
    for (const Cut& c : cuts) {
      std::memset(name, 'x', sizeof name);
      api.GetLayerID(h, 1, id, name, c.size, &kind);
      EXPECT_STREQ(name, c.name) << c.size;
    }
    // A size below 1 writes no name; null outputs are skipped.
    std::memset(name, 'x', sizeof name);
    api.GetLayerID(h, 1, id, name, 0, &kind);
    EXPECT_EQ(name[0], 'x');
    api.GetLayerID(h, 0, nullptr, nullptr, 64, nullptr);

    // Outside the list: the zero identifier, nothing else.
    kind = 99;
    std::strcpy(name, "kept");
    for (int index : {2, -1}) {
      api.GetLayerID(h, index, id, name, sizeof name, &kind);
      EXPECT_STREQ(id, "00000000-0000-0000-0000-000000000000");
      EXPECT_STREQ(name, "kept");
      EXPECT_EQ(kind, 99);
    }
  });
  // On the sequence there is no layer list.
  auto onClip = OnClip();
  InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
    EXPECT_EQ(api.GetNumberOfLayers(h), 0);
    char id[40] = "kept";
    api.GetLayerID(h, 0, id, nullptr, 0, nullptr);
    EXPECT_STREQ(id, "00000000-0000-0000-0000-000000000000");
  });
}

// --- creating and changing layers -------------------------------------------------------

TEST_F(HostLayersTest, PointLayerTakesStaticValuesForOneKeyAndKeyframesForMore) {
  auto effect = OnChild();
  const tagKavoLayerTransform keys[2] = {{100, 10.0f, 20.0f, 30.0f, 2.0f}, {900, -5.0f, 6.0f, -45.0f, 0.5f}};
  struct Case {
    int count;
    const tagKavoLayerTransform* keys;
    const char* name;
  } cases[] = {{1, keys, "One"}, {2, keys, "Two"}, {-3, keys, nullptr}, {2, nullptr, "None"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const size_t before = s_.main->LayerCount();
    char id[40] = {};
    InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
      api.CreatePointLayer(h, LayersRef(s_.child).c_str(), c.name, c.count, c.keys, id);
      // Read back by the plug-in: the uniform scale of the first key.
      if (c.count == 1) {
        double scale[3] = {};
        ASSERT_EQ(api.GetLayerScale(h, id, 0, scale), 0);
        EXPECT_EQ(scale[0], 2.0);
        EXPECT_EQ(scale[1], 2.0);
        EXPECT_EQ(scale[2], 2.0);
      }
    });
    ASSERT_EQ(s_.main->LayerCount(), before + 1);
    const auto layer = s_.main->FindLayerByID(zytl::ZyID::FromString(id));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Kind(), project::LayerKindPoint);
    EXPECT_EQ(layer->Name(), platform::Utf8ToWide(c.name ? c.name : ""));
    EXPECT_EQ(layer->StartFrame(), s_.child->StartFrame());
    EXPECT_EQ(layer->EndFrame(), s_.child->EndFrame());
    const auto& p = *layer->Properties();
    if (c.count == 1) {
      for (const char* property : {"position", "rotationZ", "scale"}) EXPECT_TRUE(p.IsStatic(property)) << property;
      EXPECT_EQ(project::StaticValueAs<project::Point3D>(p, "position"), project::Point3D(10.0f, 20.0f, 0.0f));
      EXPECT_EQ(project::StaticValueAs<float>(p, "rotationZ"), 30.0f);
      EXPECT_EQ(project::StaticValueAs<project::Scale3D>(p, "scale"), project::Scale3D(2.0, 2.0, 2.0));
    } else if (c.count == 2 && c.keys) {
      for (const char* property : {"position", "rotationZ", "scale"})
        EXPECT_EQ(p.KeyFrames(property)->Locations(), (std::vector<int>{100, 900})) << property;
      EXPECT_EQ(project::ValueAtTimeAs<project::Point3D>(p, "position", 900), project::Point3D(-5.0f, 6.0f, 0.0f));
      EXPECT_EQ(project::ValueAtTimeAs<float>(p, "rotationZ", 900), -45.0f);
      EXPECT_EQ(project::ValueAtTimeAs<project::Scale3D>(p, "scale", 100), project::Scale3D(2.0, 2.0, 2.0));
    } else {
      for (const char* property : {"position", "rotationZ", "scale"}) {
        EXPECT_TRUE(p.IsStatic(property)) << property;
        EXPECT_TRUE(p.StaticValue(property) == p.DefaultValue(property)) << property;
      }
    }
  }
}

TEST_F(HostLayersTest, PointLayerNeedsTheReferenceLayerAndTheApplication) {
  const tagKavoLayerTransform key{0, 1.0f, 2.0f, 3.0f, 1.0f};
  const size_t before = s_.main->LayerCount();
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    char id[40] = "kept";
    api.CreatePointLayer(h, project::NewObjectID().ToString().c_str(), "P", 1, &key, id);
    api.CreatePointLayer(h, "no identifier", "P", 1, &key, id);
    EXPECT_STREQ(id, "kept");
  });
  EXPECT_EQ(s_.main->LayerCount(), before);

  // A manager without the application's callbacks adds nothing and names nothing.
  auto alone = MakeManager();
  alone->SetCurrentUIProject(s_.project);
  auto file = probe_.Load(alone.get());
  auto unattached = Effect(s_.child->ID(), s_.main->ID(), AbstractPluginInstance::KindEffect, alone.get());
  InPlugin(
      *unattached,
      [&](KavoHost* h, const tagKavoAPI& api) {
        char id[40] = "kept";
        api.CreatePointLayer(h, LayersRef(s_.child).c_str(), "P", 1, &key, id);
        EXPECT_STREQ(id, "kept");
      },
      PluginFile::LayerChain(), file.get());
  EXPECT_EQ(s_.main->LayerCount(), before);
}

TEST_F(HostLayersTest, TransformKeysGoToTheTargetShiftedByTheStartTimes) {
  // Reference: child (starts at 800 ms); target: parent (400 ms).
  const tagKavoLayerTransform keys[2] = {{1000, 10.0f, 20.0f, 30.0f, 2.0f}, {1500, 1.0f, 2.0f, 3.0f, 0.25f}};
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.parent).c_str(), 2, keys);
  });
  const auto& p = *s_.parent->Properties();
  for (const char* property : {"position", "rotationZ", "scale"})
    EXPECT_EQ(p.KeyFrames(property)->Locations(), (std::vector<int>{600, 1100})) << property;
  EXPECT_EQ(project::ValueAtTimeAs<project::Point3D>(p, "position", 600), project::Point3D(10.0f, 20.0f, 0.0f));
  EXPECT_EQ(project::ValueAtTimeAs<float>(p, "rotationZ", 1100), 3.0f);
  EXPECT_EQ(project::ValueAtTimeAs<project::Scale3D>(p, "scale", 1100), project::Scale3D(0.25, 0.25, 0.25));
  const std::vector<std::string> calls = PropertyWrites();
  const std::string target = LayersRef(s_.parent);
  const std::vector<std::string> expected = {
      "SetPropertyValue(" + target + ", position, 600, key, 0)",
      "SetPropertyValue(" + target + ", rotationZ, 600, key, 0)",
      "SetPropertyValue(" + target + ", scale, 600, key, 0)",
      "SetPropertyValue(" + target + ", position, 1100, key, 0)",
      "SetPropertyValue(" + target + ", rotationZ, 1100, key, 0)",
      "SetPropertyValue(" + target + ", scale, 1100, key, 0)",
  };
  EXPECT_EQ(calls, expected);

  // One key: static values. No keys, or no target: nothing.
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.grade).c_str(), 1, keys);
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.title).c_str(), -1, keys);
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.title).c_str(), 2, nullptr);
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), project::NewObjectID().ToString().c_str(), 2, keys);
    api.ApplyTransformToLayer(h, "bad", LayersRef(s_.title).c_str(), 2, keys);
  });
  EXPECT_EQ(project::StaticValueAs<project::Point3D>(*s_.grade->Properties(), "position"),
            project::Point3D(10.0f, 20.0f, 0.0f));
  EXPECT_TRUE(s_.grade->Properties()->IsStatic("scale"));
  EXPECT_EQ(PropertyWrites().size(), expected.size() + 3);
}

TEST_F(HostLayersTest, TransformKeysOnClipsUseTwoDimensionalPositions) {
  const tagKavoLayerTransform keys[2] = {{0, 10.0f, 20.0f, 30.0f, 2.0f}, {500, 1.0f, 2.0f, 3.0f, 0.5f}};
  auto effect = OnClip();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    // Reference video clip at 333 ms, target text clip at 666 ms.
    api.ApplyTransformToLayer(h, LayersRef(s_.videoClip).c_str(), LayersRef(s_.textClip).c_str(), 2, keys);
  });
  const auto& p = *s_.textClip->Properties();
  EXPECT_EQ(p.KeyFrames("position")->Locations(), (std::vector<int>{333, 833}));
  EXPECT_EQ(project::ValueAtTimeAs<project::Point2D>(p, "position", 833), project::Point2D(1.0f, 2.0f));
}

// --- behaviour effects asking -----------------------------------------------------------

class HostLayersBehaviorTest : public HostLayersTest {
 protected:
  void SetUp() override {
    HostLayersTest::SetUp();
    behavior_ = behaviorProbe_.Wrap(manager_.get());
    behaviorFile_ = std::static_pointer_cast<PluginBehaviorEffect>(behavior_)->GetPluginFile();
  }
  void TearDown() override {
    HostLayersTest::TearDown();
    behaviorFile_.reset();
    behavior_.reset();
  }

  // The native behaviour effect on `layer`, between two others.
  std::shared_ptr<EffectInstance> BehaviorOn(const std::shared_ptr<AbstractLayer>& layer) {
    using project::testing::MatrixBehaviorPlugin;
    layer->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(
        std::make_shared<MatrixBehaviorPlugin>(Translation(5.0f, 6.0f, 0.0f)), layer->ID(), s_.main->ID()));
    auto effect = std::make_shared<EffectInstance>(AbstractPluginInstance::KindBehavior, project::NewObjectID(),
                                                   behavior_, manager_.get(), layer->ID(), s_.main->ID());
    layer->AddBehaviorEffect(effect);
    Matrix4 turn;
    turn(0, 0) = turn(1, 1) = 0.0f;
    turn(0, 1) = -1.0f;
    turn(1, 0) = 1.0f;
    layer->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(std::make_shared<MatrixBehaviorPlugin>(turn),
                                                              layer->ID(), s_.main->ID()));
    return effect;
  }

  // Inside the behaviour's transformation message (no custom user interface).
  void InBehavior(EffectInstance& effect, const Body& body) {
    LayersHookRun run{KAVO_MSG_TRANSFORMATION_AT_TIME, body};
    auto hook = behaviorProbe_.SetNotifyHook(RunLayersHook, &run);
    tagKavoBehaviorMC record;
    std::memset(&record, 0, sizeof record);
    behaviorFile_->TransformationAtTime(&effect, &record);
    ASSERT_TRUE(run.ran);
  }

  // Inside a custom user-interface message of the behaviour.
  void InCustomUI(EffectInstance& effect, const Body& body) {
    LayersHookRun run{KAVO_MSG_CUSTOM_UI_GAIN_FOCUS, body};
    auto hook = behaviorProbe_.SetNotifyHook(RunLayersHook, &run);
    behaviorFile_->CustomUIGainFocus(&effect, "id", "control", 0, 0, 0, 0, 1);
    ASSERT_TRUE(run.ran);
  }

  Probe behaviorProbe_{"kind_behavior"};
  std::shared_ptr<project::AbstractPlugin> behavior_;
  std::shared_ptr<PluginFile> behaviorFile_;
};

TEST_F(HostLayersBehaviorTest, OwnLayerWithoutItselfOutsideCustomUIAndInFullInside) {
  auto effect = BehaviorOn(s_.child);
  const int local = 1300 - 800;
  const Matrix4 without =
      s_.child->WorldTransformationAtTime(local, *s_.project, true, true, effect->ID(), true);
  const Matrix4 full = s_.child->WorldTransformationAtTime(local, *s_.project, true, true, zytl::ZyID(), true);
  ASSERT_FALSE(MatrixNear(without, full));
  const std::string ref = LayersRef(s_.child);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), 1300, &info), 0);
    EXPECT_TRUE(MatrixNear(without, info.worldTransform));
  });
  InCustomUI(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), 1300, &info), 0);
    EXPECT_TRUE(MatrixNear(full, info.worldTransform));
    // The pre-behaviour transformation always stops before the caller.
    float m[16];
    ASSERT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), 1300, m), 0);
    EXPECT_TRUE(MatrixNear(
        s_.child->WorldTransformationAtTime(local, *s_.project, true, false, effect->ID(), false), m));
  });
}

TEST_F(HostLayersBehaviorTest, DependenciesGiveTheIdentityWithEachCallersCode) {
  auto effect = BehaviorOn(s_.grandparent);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.child).c_str(), 1300, &info), -14);
    EXPECT_TRUE(MatrixNear(Matrix4(), info.worldTransform));
    EXPECT_EQ(info.kind, 0);  // the rest of the record is there
    tagLayerInfo old;
    EXPECT_EQ(api.GetLayerInfo(h, LayersRef(s_.child).c_str(), 1300, &old), -14);
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&old), 0, sizeof old));
    float m[16];
    EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(s_.child).c_str(), 1300, m), -10);
    EXPECT_TRUE(MatrixNear(Matrix4(), m));
    // An independent layer: relative to its origin.
    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.title).c_str(), 1300, &info), 0);
    EXPECT_TRUE(MatrixNear(World(*s_.title, 1300, false), info.worldTransform));
  });

  // A picker whose value is no identifier: the project's error is -10.
  class IntPicker : public project::testing::MatrixBehaviorPlugin {
   public:
    IntPicker() : MatrixBehaviorPlugin(Matrix4()) {}
    const std::vector<const char*>& ParentingChainLayerPickers() const override { return names_; }
    std::vector<const char*> names_{"target"};
  };
  auto picker = project::testing::MatrixBehaviorPlugin::MakeEffect(std::make_shared<IntPicker>(), s_.title->ID(),
                                                                   s_.main->ID());
  picker->Properties()->CreateProperty("target", 1);
  s_.title->AddBehaviorEffect(picker);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.title).c_str(), 1300, &info), -10);
    float m[16];
    EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(s_.title).c_str(), 1300, m), -10);
  });
}

TEST_F(HostLayersBehaviorTest, PickerRegisteredByTheNativePluginLeadsBack) {
  // The plug-in registers a parenting-chain layer picker during message 2.
  LayersHookRun setup{KAVO_MSG_QUERY_PROPERTIES, [](KavoHost* h, const tagKavoAPI& api) {
              api.CreateLayerPicker(h, u"Follow", "follow", 0x200);
            }};
  auto hook = behaviorProbe_.SetNotifyHook(RunLayersHook, &setup);
  // The native behaviour on the title picks the child; a behaviour on the
  // grandparent asking for the title depends on itself through it.
  auto follower = std::make_shared<EffectInstance>(AbstractPluginInstance::KindBehavior, project::NewObjectID(),
                                                   behavior_, manager_.get(), s_.title->ID(), s_.main->ID());
  ASSERT_TRUE(setup.ran);
  ASSERT_EQ(std::static_pointer_cast<PluginBehaviorEffect>(behavior_)->ParentingChainLayerPickers().size(), 1u);
  ASSERT_TRUE(follower->Properties()->HasProperty("follow"));
  follower->Properties()->SetStaticValue("follow", s_.child->ID());
  s_.title->AddBehaviorEffect(follower);
  auto effect = BehaviorOn(s_.grandparent);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.title).c_str(), 1300, &info), -14);
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.model).c_str(), 1300, &info), 0);
  });
}

// --- embedding compositions -------------------------------------------------------------

TEST_F(HostLayersTest, RenderLayerChainPlacesTheLayerInTheOuterCompositions) {
  // main is shown by a layer of "Outer", which is shown by a layer of "Top".
  auto outer = project::CompositionAsset::Create(L"Outer", project::AudioVideoSettings(1920, 1080, 25.0, 500));
  auto top = project::CompositionAsset::Create(L"Top", project::AudioVideoSettings(1920, 1080, 25.0, 500));
  s_.project->Assets().Add(outer);
  s_.project->Assets().Add(top);
  auto showsMain = project::AssetLayer::Create(L"Shows main", s_.main, 50, 300);
  auto showsOuter = project::AssetLayer::Create(L"Shows outer", outer, 25, 400);
  outer->AddLayer(showsMain);
  top->AddLayer(showsOuter);
  project::testing::Place(*showsMain, project::Point3D(100.0f, 0.0f, 0.0f), 0.5, 90.0f);
  project::testing::Place(*showsOuter, project::Point3D(0.0f, 300.0f, 0.0f), 2.0, 0.0f);
  const auto& assets = s_.project->Assets();
  const Matrix4 expected =
      showsOuter->OwnTransformationAtTime(1300 + showsMain->StartTime(assets), *s_.project, true, true) *
      showsMain->OwnTransformationAtTime(1300, *s_.project, true, true) * World(*s_.child, 1300);
  auto effect = OnChild();
  InPlugin(
      *effect,
      [&](KavoHost* h, const tagKavoAPI& api) {
        tagKavoLayerInfo info;
        ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.child).c_str(), 1300, &info), 0);
        EXPECT_TRUE(MatrixNear(expected, info.worldTransform));
      },
      PluginFile::LayerChain{showsOuter, showsMain});
}

// --- times at the ends of int -------------------------------------------------------------

// A plug-in may pass any int as a time. The own times of layers and clips
// that start after 0 and before it, and of the camera a camera-facing layer
// turns to, are taken from it without overflow (saturated to int).
TEST_F(HostLayersTest, TimesAtTheEndsOfIntReachTheLayerAndClipCallbacks) {
  auto early = project::AssetLayer::Create(L"Early", s_.footage, -20, 120);  // -800 ms
  s_.main->AddLayer(early);
  auto earlyClip = project::AssetVisualObject::Create(L"Early clip", s_.footage->ID(), -10, 110);
  s_.sequence->AddVisualObject(earlyClip);
  // A camera over every frame an int time can name.
  s_.main->AddLayer(project::CameraLayer::Create(L"Long camera", -60000000, 60000000));
  auto onLayer = OnChild();
  auto onClip = OnClip();
  const auto& assets = s_.project->Assets();
  auto local = [](int time, int start) {
    return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(time) - start, INT_MIN, INT_MAX));
  };
  auto finite = [](const float* m) { return std::all_of(m, m + 16, [](float v) { return std::isfinite(v); }); };

  for (const bool facing : {false, true}) {
    for (const auto& layer : {s_.child, early}) {
      layer->Set3D(facing);
      layer->SetOrientationMode(facing ? project::OrientationFacingCamera : project::OrientationFree);
    }
    for (const int time : {INT_MIN, INT_MAX}) {
      SCOPED_TRACE(std::string(facing ? "facing the camera, " : "") + std::to_string(time));
      InPlugin(*onLayer, [&](KavoHost* h, const tagKavoAPI& api) {
        for (const auto& layer : {s_.child, early}) {
          const std::string ref = LayersRef(layer);
          const int own = local(time, layer->StartTime(assets));
          tagKavoLayerInfo info;
          ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), time, &info), 0);
          EXPECT_TRUE(finite(info.worldTransform));
          if (!facing) {
            EXPECT_TRUE(MatrixNear(
                layer->WorldTransformationAtTime(own, *s_.project, true, true, zytl::ZyID(), true),
                info.worldTransform));
          }
          tagLayerInfo old;
          EXPECT_EQ(api.GetLayerInfo(h, ref.c_str(), time, &old), 0);
          float m[16];
          EXPECT_EQ(api.GetOriginTransformation(h, ref.c_str(), time, m), 0);
          EXPECT_TRUE(MatrixNear(layer->OriginTransformationAtTime(own, *s_.project), m));
          EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), time, m), 0);
          EXPECT_TRUE(finite(m));
          EXPECT_EQ(api.GetLayerPixelTransform(h, ref.c_str(), time, m), 0);
        }
      });
    }
  }

  for (const int time : {INT_MIN, INT_MAX}) {
    SCOPED_TRACE(time);
    InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
      for (const auto& clip : {s_.videoClip, earlyClip}) {
        const std::string ref = LayersRef(clip);
        const int own = local(time, clip->StartTime(*s_.sequence));
        tagKavoLayerInfo info;
        ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), time, &info), 0);
        EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(*s_.project, own, true, zytl::ZyID()),
                               info.worldTransform));
        float m[16];
        EXPECT_EQ(api.GetOriginTransformation(h, ref.c_str(), time, m), 0);
        EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), time, m), 0);
        EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(*s_.project, own, false, onClip->ID()), m));
        EXPECT_EQ(api.GetLayerPixelTransform(h, ref.c_str(), time, m), 0);
      }
    });
  }
}

}  // namespace
}  // namespace kavo::pendrel
