#pragma once
// What every suite entry point does around its work: no exception reaches
// the plug-in. Running out of memory answers kOfxStatErrMemory, anything
// else kOfxStatErrUnknown.
#include <new>
#include <utility>

#include "ofx/handles/AcceptHandle.h"
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

template <class Body>
OfxStatus GuardEntry(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (...) {
    return kOfxStatErrUnknown;
  }
}

// For the entries that answer a plain int (abort, multiThreadIsSpawnedThread):
// `fallback` on any exception.
template <class Body>
int GuardValue(int fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

}  // namespace kavo::pendrel::OFX
