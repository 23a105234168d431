#pragma once
// The value and key operations of parameters that hold no value the plug-in
// may read (groups, pages, push buttons): each answers a bad handle.
#include "ofx/params/Parameter.h"

namespace kavo::pendrel::OFX {

template <class Base>
class NoValueOperations : public Base {
 public:
  using Base::Base;

  OfxStatus GetValueAtTime(va_list, double) override { return Base::ReturnBadHandle(); }
  OfxStatus SetValueAtTime(va_list, double, bool) override { return Base::ReturnBadHandle(); }
  OfxStatus GetNumKeys(unsigned int*) override { return Base::ReturnBadHandle(); }
  OfxStatus GetKeyTime(unsigned int, double*) override { return Base::ReturnBadHandle(); }
  OfxStatus GetKeyIndex(double, int, int*) override { return Base::ReturnBadHandle(); }
  OfxStatus DeleteKey(double) override { return Base::ReturnBadHandle(); }
  OfxStatus DeleteAllKeys() override { return Base::ReturnBadHandle(); }
  OfxStatus CopyFrom(AbstractParameter*, double, const OfxRangeD*) override { return Base::ReturnBadHandle(); }
};

}  // namespace kavo::pendrel::OFX
