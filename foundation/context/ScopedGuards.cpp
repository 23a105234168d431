/*
 * Implements both context guards. ScopedRenderContext looks up the pair for the given context and
 * switches to the pair's own context only when the host context is current; its destructor
 * switches back. ScopedContextSwitch records the caller's context, switches to the pair's own
 * context or releases the current one, and makes the recorded context current again when it ends.
 */
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/context/ScopedRenderContext.h"

namespace kavo::pendrel::OFX {

ScopedRenderContext::ScopedRenderContext(const std::shared_ptr<OpenGLContextManager>& manager)
    : ScopedRenderContext(manager, kavo::platform::CurrentGLContextHandle()) {}

ScopedRenderContext::ScopedRenderContext(const std::shared_ptr<OpenGLContextManager>& manager,
                                         kavo::platform::EglContextHandle current, bool keepOwnShadow) {
  bool host = false;
  pair_ = manager->PairForContext(current, &host);
  // A newly created pair also reports host, so the guard switches in that case too; when the own
  // context is already current, nothing switches and the destructor does nothing.
  switched_ = host;
  if (!switched_) return;
  if (keepOwnShadow) {
    pair_->MakeOwnCurrentKeepingShadow();
  } else {
    pair_->MakeOwnCurrent();
  }
}

void ScopedRenderContext::HostMadeCurrent() { switched_ = false; }

ScopedRenderContext::~ScopedRenderContext() {
  if (switched_) {
    try {
      pair_->MakeHostCurrent();
    } catch (...) {
    }
  }
  // The pair is dropped only after the switch back has used it.
  pair_.reset();
}

ScopedContextSwitch::ScopedContextSwitch(const std::weak_ptr<AbstractContextPair>& pair)
    : saved_(OpenGLContext::Current()) {
  try {
    if (auto alive = pair.lock()) {
      // Already in the own context (a plug-in's image request during an
      // action): nothing to switch back to either.
      if (!alive->SwitchToOwn()) saved_.reset();
    } else {
      // With the pair gone, no context is left current inside the scope.
      kavo::platform::ReleaseGLContext();
    }
  } catch (...) {
    // No destructor runs for a guard that failed to begin.
    try {
      saved_->MakeCurrent();
    } catch (...) {
    }
    throw;
  }
}

ScopedContextSwitch::ScopedContextSwitch(std::shared_ptr<OpenGLContext> saved) : saved_(std::move(saved)) {}

ScopedContextSwitch::~ScopedContextSwitch() {
  try {
    if (saved_) saved_->MakeCurrent();
  } catch (...) {
  }
  saved_.reset();
}

}  // namespace kavo::pendrel::OFX
