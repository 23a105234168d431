#include "engine/adapters/PluginBehaviorEffect.h"

#include "engine/pluginfile/PluginFile.h"
#include "sdk/kavo/KavoConstants.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

void PluginBehaviorEffect::ShutdownInstance(Instance* instance) { ShutdownInstanceInBackupContext(instance); }

std::string PluginBehaviorEffect::GetControlLayerAttachement() const { return File()->GetControlLayerAttachement(); }

project::AbstractPlugin::OverlayMode PluginBehaviorEffect::ViewerOverlayMode(Instance*) {
  return File()->RequiredFeatures() & KAVO_FEATURE_VIEWER_OVERLAY ? project::AbstractPlugin::OverlayCustom
                                                                  : project::AbstractPlugin::OverlayNone;
}

// The behaviour records are not built yet: the layer keeps its own
// transformation and opacity, and no message is sent.
PluginBehaviorEffect::Matrix PluginBehaviorEffect::TransformationAtTime(project::EffectInstance*, int, int) {
  return Matrix();
}

float PluginBehaviorEffect::OpacityAtTime(project::EffectInstance*, int, int) { return 1.0f; }

void PluginBehaviorEffect::SubObjectTransformationAtTime(project::EffectInstance*, Matrix&, Point&, Point&,
                                                         std::vector<Matrix>&, std::vector<ClipValue>&,
                                                         std::vector<float>&, int, int) {}

const std::vector<const char*>& PluginBehaviorEffect::ParentingChainLayerPickers() const {
  return File()->ParentingChainLayerPickers();
}

int PluginBehaviorEffect::SimulateBehavior(project::EffectInstance* instance, tagKavoBehaviorSC* context) {
  return File()->SimulateBehavior(instance, context);
}

}  // namespace kavo::pendrel
