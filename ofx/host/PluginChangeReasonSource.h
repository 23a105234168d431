#pragma once
// Where the OpenFX parameters learn why a property is changing: the engine's
// plug-in manager answers from its per-thread change-reason stacks; tests
// give their own.
#include "siblings/project/values/ChangeReason.h"

namespace kavo::pendrel::OFX {

class PluginChangeReasonSource {
 public:
  virtual ~PluginChangeReasonSource() = default;
  virtual project::ChangeReason PropertyChangeReason() = 0;
  // Push and pop the reason of the change being made on the calling side.
  virtual void SetPropertyChangeReason(project::ChangeReason) {}
  virtual void ResetPropertyChangeReason() {}
};

}  // namespace kavo::pendrel::OFX
