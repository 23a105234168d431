// "OfxPropertySuite" 1: each entry forwards to the same operation of the
// property set the handle stands for.
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

// Returns null for any handle that is not a live property-set handle.
AbstractOFXPropertySet* Accept(OfxPropertySetHandle handle) {
  return AcceptHandleAs<AbstractOFXPropertySet>(handle, HandleKindPropertySet);
}

// Runs `call` on the accepted set, or answers a bad handle.
template <class Call>
OfxStatus Forward(OfxPropertySetHandle handle, Call&& call) {
  // A bad handle answers kOfxStatErrBadHandle without running `call`. Whatever the set throws
  // becomes a status through GuardEntry.
  return GuardEntry([&] {
    AbstractOFXPropertySet* set = Accept(handle);
    return set != nullptr ? call(*set) : kOfxStatErrBadHandle;
  });
}

OfxStatus PropSetPointer(OfxPropertySetHandle h, const char* property, int index, void* value) {
  // `property`, `index` and `value` reach the set unchecked. Their checks and the status that
  // results are the set's own.
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetPointer(property, index, value); });
}
OfxStatus PropSetString(OfxPropertySetHandle h, const char* property, int index, const char* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetString(property, index, value); });
}
OfxStatus PropSetDouble(OfxPropertySetHandle h, const char* property, int index, double value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetDouble(property, index, value); });
}
OfxStatus PropSetInt(OfxPropertySetHandle h, const char* property, int index, int value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetInt(property, index, value); });
}
OfxStatus PropSetPointerN(OfxPropertySetHandle h, const char* property, int count, void* const* value) {
  // The N variants pass `count` on together with the array, so the set reads or writes `count`
  // elements of `value`.
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetPointerN(property, count, value); });
}
OfxStatus PropSetStringN(OfxPropertySetHandle h, const char* property, int count, const char* const* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetStringN(property, count, value); });
}
OfxStatus PropSetDoubleN(OfxPropertySetHandle h, const char* property, int count, const double* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetDoubleN(property, count, value); });
}
OfxStatus PropSetIntN(OfxPropertySetHandle h, const char* property, int count, const int* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.SetIntN(property, count, value); });
}
OfxStatus PropGetPointer(OfxPropertySetHandle h, const char* property, int index, void** value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.GetPointer(property, index, value); });
}
// The published char** receives pointers into host storage that the plug-in
// must not write through.
OfxStatus PropGetString(OfxPropertySetHandle h, const char* property, int index, char** value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) {
    // The cast changes only the pointer type: the set stores const char* values into the caller's
    // slot, so the strings stay in host storage.
    return set.GetString(property, index, const_cast<const char**>(value));
  });
}
OfxStatus PropGetDouble(OfxPropertySetHandle h, const char* property, int index, double* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.GetDouble(property, index, value); });
}
OfxStatus PropGetInt(OfxPropertySetHandle h, const char* property, int index, int* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.GetInt(property, index, value); });
}
OfxStatus PropGetPointerN(OfxPropertySetHandle h, const char* property, int count, void** value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.GetPointerN(property, count, value); });
}
OfxStatus PropGetStringN(OfxPropertySetHandle h, const char* property, int count, char** value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) {
    // The same cast applies to each of the `count` slots of the caller's array.
    return set.GetStringN(property, count, const_cast<const char**>(value));
  });
}
OfxStatus PropGetDoubleN(OfxPropertySetHandle h, const char* property, int count, double* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.GetDoubleN(property, count, value); });
}
OfxStatus PropGetIntN(OfxPropertySetHandle h, const char* property, int count, int* value) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.GetIntN(property, count, value); });
}
OfxStatus PropReset(OfxPropertySetHandle h, const char* property) {
  return Forward(h, [&](AbstractOFXPropertySet& set) { return set.Reset(property); });
}
// A bad handle also reports no elements.
OfxStatus PropGetDimension(OfxPropertySetHandle h, const char* property, int* count) {
  // Unlike Forward, this call also sets the count to zero on a bad handle, so a caller that
  // ignores the status still reads no elements.
  return GuardEntry([&] {
    AbstractOFXPropertySet* set = Accept(h);
    if (set == nullptr) {
      // A null count is tolerated on this path.
      if (count != nullptr) *count = 0;
      return kOfxStatErrBadHandle;
    }
    // For an accepted set, both the count and the status come from the set.
    return set->GetDimension(property, count);
  });
}

}  // namespace

void FillPropertySuite(OfxPropertySuiteV1& suite) {
  suite.propSetPointer = &PropSetPointer;
  suite.propSetString = &PropSetString;
  suite.propSetDouble = &PropSetDouble;
  suite.propSetInt = &PropSetInt;
  suite.propSetPointerN = &PropSetPointerN;
  suite.propSetStringN = &PropSetStringN;
  suite.propSetDoubleN = &PropSetDoubleN;
  suite.propSetIntN = &PropSetIntN;
  suite.propGetPointer = &PropGetPointer;
  suite.propGetString = &PropGetString;
  suite.propGetDouble = &PropGetDouble;
  suite.propGetInt = &PropGetInt;
  suite.propGetPointerN = &PropGetPointerN;
  suite.propGetStringN = &PropGetStringN;
  suite.propGetDoubleN = &PropGetDoubleN;
  suite.propGetIntN = &PropGetIntN;
  suite.propReset = &PropReset;
  suite.propGetDimension = &PropGetDimension;
}

}  // namespace kavo::pendrel::OFX
