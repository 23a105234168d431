/*
 * Answers whether a layer reference parses, turning any parse exception into false, and turns an
 * unparsable reference into the invalid-request status for callbacks that are still pending.
 */
#include "engine/host/PluginHostAPIGuard.h"

#include "engine/host/KavoErrors.h"
#include "engine/host/LayerReference.h"

namespace kavo::pendrel::hostapi {

bool IsValidLayerReference(const char* reference) noexcept {
  if (!reference) return false;
  try {
    ParseLayerReference(reference);
    return true;
  } catch (...) {
    return false;
  }
}

int PendingReferenceStatus(const char* reference, int pending) noexcept {
  return IsValidLayerReference(reference) ? pending : KavoErrorInvalidRequest;
}

}  // namespace kavo::pendrel::hostapi
