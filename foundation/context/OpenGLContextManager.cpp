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

std::shared_ptr<AbstractContextPair> OpenGLContextManager::PairForCurrentContext() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& pair : pairs_) {
    if (pair->IsCurrent()) return pair;
  }
  auto pair = OpenGLContextPair::Create();
  pairs_.push_back(pair);
  return pair;
}

std::shared_ptr<PluginRenderHelper> OpenGLContextManager::RenderHelper() {
  return PairForCurrentContext()->RenderHelper();
}

std::shared_ptr<OpenGLContext> OpenGLContextManager::CurrentContext() {
  auto pair = std::dynamic_pointer_cast<OpenGLContextPair>(PairForCurrentContext());
  if (!pair) return nullptr;
  return pair->IsHostCurrent() ? pair->HostContext() : pair->OwnContext();
}

size_t OpenGLContextManager::PairCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pairs_.size();
}

}  // namespace kavo::pendrel::OFX
