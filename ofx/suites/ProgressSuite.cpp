// "OfxProgressSuite" 1. The progress display belongs to the effect; until
// the progress suite's behaviour is served an accepted effect gets
// kOfxStatErrUnsupported.
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus WithEffect(const void* effect) {
  return GuardEntry([&] {
    return AcceptHandleAs<ImageEffectHandle>(effect, HandleKindImageEffect) != nullptr ? kNotServedYet
                                                                                         : kOfxStatErrBadHandle;
  });
}

OfxStatus ProgressStart(void* effect, const char*) { return WithEffect(effect); }
OfxStatus ProgressUpdate(void* effect, double) { return WithEffect(effect); }
OfxStatus ProgressEnd(void* effect) { return WithEffect(effect); }

}  // namespace

void FillProgressSuite(OfxProgressSuiteV1& suite) {
  suite.progressStart = &ProgressStart;
  suite.progressUpdate = &ProgressUpdate;
  suite.progressEnd = &ProgressEnd;
}

}  // namespace kavo::pendrel::OFX
