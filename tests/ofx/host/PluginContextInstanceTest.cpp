// What the parameters ask of an OpenFX instance: the running action's time
// and project instance per thread, the frame rate, the plug-in's own edits
// and the manager's change reason.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/PluginContext.h"
#include "ofxImageEffect.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using kavo::pendrel::ofxtest::FakePluginManager;
using kavo::pendrel::ofxtest::FakeRenderManager;

namespace {

// Each n gives its own pointer, n * 0x100, so 9 gives 0x900 and 5 gives 0x500; the tests tell an
// instance's own project instance apart from the effects only by comparing these addresses.
project::AbstractPluginInstance* FakeProjectInstance(uintptr_t n) {
  // Only compared, never used.
  return reinterpret_cast<project::AbstractPluginInstance*>(n * 0x100);
}

// A project effect instance with `instance` as its plug-in data.
std::shared_ptr<project::EffectInstance> Served(FakePluginManager& manager,
                                                const std::shared_ptr<OFX::PluginContextInstance>& instance) {
  // The effect has no plug-in wrapper and empty IDs; only the manager is real, which is all the
  // action bookkeeping below needs.
  auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect, zytl::ZyID(),
                                                          nullptr, &manager, zytl::ZyID(), zytl::ZyID());
  // With no plug-in data the effect is not served by any OpenFX instance, which is the stranger
  // case of the fallback test.
  if (instance) effect->SetPluginData(instance);
  return effect;
}

// Two threads each run one action on the same instance, and each must read back its own time and
// effect even while the other's action is running.
TEST(PluginContextInstance, EachThreadSeesItsOwnActionTimeAndEffectInstance) {
  FakePluginManager manager;
  auto instance = std::make_shared<OFX::PluginContextInstance>(&manager, &manager, FakeProjectInstance(9));
  const auto first = Served(manager, instance);
  const auto second = Served(manager, instance);
  EXPECT_EQ(instance->CurrentActionTime(), 0.0);
  EXPECT_EQ(instance->CurrentActionName(), nullptr);

  // The phases form a handshake. At 1 the worker's action has begun, at 2 the main one has begun,
  // at 3 the worker has read its values and at 4 it may end. Both actions therefore overlap
  // whenever either thread reads.
  std::atomic<int> phase{0};
  double seenByWorker = -1;
  project::AbstractPluginInstance* instanceSeenByWorker = nullptr;
  std::thread worker([&] {
    // A render action at time 48, passed true, so IsInRenderAction below is true only because of
    // this one.
    auto action = instance->BeginPluginAction(second.get(), kOfxImageEffectActionRender, 48.0, true);
    // Set only after the action has begun, so the main thread never starts its own first.
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    seenByWorker = instance->CurrentActionTime();
    instanceSeenByWorker = instance->CurrentEffectInstance();
    phase = 3;
    while (phase.load() != 4) std::this_thread::yield();
  });
  while (phase.load() != 1) std::this_thread::yield();
  {
    // The action lasts until the closing brace, then ends while the worker's is still running.
    auto action = instance->BeginPluginAction(first.get(), kOfxActionInstanceChanged, 12.0, false);
    phase = 2;
    while (phase.load() != 3) std::this_thread::yield();
    EXPECT_EQ(instance->CurrentActionTime(), 12.0);
    EXPECT_EQ(instance->CurrentEffectInstance(), first.get());
    EXPECT_STREQ(instance->CurrentActionName(), kOfxActionInstanceChanged);
  }
  // This thread's action has ended: a thread with none of its own sees the
  // newest running action of any thread (the worker's).
  EXPECT_EQ(instance->CurrentActionTime(), 48.0);
  // With nothing of its own running, this thread falls back to the worker's action and gets its
  // effect, second.
  EXPECT_EQ(instance->CurrentEffectInstance(), second.get());
  EXPECT_TRUE(instance->IsInRenderAction());
  // Lets the worker end its action and return; join waits for that before the after-state is
  // checked.
  phase = 4;
  worker.join();
  EXPECT_EQ(seenByWorker, 48.0);
  EXPECT_EQ(instanceSeenByWorker, second.get());
  // Nothing runs: time 0, and off the render thread the instance's own
  // project instance.
  EXPECT_EQ(instance->CurrentActionTime(), 0.0);
  // With no actions left, the answer is the project instance given to the constructor, 0x900.
  EXPECT_EQ(instance->CurrentEffectInstance(), FakeProjectInstance(9));
  EXPECT_FALSE(instance->IsInRenderAction());
}

// An action may name an effect whose plug-in data is not this instance. Its time is still
// answered, but the effect given back is the instance's own, 0x900.
TEST(PluginContextInstance, AnActionForAProjectInstanceItDoesNotServeFallsBackToItsOwn) {
  FakePluginManager manager;
  auto instance = std::make_shared<OFX::PluginContextInstance>(&manager, &manager, FakeProjectInstance(9));
  const auto stranger = Served(manager, nullptr);
  auto action = instance->BeginPluginAction(stranger.get(), kOfxActionInstanceChanged, 2.0, false);
  EXPECT_EQ(instance->CurrentEffectInstance(), FakeProjectInstance(9));
  EXPECT_EQ(instance->CurrentActionTime(), 2.0);
}

// Nested actions stack per thread: leaving the inner scope uncovers the outer action's time, 3.
TEST(PluginContextInstance, NestedActionsOnOneThreadAnswerTheNewest) {
  OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
  auto outer = instance.BeginPluginAction(nullptr, kOfxActionBeginInstanceChanged, 3.0, false);
  {
    auto inner = instance.BeginPluginAction(nullptr, kOfxActionInstanceChanged, 4.0, false);
    EXPECT_EQ(instance.CurrentActionTime(), 4.0);
  }
  EXPECT_EQ(instance.CurrentActionTime(), 3.0);
  // Null was given both to the action and to the constructor, so there is nothing to fall back to.
  EXPECT_EQ(instance.CurrentEffectInstance(), nullptr) << "no project instance at all";
}

// A thread's actions on two instances interleave, end out of order, and
// one outlives its scope on another thread: each instance answers its own
// newest running action of the thread, and an ended one is never answered.
TEST(PluginContextInstance, AThreadsActionsOnTwoInstancesEndingInAnyOrder) {
  // Actions are kept apart per instance: b's action at time 2 is never seen through a, and a's
  // never through b.
  OFX::PluginContextInstance a(nullptr, nullptr, nullptr), b(nullptr, nullptr, nullptr);
  auto a1 = a.BeginPluginAction(nullptr, kOfxActionInstanceChanged, 1.0, false);
  auto b1 = b.BeginPluginAction(nullptr, kOfxActionInstanceChanged, 2.0, false);
  auto a2 = a.BeginPluginAction(nullptr, kOfxImageEffectActionRender, 3.0, true);
  EXPECT_EQ(a.CurrentActionTime(), 3.0);
  EXPECT_EQ(b.CurrentActionTime(), 2.0);
  // Ending an older action while a newer one runs leaves the newer one, time 3, as the answer.
  a1.reset();  // ends below a newer one
  EXPECT_EQ(a.CurrentActionTime(), 3.0);
  a2.reset();
  // With all of a's actions ended, a answers time 0 and a null name, while b still answers 2.
  EXPECT_EQ(a.CurrentActionTime(), 0.0);
  EXPECT_EQ(a.CurrentActionName(), nullptr);
  EXPECT_EQ(b.CurrentActionTime(), 2.0);

  // An action handed to another thread runs until that thread lets go;
  // meanwhile this thread, which began it, still sees it as its own.
  auto a3 = a.BeginPluginAction(nullptr, kOfxImageEffectActionRender, 5.0, true);
  std::atomic<int> phase{0};
  // The action is moved into the thread, so it ends when the keeper resets it, not when this scope
  // ends.
  std::thread keeper([held = std::move(a3), &phase]() mutable {
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    held.reset();
    phase = 3;
  });
  while (phase.load() != 1) std::this_thread::yield();
  // The action is still running, and the thread that began it still reads 5.
  EXPECT_EQ(a.CurrentActionTime(), 5.0);
  phase = 2;
  keeper.join();
  // After the keeper has reset the action and been joined, nothing is left on a.
  EXPECT_EQ(a.CurrentActionTime(), 0.0);
  b1.reset();
  EXPECT_EQ(b.CurrentActionTime(), 0.0);

  // Many actions ended out of order leave nothing behind that is answered.
  std::vector<std::shared_ptr<OFX::PluginActionHelper>> many;
  // Times 0 to 99; the even ones, 0 to 98, are then ended out of order.
  for (int i = 0; i < 100; ++i) many.push_back(a.BeginPluginAction(nullptr, kOfxActionInstanceChanged, i, false));
  for (int i = 0; i < 100; i += 2) many[static_cast<size_t>(i)].reset();
  // The newest, 99, is still running and is answered.
  EXPECT_EQ(a.CurrentActionTime(), 99.0);
  many.back().reset();
  // Ending 99 skips the ended 98 and answers 97, the newest still running.
  EXPECT_EQ(a.CurrentActionTime(), 97.0);
  many.clear();
  EXPECT_EQ(a.CurrentActionTime(), 0.0);
}

// A thread the render manager names as its render thread gets a null effect when no action runs,
// not the instance's own.
TEST(PluginContextInstance, OnTheRenderThreadWithoutAnActionThereIsNoEffectInstance) {
  FakePluginManager manager;
  auto renderManager = std::make_shared<FakeRenderManager>();
  renderManager->renderThread = std::this_thread::get_id();
  manager.renderManager = renderManager;
  OFX::PluginContextInstance instance(&manager, &manager, FakeProjectInstance(5));
  EXPECT_EQ(instance.CurrentEffectInstance(), nullptr);
  // A default thread id names no thread, so this thread is no longer the render thread and the own
  // instance, 0x500, comes back.
  renderManager->renderThread = std::thread::id();
  EXPECT_EQ(instance.CurrentEffectInstance(), FakeProjectInstance(5));
}

// Both the property and FrameRate start at 25, so 50 frames come to 2 seconds, 2000 ms.
TEST(PluginContextInstance, FrameRateIsTwentyFiveUntilSet) {
  OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
  double rate = 0;
  ASSERT_EQ(instance.GetPropertySet().GetDouble(kOfxImageEffectPropFrameRate, 0, &rate), kOfxStatOK);
  EXPECT_EQ(rate, 25.0);
  EXPECT_EQ(instance.FrameRate(), 25.0);
  EXPECT_EQ(instance.FrameToMs(50.0), 2000);
  // The plug-in may not set it; the host does.
  EXPECT_EQ(instance.GetPropertySet().SetDouble(kOfxImageEffectPropFrameRate, 0, 30.0), 9);
  instance.SetFrameRate(30.0);
  ASSERT_EQ(instance.GetPropertySet().GetDouble(kOfxImageEffectPropFrameRate, 0, &rate), kOfxStatOK);
  EXPECT_EQ(rate, 30.0);
  // One frame at 30 fps is 33.3 ms, answered as 33.
  EXPECT_EQ(instance.FrameToMs(1.0), 33);
  instance.SetFrameRate(0.0);
  // A zero rate gives 0 rather than dividing by it.
  EXPECT_EQ(instance.FrameToMs(10.0), 0);
}

// A new instance carries a 1920 by 1080 project size and a duration of 1000. The plug-in may set
// its instance data and sequential render, but not the context.
TEST(PluginContextInstance, StartingPropertiesAndWhatThePluginMaySet) {
  OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
  OFX::PropertyMap& properties = instance.GetPropertySet();
  const char* type = nullptr;
  ASSERT_EQ(properties.GetString(kOfxPropType, 0, &type), kOfxStatOK);
  EXPECT_STREQ(type, kOfxTypeImageEffectInstance);
  double size[2] = {};
  ASSERT_EQ(properties.GetDoubleN(kOfxImageEffectPropProjectSize, 2, size), kOfxStatOK);
  EXPECT_EQ(size[0], 1920);
  EXPECT_EQ(size[1], 1080);
  double duration = 0;
  ASSERT_EQ(properties.GetDouble(kOfxImageEffectInstancePropEffectDuration, 0, &duration), kOfxStatOK);
  EXPECT_EQ(duration, 1000.0);
  int data = 0;
  EXPECT_EQ(properties.SetPointer(kOfxPropInstanceData, 0, &data), kOfxStatOK);
  EXPECT_EQ(properties.SetInt(kOfxImageEffectInstancePropSequentialRender, 0, 1), kOfxStatOK);
  EXPECT_EQ(properties.SetString(kOfxImageEffectPropContext, 0, kOfxImageEffectContextFilter), 9);
  // The instance is an image-effect handle.
  const void* handle = static_cast<const OFX::AbstractHandle*>(static_cast<OFX::ImageEffectHandle*>(&instance));
  // Accepting the handle as an image effect gives back the same instance.
  EXPECT_EQ(OFX::AcceptHandleAs<OFX::PluginContextInstance>(handle, OFX::HandleKindImageEffect), &instance);
  EXPECT_EQ(instance.GetParamSet().GetOwnerInstance(), nullptr);
}

// Each guard adds one edit while it lives and takes it away when destroyed, so nested guards count
// 2 and then 1.
TEST(PluginContextInstance, ModifyGuardCountsNestedEditsAndUndoesItsCount) {
  FakePluginManager manager;
  OFX::PluginContextInstance instance(&manager, &manager, nullptr);
  EXPECT_FALSE(instance.IsPluginModifyingParam());
  {
    auto outer = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
    EXPECT_TRUE(instance.IsPluginModifyingParam());
    {
      auto inner = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
      EXPECT_EQ(instance.PluginParamEditCount(false), 2);
    }
    EXPECT_EQ(instance.PluginParamEditCount(false), 1);
    EXPECT_TRUE(instance.IsPluginModifyingParam());
  }
  EXPECT_EQ(instance.PluginParamEditCount(false), 0);
  EXPECT_FALSE(instance.IsPluginModifyingParam());

  // Edits on the render thread are counted apart from the interface's.
  auto renderManager = std::make_shared<FakeRenderManager>();
  // The render manager is installed before the thread starts, and the thread then names itself the
  // render thread, so its edit counts on the render side only.
  manager.renderManager = renderManager;
  std::thread render([&] {
    renderManager->renderThread = std::this_thread::get_id();
    auto guard = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
    EXPECT_TRUE(instance.IsPluginModifyingParam());
    EXPECT_EQ(instance.PluginParamEditCount(true), 1);
    EXPECT_EQ(instance.PluginParamEditCount(false), 0);
  });
  render.join();
  // The thread's guard ended with the thread, so the render count is back to 0.
  EXPECT_EQ(instance.PluginParamEditCount(true), 0);
  EXPECT_FALSE(instance.IsPluginModifyingParam());

  // Many threads at once leave the counts where they started.
  std::vector<std::thread> threads;
  // 8 threads each make and drop 500 guards concurrently; when all are joined, both counts must be
  // 0 again.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) auto guard = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(instance.PluginParamEditCount(false), 0);
  EXPECT_EQ(instance.PluginParamEditCount(true), 0);
}

// The change reason is read from the source given to the constructor, 2 here; with no source it is
// 0.
TEST(PluginContextInstance, ChangeReasonAndManagerComeFromWhatItWasGiven) {
  FakePluginManager manager;
  manager.changeReason = 2;
  OFX::PluginContextInstance instance(&manager, &manager, nullptr);
  EXPECT_EQ(instance.GetPluginManager(), &manager);
  EXPECT_EQ(instance.GetChangeReasonSource(), &manager);
  EXPECT_EQ(instance.PropertyChangeReason(), 2);
  OFX::PluginContextInstance bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.PropertyChangeReason(), 0);
}

}  // namespace

namespace {

// A context no plug-in stands behind, with the clips, cameras and lights a
// plug-in would define in it.
std::shared_ptr<OFX::PluginContext> BareContext(OFX::Properties::ContextType type,
                                                const std::vector<std::string>& clips,
                                                const std::vector<std::string>& cameras = {},
                                                const std::vector<std::string>& lights = {}) {
  // The context has no plug-in and every definition gets null properties, so only the names and
  // their order matter.
  auto context = std::make_shared<OFX::PluginContext>(nullptr, type);
  for (const std::string& name : clips) context->ClipDefine(name.c_str(), nullptr);
  for (const std::string& name : cameras) context->CameraDefine(name.c_str(), nullptr);
  for (const std::string& name : lights) context->LightsDefine(name.c_str(), nullptr);
  return context;
}

// One context and its clip names, with the clip the instance should pick as its main input.
struct MainInputCase {
  OFX::Properties::ContextType context;
  std::vector<std::string> clips;
  const char* expected;  // null: none
};

TEST(PluginContextInstance, MainInputClipByContext) {
  using C = OFX::Properties::ContextType;
  // Names must match exactly, so "source" gives none. A transition picks SourceFrom. A general
  // context prefers Source, then SourceFrom, then Matte, and a generator has no main input even
  // when it has a Source.
  const MainInputCase cases[] = {
      {C::ContextFilter, {"Output", "Source"}, "Source"},
      {C::ContextFilter, {"Output", "source"}, nullptr},
      {C::ContextTransition, {"SourceTo", "SourceFrom", "Output"}, "SourceFrom"},
      {C::ContextGeneral, {"Output", "Matte"}, "Matte"},
      {C::ContextGeneral, {"Output", "SourceFrom", "Source"}, "Source"},
      {C::ContextGeneral, {"Output", "SourceFrom", "Matte"}, "SourceFrom"},
      {C::ContextGeneral, {"Output"}, nullptr},
      {C::ContextGenerator, {"Output", "Source"}, nullptr},
  };
  for (const MainInputCase& c : cases) {
    OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
    instance.SetContext(BareContext(c.context, c.clips));
    // SetContext sets the instance up and makes one clip instance per defined clip, Output
    // included.
    ASSERT_TRUE(instance.IsSetUp());
    ASSERT_EQ(instance.Clips().size(), c.clips.size());
    const auto main = instance.MainInputClip();
    if (c.expected == nullptr) {
      EXPECT_EQ(main, nullptr) << c.clips.size() << " clips, context " << c.context;
    } else {
      ASSERT_NE(main, nullptr) << c.expected;
      EXPECT_EQ(main->Name(), c.expected);
    }
  }
}

TEST(PluginContextInstance, ClipsCamerasAndLightsAreMadeOnceAndFoundByExactName) {
  auto context = BareContext(OFX::Properties::ContextFilter, {"Source", "Output"}, {"OfxKelvroDefaultCamera", "Rig"},
                             {"OfxKelvroDefaultLights"});
  OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
  instance.SetContext(context);
  // Set up once: a second context replaces the context only.
  instance.SetContext(BareContext(OFX::Properties::ContextGeneral, {"Other"}));
  ASSERT_EQ(instance.Clips().size(), 2u);
  ASSERT_EQ(instance.Cameras().size(), 2u);
  ASSERT_EQ(instance.Lights().size(), 1u);
  const char* contextName = nullptr;
  instance.GetPropertySet().GetString(kOfxImageEffectPropContext, 0, &contextName);
  EXPECT_STREQ(contextName, kOfxImageEffectContextFilter);
  // No plug-in to describe the context: nothing is created, nothing sent.
  EXPECT_FALSE(instance.CreateInstance(nullptr));

  // Everything below goes through the host's suite tables with the instance's effect handle, as a
  // plug-in would call them.
  const OfxImageEffectHandle effect = OFX::EffectHandleOf(&instance);
  OFX::OFXGlobalHost host{"Host", false, nullptr};
  const OfxImageEffectSuiteV1& suite = host.Tables().imageEffectSuite;
  OfxImageClipHandle clip = nullptr;
  OfxPropertySetHandle clipProperties = nullptr;
  ASSERT_EQ(suite.clipGetHandle(effect, "Source", &clip, &clipProperties), kOfxStatOK);
  // The clip handle and the clip property-set handle are one pointer, and clipGetPropertySet gives
  // back that same pointer.
  EXPECT_EQ(reinterpret_cast<void*>(clip), reinterpret_cast<void*>(clipProperties)) << "a clip is its own set";
  OfxPropertySetHandle viaSuite = nullptr;
  ASSERT_EQ(suite.clipGetPropertySet(clip, &viaSuite), kOfxStatOK);
  EXPECT_EQ(viaSuite, clipProperties);
  // Read-only, with the values of a new clip.
  OFX::PropertyMap& properties = *instance.Clips()[0];
  int connected = -1;
  ASSERT_EQ(properties.GetInt(kOfxImageClipPropConnected, 0, &connected), kOfxStatOK);
  EXPECT_EQ(connected, 0);
  double range[2] = {-1, -1};
  ASSERT_EQ(properties.GetDoubleN(kOfxImageEffectPropFrameRange, 2, range), kOfxStatOK);
  // The range's upper end is 1000, the same as the instance's starting duration.
  EXPECT_EQ(range[1], 1000.0);
  const char* depth = nullptr;
  ASSERT_EQ(properties.GetString(kOfxImageEffectPropPixelDepth, 0, &depth), kOfxStatOK);
  EXPECT_STREQ(depth, kOfxBitDepthByte) << "no float or short depth declared";
  EXPECT_EQ(properties.SetInt(kOfxImageClipPropConnected, 0, 1), kOfxStatErrBadHandle) << "read-only";

  // Lookups are by exact name. A miss is printed, once under "clip not found" from the suite and
  // once under "clip instance not found" from FindClip.
  testing::internal::CaptureStdout();
  EXPECT_EQ(suite.clipGetHandle(effect, "source", &clip, nullptr), kOfxStatErrUnknown);
  EXPECT_EQ(instance.FindClip("SOURCE"), nullptr);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("OFX clip not found: source\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("OFX clip instance not found: SOURCE\n"), std::string::npos) << printed;

  // Cameras: the default one is connected from the start.
  const OfxKelvro3DSuiteV1& kelvro = host.Tables().kelvro3DSuite;
  // Cameras keep their definition order, so the default camera is first and connected while "Rig"
  // is not.
  OfxKelvroCameraHandle camera = nullptr;
  OfxPropertySetHandle cameraProperties = nullptr;
  ASSERT_EQ(kelvro.cameraGetHandle(effect, "Rig", &camera, &cameraProperties), kOfxStatOK);
  OfxPropertySetHandle viaCamera = nullptr;
  ASSERT_EQ(kelvro.cameraGetPropertySet(camera, &viaCamera), kOfxStatOK);
  EXPECT_EQ(viaCamera, cameraProperties);
  EXPECT_FALSE(instance.Cameras()[1]->IsConnected());
  EXPECT_TRUE(instance.Cameras()[0]->IsConnected());
  OfxKelvroLightsHandle lights = nullptr;
  ASSERT_EQ(kelvro.lightsGetHandle(effect, "OfxKelvroDefaultLights", &lights, nullptr), kOfxStatOK);
  testing::internal::CaptureStdout();
  // Camera and lights names are also matched exactly, and each miss is printed.
  EXPECT_EQ(kelvro.cameraGetHandle(effect, "rig", &camera, nullptr), kOfxStatErrUnknown);
  EXPECT_EQ(kelvro.lightsGetHandle(effect, "Spots", &lights, nullptr), kOfxStatErrUnknown);
  const std::string missing = testing::internal::GetCapturedStdout();
  EXPECT_NE(missing.find("OFX camera not found: rig\n"), std::string::npos) << missing;
  EXPECT_NE(missing.find("OFX Lights not found: Spots\n"), std::string::npos) << missing;
  // An instance defines nothing.
  EXPECT_EQ(suite.clipDefine(effect, "More", nullptr), kOfxStatErrUnsupported);
}

// 10 frames at 25 fps give 400 ms and a zero rate gives 0. One frame back at 25 fps, -40 ms
// exactly, answers -39.
TEST(PluginContextInstance, FrameToMsRoundsAsTheParametersDo) {
  struct Case {
    double rate, time;
    int ms;
  } const cases[] = {{25.0, 10.0, 400}, {25.0, 0.0, 0}, {0.0, 10.0, 0}, {30.0, 1.0, 33}, {25.0, -1.0, -39}};
  for (const Case& c : cases) {
    OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
    instance.SetFrameRate(c.rate);
    EXPECT_EQ(instance.FrameToMs(c.time), c.ms) << c.time << " at " << c.rate;
  }
}

// A guard gives its count back to the side it took it from. Begun on the render thread, it still
// ends on the render side after the thread has stopped being the render thread, and leaves the
// interface side's edit open.
TEST(PluginContextInstance, AGuardGivesBackTheCountItTook) {
  FakePluginManager manager;
  auto renderManager = std::make_shared<FakeRenderManager>();
  manager.renderManager = renderManager;
  OFX::PluginContextInstance instance(&manager, &manager, nullptr);
  renderManager->renderThread = std::this_thread::get_id();
  auto guard = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
  EXPECT_EQ(instance.PluginParamEditCount(true), 1);
  // The thread stops being the render thread while the edit runs.
  renderManager->renderThread = std::thread::id();
  auto interfaceGuard = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
  EXPECT_EQ(instance.PluginParamEditCount(false), 1);
  guard.reset();
  EXPECT_EQ(instance.PluginParamEditCount(true), 0);
  EXPECT_EQ(instance.PluginParamEditCount(false), 1) << "the interface side's edit is still open";
  interfaceGuard.reset();
  EXPECT_EQ(instance.PluginParamEditCount(false), 0);
}

// With no action, the render scale reads 1 and the frame width 0. Without a render manager any
// thread counts as a render call.
TEST(PluginContextInstance, ActionReadersAndHeldObjects) {
  FakePluginManager manager;
  OFX::PluginContextInstance instance(&manager, &manager, nullptr);
  EXPECT_EQ(instance.CurrentRenderScale(), 1.0f);
  EXPECT_EQ(instance.CurrentFrameWidth(), 0);
  // No render manager: counted as a render call.
  EXPECT_TRUE(instance.IsRenderCall());
  auto renderManager = std::make_shared<FakeRenderManager>();
  manager.renderManager = renderManager;
  EXPECT_FALSE(instance.IsRenderCall()) << "a render manager says this is not its thread";
  auto held = std::make_shared<int>(3);
  // With no action running there is nothing to hold the object for, so it is refused.
  EXPECT_FALSE(instance.HoldForCurrentAction(held));
  std::weak_ptr<int> watch = held;
  {
    // This action also carries a 640 by 480 frame, render scale 0.5 and pixel aspect 2. Passing
    // true makes it a render call even though the render manager names another thread.
    auto action = instance.BeginPluginAction(nullptr, kOfxImageEffectActionGetRegionOfDefinition, 2.0, true, 640, 480,
                                             0.5f, 2.0f);
    EXPECT_EQ(instance.CurrentFrameWidth(), 640);
    EXPECT_EQ(instance.CurrentFrameHeight(), 480);
    EXPECT_EQ(instance.CurrentRenderScale(), 0.5f);
    EXPECT_EQ(instance.CurrentPixelAspectRatio(), 2.0f);
    EXPECT_TRUE(instance.IsRenderCall());
    EXPECT_TRUE(instance.IsInRenderAction());
    // The action keeps its own reference, so the object outlives the caller's reset until the
    // action ends.
    EXPECT_TRUE(instance.HoldForCurrentAction(held));
    held.reset();
    EXPECT_FALSE(watch.expired()) << "held by the action";
    EXPECT_EQ(instance.CameraTransformAt(nullptr, 2.0), nullptr);
  }
  EXPECT_TRUE(watch.expired()) << "let go with the action";
  {
    // Passing true makes a render call, but IsInRenderAction also asks which action it is, and
    // instance changed is not one of them.
    auto action = instance.BeginPluginAction(nullptr, kOfxActionInstanceChanged, 2.0, true);
    EXPECT_FALSE(instance.IsInRenderAction()) << "not one of the render actions";
  }
  // The GL detach action under its published text, with the leading "k".
  for (const char* name : {"kOfxActionOpenGLContextDetached", "OfxActionOpenGLContextAttached"}) {
    // Both spellings, with and without the leading "k", count as render actions.
    auto action = instance.BeginPluginAction(nullptr, name, 2.0, true);
    EXPECT_TRUE(instance.IsInRenderAction()) << name;
  }
}

}  // namespace
