#pragma once
// A GL context as the engine records it: display, draw/read surfaces (none
// when surfaceless), the context, whether this object owns it, and the
// framebuffer bound after each successful make-current.
#include <cstdint>
#include <memory>

#include "platform/gl/EglContext.h"

namespace kavo::pendrel::OFX {

class OpenGLContext {
 public:
  OpenGLContext(const kavo::platform::GLContextHandles& handles, bool owned, uint32_t framebuffer = 0)
      : handles_(handles), owned_(owned), framebuffer_(framebuffer) {}
  // An owned context deletes its framebuffer (making the context current
  // under the make-current mutex when it is not current here), then the GL
  // context. A context still current on another thread keeps working there:
  // this is logged, its framebuffer is left alone and EGL destroys the
  // context when that thread lets it go.
  ~OpenGLContext();
  OpenGLContext(const OpenGLContext&) = delete;
  OpenGLContext& operator=(const OpenGLContext&) = delete;

  // The context current on the calling thread (not owned, framebuffer 0);
  // all handles are null when none is current.
  static std::shared_ptr<OpenGLContext> Current();

  // Makes the context current under one process-wide mutex, up to ten tries
  // with growing pauses, then binds the framebuffer (when not 0). A null
  // display or context does nothing. Throws std::runtime_error "Unable to
  // set current GL context (wglMakeCurrent failed)." after ten failures.
  void MakeCurrent();

  const kavo::platform::GLContextHandles& Handles() const { return handles_; }
  kavo::platform::EglContextHandle Context() const { return handles_.context; }
  bool Owned() const { return owned_; }
  uint32_t Framebuffer() const { return framebuffer_; }
  void SetFramebuffer(uint32_t framebuffer) { framebuffer_ = framebuffer; }

 private:
  kavo::platform::GLContextHandles handles_;
  bool owned_ = false;
  uint32_t framebuffer_ = 0;
};

// A new owned context sharing objects with the current one, with its own
// framebuffer and the engine's initial state. The current context is the
// same before and after. Throws std::runtime_error "Unable to Share GL
// Contexts" when no context is current or the new one cannot be made.
std::shared_ptr<OpenGLContext> ShareContexts();
// As ShareContexts, sharing with `share`, which need not be current on this
// thread (nor on any).
std::shared_ptr<OpenGLContext> ShareContextsWith(const kavo::platform::GLContextHandles& share);

// The make-current call every OpenGLContext::MakeCurrent goes through;
// replaceable so that driver failures can be reproduced. Null restores the
// platform's. Returns the previous one.
using MakeCurrentFunction = bool (*)(const kavo::platform::GLContextHandles&);
MakeCurrentFunction SetMakeCurrentFunction(MakeCurrentFunction function);

}  // namespace kavo::pendrel::OFX
