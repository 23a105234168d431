#pragma once
// "OfxParamTypeRGBA": a KavoColor property, shown as a colour picker.
#include "ofx/params/ColourRanges.h"
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class ColourRGBAParameter : public ValueParameter {
 public:
  ColourRGBAParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~ColourRGBAParameter() override;

  // Takes four double* (r, g, b, a); null ones are skipped.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes four doubles.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // Takes four double*: each component's integral over the frames from
  // time1 to time2.
  OfxStatus GetIntegral(va_list args, double time1, double time2) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

  // The colour at a property time, red, green and blue in linear light when
  // the project works in it; any pointer may be null.
  OfxStatus GetValueAtPropertyTime(int ms, double* r, double* g, double* b, double* a);

 private:
  Properties::ParamDefault_RGBA default_;
  RGBARanges ranges_;
};

}  // namespace kavo::pendrel::OFX
