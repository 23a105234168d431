// "OfxInteractSuite" 1. Handles are checked here; redraw and the property
// set come with the interact suite's behaviour, and until then accepted
// interacts get kOfxStatErrUnsupported.
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus WithInteract(OfxInteractHandle interact) {
  return GuardEntry([&] {
    return AcceptHandleAs<InteractHandle>(interact, HandleKindInteract) != nullptr ? kNotServedYet
                                                                                   : kOfxStatErrBadHandle;
  });
}

OfxStatus InteractSwapBuffers(OfxInteractHandle) { return kNotServedYet; }
OfxStatus InteractRedraw(OfxInteractHandle interact) { return WithInteract(interact); }
OfxStatus InteractGetPropertySet(OfxInteractHandle interact, OfxPropertySetHandle*) {
  return WithInteract(interact);
}

}  // namespace

void FillInteractSuite(OfxInteractSuiteV1& suite) {
  suite.interactSwapBuffers = &InteractSwapBuffers;
  suite.interactRedraw = &InteractRedraw;
  suite.interactGetPropertySet = &InteractGetPropertySet;
}

}  // namespace kavo::pendrel::OFX
