#pragma once
// "OfxParamTypeCustom": plug-in data kept as text in a wide-string property,
// shown as a hidden string control.
#include <string>

#include "ofx/params/ThreadTextBuffers.h"
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class CustomParameter : public ValueParameter {
 public:
  CustomParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~CustomParameter() override;

  // Takes a char**: the text at `time`, valid until the calling thread
  // reads this parameter again.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes a const char* of UTF-8; ill-formed UTF-8 answers 11.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // The keys of another custom parameter only.
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;

  // A default of ill-formed UTF-8 answers 11 and is not kept.
  OfxStatus SetString(const char* name, int index, const char* value) override;
  OfxStatus SetStringN(const char* name, int count, const char* const* values) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

 private:
  Properties::ParamDefault_Custom default_;
  // Stored and handed back; the host never calls it.
  Properties::ParamCustomInterpCallbackV1 interpolationCallback_;
  // Read texts, one per reading thread.
  ThreadTextBuffers readBuffers_;
};

}  // namespace kavo::pendrel::OFX
