#pragma once
// Parameters that may carry an interact or a host overlay handle: push
// buttons and every value parameter.
#include "ofx/params/Parameter.h"

namespace kavo::pendrel::OFX {

class ControlParam : public Parameter {
 public:
  ControlParam(ParamSet* set, const char* typeString, const std::string& name, bool descriptor);
  ~ControlParam() override;

  using Parameter::Assign;
  // Parameter::Assign plus the interact and overlay properties.
  virtual ControlParam& Assign(const ControlParam& source);

 protected:
  Properties::ParamInteractV1 interact_;
  Properties::ParamInteractSize interactSize_;
  Properties::ParamInteractSizeAspect interactSizeAspect_;
  Properties::ParamInteractMinimumSize interactMinimumSize_;
  Properties::ParamInteractPreferedSize interactPreferedSize_;
  Properties::ParamHasHostOverlayHandle hasHostOverlayHandle_;
  Properties::ParamUseHostOverlayHandle useHostOverlayHandle_;
};

}  // namespace kavo::pendrel::OFX
