// "OfxProgressSuite" 1. The progress display belongs to the effect the
// plug-in names; the suite only forwards.
#include "ofx/plugin/ImageEffect.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

template <class Call>
OfxStatus WithEffect(const void* handle, Call&& call) {
  return GuardEntry([&] {
    ImageEffect* effect = AcceptHandleAs<ImageEffect>(handle, HandleKindImageEffect);
    return effect != nullptr ? call(*effect) : kOfxStatErrBadHandle;
  });
}

OfxStatus ProgressStart(void* effect, const char* label) {
  return WithEffect(effect, [&](ImageEffect& e) {
    e.ProgressStart(label);
    return kOfxStatOK;
  });
}
// kOfxStatReplyNo once the user asked to stop.
OfxStatus ProgressUpdate(void* effect, double progress) {
  return WithEffect(effect, [&](ImageEffect& e) { return e.ProgressUpdate(progress) ? kOfxStatOK : kOfxStatReplyNo; });
}
OfxStatus ProgressEnd(void* effect) {
  return WithEffect(effect, [&](ImageEffect& e) {
    e.ProgressEnd();
    return kOfxStatOK;
  });
}

}  // namespace

void FillProgressSuite(OfxProgressSuiteV1& suite) {
  suite.progressStart = &ProgressStart;
  suite.progressUpdate = &ProgressUpdate;
  suite.progressEnd = &ProgressEnd;
}

}  // namespace kavo::pendrel::OFX
