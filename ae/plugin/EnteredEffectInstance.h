#pragma once

#include "ae/host/AEManagerServices.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

// The instance is the manager's current effect for the length of a member.
class EnteredEffectInstance {
 public:
  EnteredEffectInstance(AEManagerServices* manager, project::AbstractPluginInstance* instance) : manager_(manager) {
    if (manager_ != nullptr) manager_->EnterAEEffectInstance(instance);
  }
  ~EnteredEffectInstance() {
    if (manager_ != nullptr) manager_->ExitAEEffectInstance();
  }
  EnteredEffectInstance(const EnteredEffectInstance&) = delete;
  EnteredEffectInstance& operator=(const EnteredEffectInstance&) = delete;

 private:
  AEManagerServices* manager_;
};

}  // namespace kavo::pendrel
