#include <GL/glew.h>

#include "foundation/context/OpenGLContext.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "foundation/gl/GLErrorCheck.h"

namespace kavo::pendrel::OFX {
namespace {

using kavo::platform::GLContextHandles;

std::atomic<MakeCurrentFunction> g_makeCurrent{&kavo::platform::MakeGLContextCurrent};

std::mutex& MakeCurrentMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

MakeCurrentFunction SetMakeCurrentFunction(MakeCurrentFunction function) {
  return g_makeCurrent.exchange(function != nullptr ? function : &kavo::platform::MakeGLContextCurrent);
}

std::shared_ptr<OpenGLContext> OpenGLContext::Current() {
  return std::make_shared<OpenGLContext>(kavo::platform::CurrentGLContext(), false, 0);
}

void OpenGLContext::MakeCurrent() {
  std::lock_guard<std::mutex> lock(MakeCurrentMutex());
  if (handles_.display == nullptr || handles_.context == nullptr) return;
  const MakeCurrentFunction makeCurrent = g_makeCurrent.load();
  bool done = false;
  for (int attempt = 1; attempt <= 10 && !done; ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(attempt - 1));
    done = makeCurrent(handles_);
  }
  if (!done) throw std::runtime_error("Unable to set current GL context (wglMakeCurrent failed).");
  if (framebuffer_ != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    zytl::gl::GLCheckRuntimeErrors();
  }
}

OpenGLContext::~OpenGLContext() {
  if (!owned_ || handles_.context == nullptr) return;
  if (framebuffer_ != 0) {
    // The framebuffer belongs to this context: delete it there, then return
    // to whatever the thread had current. Serialised with every other
    // make-current of the engine.
    std::lock_guard<std::mutex> lock(MakeCurrentMutex());
    const GLContextHandles previous = kavo::platform::CurrentGLContext();
    if (previous.context == handles_.context) {
      glDeleteFramebuffers(1, &framebuffer_);
    } else if (kavo::platform::MakeGLContextCurrent(handles_)) {
      glDeleteFramebuffers(1, &framebuffer_);
      if (previous.context != nullptr) {
        kavo::platform::MakeGLContextCurrent(previous);
      } else {
        kavo::platform::ReleaseGLContext();
      }
    } else {
      // Most likely current on another thread, which is still using it. EGL
      // destroys a context only once no thread has it current, so the
      // destruction below cannot pull it from under that thread; only the
      // framebuffer, which no other context may delete, is left behind.
      std::cout << "OpenGL context " << handles_.context
                << " could not be made current to delete its framebuffer (EGL error 0x" << std::hex
                << kavo::platform::LastGLContextError() << std::dec
                << "); it is still current on another thread and is destroyed once that thread lets it go."
                << std::endl;
    }
    framebuffer_ = 0;
  }
  kavo::platform::DestroyGLContext(handles_.context, handles_.display);
}

std::shared_ptr<OpenGLContext> ShareContexts() {
  const GLContextHandles current = kavo::platform::CurrentGLContext();
  if (current.context == nullptr) throw std::runtime_error("Unable to Share GL Contexts");
  return ShareContextsWith(current);
}

std::shared_ptr<OpenGLContext> ShareContextsWith(const GLContextHandles& share) {
  if (share.context == nullptr) throw std::runtime_error("Unable to Share GL Contexts");
  const GLContextHandles previous = kavo::platform::CurrentGLContext();
  // EGL shares objects at creation: one call does what creating and then
  // sharing lists did.
  kavo::platform::EglContextHandle created = kavo::platform::CreateGLContext(share.context, share.display);
  if (created == nullptr) throw std::runtime_error("Unable to Share GL Contexts");
  GLContextHandles handles = share;
  handles.context = created;
  auto context = std::make_shared<OpenGLContext>(handles, true, 0);

  if (!kavo::platform::MakeGLContextCurrent(handles)) throw std::runtime_error("Unable to Share GL Contexts");
  try {
    kavo::platform::InitGLEntryPoints();
    zytl::gl::GLCheckRuntimeErrors();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    context->SetFramebuffer(framebuffer);
    glEnable(GL_TEXTURE_2D);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    zytl::gl::GLCheckRuntimeErrors();
  } catch (...) {
    kavo::platform::MakeGLContextCurrent(previous);
    throw;
  }
  kavo::platform::MakeGLContextCurrent(previous);
  return context;
}

}  // namespace kavo::pendrel::OFX
