#pragma once
// "OfxParamTypeBoolean": a bool property, shown as a check box; the plug-in
// exchanges it as an int.
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class BooleanParameter : public ValueParameter {
 public:
  BooleanParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~BooleanParameter() override;

  // Takes an int*: 1 or 0.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes an int: any value but 0 is true.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

 private:
  Properties::ParamDefault_Boolean default_;
};

}  // namespace kavo::pendrel::OFX
