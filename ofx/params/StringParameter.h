#pragma once
// "OfxParamTypeString": text in a wide-string property, shown as a single
// or multi-line field, a file or directory picker, or a label, by its mode.
#include <string>

#include "ofx/params/ThreadTextBuffers.h"
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class StringParameter : public ValueParameter {
 public:
  StringParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~StringParameter() override;

  // Takes a char**: the text at `time`, valid until the calling thread
  // reads this parameter again.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes a const char* of UTF-8; ill-formed UTF-8 answers 11.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // The keys of another string parameter only.
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;

  // A default of ill-formed UTF-8 answers 11 and is not kept.
  OfxStatus SetString(const char* name, int index, const char* value) override;
  OfxStatus SetStringN(const char* name, int count, const char* const* values) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  // The property always; a control only for the modes OpenFX defines.
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

  Properties::ParamStringModeEnum StringMode() const { return mode_.Value(); }

 private:
  Properties::ParamDefault_String default_;
  Properties::ParamStringMode mode_;
  Properties::ParamStringFilePathExists filePathExists_;
  // Read texts, one per reading thread.
  ThreadTextBuffers readBuffers_;
};

}  // namespace kavo::pendrel::OFX
