#pragma once
// One headless GL context per benchmark program, made current on first use.
#include "platform/gl/EglContext.h"

namespace pendrel::bench {

inline void EnsureContext() {
  static const bool made = [] {
    kavo::platform::CreateAndMakeCurrentHeadless();
    return true;
  }();
  (void)made;
}

}  // namespace pendrel::bench
