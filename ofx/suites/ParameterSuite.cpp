// "OfxParameterSuite" 1. Handles are checked here. The four entries a
// plug-in calls while it is described go to the parameter set or parameter;
// what the others do comes with the parameter suite's behaviour, and until
// then they answer kOfxStatErrUnsupported.
#include "ofx/params/AbstractParameter.h"
#include "ofx/params/ParamSet.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus WithParamSet(OfxParamSetHandle handle) {
  return GuardEntry([&] {
    return AcceptHandleAs<ParamSet>(handle, HandleKindParamSet) != nullptr ? kNotServedYet : kOfxStatErrBadHandle;
  });
}

OfxStatus WithParam(OfxParamHandle handle) {
  return GuardEntry([&] {
    return AcceptHandleAs<AbstractParameter>(handle, HandleKindParam) != nullptr ? kNotServedYet
                                                                                   : kOfxStatErrBadHandle;
  });
}

ParamSet* AsParamSet(const void* handle) { return AcceptHandleAs<ParamSet>(handle, HandleKindParamSet); }
AbstractParameter* AsParam(const void* handle) {
  return AcceptHandleAs<AbstractParameter>(handle, HandleKindParam);
}

OfxStatus ParamDefine(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                      OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    ParamSet* set = AsParamSet(paramSet);
    return set != nullptr ? set->ParamDefine(paramType, name, propertySet) : kOfxStatErrBadHandle;
  });
}
OfxStatus ParamGetHandle(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    ParamSet* set = AsParamSet(paramSet);
    return set != nullptr ? set->ParamGetHandle(name, param, propertySet) : kOfxStatErrBadHandle;
  });
}
OfxStatus ParamSetGetPropertySet(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle) {
  return GuardEntry([&] {
    ParamSet* set = AsParamSet(paramSet);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (propHandle != nullptr) {
      AbstractOFXPropertySet* properties = &set->GetPropertySet();
      *propHandle = reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(properties));
    }
    return kOfxStatOK;
  });
}
// A parameter is its own property set.
OfxStatus ParamGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* propHandle) {
  return GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    if (propHandle != nullptr)
      *propHandle = reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(parameter));
    return kOfxStatOK;
  });
}
OfxStatus ParamGetValue(OfxParamHandle param, ...) { return WithParam(param); }
OfxStatus ParamGetValueAtTime(OfxParamHandle param, OfxTime, ...) { return WithParam(param); }
OfxStatus ParamGetDerivative(OfxParamHandle param, OfxTime, ...) { return WithParam(param); }
OfxStatus ParamGetIntegral(OfxParamHandle param, OfxTime, OfxTime, ...) { return WithParam(param); }
OfxStatus ParamSetValue(OfxParamHandle param, ...) { return WithParam(param); }
OfxStatus ParamSetValueAtTime(OfxParamHandle param, OfxTime, ...) { return WithParam(param); }
OfxStatus ParamGetNumKeys(OfxParamHandle param, unsigned int*) { return WithParam(param); }
OfxStatus ParamGetKeyTime(OfxParamHandle param, unsigned int, OfxTime*) { return WithParam(param); }
OfxStatus ParamGetKeyIndex(OfxParamHandle param, OfxTime, int, int*) { return WithParam(param); }
OfxStatus ParamDeleteKey(OfxParamHandle param, OfxTime) { return WithParam(param); }
OfxStatus ParamDeleteAllKeys(OfxParamHandle param) { return WithParam(param); }
// Both handles must be good.
OfxStatus ParamCopy(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime, const OfxRangeD*) {
  const OfxStatus to = WithParam(paramTo);
  return to == kOfxStatErrBadHandle ? to : WithParam(paramFrom);
}
OfxStatus ParamEditBegin(OfxParamSetHandle paramSet, const char*) { return WithParamSet(paramSet); }
OfxStatus ParamEditEnd(OfxParamSetHandle paramSet) { return WithParamSet(paramSet); }

}  // namespace

void FillParameterSuite(OfxParameterSuiteV1& suite) {
  suite.paramDefine = &ParamDefine;
  suite.paramGetHandle = &ParamGetHandle;
  suite.paramSetGetPropertySet = &ParamSetGetPropertySet;
  suite.paramGetPropertySet = &ParamGetPropertySet;
  suite.paramGetValue = &ParamGetValue;
  suite.paramGetValueAtTime = &ParamGetValueAtTime;
  suite.paramGetDerivative = &ParamGetDerivative;
  suite.paramGetIntegral = &ParamGetIntegral;
  suite.paramSetValue = &ParamSetValue;
  suite.paramSetValueAtTime = &ParamSetValueAtTime;
  suite.paramGetNumKeys = &ParamGetNumKeys;
  suite.paramGetKeyTime = &ParamGetKeyTime;
  suite.paramGetKeyIndex = &ParamGetKeyIndex;
  suite.paramDeleteKey = &ParamDeleteKey;
  suite.paramDeleteAllKeys = &ParamDeleteAllKeys;
  suite.paramCopy = &ParamCopy;
  suite.paramEditBegin = &ParamEditBegin;
  suite.paramEditEnd = &ParamEditEnd;
}

}  // namespace kavo::pendrel::OFX
