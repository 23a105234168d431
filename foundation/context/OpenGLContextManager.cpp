#include "foundation/context/OpenGLContextManager.h"

#include "foundation/context/PluginRenderHelper.h"

namespace kavo::pendrel::OFX {

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::Instance() {
  static std::mutex instanceMutex;
  static std::weak_ptr<OpenGLContextManager> instance;
  std::lock_guard<std::mutex> lock(instanceMutex);
  auto manager = instance.lock();
  if (!manager) {
    manager = std::make_shared<OpenGLContextManager>();
    instance = manager;
  }
  return manager;
}

std::shared_ptr<AbstractContextPair> OpenGLContextManager::PairForCurrentContext(bool* hostCurrent) {
  // One query of the current context for the whole search: each one is a
  // system call under the vendor-neutral dispatch.
  return PairForContext(kavo::platform::CurrentGLContextHandle(), hostCurrent);
}

std::shared_ptr<AbstractContextPair> OpenGLContextManager::PairForContext(kavo::platform::EglContextHandle current,
                                                                          bool* hostCurrent) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& pair : pairs_) {
    // Only pairs of this manager's own making are listed.
    const auto* made = static_cast<const OpenGLContextPair*>(pair.get());
    const bool host = current != nullptr && current == made->HostContext()->Context();
    if (host || (current != nullptr && current == made->OwnContext()->Context())) {
      if (hostCurrent != nullptr) *hostCurrent = host;
      return pair;
    }
  }
  auto pair = OpenGLContextPair::Create();
  pairs_.push_back(pair);
  // A new pair is made for the context current now: its host.
  if (hostCurrent != nullptr) *hostCurrent = true;
  return pair;
}

std::shared_ptr<PluginRenderHelper> OpenGLContextManager::RenderHelper() {
  return PairForCurrentContext()->RenderHelper();
}

std::shared_ptr<OpenGLContext> OpenGLContextManager::CurrentContext() {
  return ContextOf(kavo::platform::CurrentGLContextHandle());
}

std::shared_ptr<OpenGLContext> OpenGLContextManager::ContextOf(kavo::platform::EglContextHandle current) {
  bool host = false;
  auto pair = std::static_pointer_cast<OpenGLContextPair>(PairForContext(current, &host));
  return host ? pair->HostContext() : pair->OwnContext();
}

size_t OpenGLContextManager::PairCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pairs_.size();
}

}  // namespace kavo::pendrel::OFX
