/*
 * Folds a behaviour-effect list into one matrix; AbstractLayer::Placement puts the result to the
 * left of a layer's local transformation.
 */
#include "siblings/project/layers/BehaviorStack.h"

#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::project {

Matrix4 BehaviorTransformation(const EffectList& behaviors, int time, const zytl::ZyID& stopEffect) {
  Matrix4 m;
  for (const auto& effect : behaviors) {
    if (!effect) continue;
    // The stop test comes before the enabled test, so a disabled stop effect still ends the walk.
    if (!stopEffect.IsNull() && effect->ID() == stopEffect) break;
    if (!effect->IsEnabled()) continue;
    const auto plugin = std::dynamic_pointer_cast<AbstractPluginBehavior>(effect->Plugin());
    if (!plugin) continue;
    m = plugin->TransformationAtTime(effect.get(), time, time) * m;
  }
  return m;
}

}  // namespace kavo::project
