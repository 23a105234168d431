#pragma once
// The check every suite entry point makes of a handle a plug-in passes back:
// not null, live, carrying the suite's kind bit, and of the class the suite
// works on. Anything else is a bad handle (kOfxStatErrBadHandle).
#include "ofx/handles/AbstractHandle.h"
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

// The handle as `Target`, or null when any of the four steps fails. The kind
// word is read only once the address is known to be live.
template <class Target>
Target* AcceptHandleAs(const void* handle, uint32_t kindBit) {
  uint32_t kind = 0;
  if (!LiveHandleKind(handle, &kind)) return nullptr;
  if ((kind & kindBit) == 0) return nullptr;
  auto* base = static_cast<AbstractHandle*>(const_cast<void*>(handle));
  return dynamic_cast<Target*>(base);
}

// Status form: kOfxStatOK with `out` set, or kOfxStatErrBadHandle with `out`
// null.
template <class Target>
OfxStatus AcceptHandle(const void* handle, uint32_t kindBit, Target*& out) {
  out = AcceptHandleAs<Target>(handle, kindBit);
  return out != nullptr ? kOfxStatOK : kOfxStatErrBadHandle;
}

}  // namespace kavo::pendrel::OFX
