#pragma once
// Finds or creates the context pair of the GL context current on the
// calling thread. One manager per process while someone holds it.
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/context/ContextPair.h"

namespace kavo::pendrel::OFX {

class OpenGLContextManager {
 public:
  OpenGLContextManager() = default;
  OpenGLContextManager(const OpenGLContextManager&) = delete;
  OpenGLContextManager& operator=(const OpenGLContextManager&) = delete;

  // The live manager, or a new one when none is alive (made under a lock, so
  // concurrent first calls share one manager).
  static std::shared_ptr<OpenGLContextManager> Instance();

  // The first pair whose host or own context is current; a new pair for the
  // current context when none is. `hostCurrent`, when given, tells whether
  // it is the pair's host context that is current.
  std::shared_ptr<AbstractContextPair> PairForCurrentContext(bool* hostCurrent = nullptr);
  // The same for `current`, the context the caller just found or made
  // current on this thread (no query of its own).
  std::shared_ptr<AbstractContextPair> PairForContext(kavo::platform::EglContextHandle current,
                                                      bool* hostCurrent = nullptr);
  std::shared_ptr<AbstractContextPair> ContextPair() { return PairForCurrentContext(); }
  std::shared_ptr<PluginRenderHelper> RenderHelper();
  // The host context when it is current, else the own context.
  std::shared_ptr<OpenGLContext> CurrentContext();
  std::shared_ptr<OpenGLContext> ContextOf(kavo::platform::EglContextHandle current);

  size_t PairCount();

 private:
  std::mutex mutex_;
  // Made by OpenGLContextPair::Create only.
  std::vector<std::shared_ptr<AbstractContextPair>> pairs_;
};

}  // namespace kavo::pendrel::OFX
