#pragma once
// "OfxParamTypeRGB": a KavoColor property whose alpha stays 1, shown as a
// colour picker.
#include "ofx/params/ColourRanges.h"
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class ColourRGBParameter : public ValueParameter {
 public:
  ColourRGBParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~ColourRGBParameter() override;

  // Takes three double* (r, g, b); null ones are skipped.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes three doubles; alpha is 1.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // Takes three double*: each component's integral over the frames from
  // time1 to time2.
  OfxStatus GetIntegral(va_list args, double time1, double time2) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

  // The colour at a property time, in linear light when the project works
  // in it; any pointer may be null.
  virtual OfxStatus GetValueAtPropertyTime(int ms, double* r, double* g, double* b);

 private:
  Properties::ParamDefault_RGB default_;
  RGBRanges ranges_;
};

}  // namespace kavo::pendrel::OFX
