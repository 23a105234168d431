#pragma once
// The opaque handles the host gives out: the address of the object's
// AbstractHandle part that carries the suite's kind bit.
#include <memory>
#include <utility>
#include <vector>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace kavo::pendrel::OFX {

inline OfxPropertySetHandle PropertySetHandleOf(AbstractOFXPropertySet* set) {
  return reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(static_cast<PropertySetHandle*>(set)));
}

inline OfxImageEffectHandle EffectHandleOf(ImageEffectHandle* effect) {
  return reinterpret_cast<OfxImageEffectHandle>(static_cast<AbstractHandle*>(effect));
}

inline OfxParamSetHandle ParamSetHandleOf(ParamSetHandle* set) {
  return reinterpret_cast<OfxParamSetHandle>(static_cast<AbstractHandle*>(set));
}

// The clip, camera and lights define entries: keeps the new descriptor and
// hands out its property set.
template <class Descriptor>
OfxStatus DefineDescriptor(std::vector<std::shared_ptr<Descriptor>>& list,
                           typename std::vector<std::shared_ptr<Descriptor>>::value_type made,
                           OfxPropertySetHandle* propertySet) {
  list.push_back(std::move(made));
  if (propertySet != nullptr) *propertySet = PropertySetHandleOf(list.back().get());
  return kOfxStatOK;
}

}  // namespace kavo::pendrel::OFX
