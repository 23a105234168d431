#pragma once
// The parameter suite as the host serves it, and a parameter's handle as a
// plug-in holds it.
#include "ofx/handles/AbstractHandle.h"
#include "ofx/params/Parameter.h"
#include "ofx/suites/SuiteTables.h"
#include "ofxParam.h"

namespace kavo::pendrel::ofxtest {

inline OfxParameterSuiteV1 HostParameterSuite() {
  OfxParameterSuiteV1 suite{};
  OFX::FillParameterSuite(suite);
  return suite;
}

inline OfxParamHandle ParamHandleOf(OFX::Parameter& parameter) {
  return reinterpret_cast<OfxParamHandle>(static_cast<OFX::AbstractHandle*>(&parameter));
}

}  // namespace kavo::pendrel::ofxtest
