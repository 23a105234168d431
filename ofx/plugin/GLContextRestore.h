#pragma once
// Gives the caller its GL context back however a call into plug-in code
// ends: the plug-in may leave another context current, or none.
#include <optional>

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
  // After saved_, until the check after the call: the plug-in may switch
  // contexts behind the layer's back.
  std::optional<kavo::platform::UnfollowedGLCode> unfollowed_;
};

}  // namespace kavo::pendrel::OFX
