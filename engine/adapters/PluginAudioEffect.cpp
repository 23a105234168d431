#include "engine/adapters/PluginAudioEffect.h"

#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {

// The render record of a call is not filled in yet: nothing reaches the
// plug-in and the caller is told the call is not available.
int PluginAudioEffect::GetSampleRanges(project::EffectInstance*, int, int, int, int, int, int, int, int64_t, int64_t,
                                       SampleRanges&, bool) {
  return KavoErrorNotAvailable;
}

int PluginAudioEffect::Render(project::EffectInstance*, int, int, int, unsigned char*, int, int, int, int, int, int64_t,
                              int64_t, int64_t, bool) {
  return KavoErrorNotAvailable;
}

}  // namespace kavo::pendrel
