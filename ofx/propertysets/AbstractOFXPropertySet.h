#pragma once
// What the property suite's calls act on: a set of named, typed OpenFX
// properties. The operations follow the suite's order; each takes the
// property name first (read only during the call) and answers an OpenFX
// status. A name the set does not hold is unknown (3); a null name is a bad
// handle (9) and is never read. String getters
// hand out const pointers into the property's storage; the suite's char**
// out parameter receives them as they are.
#include "ofx/handles/HandleInterfaces.h"
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class AbstractOFXPropertySet : public PropertySetHandle {
 public:
  AbstractOFXPropertySet() { AddKind(HandleKindPropertySet); }
  ~AbstractOFXPropertySet() override = default;

  virtual OfxStatus SetPointer(const char* name, int index, void* value) = 0;
  virtual OfxStatus SetString(const char* name, int index, const char* value) = 0;
  virtual OfxStatus SetDouble(const char* name, int index, double value) = 0;
  virtual OfxStatus SetInt(const char* name, int index, int value) = 0;
  virtual OfxStatus SetPointerN(const char* name, int count, void* const* values) = 0;
  virtual OfxStatus SetStringN(const char* name, int count, const char* const* values) = 0;
  virtual OfxStatus SetDoubleN(const char* name, int count, const double* values) = 0;
  virtual OfxStatus SetIntN(const char* name, int count, const int* values) = 0;
  virtual OfxStatus GetPointer(const char* name, int index, void** value) = 0;
  virtual OfxStatus GetString(const char* name, int index, const char** value) = 0;
  virtual OfxStatus GetDouble(const char* name, int index, double* value) = 0;
  virtual OfxStatus GetInt(const char* name, int index, int* value) = 0;
  virtual OfxStatus GetPointerN(const char* name, int count, void** values) = 0;
  virtual OfxStatus GetStringN(const char* name, int count, const char** values) = 0;
  virtual OfxStatus GetDoubleN(const char* name, int count, double* values) = 0;
  virtual OfxStatus GetIntN(const char* name, int count, int* values) = 0;
  virtual OfxStatus Reset(const char* name) = 0;
  virtual OfxStatus GetDimension(const char* name, int* count) = 0;
};

}  // namespace kavo::pendrel::OFX
