#pragma once
// "OfxParamTypeGroup": gives the controls of its children a common group
// node; holds no value.
#include "ofx/params/NoValueOperations.h"

namespace kavo::pendrel::OFX {

class GroupParameter : public NoValueOperations<Parameter> {
 public:
  GroupParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~GroupParameter() override;

  // A group's secret and enabled states concern no property.
  void OnPropertySet(const char*) override {}

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  // A group node under the parent, unless the host controls the group.
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

 private:
  Properties::ParamGroupOpen groupOpen_;
};

}  // namespace kavo::pendrel::OFX
