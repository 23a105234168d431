// What the parameters ask of an OpenFX instance: the running action's time
// and project instance per thread, the frame rate, the plug-in's own edits
// and the manager's change reason.
#include <gtest/gtest.h>

#include <thread>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofxImageEffect.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using kavo::pendrel::ofxtest::FakePluginManager;
using kavo::pendrel::ofxtest::FakeRenderManager;

namespace {

project::AbstractPluginInstance* FakeProjectInstance(uintptr_t n) {
  // Only compared, never used.
  return reinterpret_cast<project::AbstractPluginInstance*>(n * 0x100);
}

TEST(PluginContextInstance, EachThreadSeesItsOwnActionTimeAndEffectInstance) {
  FakePluginManager manager;
  OFX::PluginContextInstance instance(&manager, &manager, FakeProjectInstance(9));
  EXPECT_EQ(instance.CurrentActionTime(), 0.0);
  EXPECT_EQ(instance.CurrentActionName(), nullptr);

  std::atomic<int> phase{0};
  double seenByWorker = -1;
  project::AbstractPluginInstance* instanceSeenByWorker = nullptr;
  std::thread worker([&] {
    auto action = instance.BeginPluginAction(FakeProjectInstance(2), kOfxImageEffectActionRender, 48.0, true);
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    seenByWorker = instance.CurrentActionTime();
    instanceSeenByWorker = instance.CurrentEffectInstance();
    phase = 3;
    while (phase.load() != 4) std::this_thread::yield();
  });
  while (phase.load() != 1) std::this_thread::yield();
  {
    auto action = instance.BeginPluginAction(FakeProjectInstance(1), kOfxActionInstanceChanged, 12.0, false);
    phase = 2;
    while (phase.load() != 3) std::this_thread::yield();
    EXPECT_EQ(instance.CurrentActionTime(), 12.0);
    EXPECT_EQ(instance.CurrentEffectInstance(), FakeProjectInstance(1));
    EXPECT_STREQ(instance.CurrentActionName(), kOfxActionInstanceChanged);
  }
  // This thread's action has ended: a thread with none of its own sees the
  // newest running action of any thread (the worker's).
  EXPECT_EQ(instance.CurrentActionTime(), 48.0);
  EXPECT_EQ(instance.CurrentEffectInstance(), FakeProjectInstance(2));
  phase = 4;
  worker.join();
  EXPECT_EQ(seenByWorker, 48.0);
  EXPECT_EQ(instanceSeenByWorker, FakeProjectInstance(2));
  // Nothing runs: time 0, and off the render thread the instance's own
  // project instance.
  EXPECT_EQ(instance.CurrentActionTime(), 0.0);
  EXPECT_EQ(instance.CurrentEffectInstance(), FakeProjectInstance(9));
}

TEST(PluginContextInstance, NestedActionsOnOneThreadAnswerTheNewest) {
  OFX::PluginContextInstance instance(nullptr, nullptr, nullptr);
  auto outer = instance.BeginPluginAction(nullptr, kOfxActionBeginInstanceChanged, 3.0, false);
  {
    auto inner = instance.BeginPluginAction(nullptr, kOfxActionInstanceChanged, 4.0, false);
    EXPECT_EQ(instance.CurrentActionTime(), 4.0);
  }
  EXPECT_EQ(instance.CurrentActionTime(), 3.0);
  EXPECT_EQ(instance.CurrentEffectInstance(), nullptr) << "no project instance at all";
}

TEST(PluginContextInstance, OnTheRenderThreadWithoutAnActionThereIsNoEffectInstance) {
  FakePluginManager manager;
  auto renderManager = std::make_shared<FakeRenderManager>();
  renderManager->renderThread = std::this_thread::get_id();
  manager.renderManager = renderManager;
  OFX::PluginContextInstance instance(&manager, &manager, FakeProjectInstance(5));
  EXPECT_EQ(instance.CurrentEffectInstance(), nullptr);
  renderManager->renderThread = std::thread::id();
  EXPECT_EQ(instance.CurrentEffectInstance(), FakeProjectInstance(5));
}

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
  EXPECT_EQ(instance.FrameToMs(1.0), 33);
  instance.SetFrameRate(0.0);
  EXPECT_EQ(instance.FrameToMs(10.0), 0);
}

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
  EXPECT_EQ(OFX::AcceptHandleAs<OFX::PluginContextInstance>(handle, OFX::HandleKindImageEffect), &instance);
  EXPECT_EQ(instance.GetParamSet().GetOwnerInstance(), nullptr);
}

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
  manager.renderManager = renderManager;
  std::thread render([&] {
    renderManager->renderThread = std::this_thread::get_id();
    auto guard = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
    EXPECT_TRUE(instance.IsPluginModifyingParam());
    EXPECT_EQ(instance.PluginParamEditCount(true), 1);
    EXPECT_EQ(instance.PluginParamEditCount(false), 0);
  });
  render.join();
  EXPECT_EQ(instance.PluginParamEditCount(true), 0);
  EXPECT_FALSE(instance.IsPluginModifyingParam());

  // Many threads at once leave the counts where they started.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) auto guard = OFX::PluginContextInstance::MakePluginModifyParamGuard(&instance);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(instance.PluginParamEditCount(false), 0);
  EXPECT_EQ(instance.PluginParamEditCount(true), 0);
}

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
