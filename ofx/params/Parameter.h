#pragma once
// The properties every OpenFX parameter has, its link to its set and owner
// instance, and the services the concrete parameter classes share.
//
// A parameter keeps no value of its own: values, defaults, ranges and keys
// live in a project property under PropertyKey(), in the effect instance's
// property manager (reads, writes) or in the context set's (definitions).
#include <functional>
#include <memory>
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/params/AbstractParameter.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::project {
class AbstractPluginUITreeNode;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class ParamSet;

class Parameter : public AbstractParameter {
 public:
  using NodePtr = std::shared_ptr<project::AbstractPluginUITreeNode>;
  using PropertyManagerPtr = std::shared_ptr<project::PropertyManager>;

  // `descriptor`: made while the plug-in describes (object type
  // "OfxTypeParameter"), else an instance's ("OfxTypeParameterInstance"),
  // which also holds "OfxParamPropDataPtr".
  Parameter(ParamSet* set, const char* typeString, const std::string& name, bool descriptor);
  ~Parameter() override;

  Properties::ParamTypeEnum GetType() const override;
  project::AbstractPluginInstance* GetEffectInstance() const override;
  PluginContextInstance* GetOwnerInstance() const override;
  std::string PropertyKey() const override;

  // At the owner's current action time; 3 without owner.
  OfxStatus GetValue(va_list args) override;
  OfxStatus SetValue(va_list args) override;
  OfxStatus GetDerivative(va_list args, double time) override;
  OfxStatus GetIntegral(va_list args, double time1, double time2) override;

  // Hands a new secret or enabled state to the effect instance.
  void OnPropertySet(const char* name) override;

  // Copies every parameter property but the object type.
  virtual Parameter& Assign(const Parameter& source);
  // A parameter of the same class for `owner`, holding this one's properties.
  virtual std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) = 0;
  // The parameter's property in `properties` and its control under `parent`
  // (or under its group's node).
  virtual void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) = 0;
  // Follows a new project size; false when there is nothing to follow it in.
  virtual bool RescalePosition(project::AbstractPluginInstance* effectInstance, double oldWidth, double oldHeight,
                               double newWidth, double newHeight, bool defaultsOnly);

  const std::string& Name() const { return propName_.Value(); }
  bool IsDescriptor() const { return descriptor_; }
  ParamSet* GetParamSet() const { return paramSet_; }
  // The first non-empty of label, long label and short label, else the name.
  std::string DisplayLabel() const;
  // The parameter of the same set named `parentName`; empty for a null or
  // empty name or when there is none.
  std::shared_ptr<Parameter> ParentParameter(const char* parentName) const;
  // Shown state (`enabled`) of `key` to the effect instance and, while the
  // application records the instance's edits, to the application.
  void UpdatePropertyState(const std::string& key, bool enabled);

  // Driven by the host itself: the plug-in may no longer set its secret and
  // enabled states, and its control is hidden.
  bool IsHostControlled() const { return hostControlled_; }
  void SetHostControlled();
  NodePtr UINode() const { return uiNode_.lock(); }

  // The owner's frame rate, 25 without owner.
  double FrameRate() const;
  int ToMs(double time) const;
  double ToFrames(int ms) const;
  project::AbstractPluginManager* PluginManager() const;
  // The application's callbacks; null without owner, manager or callbacks.
  project::AbstractPluginManager::Callbacks* HostCallbacks() const;

 protected:
  static OfxStatus ReturnBadHandle() { return kOfxStatErrBadHandle; }
  // The node a control goes under: the parent group's node while it lives,
  // else `given`.
  NodePtr ParentNodeFor(const NodePtr& given) const;
  std::wstring DisplayLabelWide() const;
  // Appends what `make` builds to `parent` and answers it; a standard
  // exception leaves no control.
  static NodePtr AppendControl(const NodePtr& parent, const std::function<NodePtr()>& make);
  bool IsShown() const { return !secret_.Value() && enabled_.Value(); }
  // Whether the effect instance's edits go to the application.
  static bool HasActiveEditLink(project::AbstractPluginInstance* effectInstance);

  Properties::Type type_;
  Properties::PropName propName_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::ParamType paramType_;
  Properties::ParamSecret secret_;
  Properties::ParamCanUndo canUndo_;
  Properties::ParamHint hint_;
  Properties::ParamScriptName scriptName_;
  Properties::ParamParent parent_;
  Properties::ParamEnabled enabled_;
  Properties::ParamDataPtr dataPtr_;
  Properties::Icon icon_;
  std::weak_ptr<project::AbstractPluginUITreeNode> uiNode_;
  bool hostControlled_ = false;

 private:
  ParamSet* paramSet_;
  const bool descriptor_;
};

}  // namespace kavo::pendrel::OFX
