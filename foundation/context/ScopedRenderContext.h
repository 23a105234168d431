#pragma once
// Switches from the host context to its own context for the guard's scope
// (around plug-in render calls); nested guards on the own context switch
// nothing.
#include <memory>

#include "foundation/context/OpenGLContextManager.h"

namespace kavo::pendrel::OFX {

class ScopedRenderContext {
 public:
  explicit ScopedRenderContext(const std::shared_ptr<OpenGLContextManager>& manager);
  // The same where the caller just found or made `current` current. With
  // `keepOwnShadow` the switch keeps the pair's record of the own context's
  // state (AbstractContextPair::OwnShadow): for a caller that keeps it true.
  ScopedRenderContext(const std::shared_ptr<OpenGLContextManager>& manager, kavo::platform::EglContextHandle current,
                      bool keepOwnShadow = false);
  // Back to the host context when this guard switched; a failed switch back
  // is swallowed (a destructor never throws).
  ~ScopedRenderContext();
  ScopedRenderContext(const ScopedRenderContext&) = delete;
  ScopedRenderContext& operator=(const ScopedRenderContext&) = delete;

  bool Switched() const { return switched_; }
  // The caller made the host context current itself: the guard's end
  // switches nothing.
  void HostMadeCurrent();
  const std::shared_ptr<AbstractContextPair>& Pair() const { return pair_; }

 private:
  std::shared_ptr<AbstractContextPair> pair_;
  bool switched_ = false;
};

}  // namespace kavo::pendrel::OFX
