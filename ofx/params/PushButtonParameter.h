#pragma once
// "OfxParamTypePushButton": a button over a static bool property; the
// plug-in hears of presses through its instance-changed action.
#include "ofx/params/ControlParam.h"
#include "ofx/params/NoValueOperations.h"

namespace kavo::pendrel::OFX {

class PushButtonParameter : public NoValueOperations<ControlParam> {
 public:
  PushButtonParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~PushButtonParameter() override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;
};

}  // namespace kavo::pendrel::OFX
