// "OfxMessageSuite" 1 and 2, one table. message takes any handle or none;
// the persistent messages need an effect instance. Until the message
// suite's behaviour is served, accepted calls answer kOfxStatErrUnsupported.
#include "ofx/host/PluginContextInstance.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus WithInstance(const void* effect) {
  return GuardEntry([&] {
    return AcceptHandleAs<PluginContextInstance>(effect, HandleKindImageEffect) != nullptr ? kNotServedYet
                                                                                             : kOfxStatErrBadHandle;
  });
}

OfxStatus Message(void*, const char*, const char*, const char*, ...) { return kNotServedYet; }
OfxStatus SetPersistentMessage(void* effect, const char*, const char*, const char*, ...) {
  return WithInstance(effect);
}
OfxStatus ClearPersistentMessage(void* effect) { return WithInstance(effect); }

}  // namespace

void FillMessageSuite(OfxMessageSuiteV2& suite) {
  suite.message = &Message;
  suite.setPersistentMessage = &SetPersistentMessage;
  suite.clearPersistentMessage = &ClearPersistentMessage;
}

}  // namespace kavo::pendrel::OFX
