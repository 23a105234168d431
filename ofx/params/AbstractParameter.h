#pragma once
// Every OpenFX parameter: at once its OpenFX handle (kind bit 0x4 on top of
// the property-set bit) and its property set. The operations are those the
// parameter suite reaches, in its order.
//
// The value operations take the plug-in's variable argument list as the
// suite received it and take from it, in order, what OpenFX defines for the
// parameter's type: pointers for gets, ints, doubles or pointers for sets
// (a float or bool argument arrives promoted, so none is read as such).
#include <cstdarg>
#include <string>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/properties/Enumerations.h"
#include "ofx/propertysets/PropertyMap.h"
#include "ofxCore.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel::OFX {

class PluginContextInstance;

class AbstractParameter : public PropertyMap, public ParamHandle {
 public:
  AbstractParameter() { AddKind(HandleKindParam); }
  ~AbstractParameter() override = default;

  virtual Properties::ParamTypeEnum GetType() const = 0;
  // The project instance of the owner's running action; null without owner.
  virtual project::AbstractPluginInstance* GetEffectInstance() const = 0;
  // Null for the parameters of a plug-in's or context's set.
  virtual PluginContextInstance* GetOwnerInstance() const = 0;
  // Where the value lives in the project: the name made a property key.
  virtual std::string PropertyKey() const = 0;

  virtual OfxStatus GetValueAtTime(va_list args, double time) = 0;
  virtual OfxStatus GetValue(va_list args) = 0;
  virtual OfxStatus SetValueAtTime(va_list args, double time, bool atTime) = 0;
  virtual OfxStatus SetValue(va_list args) = 0;
  virtual OfxStatus GetDerivative(va_list args, double time) = 0;
  virtual OfxStatus GetIntegral(va_list args, double time1, double time2) = 0;
  virtual OfxStatus GetNumKeys(unsigned int* count) = 0;
  virtual OfxStatus GetKeyTime(unsigned int index, double* time) = 0;
  virtual OfxStatus GetKeyIndex(double time, int direction, int* index) = 0;
  virtual OfxStatus DeleteKey(double time) = 0;
  virtual OfxStatus DeleteAllKeys() = 0;
  // paramCopy: this parameter is the destination. `range` may be null.
  virtual OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) = 0;
};

}  // namespace kavo::pendrel::OFX
