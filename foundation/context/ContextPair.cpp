#include "foundation/context/ContextPair.h"

#include <GL/glew.h>

#include "foundation/context/PluginRenderHelper.h"

namespace kavo::pendrel::OFX {

OpenGLContextPair::OpenGLContextPair(std::shared_ptr<OpenGLContext> host, std::shared_ptr<OpenGLContext> own)
    : host_(std::move(host)), own_(std::move(own)) {}

OpenGLContextPair::~OpenGLContextPair() {
  // Only where the host context is current here; otherwise the name goes
  // with the context.
  if (hostFramebuffer_ != 0 && host_ && host_->Context() != nullptr &&
      kavo::platform::CurrentGLContextHandle() == host_->Context()) {
    const GLuint name = hostFramebuffer_;
    glDeleteFramebuffers(1, &name);
  }
  helper_.reset();
  own_.reset();
  host_.reset();
}

std::shared_ptr<AbstractContextPair> OpenGLContextPair::Create() {
  auto host = OpenGLContext::Current();
  auto own = ShareContexts();
  return std::make_shared<OpenGLContextPair>(std::move(host), std::move(own));
}

// Only the context is compared: one EGL query instead of four (each one a
// system call under the vendor-neutral dispatch).
bool OpenGLContextPair::IsCurrent() {
  const auto current = kavo::platform::CurrentGLContextHandle();
  return current != nullptr && (current == host_->Context() || current == own_->Context());
}

bool OpenGLContextPair::IsHostCurrent() {
  const auto current = kavo::platform::CurrentGLContextHandle();
  return current != nullptr && current == host_->Context();
}

void OpenGLContextPair::MakeOwnCurrent() {
  ownShadow_.Forget();
  own_->MakeCurrent();
}

void OpenGLContextPair::MakeOwnCurrentKeepingShadow() { own_->MakeCurrent(); }

bool OpenGLContextPair::SwitchToOwn() {
  if (kavo::platform::CurrentGLContextHandle() != own_->Context() || own_->Context() == nullptr) {
    MakeOwnCurrent();
    return true;
  }
  // What MakeOwnCurrent does besides the switch.
  ownShadow_.Forget();
  if (own_->Framebuffer() != 0) glBindFramebuffer(GL_FRAMEBUFFER, own_->Framebuffer());
  return false;
}

unsigned int OpenGLContextPair::HostFramebuffer() {
  if (hostFramebuffer_ == 0) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    hostFramebuffer_ = name;
  }
  return hostFramebuffer_;
}

void OpenGLContextPair::MakeHostCurrent() { host_->MakeCurrent(); }

std::shared_ptr<PluginRenderHelper> OpenGLContextPair::RenderHelper() {
  if (!helper_) helper_ = std::make_shared<PluginRenderHelper>();
  return helper_;
}

}  // namespace kavo::pendrel::OFX
