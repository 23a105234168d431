#include "engine/adapters/PluginGeometryEffect.h"

#include "engine/pluginfile/PluginFile.h"
#include "sdk/kavo/KavoConstants.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

void PluginGeometryEffect::ShutdownInstance(Instance* instance) { ShutdownInstanceInBackupContext(instance); }

std::string PluginGeometryEffect::GetControlLayerAttachement() const { return File()->GetControlLayerAttachement(); }

project::AbstractPlugin::OverlayMode PluginGeometryEffect::ViewerOverlayMode(Instance*) {
  return File()->RequiredFeatures() & KAVO_FEATURE_VIEWER_OVERLAY ? project::AbstractPlugin::OverlayCustom
                                                                  : project::AbstractPlugin::OverlayNone;
}

int PluginGeometryEffect::ProcessGeometry(project::EffectInstance* instance, tagKavoGeometryMC* context) {
  return File()->ProcessGeometry(instance, context);
}

// Rescaling is not done yet: false, nothing changed.
bool PluginGeometryEffect::RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                                                   const zytl::matl::ZyPoint<2, float>&, bool) {
  return false;
}

}  // namespace kavo::pendrel
