#pragma once
// The parameter suite's variadic calls as a plug-in makes them: each helper
// starts a va_list over its own arguments and hands it to the operation, as
// the suite's entry points will. Pass ints, doubles and pointers only.
#include <cstdarg>

#include "ofx/params/AbstractParameter.h"

namespace kavo::pendrel::ofxtest {

inline OfxStatus ParamGetValueAtTime(OFX::AbstractParameter* parameter, double time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus status = parameter->GetValueAtTime(args, time);
  va_end(args);
  return status;
}

inline OfxStatus ParamGetValue(OFX::AbstractParameter* parameter, ...) {
  va_list args;
  va_start(args, parameter);
  const OfxStatus status = parameter->GetValue(args);
  va_end(args);
  return status;
}

// paramSetValueAtTime: the at-time flag is true.
inline OfxStatus ParamSetValueAtTime(OFX::AbstractParameter* parameter, double time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus status = parameter->SetValueAtTime(args, time, true);
  va_end(args);
  return status;
}

inline OfxStatus ParamSetValue(OFX::AbstractParameter* parameter, ...) {
  va_list args;
  va_start(args, parameter);
  const OfxStatus status = parameter->SetValue(args);
  va_end(args);
  return status;
}

inline OfxStatus ParamGetDerivative(OFX::AbstractParameter* parameter, double time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus status = parameter->GetDerivative(args, time);
  va_end(args);
  return status;
}

inline OfxStatus ParamGetIntegral(OFX::AbstractParameter* parameter, double time1, double time2, ...) {
  va_list args;
  va_start(args, time2);
  const OfxStatus status = parameter->GetIntegral(args, time1, time2);
  va_end(args);
  return status;
}

}  // namespace kavo::pendrel::ofxtest
