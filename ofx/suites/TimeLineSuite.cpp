// "OfxTimeLineSuite" 1. Only effect instances have a place on the timeline;
// reading it comes with the timeline suite's behaviour, and until then an
// accepted instance gets kOfxStatErrUnsupported. The time is never moved.
#include "ofx/host/PluginContextInstance.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

PluginContextInstance* AcceptInstance(const void* handle) {
  return AcceptHandleAs<PluginContextInstance>(handle, HandleKindImageEffect);
}

OfxStatus GetTime(void* instance, double* time) {
  return GuardEntry([&] {
    if (AcceptHandleAs<ImageEffectHandle>(instance, HandleKindImageEffect) == nullptr) return kOfxStatErrBadHandle;
    if (time == nullptr) return kOfxStatFailed;
    return AcceptInstance(instance) != nullptr ? kNotServedYet : kOfxStatErrBadHandle;
  });
}
OfxStatus GotoTime(void*, double) { return kOfxStatFailed; }
OfxStatus GetTimeBounds(void* instance, double*, double*) {
  return GuardEntry([&] { return AcceptInstance(instance) != nullptr ? kNotServedYet : kOfxStatErrBadHandle; });
}

}  // namespace

void FillTimeLineSuite(OfxTimeLineSuiteV1& suite) {
  suite.getTime = &GetTime;
  suite.gotoTime = &GotoTime;
  suite.getTimeBounds = &GetTimeBounds;
}

}  // namespace kavo::pendrel::OFX
