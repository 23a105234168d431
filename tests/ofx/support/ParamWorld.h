#pragma once
// A plug-in's parameters on their way to an effect instance, as the host
// takes them: defined in the plug-in's set, copied into a context's set
// (descriptors), built into the context's properties and control tree, and
// copied into the set of an instance that serves a project effect instance
// (on a layer of a composition of the manager's current project).
#include <memory>
#include <string>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/NumericSupport.h"
#include "ofx/params/Parameter.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace kavo::pendrel::ofxtest {

struct ParamWorld {
  // Defines a parameter in the plug-in's set, as paramDefine will.
  template <class P>
  std::shared_ptr<P> Define(const std::string& name) {
    auto parameter = std::make_shared<P>(&plugin, name, true);
    plugin.Parameters().push_back(parameter);
    return parameter;
  }

  // Context copies, their properties and controls, the effect instance and
  // the instance's copies.
  void Instantiate() {
    // What the host adds to every context: the project size positions are
    // kept against, (1, 1) until the application reports one.
    if (!context.GetPropertyManager()->HasProperty(OFX::kProjectSizeKey))
      context.GetPropertyManager()->CreateProperty(OFX::kProjectSizeKey, project::Point2D(1, 1),
                                                   project::PropertyManager::NotAnimatable);
    for (const auto& p : plugin.Parameters())
      context.Parameters().push_back(AsParameter(p).CreateInstance(&context, true));
    for (const auto& p : context.Parameters())
      AsParameter(p).BuildUI(context.GetPropertyManager(), context.GetTreeRoot());
    effect = std::make_shared<project::EffectInstance>(effectKind, project::NewObjectID(), nullptr, &manager, layerID,
                                                       compositionID, context.GetPropertyManager()->Copy());
    instance = std::make_unique<OFX::PluginContextInstance>(&manager, &manager, effect.get());
    OFX::ParamSet& set = instance->GetParamSet();
    set.SetOwnerInstance(instance.get());
    for (const auto& p : context.Parameters()) set.Parameters().push_back(AsParameter(p).CreateInstance(&set, false));
  }

  // The instance's copy of a parameter.
  template <class P>
  P& Get(const std::string& name) {
    for (const auto& p : instance->GetParamSet().Parameters())
      if (auto* typed = dynamic_cast<P*>(p.get()); typed && typed->Name() == name) return *typed;
    throw std::out_of_range("no instance parameter " + name);
  }

  // The context's copy (a descriptor).
  template <class P>
  P& ContextParameter(const std::string& name) {
    for (const auto& p : context.Parameters())
      if (auto* typed = dynamic_cast<P*>(p.get()); typed && typed->Name() == name) return *typed;
    throw std::out_of_range("no context parameter " + name);
  }

  project::PropertyManager& Properties() { return *effect->Properties(); }

  // The size the application reported, as the parameter set stores it.
  void SetProjectSize(float width, float height) {
    Properties().SetStaticValue(OFX::kProjectSizeKey, project::Point2D(width, height));
  }

  // The application records the instance's edits through its callbacks.
  void LinkToApplication() {
    manager.callbacks = &callbacks;
    effect->SetEditLink(&link);
  }

  static OFX::Parameter& AsParameter(const std::shared_ptr<OFX::AbstractParameter>& p) {
    return dynamic_cast<OFX::Parameter&>(*p);
  }

  FakePluginManager manager;
  project::SimpleCallbacks callbacks;
  project::EditLink link{true};
  zytl::ZyID layerID = project::NewObjectID();
  zytl::ZyID compositionID = project::NewObjectID();
  project::AbstractPluginInstance::InstanceKind effectKind = project::AbstractPluginInstance::KindEffect;
  OFX::ParamSet plugin;
  OFX::ParamSet context;
  std::shared_ptr<project::EffectInstance> effect;
  // Destroyed first: its parameters read the effect instance.
  std::unique_ptr<OFX::PluginContextInstance> instance;
};

}  // namespace kavo::pendrel::ofxtest
