// "OfxParameterSuite" 1. Handles and times are checked here (a time that is
// not finite answers 11); every entry goes to the parameter set or
// parameter it is given. Changes are counted as the
// plug-in's own on the owning instance, and edit blocks become the
// application's undo transactions.
#include <cmath>
#include <cstdarg>
#include <exception>
#include <string>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/AbstractParameter.h"
#include "ofx/params/ParamSet.h"
#include "ofx/params/ParamTime.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::pendrel::OFX {
namespace {

// Both helpers return null for any handle that is not a live handle of the requested kind.
ParamSet* AsParamSet(const void* handle) { return AcceptHandleAs<ParamSet>(handle, HandleKindParamSet); }
AbstractParameter* AsParam(const void* handle) {
  return AcceptHandleAs<AbstractParameter>(handle, HandleKindParam);
}

OfxStatus ParamDefine(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                      OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    ParamSet* set = AsParamSet(paramSet);
    // Naming and type checks are the set's own, and its status is returned unchanged.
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
// A null propHandle is accepted: the call then only checks the set handle and answers OK.
OfxStatus ParamSetGetPropertySet(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle) {
  return GuardEntry([&] {
    ParamSet* set = AsParamSet(paramSet);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (propHandle != nullptr) {
      // The set's own property set is converted to its AbstractHandle base before the cast, so the
      // published handle has the value that AcceptHandleAs expects for property sets.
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
    // As for the set, a null out-pointer only means the handle is checked.
    if (propHandle != nullptr)
      *propHandle = reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(parameter));
    return kOfxStatOK;
  });
}
// The variable arguments go on as the caller's own list; they are read once,
// by the parameter.
OfxStatus ParamGetValue(OfxParamHandle param, ...) {
  // va_start and va_end bracket GuardEntry, so va_end runs even when the parameter throws, because
  // GuardEntry turns the exception into a status.
  va_list args;
  va_start(args, param);
  const OfxStatus status = GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    // The lambda captures `args` by reference, so the parameter reads the caller's own list.
    return parameter != nullptr ? parameter->GetValue(args) : kOfxStatErrBadHandle;
  });
  va_end(args);
  return status;
}
OfxStatus ParamGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus status = GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    // The handle is checked before the time, so a bad handle wins over a bad time. A time that is
    // not finite answers kOfxStatErrValue and the parameter is never asked.
    return IsUsableTime(time) ? parameter->GetValueAtTime(args, time) : kOfxStatErrValue;
  });
  va_end(args);
  return status;
}
OfxStatus ParamGetDerivative(OfxParamHandle param, OfxTime time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus status = GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    // Follows the same order as ParamGetValueAtTime: first the handle, then the time, then the
    // parameter.
    return IsUsableTime(time) ? parameter->GetDerivative(args, time) : kOfxStatErrValue;
  });
  va_end(args);
  return status;
}
OfxStatus ParamGetIntegral(OfxParamHandle param, OfxTime time1, OfxTime time2, ...) {
  va_list args;
  va_start(args, time2);
  const OfxStatus status = GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    // Each bound is only checked to be finite; their order is left to the parameter.
    if (!IsUsableTime(time1) || !IsUsableTime(time2)) return kOfxStatErrValue;
    return parameter->GetIntegral(args, time1, time2);
  });
  va_end(args);
  return status;
}

// A change made by the plug-in: counted as the plug-in's own on `target`'s
// instance while it runs. A descriptor's parameter belongs to no instance
// and changes nothing here.
template <class Change>
OfxStatus GuardedEdit(AbstractParameter* target, Change&& change) {
  // A parameter with no owning instance answers kOfxStatErrUnknown, and `change` is not run.
  PluginContextInstance* owner = target->GetOwnerInstance();
  if (owner == nullptr) return kOfxStatErrUnknown;
  // The guard lives until `change` has returned, so everything the change triggers is counted as
  // the plug-in's own. It is released when this function returns.
  const auto guard = PluginContextInstance::MakePluginModifyParamGuard(owner);
  return change();
}

OfxStatus ParamSetValue(OfxParamHandle param, ...) {
  va_list args;
  va_start(args, param);
  const OfxStatus status = GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    // SetValue reads the variable arguments inside the guard.
    return GuardedEdit(parameter, [&] { return parameter->SetValue(args); });
  });
  va_end(args);
  return status;
}
OfxStatus ParamSetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus status = GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    // The time is checked before the guard is taken, so a bad time never opens an edit.
    if (!IsUsableTime(time)) return kOfxStatErrValue;
    return GuardedEdit(parameter, [&] { return parameter->SetValueAtTime(args, time, true); });
  });
  va_end(args);
  return status;
}
OfxStatus ParamGetNumKeys(OfxParamHandle param, unsigned int* numberOfKeys) {
  return GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    // A null numberOfKeys is left for the parameter to handle.
    return parameter != nullptr ? parameter->GetNumKeys(numberOfKeys) : kOfxStatErrBadHandle;
  });
}
OfxStatus ParamGetKeyTime(OfxParamHandle param, unsigned int nthKey, OfxTime* time) {
  return GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    return parameter != nullptr ? parameter->GetKeyTime(nthKey, time) : kOfxStatErrBadHandle;
  });
}
OfxStatus ParamGetKeyIndex(OfxParamHandle param, OfxTime time, int direction, int* index) {
  return GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    // `direction` and `index` go to the parameter unchecked.
    return IsUsableTime(time) ? parameter->GetKeyIndex(time, direction, index) : kOfxStatErrValue;
  });
}
OfxStatus ParamDeleteKey(OfxParamHandle param, OfxTime time) {
  return GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    if (!IsUsableTime(time)) return kOfxStatErrValue;
    // DeleteKey runs only after both the handle and the time have passed their checks.
    return GuardedEdit(parameter, [&] { return parameter->DeleteKey(time); });
  });
}
OfxStatus ParamDeleteAllKeys(OfxParamHandle param) {
  return GuardEntry([&] {
    AbstractParameter* parameter = AsParam(param);
    if (parameter == nullptr) return kOfxStatErrBadHandle;
    return GuardedEdit(parameter, [&] { return parameter->DeleteAllKeys(); });
  });
}
// paramFrom is copied into paramTo, as OpenFX defines it, under paramTo's
// instance's guard. Both handles must be good.
OfxStatus ParamCopy(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset, const OfxRangeD* frameRange) {
  return GuardEntry([&] {
    AbstractParameter* to = AsParam(paramTo);
    AbstractParameter* from = AsParam(paramFrom);
    // Both handles are checked before any value, so a bad handle wins over a bad offset or range.
    if (to == nullptr || from == nullptr) return kOfxStatErrBadHandle;
    // Infinite bounds of the range only mean "unbounded"; a NaN bound means
    // nothing, nor does a key moved by a non-finite offset.
    if (!IsUsableTime(dstOffset)) return kOfxStatErrValue;
    // A null frameRange is accepted and passed on as it is.
    if (frameRange != nullptr && (std::isnan(frameRange->min) || std::isnan(frameRange->max))) return kOfxStatErrValue;
    // Only paramTo's instance is guarded. paramFrom may belong to another instance or to none.
    return GuardedEdit(to, [&] { return to->CopyFrom(from, dstOffset, frameRange); });
  });
}

// Edit blocks are the application's undo transactions for the effect
// instance the current action runs for. A descriptor's set has no instance:
// nothing to open or close.
template <class Call>
OfxStatus EditBlock(OfxParamSetHandle paramSet, Call&& call) {
  // Each missing link answers OK without calling: no owner, no manager or callbacks, no current
  // effect, or no active edit link.
  return GuardEntry([&] {
    ParamSet* set = AsParamSet(paramSet);
    if (set == nullptr) return kOfxStatErrBadHandle;
    PluginContextInstance* owner = set->GetOwnerInstance();
    if (owner == nullptr) return kOfxStatOK;
    project::AbstractPluginManager* manager = owner->GetPluginManager();
    project::AbstractPluginManager::Callbacks* callbacks = manager != nullptr ? manager->HostCallbacks() : nullptr;
    if (callbacks == nullptr) return kOfxStatOK;
    project::AbstractPluginInstance* effect = owner->CurrentEffectInstance();
    if (effect == nullptr) return kOfxStatOK;
    project::EditLink* link = effect->EditLink();
    if (link == nullptr || !link->IsActive()) return kOfxStatOK;
    // Only std::exception is swallowed here. Anything else thrown by `call` reaches GuardEntry and
    // answers kOfxStatErrUnknown.
    try {
      call(*callbacks, effect);
    } catch (const std::exception&) {
      // The application's undo record is its own business; the plug-in's
      // block goes on.
    }
    return kOfxStatOK;
  });
}
OfxStatus ParamEditBegin(OfxParamSetHandle paramSet, const char* name) {
  return EditBlock(paramSet, [&](project::AbstractPluginManager::Callbacks& callbacks,
                                 project::AbstractPluginInstance* effect) {
    // A null name opens a transaction with an empty name.
    callbacks.BeginTransaction(effect, name != nullptr ? std::string(name) : std::string());
  });
}
OfxStatus ParamEditEnd(OfxParamSetHandle paramSet) {
  // The end is passed on without checking that a matching begin was made.
  return EditBlock(paramSet, [&](project::AbstractPluginManager::Callbacks& callbacks,
                                 project::AbstractPluginInstance* effect) { callbacks.EndTransaction(effect); });
}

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
