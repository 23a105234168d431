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
};

}  // namespace kavo::pendrel::OFX
