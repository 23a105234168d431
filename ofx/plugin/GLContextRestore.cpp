#include "ofx/plugin/GLContextRestore.h"

#include "foundation/context/OpenGLContext.h"

namespace kavo::pendrel::OFX {

GLContextRestore::GLContextRestore() : saved_(kavo::platform::CurrentGLContext()) {}

GLContextRestore::~GLContextRestore() {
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
