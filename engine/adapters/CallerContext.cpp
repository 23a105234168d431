/*
 * Gives back the caller's GL context at scope end: nothing if it is still current, a release if
 * there was none, else it is made current again.
 */
#include "engine/adapters/CallerContext.h"

#include "platform/gl/EglContext.h"

namespace kavo::pendrel {

CallerContext::~CallerContext() {
  try {
    if (kavo::platform::CurrentGLContext() == saved_->Handles()) return;
    if (saved_->Context() == nullptr)
      kavo::platform::ReleaseGLContext();
    else
      saved_->MakeCurrent();
  } catch (...) {
  }
}

}  // namespace kavo::pendrel
