#include "ofx/plugin/GLContextRestore.h"

#include "foundation/context/OpenGLContext.h"

namespace kavo::pendrel::OFX {

namespace {

kavo::platform::GLContextHandles KnownOrCurrent() {
  kavo::platform::GLContextHandles handles;
  if (!kavo::platform::KnownCurrentGLContext(&handles)) handles = kavo::platform::CurrentGLContext();
  return handles;
}

}  // namespace

GLContextRestore::GLContextRestore() : saved_(KnownOrCurrent()) { unfollowed_.emplace(); }

GLContextRestore::~GLContextRestore() {
  // The check below asks EGL, and what it finds or makes current is known.
  unfollowed_.reset();
  try {
    if (kavo::platform::CurrentGLContext() == saved_) return;
    if (saved_.context == nullptr) {
      kavo::platform::ReleaseGLContext();
    } else {
      OpenGLContext(saved_, false).MakeCurrent();
    }
  } catch (...) {
  }
}

}  // namespace kavo::pendrel::OFX
