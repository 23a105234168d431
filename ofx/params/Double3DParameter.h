#pragma once
// "OfxParamTypeDouble3D": three float properties (":_x", ":_y", ":_z"),
// never converted, in a group of three sliders or dials.
#include "ofx/params/ComponentParameter.h"

namespace kavo::pendrel::OFX {

class Double3DParameter : public ComponentParameter {
 public:
  Double3DParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~Double3DParameter() override;

  // Takes three double*; null ones are skipped.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes three doubles, stored x first; stops at the first failure.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // Takes three double*.
  OfxStatus GetIntegral(va_list args, double time1, double time2) override;
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

  virtual OfxStatus GetValueAtPropertyTime(int ms, double* x, double* y, double* z);

  Properties::ParamDoubleTypeEnum DoubleType() const { return doubleType_.Value(); }

 private:
  Properties::ParamDefault_Double3D default_;
  Properties::ParamMin_Double3D min_;
  Properties::ParamMax_Double3D max_;
  Properties::ParamDisplayMin_Double3D displayMin_;
  Properties::ParamDisplayMax_Double3D displayMax_;
  Properties::ParamIncrement increment_;
  Properties::ParamDigits digits_;
  Properties::ParamDoubleType doubleType_;
  Properties::ParamDefaultCoordinateSystem coordinateSystem_;
};

}  // namespace kavo::pendrel::OFX
