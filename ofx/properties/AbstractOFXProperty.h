#pragma once
// One OpenFX property as a property set forwards the property suite's calls
// to it: T is int (also booleans), double, void* or const char* (also
// enumerations). Every operation answers an OpenFX status.
#include <memory>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

template <class T>
class AbstractOFXProperty {
 public:
  virtual ~AbstractOFXProperty() = default;

  virtual OfxStatus SetValue(int index, T value) = 0;
  virtual OfxStatus SetValueN(int count, const T* values) = 0;
  virtual OfxStatus GetValue(int index, T* value) = 0;
  virtual OfxStatus GetValueN(int count, T* values) = 0;
  virtual OfxStatus Reset() = 0;
  virtual OfxStatus GetDimension(int* count) = 0;
  // The OpenFX name, valid as long as the property.
  virtual const char* Name() const = 0;
  // No property can be copied this way: always empty.
  virtual std::shared_ptr<AbstractOFXProperty<T>> Clone() { return {}; }
};

}  // namespace kavo::pendrel::OFX
