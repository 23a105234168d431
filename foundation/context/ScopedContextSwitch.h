#pragma once
// Saves the caller's context, switches to a pair's own context (or to none
// when the pair is gone) and restores the caller's context at the end,
// whatever happened in between. With the own context current already it
// switches nothing (AbstractContextPair::SwitchToOwn).
#include <memory>

#include "foundation/context/ContextPair.h"

namespace kavo::pendrel::OFX {

class ScopedContextSwitch {
 public:
  explicit ScopedContextSwitch(const std::weak_ptr<AbstractContextPair>& pair);
  // Only the end of the guard: restores `saved`, which the caller built.
  explicit ScopedContextSwitch(std::shared_ptr<OpenGLContext> saved);
  // Never throws: a failed restore is swallowed.
  ~ScopedContextSwitch();
  ScopedContextSwitch(const ScopedContextSwitch&) = delete;
  ScopedContextSwitch& operator=(const ScopedContextSwitch&) = delete;

 private:
  std::shared_ptr<OpenGLContext> saved_;
};

}  // namespace kavo::pendrel::OFX
