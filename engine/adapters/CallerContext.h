#pragma once
// The GL context of a user-interface call's caller, given back on every way
// out. A caller that had no context gets none back: a context left current
// here could not be made current on another thread later (the renderer's own
// one on the render thread).
#include <memory>

#include "foundation/context/OpenGLContext.h"

namespace kavo::pendrel {

class CallerContext {
 public:
  CallerContext() : saved_(OFX::OpenGLContext::Current()) {}
  // Never throws: a failed restore is swallowed.
  ~CallerContext();
  CallerContext(const CallerContext&) = delete;
  CallerContext& operator=(const CallerContext&) = delete;

 private:
  std::shared_ptr<OFX::OpenGLContext> saved_;
};

}  // namespace kavo::pendrel
