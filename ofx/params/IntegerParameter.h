#pragma once
// "OfxParamTypeInteger": an int property with its range, shown as an
// integer slider.
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class IntegerParameter : public ValueParameter {
 public:
  IntegerParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~IntegerParameter() override;

  // Takes an int*.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes an int.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

 private:
  Properties::ParamDefault_Integer default_;
  Properties::ParamMin_Integer min_;
  Properties::ParamMax_Integer max_;
  Properties::ParamDisplayMin_Integer displayMin_;
  Properties::ParamDisplayMax_Integer displayMax_;
};

}  // namespace kavo::pendrel::OFX
