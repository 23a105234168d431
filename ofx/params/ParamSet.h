#pragma once
// The OpenFX parameter set behind a plug-in's parameter-set handle: its own
// property set, its parameters in definition order, the project properties
// and control tree they live in, and the instance that owns it.
#include <memory>
#include <vector>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"

namespace kavo::project {
class PropertyManager;
class AbstractPluginUITreeNode;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class AbstractParameter;
class PluginContextInstance;

// Fields in construction order; destroyed in reverse, so the control tree,
// the property manager and the parameters go before the property set.
struct ParamSet_Impl {
  ParamSet_Impl();
  ~ParamSet_Impl();

  // "OfxPropParamSetNeedsSyncing" 0 and an empty "OfxPluginPropParamPageOrder".
  GeneralOFXPropertySet properties;
  std::vector<std::shared_ptr<AbstractParameter>> parameters;
  std::shared_ptr<project::PropertyManager> propertyManager;
  std::shared_ptr<project::AbstractPluginUITreeNode> root;
  // Not owned; null for a plug-in's and a context's set.
  PluginContextInstance* owner = nullptr;
};

class ParamSet : public ParamSetHandle {
 public:
  ParamSet();
  ~ParamSet() override;

  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;

  // What paramSetGetPropertySet hands the plug-in.
  GeneralOFXPropertySet& GetPropertySet() { return impl_->properties; }

  std::vector<std::shared_ptr<AbstractParameter>>& Parameters() { return impl_->parameters; }
  std::shared_ptr<project::PropertyManager>& GetPropertyManager() { return impl_->propertyManager; }
  std::shared_ptr<project::AbstractPluginUITreeNode>& GetTreeRoot() { return impl_->root; }
  PluginContextInstance* GetOwnerInstance() const { return impl_->owner; }
  void SetOwnerInstance(PluginContextInstance* owner) { impl_->owner = owner; }

  ParamSet_Impl& Impl() { return *impl_; }

 private:
  std::unique_ptr<ParamSet_Impl> impl_;
};

}  // namespace kavo::pendrel::OFX
