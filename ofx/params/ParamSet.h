#pragma once
// The OpenFX parameter set behind a plug-in's parameter-set handle: its own
// property set, its parameters in definition order, the project properties
// and control tree they live in, and the instance that owns it.
#include <memory>
#include <vector>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/properties/Enumerations.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofxParam.h"
#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::project {
class AbstractPluginInstance;
class PropertyManager;
class AbstractPluginUITreeNode;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class AbstractParameter;
class CameraDescriptor;
class ClipDescriptor;
class PluginContextInstance;

// Keys of the host's own properties in a context's property manager.
extern const char* const kPersistentMessageInfoKey;
extern const char* const kPersistentMessageWarningKey;
extern const char* const kPersistentMessageErrorKey;
// The parameter a transition's progress is driven through.
extern const char* const kTransitionParamName;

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

  // paramDefine: a new parameter of `type` named `name`, its property set to
  // `*propertySet` (when not null). 6 for a name in use (pages excepted), 3
  // for a type the host does not serve or a null type or name; failures are
  // reported on standard output.
  OfxStatus ParamDefine(const char* type, const char* name, OfxPropertySetHandle* propertySet);
  // paramGetHandle: the first parameter named exactly `name`, into each out
  // pointer that is not null; 3 (reported) when there is none.
  OfxStatus ParamGetHandle(const char* name, OfxParamHandle* param, OfxPropertySetHandle* propertySet);
  // The parameter named exactly `name`, else null.
  AbstractParameter* Find(const std::string& name) const;

  // After describe-in-context: starts the property manager and the control
  // tree afresh and fills them with the host's own properties and controls,
  // the clip and camera pickers and every parameter's property and control.
  void AddHostParameters(const std::vector<std::shared_ptr<ClipDescriptor>>& clips,
                         const std::vector<std::shared_ptr<CameraDescriptor>>& cameras,
                         Properties::ContextType context);

  // Replaces the parameters by copies of `source`'s, for `owner` (instance
  // parameters) or, when null, as descriptors.
  void CreateInstanceParameters(ParamSet& source, PluginContextInstance* owner);

  // Follows the project size of `effectInstance` from `oldSize` to
  // `newSize` (only the defaults when `defaultsOnly`). Nothing happens for
  // equal sizes or a side that is zero or not finite. Exceptions of the
  // project (an effect instance without the size property, a value of
  // another alternative) pass to the caller.
  void RescalePositionControls(project::AbstractPluginInstance* effectInstance,
                               const zytl::matl::ZyPoint<2, float>& oldSize,
                               const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly);

 private:
  std::unique_ptr<ParamSet_Impl> impl_;
};

}  // namespace kavo::pendrel::OFX
