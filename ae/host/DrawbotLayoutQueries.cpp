// The supplier's pixel-layout answers: BGRA and ARGB buffers are taken,
// and neither is preferred over the other but BGRA.
#include "ae/host/DrawbotLayoutQueries.h"

#include "ae/host/SuiteFillers.h"

namespace kavo::pendrel {

SPErr DrawbotAnswerTrue(DRAWBOT_SupplierRef, DRAWBOT_Boolean* answer) {
  if (answer == nullptr) return kSuiteNotImplemented;
  *answer = 1;
  return kSPNoError;
}

SPErr DrawbotAnswerFalse(DRAWBOT_SupplierRef, DRAWBOT_Boolean* answer) {
  if (answer == nullptr) return kSuiteNotImplemented;
  *answer = 0;
  return kSPNoError;
}

}  // namespace kavo::pendrel
