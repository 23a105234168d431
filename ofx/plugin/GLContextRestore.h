#pragma once
// Gives the caller its GL context back however a call into plug-in code
// ends: the plug-in may leave another context current, or none.
#include "platform/gl/EglContext.h"

namespace kavo::pendrel::OFX {

class GLContextRestore {
 public:
  GLContextRestore();
  ~GLContextRestore();
  GLContextRestore(const GLContextRestore&) = delete;
  GLContextRestore& operator=(const GLContextRestore&) = delete;

 private:
  kavo::platform::GLContextHandles saved_;
};

}  // namespace kavo::pendrel::OFX
