/*
 * Forwards geometry-effect calls from the project to the shared plug-in file. Shutdown runs in a
 * backup context, and the overlay mode comes from the file's feature bits. Geometry processing
 * goes straight to the file, and rescaling goes through the shared position-rescaling helper.
 */
#include "engine/adapters/PluginGeometryEffect.h"

#include "engine/adapters/RescalePositions.h"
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

bool PluginGeometryEffect::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                                   const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) {
  // The prefix starts the line printed on standard output when a property value has the wrong
  // type, so the message shows where it came from.
  return pendrel::RescalePositionControls(*File(), instance, oldSize, newSize, defaultsOnly, "Property changed error: ");
}

}  // namespace kavo::pendrel
