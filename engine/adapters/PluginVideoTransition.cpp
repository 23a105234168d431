#include "engine/adapters/PluginVideoTransition.h"

#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {

// The render record of a call is not filled in yet: nothing reaches the
// plug-in and the caller is told the call is not available.
int PluginVideoTransition::Render(project::Transition*, kavo::lumo::lib::Renderer*, unsigned int, int, int,
                                  tagKavoTexture&, tagKavoTexture&, tagKavoTexture&, int, int, float, int, float,
                                  float*, float*, int, int, int, int) {
  return KavoErrorNotAvailable;
}

// Rescaling is not done yet: false, nothing changed.
bool PluginVideoTransition::RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                                                    const zytl::matl::ZyPoint<2, float>&, bool) {
  return false;
}

}  // namespace kavo::pendrel
