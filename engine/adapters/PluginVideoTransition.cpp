#include "engine/adapters/PluginVideoTransition.h"

#include "engine/adapters/RescalePositions.h"
#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {

// The render record of a call is not filled in yet: nothing reaches the
// plug-in and the caller is told the call is not available.
int PluginVideoTransition::Render(project::Transition*, kavo::lumo::lib::Renderer*, unsigned int, int, int,
                                  tagKavoTexture&, tagKavoTexture&, tagKavoTexture&, int, int, float, int, float,
                                  float*, float*, int, int, int, int) {
  return KavoErrorNotAvailable;
}

bool PluginVideoTransition::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                                    const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) {
  return pendrel::RescalePositionControls(*File(), instance, oldSize, newSize, defaultsOnly, "OFX property changed error: ");
}

}  // namespace kavo::pendrel
