#include "foundation/context/ContextPair.h"

#include "foundation/context/PluginRenderHelper.h"

namespace kavo::pendrel::OFX {

OpenGLContextPair::OpenGLContextPair(std::shared_ptr<OpenGLContext> host, std::shared_ptr<OpenGLContext> own)
    : host_(std::move(host)), own_(std::move(own)) {}

OpenGLContextPair::~OpenGLContextPair() {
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

void OpenGLContextPair::MakeOwnCurrent() { own_->MakeCurrent(); }

void OpenGLContextPair::MakeHostCurrent() { host_->MakeCurrent(); }

std::shared_ptr<PluginRenderHelper> OpenGLContextPair::RenderHelper() {
  if (!helper_) helper_ = std::make_shared<PluginRenderHelper>();
  return helper_;
}

}  // namespace kavo::pendrel::OFX
