#pragma once
// The fixture of the layer callback tests: the test plug-in loaded over the
// stand-in's sample project, calling back from inside a "Notify" call.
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
// Named, not anonymous: the suite's fixture must be one class in every test
// file that includes this, however the files are batched into compiler runs.
namespace hostlayerstest {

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

inline int RunLayersHook(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
  auto* run = static_cast<LayersHookRun*>(user);
  if (message == run->message && !run->ran) {
    run->ran = true;
    run->body(h, *api);
  }
  return result;
}

inline std::string LayersRef(const std::shared_ptr<AbstractLayer>& layer) { return layer->ID().ToString(); }
template <class Object>
inline std::string LayersRef(const std::shared_ptr<Object>& object) {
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

}  // namespace hostlayerstest
using namespace hostlayerstest;
}  // namespace kavo::pendrel
