#include "engine/adapters/PluginAudioTransition.h"

#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {

// The render record of a call is not filled in yet: nothing reaches the
// plug-in and the caller is told the call is not available.
int PluginAudioTransition::Render(project::Transition*, int, int, int, int, unsigned char*, int, unsigned char*, int,
                                  unsigned char*, int, int, int, int, int) {
  return KavoErrorNotAvailable;
}

}  // namespace kavo::pendrel
