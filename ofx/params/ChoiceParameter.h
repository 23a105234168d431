#pragma once
// "OfxParamTypeChoice": the index of one of the plug-in's options in an int
// property, shown as a combo box and never interpolated between keys.
#include <string>

#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class ChoiceParameter : public ValueParameter {
 public:
  ChoiceParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~ChoiceParameter() override;

  // Takes an int*.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes an int: the index of one of the options, else 11 and nothing is
  // stored.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  // Nothing at all without options.
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

  // The combo box's items: the options in order joined by "|", each "|"
  // inside an option shown as "/".
  std::wstring ItemsText() const;

 private:
  Properties::ParamDefault_Choice default_;
  Properties::ParamChoiceOption options_;
};

// The values 0 to count - 1, kept for the life of the process: combo boxes
// hold the pointer, and a control tree may outlive the parameter that built
// it.
const int* ChoiceItemValues(size_t count);

}  // namespace kavo::pendrel::OFX
