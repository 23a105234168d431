#pragma once
// "OfxParamTypeCustom": plug-in data kept as text in a wide-string property,
// shown as a hidden string control.
#include <string>

#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class CustomParameter : public ValueParameter {
 public:
  CustomParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~CustomParameter() override;

  // Takes a char**: the text at `time`, valid until the next read of this
  // parameter.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes a const char* of UTF-8.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // The keys of another custom parameter only.
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

 private:
  Properties::ParamDefault_Custom default_;
  // Stored and handed back; the host never calls it.
  Properties::ParamCustomInterpCallbackV1 interpolationCallback_;
  std::string readBuffer_;
};

}  // namespace kavo::pendrel::OFX
