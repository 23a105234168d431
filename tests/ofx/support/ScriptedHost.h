#pragma once
// A plug-in's parameters on their way to an effect instance, driven through
// the parameter set's own operations as the OpenFX host drives them:
// paramDefine while the plug-in describes, the context's copies and its
// describe-in-context definitions, the host's controls, and an instance's
// copies serving a project effect instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/Parameter.h"
#include "ofx/params/ParamSet.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace kavo::pendrel::ofxtest {

struct ScriptedHost {
  // paramDefine into `set`; the parameter behind the property-set handle it
  // hands back.
  template <class P = OFX::Parameter>
  P& Define(OFX::ParamSet& set, const char* type, const char* name) {
    OfxPropertySetHandle handle = nullptr;
    const OfxStatus status = set.ParamDefine(type, name, &handle);
    EXPECT_EQ(status, kOfxStatOK) << type << " " << name;
    auto* parameter = OFX::AcceptHandleAs<P>(handle, OFX::HandleKindParam);
    if (parameter == nullptr) throw std::runtime_error(std::string("no parameter from paramDefine: ") + name);
    return *parameter;
  }

  OFX::ClipDescriptor& Clip(const std::string& name) {
    clips.push_back(std::make_shared<OFX::ClipDescriptor>(name));
    return *clips.back();
  }

  OFX::CameraDescriptor& Camera(const std::string& name) {
    cameras.push_back(std::make_shared<OFX::CameraDescriptor>(name));
    return *cameras.back();
  }

  // The context starts with descriptor copies of the plug-in's parameters.
  void BeginContext() { context.CreateInstanceParameters(plugin, nullptr); }

  // After describe-in-context.
  void AddHostParameters(OFX::Properties::ContextType type) { context.AddHostParameters(clips, cameras, type); }

  // An effect instance made from the context's properties, and the OpenFX
  // instance serving it with its copies of the context's parameters.
  void Instantiate() {
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), nullptr, &manager, project::NewObjectID(),
                                                       project::NewObjectID(), context.GetPropertyManager()->Copy());
    instance = std::make_unique<OFX::PluginContextInstance>(&manager, &manager, effect.get());
    instance->GetParamSet().CreateInstanceParameters(context, instance.get());
  }

  OFX::ParamSet& Instance() { return instance->GetParamSet(); }

  template <class P = OFX::Parameter>
  P& Get(OFX::ParamSet& set, const std::string& name) {
    auto* parameter = dynamic_cast<P*>(set.Find(name));
    if (parameter == nullptr) throw std::out_of_range("no parameter " + name);
    return *parameter;
  }

  project::PropertyManager& Properties() { return *effect->Properties(); }

  FakePluginManager manager;
  OFX::ParamSet plugin;
  OFX::ParamSet context;
  std::vector<std::shared_ptr<OFX::ClipDescriptor>> clips;
  std::vector<std::shared_ptr<OFX::CameraDescriptor>> cameras;
  std::shared_ptr<project::EffectInstance> effect;
  // Destroyed first: its parameters read the effect instance.
  std::unique_ptr<OFX::PluginContextInstance> instance;
};

}  // namespace kavo::pendrel::ofxtest
