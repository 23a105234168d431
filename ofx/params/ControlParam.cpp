/*
 * Gives the interact and host overlay properties their defaults and registers them for push
 * buttons and value parameters. Assign copies each of them after the base Parameter fields,
 * element by element.
 */
#include "ofx/params/ControlParam.h"

namespace kavo::pendrel::OFX {

ControlParam::ControlParam(ParamSet* set, const char* typeString, const std::string& name, bool descriptor)
    : Parameter(set, typeString, name, descriptor) {
  // Defaults are aspect 1 and minimum and preferred sizes of 10 x 10; the interact size and
  // pointer keep their own defaults.
  interactSizeAspect_[0] = 1.0;
  interactMinimumSize_[0] = 10;
  interactMinimumSize_[1] = 10;
  interactPreferedSize_[0] = 10;
  interactPreferedSize_[1] = 10;
  AddPointerProperty(&interact_, false);
  AddDoubleProperty(&interactSize_, false);
  AddDoubleProperty(&interactSizeAspect_, false);
  AddIntProperty(&interactMinimumSize_, false);
  AddIntProperty(&interactPreferedSize_, false);
  // This is the only one registered with true; Double2DParameter sets its value itself before each
  // get.
  AddIntProperty(&hasHostOverlayHandle_, true);
  AddIntProperty(&useHostOverlayHandle_, false);
}

ControlParam::~ControlParam() = default;

ControlParam& ControlParam::Assign(const ControlParam& source) {
  // Assigning to itself returns at once, before Parameter::Assign.
  if (&source == this) return *this;
  Parameter::Assign(source);
  interact_[0] = source.interact_[0];
  interactSize_[0] = source.interactSize_[0];
  interactSize_[1] = source.interactSize_[1];
  interactSizeAspect_[0] = source.interactSizeAspect_[0];
  interactMinimumSize_[0] = source.interactMinimumSize_[0];
  interactMinimumSize_[1] = source.interactMinimumSize_[1];
  interactPreferedSize_[0] = source.interactPreferedSize_[0];
  interactPreferedSize_[1] = source.interactPreferedSize_[1];
  // The overlay flags are copied with SetDirect rather than by index like the others.
  hasHostOverlayHandle_.SetDirect(source.hasHostOverlayHandle_.Value());
  useHostOverlayHandle_.SetDirect(source.useHostOverlayHandle_.Value());
  return *this;
}

}  // namespace kavo::pendrel::OFX
